#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/* The small files that keep user instruments: one reference per imported SFZ
   (".velmorainst", naming the SFZ where the user keeps it and its group) and
   the groups file "Groups.xml" of custom instrument groups, both in the user
   instrument folder. Message thread. */

namespace velmor
{

/** Largest reference or groups file that is read, in bytes. */
inline constexpr juce::int64 maximumInstrumentFileBytes = 16384;

/** Most custom groups the groups file keeps. */
inline constexpr int maximumCustomInstrumentGroups = 64;

/** The groups every library has, custom ones come on top. */
juce::StringArray builtInInstrumentGroups();

/** The parsed reference, or null when the file is refused: 1..16,384 bytes,
    root "VelmoraInstrument", version 1, an absolute source ending in ".sfz". */
std::unique_ptr<juce::XmlElement> readInstrumentReference (const juce::File& reference);

/** The custom group names of a groups file, first spelling kept; empty when
    the file is missing, too large or broken. */
juce::StringArray readInstrumentGroupsFile (const juce::File& groupsFile);

/** The name trimmed, or empty when it then is not 1..48 characters free of
    control characters. */
juce::String sanitiseInstrumentGroupName (const juce::String& name);

/** The user instrument entries of the references in `instrumentFolder`, in
    directory order; refused references are skipped. */
std::vector<VelmoraWavetableLibrary::Entry> listUserInstrumentEntries (const juce::File& instrumentFolder);

/** A reference document for an SFZ path and group. */
std::unique_ptr<juce::XmlElement> makeInstrumentReference (const juce::String& sfzPath, const juce::String& group);

/** A groups file document listing the custom groups in order. */
std::unique_ptr<juce::XmlElement> makeInstrumentGroupsDocument (const juce::StringArray& groups);

/** Writes the document to a temporary file beside `target`, then either
    replaces `target` with it or, when `replaceExisting` is false, moves it
    into place only while nothing exists there. False on any failure; the
    old file then stays as it was. */
bool writeInstrumentDocument (const juce::XmlElement& document, const juce::File& target, bool replaceExisting);

} // namespace velmor
