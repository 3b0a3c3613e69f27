// WAV files under hostile headers and failing disks: an error or the frames the file
// really holds, never more memory than the file justifies, never a half-written file
// under the name asked for.

#include "audio/streaming_wav_writer.h"
#include "audio/wav_file.h"
#include "support/file_faults.h"
#include "wav_test_support.h"

#include <functional>

namespace oxa {
namespace {

using test::Bytes;
using test::chunk;
using test::fmtBody;
using test::riffWave;

// An empty error means readWav returned a buffer. After a throw, frames and channels stay 0, which
// the error cases rely on when they give only a message.
struct Outcome {
    std::string error; // empty: read
    int frames = 0;
    int channels = 0;
};

Outcome readOutcome(const std::filesystem::path& path) {
    try {
        const AudioBuffer b = readWav(path);
        // The second check ties memory to the file: the narrowest accepted samples are 16-bit, so
        // the sample count may never exceed half the file's bytes.
        EXPECT_EQ(b.samples.size(), static_cast<std::size_t>(b.frames) * static_cast<std::size_t>(b.channels));
        // Every sample read came from at least two bytes of the file.
        EXPECT_LE(b.samples.size() * 2, std::filesystem::file_size(path));
        return {"", b.frames, b.channels};
    } catch (const std::runtime_error& e) {
        return {e.what(), 0, 0};
    }
}

// Builds a RIFF/WAVE file whose data chunk declares `declared` bytes but carries `present` bytes
// of 0x11, so the header and the bytes really present can disagree.
Bytes withData(const Bytes& fmt, std::uint32_t declared, std::size_t present) {
    Bytes file = riffWave({chunk("fmt ", fmt)});
    test::putTag(file, "data");
    test::put32(file, declared);
    test::append(file, Bytes(present, 0x11));
    return file;
}

// Frames come from the bytes present, not from the declared size. 100 bytes of mono 16-bit give 50
// frames. 65535 channels make a 131070-byte frame, so 400000 bytes give 3 whole frames and 4 bytes
// give none. Float data with an oversized size is refused instead.
TEST(WavFaults, HostileHeadersGiveAnErrorOrTheFramesPresent) {
    const Bytes mono16 = fmtBody(1, 1, 48000, 16);
    const std::string eof = "WAV: unexpected EOF";
    const std::string missing = "WAV: missing fmt/data";
    const std::string badDepth = "WAV: bad bit depth";
    const std::string unsupported = "WAV: unsupported format (use 16/24 PCM or 32-bit float)";
    // Of the two fmt chunks the later one (stereo, 44100 Hz) applies, so the 8 data bytes read as
    // 2 stereo 16-bit frames.
    Bytes secondFmt = riffWave({chunk("fmt ", mono16), chunk("fmt ", fmtBody(1, 2, 44100, 16))});
    test::putTag(secondFmt, "data");
    test::put32(secondFmt, 8);
    test::append(secondFmt, Bytes(8, 0));
    // A LIST chunk claims almost 4 GiB but only 100 bytes follow; skipping it runs past the end,
    // so no data chunk is found.
    Bytes hugeOther = riffWave({chunk("fmt ", mono16)});
    test::putTag(hugeOther, "LIST");
    test::put32(hugeOther, 0xFFFFFFFEu);
    test::append(hugeOther, Bytes(100, 0));
    // An fmt chunk whose size runs far past the end of the file counts as no fmt chunk.
    Bytes hugeFmt = riffWave({});
    test::putTag(hugeFmt, "fmt ");
    test::put32(hugeFmt, 0xFFFFFFF0u);
    test::append(hugeFmt, mono16);

    struct Case {
        const char* name;
        Bytes file;
        Outcome expected;
    };
    // The rate 2^31 appears unsigned in its message, and 4 Hz is refused even though all 20,000 of
    // its frames are present.
    const std::vector<Case> cases = {
        {"data size 0", withData(mono16, 0, 0), {"", 0, 1}},
        {"data size 0xFFFFFFFF, 100 bytes held", withData(mono16, 0xFFFFFFFFu, 100), {"", 50, 1}},
        {"data size beyond the file", withData(mono16, 1000, 10), {"", 5, 1}},
        {"float data size 0xFFFFFFFF", withData(fmtBody(3, 1, 48000, 32), 0xFFFFFFFFu, 100), {"WAV: truncated float data"}},
        {"second fmt with other channels wins", secondFmt, {"", 2, 2}},
        {"fmt shorter than 16 bytes", riffWave({chunk("fmt ", Bytes(mono16.begin(), mono16.begin() + 12)),
                                                chunk("data", Bytes(4, 0))}), {eof}},
        {"0 channels", withData(fmtBody(1, 0, 48000, 16), 4, 4), {missing}},
        {"65535 channels, 16 bits", withData(fmtBody(1, 65535, 48000, 16), 0xFFFFFFFFu, 400000), {"", 3, 65535}},
        {"65535 channels, 4 bytes", withData(fmtBody(1, 65535, 48000, 16), 4, 4), {"", 0, 65535}},
        {"0 bits", withData(fmtBody(1, 1, 48000, 0), 4, 4), {badDepth}},
        {"7 bits", withData(fmtBody(1, 1, 48000, 7), 4, 4), {badDepth}},
        {"64 bits PCM", withData(fmtBody(1, 1, 48000, 64), 8, 8), {unsupported}},
        {"64 bits float", withData(fmtBody(3, 1, 48000, 64), 8, 8), {unsupported}},
        {"other chunk of size 2^32 - 2", hugeOther, {missing}},
        {"fmt chunk of size 2^32 - 16", hugeFmt, {missing}},
        {"sample rate 2^31", withData(fmtBody(1, 1, 0x80000000u, 16), 4, 4), {"WAV: unsupported sample rate 2147483648 Hz"}},
        {"sample rate 4 Hz, 20,000 frames", withData(fmtBody(1, 1, 4, 16), 40000, 40000), {"WAV: unsupported sample rate 4 Hz"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "hostile.wav";
        // Every case overwrites the same path.
        test::writeBytes(path, c.file);
        const Outcome got = readOutcome(path);
        EXPECT_EQ(got.error, c.expected.error);
        EXPECT_EQ(got.frames, c.expected.frames);
        EXPECT_EQ(got.channels, c.expected.channels);
    }
}

// A file whose samples would not fit in the memory allowed is refused from
// its header and the frames it really holds, before a sample is read: a
// sparse 4 GiB file of 16-bit stereo (8 GiB decoded) is refused at once, and
// the limit is exact.
TEST(WavFaults, AFileTooLargeToDecodeIsRefusedBeforeReading) {
    test::TempDir dir;
    const auto huge = dir / "huge.wav";
    // 0xFFFFFFF0 bytes of stereo 16-bit are 1073741820 frames. Decoded to 4-byte floats in 2
    // channels they need 8589934560 bytes, the value the exception must report.
    constexpr std::uint32_t kDataBytes = 0xFFFFFFF0u;
    test::writeBytes(huge, withData(fmtBody(1, 2, 48000, 16), kDataBytes, 0));
    // resize_file extends the file to the size the header declares, so all its frames are present
    // and only the memory limit can refuse it.
    std::filesystem::resize_file(huge, 44 + static_cast<std::uintmax_t>(kDataBytes)); // sparse: no disk used
    const std::uint64_t hugeDecoded = static_cast<std::uint64_t>(kDataBytes / 4) * 2 * sizeof(float);

    const auto small = dir / "small.wav";
    // 400 bytes of stereo 16-bit are 100 frames, or 200 samples, or 800 bytes as float. The limits
    // 799 and 800 show that a buffer exactly at the limit is still read.
    test::writeBytes(small, withData(fmtBody(1, 2, 48000, 16), 400, 400)); // 100 frames: 800 bytes decoded
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::uint64_t limitBytes;
        std::uint64_t refusedBytes; // 0: read
    };
    const std::vector<Case> cases = {
        {"8 GiB decoded against 1 GiB", huge, 1ull << 30, hugeDecoded},
        {"one byte over", small, 799, 800},
        {"exactly the limit", small, 800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that expects refusal but reads fails the first check; a case that expects a read
        // but throws compares 0 against decodedBytes.
        try {
            const AudioBuffer b = readWav(c.file, c.limitBytes);
            EXPECT_EQ(c.refusedBytes, 0u) << "read " << b.frames << " frames";
            EXPECT_EQ(b.frames, 100);
        } catch (const WavTooLarge& e) {
            EXPECT_EQ(e.decodedBytes, c.refusedBytes);
            // rfind from position 0 checks that the message starts with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("WAV: needs ", 0), 0u) << e.what();
        }
    }
}

// Sample i is (i mod 200)/200 − 0.5, a sawtooth that repeats every 200 interleaved samples.
AudioBuffer tone(int frames, int channels) {
    AudioBuffer b;
    b.channels = channels;
    b.frames = frames;
    b.samples.resize(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
    return b;
}

// A disk that fills up during an export or a render, or a refused sync, close or
// rename: the call throws "WAV: cannot write", the file it would have replaced stays
// as it was, and no half file or temporary file is left.
TEST(WavFaults, FullDiskDuringAWholeFileWriteLeavesNoHalfFile) {
    test::TempDir dir;
    const auto path = dir / "export.wav";
    const AudioBuffer before = tone(1000, 2);
    const AudioBuffer after = tone(48000, 2);
    using Writer = void (*)(const std::filesystem::path&, const AudioBuffer&);
    struct Case {
        std::string name;
        std::function<void(test::FileFaults&)> arm;
    };
    std::vector<Case> cases;
    // The disk fills after nothing, part of the header, exactly the header, part of the data, or
    // one byte short of the 288000 data bytes of 48000 stereo PCM24 frames. Every point therefore
    // cuts the new file short for both formats.
    for (const std::uint64_t bytes : {0, 20, 44, 100000, 287999})
        cases.push_back({"disk full after " + std::to_string(bytes), [bytes](test::FileFaults& f) { f.diskFullAfter(bytes); }});
    // Sync, Close and Rename fail with EIO; these cases are named by the enum's integer value.
    for (const FileOp op : {FileOp::Sync, FileOp::Close, FileOp::Rename})
        cases.push_back({"operation " + std::to_string(static_cast<int>(op)), [op](test::FileFaults& f) { f.failOp(op, "", EIO); }});

    for (const auto& [writerName, writer] : {std::pair<const char*, Writer>{"pcm24", &writeWavPcm24},
                                             std::pair<const char*, Writer>{"float", &writeWavFloat32}}) {
        // A write with no faults first lays down the old file, whose bytes must survive each
        // failed replacement.
        writer(path, before);
        const Bytes oldBytes = test::readBytes(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writerName) + ", " + c.name);
            std::string error;
            {
                test::FileFaults faults;
                c.arm(faults);
                try {
                    writer(path, after);
                } catch (const std::runtime_error& e) {
                    error = e.what();
                }
            }
            EXPECT_EQ(error, "WAV: cannot write " + path.string());
            EXPECT_EQ(test::readBytes(path), oldBytes);
            // One entry means only the original file remains, with no temporary or partial file
            // beside it.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                    std::filesystem::directory_iterator{}), 1);
            // A new name is not created at all.
            test::FileFaults faults;
            c.arm(faults);
            EXPECT_THROW(writer(dir / "new.wav", after), std::runtime_error);
            EXPECT_FALSE(std::filesystem::exists(dir / "new.wav"));
        }
        // With no faults armed, the same writer succeeds, so the earlier failures left nothing
        // behind that blocks a later write.
        writer(path, after);
        EXPECT_EQ(readWav(path).frames, after.frames);
    }
}

// A take cut short by a full disk stays a valid WAV holding the whole frames that
// reached the disk, and its header says exactly that.
TEST(WavFaults, StreamingWriterKeepsWhatReachedAFullDisk) {
    test::TempDir dir;
    const auto path = dir / "take.wav";
    for (const bool isFloat : {true, false}) {
        // 40 blocks of 512 stereo frames far exceed every space tried, so each take runs into the
        // full disk.
        for (const std::uint64_t space : {std::uint64_t{0}, std::uint64_t{44}, std::uint64_t{1001}, std::uint64_t{50000}}) {
            SCOPED_TRACE(std::string(isFloat ? "float" : "pcm24") + ", space " + std::to_string(space));
            const AudioBuffer block = tone(512, 2);
            StreamingWavWriter w;
            bool ok = true;
            {
                test::FileFaults faults;
                faults.diskFullAfter(space);
                ASSERT_TRUE(w.open(path, 48000, 2, isFloat));
                for (int i = 0; i < 40; ++i) {
                    ok = w.writeInterleaved(block.samples.data(), block.frames) && ok;
                    // Refreshes on every eighth block, starting with the first, rewrite the header
                    // mid-take while the disk fills; the final header must still state exactly
                    // what reached the disk.
                    if (i % 8 == 0) w.refreshHeader();
                }
                // close comes before && ok, so it runs even after failed writes.
                ok = w.close() && ok;
            }
            EXPECT_FALSE(ok);
            EXPECT_TRUE(w.failed());
            const Bytes bytes = test::readBytes(path);
            // With space 0 not even the header is written; with space 44 the header fits and 0
            // frames are expected.
            if (space < 44) continue; // not even the header fit: nothing to keep
            const std::uint64_t frameBytes = isFloat ? 8 : 6;
            // Only whole frames count. Space 1001 leaves 957 data bytes, which hold 119 float
            // frames (952 bytes) or 159 PCM24 frames (954 bytes); the bytes of a cut frame are not
            // stated.
            const std::uint64_t expectedFrames = (space - 44) / frameBytes;
            ASSERT_GE(bytes.size(), 44u);
            EXPECT_EQ(test::le32At(bytes, 40), expectedFrames * frameBytes);
            EXPECT_EQ(test::le32At(bytes, 4), 36 + expectedFrames * frameBytes);
            const AudioBuffer back = readWav(path);
            ASSERT_EQ(back.frames, static_cast<int>(expectedFrames));
            // The take repeats one 1024-sample block, so sample i must equal block sample i mod
            // 1024, exactly for float and within 1e-6 for 24-bit.
            for (std::size_t i = 0; i < back.samples.size(); ++i)
                ASSERT_NEAR(back.samples[i], block.samples[i % block.samples.size()], isFloat ? 0.0 : 1e-6) << i;
        }
    }
}

} // namespace
} // namespace oxa
