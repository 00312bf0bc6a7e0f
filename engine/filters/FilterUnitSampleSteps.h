#pragma once

#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterUnit.h"
#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

// The per-sample steps of the filter channel that its straight-line paths
// share (the drive shaper, the dry mix with the change-over offset, the clean
// model's post filters), inline so that the channel's sample paths and the
// voice's filter stage run them without calls.

namespace velmor
{
namespace filterSampleSteps
{
inline constexpr float minimumDrive = 1.0f;
inline constexpr float maximumDrive = 32.0f;
inline constexpr float changeOverFloor = 1.0e-9f;
inline constexpr uint32_t unityBits = std::bit_cast<uint32_t> (1.0f);

/** How near its target a smoothed dry mix comes before it takes the target
    itself: a millionth of the difference between the wet and the dry signal
    (-120 dB), far below hearing. */
inline constexpr float dryMixArrival = 1.0e-6f;

/** One smoothing step of the dry mix towards its target (0 in use, 1 in
    bypass): the one-pole step, or the target itself once the step leaves the
    mix within dryMixArrival of it or no longer moves it. In float the step
    from below 1 stalls where (1 - s) (1 - d) falls under half an ulp of 1
    (at the 5 ms smoothing and 48 kHz at 0.99999285, 7e-6 short); without the
    arrival the settled paths, and the stop of a solved circuit held in
    bypass, would never be reached. A non-finite mix or smoothing steps as
    the plain step does. */
inline float nextDryMix (float current, float target, float smoothing) noexcept
{
    const float next = (current - target) * smoothing + target;
    return std::abs (next - target) <= dryMixArrival || next == current ? target : next;
}

/** The drive shapers at unity gain, where the gain and its normaliser (both
    1) drop out exactly. */
inline float shapeAtUnityDrive (float x, int driveStyle) noexcept
{
    switch (driveStyle)
    {
        case 0:
            return x;
        case 1:
            return x / (std::abs (x) + 1.0f) * 1.25f;
        case 2:
            return fastTanh (x);
        default:
            return fastTanh ((x >= 0.0f ? 1.35f : 0.72f) * x);
    }
}

/** The state steps of StateVariableFilter::processSample without its output:
    the same operations in the same order, for a filter nobody hears. */
inline void advanceUnheard (StateVariableFilter& f, float input) noexcept
{
    const float x = flushFloat (input);
    if (f.mode == StateVariableFilter::bypass)
        return;
    const float diff = x - f.ic2eq;
    const float band = f.a1 * f.ic1eq + f.a2 * diff;
    const float low = f.ic2eq + f.a2 * f.ic1eq + f.a3 * diff;
    f.ic1eq = flushFloat (2.0f * band - f.ic1eq);
    f.ic2eq = flushFloat (2.0f * low - f.ic2eq);
}
} // namespace filterSampleSteps

inline float FilterUnit::shapeDrive (float x, float drive, int driveStyle) noexcept
{
    using namespace filterSampleSteps;

    // The default first: tanh at unity drive (1.0f has one bit pattern), where
    // the gain and its normaliser drop out exactly.
    if (std::bit_cast<uint32_t> (drive) == unityBits && driveStyle == 2)
        return fastTanh (x);
    if (driveStyle < 0 || driveStyle > 3)
        return x;
    if (drive == minimumDrive)
        return shapeAtUnityDrive (x, driveStyle);

    const float d = std::isfinite (drive) ? std::clamp (drive, minimumDrive, maximumDrive) : minimumDrive;
    if (d == minimumDrive)
        return shapeAtUnityDrive (x, driveStyle);
    if (d != cachedDrive)
    {
        cachedDrive = d;
        driveNormaliser = std::sqrt (d);
    }

    const float driven = x * d;
    switch (driveStyle)
    {
        case 0:
            return driven / driveNormaliser;
        case 1:
            return driven / (std::abs (driven) + 1.0f) * 1.25f / driveNormaliser;
        case 2:
            return fastTanh (driven) / driveNormaliser;
        default:
            return fastTanh ((driven >= 0.0f ? 1.35f : 0.72f) * driven) / driveNormaliser;
    }
}

inline float FilterUnit::finishSample (float x, float y) noexcept
{
    using namespace filterSampleSteps;

    // A path that produced a non-finite value must not poison the change-over offset.
    y = flushFloat (y);

    dryCurrent = nextDryMix (dryCurrent, dryTarget, mixSmoothing);

    // Settled fully wet or fully dry (the mix exactly +0 or 1, no change-over
    // offset, not even -0: the bit patterns are compared), the steps below give
    // y or x exactly: y + 0 * x and 0 * y + x with both finite and flushed.
    const uint32_t dryBits = std::bit_cast<uint32_t> (dryCurrent);
    if (!changeOverPending && std::bit_cast<uint32_t> (changeOverOffset) == 0u &&
        (dryBits == 0u || dryBits == unityBits))
    {
        y = dryBits == 0u ? y : x;
        lastOutput = y;
        hasOutput = true;
        return y;
    }

    const float dry = std::clamp (dryCurrent, 0.0f, 1.0f);
    y = (1.0f - dry) * y + dry * x;

    if (changeOverPending)
    {
        changeOverOffset = lastOutput - y;
        changeOverPending = false;
    }
    if (changeOverOffset != 0.0f)
    {
        y += changeOverOffset;
        changeOverOffset *= mixSmoothing;
        if (std::abs (changeOverOffset) < changeOverFloor)
            changeOverOffset = 0.0f;
    }

    y = flushFloat (y);
    lastOutput = y;
    hasOutput = true;
    return y;
}

inline float FilterUnit::cleanSampleSteps (float x, float drive, int driveStyle) noexcept
{
    using namespace filterSampleSteps;

    // Rest check, drive, post filter A, B on the second stage of a low- or
    // high-pass, the compensation, then the dry mix.
    if (x == 0.0f && restsOnSilence())
    {
        lastOutput = 0.0f;
        hasOutput = true;
        return 0.0f;
    }
    const float e = shapeDrive (x, drive, driveStyle);
    const bool chained = secondStage && (response == 0 || response == 1);

    // Held in bypass (the dry mix settled at exactly 1 and staying there, no
    // change-over offset), the dry mix hands x on whatever the filters give:
    // only their states advance. With the second stage chained, filter B
    // needs A's output, so that case takes the full steps.
    if (!chained && std::bit_cast<uint32_t> (dryTarget) == unityBits && !changeOverPending &&
        std::bit_cast<uint32_t> (changeOverOffset) == 0u)
    {
        const float dry = nextDryMix (dryCurrent, dryTarget, mixSmoothing);
        if (std::bit_cast<uint32_t> (dry) == unityBits)
        {
            advanceUnheard (postFilterA, e);
            dryCurrent = dry;
            lastOutput = x;
            hasOutput = true;
            return x;
        }
    }

    float y = postFilterA.processSample (e);
    if (chained)
        y = postFilterB.processSample (y);
    if (resonanceCompensation)
        y *= compensationGain;
    return finishSample (x, y);
}

inline bool FilterUnit::sharesCleanSampleWith (const FilterUnit& leader) const noexcept
{
    // After a shared sample the states are copies: while neither count has
    // moved they still are (the pair's configuration verdict covers the rest).
    const bool stillTwins =
        twinLeader == &leader && twinLeaderCount == leader.changeCount && twinOwnCount == changeCount;
    return stillTwins || isCleanTwinOf (leader);
}

namespace filterSampleSteps
{
/** The settled states of clean twins that settledCleanTwinState finds. */
enum CleanTwinState : uint8_t
{
    noSettledState = 0,
    heldInBypass,  ///< the dry mix at exactly 1 for good: only the post filter's states advance
    wetOnLowPass   ///< the dry mix at exactly 0 for good, post filter A a low-pass, nothing after it
};
} // namespace filterSampleSteps

inline uint8_t FilterUnit::settledCleanTwinState() const noexcept
{
    using namespace filterSampleSteps;

    // The dry mix stays where it is while its target equals it (a finite
    // smoothing keeps (d - d) * s + d at d), and no change-over runs; the
    // count verdict keeps every setting this reads while it holds.
    const uint32_t dryBits = std::bit_cast<uint32_t> (dryCurrent);
    const bool chained = secondStage && (response == 0 || response == 1);
    if (!hasOutput || chained || changeOverPending || std::bit_cast<uint32_t> (changeOverOffset) != 0u ||
        std::bit_cast<uint32_t> (dryTarget) != dryBits || !std::isfinite (mixSmoothing))
        return noSettledState;
    if (dryBits == unityBits)
        return heldInBypass;
    if (dryBits == 0u && !resonanceCompensation && postFilterA.mode == StateVariableFilter::lowPass)
        return wetOnLowPass;
    return noSettledState;
}

inline float FilterUnit::runSettledCleanTwins (FilterUnit& right, float x, uint8_t state) noexcept
{
    using namespace filterSampleSteps;

    // cleanSampleSteps for this state: no rest check (x is not 0), the tanh at
    // unity drive, then the post filter; the dry mix would write back its own
    // value. The right twin takes over what the sample moved: the post
    // filter's states and the last output.
    markChanged();
    const float e = fastTanh (x);
    float y = x;
    if (state == heldInBypass)
        advanceUnheard (postFilterA, e);
    else
        y = postFilterA.processSample (e); // already flushed: finishSample's flush keeps it
    lastOutput = y;

    right.markChanged();
    right.postFilterA.ic1eq = postFilterA.ic1eq;
    right.postFilterA.ic2eq = postFilterA.ic2eq;
    right.lastOutput = y;
    return y;
}

inline bool FilterUnit::runsSettledCleanTwins (FilterUnit& left,
                                               FilterUnit& right,
                                               float input,
                                               float drive,
                                               int driveStyle,
                                               float& output) noexcept
{
    using namespace filterSampleSteps;

    // Neither channel written since its last run in processCleanPair (every
    // setter, reset, suspend, sample and state copy moves its count): the
    // configuration checked and the settled twin state found then still hold.
    const uint8_t state = left.cleanTwinState;
    const float x = flushFloat (input);
    if (!(state != noSettledState && left.changeCount == left.cleanPairConfirmedAt &&
          right.changeCount == right.cleanPairConfirmedAt && std::bit_cast<uint32_t> (drive) == unityBits &&
          driveStyle == 2 && x != 0.0f))
        return false;
    output = left.runSettledCleanTwins (right, x, state);
    left.cleanPairConfirmedAt = left.changeCount;
    right.cleanPairConfirmedAt = right.changeCount;
    return true;
}

inline uint8_t FilterUnit::settledCleanTwinsOf (const FilterUnit& left, const FilterUnit& right) noexcept
{
    const bool confirmed =
        left.changeCount == left.cleanPairConfirmedAt && right.changeCount == right.cleanPairConfirmedAt;
    return confirmed ? left.cleanTwinState : static_cast<uint8_t> (filterSampleSteps::noSettledState);
}

inline void
    FilterUnit::finishSettledCleanTwinsRun (FilterUnit& left, FilterUnit& right, int frames, float lastOutput) noexcept
{
    // Each sample counts one write on either channel and confirms the pair again.
    const auto count = static_cast<uint64_t> (frames);
    left.changeCount += count;
    left.cleanPairConfirmedAt = left.changeCount;
    left.lastOutput = lastOutput;
    right.changeCount += count;
    right.cleanPairConfirmedAt = right.changeCount;
    right.postFilterA.ic1eq = left.postFilterA.ic1eq;
    right.postFilterA.ic2eq = left.postFilterA.ic2eq;
    right.lastOutput = lastOutput;
}

inline std::array<uint8_t, 2> FilterUnit::settledCleanApartOf (const FilterUnit& left, const FilterUnit& right) noexcept
{
    // The confirmed counts keep processCleanPair's configuration verdict; on
    // two different inputs it runs cleanSampleSteps on each channel, which in
    // a settled state reads only that channel's post filter and dry mix.
    const bool confirmed =
        left.changeCount == left.cleanPairConfirmedAt && right.changeCount == right.cleanPairConfirmedAt;
    if (!confirmed)
        return { filterSampleSteps::noSettledState, filterSampleSteps::noSettledState };
    const std::array<uint8_t, 2> states{ left.settledCleanTwinState(), right.settledCleanTwinState() };
    if (states[0] == filterSampleSteps::noSettledState || states[1] == filterSampleSteps::noSettledState)
        return { filterSampleSteps::noSettledState, filterSampleSteps::noSettledState };
    return states;
}

inline void FilterUnit::finishSettledCleanApartRun (FilterUnit& left,
                                                    FilterUnit& right,
                                                    int frames,
                                                    std::array<float, 2> lastOutputs) noexcept
{
    // Each frame counts one write on either channel and confirms the pair
    // again; channels that ran apart leave no twin verdict.
    const auto count = static_cast<uint64_t> (frames);
    left.changeCount += count;
    left.cleanPairConfirmedAt = left.changeCount;
    left.cleanTwinState = filterSampleSteps::noSettledState;
    left.lastOutput = lastOutputs[0];
    right.changeCount += count;
    right.cleanPairConfirmedAt = right.changeCount;
    right.lastOutput = lastOutputs[1];
}

inline bool FilterUnit::processCleanPair (FilterUnit& left,
                                          FilterUnit& right,
                                          float a,
                                          float b,
                                          float drive,
                                          int driveStyle,
                                          std::array<float, 2>& outputs) noexcept
{
    using namespace filterSampleSteps;

    // The usual frame of settled twins first.
    if (std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) &&
        runsSettledCleanTwins (left, right, a, drive, driveStyle, outputs[0]))
    {
        outputs[1] = outputs[0];
        return true;
    }

