#pragma once

#include "engine/sources/SampleSettings.h"
#include "engine/sources/SampleZone.h"
#include "engine/sources/WavetableBank.h"
#include "library/WaveformOverview.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::factoryCollection
{
class ImmutableAssetStore;
}

/** The catalogue of everything an oscillator source can play: the built-in
    Rivezoz Erud bank, the factory tables and instruments, the user's WAV files
    and instrument references. It turns a content id into an immutable
    wavetable bank shared by std::shared_ptr and remembers, through weak
    references, the banks it built while someone still holds them.

    One library per processor. It has no lock: every function runs on the
    message thread. The banks it hands out are immutable and may be passed on
    to the audio thread. */
class VelmoraWavetableLibrary
{
public:
    /** One catalogue record: identity, frame layout and the sample settings
        of the wavetable settings file (inherited field by field). Value type. */
    struct Entry : velmor::SampleSettings
    {
        enum Kind : int32_t
        {
            Factory = 0,
            User = 1,
        };

        juce::String id;
        juce::String name;
        juce::String packLabel;
        int32_t kind = Factory;
        juce::File file;
        juce::File sourcePath;
        juce::String group;
        int32_t frameSize = 2048;
        int32_t frames = 1;
        int32_t sourceFrames = 1;
        double sampleRate = 0.0;
        float confidence = 1.0f;
        bool layoutKnown = true;
        bool sampledAudio = false;
        bool explicitLayout = false;
        bool preserveAmplitude = false;
        std::vector<velmor::SampleZone> zones;

        /** The sample settings part of the entry. */
        const velmor::SampleSettings& sampleSettings() const noexcept { return *this; }

        /** A plain wavetable: a factory cycle table, neither an instrument nor
            sampled audio. The wavetable randomiser picks only these. */
        bool isPlainWavetable() const noexcept
        {
            return kind == Factory && sourcePath == juce::File() && !sampledAudio;
        }

        /** Links an SFZ instrument or plays its audio as a sample. */
        bool isSampled() const noexcept { return sourcePath != juce::File() || sampleMode != 0; }

        /** Writes the settings file beside `file`; false when there is no file
            or it cannot be replaced (the old settings file then stays). */
        bool writeSettingsFile() const;
    };

    /** Outcome of an import or region operation: one sentence for the user. */
    struct ImportResult
    {
        bool success = false;
        juce::String entryId;
        juce::String message;
        velmor::WavetableBankPtr bank;
    };

    /** Outcome of a repair of missing user wavetables. */
    struct RepairResult
    {
        bool success = false;
        int32_t repairedCount = 0;
        juce::String entryId;
        juce::String message;
    };

    /** Scans the library. */
    VelmoraWavetableLibrary();

    /** Rebuilds the entry list from every source; a missing or unreadable
        source contributes nothing. Invalidates pointers from findEntry. */
    void rescan();

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The entry with exactly this id, or the compiled table that a legacy
        user id names; null when there is none. Valid until the next rescan. */
    const Entry* findEntry (juce::StringRef contentId) const;

    /** The bank of a content id, or null with one sentence in `error`.
        `writeSettings` decides whether a user WAV's analysis is written to
        its settings file. A successful call leaves `error` untouched. */
    velmor::WavetableBankPtr loadBank (juce::StringRef contentId, juce::String& error, bool writeSettings);

    /** The cached bank of an id while a holder keeps it alive, else null. */
    velmor::WavetableBankPtr findCachedBank (juce::StringRef contentId) const;

    /** Remembers a bank under an id (weakly); a null bank is ignored. */
    void cacheBank (juce::StringRef contentId, velmor::WavetableBankPtr bank);

    /** The user wavetable folder (not created here): "Wavetables" below the
        folder that VELMORA_REFERENCE_LIBRARY_ROOT names when it is an absolute
        path of an existing folder, else below Kelvo/Velmora in the user's
        application-data folder. */
    juce::File getUserWavetableFolder() const;

