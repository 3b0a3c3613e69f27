#pragma once
// Decoded audio of a project, shared and never copied: asset id → an
// immutable buffer. The session builds the table; the mixer engine and the
// offline render hold copies of the table (pointers, not samples).
//
// Nothing may change a buffer once it is in a table. The last reference to a
// buffer or a table must never be dropped on the audio thread: the session
// replaces the engine's table while it holds its lock, on its own thread.

#include <memory>
#include <string>
#include <unordered_map>

#include "audio/audio_buffer.h"

namespace oxa {

using SharedAudio = std::shared_ptr<const AudioBuffer>;
using AssetTable = std::unordered_map<std::string, SharedAudio>;

inline SharedAudio shareAudio(AudioBuffer buffer) {
    return std::make_shared<const AudioBuffer>(std::move(buffer));
}

} // namespace oxa
