#pragma once

#include "engine/modulation/ParameterModOffsets.h"
#include "engine/modulation/ParameterModTargets.h"

#include <cstdint>

namespace velmor
{

/** The groups of voice state that a routed parameter destination makes the
    control-rate update re-derive. A destination's classes follow from its
    row of the parameter destination table (id text, group, source engine);
    one id can belong to several classes. */
enum class VoiceModClass : uint32_t
{
    dnaLevels = 0,        ///< source gains, FM and ring amounts through the scene
    dnaMotion = 1,        ///< the motion ramp
    nebulaCloud = 2,      ///< the grain-cloud amount ramp and cloud settings
    ampEnvelope = 3,      ///< envelope settings and velocity amounts
    voiceModulators = 4,  ///< per-voice LFO and MSEG settings
    sourceModel = 5,      ///< the units' model settings
    phaseOffsets = 6,     ///< the unison phase offsets
    outputGain = 7,       ///< the output gain ramp
    excitationStages = 8, ///< the two excitation stages
};

static constexpr int voiceModClassCount = 9;

/** The bit of one class in a class mask. */
constexpr uint32_t voiceModClassBit (VoiceModClass modClass) noexcept
{
    return 1u << static_cast<uint32_t> (modClass);
}

constexpr bool hasVoiceModClass (uint32_t mask, VoiceModClass modClass) noexcept
{
    return (mask & voiceModClassBit (modClass)) != 0;
}

/** The class mask of one destination row. Compares strings: call it only
    when the set of routed destinations changes. */
uint32_t classifyModTarget (const ParameterModTarget& target) noexcept;

/** The OR of the classes of every entry of a route output; rows outside the
    table count as no class. */
uint32_t classifyRouteOutput (const ParameterModOffsets& output) noexcept;

} // namespace velmor
