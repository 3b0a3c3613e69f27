#include "audio/streaming_wav_writer.h"

#include "audio/file_io.h"
#include "audio/wav_format.h"

#include <algorithm>

namespace oxa {

StreamingWavWriter::~StreamingWavWriter() { close(); }

bool StreamingWavWriter::open(const std::filesystem::path& path, int sampleRate, int channels,
                              bool isFloat) {
    close();
    if (channels < 1 || channels > 0xFFFF || sampleRate <= 0) return false;
    file = openFile(path, "wb");
    if (file == nullptr) return false;
    rate = sampleRate;
    channelCount = channels;
    floatSamples = isFloat;
    frames = 0;
    writeFailed = false;
    atLimit = false;
    const auto blockAlign = static_cast<std::uint64_t>(channels) * wavBytesPerSample(isFloat);
    maxFrames = std::min(maxDataBytes, kMaxWavDataBytes) / blockAlign;
    const auto header = makeWavHeader(rate, channelCount, floatSamples, 0);
    // Flushed at once, so the file on disk is a valid (empty) WAV from the start.
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0)
        writeFailed = true;
    return true;
}

bool StreamingWavWriter::writeInterleaved(const float* samples, int frameCount) {
    if (frameCount <= 0 || file == nullptr || writeFailed) return false;
    auto count = static_cast<std::uint64_t>(frameCount);
    if (frames + count > maxFrames) {
        atLimit = true;
        count = maxFrames - frames;
    }
    const std::size_t channels = static_cast<std::size_t>(channelCount);
    if (floatSamples) {
        const std::size_t n = static_cast<std::size_t>(count) * channels;
        const std::size_t written = std::fwrite(samples, sizeof(float), n, file);
        frames += written / channels;
        if (written != n) writeFailed = true;
    } else {
        constexpr std::size_t kBlockSamples = 4096;
        unsigned char raw[kBlockSamples * 3];
        const std::size_t n = static_cast<std::size_t>(count) * channels;
        std::size_t written = 0;
        while (written < n) {
            const std::size_t m = std::min(kBlockSamples, n - written);
            encodePcm24(samples + written, m, raw);
            const std::size_t put = std::fwrite(raw, 3, m, file);
            written += put;
            if (put != m) {
                writeFailed = true;
                break;
            }
        }
        // Only whole frames count, so the header never states more than the file holds.
        frames += written / channels;
    }
    return !writeFailed && !atLimit;
}

bool StreamingWavWriter::writeSizes() {
    const std::uint64_t dataBytes =
        frames * static_cast<std::uint64_t>(channelCount) * wavBytesPerSample(floatSamples);
    const auto header = makeWavHeader(rate, channelCount, floatSamples, dataBytes);
    // Only the two size fields change: RIFF size at offset 4, data size at offset 40.
    return std::fflush(file) == 0 && seekTo(file, 4) &&
           std::fwrite(&header[4], 1, 4, file) == 4 && seekTo(file, 40) &&
           std::fwrite(&header[40], 1, 4, file) == 4;
}

bool StreamingWavWriter::refreshHeader() {
    if (file == nullptr) return false;
    const bool ok = writeSizes() && seekToEnd(file) && std::fflush(file) == 0;
    if (!ok) writeFailed = true;
    return ok;
}

bool StreamingWavWriter::close() {
    if (file == nullptr) return true;
    bool ok = writeSizes();
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok) writeFailed = true;
    return !writeFailed;
}

} // namespace oxa
