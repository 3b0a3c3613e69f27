#pragma once
// A WAV file written piece by piece (takes, long renders). Used by one thread at a
// time; the take writer hands it to its worker thread only across thread start/join.
//
// The header is a placeholder until close(), which writes the exact sizes;
// refreshHeader() writes the sizes so far while writing goes on, so a file cut short
// by a crash is still a valid WAV holding everything up to the last refresh.
// Failed writes, flushes and closes are remembered (failed()) and reported by the
// bool results; a stream that reaches the 4 GiB the header can state stops there
// (limitReached()) instead of writing wrapped sizes.

#include "base/file_io.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace oxa {

class StreamingWavWriter {
public:
    StreamingWavWriter() = default;
    // Closes a file still open (completing its header), so a handle is never leaked.
    ~StreamingWavWriter();
    StreamingWavWriter(const StreamingWavWriter&) = delete;
    StreamingWavWriter& operator=(const StreamingWavWriter&) = delete;

    // Closes any open file, then creates `path` ("wb", truncating) with a header for
    // 0 frames. false when the file cannot be created or the format cannot be stated
    // in a header (channels outside 1..65535, sampleRate <= 0).
    bool open(const std::filesystem::path& path, int sampleRate, int channels, bool isFloat);

    // Appends `frames` interleaved frames (frames * channels() floats): floats as they
    // are, or 24-bit PCM. false when frames <= 0, no file is open, a write failed, or
    // the data limit was reached (the frames that fit are written).
    bool writeInterleaved(const float* samples, int frames);

    // Writes the sizes of the frames written so far into the header and flushes the
    // file to the operating system; the file position stays at the end.
    bool refreshHeader();

    // Writes the final sizes and closes the file. true when every write, the header and
    // the close succeeded since open(). Nothing happens (true) when no file is open.
    // After a failed write the sizes state only the whole frames the file really holds,
    // so a take cut short by a full disk stays a valid WAV of what reached the disk.
    bool close();

    bool isOpen() const { return file.isOpen(); }
    int sampleRate() const { return rate; }
    int channels() const { return channelCount; }
    bool isFloat() const { return floatSamples; }
    std::uint64_t framesWritten() const { return frames; }
    bool failed() const { return writeFailed; }
    bool limitReached() const { return atLimit; }
    // Why the last open() could not create the file (empty when it could).
    std::error_code openError() const { return openFailure; }

    // The most sample bytes one file may hold; defaults to what the 32-bit header sizes
    // can state. Tests lower it to reach the limit without writing 4 GiB. Takes effect
    // at the next open().
    void setMaxDataBytes(std::uint64_t bytes) { maxDataBytes = bytes; }

private:
    std::error_code openFailure;
    bool writeSizes();
    // Whole frames the file holds now, at most `atMost` (after a failed write: what
    // reached the disk of the frames handed over).
    std::uint64_t framesOnDisk(std::uint64_t atMost);

    File file;
    int rate = 0;
    int channelCount = 0;
    bool floatSamples = true;
    std::uint64_t frames = 0;
    std::uint64_t maxFrames = 0;
    std::uint64_t maxDataBytes = UINT64_MAX;
    bool writeFailed = false;
    bool atLimit = false;
};

} // namespace oxa
