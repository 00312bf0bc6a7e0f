/*
 * Copies the mode and the first five main controls into a SpectralControls and hands them, with
 * the stereo sample and sampleCounter, to spectral.
 */
#include "fx/algorithms/FxSlotEngine.h"

namespace velmor
{

void FxSlotEngine::processSpectralFormant (float& left, float& right) noexcept
{
    SpectralControls controls;
    controls.mode = settingsCopy.mode;
    controls.hold = mainValues[0];
    controls.blurPercent = mainValues[1];
    controls.tiltDb = mainValues[2];
    controls.formantSemitones = mainValues[3];
    controls.outputDb = mainValues[4];
    spectral.process (left, right, controls, sampleCounter);
}

} // namespace velmor
