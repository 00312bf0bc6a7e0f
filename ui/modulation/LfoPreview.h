#pragma once

#include "engine/modulation/Lfo.h"
#include "ui/shell/visuals/ParameterReader.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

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

/** The "uiLfoAnimation" preference of the state tree (missing: on). */
bool isLfoAnimationEnabled (const juce::ValueTree& state);

/** The effective vector position (0..1 each way): the factory scene's when one is
    mapped, else the active bank's own position when scenes keep their own, else
    "vectorX" and "vectorY". */
juce::Point<float> currentVectorPosition (const ParameterReader& value);
} // namespace velmor::ui
