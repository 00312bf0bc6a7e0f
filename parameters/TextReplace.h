#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** `text` with every `target` replaced by `replacement`, left to right and
    never searching the inserted text again: juce::String::replace's result
    (case-sensitive), found by a byte search over the UTF-8 text, which for
    the layout's thousands of names and ids costs a fraction of the
    character-by-character search. An empty target replaces nothing.
    Message thread (or a constructing thread); allocates. */
juce::String replaceEvery (const juce::String& text, const char* target, const juce::String& replacement);

} // namespace velmor
