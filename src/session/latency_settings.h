#pragma once
// The user's round-trip calibration per sound card, kept in one small file in
// the user's configuration folder (never in a project: it belongs to the
// machine, not the song). Each line: the frames to add to what the driver
// reports, a tab, the device's name.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace oxa {

// $XDG_CONFIG_HOME/corvanta/latency.txt (else ~/.config/corvanta/latency.txt);
// %APPDATA%\Corvanta\latency.txt on Windows.
std::filesystem::path latencySettingsPath();

// Device name → calibration in frames. A missing or unreadable file is an
// empty table; lines that do not parse are skipped.
std::map<std::string, std::int64_t> readLatencySettings(const std::filesystem::path& file);

// Stores `frames` for `device`, keeping the other devices' lines; the file is
// replaced atomically (its folder created when missing). false when it could
// not be written (the previous file then stays as it was).
bool storeLatencyCalibration(const std::filesystem::path& file, const std::string& device, std::int64_t frames);

} // namespace oxa
