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

void jumpSmoothers (auto& smoothers, std::initializer_list<float> values) noexcept
{
    size_t i = 0;
    for (const float value : values)
        smoothers[i++].jumpTo (value);
}
} // namespace

void FxRackSlot::resetForType (int32_t type) noexcept
{
    if (type >= 0 && type < typeCount)
        typeSeen[(size_t) type] = false;

    if (type == 11)
    {
        const auto& v = quorrel.values;
        quorrel.clear();
        jumpSmoothers (quorrel.smoothers,
                       { v.amount,
                         std::log2 (std::clamp (v.bodyHz, 40.0f, 8000.0f)),
                         v.bite,
                         v.coupling,
                         v.keepLow ? 1.0f : 0.0f,
                         static_cast<float> (v.character),
                         v.quality ? 1.0f : 0.0f });
        quorrel.coefficientCounter = 0;
        quorrel.updateCoefficients (v.amount, quorrel.smoothers[1].current);
    }
    else if (type == 12)
    {
        const auto& v = kettrix.values;
        kettrix.clear();
        jumpSmoothers (kettrix.smoothers,
                       { v.metal,
                         std::log2 (std::clamp (v.toneHz, 80.0f, 5000.0f)),
                         v.attack,
                         v.raw,
                         v.keepLow ? 1.0f : 0.0f,
                         v.quality ? 1.0f : 0.0f });
        kettrix.updateBands (v.toneHz, v.quality ? 1.0f : 0.0f);
    }
    else if (type == 13)
    {
        const auto& v = duskel.values;
        duskel.clear();
        jumpSmoothers (duskel.smoothers,
                       { v.heat,
                         v.body,
                         v.pressure,
                         std::log2 (std::clamp (v.toneHz, 400.0f, 18000.0f)),
                         v.keepLow ? 1.0f : 0.0f,
                         v.mode ? 1.0f : 0.0f });
    }
    else if (type == 33)
    {
        for (auto& unit : filter)
            unit.reset();
        keyPitch = 0.0f;
    }
    else if (type > 13 && type != 32)
    {
        engine.reset();
    }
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
                return x * 0.5f / (std::abs (x) * 0.6f * d + 1.0f - 0.99f * d);
            case softClipProcessor:
                return 0.97f * std::tanh ((1.585f * d * d + 0.515f) * x);
            case hardClipProcessor:
            {
                const float d8 = std::pow (d, 8.0f);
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
