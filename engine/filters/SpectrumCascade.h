#pragma once

#include "engine/snapshot/CurveBank.h"
#include "engine/sources/HalfbandOversampler2x.h"

#include <array>

namespace velmor
{

/** One trapezoidal second-order section of the spectrum cascade: its
    coefficients, its two states and how its input, band and low outputs
    mix into the section's output. */
struct SpectrumSection
{
    double g = 0.0;
    double h = 1.0;
    double k = 2.0;
    double secondDamping = 0.0; ///< the bell's damping term; the bell adds (secondDamping - k) x gain x band
    double gain = 0.0;          ///< the section runs only while this is above 0
    double bellWeight = 0.0;    ///< (secondDamping - k) x gain, set with them: what a bell adds per unit of band
    double s1 = 0.0;
    double s2 = 0.0;
    double inputMix = 1.0;
    double bandMix = 0.0;
    double lowMix = 0.0;
    bool bell = true;
};

/** The spectrum cascade of a filter channel: eight sections in series,
    designed from a settings block of four shapes of eight bands that a
    morph blends, run at the channel's internal rate (twice the host rate).

    Threads: `configure` and `process` run on the owner's audio thread
    between samples and allocate nothing. */
struct SpectrumCascade
{
    static constexpr int sectionCount = 8;

    /** Designs the eight sections from the block, a position offset (0..1),
        the resonance (0..1) and a shift in semitones (-144..144); returns at
        once when all of them equal the last design's. */
    void configure (const CurveBank& block, float positionOffset, float resonance, float shiftSemitones) noexcept;

    /** One sample at the internal rate through the enabled sections. A state
        that runs away clears the whole cascade and gives 0. */
    float process (double x) noexcept;

    /** process (a) on `left` and process (b) on `right` in one step, the two
        cascades side by side; every value is the one the two calls give. */
    static std::array<float, 2>
    processPair (SpectrumCascade& left, SpectrumCascade& right, double a, double b) noexcept;

    /** Clears the section states, both half-band instances, the held values and the decimation phase. */
    void clearStates() noexcept;

    std::array<SpectrumSection, sectionCount> sections{};
    CurveBank designedBlock{};
    bool designed = false;
    float cachedPosition = -999.0f;
    float cachedResonance = -999.0f;
    float cachedShift = -999.0f;
    HalfbandOversampler2x oversamplerA;
    HalfbandOversampler2x oversamplerB;
    double internalRate = 96000.0;
    double outputGain = 1.0;
    double heldInput = 0.0;
    double heldOutput = 0.0;
    int rateDirection = 0;
    int decimationPhase = 0;
};

} // namespace velmor
