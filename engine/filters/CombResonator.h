#pragma once

#include "engine/filters/CombLineMemory.h"

#include <span>
#include <vector>

namespace velmor
{

/** Corner (Hz) of the dispersion all-pass of the comb resonator for a pitch
    and a dispersion amount 0..1; at least 0.01 Hz. */
double combDispersionCorner (double pitchHz, double amount) noexcept;

/** Tuned feedback comb resonator of the Comb model (engine model 3).

    Its delay line of doubles is a view: onto the owner's line memory
    (attachLine, a filter unit's block served off the audio thread) or onto
    storage of its own (prepare, a resonator used on its own). `setRate`,
    `attachLine`, `design` and `process` run on the owner's audio thread and
    never allocate; `prepare` allocates the own line.
    The design turns a mode (0..4), a pitch, a feedback amount, a damping
    corner and a dispersion amount into a fractional delay and coefficients;
    the delay is corrected by the phase delay of the damping low-pass (mode 2)
    and of the dispersion all-pass (modes 2..4), so the comb stays in tune.
    Modes: 0 plain feedback comb, 1 the same with the input written before the
    feedback, 2 damped low-pass loop, 3 band-pass loop, 4 high-passed loop. */
struct CombResonator
{
    CombResonator() = default;
    // The line views storage that a copy would share.
    CombResonator (const CombResonator&) = delete;
    CombResonator& operator= (const CombResonator&) = delete;

    /** Samples of the line at a rate: ceil(0.1 rate) + 4 (one period of the
        lowest pitch and the interpolation taps), with the rate at least 1000. */
    static int lineLengthFor (double rate) noexcept;

    std::span<double> line;        ///< the line in use; empty while no storage is attached
    std::vector<double> ownLine;   ///< storage of a resonator prepared on its own
    double* lineStorage = nullptr; ///< attached storage, lineCapacity samples
    int lineCapacity = 0;
    int preparedLength = 0;               ///< the line's length at the prepared rate (0: not prepared)
    CombLineMemory* lineMemory = nullptr; ///< attaches the line once its block is served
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

    /** A resonator on its own: rate max(rate, 1000) and a line of its own of
        lineLengthFor (rate) samples, cleared. Allocates. */
    void prepare (double rate);

    /** Rate max(rate, 1000) for storage attached from outside; the line
        views lineLengthFor (rate) samples of it (none when it holds fewer). */
    void setRate (double rate) noexcept;

    /** Points the line at storage of capacity samples (null detaches) and clears it. */
    void attachLine (double* storage, int capacity) noexcept;

    /** Clears the line, the write position, the filter states and the design cache. */
    void clear() noexcept;

    void design (int newMode, double pitchHz, double feedbackAmount, double dampingHz, double dispersion) noexcept;

    /** One sample. A resonator that was never prepared passes the input;
        one waiting for its line takes it when it is served and returns 0
        until then. */
    double process (double input) noexcept;

private:
    double readDelayed() const noexcept;
    void viewLine() noexcept;
};

} // namespace velmor
