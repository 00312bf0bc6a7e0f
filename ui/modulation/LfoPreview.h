#pragma once

#include "engine/modulation/Lfo.h"
#include "ui/shell/visuals/ParameterReader.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <utility>

/** What the editor's LFO and vector pictures read of the modulation state,
    through a reader of frame values. Pure apart from the LFO they configure;
    message thread. */
namespace velmor::ui
{
/** Prepares a preview LFO so that `points` steps span two seconds of it: in
    Lorenz mode at points / 2 Hz with the given rate, otherwise at
    points / max(2 rate, 0.002) Hz with a rate of 1; sets the Lorenz mode and,
    from vectorState, the attractor's alternate start. */
void configurePreviewLfo (velmor::Lfo& lfo, int points, float rateHz, bool lorenz, bool vectorState);

/** An LFO's current rate in Hz from its rate and tempo-sync parameters (synced:
    tempo / 60 divided by the beats of the division). prefix is "lfo1".."lfo8". */
float effectiveLfoRateHz (const ParameterReader& value, const juce::String& prefix, double tempoBpm);

/** The LFO's custom curve: its point count (0..32) and per point x (never below
    the previous point's), y and curve, as the engine reads them. */
velmor::LfoCustomShape readLfoShapeParameters (const ParameterReader& value, const juce::String& prefix);

/** The parameters one LFO's rate and custom curve are read from, in the id form
    of the LFO's generation (LFOs 5-8 take the versioned ids). Id is a
    juce::String, or whatever a caller resolved the ids to once, so that a pass
    that runs at the timer rate builds no id strings. */
template <typename Id>
struct LfoPreviewInputs
{
    bool newer = false;
    Id tempoSync, syncDivision, rateV6, useRateHz2, rateHz2, rateHz;
    Id pointCount;
    std::array<Id, velmor::LfoCustomShape::maxPoints> pointX, pointY, pointCurve;

    /** The same inputs with every id passed through f. */
    template <typename F>
    auto map (F&& f) const
    {
        LfoPreviewInputs<decltype (f (std::declval<const Id&>()))> out;
        out.newer = newer;
        out.tempoSync = f (tempoSync);
        out.syncDivision = f (syncDivision);
        out.rateV6 = f (rateV6);
        out.useRateHz2 = f (useRateHz2);
        out.rateHz2 = f (rateHz2);
        out.rateHz = f (rateHz);
        out.pointCount = f (pointCount);
        for (size_t k = 0; k < pointX.size(); ++k)
        {
            out.pointX[k] = f (pointX[k]);
            out.pointY[k] = f (pointY[k]);
            out.pointCurve[k] = f (pointCurve[k]);
        }
        return out;
    }
};

/** The ids of the LFO with this prefix ("lfo1".."lfo8"). */
LfoPreviewInputs<juce::String> lfoPreviewIds (const juce::String& prefix);

/** The values the rate rule reads, and the rule itself. */
struct LfoRateValues
{
    bool newer = false;
    float tempoSync = 0, syncDivision = 0, rateV6 = 0, useRateHz2 = 0, rateHz2 = 0, rateHz = 0;
};
float lfoRateHzFrom (const LfoRateValues& values, double tempoBpm);

/** The custom-curve rule on the values of its 97 parameters. */
velmor::LfoCustomShape lfoShapeFrom (float pointCount,
                                     const std::array<float, velmor::LfoCustomShape::maxPoints>& xPercent,
                                     const std::array<float, velmor::LfoCustomShape::maxPoints>& yPercent,
                                     const std::array<float, velmor::LfoCustomShape::maxPoints>& curve);

/** effectiveLfoRateHz on inputs read by read (Id -> float). */
template <typename Id, typename Read>
float effectiveLfoRateHz (const LfoPreviewInputs<Id>& in, const Read& read, double tempoBpm)
{
    return lfoRateHzFrom ({ in.newer,
                            read (in.tempoSync),
                            read (in.syncDivision),
                            read (in.rateV6),
                            read (in.useRateHz2),
                            read (in.rateHz2),
                            read (in.rateHz) },
                          tempoBpm);
}

/** readLfoShapeParameters on inputs read by read (Id -> float). */
template <typename Id, typename Read>
velmor::LfoCustomShape readLfoShape (const LfoPreviewInputs<Id>& in, const Read& read)
{
    std::array<float, velmor::LfoCustomShape::maxPoints> x{}, y{}, curve{};
    for (size_t k = 0; k < x.size(); ++k)
    {
        x[k] = read (in.pointX[k]);
        y[k] = read (in.pointY[k]);
        curve[k] = read (in.pointCurve[k]);
    }
    return lfoShapeFrom (read (in.pointCount), x, y, curve);
}

/** The "uiLfoAnimation" preference of the state tree (missing: on). */
bool isLfoAnimationEnabled (const juce::ValueTree& state);

/** The effective vector position (0..1 each way): the factory scene's when one is
    mapped, else the active bank's own position when scenes keep their own, else
    "vectorX" and "vectorY". */
juce::Point<float> currentVectorPosition (const ParameterReader& value);

/** The parameters the effective vector position is read from (see
    currentVectorPosition), as ids or as what a caller resolved them to. */
template <typename Id>
struct VectorPositionInputs
{
    static constexpr int numFactoryScenes = 4, numBanks = 4;
    Id factoryMap, ownXY, bank, vectorX, vectorY;
    std::array<Id, numFactoryScenes> factoryX, factoryY; // factory scenes 1..4
    std::array<Id, numBanks> bankX, bankY;

    template <typename F>
    auto map (F&& f) const
    {
        VectorPositionInputs<decltype (f (std::declval<const Id&>()))> out;
        out.factoryMap = f (factoryMap);
        out.ownXY = f (ownXY);
        out.bank = f (bank);
        out.vectorX = f (vectorX);
        out.vectorY = f (vectorY);
        for (size_t i = 0; i < factoryX.size(); ++i)
        {
            out.factoryX[i] = f (factoryX[i]);
            out.factoryY[i] = f (factoryY[i]);
        }
        for (size_t i = 0; i < bankX.size(); ++i)
        {
            out.bankX[i] = f (bankX[i]);
            out.bankY[i] = f (bankY[i]);
        }
        return out;
    }
};

const VectorPositionInputs<juce::String>& vectorPositionIds();

/** currentVectorPosition on inputs read by read (Id -> float). A factory map
    beyond the four factory scenes names no parameters and reads as (0, 0). */
template <typename Id, typename Read>
juce::Point<float> currentVectorPosition (const VectorPositionInputs<Id>& in, const Read& read)
{
    const auto unit = [] (float v) { return juce::jlimit (0.0f, 1.0f, (std::isfinite (v) ? v : 0.0f) * 0.01f); };
    const auto truncated = [] (float v) { return std::isfinite (v) ? (int) v : 0; };
    if (const int factory = truncated (read (in.factoryMap)); factory > 0)
    {
        if (factory > (int) in.factoryX.size())
            return { 0.0f, 0.0f };
        return { unit (read (in.factoryX[(size_t) factory - 1])), unit (read (in.factoryY[(size_t) factory - 1])) };
    }
    if (read (in.ownXY) >= 0.5f)
    {
        const auto bank = (size_t) juce::jlimit (0, (int) in.bankX.size() - 1, truncated (read (in.bank)));
        return { unit (read (in.bankX[bank])), unit (read (in.bankY[bank])) };
    }
    return { unit (read (in.vectorX)), unit (read (in.vectorY)) };
}
} // namespace velmor::ui
