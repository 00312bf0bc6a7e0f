#pragma once

namespace velmor
{

/** Vector Resonant Phase, one channel: two first-order all-pass stages in a
    shared feedback loop; the output is the difference between the
    normalised input and the loop's output (a phase-cancellation notch that
    the feedback sharpens into resonance), DC-blocked, plus half a 1 Hz
    low-pass of the input so that a held level still passes.

    Plain record of twelve doubles. The slot engine holds one per channel,
    designs both every 16 samples and runs them per sample on the audio
    thread; the FX editor's graph designs a record of its own with the same
    setParameters. Nothing allocates. */
struct FxResonantPhase
{
    /** The all-pass coefficient's floor: tan is capped at pi / 2. */
    static constexpr double kMinimumCoefficient = 1.0 - 1.5707963267948966;
    static constexpr double kMaximumFeedback = 0.9995;

    double allPass1 = 0.0;
    double allPass2 = 0.0;
    double sampleRate = 48000.0;
    double slowPole = 0.0;    ///< exp(-2 pi / fs): a 1 Hz pole
    double coefficient = 0.0; ///< the all-pass coefficient c
    double feedback = 0.0;
    double normaliser = 1.0; ///< 1 / (1 + feedback)
    double driveGain = 1.0;
    double feedbackMemory = 0.0;
    double blockerInput = 0.0;
    double blockerOutput = 0.0;
    double slowState = 0.0;

    /** Rate at least 8 kHz, the slow pole, and cleared states. */
    void prepare (double rate) noexcept;

    /** All-pass states, feedback memory, DC blocker and slow low-pass; the design stays. */
    void clear() noexcept;

    /** Cutoff in Hz (8 .. 0.45 fs), feedback 0..1 (RESONANCE x 0.01, at most
        0.9995) and drive in dB (0..32); values that are not finite take the
        control defaults 425 Hz, 0.35 and 0 dB. Depends on nothing but its
        arguments and the rate. Returns the drive gain. */
    double setParameters (double cutoffHz, double feedbackAmount, double driveDb) noexcept;

    float processSample (float x) noexcept;
};

} // namespace velmor
