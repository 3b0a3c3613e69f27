#pragma once
// A single setting for the engine the audio thread runs, sent by the
// controller through a wait-free queue (EngineLink). Trivially copyable: the
// queue copies it slot by slot. `generation` is the generation of the newest
// engine published when the command was sent: an engine published later was
// built from a project that already holds the setting, so the audio thread
// skips commands older than the engine it runs.

#include <cstdint>

#include "dsp/effect_params.h"
#include "project/project_model.h"

namespace oxa {

struct EngineCommand {
    enum class Kind : std::uint8_t { Volume, Pan, Mute, Solo, Arm, Monitor, Fx, Master, Click };
    Kind kind = Kind::Volume;
    std::uint64_t generation = 0;
    std::uint32_t track = 0;
    float value = 0.0f; // Click: the level in dB
    bool on = false;    // Click: the metronome
    dsp::EffectParams fx{};
    MasterSettings master{};
};

} // namespace oxa
