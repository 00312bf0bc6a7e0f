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

int truncated (float value)
{
    return std::isfinite (value) ? (int) value : 0;
}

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
        lfo.prepare (steps / std::max (secondsShown * finiteOr (rateHz, 1.0f), slowestPreviewRate));
        lfo.setRateHz (1.0f);
    }
    lfo.setChaosMode (lorenz);
    lfo.alternateInitialState = vectorState;
}

float effectiveLfoRateHz (const ParameterReader& value, const juce::String& prefix, double tempoBpm)
{
    const bool newer = isNewerLfo (prefix);
    const bool synced = isOn (value (prefix + (newer ? "TempoSyncV7" : "TempoSync")));
    if (synced)
    {
        const auto division = juce::jlimit (0, 32, truncated (value (prefix + (newer ? "SyncDivisionV7" : "SyncDivision"))));
        const auto beats = std::max (velmor::noteDivisionToBeats (division), 1.0e-3f);
        const auto tempo = std::isfinite (tempoBpm) && tempoBpm > 0.0 ? tempoBpm : 120.0;
        return (float) (tempo / 60.0) / beats;
    }
    if (newer)
        return std::clamp (finiteOr (value (prefix + "RateV6"), 1.0f), 0.001f, 100.0f);
    const auto rate = isOn (value (prefix + "UseRateHz2")) ? value (prefix + "RateHz2") : value (prefix + "RateHz");
    return std::max (finiteOr (rate, 1.0f), 0.0f);
}

velmor::LfoCustomShape readLfoShapeParameters (const ParameterReader& value, const juce::String& prefix)
{
    const bool newer = isNewerLfo (prefix);
    const auto pointPrefix = newer ? prefix : prefix + "Custom";
    const juce::String suffix = newer ? "V6" : "V2";
    velmor::LfoCustomShape shape;
    shape.pointCount = juce::jlimit (0, velmor::LfoCustomShape::maxPoints, truncated (value (pointPrefix + "Count" + suffix)));
    float runningX = 0.0f;
    for (int k = 0; k < velmor::LfoCustomShape::maxPoints; ++k)
    {
        const auto number = juce::String (k + 1);
        const float x = finiteOr (value (pointPrefix + "X" + number + suffix), 0.0f) * percent;
        runningX = std::max (runningX, x);
        shape.pointPhase[(size_t) k] = runningX;
        shape.pointValue[(size_t) k] = finiteOr (value (pointPrefix + "Y" + number + suffix), 0.0f) * percent;
        shape.pointCurve[(size_t) k] = finiteOr (value (pointPrefix + "Curve" + number + suffix), 0.0f);
    }
    return shape;
}

bool isLfoAnimationEnabled (const juce::ValueTree& state)
{
    static const juce::Identifier lfoAnimation{ "uiLfoAnimation" };
    return state.hasProperty (lfoAnimation) ? (bool) state.getProperty (lfoAnimation) : true;
}

juce::Point<float> currentVectorPosition (const ParameterReader& value)
{
    const auto unit = [] (float v) { return std::clamp (finiteOr (v, 0.0f) * percent, 0.0f, 1.0f); };
    if (const int factory = truncated (value ("sceneFactoryMap")); factory > 0)
    {
        const auto name = "sceneFactory" + juce::String (factory);
        return { unit (value (name + "X")), unit (value (name + "Y")) };
    }
    if (isOn (value ("sceneOwnXY")))
    {
        const auto bank = juce::String (juce::jlimit (0, 3, truncated (value ("homeSceneBank"))));
        return { unit (value ("scenePosition" + bank + "X")), unit (value ("scenePosition" + bank + "Y")) };
    }
    return { unit (value ("vectorX")), unit (value ("vectorY")) };
}
} // namespace velmor::ui
