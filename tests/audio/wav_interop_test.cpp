// Interoperability with the tools people use: files written by sox and ffmpeg read
// correctly, and every file we write is accepted by soxi and ffprobe with the right
// format, rate, channel count and length. Fixtures are generated here; a test is
// skipped when its tool is not installed.

#include "audio/background_wav_writer.h"
#include "audio/streaming_wav_writer.h"
#include "audio/wav_file.h"
#include "wav_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace oxa {
namespace {

struct ChannelFacts {
    float peak = 0.0f;
    float rms = 0.0f;
    int zeroCrossings = 0;
};

// Reads one channel from the interleaved samples at index frame * channels + channel. Squares are
// summed in double so that precision holds over many frames. An empty buffer gives an RMS of 0
// instead of dividing by zero.
ChannelFacts measure(const AudioBuffer& b, int channel) {
    ChannelFacts f;
    double sumSquares = 0.0;
    float previous = 0.0f;
    for (int i = 0; i < b.frames; ++i) {
        const float x = b.samples[static_cast<std::size_t>(i) * b.channels + channel];
        f.peak = std::max(f.peak, std::fabs(x));
        sumSquares += static_cast<double>(x) * x;
        // A crossing is counted when the sign differs from the frame before, with 0.0 counted as
        // non-negative. The i > 0 test stops the frame-zero sample being compared against the
        // initial `previous`.
        if (i > 0 && ((previous < 0.0f) != (x < 0.0f))) ++f.zeroCrossings;
        previous = x;
    }
    f.rms = b.frames > 0 ? static_cast<float>(std::sqrt(sumSquares / b.frames)) : 0.0f;
    return f;
}

// One external tool run plus what reading its output must give. `amplitudes` and `frequenciesHz`
// are indexed by channel. `peakTolerance` is added on top of the sampling crest loss.
struct Fixture {
    const char* name;
    const char* tool;
    std::string command; // writes to the path that follows it
    int sampleRate;
    int channels;
    std::vector<float> amplitudes;
    std::vector<float> frequenciesHz;
    double peakTolerance;
};

// Half a second of sines, different per channel, so swapped or shifted channels show.
std::vector<Fixture> fixtures() {
    // The trailing quote is stripped with substr below and put back after ":s=...:d=0.5", so that
    // the rate and duration land inside the quoted filter expression. For example, the first
    // ffmpeg fixture ends in "...|0.25*sin(2*PI*500*t):s=48000:d=0.5'".
    const std::string stereoEval = "aevalsrc='0.5*sin(2*PI*1000*t)|0.25*sin(2*PI*500*t)'";
    const std::string ff = "ffmpeg -nostdin -loglevel error -y -f lavfi -i ";
    const std::string meta = " -metadata title=Take -metadata artist=Singer ";
    // The sox commands stop before the output path. The test appends the path and then the synth
    // and vol effects, which give both sox channels amplitude 0.5.
    return {
        {"sox 16-bit stereo", "sox", "sox -D -n -r 44100 -c 2 -b 16 -e signed-integer", 44100, 2,
         {0.5f, 0.5f}, {1000, 500}, 1e-3},
        {"sox 24-bit mono (extensible)", "sox", "sox -D -n -r 48000 -c 1 -b 24 -e signed-integer", 48000, 1,
         {0.5f}, {1000}, 1e-3},
        {"sox 32-bit float stereo (fact chunk)", "sox", "sox -D -n -r 96000 -c 2 -b 32 -e floating-point", 96000, 2,
         {0.5f, 0.5f}, {1000, 500}, 1e-3},
        {"ffmpeg 16-bit stereo with LIST/INFO", "ffmpeg", ff + stereoEval.substr(0, stereoEval.size() - 1) + ":s=48000:d=0.5'" + meta + "-c:a pcm_s16le",
         48000, 2, {0.5f, 0.25f}, {1000, 500}, 1e-3},
        {"ffmpeg 24-bit stereo with LIST/INFO", "ffmpeg", ff + stereoEval.substr(0, stereoEval.size() - 1) + ":s=22050:d=0.5'" + meta + "-c:a pcm_s24le",
         22050, 2, {0.5f, 0.25f}, {1000, 500}, 1e-3},
        {"ffmpeg 32-bit float (extensible) with LIST/INFO", "ffmpeg", ff + stereoEval.substr(0, stereoEval.size() - 1) + ":s=48000:d=0.5'" + meta + "-c:a pcm_f32le",
         48000, 2, {0.5f, 0.25f}, {1000, 500}, 1e-3},
    };
}

// GTEST_SKIP returns from the whole test, so a missing tool also ends the loop for every fixture
// after it.
TEST(WavInterop, ReadsFilesWrittenBySoxAndFfmpeg) {
    test::TempDir dir;
    for (const Fixture& f : fixtures()) {
        if (!test::haveTool(f.tool)) GTEST_SKIP() << f.tool << " is not installed";
        // The same path is reused, and each fixture's tool overwrites the file from the one
        // before.
        const auto path = dir / "fixture.wav";
        std::string command = f.command + " " + test::shellQuote(path);
        // For sox the signal comes from effects after the output path, one sine per channel. For
        // example: "sox ... 'path' synth 0.5 sine 1000 sine 500 vol 0.5".
        if (std::string(f.tool) == "sox") {
            command += " synth 0.5";
            for (const float hz : f.frequenciesHz) command += " sine " + std::to_string(static_cast<int>(hz));
            command += " vol 0.5";
        }
        const test::ToolResult made = test::runTool(command, dir.path());
        ASSERT_EQ(made.status, 0) << f.name << ": " << command << "\n" << made.err;

        const AudioBuffer b = readWav(path);
        SCOPED_TRACE(f.name);
        EXPECT_EQ(b.sampleRate, f.sampleRate);
        ASSERT_EQ(b.channels, f.channels);
        // Half a second by integer division: 44100 / 2 = 22050 frames, and 22050 / 2 = 11025.
        EXPECT_EQ(b.frames, f.sampleRate / 2);
        for (int c = 0; c < f.channels; ++c) {
            const ChannelFacts m = measure(b, c);
            const float amplitude = f.amplitudes[static_cast<std::size_t>(c)];
            const double hz = f.frequenciesHz[static_cast<std::size_t>(c)];
            // Sampling misses the crest by at most 1 - cos(pi f / fs).
            const double crestLoss = amplitude * (1.0 - std::cos(std::numbers::pi * hz / f.sampleRate));
            EXPECT_NEAR(m.peak, amplitude, crestLoss + f.peakTolerance) << "channel " << c;
            // The RMS of a sine of amplitude A is A / sqrt(2); it is allowed to miss by 1 % of A.
            EXPECT_NEAR(m.rms, amplitude / std::sqrt(2.0f), 0.01 * amplitude) << "channel " << c;
            // A sine crosses zero twice per cycle, so 1000 Hz over 0.5 s gives about 1000
            // crossings. The slack of 3 covers the partial cycles at the ends.
            EXPECT_NEAR(m.zeroCrossings, 2.0 * hz * 0.5, 3.0) << "channel " << c;
        }
    }
}

// --- files we write, checked by the tools -----------------------------------------

enum class Writer { WholePcm24, WholeFloat, StreamingPcm24, StreamingFloat, Background };

// Used only to label failures in SCOPED_TRACE. The final return covers enum values outside the
// listed cases.
const char* writerName(Writer w) {
    switch (w) {
    case Writer::WholePcm24: return "writeWavPcm24";
    case Writer::WholeFloat: return "writeWavFloat32";
    case Writer::StreamingPcm24: return "StreamingWavWriter pcm24";
    case Writer::StreamingFloat: return "StreamingWavWriter float";
    case Writer::Background: return "BackgroundWavWriter";
    }
    return "?";
}

// Every writer except the two PCM24 ones is expected to write 32-bit float, BackgroundWavWriter
// included.
bool writesFloat(Writer w) { return w != Writer::WholePcm24 && w != Writer::StreamingPcm24; }

// Channel c carries a sine at 440 * (c + 1) Hz with amplitude 0.8 / (c + 1). For example, channel
// 2 is 1320 Hz at about 0.267, so swapped channels change the decoded values.
AudioBuffer testSignal(int sampleRate, int channels, int frames) {
    AudioBuffer b;
    b.sampleRate = sampleRate;
    b.channels = channels;
    b.frames = frames;
    b.samples.resize(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            b.samples[static_cast<std::size_t>(i) * channels + c] =
                static_cast<float>(0.8 / (c + 1) * std::sin(2.0 * std::numbers::pi * 440.0 * (c + 1) * i / sampleRate));
    return b;
}

// The ASSERT macros here return only from this helper, not from the calling test, so the caller
// goes on to query whatever file is left.
void writeWith(Writer w, const std::filesystem::path& path, const AudioBuffer& b) {
    switch (w) {
    case Writer::WholePcm24: writeWavPcm24(path, b); return;
    case Writer::WholeFloat: writeWavFloat32(path, b); return;
    case Writer::StreamingPcm24:
    case Writer::StreamingFloat: {
        StreamingWavWriter s;
        ASSERT_TRUE(s.open(path, b.sampleRate, b.channels, w == Writer::StreamingFloat));
        // Feeds 128-frame blocks with a shorter last block. For example, 48001 frames are 375 full
        // blocks plus one frame, so the partial-block path is always exercised.
        for (int done = 0; done < b.frames; done += 128) {
            const int n = std::min(128, b.frames - done);
            // The pointer advances by done * channels because the samples are interleaved.
            ASSERT_TRUE(s.writeInterleaved(b.samples.data() + static_cast<std::size_t>(done) * b.channels, n));
        }
        ASSERT_TRUE(s.close());
        return;
    }
    case Writer::Background: {
        BackgroundWavWriter bg;
        ASSERT_TRUE(bg.start(path, b.sampleRate, b.channels));
        std::size_t done = 0;
        while (done < b.samples.size()) {
            // The background writer counts in samples, not frames, so a block is 128 frames' worth
            // of samples. The last block may be shorter.
            const std::size_t n = std::min<std::size_t>(128 * static_cast<std::size_t>(b.channels), b.samples.size() - done);
            const std::uint64_t left = bg.pushInterleaved(b.samples.data() + done, n);
            // `left` is the part the writer did not take. Only the accepted samples are counted,
            // and the rest is offered again on the next pass.
            done += n - static_cast<std::size_t>(left);
            if (left > 0) std::this_thread::yield(); // the ring is full: let the worker drain
        }
        // writeFailed is read only after stop has returned.
        bg.stop();
        ASSERT_FALSE(bg.writeFailed());
        return;
    }
    }
}

// Splits each line at its first '=', so a value may itself contain '='. Lines without '=' are
// ignored, and a repeated key keeps its last value.
std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// Drops the trailing newline and spaces from tool output so it can be compared with
// std::to_string.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

struct Layout {
    int sampleRate;
    int channels;
    int frames;
};
// None of the frame counts is a multiple of 128: 48001 = 375 * 128 + 1, 22050 = 172 * 128 + 34,
// 9601 = 75 * 128 + 1. The 6-channel layout also goes beyond stereo.
const std::vector<Layout> kLayouts = {{48000, 1, 48001}, {44100, 2, 22050}, {96000, 6, 9601}};
const std::vector<Writer> kWriters = {Writer::WholePcm24, Writer::WholeFloat, Writer::StreamingPcm24,
                                      Writer::StreamingFloat, Writer::Background};

// Covers each of the 5 writers with each of the 3 layouts, 15 files in all, all written to the
// same path in turn.
TEST(WavInterop, SoxiAcceptsEveryFileWeWrite) {
    if (!test::haveTool("soxi")) GTEST_SKIP() << "soxi is not installed";
    test::TempDir dir;
    for (const Writer w : kWriters) {
        for (const Layout& l : kLayouts) {
            const auto path = dir / "ours.wav";
            writeWith(w, path, testSignal(l.sampleRate, l.channels, l.frames));
            SCOPED_TRACE(testing::Message() << writerName(w) << ", " << l.sampleRate << " Hz, " << l.channels
                                            << " ch, " << l.frames << " frames");
            // A failing soxi run is only an EXPECT here, so the comparison below still runs and
            // shows what came back.
            auto query = [&](const char* option) {
                const test::ToolResult r = test::runTool(std::string("soxi ") + option + " " + test::shellQuote(path), dir.path());
                EXPECT_EQ(r.status, 0) << r.err;
                return trimmed(r.out);
            };
            EXPECT_EQ(query("-r"), std::to_string(l.sampleRate));
            EXPECT_EQ(query("-c"), std::to_string(l.channels));
            // Compared with the frame count, not with frames * channels.
            EXPECT_EQ(query("-s"), std::to_string(l.frames));
            EXPECT_EQ(query("-b"), writesFloat(w) ? "32" : "24");
            EXPECT_EQ(query("-e"), writesFloat(w) ? "Floating Point PCM" : "Signed Integer PCM");
        }
    }
}

TEST(WavInterop, FfprobeAcceptsEveryFileWeWriteAndFfmpegDecodesIt) {
    if (!test::haveTool("ffprobe") || !test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    for (const Writer w : kWriters) {
        for (const Layout& l : kLayouts) {
            const auto path = dir / "ours.wav";
            const AudioBuffer signal = testSignal(l.sampleRate, l.channels, l.frames);
            writeWith(w, path, signal);
            SCOPED_TRACE(testing::Message() << writerName(w) << ", " << l.sampleRate << " Hz, " << l.channels
                                            << " ch, " << l.frames << " frames");
            const test::ToolResult probe = test::runTool(
                "ffprobe -v error -select_streams a:0 -show_entries "
                "stream=codec_name,sample_rate,channels,duration_ts -of default=noprint_wrappers=1 " +
                    test::shellQuote(path),
                dir.path());
            ASSERT_EQ(probe.status, 0) << probe.err;
            // Empty stderr is required even at "-v error", so any complaint fails the test
            // although the probe succeeded.
            EXPECT_EQ(probe.err, "") << "ffprobe complained";
            const auto kv = keyValues(probe.out);
            // A key missing from ffprobe's output becomes "", so the check fails with a readable
            // diff instead of at() throwing.
            EXPECT_EQ(kv.count("codec_name") ? kv.at("codec_name") : "", writesFloat(w) ? "pcm_f32le" : "pcm_s24le");
            EXPECT_EQ(kv.count("sample_rate") ? kv.at("sample_rate") : "", std::to_string(l.sampleRate));
            EXPECT_EQ(kv.count("channels") ? kv.at("channels") : "", std::to_string(l.channels));
            EXPECT_EQ(kv.count("duration_ts") ? kv.at("duration_ts") : "", std::to_string(l.frames));

            // ffmpeg's decoding of our file must give our samples back.
            const auto raw = dir / "decoded.f32";
            // Decodes to headerless interleaved 32-bit little-endian float, the same layout as
            // signal.samples.
            const test::ToolResult decode = test::runTool(
                "ffmpeg -nostdin -loglevel error -y -i " + test::shellQuote(path) + " -f f32le -c:a pcm_f32le " +
                    test::shellQuote(raw),
                dir.path());
            ASSERT_EQ(decode.status, 0) << decode.err;
            const test::Bytes bytes = test::readBytes(raw);
            // The exact size proves that ffmpeg decoded no frames more or fewer than were written.
            ASSERT_EQ(bytes.size(), signal.samples.size() * sizeof(float));
            std::vector<float> decoded(signal.samples.size());
            std::memcpy(decoded.data(), bytes.data(), bytes.size());
            // Float files must come back exactly. 24-bit samples are quantised to steps of 1 /
            // 2^23, and 1.5 steps covers rounding on write plus the conversion back to float.
            const float tolerance = writesFloat(w) ? 0.0f : 1.5f / 8388608.0f;
            for (std::size_t k = 0; k < decoded.size(); ++k)
                ASSERT_NEAR(decoded[k], signal.samples[k], tolerance) << "first differing sample " << k;
        }
    }
}

} // namespace
} // namespace oxa
