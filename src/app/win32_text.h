#pragma once
// UTF-8 inside, UTF-16 at the Win32 calls.

#include <string>
#include <string_view>

namespace oxa {

std::wstring utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::wstring_view wide);

} // namespace oxa
