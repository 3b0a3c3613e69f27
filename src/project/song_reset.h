#pragma once
// What a new backing track invalidates: the old song's analysis and the
// guide vocal Auto Sing rendered from the old backing.

#include "project/project_model.h"

namespace oxa {

// Asset ids of the guide vocals Auto Sing renders ("sing_" + hex digits).
inline constexpr const char* kGuideAssetPrefix = "sing_";

// The song record becomes "not analysed" (tempo 0, empty key text, root C,
// major) and the project tempo its default of 120 BPM. Every clip of a guide
// vocal leaves its track, and a track named "Auto Sing" left without clips
// leaves the project. The assets and their files stay (an undo can bring the
// guide back). Returns true when a track was removed.
bool resetSongForNewBacking(Project& project);

} // namespace oxa
