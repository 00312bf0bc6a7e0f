#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/PhaseWarp.h"
#include "engine/sources/SamplePlayer.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
/** ln 2 / 1200: drift is given in cents. */
constexpr double centsToIncrementFactor = 0.00057762265;
/** Self-modulation depths of code 13 from the feedback ring and, with no
    table to read a second time, from the previous output. */
constexpr double feedbackModulationDepth = 0.6019104;
constexpr double outputModulationDepth = 8.0;
/** The offset handed to the sample player stays within half a cycle. */
constexpr double largestOffsetCycles = 0.5;

double frac (double x) noexcept
{
    return x - std::floor (x);
}

double clampedAmount (float amount) noexcept
{
    return std::isfinite (amount) ? std::clamp (static_cast<double> (amount), 0.0, 1.0) : 0.0;
}

/** One warp stage on the playback phase: code 13 modulates by the feedback
    ring or the previous output, every other code is warpPhase. */
double instrumentWarpStage (const OscillatorUnit& unit, double p, int code, float amount) noexcept
{
    if (code != static_cast<int> (WarpMode::selfModulation))
        return warpPhase (p, code, amount);

    const double e = clampedAmount (amount);
    if (unit.settings.head.selfFeedback)
        return frac (p + feedbackModulationDepth * e * e * static_cast<double> (unit.feedback.read()));

    const double l = std::clamp (static_cast<double> (unit.lastOutput), -1.0, 1.0);
    return frac (p + outputModulationDepth * e * e * e * e * l);
}
} // namespace

float OscillatorUnit::renderInstrumentSource (const SamplePlaybackData& data,
                                              float tablePosition,
                                              double phaseOffset,
                                              int warpMode,
                                              float warpAmount,
                                              int secondWarpMode,
                                              float secondWarpAmount,
                                              bool captureHeads) noexcept
{
    smoothControls();
    advanceDriftPhases();

    // Drift moves the playback pitch itself; unlike the table renderers the
    // increment is not limited.
    double playbackFrequency = frequency;
    double increment = phaseIncrement;
    if (drift > 0.0f)
    {
        const float c = driftCurve (driftPhases[0], driftPhases[1], driftPhases[2], driftPhases[3], drift);
        playbackFrequency =
            frequency * (1.0 + static_cast<double> (c) * static_cast<double> (drift) * centsToIncrementFactor);
        increment = playbackFrequency / sampleRate;
    }

    // The warps and the bend cannot bend a table read here: the displacement
    // they give the phase is added to the playback offset instead.
    double offset = phaseOffset + zonePhaseOffset;
    const float bend = smoothedControlA;
    if (secondWarpMode != 0 || warpMode != 0 || bend > 0.0f)
    {
        const double base = frac (offset + phase);
        double p = instrumentWarpStage (*this, base, secondWarpMode, secondWarpAmount);
        p = instrumentWarpStage (*this, p, warpMode, warpAmount);
        if (bend > 0.0f)
        {
            // The bend retreats toward Nyquist as the table renderers' does.
            const double reach = std::clamp ((0.45 - 12.0 * increment) / 0.35, 0.0, 1.0);
            p += 0.14 * static_cast<double> (bend) * reach *
                 (0.72 * lookupSine (p) + 0.28 * (lookupSine (p + 0.25) - 1.0));
        }
        offset += p - base;
    }

    if (std::abs (offset) > largestOffsetCycles)
        offset = std::remainder (offset, 1.0);

    // A unit still waiting for its player's state plays silence.
    float y = 0.0f;
    zoneSideOutput = 0.0f;
    if (auto* player = samplePlayerForRender())
    {
        y = renderSamplePlayer (*player,
                                data,
                                playbackFrequency,
                                sampleRate,
                                tablePosition,
                                velocity,
                                note,
                                { settings.tail.phaseLock, settings.tail.overrideActive },
                                offset,
                                true,
                                captureHeads);
        zoneSideOutput = player->sideOutput;
    }

    if (settings.head.selfFeedback)
        pushFeedbackSample (feedback, y);

    y = declickOutput (applySourceFinish (y, increment, &zoneSideOutput));
    advancePhase (increment);
    return y;
}

} // namespace velmor
