/*
 * Turns a plain value into a host-visible parameter write and skips it when the parameter already
 * holds that value. Each entry point reads the current value, compares it in its own domain, and
 * passes a real change to one shared helper that wraps the notification in a gesture.
 */
#include "processor/ParameterWritePath.h"

#include <cmath>

namespace velmor
{

namespace
{

constexpr float normalisedTolerance = 1.0e-6f;
constexpr float plainTolerance = 0.001f;
constexpr float integerCodedSpan = 1.0e6f;

// With a span of 2,000,000, one step is 5e-7 in normalised terms, which the ordinary tolerance
// would treat as no change.
bool isIntegerCoded (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return dynamic_cast<const juce::AudioParameterFloat*> (&parameter) != nullptr && range.interval == 1.0f
           && range.end - range.start > integerCodedSpan;
}

void writeWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

} // namespace

bool writeParameterIfChanged (juce::RangedAudioParameter& parameter, float plainValue)
{
    const float normalised = parameter.convertTo0to1 (plainValue);
    const float current = parameter.getValue();
    const bool unchanged = isIntegerCoded (parameter) ? current == normalised
                                                      : std::abs (current - normalised) < normalisedTolerance;
    if (unchanged)
        return false;

    writeWithGesture (parameter, normalised);
    return true;
}

bool writeParameterPlainIfChanged (juce::RangedAudioParameter& parameter, float plainValue)
{
    const float currentPlain = parameter.convertFrom0to1 (parameter.getValue());

    if (std::abs (currentPlain - plainValue) <= plainTolerance)
        return false;

    // The comparison is in plain units but the host takes normalised values, so conversion waits
    // until a write is certain.
    writeWithGesture (parameter, parameter.convertTo0to1 (plainValue));
    return true;
}

} // namespace velmor
