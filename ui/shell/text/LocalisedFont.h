#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{

/** The typefaces the interface asks for are Windows face names, one per script.
    Where a face is not installed (any system but Windows) it is mapped to an
    installed family of the same script, so every text stays legible. */
juce::String resolveTypefaceName (const juce::String& logicalFaceName);

/** The interface font: the logical face for the current language, resolved
    to an installed family, at the given height. Message thread. */
juce::Font localisedFont (float height, bool bold = false);

} // namespace velmor::ui
