#include "dsp/reverb_effect.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/simd.h"

namespace oxa::dsp {

namespace {

std::size_t scaledLength(int tuning, double ratio) {
    return static_cast<std::size_t>(std::max(2, static_cast<int>(tuning * ratio)));
}

} // namespace

void ReverbEffect::prepare(double sampleRate) {
    prepareWithoutLines(sampleRate);
    allocateLines();
}

void ReverbEffect::prepareWithoutLines(double sampleRate) {
    sampleRate_ = sampleRate;
    for (Comb& c : combs_) c.line = std::vector<float>{};
    for (Allpass& a : allpasses_) a.line = std::vector<float>{};
    reset();
}

void ReverbEffect::allocateLines() {
    if (ready()) return;
    // Every line or none: they are built aside and moved in only when all exist.
    const double ratio = sampleRate_ / 44100.0;
    std::array<std::vector<float>, 2 * kReverbCombs> combLines;
    std::array<std::vector<float>, 2 * kReverbAllpasses> allpassLines;
    for (int k = 0; k < kReverbCombs; ++k) {
        combLines[k].assign(scaledLength(kCombTuning[k], ratio), 0.0f);
        combLines[kReverbCombs + k].assign(scaledLength(kCombTuning[k] + kStereoSpread, ratio), 0.0f);
    }
    for (int k = 0; k < kReverbAllpasses; ++k) {
        allpassLines[k].assign(scaledLength(kAllpassTuning[k], ratio), 0.0f);
        allpassLines[kReverbAllpasses + k].assign(scaledLength(kAllpassTuning[k] + kStereoSpread, ratio), 0.0f);
    }
    for (std::size_t i = 0; i < combs_.size(); ++i) combs_[i].line = std::move(combLines[i]);
    for (std::size_t i = 0; i < allpasses_.size(); ++i) allpasses_[i].line = std::move(allpassLines[i]);
    reset();
}

void ReverbEffect::setParams(float room, float damp, float mix) noexcept {
    float feedback = 0.7f;
    if (room < 0.0f) {
        room_ = 0.0f;
    } else {
        room_ = std::min(1.0f, room);
        feedback = 0.7f + 0.28f * room_;
    }
    damp_ = std::clamp(damp, 0.0f, 1.0f);
    mix_ = std::clamp(mix, 0.0f, 1.0f);
    for (Comb& c : combs_) {
        c.feedback = feedback;
        c.damp = damp_;
    }
}

void ReverbEffect::reset() noexcept {
    for (Comb& c : combs_) {
        c.pos = 0;
        c.store = 0.0f;
        c.primed = false;
    }
    for (Allpass& a : allpasses_) {
        a.pos = 0;
        a.primed = false;
    }
}

namespace {

// The tank runs over a chunk of the block at a time, unit after unit. That
// gives the same values as running every unit frame by frame: a comb or
// all-pass reads the sample written a whole line length ago, and a stretch of
// frames that does not wrap any line never reads what it writes itself.
constexpr int kTankChunk = 64;

// Four combs of one tank side by side over n frames: one lane per comb. Adds
// every comb's output into sum, in comb order. The one-pole damping is the
// only recursion; its four lanes run together, four frames at a time between
// two transposes, so each line is read and written four samples at once.
template <typename Comb>
void runCombs(Comb* c, const float* in, float* sum, int n) noexcept {
    const Vec4 damp = Vec4::of(c[0].damp, c[1].damp, c[2].damp, c[3].damp);
    const Vec4 undamped = Vec4::splat(1.0f) - damp;
    const Vec4 feedback = Vec4::of(c[0].feedback, c[1].feedback, c[2].feedback, c[3].feedback);
    Vec4 store = Vec4::of(c[0].store, c[1].store, c[2].store, c[3].store);
    for (int done = 0; done < n;) {
        int stretch = n - done; // frames until the first of the four lines wraps
        for (int k = 0; k < 4; ++k) stretch = std::min(stretch, static_cast<int>(c[k].line.size()) - c[k].pos);
        float* p[4];
        for (int k = 0; k < 4; ++k) p[k] = c[k].line.data() + c[k].pos;
        // A comb on its first round since the reset reads silence.
        const auto read4 = [&](int k, int i) { return c[k].primed ? Vec4::load(p[k] + i) : Vec4::zero(); };
        const auto read1 = [&](int k, int i) { return c[k].primed ? p[k][i] : 0.0f; };
        const float* x = in + done;
        float* s = sum + done;
        int i = 0;
        for (; i + 4 <= stretch; i += 4) {
            Vec4 o0 = read4(0, i), o1 = read4(1, i), o2 = read4(2, i), o3 = read4(3, i);
            (Vec4::load(s + i) + o0 + o1 + o2 + o3).store(s + i);
            transpose(o0, o1, o2, o3); // now one frame per register, one comb per lane
            Vec4 w0 = store = flushTinyRarely(undamped * o0 + damp * store);
            Vec4 w1 = store = flushTinyRarely(undamped * o1 + damp * store);
            Vec4 w2 = store = flushTinyRarely(undamped * o2 + damp * store);
            Vec4 w3 = store = flushTinyRarely(undamped * o3 + damp * store);
            transpose(w0, w1, w2, w3); // back to one comb per register
            const Vec4 input = Vec4::load(x + i);
            flushTiny4(input + Vec4::splat(c[0].feedback) * w0).store(p[0] + i);
            flushTiny4(input + Vec4::splat(c[1].feedback) * w1).store(p[1] + i);
            flushTiny4(input + Vec4::splat(c[2].feedback) * w2).store(p[2] + i);
            flushTiny4(input + Vec4::splat(c[3].feedback) * w3).store(p[3] + i);
        }
        for (; i < stretch; ++i) {
            const float o0 = read1(0, i), o1 = read1(1, i), o2 = read1(2, i), o3 = read1(3, i);
            const Vec4 o = Vec4::of(o0, o1, o2, o3);
            s[i] = s[i] + o0 + o1 + o2 + o3;
            store = flushTinyRarely(undamped * o + damp * store);
            alignas(16) float w[4];
            flushTiny4(Vec4::splat(x[i]) + feedback * store).store(w);
            for (int k = 0; k < 4; ++k) p[k][i] = w[k];
        }
        for (int k = 0; k < 4; ++k) {
            c[k].pos += stretch;
            if (c[k].pos == static_cast<int>(c[k].line.size())) {
                c[k].pos = 0;
                c[k].primed = true;
            }
        }
        done += stretch;
    }
    alignas(16) float stores[4];
    store.store(stores);
    for (int k = 0; k < 4; ++k) c[k].store = stores[k];
}

// One all-pass over n frames of x, in place, four frames at a time.
template <typename Allpass>
void runAllpass(Allpass& a, float* x, int n) noexcept {
    const Vec4 half = Vec4::splat(0.5f);
    for (int done = 0; done < n;) {
        const int stretch = std::min(n - done, static_cast<int>(a.line.size()) - a.pos);
        float* p = a.line.data() + a.pos;
        float* v = x + done;
        int i = 0;
        const bool primed = a.primed; // on its first round since the reset it reads silence
        for (; i + 4 <= stretch; i += 4) {
            const Vec4 o = primed ? Vec4::load(p + i) : Vec4::zero();
            const Vec4 in = Vec4::load(v + i);
            flushTiny4(in + half * o).store(p + i);
            flushTiny4(o - in).store(v + i);
        }
        for (; i < stretch; ++i) {
            const float o = primed ? p[i] : 0.0f;
            p[i] = flushTiny(v[i] + 0.5f * o);
            v[i] = flushTiny(o - v[i]);
        }
        a.pos += stretch;
        if (a.pos == static_cast<int>(a.line.size())) {
            a.pos = 0;
            a.primed = true;
        }
        done += stretch;
    }
}

} // namespace

void ReverbEffect::process(float* left, float* right, int frames) noexcept {
    if (!ready()) return;
    const float dry = 1.0f - mix_;
    alignas(16) float in[kTankChunk];
    alignas(16) float sum[kTankChunk];
    for (int start = 0; start < frames; start += kTankChunk) {
        const int n = std::min(kTankChunk, frames - start);
        for (int channel = 0; channel < 2; ++channel) {
            float* x = (channel == 0 ? left : right) + start;
            for (int i = 0; i < n; ++i) {
                in[i] = 0.12f * x[i];
                sum[i] = 0.0f;
            }
            Comb* combs = combs_.data() + channel * kReverbCombs;
            runCombs(combs, in, sum, n);
            runCombs(combs + 4, in, sum, n);
            for (int k = 0; k < kReverbAllpasses; ++k) runAllpass(allpasses_[static_cast<std::size_t>(channel * kReverbAllpasses + k)], sum, n);
            for (int i = 0; i < n; ++i) x[i] = dry * x[i] + mix_ * sum[i];
        }
    }
}

} // namespace oxa::dsp
