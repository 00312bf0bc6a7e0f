#pragma once

// The per-sample entry of OscillatorUnit and its resting wavetable road,
// inline so that a voice's unit loop runs the common sample without a call.
// Included at the end of OscillatorUnit.h; include that header instead.

#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <array>
#include <bit>
#include <cstring>

namespace velmor
{

namespace oscillatorDetail
{
inline void stepDriftPhases (std::array<double, 4>& driftPhases, const std::array<double, 4>& driftIncrements) noexcept
{
    // Each phase steps by its increment and drops by 1 once it reaches 1;
    // x - 0.0 is x for every double, so the branch-free form is the same step.
#if defined(__GNUC__)
    using DoublePair = double __attribute__ ((vector_size (16)));
    using MaskPair = long long __attribute__ ((vector_size (16)));
    constexpr DoublePair one{ 1.0, 1.0 };
    DoublePair low, high, stepLow, stepHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    low += stepLow;
    high += stepHigh;
    low -= reinterpret_cast<DoublePair> ((low >= one) & reinterpret_cast<MaskPair> (one));
    high -= reinterpret_cast<DoublePair> ((high >= one) & reinterpret_cast<MaskPair> (one));
    std::memcpy (&driftPhases[0], &low, sizeof low);
    std::memcpy (&driftPhases[2], &high, sizeof high);
#else
    for (size_t i = 0; i < driftPhases.size(); ++i)
    {
        const double x = driftPhases[i] + driftIncrements[i];
        driftPhases[i] = x - (x >= 1.0 ? 1.0 : 0.0);
    }
#endif
}
} // namespace oscillatorDetail

inline void OscillatorUnit::advanceDriftPhases() noexcept
{
    oscillatorDetail::stepDriftPhases (driftPhases, driftIncrements);
}

inline void OscillatorUnit::advancePhase (double increment) noexcept
{
    cycleWrapped = false;
    phase += increment;
    if (phase >= 1.0)
    {
        phase -= floorFast (phase);
        cycleWrapped = true;
    }
}

inline bool OscillatorUnit::selectionHolds (float tablePosition, int32_t level) const noexcept
{
    return std::bit_cast<uint32_t> (tablePosition) == std::bit_cast<uint32_t> (cachedTablePosition) &&
           level == cachedBandLevel && bank == selectionBank && cachedFrameCount >= 0;
}

inline bool OscillatorUnit::restingRoadHolds (float tablePosition, int warpMode, int secondWarpMode) noexcept
{
    // The settings and the declick request are read on every sample (callers
    // may write them directly); the smoothers' state behind plainAtRest
    // changes only through the unit. A selection exists only for a bank that
    // the plain road read, so it stands for "a bank without sample data".
    const auto& head = settings.head;
    return plainAtRest && !declickPending && (warpMode | secondWarpMode | head.engineId | head.sourceKind) == 0 &&
           !head.tableMode && !head.selfFeedback && !head.snapFrames &&
           (selectionHolds (tablePosition, bandLevel) || reselectAtRest (tablePosition));
}

inline float OscillatorUnit::renderRestingWavetable (float, double phaseOffset) noexcept
{
    // renderWavetable with its idle stages left out: the smoothers are
    // settled, the bend and the finishing stage are neutral, no declick runs
    // and the frame pair is the one already selected.
    const double raw = phase + phaseOffset;
    const double p = (raw >= 0.0 && raw < 1.0) ? raw : wrapForReader (raw);
    advanceDriftPhases();
    const float y = readSelectedFramesAtWrapped (frameSelection, p);
    lastOutput = y;
    advancePhase (phaseIncrement);
    return y;
}

inline float OscillatorUnit::renderSample (float tablePosition,
                                           double phaseOffset,
                                           int warpMode,
                                           float warpAmount,
                                           float,
                                           int secondWarpMode,
                                           float secondWarpAmount,
                                           bool) noexcept
{
    if (restingRoadHolds (tablePosition, warpMode, secondWarpMode))
        return renderRestingWavetable (tablePosition, phaseOffset);

    return renderAnyRoad (tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
}

} // namespace velmor
