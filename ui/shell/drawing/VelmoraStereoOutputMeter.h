#pragma once

#include "ui/shell/drawing/OutputMeterState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
struct ThemePalette;

/** Fills a meter bar up to a level in dB: the palette's four meter colours
    along the scale, in segments when the palette asks for them. */
void drawMeterBar (juce::Graphics& g, juce::Rectangle<float> bar, float levelDb, const ThemePalette& palette);
} // namespace velmor::ui

/** The header's stereo sample-peak meter: two bars with peak markers,
    overload dots and the louder channel's readout. Owns its meter state; the
    editor's readout refresh feeds it every timer tick. A click, or Return or
    Space while focused, clears the overload indicators. Message thread. */
class VelmoraStereoOutputMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Where the bars start and how much narrower than the meter they are. */
    static constexpr int barStartX = 18;
    static constexpr int barInset = 30;
    static constexpr int leftRowY = 15;
    static constexpr int rightRowY = 26;
    static constexpr int barHeight = 6;

    VelmoraStereoOutputMeter();

    velmor::ui::OutputMeterState& getState() noexcept { return state; }
    const velmor::ui::OutputMeterState& getState() const noexcept { return state; }

    /** The text the readout area shows now ("OVER" while an overload is lit). */
    juce::String getReadoutText() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void clearOverload();

    velmor::ui::OutputMeterState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraStereoOutputMeter)
};
