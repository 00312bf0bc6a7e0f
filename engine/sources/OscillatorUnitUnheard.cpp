#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/UnheardStateStep.h"

#include <cmath>

namespace velmor
{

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

    // The state steps of renderWavetable and finishDeclickAndAdvance, without the table read.
    // The drift step inline: this runs for every unheard unit on every frame.
    if (!controlsSettled)
        smoothControls();
    stepUnheardState (phase, cycleWrapped, driftPhases, phaseIncrement, driftIncrements);
    return true;
}

} // namespace velmor
