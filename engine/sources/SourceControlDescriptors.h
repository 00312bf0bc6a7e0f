#pragma once

#include "engine/sources/SourceControlTables.h"

#include <bit>
#include <cstdint>
#include <string>

namespace velmor
{

/** One row of the Wave Circuit or partial-structure control table. */
using SourceControlDescriptor = SourceControlSpec;

/** The 40 Wave Circuit rows and the 38 partial-structure rows, under the
    names the sound sources use. Control k of a source is element k - 1. */
inline constexpr const auto& waveCircuitControlTable = waveCircuitControls;
inline constexpr const auto& partialStructureControlTable = partialStructureControls;

/** Zero-based indices of the Wave Circuit controls that the unit and the
    Lumen wavetable state read by name. */
enum class WaveCircuitControl : int
{
    phaseSkew = 0,
    freqMod = 3,
    modRatio = 4,
    modHz = 5,
    modTuning = 6,
    modCoarse = 7,
    modFine = 8,
    modWave = 11,
    modType = 12,
    sourceLevel = 14,
    keyFollow = 15,
    mixerLevel = 16,
    modLevel = 17,
    tuneOffset = 19,
    fmRange = 21,
    modRandom = 23,
    noiseMod = 24,
    noiseLevel = 26,
    linkPhase = 28,
    dcCut = 31,
    modReset = 32,
    modInput = 38,
};

constexpr int waveCircuitIndex (WaveCircuitControl control) noexcept
{
    return static_cast<int> (control);
}

/** The control clamp: an infinite or NaN value takes the row's default, any
    other value is clamped to the row's range (lower bound first). The step is
    not applied. Real-time safe. */
constexpr float sanitiseSourceControl (float value, const SourceControlDescriptor& row) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    if ((std::bit_cast<uint32_t> (value) & exponentMask) == exponentMask)
        return row.defaultValue;
    if (value < row.minimum)
        return row.minimum;
    if (value > row.maximum)
        return row.maximum;
    return value;
}

/** Parameter ids of the design switches and controls of source 1..4; control
    numbers count from 1. Message thread (they build strings). */
inline std::string waveCircuitSwitchId (int source)
{
    return "osc" + std::to_string (source) + "WaveCircuitV19";
}

inline std::string partialStructureSwitchId (int source)
{
    return "osc" + std::to_string (source) + "PartialStructureV19";
}

inline std::string waveCircuitControlId (int source, int control)
{
    return "osc" + std::to_string (source) + "WaveCircuitP" + std::to_string (control) + "V19";
}

inline std::string partialStructureControlId (int source, int control)
{
    return "osc" + std::to_string (source) + "PartialStructureP" + std::to_string (control) + "V19";
}

} // namespace velmor
