/*
 * Writes plugin parameters as tab-separated text, one line each. layoutDump picks a stretch of the
 * parameter list and numbers it, and layoutDumpLine finds the concrete JUCE type of one parameter
 * by casts to decide how its range and default are printed. Only choices fill the last column;
 * other kinds leave it empty.
 */
#include "parameters/ParameterDump.h"

#include <cstdio>

namespace velmor
{

namespace
{

juce::String exact (double value)
{
    char text[40];
    // Nine significant digits tell any two different finite floats apart; 0.1f prints as
    // 0.100000001.
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

juce::String describeRange (const juce::NormalisableRange<float>& range)
{
    return exact (range.start) + ".." + exact (range.end) + " step " + exact (range.interval) + " skew "
           + exact (range.skew) + (range.symmetricSkew ? " symmetric" : "");
}

} // namespace

juce::String layoutDumpLine (const juce::RangedAudioParameter& parameter)
{
    juce::String kind, range, defaultText, extra;
    const float defaultPlain = parameter.convertFrom0to1 (parameter.getDefaultValue());

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        kind = "choice";
        range = juce::String (choice->choices.size()) + " items";
        defaultText = juce::String (juce::roundToInt (defaultPlain));
        extra = choice->choices.joinIntoString ("|");
    }
    else if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        kind = "bool";
        range = "0..1";
        defaultText = parameter.getDefaultValue() >= 0.5f ? "true" : "false";
    }
    else if (auto* integer = dynamic_cast<const juce::AudioParameterInt*> (&parameter))
    {
        kind = "int";
        range = juce::String (integer->getRange().getStart()) + ".." + juce::String (integer->getRange().getEnd());
        defaultText = juce::String (juce::roundToInt (defaultPlain));
    }
    else
    {
        // Any type not matched above lands here, so "float" can also stand for another ranged
        // parameter class.
        kind = "float";
        range = describeRange (parameter.getNormalisableRange());
        defaultText = exact (defaultPlain);
    }

    // Joined to the kind with a space, not a tab, so the column count stays the same.
    if (! parameter.isAutomatable())
        kind << " notAutomatable";

    return parameter.getParameterID() + "\t" + parameter.getName (1024) + "\t" + kind + "\t" + range + "\t" + defaultText
           + "\t" + extra;
}

juce::String layoutDump (const juce::Array<juce::AudioProcessorParameter*>& parameters, int begin, int end)
{
    juce::String text;

    // Numbers count from begin: with begin = 100, parameter 102 gets number 2. A parameter that is
    // not ranged is skipped but still uses up its number.
    for (int i = begin; i < end && i < parameters.size(); ++i)
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]))
            text << juce::String (i - begin) << "\t" << layoutDumpLine (*ranged) << "\n";

    return text;
}

} // namespace velmor
