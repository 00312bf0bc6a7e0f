#pragma once

#include <array>

namespace velmor
{

/** Resonance law of the four-pole loop: 4 - 3 (1 - clamp(x, 0, 1))^2, so 1 at
    resonance 0 and 4 at 1. Shared with the editor's response drawing. */
double resonanceShapeCurve (double x) noexcept;

/** Coefficients and states of the four-pole feedback loop option (model 20).
    Plain record; the design runs between samples on the owner's thread. */
struct FourPoleLoop
{
    double sampleRate = 48000.0;
    double g = 0.0;            // G = g / (1 + g) of one stage
    double gToTheFourth = 0.0; // G^4, the loop's DC path
    double feedback = 1.0;
    double outputCompensation = 1.0;
    double loopState = 0.0;
    float cachedCutoffHz = -1.0f;
    std::array<double, 4> stageStates{};

    /** Feedback and compensation follow the resonance on every call; the stage
        coefficient only when the cutoff (clamped to 10 Hz .. 0.45 fs) changed. */
    void design (float cutoffHz, float resonance) noexcept;

    void clearStates() noexcept;

    /** One sample of the solved loop: the loop state is found by five Newton
        iterations on the tanh feedback, then the four stages advance. The
        loop drive (1..33) scales the saturation; the result is tanh(v D). */
    float process (float input, float loopDrive) noexcept;
};

} // namespace velmor
