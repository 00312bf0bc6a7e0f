/*
 * Turns parameter values into what the LFO and vector pictures draw: a rate in Hz, a custom curve
 * and a position. The readers that take a prefix build the parameter ids and hand them, with the
 * reader, to the header's templates, which fetch the values and pass them to the plain rules
 * lfoRateHzFrom and lfoShapeFrom. A caller that has resolved the ids once can start at the
 * templates and skip the string work. Non-finite numbers are replaced before they are cast or
 * stored in a curve.
 */
#include "ui/modulation/LfoPreview.h"

#include "parameters/DivisionChoices.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int firstNewerLfo = 5;
constexpr float percent = 0.01f;
constexpr float secondsShown = 2.0f;
constexpr float slowestPreviewRate = 0.002f;

bool isOn (float value)
{
    return value >= 0.5f;
}

// Casting NaN or infinity to int is undefined, so both become 0; other values lose their fraction,
// 3.9 giving 3.
int truncated (float value)
{
    return std::isfinite (value) ? (int) value : 0;
}

// Goes by the digits at the end of the prefix: "lfo5" counts as newer, "lfo4" does not, and a
// prefix without digits reads as 0.
bool isNewerLfo (const juce::String& prefix)
{
    return prefix.getTrailingIntValue() >= firstNewerLfo;
}

float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

void configurePreviewLfo (velmor::Lfo& lfo, int points, float rateHz, bool lorenz, bool vectorState)
{
    const auto steps = (double) std::max (points, 1);
    if (lorenz)
    {
        lfo.prepare (steps / secondsShown);
        lfo.setRateHz (rateHz);
    }
    else
    {
        // With 200 points at 4 Hz this is 200 / 8 = 25 steps a second, so at a rate of 1 the 200
        // steps run through 8 cycles, as two seconds at 4 Hz would. The lower bound keeps the
        // divisor above zero when the rate is 0.
        lfo.prepare (steps / std::max (secondsShown * finiteOr (rateHz, 1.0f), slowestPreviewRate));
        lfo.setRateHz (1.0f);
    }
    lfo.setChaosMode (lorenz);
    lfo.alternateInitialState = vectorState;
}

LfoPreviewInputs<juce::String> lfoPreviewIds (const juce::String& prefix)
{
    LfoPreviewInputs<juce::String> ids;
    ids.newer = isNewerLfo (prefix);
    ids.tempoSync = prefix + (ids.newer ? "TempoSyncV7" : "TempoSync");
    ids.syncDivision = prefix + (ids.newer ? "SyncDivisionV7" : "SyncDivision");
    ids.rateV6 = prefix + "RateV6";
    ids.useRateHz2 = prefix + "UseRateHz2";
    ids.rateHz2 = prefix + "RateHz2";
    ids.rateHz = prefix + "RateHz";
    // The suffix follows the point number: point 1 of "lfo2" is "lfo2CustomX1V2", that of "lfo6"
    // is "lfo6X1V6".
    const auto pointPrefix = ids.newer ? prefix : prefix + "Custom";
    const juce::String suffix = ids.newer ? "V6" : "V2";
    ids.pointCount = pointPrefix + "Count" + suffix;
    for (size_t k = 0; k < ids.pointX.size(); ++k)
    {
        const auto number = juce::String ((int) k + 1);
        ids.pointX[k] = pointPrefix + "X" + number + suffix;
        ids.pointY[k] = pointPrefix + "Y" + number + suffix;
        ids.pointCurve[k] = pointPrefix + "Curve" + number + suffix;
    }
    return ids;
}

float lfoRateHzFrom (const LfoRateValues& v, double tempoBpm)
{
    if (isOn (v.tempoSync))
    {
        const auto division = juce::jlimit (0, 32, truncated (v.syncDivision));
        // The floor keeps the division below finite. At 120 BPM a division of half a beat gives 2
        // / 0.5 = 4 Hz.
        const auto beats = std::max (velmor::noteDivisionToBeats (division), 1.0e-3f);
        const auto tempo = std::isfinite (tempoBpm) && tempoBpm > 0.0 ? tempoBpm : 120.0;
        return (float) (tempo / 60.0) / beats;
    }
    // Newer LFOs read one rate parameter, held to 0.001..100 Hz; the older ones choose between two
    // and are only kept from going negative, so they can stand still at 0.
    if (v.newer)
        return std::clamp (finiteOr (v.rateV6, 1.0f), 0.001f, 100.0f);
    const auto rate = isOn (v.useRateHz2) ? v.rateHz2 : v.rateHz;
    return std::max (finiteOr (rate, 1.0f), 0.0f);
}

velmor::LfoCustomShape lfoShapeFrom (float pointCount,
                                     const std::array<float, velmor::LfoCustomShape::maxPoints>& xPercent,
                                     const std::array<float, velmor::LfoCustomShape::maxPoints>& yPercent,
                                     const std::array<float, velmor::LfoCustomShape::maxPoints>& curve)
{
    velmor::LfoCustomShape shape;
    shape.pointCount = juce::jlimit (0, velmor::LfoCustomShape::maxPoints, truncated (pointCount));
    float runningX = 0.0f;
    for (size_t k = 0; k < xPercent.size(); ++k)
    {
        // The running maximum keeps the phases in ascending order: x values of 0, 50 and 30
        // percent become 0, 0.5 and 0.5. Slots past pointCount are filled as well.
        runningX = std::max (runningX, finiteOr (xPercent[k], 0.0f) * percent);
        shape.pointPhase[k] = runningX;
        shape.pointValue[k] = finiteOr (yPercent[k], 0.0f) * percent;
        shape.pointCurve[k] = finiteOr (curve[k], 0.0f);
    }
    return shape;
}

float effectiveLfoRateHz (const ParameterReader& value, const juce::String& prefix, double tempoBpm)
{
    return effectiveLfoRateHz (lfoPreviewIds (prefix), value, tempoBpm);
}

velmor::LfoCustomShape readLfoShapeParameters (const ParameterReader& value, const juce::String& prefix)
{
    return readLfoShape (lfoPreviewIds (prefix), value);
}

bool isLfoAnimationEnabled (const juce::ValueTree& state)
{
    static const juce::Identifier lfoAnimation{ "uiLfoAnimation" };
    return state.hasProperty (lfoAnimation) ? (bool) state.getProperty (lfoAnimation) : true;
}

const VectorPositionInputs<juce::String>& vectorPositionIds()
{
    // Built on the first call and kept, so the returned reference stays valid. Factory scenes
    // count from 1 in their ids ("sceneFactory1X"), bank positions from 0 ("scenePosition0X").
    static const auto ids = []
    {
        VectorPositionInputs<juce::String> ids;
        ids.factoryMap = "sceneFactoryMap";
        ids.ownXY = "sceneOwnXY";
        ids.bank = "homeSceneBank";
        ids.vectorX = "vectorX";
        ids.vectorY = "vectorY";
        for (size_t i = 0; i < ids.factoryX.size(); ++i)
        {
            const auto name = "sceneFactory" + juce::String ((int) i + 1);
            ids.factoryX[i] = name + "X";
            ids.factoryY[i] = name + "Y";
        }
        for (size_t i = 0; i < ids.bankX.size(); ++i)
        {
            const auto name = "scenePosition" + juce::String ((int) i);
            ids.bankX[i] = name + "X";
            ids.bankY[i] = name + "Y";
        }
        return ids;
    }();
    return ids;
}

juce::Point<float> currentVectorPosition (const ParameterReader& value)
{
    return currentVectorPosition (vectorPositionIds(), value);
}
} // namespace velmor::ui
