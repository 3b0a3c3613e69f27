#pragma once
// The first frames of the clicks in a mono signal: a sample that sounds after
// a stretch of silence longer than any gap inside one click (100 frames).

#include <cmath>
#include <cstdint>
#include <vector>

namespace oxa::test {

inline std::vector<std::int64_t> clickOnsets(const std::vector<float>& out) {
    std::vector<std::int64_t> found;
    std::int64_t lastSound = -1000000;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i]) <= 1e-7f) continue;
        if (static_cast<std::int64_t>(i) - lastSound > 100) found.push_back(static_cast<std::int64_t>(i));
        lastSound = static_cast<std::int64_t>(i);
    }
    return found;
}

} // namespace oxa::test
