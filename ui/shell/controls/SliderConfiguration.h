#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmor::ui
{
/** Range shaping for a slider bound to a parameter. Each replaces the slider's
    normalisable range (only the relation of knob position and value; the
    parameter's own mapping is untouched), so the last call wins. Page builders
    call them after the attachment, in the order: attachment (which applies the
    precision travel), configureSliderForParameter, configureLevelInteraction.
    Message thread only. */

/** The family's accent role, and for envelope times and LFO delays, slews and rates
    whose range contains the family's centre (250 ms, 10 ms, 1 Hz) a skew that puts
    the centre at mid travel; a release time also gets its tooltip. */
void configureSliderForParameter (juce::Slider& slider, const juce::String& parameterId);

/** For the oscillator, sub and noise levels (dB): a travel linear in 10^(dB / 40),
    which spreads the upper part of the range over most of the knob. */
void configureLevelInteraction (juce::Slider& slider, juce::StringRef parameterId);

/** For a rotary slider on a linear range: a travel fine near a centre value and
    logarithmic far from it (an asinh mapping), for wide Hz and ms ranges and a few
    vector controls. Sets velmorPrecisionTravel when it installs the mapping. */
void configurePrecisionTravel (juce::Slider& slider, const juce::String& parameterId, const juce::String& unit);

/** The centre and width of the precision travel for an id, unit and range, when one applies. */
struct PrecisionTravel
{
    double centre = 0.0, width = 0.0;
};
std::optional<PrecisionTravel>
precisionTravelFor (const juce::String& parameterId, const juce::String& unit, double start, double end);
} // namespace velmor::ui
