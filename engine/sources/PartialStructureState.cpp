/*
 * Sets the rate-dependent values of the partial-structure state and resets its running values at a
 * note start, leaving the controls, level and note as they are.
 */
#include "engine/sources/PartialStructureState.h"

#include "engine/sources/SourceReaders.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double minimumRate = 1000.0;
/** The derived level follows its target with a 115 ms one-pole. */
constexpr double levelSeconds = 0.115;
constexpr uint32_t randomSalt = 0x93e4a31bu;

} // namespace

void PartialStructureState::prepare (double rate) noexcept
{
    sampleRate = std::max (rate, minimumRate);
    // At 44,100 Hz this is about 0.0002 per sample.
    levelCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (levelSeconds * sampleRate)));
}

void PartialStructureState::startNote (double startPhase, uint32_t seedIndex) noexcept
{
    // 0 clears them (a negative zero too).
    restartPhases (startPhase);
    seed = seedIndex;
    phase = startPhase;
    counters.fill (0);
    // Depends on the seed alone, so equal seeds start with the same value.
    randomValue = hashUnitInterval (seedIndex, randomSalt);

    lastUnitPhase = startPhase;
    modulatorPhase = 0.0;
    time = 0.0;
    motionFraction = 0.0;
    motionStep = 0;
    designCountdown = 0;
    previousCount = 0;
    primed = false;
    // Forces a fresh design even where the inputs match the last note's.
    harmonicInputs.forget();
}

} // namespace velmor
