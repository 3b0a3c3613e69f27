#pragma once
// Numbers in the texts and files the studio writes, always with a decimal
// point: the window toolkit adopts the user's locale, under which printf and
// stod would write and expect "0,5". Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace oxa {

// `value` in fixed notation with `decimals` digits after the point, as "%.Nf"
// writes it in the C locale ("-26.806339", "nan", "inf").
std::string fixedText(double value, int decimals);

// The whole of `text` as a number ("1.5", "-3e2"), whatever the locale; nothing
// for empty text, trailing characters or a number beyond the double range.
// A single decimal comma in place of the point is read as the point: records
// written by earlier builds under a decimal-comma locale hold "1,500000000".
std::optional<double> parseDouble(std::string_view text);

// The whole of `text` as a decimal integer; nothing otherwise.
std::optional<int> parseInt(std::string_view text);

} // namespace oxa
