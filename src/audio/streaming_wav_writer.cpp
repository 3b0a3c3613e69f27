#include "audio/streaming_wav_writer.h"

#include "audio/wav_format.h"

#include <algorithm>

namespace oxa {

StreamingWavWriter::~StreamingWavWriter() { close(); }

bool StreamingWavWriter::open(const std::filesystem::path& path, int sampleRate, int channels,
                              bool isFloat) {
    close();
    openFailure.clear();
    if (channels < 1 || channels > 0xFFFF || sampleRate <= 0) return false;
    file = File::openForWriting(path);
    if (!file) {
        openFailure = file.openError();
        return false;
    }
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
    if (!file.write(header.data(), header.size()) || !file.flush()) writeFailed = true;
    return true;
}

bool StreamingWavWriter::writeInterleaved(const float* samples, int frameCount) {
    if (frameCount <= 0 || !file || writeFailed) return false;
    auto count = static_cast<std::uint64_t>(frameCount);
    if (frames + count > maxFrames) {
        atLimit = true;
        count = maxFrames - frames;
    }
    const std::size_t channels = static_cast<std::size_t>(channelCount);
    if (floatSamples) {
        const std::size_t n = static_cast<std::size_t>(count) * channels;
        if (file.write(samples, n * sizeof(float))) {
            frames += count;
        } else {
            writeFailed = true;
            frames = framesOnDisk(frames + count);
        }
    } else {
        constexpr std::size_t kBlockSamples = 4096;
        unsigned char raw[kBlockSamples * 3];
        const std::size_t n = static_cast<std::size_t>(count) * channels;
        std::size_t written = 0;
        while (written < n) {
            const std::size_t m = std::min(kBlockSamples, n - written);
            encodePcm24(samples + written, m, raw);
            if (!file.write(raw, m * 3)) {
                writeFailed = true;
                break;
            }
            written += m;
        }
        // Only whole frames count, so the header never states more than the file holds.
        frames = writeFailed ? framesOnDisk(frames + count) : frames + written / channels;
    }
    return !writeFailed && !atLimit;
}

std::uint64_t StreamingWavWriter::framesOnDisk(std::uint64_t atMost) {
    const auto blockAlign = static_cast<std::uint64_t>(channelCount) * wavBytesPerSample(floatSamples);
    const auto bytes = file.size();
    if (!bytes || *bytes < kWavHeaderBytes) return 0;
    return std::min(atMost, (*bytes - kWavHeaderBytes) / blockAlign);
}

bool StreamingWavWriter::writeSizes() {
    const std::uint64_t dataBytes =
        frames * static_cast<std::uint64_t>(channelCount) * wavBytesPerSample(floatSamples);
    const auto header = makeWavHeader(rate, channelCount, floatSamples, dataBytes);
    // Only the two size fields change: RIFF size at offset 4, data size at offset 40.
    return file.flush() && file.seek(4) && file.write(&header[4], 4) && file.seek(40) &&
           file.write(&header[40], 4);
}

bool StreamingWavWriter::refreshHeader() {
    if (!file) return false;
    const bool ok = writeSizes() && file.seekToEnd() && file.flush();
    if (!ok) writeFailed = true;
    return ok;
}

bool StreamingWavWriter::close() {
    if (!file) return true;
    // A write the system refused only at the flush (stdio buffers) leaves fewer frames
    // on disk than were handed over: state what is there.
    if (!file.flush() || writeFailed) frames = framesOnDisk(frames);
    bool ok = writeSizes();
    ok = file.close() && ok;
    if (!ok) writeFailed = true;
    return !writeFailed;
}

} // namespace oxa
