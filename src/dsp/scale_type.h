#pragma once
// The scale a pitch is snapped to. Stored as an int in the project file (the
// song record and the track effect settings): 0 chromatic, 1 major, 2 minor.

namespace oxa::dsp {

enum class ScaleType : int {
    Chromatic = 0,
    Major = 1,     // degrees 0, 2, 4, 5, 7, 9, 11
    Minor = 2,     // natural minor: 0, 2, 3, 5, 7, 8, 10
};

// "chromatic", "major" or "minor"; every unknown value reads "chromatic".
const char* scaleName(ScaleType scale) noexcept;

} // namespace oxa::dsp
