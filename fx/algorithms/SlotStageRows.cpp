/*
 * Turns flat arrays of control values into the settings structs of two effect blocks. Each
 * function reads its rows through the index constants of its own namespace, scales them to the
 * block's units and returns a fresh struct, keeping no state between calls. Values are not
 * range-checked here, so the caller supplies a complete array with values already in range.
 */
#include "fx/algorithms/SlotStageRows.h"

#include <cstddef>

namespace velmor
{

namespace
{
constexpr float kSwitchOn = 0.5f;

/** Design samples of the tank at 29761 Hz per millisecond. */
constexpr float kTankSamplesPerMs = 29.761f;
constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

namespace tank
{
constexpr int predelay = 0, decay = 1, damping = 2, highCut = 3, lowCut = 4, size = 5, width = 6, motionDepth = 7,
              motionRate = 8, motionPhase = 9, stereoPhase = 10, motionOffset = 11, rightRate = 12;
}
namespace bands
{
// Band rows fill 0..14, so the shared rows start at 15; another row per band would shift every
// index from `amount` on.
constexpr int firstBandRow = 0, rowsPerBand = 5, amount = 15, lowMid = 16, midHigh = 17, attack = 18, release = 19,
              input = 20, output = 21, lowBand = 22, highBand = 23, knee = 24;
}
} // namespace

DiffusionTankSettings diffusionTankSettingsFromRows (const float* v, bool midSide) noexcept
{
    DiffusionTankSettings s;
    s.predelayMs = v[tank::predelay];
    s.decay = v[tank::decay] * 0.01f;
    s.damping = v[tank::damping] * 0.01f;
    s.highCutHz = v[tank::highCut];
    s.lowCutHz = v[tank::lowCut];
    s.size = v[tank::size];
    s.width = v[tank::width] * 0.01f;
    s.motionDepthSeconds = v[tank::motionDepth] * 0.001f;
    s.motionRateHz = v[tank::motionRate];
    // The row is in milliseconds: 2 ms becomes 59.522 design samples.
    s.motionOffset = v[tank::motionOffset] * kTankSamplesPerMs;
    s.motionPhase = v[tank::motionPhase] * kRadiansPerDegree;
    s.stereoPhase = v[tank::stereoPhase] * kRadiansPerDegree;
    s.rightRate = v[tank::rightRate];
    s.midSideLaw = midSide;
    return s;
}

UpDownBandsSettings upDownBandsSettingsFromRows (const float* v, float slotMix, bool parallel) noexcept
{
    UpDownBandsSettings s;
    for (std::size_t b = 0; b < s.bands.size(); ++b)
    {
        const float* row = v + bands::firstBandRow + bands::rowsPerBand * static_cast<int> (b);
        // Filled by position, so row order within a band must match the member order; band 2 reads
        // rows 10..14.
        s.bands[b] = { row[0], row[1], row[2], row[3], row[4] };
    }
    // 50 % at a slot mix of 0.5 gives 0.25.
    s.amount = v[bands::amount] * 0.01f * slotMix;
    s.lowMidHz = v[bands::lowMid];
    s.midHighHz = v[bands::midHigh];
    s.attackMs = v[bands::attack];
    s.releaseMs = v[bands::release];
    s.inputDb = v[bands::input];
    s.outputDb = v[bands::output];
    s.kneeDb = v[bands::knee];
    // Switches arrive as floats; exactly 0.5 counts as on.
    s.lowBand = v[bands::lowBand] >= kSwitchOn;
    s.highBand = v[bands::highBand] >= kSwitchOn;
    s.parallel = parallel;
    return s;
}

} // namespace velmor
