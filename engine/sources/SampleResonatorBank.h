#pragma once

#include "engine/sources/StateVariableFilter.h"

#include <array>

namespace velmor
{

/** One trapezoidal state-variable band-pass in double precision: the two
    integrator states, then the coefficients and the partial's gain. */
struct ModalResonator
{
    double ic1 = 0.0;
    double ic2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double gain = 0.0;
};

/** The resonator of a sampled source: a bank of resonant band-passes tuned
    to the played pitch, blended with the dry pair by a mix. Two models: eight
    float state-variable band-passes per channel on a stretched harmonic
    series ("Saved eight-band"), or six double-precision modal resonators per
    channel at the partial ratios 1, 2, 3, 4, 6, 8 ("Harmonic six-band").

    Lives inside the sample player's state. The unit writes the settings and
    switches the model through setModel; the player calls process once per
    output sample. Plain record; audio thread; never allocates. */
struct SampleResonatorBank
{
    static constexpr int channelCount = 2;
    static constexpr int modalBandCount = 6;
    static constexpr int svfBandCount = 8;

    std::array<std::array<ModalResonator, modalBandCount>, channelCount> modalResonators{};
    bool harmonicModel = false; ///< false "Saved eight-band", true "Harmonic six-band"
    std::array<std::array<StateVariableFilter, svfBandCount>, channelCount> bandFilters = makeBandFilters();
    double lastSampleRate = 0.0; ///< Hz; 0 until the first call
    double lastFrequency = -1.0; ///< Hz; -1 forces a coefficient update
    float mix = 0.0f;            ///< 0..1
    float coarse = 0.0f;         ///< semitones -36..36
    float resonance = 0.3f;      ///< 0..1
    float inharmonicity = 0.0f;  ///< -1..1
    float lastCoarse = 0.0f;
    float lastResonance = 0.0f;
    float lastInharmonicity = 0.0f;
    /** Set once a sample has run through the states; while it is clear every
        state is still 0, so clearing has nothing to do. */
    bool statesHeld = false;
    /** The right channel's states are not kept: they are the left's (a
        mono run processed the left alone, the right having taken the same
        inputs). The next stereo call copies them over first. */
    bool rightFollowsLeft = false;

    /** Resonates the pair in place at the played frequency. A mix of exactly
        0 passes the pair bit for bit and touches no state. Non-finite or
        denormal inputs count as 0 inside the bank; results are flushed. */
    void process (float& left, float& right, double frequencyHz, double renderRate) noexcept;

    /** frames calls of process with each sample as both the left and the
        right input, the result written back in place: the same results and
        the same lasting state, with the right channel's work left out (its
        states follow the left's until a stereo call). */
    void processMonoRun (float* samples, int frames, double frequencyHz, double renderRate) noexcept;

    /** Clears every integrator state of both models; settings and
        coefficients stay. States that no sample has reached since the last
        clear are left as they are (they are 0). */
    void clearStates() noexcept;

    /** Switches between the two models: clears every state of both and forces
        a coefficient update, so nothing of the old model rings on. Nothing
        happens when the model is already the one asked for. */
    void setModel (bool harmonic) noexcept;

    /** The six-band model's partial ratios. */
    static constexpr std::array<double, modalBandCount> partialRatios{ 1.0, 2.0, 3.0, 4.0, 6.0, 8.0 };

    /** The centre frequency of six-band partial k (0..5) or eight-band band i
        (0..7) for the current settings; what the coefficient update tunes. */
    static double modalFrequency (int k, double frequencyHz, double rate, float coarse, float inharmonicity) noexcept;
    static double bandFrequency (int i, double frequencyHz, double rate, float coarse, float inharmonicity) noexcept;

    /** The quality factors of the two models for resonance 0..1. */
    static double modalQuality (float resonance) noexcept;
    static float bandQuality (float resonance) noexcept;

private:
    static std::array<std::array<StateVariableFilter, svfBandCount>, channelCount> makeBandFilters() noexcept;
    void updateCoefficients (double frequencyHz, double rate) noexcept;
    /** Ends a mono run's sharing: the right channel takes the left's states. */
    void takeLeftStatesRight() noexcept;
    double processModal (int channel, double x) noexcept;
    float processBands (int channel, float x) noexcept;
};

} // namespace velmor
