/*
 * Repairs the size fields of a canonical 44-byte WAV header from the file's real length, so a file
 * whose writer stopped before closing becomes readable again. completeWavHeader checks the header
 * layout, derives a whole-frame data size, rewrites the RIFF size at byte 4 and the data size at
 * byte 40, releases the handle, and only then cuts off any trailing partial frame.
 */
#include "audio/wav_recovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "audio/file_io.h"
#include "audio/wav_format.h"

namespace oxa {

namespace {

std::uint32_t readLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t readLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void writeLe32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::uint64_t completeWavHeader(const std::filesystem::path& path) {
    const std::runtime_error failure("WAV: cannot repair " + pathText(path));
    std::error_code error;
    const std::uint64_t length = std::filesystem::file_size(path, error);
    if (error || length < kWavHeaderBytes) throw failure;

    FileHandle file(openFile(path, "r+b"));
    if (!file) throw failure;
    std::array<unsigned char, kWavHeaderBytes> header{};
    if (std::fread(header.data(), 1, header.size(), file.get()) != header.size()) throw failure;
    const bool canonical = std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0 &&
                           std::memcmp(header.data() + 12, "fmt ", 4) == 0 && readLe32(header.data() + 16) == 16 &&
                           std::memcmp(header.data() + 36, "data", 4) == 0;
    const std::uint16_t blockAlign = readLe16(header.data() + 32);
    if (!canonical || blockAlign == 0) throw failure;

    // Example: a stereo float file (blockAlign 8) of 1,000,047 bytes has 1,000,003 bytes after the
    // header; the 3 stray bytes are dropped, giving 1,000,000 data bytes, 125,000 frames and a
    // file cut to 1,000,044 bytes.
    std::uint64_t dataBytes = std::min<std::uint64_t>(length - kWavHeaderBytes, kMaxWavDataBytes);
    dataBytes -= dataBytes % blockAlign;
    writeLe32(header.data() + 4, static_cast<std::uint32_t>(36 + dataBytes));
    writeLe32(header.data() + 40, static_cast<std::uint32_t>(dataBytes));
    if (!seekTo(file.get(), 0) || std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
        std::fflush(file.get()) != 0)
        throw failure;
    // The header write is flushed and the handle closed before the file is resized by path, so the
    // resize does not act on a file this code still holds open.
    file.reset();
    if (length - kWavHeaderBytes != dataBytes) {
        std::filesystem::resize_file(path, kWavHeaderBytes + dataBytes, error);
        if (error) throw failure;
    }
    return dataBytes / blockAlign;
}

} // namespace oxa
