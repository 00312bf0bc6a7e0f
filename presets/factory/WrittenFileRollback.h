#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace velmor
{

/** A file an operation wrote and the SHA-256 of the bytes it wrote there. */
using WrittenFile = std::pair<juce::File, juce::String>;

/** Undoes what an operation published: walking from the last file to the
    first, deletes each file that still holds exactly the bytes recorded when
    it was written. A file changed since (by the user or another instance)
    stays; one that cannot be read is left alone and the walk goes on. Files of
    up to 64 MiB are compared. Message thread or a worker. */
void deleteUnchangedWrittenFiles (const std::vector<WrittenFile>& written);

} // namespace velmor
