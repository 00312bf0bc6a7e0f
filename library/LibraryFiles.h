#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** Moves `source` to `target` only when `target` does not exist at the moment
    of the move: a file that another process created in between is never
    replaced. False when the target exists or the move fails; the source then
    stays where it was. Message thread or a worker. */
bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target);

/** Copies `source` to a temporary file beside `target` and moves it into
    place without replacing anything. On failure no file is left behind. */
bool copyFileWithoutReplacing (const juce::File& source, const juce::File& target);

/** The regular files directly inside `folder` whose names match the wildcard
    (case-insensitive), in directory order. Links that do not resolve to a
    regular file (link cycles, links to folders, dangling links) are skipped
    and no subfolder is entered, so a listing always ends. */
juce::Array<juce::File> listFolderFiles (const juce::File& folder, const juce::String& wildcard);

} // namespace velmor
