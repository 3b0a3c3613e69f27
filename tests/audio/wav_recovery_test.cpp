// Completing the header of a WAV file whose writer was cut off.
#include <gtest/gtest.h>

#include <stdexcept>

#include "audio/streaming_wav_writer.h"
#include "audio/wav_file.h"
#include "audio/wav_recovery.h"
#include "wav_test_support.h"

namespace oxa {
namespace {

using test::TempDir;

TEST(WavRecovery, SizesFollowTheFileLengthAndAPartialFrameIsCut) {
    // Each case appends whole frames plus fewer stray bytes than one frame. For {2, 500, 5} a
    // float frame is 2 × 4 = 8 bytes, so the 5 trailing bytes are a partial frame that must be
    // cut. The case {1, 0, 0} is a header with nothing after it.
    const struct {
        int channels, frames, extraBytes;
    } cases[] = {{1, 1000, 0}, {1, 1000, 3}, {2, 500, 5}, {1, 0, 0}};
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "cut.wav";
        // Header for 0 frames, then samples appended without a header update,
        // as a killed take writer leaves the file.
        StreamingWavWriter writer;
        ASSERT_TRUE(writer.open(path, 48000, c.channels, true));
        ASSERT_TRUE(writer.close());
        // The closed file is only a header that still declares zero frames, so the appended bytes
        // below are samples it does not account for.
        test::Bytes bytes = test::readBytes(path);
        for (int i = 0; i < c.frames * c.channels; ++i) {
            // Each sample holds its own index, so the last sample read back must equal frames ×
            // channels − 1 if no frame was lost or shifted.
            const float v = static_cast<float>(i);
            const auto* p = reinterpret_cast<const unsigned char*>(&v);
            bytes.insert(bytes.end(), p, p + 4);
        }
        // Filler shorter than a frame, which the recovery must drop rather than count as a frame.
        bytes.insert(bytes.end(), static_cast<std::size_t>(c.extraBytes), 0x7F);
        test::writeBytes(path, bytes);

        EXPECT_EQ(completeWavHeader(path), static_cast<std::uint64_t>(c.frames));
        const AudioBuffer b = readWav(path);
        EXPECT_EQ(b.frames, c.frames);
        EXPECT_EQ(b.channels, c.channels);
        if (c.frames > 0) {
            EXPECT_EQ(b.samples.back(), static_cast<float>(c.frames * c.channels - 1));
        }
        // The file is truncated to whole frames. For {1, 1000, 3} that is 44 + 4 × 1000 = 4044
        // bytes, with the 3 extra bytes gone.
        EXPECT_EQ(std::filesystem::file_size(path), 44u + 4u * static_cast<unsigned>(c.frames * c.channels));
    }
}

// Ten bytes cannot hold the 44-byte header, 100 'a' bytes have no RIFF tags, and a missing file
// cannot be opened; each must throw rather than return a count.
TEST(WavRecovery, RefusesWhatIsNotACanonicalWav) {
    TempDir dir;
    test::writeBytes(dir / "short.wav", test::Bytes(10, 0));
    test::writeBytes(dir / "text.wav", test::Bytes(100, 'a'));
    EXPECT_THROW(completeWavHeader(dir / "short.wav"), std::runtime_error);
    EXPECT_THROW(completeWavHeader(dir / "text.wav"), std::runtime_error);
    EXPECT_THROW(completeWavHeader(dir / "absent.wav"), std::runtime_error);
}

} // namespace
} // namespace oxa
