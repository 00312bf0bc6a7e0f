#pragma once

#include "engine/FmOperatorBankSettings.h"
#include "engine/modulation/Envelope.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The FM operator engine's state inside one oscillator unit: four sine
    operators with phase modulation in six algorithms, an envelope each,
    operator 4's self-feedback and the carriers' colour. The unit prepares
    it, hands it the FM bank settings, starts and releases its envelopes and
    moves its phases; the frame of the modelled engines calls render once
    a sample. Plain data on the unit's thread (the audio thread for voice
    units): nothing allocates, locks or fails. */
struct FmOperatorBank
{
    static constexpr int operatorCount = 4;
    static constexpr int algorithmCount = 6;

    double sampleRate = 44100.0;
    float smoothing = 0.001f; ///< the 15 ms one-pole coefficient

    float index = 0.35f;
    float indexTarget = 0.35f;
    float feedback = 0.0f;
    float feedbackTarget = 0.0f;
    int32_t algorithm = 0;

    std::array<double, operatorCount> phases{};
    /** The operators' last outputs; operator 4's feeds back into itself. */
    std::array<float, operatorCount> outputs{};
    std::array<float, operatorCount> ratio{ 1.0f, 2.0f, 3.0f, 1.0f };
    std::array<float, operatorCount> ratioTarget{ 1.0f, 2.0f, 3.0f, 1.0f };
    std::array<float, operatorCount> level{ 1.0f, 0.7f, 0.45f, 0.35f };
    std::array<float, operatorCount> levelTarget{ 1.0f, 0.7f, 0.45f, 0.35f };
    std::array<Envelope, operatorCount> envelopes{};

    // Per-operator caches of the pitch-dependent values.
    std::array<float, operatorCount> cachedRatio{ -1.0f, -1.0f, -1.0f, -1.0f };
    std::array<float, operatorCount> outputFade{};
    std::array<float, operatorCount> indexFade{};
    std::array<double, operatorCount> increments{};
    double cachedFrequency = 0.0;
    bool frequencyValid = false;

    double dcState = 0.0;
    double dcCoefficient = 0.0;
    int32_t noteCounter = 0;

    /** The smoothers stand still: every smoothed value equals its target
        step for step, so render skips them until a target moves. */
    bool settled = false;
    /** The envelope settings last handed on, so that a frame repeating them
        costs no envelope update. */
    std::array<EnvelopeParameters, operatorCount> appliedEnvelopes{};

    /** The rate and its coefficients; prepares the envelopes. */
    void prepare (double newSampleRate, float smoothingCoeff) noexcept;

    /** Stores the sanitised settings as targets and hands each envelope its
        times. Returns the clamped algorithm. */
    int applySettings (const FmOperatorBankSettings& settings) noexcept;

    /** Note start: the smoothed values jump to their targets, the envelopes start from 0. */
    void startNote() noexcept;

    /** Key release: every sounding envelope moves to its release. */
    void releaseNote() noexcept;

    /** The four operator phases at p (0 when p is 0), feedback memory cleared. */
    void setPhases (double p) noexcept;

    /** The next sample at frequency (Hz), with the frame's phase offset in
        cycles, the FM index offset input, the Shape (carrier
        self-modulation) and the colour (the carriers' even or odd harmonics). */
    float render (double frequency, double phaseOffset, float indexOffset, float shape, float colour) noexcept;

    /** n samples with the index offset at 0 and every input held: the same
        samples and state as n calls of render. Where the smoothers stand
        still, the frequency and ratios are cached and there is no feedback,
        the operators render eight samples at a time (in AVX2 instructions
        where wide is set). */
    void renderBlock (
        float* out, int n, double frequency, double phaseOffset, float shape, float colour, bool wide) noexcept;

    /** What FM bank settings from a state mean: every field clamped, non-finite values at their defaults. */
    static FmOperatorBankSettings sanitised (const FmOperatorBankSettings& settings) noexcept;

private:
    /** True where renderBlock may take its four-sample path at this frequency. */
    bool rendersSettled (double frequency) const noexcept;
    void refreshOperator (int i, double frequency) noexcept;
    void smooth() noexcept;
    template <int algorithm>
    float
    renderAlgorithm (double frequency, bool refresh, double phaseOffset, float m, float shape, float colour) noexcept;
};

} // namespace velmor
