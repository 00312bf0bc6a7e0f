#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Edits an LFO's custom curve points ("lfo1".."lfo8") by mouse: a click adds a
    point, a drag moves one, a shift-click removes an interior one. Each edit
    is one change gesture per parameter it writes. Its creator sets its size.
    Message thread. */
class VelmoraLfoCurveEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int maximumPoints = 32;

    /** With transferShape set, the prefix names a shared transfer shape
        ("modTransfer1".."modTransfer16") and its point parameters are edited. */
    VelmoraLfoCurveEditor (juce::AudioProcessorValueTreeState& parameters,
                           const juce::String& lfoPrefix,
                           bool transferShape = false);

    /** The curve's points in 0..1 (x phase, y level), as stored. */
    juce::Array<juce::Point<float>> readPoints() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    juce::String pointId (const char* field, int point) const;
    juce::String countId() const;
    void writePoints (const juce::Array<juce::Point<float>>& points);
    juce::Point<float> toUnit (juce::Point<float> position) const;
    juce::Point<float> toLocal (juce::Point<float> unit) const;

    juce::AudioProcessorValueTreeState& state;
    juce::String prefix;
    bool newer = false;
    bool transfer = false;
    int draggedPoint = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraLfoCurveEditor)
};
