// render_wav IN.wav OUT.wav [PRESET]: one WAV file through one track's effect
// chain (default "vocal_studio") and the default master chain, in 256-frame
// blocks, written as 24-bit PCM. The counterpart of a sox command line for
// bench/compare_sox.sh; prints nothing on success.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "dsp/effect_params.h"
#include "dsp/effects_chain.h"
#include "engine/master_chain.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_wav IN.wav OUT.wav [preset]\n");
        return 2;
    }
    try {
        oxa::AudioBuffer audio = oxa::readWav(argv[1]);
        const int channels = audio.channels;
        if (channels < 1) throw std::runtime_error("no channels");
        constexpr int kBlock = 256;
        oxa::dsp::EffectsChain chain;
        chain.prepare(audio.sampleRate, kBlock);
        chain.setParams(oxa::dsp::presetByName(argc > 3 ? argv[3] : "vocal_studio"));
        oxa::dsp::MasterChain master;
        master.prepare(audio.sampleRate, kBlock);
        master.setMaster(oxa::MasterSettings{});

        // A stereo file is processed in place; anything else gets a new buffer.
        oxa::AudioBuffer converted;
        if (channels != 2) {
            converted.sampleRate = audio.sampleRate;
            converted.channels = 2;
            converted.frames = audio.frames;
            converted.samples.resize(static_cast<std::size_t>(audio.frames) * 2);
        }
        oxa::AudioBuffer& out = channels == 2 ? audio : converted;
        std::vector<float> left(kBlock), right(kBlock);
        const int rightChannel = channels >= 2 ? 1 : 0;
        for (int start = 0; start < audio.frames; start += kBlock) {
            const int n = std::min(kBlock, audio.frames - start);
            const float* in = audio.samples.data() + static_cast<std::size_t>(start) * channels;
            for (int i = 0; i < n; ++i) {
                left[static_cast<std::size_t>(i)] = in[i * channels];
                right[static_cast<std::size_t>(i)] = in[i * channels + rightChannel];
            }
            chain.process(left.data(), right.data(), n);
            master.process(left.data(), right.data(), n);
            float* dest = out.samples.data() + static_cast<std::size_t>(start) * 2;
            for (int i = 0; i < n; ++i) {
                dest[2 * i] = left[static_cast<std::size_t>(i)];
                dest[2 * i + 1] = right[static_cast<std::size_t>(i)];
            }
        }
        oxa::writeWavPcm24(argv[2], out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_wav: %s\n", e.what());
        return 1;
    }
    return 0;
}
