/*
 * Keeps a per-device calibration table in a plain text file. readLatencySettings parses the file
 * line by line into a map sorted by name. storeLatencyCalibration reads that map, sets one entry
 * and rewrites the whole file under a header comment. Because writes go through the map, duplicate
 * device lines collapse to the last one read, and the rewritten file is sorted by device name.
 */
#include "session/latency_settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/file_io.h"

namespace oxa {

namespace {

// The read limit handed to readWholeFile.
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;
constexpr const char* kHeader = "# Round-trip calibration in frames, a tab, the sound card's name\n";

} // namespace

std::filesystem::path latencySettingsPath() {
#if defined(_WIN32)
    const wchar_t* appData = _wgetenv(L"APPDATA");
    // An unset or empty APPDATA falls back to the current folder.
    std::filesystem::path folder = appData && *appData ? std::filesystem::path(appData) : std::filesystem::path(L".");
    return folder / L"Corvanta" / L"latency.txt";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (config && *config) {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home && *home ? home : "/") / ".config";
    }
    return folder / "corvanta" / "latency.txt";
#endif
}

std::map<std::string, std::int64_t> readLatencySettings(const std::filesystem::path& file) {
    std::map<std::string, std::int64_t> table;
    const auto text = readWholeFile(file, kMaxSettingsBytes);
    if (!text) return table;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line needs no trailing newline.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Accepts files saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        // Skips blank lines, comments, lines without a tab and lines whose name after the tab is
        // empty, such as "128\t".
        if (line.empty() || line.front() == '#' || tab == std::string_view::npos || tab + 1 >= line.size()) continue;
        std::int64_t frames = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + tab, frames);
        // The whole field before the tab must parse: "12x\tCard", " 12\tCard" and "+12\tCard" are
        // skipped, while "-12\tCard" is kept.
        if (ec != std::errc{} || ptr != line.data() + tab) continue;
        table[std::string(line.substr(tab + 1))] = frames;
    }
    return table;
}

bool storeLatencyCalibration(const std::filesystem::path& file, const std::string& device, std::int64_t frames) {
    // A tab or line break in the name would split or corrupt its line when the file is read back.
    if (device.empty() || device.find_first_of("\t\r\n") != std::string::npos) return false;
    auto table = readLatencySettings(file);
    table[device] = frames;
    std::string text = kHeader;
    for (const auto& [name, value] : table) text += std::to_string(value) + "\t" + name + "\n";
    std::error_code error;
    if (file.has_parent_path() && !createFolders(file.parent_path(), error)) return false;
    return replaceFile(file, text);
}

} // namespace oxa
