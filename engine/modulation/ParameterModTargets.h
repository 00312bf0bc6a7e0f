#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmor
{

/** How an offset of -1..1 moves a modulated value (see mapModulatedValue). */
enum class ModLaw : int32_t
{
    linear = 0,
    octaves = 1,
    rounded = 2,
    curve8 = 3,
    curveMinus5 = 4,
    ratio = 5,
    curve6 = 6,
};

/** Which part of the instrument a modulated value belongs to. */
enum class ModTargetScope : int32_t
{
    voice = 0,
    engine = 1,
    lfo1 = 2,  ///< lfo1..lfo4 = 2..5
    mseg1 = 6, ///< mseg1..mseg4 = 6..9
};

/** One parameter modulation target: the snapshot value that destination
    93 + row moves, and how. Bounds and range are in snapshot units; scale is
    snapshot units per parameter unit. Constant data, read by any thread. */
struct ParameterModTarget
{
    static constexpr size_t maxIdLength = 47;

    std::array<char, maxIdLength + 1> parameterIdText{};
    float minimum = 0.0f;
    float maximum = 0.0f;
    float range = 0.0f;
    float scale = 1.0f;
    ModLaw law = ModLaw::linear;
    int32_t scope = 0;           ///< a ModTargetScope value
    int32_t requiredEngine = -1; ///< the source engine (0..13) the row needs, or -1
    int32_t reserved = 0;

    std::string_view parameterId() const noexcept { return parameterIdText.data(); }
};

static constexpr int parameterModTargetCount = 1934;
static constexpr int firstParameterModDestination = 93;

/** The 1,934 targets, indexed by row (destination id minus 93). Built when
    the program starts; never searched by id. */
const std::array<ParameterModTarget, parameterModTargetCount>& parameterModTargets() noexcept;

/** True for the nine rows that name int32 snapshot fields (543, 545..550, 1676, 1707). */
bool isIntegerModTarget (int row) noexcept;

} // namespace velmor
