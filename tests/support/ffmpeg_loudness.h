#pragma once
// The yardstick for the loudness tests: ffmpeg's ebur128 filter (its own
// implementation of ITU-R BS.1770-4) run on a file. Integrated loudness comes
// from the per-100 ms metadata (three decimals; the summary rounds to one),
// true peak from the summary in dBTP (one decimal: the metadata prints it
// linear with three decimals, too coarse for quiet material).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace oxa::test {

struct FfmpegLoudness {
    double integratedLufs = -999.0;
    double truePeakDb = -999.0;
    bool ok = false;
};

inline FfmpegLoudness ffmpegLoudness(const std::filesystem::path& wav, const std::filesystem::path& scratchDir) {
    const auto log = scratchDir / "ebur128.txt";
    const auto summary = scratchDir / "ebur128_summary.txt";
    std::filesystem::remove(log);
    const std::string command = "ffmpeg -nostdin -nostats -hide_banner -i '" + wav.string() +
                                "' -af ebur128=peak=true:metadata=1,ametadata=mode=print:file='" + log.string() +
                                "' -f null - 2>'" + summary.string() + "'";
    FfmpegLoudness result;
    if (std::system(command.c_str()) != 0) return result;
    std::ifstream in(log);
    std::string line;
    const std::string iKey = "lavfi.r128.I=";
    while (std::getline(in, line)) {
        if (line.rfind(iKey, 0) == 0) result.integratedLufs = std::atof(line.c_str() + iKey.size());
    }
    // "  True peak:" then "    Peak:       -6.0 dBFS" ("-inf dBFS" for silence).
    std::ifstream text(summary);
    bool inTruePeak = false;
    while (std::getline(text, line)) {
        if (line.find("True peak:") != std::string::npos) inTruePeak = true;
        const auto at = line.find("Peak:");
        if (inTruePeak && at != std::string::npos && line.find("True") == std::string::npos) {
            const std::string value = line.substr(at + 5);
            result.truePeakDb = value.find("inf") != std::string::npos ? -120.0 : std::atof(value.c_str());
            result.ok = result.integratedLufs > -999.0;
        }
    }
    return result;
}

} // namespace oxa::test
