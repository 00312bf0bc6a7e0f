#pragma once

#include "engine/sources/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The library of wavetables and instruments of one processor: the built-in
    core bank followed by the user's tables. Message thread only. */
class VelmoraWavetableLibrary
{
public:
    struct Entry
    {
        juce::String id;
        juce::String displayName;
        int kind = 0;
        juce::String sourceText;
        bool flagged = false;
        bool linksInstrument = false;
        bool samplePlayback = false;

        /** A plain wavetable: the entries the wavetable randomiser may pick. */
        bool isPlainWavetable() const noexcept { return kind == 0 && sourceText.isEmpty() && ! flagged; }

        /** An entry the sample-playback architecture may take. */
        bool isSampled() const noexcept { return linksInstrument || samplePlayback; }
    };

    VelmoraWavetableLibrary();

    /** Rebuilds the entry list. */
    void rescan();

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The entry of a content id, or none. */
    std::optional<Entry> findEntry (const juce::String& contentId) const;

    /** The bank of a content id, or empty with a message in errorText. */
    velmor::WavetableBankPtr loadBank (const juce::String& contentId, juce::String& errorText, bool allowFallback);

    juce::File getUserWavetableFolder() const;

private:
    std::vector<Entry> entries;
};