    /** The user instrument folder (not created here): "Instruments" beside
        the user wavetable folder. */
    juce::File getUserInstrumentFolder() const;

    /** Builds an SFZ instrument and stores a reference to it in the user
        instrument folder, in `group` when the group list holds it (else
        "Ungrouped"). An SFZ that is already referenced is not imported again. */
    ImportResult importInstrument (const juce::File& sfz, const juce::String& group);

    /** The built-in, custom and used instrument groups, sorted naturally. */
    juce::StringArray getInstrumentGroups() const;

    /** Adds a custom group; returns its name as the list holds it, or empty
        with one sentence in `error`. */
    juce::String addInstrumentGroup (const juce::String& name, juce::String& error);

    /** Moves a user instrument to a listed group; false with one sentence. */
    bool moveInstrumentToGroup (const juce::String& entryId, const juce::String& group, juce::String& error);

    /** Copies a chosen WAV back into the user wavetable folder under the name
        a missing "user:*.wav" id expects. Never replaces an existing file. */
    RepairResult repairMissingWavetable (const juce::String& missingId, const juce::File& wav);

    /** Repairs each missing id from the one WAV of its name found below the folder. */
    RepairResult repairMissingWavetablesFromFolder (const juce::StringArray& ids, const juce::File& folder);

    /** Copies a WAV into the user wavetable folder under a free name and
        analyses it. */
    ImportResult importWavetable (const juce::File& wav);

    /** Saves the range start..end (fractions 0..1) of an entry's audio as a
        new user WAV. */
    ImportResult createRegion (const juce::String& entryId, double start, double end);

    /** Deletes a user wavetable with its settings file, or a user instrument
        reference. */
    bool deleteUserWavetable (const juce::String& entryId, juce::String& error);

    /** Decodes a WAV to mono samples; false with one sentence on failure. */
    static bool
    decodeImportWav (const juce::File& wav, std::vector<float>& samples, double& sampleRate, juce::String& error);

    /** The entry of a user WAV with its layout detected or its declared
        layout checked; its id is empty on failure. Not added to the list. */
    Entry analyseUserWav (const juce::File& wav, bool writeSettings, juce::String& error) const;

    /** The audio behind an entry as a WAV reader, or null. */
    std::unique_ptr<juce::AudioFormatReader> openEntryAudio (const Entry& entry, juce::String& error) const;

    /** The 256-column overview of an entry's audio for the browser. */
    velmor::WaveformOverview getWaveformOverview (juce::StringRef contentId, juce::String& error) const;

    /** The compiled collection store taken at the last rescan; empty when it failed validation. */
    const std::shared_ptr<velmor::factoryCollection::ImmutableAssetStore>& getAssetStore() const noexcept
    {
        return assetStore;
    }

private:
    velmor::WavetableBankPtr loadUserTableBank (const Entry& entry, juce::String& error, bool writeSettings);
    void forgetCachedBank (const juce::String& contentId);
    Entry makeUserWavEntry (const juce::File& wav) const;

    void addCoreEntry();
    void addCollectionEntries();
    void addStarterEntries (const juce::File& root);
    void addUserWavetables (const juce::File& folder);
    void applyDisplayNames();
    void sortEntries();

    std::vector<Entry> entries;
    std::shared_ptr<velmor::factoryCollection::ImmutableAssetStore> assetStore;
    std::map<std::string, std::weak_ptr<const velmor::WavetableBank>> bankCache;
};

namespace velmor
{

/** The bare file name of a "user:<name>.wav" id, or nothing. */
std::optional<juce::String> parseUserWavDependencyId (juce::StringRef id);

/** The id names this user WAV (file names compared after ASCII lower-casing). */
bool matchesUserWavDependency (juce::StringRef id, juce::StringRef fileName);

/** The canonical absolute path of a file; throws std::filesystem::filesystem_error
    when it cannot be resolved. */
juce::String canonicalPathOf (const juce::File& file);

} // namespace velmor
