/*
 * Lets the audio tests build and inspect raw WAV bytes and run external command-line tools.
 * Little-endian fields are read at a byte offset through bounds-checked at() and appended with
 * put16/put32/putTag. chunk, fmtBody and extensibleFmtBody make chunk bytes, and riffWave wraps
 * them with the RIFF tag and total size, so a test can assemble a file from pieces, including a
 * chunk with a wrong declared size. runTool runs a shell command with its output sent to files in
 * a scratch folder, then reads those files back into a ToolResult.
 */
#pragma once
// Helpers shared by the audio tests: a private temporary folder, raw file bytes,
// a builder for hand-made WAV files, and running sox/ffmpeg/soxi/ffprobe.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace oxa::test {

using Bytes = std::vector<unsigned char>;


inline Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the stream is then in a failed
    // state.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t le16At(const Bytes& b, std::size_t at) {
    // at() throws std::out_of_range on a short buffer instead of reading past its end.
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8;
}
inline std::uint32_t le32At(const Bytes& b, std::size_t at) { return le16At(b, at) | le16At(b, at + 2) << 16; }
inline std::int32_t s24At(const Bytes& b, std::size_t at) {
    // The three bytes go into the top 24 bits of a 32-bit word. The signed shift right by 8 then
    // extends the sign, so FF FF FF becomes 0xFFFFFF00 and then −1.
    const auto top = static_cast<std::int32_t>(static_cast<std::uint32_t>(b.at(at)) << 8 |
                                               static_cast<std::uint32_t>(b.at(at + 1)) << 16 |
                                               static_cast<std::uint32_t>(b.at(at + 2)) << 24);
    return top >> 8;
}

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
// The low 16 bits come first, which keeps the whole 32-bit value little-endian.
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}
inline void putTag(Bytes& b, const char* tag) {
    // Exactly four characters are copied, so a tag shorter than four bytes reads past its end.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(tag[i]));
}
inline void append(Bytes& b, const Bytes& more) {
    for (unsigned char c : more) b.push_back(c);
}

// One chunk with its declared size (defaults to the body's) and the pad byte after an
// odd-sized body.
inline Bytes chunk(const char* id, const Bytes& body, std::int64_t declaredSize = -1) {
    Bytes b;
    putTag(b, id);
    // A negative declaredSize means the true body length. A value of zero or more lets a test
    // write a size that disagrees with the body.
    put32(b, static_cast<std::uint32_t>(declaredSize < 0 ? static_cast<std::int64_t>(body.size()) : declaredSize));
    append(b, body);
    // The pad byte is added after the size field was written, so it is never counted in the
    // declared size.
    if (body.size() % 2 == 1) b.push_back(0);
    return b;
}

inline Bytes fmtBody(std::uint32_t tag, std::uint32_t channels, std::uint32_t sampleRate,
                     std::uint32_t bitsPerSample) {
    Bytes b;
    // Bits are rounded up to whole bytes: 24 bits gives 3 bytes, and with 2 channels blockAlign is
    // 6.
    const std::uint32_t blockAlign = channels * ((bitsPerSample + 7) / 8);
    put16(b, tag);
    put16(b, channels);
    put32(b, sampleRate);
    // Byte rate: for 48000 Hz with a blockAlign of 6 this is 288000.
    put32(b, sampleRate * blockAlign);
    put16(b, blockAlign);
    put16(b, bitsPerSample);
    return b;
}

// WAVE_FORMAT_EXTENSIBLE with the standard GUID for `subFormat` (1 PCM, 3 float).
inline Bytes extensibleFmtBody(std::uint32_t subFormat, std::uint32_t channels,
                               std::uint32_t sampleRate, std::uint32_t bitsPerSample) {
    Bytes b = fmtBody(0xFFFE, channels, sampleRate, bitsPerSample);
    // Extension size 22, then the valid-bits field, which is set to bitsPerSample.
    put16(b, 22);
    put16(b, bitsPerSample);
    // Channel mask: 0x4 for mono and 0x3 for any other channel count, including more than two.
    put32(b, channels == 1 ? 0x4 : 0x3);
    // The subformat code fills the first four bytes of the GUID, and the fixed twelve bytes below
    // complete it.
    put32(b, subFormat);
    const unsigned char tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                    0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (unsigned char c : tail) b.push_back(c);
    return b;
}

inline Bytes riffWave(const std::vector<Bytes>& chunks) {
    Bytes body;
    putTag(body, "WAVE");
    for (const Bytes& c : chunks) append(body, c);
    Bytes b;
    putTag(b, "RIFF");
    // The RIFF size counts everything after this field: the "WAVE" tag plus every chunk with its
    // pad bytes.
    put32(b, static_cast<std::uint32_t>(body.size()));
    append(b, body);
    return b;
}

inline Bytes pcm16Data(const std::vector<int>& samples) {
    Bytes b;
    // The cast keeps the two's-complement bits, so −1 is stored as FF FF.
    for (int s : samples) put16(b, static_cast<std::uint32_t>(s));
    return b;
}

inline Bytes floatData(const std::vector<float>& samples) {
    Bytes b(samples.size() * 4);
    // The host's own float bytes are copied unchanged.
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

// --- external tools -------------------------------------------------------------

inline std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // A quote ends the quoted text, adds an escaped quote and reopens it, so it's becomes
        // 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

inline std::string shellQuote(const std::filesystem::path& path) { return shellQuote(path.string()); }

// The tools (sox, ffmpeg) are Debian's Linux programs; the Windows build's tests
// run under Wine, where they are not found.
inline bool haveTool(const std::string& tool) {
#if defined(_WIN32)
    (void)tool;
    return false;
#endif
    // `command -v` exits with 0 only when the shell can find the tool. On Windows the return above
    // comes first.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolResult {
    // Stays −1 only if the command was never run.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command with its output captured in files inside `scratchDir`.
inline ToolResult runTool(const std::string& command, const std::filesystem::path& scratchDir) {
    const auto outFile = scratchDir / "tool.out";
    const auto errFile = scratchDir / "tool.err";
    ToolResult r;
    // status is the raw value from std::system, not a decoded exit code.
    r.status = std::system((command + " >" + shellQuote(outFile) + " 2>" + shellQuote(errFile)).c_str());
    // A missing output file reads as an empty string.
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

} // namespace oxa::test
