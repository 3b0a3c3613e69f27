// Real-time checks of MixerEngine::processBlock, labelled "rtsan": `make
// test-rtsan` builds them with RealtimeSanitizer, which ends the process
// (exit code 43) when anything called from a non-blocking function
// allocates, frees, locks, waits or touches a file. In other builds they run
// as plain tests of the same sequence.
//
// The blocks are run through runBlockRt, which is itself marked
// non-blocking, so the whole of processBlock is checked whatever markers
// the engine's own declarations carry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/nonblocking.h"
#include "engine/mixer_engine.h"
#include "support/every_unit.h"

#if defined(__has_feature)
#  if __has_feature(realtime_sanitizer)
#    define OXA_TEST_RTSAN 1
#  endif
#endif

namespace oxa {
namespace {

void runBlockRt(MixerEngine& engine, int frames, float* outL, float* outR, const float* inL,
                const float* inR) noexcept OXA_NONBLOCKING {
    engine.processBlock(frames, outL, outR, inL, inR);
}

#ifdef OXA_TEST_RTSAN
void allocateRt(std::vector<float>& v) noexcept OXA_NONBLOCKING {
    // Deliberately wrong: growing a vector on the audio thread.
    v.push_back(1.0f);
}

// Without this the other tests could pass because nothing is checked.
TEST(ProcessBlockRtsanDeathTest, SanitizerStopsAnAllocationOnTheAudioThread) {
    std::vector<float> v;
    EXPECT_EXIT(allocateRt(v), ::testing::ExitedWithCode(43), "RealtimeSanitizer");
}
#endif

AudioBuffer voiceLike(int rate, double seconds, int channels) {
    AudioBuffer b;
    b.sampleRate = rate;
    b.channels = channels;
    b.frames = static_cast<int>(seconds * rate);
    b.samples.resize(static_cast<std::size_t>(b.frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < b.frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // A 220 Hz tone with a 3 Hz swell: loud and quiet enough for the gate,
        // compressor and de-esser to move.
        const float v = static_cast<float>(0.6 * std::sin(2.0 * M_PI * 220.0 * t) *
                                           (0.55 + 0.45 * std::sin(2.0 * M_PI * 3.0 * t)));
        for (int c = 0; c < channels; ++c) b.samples[static_cast<std::size_t>(i * channels + c)] = v;
    }
    return b;
}

using test::everyUnit;

Project busyProject(int rate) {
    Project project;
    project.sampleRate = rate;
    project.master.lowShelfDb = 1.0f;
    project.master.makeupDb = 3.0f;
    for (int t = 0; t < 6; ++t) {
        Track track;
        track.id = "trk_" + std::to_string(t);
        track.fx = everyUnit();
        track.pan = -0.5f + 0.2f * static_cast<float>(t);
        track.recordArmed = t == 1;
        for (int c = 0; c < 4; ++c) {
            Clip clip;
            clip.id = "clip_" + std::to_string(t) + "_" + std::to_string(c);
            clip.assetId = c % 2 ? "mono" : "stereo";
            clip.timelineStartSec = 1.1 * c + 0.05 * t;
            clip.lengthSec = 1.5;
            clip.sourceOffsetSec = 0.013 * c;
            clip.fadeInSec = 0.05;
            clip.fadeOutSec = 0.1;
            clip.gainDb = -1.0f;
            track.clips.push_back(clip);
        }
        project.tracks.push_back(track);
    }
    return project;
}

// Six seconds of playback and monitoring in device-sized blocks (with odd,
// empty and over-long ones), single settings changed between blocks and the
// graph rebuilt every half second, as the session does after an edit.
TEST(ProcessBlockRtsan, SecondsOfEveryUnitWithRebuildsAndSettersBetweenBlocks) {
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        const AssetTable assets{{"stereo", shareAudio(voiceLike(rate, 2.0, 2))},
                                {"mono", shareAudio(voiceLike(rate, 2.0, 1))}};
        Project project = busyProject(rate);
        MixerEngine engine;
        engine.prepare(project, 256);
        engine.setAssets(assets);
        engine.transport.playing = true;
        engine.transport.recording = true;

        constexpr int kMaxFrames = 2048;
        std::vector<float> outL(kMaxFrames), outR(kMaxFrames), inL(kMaxFrames), inR(kMaxFrames);
        for (int i = 0; i < kMaxFrames; ++i) {
            inL[static_cast<std::size_t>(i)] = 0.3f * static_cast<float>(std::sin(0.07 * i));
            inR[static_cast<std::size_t>(i)] = -inL[static_cast<std::size_t>(i)];
        }
        const int sizes[] = {128, 128, 128, 17, 0, 128, 2048, 480, 1};
        float loudest = 0.0f;
        bool finite = true;
        std::int64_t played = 0;
        for (int block = 0; played < static_cast<std::int64_t>(6 * rate); ++block) {
            const int frames = sizes[static_cast<std::size_t>(block) % std::size(sizes)];
            runBlockRt(engine, frames, outL.data(), outR.data(), inL.data(), block % 3 ? inR.data() : nullptr);
            played += frames;
            for (int i = 0; i < frames; ++i) {
                const float l = outL[static_cast<std::size_t>(i)], r = outR[static_cast<std::size_t>(i)];
                finite = finite && std::isfinite(l) && std::isfinite(r);
                loudest = std::max({loudest, std::fabs(l), std::fabs(r)});
            }

            const std::size_t track = static_cast<std::size_t>(block) % project.tracks.size();
            engine.setTrackVolume(track, -6.0f + static_cast<float>(block % 7));
            engine.setTrackPan(track, block % 2 ? 0.3f : -0.3f);
            engine.setTrackMute(track, block % 11 == 0);
            engine.setTrackSolo(track, block % 13 == 0);
            engine.setTrackArm(track, block % 5 == 0);
            if (block % 17 == 0) engine.setTrackFx(track, block % 34 ? dsp::presetByName("hall") : everyUnit());
            if (block % 19 == 0) {
                MasterSettings m = project.master;
                m.stereoWidth = block % 38 ? 0.5f : 0.0f;
                engine.setMaster(m);
            }
            (void)engine.meterSnapshot();
            if (block % 200 == 199) {
                // A structural edit: the session rebuilds the graph and hands
                // over the table again; playback goes on from frame 0.
                project.tracks[track].clips.front().timelineStartSec += 0.25;
                engine.prepare(project, 256);
                engine.setAssets(assets);
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(loudest, 0.05f) << "the mix should be heard";
    }
}

} // namespace
} // namespace oxa
