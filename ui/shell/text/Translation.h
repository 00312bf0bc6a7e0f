#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{

/** Every visible text passes through here when it is drawn or set. English is
    the key language; with no catalogue loaded the key is returned unchanged. */
juce::String translateText (const juce::String& englishText);

} // namespace velmor::ui
