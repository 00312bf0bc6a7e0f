#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmor::services::distribution
{

/** The file work of the installer jobs: the download's working file, digests of whole files, the
    private copy an opened installer is started from, and the final move. Update thread only; no
    state. */

/** Told between chunks whether to stop (cancel or shutdown). */
using StopTest = std::function<bool()>;

/** Creates a new, empty working file "download.partial" in the folder, or "download (2).partial"
    and so on when that name is taken. The name is claimed exclusively and never through a link, so
    two downloads (or a planted link) never share a file. A working file left by a crashed process
    is left alone. An empty File when none could be made. */
juce::File claimWorkingFile (const juce::File& folder);

/** SHA-256 of the stream's remaining bytes as lower-case hex, the byte count in `bytesRead`. Empty
    when stopped or when reading failed. Each chunk read is also handed to `copyTo` when given; a
    failed write there also gives empty. */
juce::String hashStream (juce::InputStream& input,
                         juce::int64& bytesRead,
                         const StopTest& shouldStop,
                         juce::OutputStream* copyTo = nullptr);

/** SHA-256 of a whole file as lower-case hex; empty when it cannot be read or when stopped. */
juce::String hashFile (const juce::File& file, const StopTest& shouldStop);

/** Renames `source` to `target` in one step, replacing whatever is at target (a link itself,
    never the file a link points to). */
bool replaceWithFile (const juce::File& source, const juce::File& target);

/** A new folder private to the user (mode 0700) in `parent`, named ".open-" and a random UUID,
    for the copy an installer is started from. An empty File when it cannot be made. */
juce::File makePrivateCopyFolder (const juce::File& parent);

/** Deletes the private copy folders in `parent` that were last changed more than a day before
    `nowMs`: an installer started from one has long read it. Links are left alone. */
void removeStalePrivateCopies (const juce::File& parent, juce::Time now);

} // namespace velmor::services::distribution
