/*
 * Replaces NaN and infinite samples in a buffer with silence and words the count as a note naming
 * the file.
 */
#include "audio/non_finite.h"

#include <cfloat>
#include <cmath>

namespace oxa {

std::size_t replaceNonFinite(AudioBuffer& buffer) noexcept {
    std::size_t count = 0;
    for (float& x : buffer.samples) {
        // NaN fails every comparison, so this test catches NaN as well as both infinities.
        if (!(std::fabs(x) <= FLT_MAX)) {
            x = 0.0f;
            ++count;
        }
    }
    return count;
}

std::string nonFiniteNote(std::size_t count, const std::string& fileName) {
    if (count == 0) return {};
    return std::to_string(count) + (count == 1 ? " non-finite sample in " : " non-finite samples in ") + fileName +
           " replaced by silence";
}

} // namespace oxa
