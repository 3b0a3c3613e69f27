/*
 * Converts between doubles or ints and text with std::to_chars and std::from_chars, which ignore
 * the locale, and rejects any text not consumed to its last character.
 */
#include "base/number_text.h"

#include <charconv>
#include <system_error>

namespace oxa {

std::string fixedText(double value, int decimals) {
    // A decimals count too large for this buffer makes to_chars fail, which gives "?".
    char text[400]; // the longest double in fixed notation has 309 integer digits
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "?";
    return std::string(text, result.ptr);
}

std::optional<double> parseDouble(std::string_view text) {
    std::string copy(text);
    if (copy.find('.') == std::string::npos) {
        const auto comma = copy.find(',');
        // Only a lone comma in text without a point becomes the point: "1,5" reads as 1.5, while
        // "1,000,000" keeps its commas and fails.
        if (comma != std::string::npos && copy.find(',', comma + 1) == std::string::npos) copy[comma] = '.';
    }
    double value = 0.0;
    const char* end = copy.data() + copy.size();
    const auto result = std::from_chars(copy.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || copy.empty()) return std::nullopt;
    return value;
}

std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || text.empty()) return std::nullopt;
    return value;
}

} // namespace oxa
