#pragma once
// Track and master settings made finite on their way into the session: NaN
// becomes the setting's default, ±inf the end of its range, and every finite
// value stays as it is. A NaN in the project would sound as silence or noise
// and would make the project compare unequal to its own copy.

#include "project/project_model.h"

namespace oxa {

// Track volume: NaN → 0 dB, −inf → −144 dB (silence), +inf → +24 dB.
float finiteVolumeDb(float volumeDb) noexcept;

// Pan: NaN → 0 (centre), ±inf → ±1.
float finitePan(float pan) noexcept;

// Every float of the master record, NaN → the default record's value, ±inf →
// the end of the range the master chain can use.
MasterSettings finiteMaster(MasterSettings master) noexcept;

// Every track's volume, pan and effects and the master, as above (a project
// file can hold 1e999, which reads as infinity); a loop whose range is not
// finite becomes no loop (0 to 0, off).
void makeSettingsFinite(Project& project) noexcept;

} // namespace oxa
