// processBlock must not touch the heap. This executable replaces the global
// allocation functions with counting ones, so it stands apart from the other
// engine tests.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/mixer_engine.h"
#include "support/allocation_counter.h"


namespace oxa {
namespace {

constexpr int kRate = 48000;

TEST(ProcessBlock, AllocatesNothingWithEveryUnitActiveAndLongBlocks) {
    AudioBuffer voice;
    voice.channels = 2;
    voice.frames = kRate * 2;
    voice.samples.resize(static_cast<std::size_t>(voice.frames) * 2);
    for (std::size_t i = 0; i < voice.samples.size(); ++i)
        voice.samples[i] = 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));

    dsp::EffectParams everything = dsp::presetByName("vocal_studio");
    everything.chorusMix = 0.3f;
    everything.flangerMix = 0.3f;
    everything.phaserMix = 0.3f;
    everything.drive = 0.4f;
    everything.doubleMix = 0.3f;
    everything.width = 0.5f;

    Project project;
    for (int t = 0; t < 8; ++t) {
        Track track;
        track.fx = everything;
        track.recordArmed = t == 0;
        for (int c = 0; c < 3; ++c) {
            Clip clip;
            clip.assetId = "voice";
            clip.timelineStartSec = 0.3 * c;
            clip.lengthSec = 1.5;
            clip.sourceOffsetSec = 0.01 * c;
            clip.fadeInSec = 0.05;
            clip.fadeOutSec = 0.05;
            track.clips.push_back(clip);
        }
        project.tracks.push_back(track);
    }
    // A short loop: the blocks below wrap at it again and again.
    project.loopStartSec = 0.2;
    project.loopEndSec = 0.3;
    project.loopOn = true;

    project.click.metronomeOn = true; // the click too
    project.tempoBpm = 400.0;         // a click in nearly every block

    MixerEngine engine;
    engine.prepare(project, 256);
    engine.setAssets({{"voice", shareAudio(voice)}});
    engine.transport.playing = true;
    engine.transport.recording = true;
    engine.transport.countInEndFrame = kRate;

    std::vector<float> outL(4096), outR(4096), inL(4096, 0.1f), inR(4096, -0.1f);
    test::gAllocationCounts.reset();
    std::optional<test::CountAllocations> counting(std::in_place);
    for (int frames : {128, 128, 1000, 4096, 17, 0, 256}) {
        engine.processBlock(frames, outL.data(), outR.data(), inL.data(), inR.data());
        engine.processBlock(frames, outL.data(), outR.data(), inL.data(), nullptr);
        engine.setTrackVolume(1, -3.0f);
        engine.setTrackFx(2, dsp::presetByName("hall"));
        engine.setMaster(MasterSettings{});
        (void)engine.meterSnapshot();
    }
    counting.reset();
    EXPECT_EQ(test::gAllocationCounts.allocations.load(), 0);
    EXPECT_GT(engine.meterSnapshot().peak, 0.0f);
    EXPECT_LT(engine.transport.playheadFrames, kRate * 3 / 10) << "the playhead stayed in the loop";
}

// A rebuild with the same track count and rate keeps every line and buffer:
// what it allocates is the project copy (names, clip lists), nothing the size
// of a delay line or a block. A changed rate does allocate lines.
TEST(Prepare, SameTracksAndRateAllocateNoLineOrBuffer) {
    Project project;
    for (int t = 0; t < 8; ++t) {
        Track track;
        track.name = "a track name long enough to live on the heap";
        track.fx = dsp::presetByName(t % 2 ? "hall" : "vocal_studio");
        Clip clip;
        clip.assetId = "voice";
        clip.lengthSec = 1.0;
        track.clips.push_back(clip);
        project.tracks.push_back(track);
    }
    AudioBuffer voice;
    voice.channels = 1;
    voice.frames = kRate;
    voice.samples.assign(static_cast<std::size_t>(kRate), 0.25f);
    const AssetTable assets = {{"voice", shareAudio(voice)}};

    MixerEngine engine;
    engine.prepare(project, 256);
    engine.setAssets(assets);
    std::vector<float> l(256), r(256);
    engine.transport.playing = true;
    for (int i = 0; i < 50; ++i) engine.processBlock(256, l.data(), r.data(), nullptr, nullptr);

    project.tracks[3].fx = dsp::presetByName("pop"); // settings may change, the structure not
    test::gAllocationCounts.reset();
    {
        test::CountAllocations counting;
        engine.prepare(project, 256);
        engine.setAssets(assets);
    }
    EXPECT_LT(test::gAllocationCounts.largestBytes.load(), 1024u) << "a line or a buffer was allocated";

    project.sampleRate = 96000; // longer lines than before
    test::gAllocationCounts.reset();
    {
        test::CountAllocations counting;
        engine.prepare(project, 256);
    }
    EXPECT_GT(test::gAllocationCounts.largestBytes.load(), 100000u) << "a new rate sizes new lines";
}

// Memory follows use: 512 tracks without clips, each with the echo and the
// reverb switched on, take no echo or reverb line (about 0.9 MB a track at
// 48 kHz); a track that gets a clip or is armed gets its lines, and a track's
// settings switching a unit on give it the line then.
TEST(Prepare, EmptyTracksCostNoEchoOrReverbLines) {
    Project project;
    project.tracks.resize(512); // the default settings have echo and reverb on
    ASSERT_GT(project.tracks[0].fx.delayMix, 0.0f);
    ASSERT_GT(project.tracks[0].fx.reverbMix, 0.0f);
    project.tracks[7].clips.push_back(Clip{"c", "voice", 0.0, 0.0, 1.0, 0.0, 0.0, 0.0f});

    MixerEngine engine;
    test::gAllocationCounts.reset();
    {
        test::CountAllocations counting;
        engine.prepare(project, 256);
    }
    EXPECT_LT(test::gAllocationCounts.bytes.load(), 512u * 64u * 1024u) << "more than 64 KB per empty track";
    EXPECT_FALSE(engine.chain(0).delay().ready() || engine.chain(0).reverb().ready());
    EXPECT_TRUE(engine.chain(7).delay().ready() && engine.chain(7).reverb().ready());

    engine.setTrackArm(3, true);
    EXPECT_TRUE(engine.chain(3).delay().ready() && engine.chain(3).reverb().ready());
    dsp::EffectParams dry = dsp::presetByName("dry");
    engine.setTrackFx(7, dry);
    engine.setTrackFx(3, dry);
    project.tracks[3].recordArmed = true;
    project.tracks[3].fx = dry;
    project.tracks[7].fx = dry;
    MixerEngine fresh;
    fresh.prepare(project, 256);
    EXPECT_FALSE(fresh.chain(3).reverb().ready()) << "a dry armed track needs no reverb";
    dsp::EffectParams hall = dsp::presetByName("hall");
    fresh.setTrackFx(3, hall);
    EXPECT_TRUE(fresh.chain(3).reverb().ready());
    fresh.setTrackFx(5, hall); // no clips, not armed
    EXPECT_FALSE(fresh.chain(5).reverb().ready());
}

} // namespace
} // namespace oxa
