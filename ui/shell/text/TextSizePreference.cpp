/*
 * Holds the text size of the whole process in one function-local object that the getters read and
 * the two setters change. The first access of any kind loads the step from disk. What goes into
 * the file is the percentage, so reading it means searching the table for the step.
 */
#include "ui/shell/text/TextSizePreference.h"

#include "ui/shell/text/PreferenceStore.h"
#include "presets/factory/OutsideJson.h"

namespace velmor::ui
{
namespace
{
constexpr const char* textSizeFileName = "text-size.json";

juce::File textSizeFile()
{
    return preferences::preferencesFolder().getChildFile (textSizeFileName);
}

/** The step whose percentage the file holds as a JSON integer; 0 for anything else. */
int readStoredStep()
{
    const auto text = preferences::readSmallFile (textSizeFile());
    if (!text.has_value())
        return 0;
    juce::var parsed;
    if (velmor::parseOutsideJson (*text, parsed).failed() || !parsed.isObject())
        return 0;
    const auto percentage = parsed["percentage"];
    // A percentage stored as text or as a floating-point number is refused, which leaves step 0.
    if (!percentage.isInt() && !percentage.isInt64())
        return 0;
    // A stored 120 gives step 2; 115 matches no entry and ends as step 0, which is 100 per cent.
    for (int step = 0; step < TextSizePreference::numSteps; ++step)
        if (TextSizePreference::percentages[(size_t) step] == (juce::int64) percentage)
            return step;
    return 0;
}

TextSizePreference& mutablePreference()
{
    static TextSizePreference preference{ readStoredStep(), 1 };
    return preference;
}
} // namespace

const TextSizePreference& textSizePreference()
{
    return mutablePreference();
}

bool setTextSizeStep (int step, bool save)
{
    auto& preference = mutablePreference();
    const auto clamped = juce::jlimit (0, TextSizePreference::numSteps - 1, step);
    if (clamped != preference.step)
    {
        preference.step = clamped;
        ++preference.changeCounter;
    }
    if (!save)
        return true;

    // The juce::var made below takes shared ownership of this object, so it needs no delete.
    auto* document = new juce::DynamicObject();
    document->setProperty ("version", preferences::formatVersion);
    document->setProperty ("percentage", TextSizePreference::percentages[(size_t) clamped]);
    return preferences::writeFileAtomically (textSizeFile(), juce::JSON::toString (juce::var (document), false));
}

int textSizeStep()
{
    return textSizePreference().step;
}

float textScale()
{
    return (float) textSizePercentage() / 100.0f;
}

int textSizePercentage()
{
    return TextSizePreference::percentages[(size_t) textSizePreference().step];
}

void reloadTextSizePreference()
{
    auto& preference = mutablePreference();
    preference.step = readStoredStep();
    // Counted even when the file gives the same step again.
    ++preference.changeCounter;
}

} // namespace velmor::ui
