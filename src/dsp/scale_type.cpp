/*
 * Turns a ScaleType into its lowercase name; Chromatic has no case of its own and shares the
 * default branch.
 */
#include "dsp/scale_type.h"

namespace oxa::dsp {

const char* scaleName(ScaleType scale) noexcept {
    switch (scale) {
    case ScaleType::Major: return "major";
    case ScaleType::Minor: return "minor";
    default: return "chromatic";
    }
}

} // namespace oxa::dsp
