// Linux: ALSA's and JACK's message handlers replaced by ones that drop the
// text. Each part is compiled only where the library's header was found.
#include "app/audio_library_quiet.h"

#if defined(OXA_HAVE_ALSA)
#  include <alsa/asoundlib.h>
#endif
#if defined(OXA_HAVE_JACK)
#  include <jack/jack.h>
#endif

namespace oxa {
namespace {

#if defined(OXA_HAVE_ALSA)
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif
#if defined(OXA_HAVE_JACK)
void dropJackMessage(const char*) {}
#endif

} // namespace

void quietAudioLibraries() noexcept {
#if defined(OXA_HAVE_ALSA)
    snd_lib_error_set_handler(dropAlsaMessage);
#endif
#if defined(OXA_HAVE_JACK)
    jack_set_error_function(dropJackMessage);
    jack_set_info_function(dropJackMessage);
#endif
}

} // namespace oxa
