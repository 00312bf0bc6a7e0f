#pragma once

#include <vector>

namespace velmor
{

/** Corner (Hz) of the dispersion all-pass of the comb resonator for a pitch
    and a dispersion amount 0..1; at least 0.01 Hz. */
double combDispersionCorner (double pitchHz, double amount) noexcept;

/** Tuned feedback comb resonator of the Comb model (engine model 3).

    Owns its delay line of doubles: `prepare` sizes it (the only allocation),
    `design` and `process` run on the owner's audio thread and never allocate.
    The design turns a mode (0..4), a pitch, a feedback amount, a damping
    corner and a dispersion amount into a fractional delay and coefficients;
    the delay is corrected by the phase delay of the damping low-pass (mode 2)
    and of the dispersion all-pass (modes 2..4), so the comb stays in tune.
    Modes: 0 plain feedback comb, 1 the same with the input written before the
    feedback, 2 damped low-pass loop, 3 band-pass loop, 4 high-passed loop. */
struct CombResonator
{
    std::vector<double> line;
    int writePosition = 0;
    double sampleRate = 48000.0;
    double delaySamples = 2.0;
    double feedback = 0.0;
    double outputNormalisation = 1.0;
    double dcCoefficient = 0.0;
    double dampingCoefficient = 0.0;
    double dcState = 0.0;
    double dampingState = 0.0;
    double thirdState = 0.0;
    double dispersionCoefficient = 0.0;
    double dispersionState = 0.0;
    int mode = 0;
    bool designed = false;
    bool dispersionOn = false;

    // Cached design inputs.
    int cachedMode = 0;
    double cachedPitchHz = 0.0;
    double cachedFeedbackAmount = 0.0;
    double cachedDampingHz = 0.0;
    double cachedDispersion = 0.0;

    /** Rate max(rate, 1000); line of ceil(0.1 rate) + 4 samples (one period
        of the lowest pitch and the interpolation taps), cleared.
        The line's storage is reserved for at least reserveRate, so that a
        later prepare at up to that rate (a voice changing its oversampling)
        does not allocate. */
    void prepare (double rate, double reserveRate = 0.0);

    /** Clears the line, the write position, the filter states and the design cache. */
    void clear() noexcept;

    void design (int newMode, double pitchHz, double feedbackAmount, double dampingHz, double dispersion) noexcept;

    /** One sample; an empty line passes the input. */
    double process (double input) noexcept;

private:
    double readDelayed() const noexcept;
};

} // namespace velmor
