#pragma once

namespace velmor
{

/** What a unit's Wave Circuit table mode keeps between samples beside the
    unit's own fields (the modulator phase is tableModeStartPhase, the
    generator randomState): the noise tone's one-pole and previous white
    sample, the two DC CUT stages, and the live modulation input the voice
    writes before each sample. Plain data inside the unit. */
struct WaveCircuitUnitState
{
    double noiseLowpass = 0.0;
    double previousWhite = 0.0;
    /** Input and output memories of the two DC CUT high-passes. */
    double dcInput[2]{};
    double dcOutput[2]{};
    /** The live modulation input: the gathered output of the source MOD INPUT names. */
    float liveModulationInput = 0.0f;

    /** Clears the filter states (the live input stays what the voice last wrote). */
    void clear() noexcept
    {
        noiseLowpass = previousWhite = 0.0;
        dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0.0;
    }
};

} // namespace velmor
