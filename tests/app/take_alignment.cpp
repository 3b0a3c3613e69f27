// For the window's end-to-end test: how far a take recorded through the
// loopback lies from what the studio played. Reads the session's project and
// audio, mixes the project again from frame 0 (the take's track is muted, as
// it was while recording), and prints the lag d (frames) at which the take,
// as placed on the timeline, best matches the mix's left channel d frames
// later: 0 means the take lines up with the backing. (A take whose clip is
// moved 48 frames reads 48.)
//
//   take_alignment SESSION_FOLDER TAKE_ID     → prints the lag; exit 1 on trouble
#include <cmath>
#include <exception>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "engine/mixer_engine.h"
#include "project/project_file.h"

namespace {

constexpr int kBlock = 128;
constexpr int kMaxLag = 2048;
// The loop's first frames after REC may still carry what it heard before.
constexpr int kSkipFrames = 2048;

} // namespace

int main(int argc, char** argv) {
    using namespace oxa;
    if (argc != 3) {
        std::cerr << "usage: take_alignment SESSION_FOLDER TAKE_ID\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::string takeId = argv[2];
        const Project project = loadProjectFile(folder / "project.oxaproj");
        AssetTable assets;
        for (const AssetRef& asset : project.assets)
            assets[asset.id] = shareAudio(readWav(resolveAssetPath(folder, asset.relativePath)));
        const Clip* clip = nullptr;
        for (const Track& track : project.tracks)
            for (const Clip& c : track.clips)
                if (c.assetId == takeId) clip = &c;
        if (!clip || !assets.count(takeId)) {
            std::cerr << "take " << takeId << " is not in the project\n";
            return 1;
        }
        const AudioBuffer& take = *assets.at(takeId);
        const int rate = take.sampleRate;
        const auto startFrame = static_cast<std::int64_t>(std::llround(clip->timelineStartSec * rate));
        const auto offsetFrames = static_cast<std::int64_t>(std::llround(clip->sourceOffsetSec * rate));
        const std::int64_t last = std::min<std::int64_t>(take.frames - offsetFrames,
                                                         static_cast<std::int64_t>(std::llround(clip->lengthSec * rate)));
        if (last <= kSkipFrames + rate / 4) {
            std::cerr << "the take is too short to compare\n";
            return 1;
        }

        MixerEngine studio;
        studio.prepare(project, kBlock);
        studio.setAssets(assets);
        studio.transport.playing = true;
        const auto played = static_cast<std::size_t>(startFrame + last + 2 * kMaxLag + kBlock);
        std::vector<float> left(played + kBlock), right(played + kBlock);
        for (std::size_t done = 0; done < played; done += kBlock)
            studio.processBlock(kBlock, left.data() + done, right.data() + done, nullptr, nullptr);

        // For each lag: fit one gain per short block of the take to the mix
        // and sum what is left; the lag that leaves least wins. A take that
        // holds what the studio played leaves nothing at its lag (a lag one
        // frame off leaves the bed's change over one frame), and the gains
        // keep the answer from hanging on the state of the master's
        // dynamics when REC was pressed.
        constexpr std::int64_t kGainBlock = 256;
        const auto takeAt = [&](std::int64_t k) {
            return static_cast<double>(take.samples[static_cast<std::size_t>((offsetFrames + k) * take.channels)]);
        };
        double takeEnergy = 0.0;
        for (std::int64_t k = kSkipFrames; k < last; ++k) takeEnergy += takeAt(k) * takeAt(k);
        int best = 0;
        double bestResidual = -1.0;
        for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
            if (startFrame + kSkipFrames + lag < 0) continue;
            double residual = 0.0;
            for (std::int64_t from = kSkipFrames; from < last; from += kGainBlock) {
                double tm = 0.0, mm = 0.0, tt = 0.0;
                for (std::int64_t k = from; k < std::min(from + kGainBlock, last); ++k) {
                    const double t = takeAt(k);
                    const double m = left[static_cast<std::size_t>(startFrame + k + lag)];
                    tm += t * m;
                    mm += m * m;
                    tt += t * t;
                }
                residual += mm > 0.0 ? std::max(0.0, tt - tm * tm / mm) : tt;
            }
            if (bestResidual < 0.0 || residual < bestResidual) {
                bestResidual = residual;
                best = lag;
            }
        }
        const double bestScore = takeEnergy > 0.0 ? 1.0 - bestResidual / takeEnergy : 0.0;
        if (bestScore < 0.99) {
            std::cerr << "the take is not the studio's output at any lag (" << bestScore << " of it explained)\n";
            return 1;
        }
        std::cout << best << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
