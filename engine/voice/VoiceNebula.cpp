#include "engine/voice/Voice.h"

#include "engine/voice/NebulaCloudRun.h"
#include "engine/voice/SourceShaping.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int lastPlainSlotType = 12; ///< slot types above this saturate and shape the layer cloud

} // namespace

LayeredSetView Voice::layeredSetOf (int) const noexcept
{
    // No source carries a layered sample or partial set yet: every view is empty.
    return {};
}

bool Voice::renderNebulaCloud (int source, std::array<float, 2>& pair) noexcept
{
    const auto s = static_cast<size_t> (source);
    auto& cloud = nebulaStates[s];
    const float basePan = cloudBasePan (ramps.sourcePans[s].current);

    if (hasSpectralFrames[s])
    {
        cloud.renderLayers (layeredSetOf (source), basePan, pair[0], pair[1]);
        const auto& types = params.synth.voiceExtras.warpSlotTypes[s];
        if (types[0] > lastPlainSlotType || types[1] > lastPlainSlotType)
        {
            const float rest = shapeTwoStage (source, 0.0f);
            pair = { shapeTwoStage (source, pair[0]) - rest, shapeTwoStage (source, pair[1]) - rest };
        }
    }
    else
    {
        const auto& unit = sourceUnits (source)[0];
        if (unit.bank == nullptr)
            return false;
        cloud.renderWavetable (*unit.bank, unit.frequency, frame.sources[s].position, basePan, pair[0], pair[1]);
    }

    // The source's shaper blend, as the source itself is shaped.
    const float blend = frame.sources[s].blend;
    const std::array<float, 4> weights{ ramps.sculptWeights[0].current,
                                        ramps.sculptWeights[1].current,
                                        ramps.sculptWeights[2].current,
                                        ramps.sculptWeights[3].current };
    if (cloudShaped (blend, weights))
        pair = { shapeSample (pair[0], weights, blend), shapeSample (pair[1], weights, blend) };
    return true;
}

} // namespace velmor
