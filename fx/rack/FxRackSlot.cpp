/*
 * Clears the state held by one rack slot, connects and releases the clean delay's memory, and
 * computes memoryless waveshaping for one sample. Releasing the delay lines happens at once, while
 * attaching them may fail and be tried again until a block is published. One reset works by effect
 * type, the other across the processor stages.
 */
#include "fx/rack/FxRackSlot.h"

#include "engine/snapshot/FxRackConfiguration.h"
#include "fx/rack/dsp/ShaperTable.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{
constexpr int tubeProcessor = 2;
constexpr int softClipProcessor = 3;
constexpr int hardClipProcessor = 4;
constexpr float hardClipLimit = 0.8333333f;

} // namespace

void FxRackSlot::resetForType (int32_t type) noexcept
{
    if (type >= 0 && type < typeCount)
        typeSeen[(size_t) type] = false;

    if (type == 11)
        quorrel.reset();
    else if (type == 12)
        kettrix.reset();
    else if (type == 13)
        duskel.reset();
    else if (type == 33)
    {
        for (auto& unit : filter)
            unit.reset();
        keyPitch = 0.0f;
    }
    else if (type > 13 && type != 32)
    {
        // Reached for types from 14 up, except 32 and 33; types 0 to 10 and 32 clear no stage
        // here.
        engine.reset();
    }
}

void FxRackSlot::setDelayLinesWanted (bool shouldHold) noexcept
{
    // The delay must drop its pointers before setWanted gives up the block, or it could still
    // point into memory that may be freed.
    if (!shouldHold && delay.leftLine != nullptr)
        delay.prepareOn (delay.sampleRate, nullptr);
    delayLines.setWanted (shouldHold);
    if (shouldHold)
        attachDelayLines();
}

bool FxRackSlot::attachDelayLines() noexcept
{
    if (delay.leftLine != nullptr)
        return true;
    if (!delayLines.isWanted() || delayLines.published() == nullptr)
        return false;
    std::byte* const base = delayLines.acquire();
    if (base == nullptr)
        return false;
    // The block comes from operator new[], aligned for floats.
    delay.prepareOn (delay.sampleRate, reinterpret_cast<float*> (base));
    return true;
}

void FxRackSlot::clearProcessorStates() noexcept
{
    delay.leftTone.clearStates();
    delay.rightTone.clearStates();
    drive.clearState();
    for (auto& unit : filter)
        unit.reset();
    for (auto& biquad : eq)
        biquad.clearStates();
    for (auto& channel : diffuserState)
        channel.fill (0.0f);
    oversampler.fill (HalfbandOversampler2x{});
    shaperDcState.fill (0.0);
}

float FxRackSlot::shapeSample (const FxSlotConfig& config, float x, float d) const noexcept
{
    if (config.shaperType == 0)
    {
        switch (config.processor)
        {
            case tubeProcessor:
                // The 0.99 keeps the divisor at 0.01 or more for d up to 1. At d = 1, x = 1 gives
                // 0.5 / 0.61, about 0.82; at d = 0 the curve is a plain gain of 0.5.
                return x * 0.5f / (std::abs (x) * 0.6f * d + 1.0f - 0.99f * d);
            case softClipProcessor:
                return 0.97f * std::tanh ((1.585f * d * d + 0.515f) * x);
            case hardClipProcessor:
            {
                const float d8 = std::pow (d, 8.0f);
                // The gain runs from 0.5 at d = 0 to 2.5 at d = 1, where clipping starts at |x| =
                // 0.333.
                return std::clamp ((1.5f * d8 + 0.5f * d + 0.5f) * x, -hardClipLimit, hardClipLimit);
            }
            default:
                return x;
        }
    }

    if (config.shaperType <= kShaperCurveCount)
        return lookupShaperCurve (config.shaperType, x, d);
    return x;
}

} // namespace velmor
