#pragma once

#include "engine/snapshot/FxRackConfiguration.h"
#include "engine/snapshot/SynthParameterBlock.h"

#include <cstddef>

namespace velmor
{

struct SceneState;

/** The per-block copy of every parameter value that the engine and the voices
    read: the synth block, compared byte for byte to detect changes, then the FX
    rack configuration.

    The processor default-constructs one on the audio thread for every block in
    which parameters changed, fills it, and hands it to the engine, which copies
    it. Construction and copying allocate nothing; copying shares the impulse
    responses of the FX slots (their reference counts change, nothing else). */
struct EngineParameterSnapshot
{
    SynthParameterBlock synth;
    FxRackConfiguration fxRack;

    EngineParameterSnapshot() noexcept = default;
    EngineParameterSnapshot (const EngineParameterSnapshot& other) noexcept : fxRack (other.fxRack)
    {
        SynthParameterBlock::copyBytes (synth, other.synth);
    }

    EngineParameterSnapshot& operator= (const EngineParameterSnapshot& other) noexcept
    {
        if (this != &other)
        {
            SynthParameterBlock::copyBytes (synth, other.synth);
            fxRack = other.fxRack;
        }
        return *this;
    }

    /** Writes a scene state's values and setup back into the synth block (every
        field but the motion switch, the edge mode and the FX values). */
    void setSceneState (const SceneState& state) noexcept;

    /** Writes a scene state's FX values back: the fixed chain's drive, delay,
        reverb and chorus mix, and each slot's type, mix and distortion drive. */
    void setSceneFxValues (const SceneState& state) noexcept;

    /** The current value of a scene target in its table units: levels and
        drives in dB (a gain of 0 reads -100 dB), attack and release in ms;
        the pitch, off and unknown codes read 0. */
    float sceneTargetValue (int code) const noexcept;

    /** True when filters 3 and 4 are cascaded after filters 1 and 2, or when any
        source is routed to them by either of its two route switches. */
    bool usesFilters34() const noexcept
    {
        const auto& routing = synth.filterRouting;
        if (routing.filter34Input)
            return true;

        for (size_t source = 0; source < 4; ++source)
            if (routing.sourceFilter34Routes[source] != 0 || routing.bothFilters34[source])
                return true;

        return false;
    }
};

} // namespace velmor
