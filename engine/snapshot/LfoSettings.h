#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One LFO block of the snapshot (LFO 1..8). Times are seconds, phases 0..1. */
struct LfoSettings
{
    int32_t waveform = 0;          ///< 0..5
    float rateHz = 1.0f;
    float startPhase = 0.0f;
    bool retrigger = true;         ///< trigger mode 1
    uint8_t reserved0[3] {};
    int32_t scope = 1;             ///< 1 = per voice
    bool tempoSync = false;
    uint8_t reserved1[3] {};
    float syncBeats = 1.0f;
    int32_t triggerMode = 1;       ///< 0 free, 1 note, 2 transport, 3 FX hand-over
    bool bipolar = false;          ///< the Polarity switch
    uint8_t reserved2[3] {};
    float delaySeconds = 0.0f;
    float fadeInSeconds = 0.0f;
    float smoothingSeconds = 0.0f;
    float lumenShape = -1.0f;      ///< -1 = off
    float lumenSmoothing = -0.001f; ///< below 0: use the smoothing seconds
    int32_t lumenSeed = 0;
    float amount = 1.0f;
    bool oneShot = false;
    uint8_t reserved3[3] {};
    float symmetry = 0.0f;
    std::array<float, 97> customPoints {}; ///< three groups of eight 4-word points and one extra word
    bool shapeCircuit = false;
    bool chaos = false;
    bool vectorState = false;
    uint8_t reserved4 = 0;
    float shapeMorph = 0.0f;
    float vectorSyncBeats = 0.0f;
    int32_t shiftBitCount = 0;     ///< 0: no bit pattern
    float flipProbability = 0.5f;
    int32_t shiftSeed = 0;
};

} // namespace velmor
