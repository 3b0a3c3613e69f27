#pragma once
// The audio libraries under PortAudio print to the console when they probe
// devices (ALSA's configuration warnings, JACK's "cannot connect to server").
// The studio has no console output, so their handlers are set to do nothing
// before PortAudio starts. Where those libraries are not built in, this does
// nothing.

namespace oxa {

#if defined(OXA_QUIET_AUDIO_LIBRARIES)
void quietAudioLibraries() noexcept;
#else
inline void quietAudioLibraries() noexcept {}
#endif

} // namespace oxa
