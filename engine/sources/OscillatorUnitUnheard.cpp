#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/TableRead.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace velmor
{

namespace
{

bool isNegativeZero (float x) noexcept
{
    return std::bit_cast<uint32_t> (x) == 0x80000000u;
}

} // namespace

bool OscillatorUnit::smoothingAtRest() const noexcept
{
    const auto& head = settings.head;
    return character == characterTarget && drift == driftTarget && smoothedControlA == head.modelControlA &&
           smoothedControlB == head.modelControlB && smoothedControlC == head.modelControlC &&
           !isNegativeZero (drift) && !isNegativeZero (smoothedControlA) && !isNegativeZero (smoothedControlB) &&
           !isNegativeZero (smoothedControlC) && !isNegativeZero (character);
}

bool OscillatorUnit::advanceUnheard() noexcept
{
    const auto& head = settings.head;

    // Only the plain wavetable road of engine 0 is advanced here: every other
    // road keeps state that depends on the output, so the caller renders it.
    const bool plainRoad = head.engineId == 0 && head.sourceKind == 0 && !head.tableMode && !head.selfFeedback &&
                           drift == 0.0f && driftTarget == 0.0f && sampleData() == nullptr;
    if (!plainRoad)
        return false;

    // The finish is stateless while the character and the model controls rest
    // at neutral, and the de-click runs only while armed or decaying.
    const bool settledFinish = character == neutralCharacter && characterTarget == neutralCharacter &&
                               smoothedControlA == 0.0f && head.modelControlA == 0.0f && smoothedControlB == 0.0f &&
                               head.modelControlB == 0.0f && std::isfinite (smoothingCoeff);
    if (!settledFinish || declickPending || declickOffset != 0.0f)
        return false;

    if (bank == nullptr)
        return true;

    // The state steps of renderWavetable and finishDeclickAndAdvance, without
    // the table read. Smoothing that rests on its targets leaves every value as
    // it is (x + 0 * k == x), except a -0, which it turns into +0.
    if (!smoothingAtRest())
        smoothControls();
    advanceDriftPhases();
    cycleWrapped = false;
    phase += phaseIncrement;
    if (phase >= 1.0)
    {
        phase -= floorFast (phase);
        cycleWrapped = true;
    }
    return true;
}

} // namespace velmor
