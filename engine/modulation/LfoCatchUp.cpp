#include "engine/modulation/Lfo.h"
#include "engine/modulation/LfoRandom.h"

#include <array>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

namespace
{

// The phases of up to four LFOs stepped side by side (two to a register
// where SSE2 is there): lanes without an LFO hold phase 0 and increment 0,
// which never wrap.
using PhaseLanes = std::array<double, 4>;

constexpr uint32_t samplesPerChunk = 8;

double wrapped (double stepped) noexcept
{
    return stepped - std::floor (stepped);
}

/** One sample of every lane, as the LFO steps its phase: a phase that
    reaches 1 (or is not a number) wraps. */
void stepLanes (PhaseLanes& phases, const PhaseLanes& increments) noexcept
{
    for (size_t l = 0; l < phases.size(); ++l)
    {
        const double stepped = phases[l] + increments[l];
        phases[l] = stepped < 1.0 ? stepped : wrapped (stepped);
    }
}

/** Steps every lane the given number of samples, bit for bit as stepLanes
    that many times. A chunk of samples adds the increments without looking
    at the phases: repeated additions of one increment move a phase one way
    only, so a chunk that starts and ends below 1 wrapped nowhere and stands;
    any other chunk (a wrap, a NaN) steps again sample by sample. */
void stepLanesRepeatedly (PhaseLanes& phases, const PhaseLanes& increments, uint32_t samples) noexcept
{
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd (1.0);
    const auto allBelowOne = [one] (__m128d low, __m128d high)
    { return _mm_movemask_pd (_mm_and_pd (_mm_cmplt_pd (low, one), _mm_cmplt_pd (high, one))) == 3; };

    const __m128d incrementLow = _mm_loadu_pd (&increments[0]);
    const __m128d incrementHigh = _mm_loadu_pd (&increments[2]);
    __m128d low = _mm_loadu_pd (&phases[0]);
    __m128d high = _mm_loadu_pd (&phases[2]);
    bool startsBelowOne = allBelowOne (low, high);

    for (; samples >= samplesPerChunk; samples -= samplesPerChunk)
    {
        __m128d endLow = low;
        __m128d endHigh = high;
#pragma GCC unroll 8
        for (uint32_t k = 0; k < samplesPerChunk; ++k)
        {
            endLow = _mm_add_pd (endLow, incrementLow);
            endHigh = _mm_add_pd (endHigh, incrementHigh);
        }

        if (startsBelowOne && allBelowOne (endLow, endHigh))
        {
            low = endLow;
            high = endHigh;
            continue;
        }

        _mm_storeu_pd (&phases[0], low);
        _mm_storeu_pd (&phases[2], high);
        for (uint32_t k = 0; k < samplesPerChunk; ++k)
            stepLanes (phases, increments);
        low = _mm_loadu_pd (&phases[0]);
        high = _mm_loadu_pd (&phases[2]);
        startsBelowOne = allBelowOne (low, high);
    }

    _mm_storeu_pd (&phases[0], low);
    _mm_storeu_pd (&phases[2], high);
#endif

    for (; samples > 0; --samples)
        stepLanes (phases, increments);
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
        PhaseLanes phases{ phase, 0.0, 0.0, 0.0 };
        stepLanesRepeatedly (phases, { phaseIncrement, 0.0, 0.0, 0.0 }, count - 1);
        finishPhaseReplay (phases[0], count);
        return;
    }

    skippedSamples = 0;
    if (!stepsPhaseOnly())
    {
        for (auto k = count; k > 0; --k)
            advanceDeferred();
        return;
    }

    // A sample-and-hold renews its random value on a wrap.
    running = true;
    evaluationPending = true;
    const double increment = phaseIncrement;
    const auto step = [this, increment] (double from)
    {
        const double stepped = from + increment;
        if (stepped < 1.0)
            return stepped;
        randomState = lfoRandom::xorshiftStep (randomState);
        randomValue = lfoRandom::randomValueOf (randomState);
        return wrapped (stepped);
    };

    double current = phase;
    for (auto k = count; k > 1; --k)
        current = step (current);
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

    stepLanesRepeatedly (phases, increments, count - 1);
    for (uint32_t mask = lanes; mask != 0; mask &= mask - 1)
    {
        const auto k = static_cast<size_t> (std::countr_zero (mask));
        four[k].finishPhaseReplay (phases[k], count);
    }
}

} // namespace velmor
