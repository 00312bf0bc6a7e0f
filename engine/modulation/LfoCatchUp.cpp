#include "engine/modulation/Lfo.h"
#include "engine/modulation/LfoRandom.h"
#include "engine/sources/BinadeStretch.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmor
{

namespace
{

// The phases of up to four LFOs caught up together: lanes without an LFO
// are not stepped.
using PhaseLanes = std::array<double, 4>;

/** A stretch that fails this many times in a row is not coming (the rounding
    of the increment depends on the phase there): the rest goes sample by sample. */
constexpr int missesBeforeSampleSteps = 16;

double wrapped (double stepped) noexcept
{
    return stepped - std::floor (stepped);
}

/** One sample of a phase as the LFO steps it: a phase that reaches 1 (or is not a number) wraps. */
double stepPhase (double phase, double increment) noexcept
{
    const double stepped = phase + increment;
    return stepped < 1.0 ? stepped : wrapped (stepped);
}

/** Steps a phase the given number of samples, bit for bit as that many
    calls of sampleStep (the LFO's step, which may also renew a random value
    on a wrap). Binade stretches (BinadeStretch.h) take one step each: every
    phase inside one stays below 1, so the step adds the increment and wraps
    nowhere, and each addition gives the stretch's exact step. The samples
    between stretches (a wrap, the step into the next binade) and every
    sample of an increment no stretch holds for go one by one. */
template <typename SampleStep>
double stepPhaseRepeatedly (double phase, double increment, uint32_t samples, SampleStep sampleStep) noexcept
{
    // At rest: phase + (+0) is the phase itself for every phase in [+0, 1)
    // (its bits below those of 1; -0 and NaN have bits above), which never wraps.
    if (std::bit_cast<uint64_t> (increment) == 0 && std::bit_cast<uint64_t> (phase) < std::bit_cast<uint64_t> (1.0))
        return phase;

    auto left = static_cast<int64_t> (samples);
    int misses = 0;
    while (left > 0 && misses < missesBeforeSampleSteps)
    {
        const BinadeStretch stretch = binadeStretch (phase, increment, left);
        if (stretch.steps > 0)
        {
            phase += static_cast<double> (stretch.steps) * stretch.step; // exact: BinadeStretch, step 4
            left -= stretch.steps;
            misses = 0;
            continue;
        }
        phase = sampleStep (phase);
        --left;
        ++misses;
    }
    for (; left > 0; --left)
        phase = sampleStep (phase);
    return phase;
}

double stepPhaseRepeatedly (double phase, double increment, uint32_t samples) noexcept
{
    return stepPhaseRepeatedly (
        phase, increment, samples, [increment] (double from) { return stepPhase (from, increment); });
}

} // namespace

//==============================================================================
bool Lfo::replaysPhaseOnly() const noexcept
{
    return stepsPhaseOnly() && waveform != sampleAndHold;
}

void Lfo::finishPhaseReplay (double lastPhase, uint32_t count) noexcept
{
    // The pending evaluation is the last step's; the sample counter moves by the count.
    skippedSamples = 0;
    running = true;
    evaluationPending = true;
    pendingRandomValue = randomValue;
    pendingRandomState = randomState;
    pendingPhase = lastPhase;
    const double stepped = lastPhase + phaseIncrement;
    phase = stepped < 1.0 ? stepped : wrapped (stepped);
    pendingCounter = sampleCounter + count - 1;
    sampleCounter += count;
}

void Lfo::replaySkippedSamples() noexcept
{
    const auto count = skippedSamples;

    if (replaysPhaseOnly())
    {
        // advanceDeferred's common case, step for step: no amount slew, no
        // delay left, no one-shot, no bit pattern, chaos, morph or sample and hold.
        finishPhaseReplay (stepPhaseRepeatedly (phase, phaseIncrement, count - 1), count);
        return;
    }

    skippedSamples = 0;
    if (!stepsPhaseOnly())
    {
        for (auto k = count; k > 0; --k)
            advanceDeferred();
        return;
    }

    // A sample-and-hold renews its random value on a wrap: where the step
    // reaches 1, as advanceDeferred wraps (a phase that is not a number stays
    // as it is and renews nothing).
    running = true;
    evaluationPending = true;
    const double increment = phaseIncrement;
    const auto step = [this, increment] (double from)
    {
        const double stepped = from + increment;
        if (!(stepped >= 1.0))
            return stepped;
        randomState = lfoRandom::xorshiftStep (randomState);
        randomValue = lfoRandom::randomValueOf (randomState);
        return wrapped (stepped);
    };

    const double current = stepPhaseRepeatedly (phase, increment, count - 1, step);
    pendingRandomValue = randomValue;
    pendingRandomState = randomState;
    pendingPhase = current;
    phase = step (current);
    pendingCounter = sampleCounter + count - 1;
    sampleCounter += count;
}

void Lfo::catchUpTogether (Lfo* four) noexcept
{
    // Lanes: the LFOs with the first such LFO's count that step only their phase.
    PhaseLanes phases{};
    PhaseLanes increments{};
    uint32_t lanes = 0;
    uint32_t count = 0;
    for (size_t k = 0; k < 4; ++k)
    {
        auto& lfo = four[k];
        if (lfo.skippedSamples == 0 || !lfo.replaysPhaseOnly() || (count != 0 && lfo.skippedSamples != count))
        {
            lfo.catchUp();
            continue;
        }
        count = lfo.skippedSamples;
        lanes |= 1u << k;
        phases[k] = lfo.phase;
        increments[k] = lfo.phaseIncrement;
    }
    if (lanes == 0)
        return;

    for (uint32_t mask = lanes; mask != 0; mask &= mask - 1)
    {
        const auto k = static_cast<size_t> (std::countr_zero (mask));
        four[k].finishPhaseReplay (stepPhaseRepeatedly (phases[k], increments[k], count - 1), count);
    }
}

} // namespace velmor
