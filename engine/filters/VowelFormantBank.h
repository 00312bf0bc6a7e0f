#pragma once

#include <array>

namespace velmor
{

/** One band-pass resonator of the vowel formant bank (peak gain 1 at its
    frequency before `gain`), in transposed direct form. */
struct FormantResonator
{
    double b0 = 0.0;
    double b1 = 0.0; ///< the second input tap (the first-delay tap is 0 for a band-pass)
    double a1 = 0.0;
    double a2 = 0.0;
    double gain = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
};

/** Four parallel formant resonators and a direct path: a vowel placed by a
    position that glides through five vowels, its formants scaled in
    frequency and sharpened by a Q, with the direct (dry) path's level in dB.
    Used by the Formant model's bank option of a filter channel.

    Threads: `setParameters` and `process` run on the owner's audio thread
    and allocate nothing; `setSampleRate` runs in the owner's prepare. */
struct VowelFormantBank
{
    static constexpr int resonatorCount = 4;

    /** The rate the resonators are designed for (at least 1000 Hz); the next
        `setParameters` designs again. */
    void setSampleRate (double rate) noexcept;

    /** Designs the resonators for a vowel position (0..1), a frequency scale
        (0.1..10), a Q (0.1..10) and a direct-path level (-120..0 dB; -120
        mutes it). Non-finite inputs take 0, 1, 1 and -120; unchanged inputs
        return at once. Returns the last resonator's gain. */
    double setParameters (float newPosition, float newFrequencyScale, float newQ, float newLevelDb) noexcept;

    /** One sample through the direct path and the four resonators. */
    float process (float x) noexcept;

    /** Zeroes the resonator states. */
    void clearStates() noexcept;

    std::array<FormantResonator, resonatorCount> resonators{};
    double sampleRate = 48000.0;
    double directGain = 0.0;
    double position = 0.0;
    double frequencyScale = 1.0;
    double q = 1.0;
    double levelDb = -120.0;
    bool designed = false;
};

} // namespace velmor
