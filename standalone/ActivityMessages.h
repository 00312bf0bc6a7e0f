#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace velmor::standalone
{
/** One row of the start-up window's sentences: an interface language code and
    the sentence shown while the program starts in that language. */
struct ActivityMessage
{
    const char* languageCode;
    const char* sentence; ///< UTF-8; ends in U+2026
};

/** The number of languages the start-up window speaks. */
constexpr size_t activityMessageCount = 25;

/** The sentences in the order they are searched. Any thread. */
const std::array<ActivityMessage, activityMessageCount>& activityMessages();

/** The sentence of the row whose code equals the language code exactly (case
    and length); English for any other code, an empty one included. Any thread. */
juce::String activityMessageFor (const juce::String& languageCode);
} // namespace velmor::standalone
