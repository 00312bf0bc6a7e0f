#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** A rotary knob for one parameter, with its value text below and a unit suffix. */
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();

    /** Sets the value suffix (" %", " ms" ...; empty for a plain count). */
    void setUnitSuffix (const juce::String& suffix);
};
} // namespace velmor::ui
