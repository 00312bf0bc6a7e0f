#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace velmor
{

/** One row of the display-name table: a content id and the name the browser
    shows instead of the file's stem. */
struct WavetableDisplayName
{
    juce::String contentId;
    juce::String displayName;
};

/** The 240 rows of fixed display names of factory and delivered content, in
    table order. Built once on first use; message thread. */
const std::vector<WavetableDisplayName>& getWavetableDisplayNames();

/** The display name of a content id, or nothing when the id is not a key of
    the table (exact comparison, first row wins). */
std::optional<juce::String> findWavetableDisplayName (juce::StringRef contentId);

} // namespace velmor
