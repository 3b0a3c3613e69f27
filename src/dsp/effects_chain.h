#pragma once
// The stereo effect chain of one track. Each block runs, in this order and
// each over the whole block: DC blocker, equaliser, gate, compressor,
// de-esser, enhancer, drive, doubler, chorus, flanger, phaser, stereo width,
// delay and reverb. Units whose amount is at or below their threshold, or
// whose bypass flag is set, are skipped.
//
// Threads: prepare (allocates) runs off the audio thread; process runs on the
// audio thread; setParams and reset allocate nothing. The chain has no lock:
// its owner must never let process overlap another call on the same chain.

#include "base/nonblocking.h"
#include "dsp/biquad.h"
#include "dsp/chorus.h"
#include "dsp/compressor.h"
#include "dsp/de_esser.h"
#include "dsp/delay_effect.h"
#include "dsp/doubler.h"
#include "dsp/effect_params.h"
#include "dsp/enhancer.h"
#include "dsp/equalizer.h"
#include "dsp/flanger.h"
#include "dsp/gate.h"
#include "dsp/phaser.h"
#include "dsp/reverb_effect.h"

namespace oxa::dsp {

// The sample rate the chains and the master chain run at: a rate outside
// 8000 … 384000 Hz (or not a number) would size lines absurdly or leave no
// room for the fixed filters, so it is brought into that range (NaN: 48000).
double usableSampleRate(double sampleRate) noexcept;

class EffectsChain {
public:
    // Sizes every line for sampleRate, designs the fixed filters, applies the
    // stored parameters and clears the signal state. Allocates; not on the
    // audio thread. maxBlock does not change the output (any block length
    // may be processed afterwards).
    void prepare(double sampleRate, int maxBlock);
    // Like prepare, but without the echo's and the reverb's lines, which are
    // most of a chain's memory (about 0.9 MB at 48 kHz). Until provideLines
    // gives them, those two units are skipped: a track that never uses them
    // never pays for them.
    void prepareWithoutLines(double sampleRate, int maxBlock);
    // Allocates the echo's and the reverb's lines when `p` switches the unit
    // on (not bypassed, mix above 0) and it has none; lines already there stay.
    // Call before setParams(p) reaches the audio thread; not on the audio
    // thread. false when memory ran out (the unit then stays skipped).
    bool provideLines(const EffectParams& p) noexcept;
    // Copies p and recomputes every unit setting; filter states stay.
    // Takes effect at the next process call. Allocates nothing.
    void setParams(const EffectParams& p) noexcept;
    // Clears all signal state (filters, envelopes, lines, LFO phases); the
    // gate opens. A chain fed non-finite samples is usable again after this.
    void reset() noexcept;
    // Audio thread. In place over two distinct arrays of `frames` samples;
    // frames <= 0 does nothing. Does nothing before the first prepare.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    const EffectParams& params() const noexcept { return params_; }
    double sampleRate() const noexcept { return sampleRate_; }
    bool prepared() const noexcept { return prepared_; }

    // Read-only views of the units, for tests and meters.
    const DelayEffect& delay() const noexcept { return delay_; }
    const ReverbEffect& reverb() const noexcept { return reverb_; }
    const Chorus& chorus() const noexcept { return chorus_; }
    const Flanger& flanger() const noexcept { return flanger_; }
    const Phaser& phaser() const noexcept { return phaser_; }
    const Doubler& doubler() const noexcept { return doubler_; }
    const Gate& gate() const noexcept { return gate_; }

private:
    void processDcBlocker(float* left, float* right, int frames) noexcept;

    EffectParams params_;
    // DC blocker: previous input and output per channel.
    float dcInLeft_ = 0.0f, dcOutLeft_ = 0.0f, dcInRight_ = 0.0f, dcOutRight_ = 0.0f;
    double sampleRate_ = 48000.0;
    Equalizer equalizer_;
    Gate gate_;
    Compressor compressor_;
    DeEsser deEsser_;
    Enhancer enhancer_;
    DelayEffect delay_;
    ReverbEffect reverb_;
    Chorus chorus_;
    Flanger flanger_;
    Phaser phaser_;
    float drive_ = 0.0f;
    Doubler doubler_;
    float width_ = 0.0f;
    bool prepared_ = false;
};

} // namespace oxa::dsp
