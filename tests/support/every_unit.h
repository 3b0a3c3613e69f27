#pragma once
// Track settings that switch on every unit of the effects chain (each above
// the level at which the chain runs it), for tests that must reach all of them.

#include "dsp/effect_params.h"

namespace oxa::test {

inline dsp::EffectParams everyUnit() {
    dsp::EffectParams p = dsp::presetByName("vocal_studio");
    p.lowShelfDb = 2.0f;
    p.midDb = -2.0f;
    p.gateThresholdDb = -40.0f;
    p.chorusMix = 0.3f;
    p.flangerMix = 0.3f;
    p.phaserMix = 0.3f;
    p.drive = 0.4f;
    p.doubleMix = 0.3f;
    p.width = 0.5f;
    p.delayMix = 0.3f;
    p.reverbMix = 0.3f;
    return p;
}

} // namespace oxa::test