    // Neither channel written since its last run here (every setter, reset,
    // suspend, sample and state copy moves its count): the configuration
    // checked then still holds.
    const bool confirmed =
        left.changeCount == left.cleanPairConfirmedAt && right.changeCount == right.cleanPairConfirmedAt;
    const float x = flushFloat (a);
    const float z = flushFloat (b);
    if (!confirmed && !(!left.suspended && !right.suspended && left.runsCleanPostFilters() &&
                        right.runsCleanPostFilters()))
        return false;

    // processSample's steps for this configuration: the count, the flushed
    // input, then the clean sample; twins with the same flushed input run it
    // once and the right channel takes over the left one's states.
    uint8_t settled = noSettledState;
    if (std::bit_cast<uint32_t> (x) == std::bit_cast<uint32_t> (z) && right.sharesCleanSampleWith (left))
    {
        left.markChanged();
        const float y = left.cleanSampleSteps (x, drive, driveStyle);
        right.copyCleanStatesFrom (left);
        right.twinLeader = &left;
        right.twinLeaderCount = left.changeCount;
        right.twinOwnCount = right.changeCount;
        outputs = { y, y };
        settled = left.settledCleanTwinState();
    }
    else
    {
        left.markChanged();
        outputs[0] = left.cleanSampleSteps (x, drive, driveStyle);
        right.markChanged();
        outputs[1] = right.cleanSampleSteps (z, drive, driveStyle);
    }
    left.cleanTwinState = settled;
    left.cleanPairConfirmedAt = left.changeCount;
    right.cleanPairConfirmedAt = right.changeCount;
    return true;
}

} // namespace velmor
