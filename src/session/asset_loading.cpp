/*
 * Decodes each referenced WAV on up to four threads that take indexes from a shared counter,
 * repairs non-finite samples, resamples to the working rate and builds peaks. collectDecoded then
 * folds the per-asset results into tables keyed by asset id and sorts failures into missing paths
 * and notes, and assetTroubleText turns those into the status suffix. collectDecoded moves audio
 * and peaks out of the results, so it runs once decodeAssets has returned.
 */
#include "session/asset_loading.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "dsp/peak_strip.h"
#include "dsp/resampler.h"
#include "project/project_file.h"

namespace oxa {

namespace {

// The status line's note on an asset too large to load.
std::string tooLargeNote(const std::string& relativePath, std::uint64_t decodedBytes, std::uint64_t limitBytes) {
    // Rounds up to whole mebibytes: 1 byte gives "1 MB", 1048577 bytes give "2 MB".
    const auto megabytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; };
    return relativePath + " is too large to load (" + megabytes(decodedBytes) + " decoded, more than the " +
           megabytes(limitBytes) + " allowed, half of this computer's memory); its clips stay silent";
}

} // namespace

std::vector<DecodedAsset> decodeAssets(const std::vector<AssetRef>& assets, const AssetDecodeJob& job) {
    std::vector<DecodedAsset> results(assets.size());
    std::atomic<std::size_t> nextAsset{0};
    std::atomic<std::size_t> finished{0};
    // Each asset on its own, nothing shared but the counters.
    const auto work = [&] {
        // The post-increment hands each index to exactly one thread, so results[i] is written by
        // that thread alone and the vector needs no lock.
        for (std::size_t i = nextAsset++; i < assets.size(); i = nextAsset++) {
            // Assets never started keep null audio and no note, so collectDecoded lists them as
            // missing.
            if (job.stop && job.stop()) return;
            if (job.beforeEach) job.beforeEach(assets[i]);
            DecodedAsset& result = results[i];
            try {
                AudioBuffer buffer =
                    readWav(resolveAssetPath(job.sessionDir, assets[i].relativePath), job.limitBytes);
                result.repaired = nonFiniteNote(replaceNonFinite(buffer), assets[i].relativePath);
                // Without rateHz the buffer keeps its file's own rate.
                buffer = dsp::resampleTo(std::move(buffer), job.rateHz ? job.rateHz() : buffer.sampleRate);
                result.peaks = std::make_shared<const PeakStrip>(PeakStrip::build(buffer, kPeakSlices));
                result.audio = shareAudio(std::move(buffer));
            } catch (const WavTooLarge& e) {
                result.tooLarge = tooLargeNote(assets[i].relativePath, e.decodedBytes, job.limitBytes);
            } catch (const std::exception&) {
                // Any other failure leaves audio null, which collectDecoded reports as missing.
                result.audio.reset();
            }
            const std::size_t done = ++finished;
            if (job.progress) job.progress(done);
        }
    };
    // E.g. 8 hardware threads and 3 assets give 3 workers: 2 jthreads plus the calling thread.
    // With no assets, work() still runs once and finds nothing.
    const std::size_t workers =
        std::min<std::size_t>(assets.size(), std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4));
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
        work();
    }
    return results;
}

AssetLoadReport collectDecoded(const std::vector<AssetRef>& assets, std::vector<DecodedAsset>& results) {
    AssetLoadReport report;
    // Stops at the shorter of the two vectors.
    for (std::size_t i = 0; i < assets.size() && i < results.size(); ++i) {
        DecodedAsset& result = results[i];
        if (!result.repaired.empty()) report.notes.push_back(result.repaired);
        if (!result.tooLarge.empty()) {
            // Not missing: the file is there and stays referenced; it is only not loaded.
            report.notes.push_back(result.tooLarge);
            // Erasing drops an entry left by an earlier asset with the same id, so the later asset
            // decides.
            report.audio.erase(assets[i].id);
            report.peaks.erase(assets[i].id);
            continue;
        }
        if (result.audio) {
            report.audio[assets[i].id] = std::move(result.audio);
            report.peaks[assets[i].id] = std::move(result.peaks);
            continue;
        }
        report.audio.erase(assets[i].id);
        report.peaks.erase(assets[i].id);
        // A path shared by several assets is listed once.
        if (std::find(report.missing.begin(), report.missing.end(), assets[i].relativePath) == report.missing.end())
            report.missing.push_back(assets[i].relativePath);
    }
    return report;
}

std::string assetTroubleText(const std::vector<std::string>& missing, const std::vector<std::string>& notes) {
    std::string text;
    if (!missing.empty()) {
        // Each part starts with a dash separator so the text can be appended to an existing status
        // line; with nothing to report it stays empty.
        text += " \u2014 audio missing, its clips stay silent:";
        for (std::size_t i = 0; i < missing.size(); ++i) text += (i == 0 ? " " : ", ") + missing[i];
    }
    for (const std::string& note : notes) text += " \u2014 " + note;
    return text;
}

} // namespace oxa
