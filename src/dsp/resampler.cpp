/*
 * Converts a whole buffer to another sample rate, through libsoxr's one-shot call at high quality
 * when OXA_HAVE_SOXR is defined and through sincResampleTo otherwise. Both paths share the rate
 * and channel checks; the libsoxr path sizes the output itself and lets the library fill it.
 */
#include "dsp/resampler.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(OXA_HAVE_SOXR)
#include <soxr.h>
#else
#include "dsp/sinc_resampler.h"
#endif

namespace oxa::dsp {

AudioBuffer resampleTo(AudioBuffer buffer, int targetRate) {
    if (!isSupportedSampleRate(targetRate) || !isSupportedSampleRate(buffer.sampleRate) || buffer.channels <= 0)
        throw std::runtime_error("Resample: unsupported sample rate");
#if !defined(OXA_HAVE_SOXR)
    return sincResampleTo(std::move(buffer), targetRate);
#else
    // The same rate returns the buffer as it is; an empty buffer only takes the new rate, without
    // calling the library.
    if (buffer.sampleRate == targetRate || buffer.frames <= 0) {
        if (buffer.frames <= 0) buffer.sampleRate = targetRate;
        return buffer;
    }
    const double ratio = static_cast<double>(targetRate) / buffer.sampleRate;
    // For example, 44100 frames going from 44100 Hz to 48000 Hz give a ratio of about 1.088 and
    // 48000 output frames.
    const double outFrames = std::round(static_cast<double>(buffer.frames) * ratio);
    if (outFrames > 2147483647.0) throw std::runtime_error("Resample: result too long");

    AudioBuffer out;
    out.sampleRate = targetRate;
    out.channels = buffer.channels;
    out.frames = static_cast<int>(outFrames);
    out.samples.assign(static_cast<std::size_t>(out.frames) * static_cast<std::size_t>(out.channels), 0.0f);

    // Interleaved 32-bit floats in and out, matching the layout of samples.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t produced = 0;
    const soxr_error_t error =
        soxr_oneshot(buffer.sampleRate, targetRate, static_cast<unsigned>(buffer.channels), buffer.samples.data(),
                     static_cast<std::size_t>(buffer.frames), nullptr, out.samples.data(),
                     static_cast<std::size_t>(out.frames), &produced, &io, &quality, nullptr);
    if (error) throw std::runtime_error(std::string("Resample: ") + error);
    // soxr_oneshot flushes its tail, so produced is the full length; anything
    // short of it stays zero.
    return out;
#endif
}

} // namespace oxa::dsp
