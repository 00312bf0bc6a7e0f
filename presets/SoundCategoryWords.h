#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** What the after-load passes read from a sound's category text. */
struct SoundCategoryWords
{
    bool bassLike = false;     // "bass" in any case, or "808"
    bool padLike = false;      // "pad", "ambient", "texture" or "atmos" in any case
    bool macroPadLike = false; // "pad" or "texture" in any case (the macro templates' narrower test)
};

inline SoundCategoryWords classifySoundCategory (const juce::String& category)
{
    SoundCategoryWords words;
    words.bassLike = category.containsIgnoreCase ("bass") || category.contains ("808");
    words.macroPadLike = category.containsIgnoreCase ("pad") || category.containsIgnoreCase ("texture");
    words.padLike =
        words.macroPadLike || category.containsIgnoreCase ("ambient") || category.containsIgnoreCase ("atmos");
    return words;
}

} // namespace velmor
