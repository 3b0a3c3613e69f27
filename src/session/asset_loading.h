#pragma once
// Decoding a project's audio files at the working rate, on a few worker
// threads, with the notes the status line gives about them. Used by an open
// that waits for the audio and by the loading that runs in the background.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset_table.h"
#include "project/project_model.h"
#include "session/assistant_support.h"

namespace oxa {

struct DecodedAsset {
    SharedAudio audio;    // null: unreadable (missing, broken, outside the folder), too large or not reached
    SharedPeaks peaks;
    std::string repaired; // the non-finite note, before resampling spreads them
    std::string tooLarge; // why the file was not loaded: its decoded size
};

struct AssetDecodeJob {
    std::filesystem::path sessionDir;
    std::uint64_t limitBytes = 0;
    // The working rate, asked before each file (the device may change it meanwhile).
    std::function<int()> rateHz;
    // True: no further file is started (closing).
    std::function<bool()> stop;
    // Called before each file is decoded, on the worker's thread (tests slow it down).
    std::function<void(const AssetRef&)> beforeEach;
    // Files finished so far, on the worker's thread.
    std::function<void(std::size_t done)> progress;
};

// One result per asset, in the order given.
std::vector<DecodedAsset> decodeAssets(const std::vector<AssetRef>& assets, const AssetDecodeJob& job);

// The results entered in project order (a later asset with the same id
// replaces an earlier one), with what went wrong.
struct AssetLoadReport {
    AssetTable audio;
    std::unordered_map<std::string, SharedPeaks> peaks;
    std::vector<std::string> missing; // relative paths of files that could not be read
    std::vector<std::string> notes;   // repaired samples, files too large to load
};
AssetLoadReport collectDecoded(const std::vector<AssetRef>& assets, std::vector<DecodedAsset>& results);

// " — audio missing, its clips stay silent: a, b — <note> — <note>", or empty.
std::string assetTroubleText(const std::vector<std::string>& missing, const std::vector<std::string>& notes);

} // namespace oxa
