#pragma once

#include "parameters/ParameterReference.h"
#include "presets/GeneratedPatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <set>

class VelmoraAudioProcessor;

namespace velmor
{
struct CompiledFactoryBank;
namespace factoryCollection
{
class ImmutableAssetStore;
}
} // namespace velmor

/** Everything one processor knows about presets: the catalogue, the identity
    of the loaded sound, the status line, favourites and recents, the two
    compare snapshots, and the load paths that replace the sound.

    The processor creates it once, after its parameter tree, and owns it.
    Every operation runs on the message thread; the audio thread only reads the
    load sequence counter, which is odd while a load runs. */
class VelmoraPresetManager
{
public:
    enum class PresetSource
    {
        Factory = 0,
        User = 1,
        Project = 2
    };

    /** One catalogue record; the browser keeps copies. */
    struct PresetEntry
    {
        juce::String id, name, category, author, description, packNames, bank, character, genre, tags;
        juce::String createdUtc, modifiedUtc;
        int brightness = 50;
        int motion = 50;
        int cpu = 50;
        bool mpe = false;
        std::array<juce::String, 4> wavetableIds{ "factory:core", "factory:core", "factory:core", "factory:core" };
        int formatVersion = 2;
        bool legacyFormat = false;
        PresetSource source = PresetSource::Factory;
        int compiledIndex = -1;
        juce::File file;
    };

    /** The browser's view as the editor last left it; never saved. */
    struct BrowserView
    {
        juce::String selectedId, currentIdAtClose, topRowId, searchText, bank, character, genre;
        std::set<juce::String> types;
        int source = 0, sort = 0, brightness = 0, motion = 0, cpu = 0, mpe = 0;
        int topRowPixelOffset = 0;
        bool favoritesOnly = false, recentOnly = false, filtersExpanded = false;
    };

    using PresetLoadedCallback = std::function<void()>;
    using WavetableRandomiser = std::function<int (uint32_t seed, float probability, bool enabled)>;

    VelmoraPresetManager (VelmoraAudioProcessor& processor,
                          juce::AudioProcessorValueTreeState& parameters,
                          juce::UndoManager& undoManager,
                          PresetLoadedCallback onPresetLoaded);
    ~VelmoraPresetManager();

    //==============================================================================
    // Selecting presets.
    bool loadPresetAtIndex (size_t index, bool addToRecent);
    bool loadPresetById (const juce::String& presetId);
    const PresetEntry* findPreset (const juce::String& presetId) const;

    // Load paths.
    bool loadPresetEntry (PresetEntry entry, bool addToRecent);
    bool loadPresetFile (const juce::File& file, bool& hasPerformanceControls);
    void loadInitPreset();
    bool loadGeneratedPreset (const velmor::GeneratedPatch& patch);

    //==============================================================================
    // Parameter writes, all of which honour the section locks.
    bool isParameterLocked (const juce::String& parameterId) const;
    void setParameterValue (const juce::String& parameterId, float normalisedValue);
    void setParameterRealValue (const juce::String& parameterId, float plainValue);
    void resetStateForLoad();
    void writePresetIdentity();

    //==============================================================================
    // The passes after a load, inside the caller's undo step (no transaction of their own).

    /** Shapes a sound made without performance controls for them: simple
        routing, filters in the path under scene control, a quality cap, the
        mod wheel routes, the scene layers and the eight custom scene lanes.
        Deterministic for a category and identity text. */
    void applyCategoryRoutingDefaults (const juce::String& category, const juce::String& identity);
    /** Names the macros that drive routes and gives each free macro a route
        template chosen for the category, from route 64 down. */
    void assignMacroTemplates (const juce::String& category, const juce::String& identity);
    /** The designed second layer and effects of a factory collection program. */
    void applyCollectionLayerDesign (const PresetEntry& entry);
    /** Points a mod wheel route at a destination (reusing one that already
        does, else a free route, else the weakest competing route); false when
        every route is taken by the category defaults' own mod wheel routes. */
    bool assignModWheelRoute (int destination, float amountPercent);
    /** Writes custom scene lane 1..8; the corners B..D are placed by the rotation and flip. */
    void
    setCustomSceneLane (int lane, int target, float a, float b, float c, float d, int curve, int rotation, bool flip);
    void setWavetableRandomiser (WavetableRandomiser randomiser);

    //==============================================================================
    // Controlled random and mutate. Message thread.

    /** Moves the fixed set of sound controls, seeded, as one undo step
        ("Controlled Random" / "Controlled Mutate"); locks follow
        velmor::VariationSection order. Returns the number of controls changed
        plus the wavetable selections replaced; 0 when nothing changed. */
    int applyControlledVariation (uint32_t seed, float amountPercent, bool randomise, const std::array<bool, 6>& locks);

    //==============================================================================
    // The user's own preset files. Message thread; each ends with one
    // sentence in the status line and returns whether it succeeded.
    bool saveUserPreset (const PresetEntry& metadata);
    bool saveUserPresetAs (const juce::String& name,
                           const juce::String& category,
                           const juce::String& author,
                           const juce::String& description);
    bool duplicateUserPreset (const juce::String& presetId, const juce::String& newName, juce::String& newId);
    bool editUserPresetMetadata (const juce::String& presetId, const PresetEntry& metadata);
    bool deleteUserPreset (const juce::String& presetId);
    bool deleteCurrentUserPreset();
    /** Temporary file beside the target, moved over it once complete; the
        temporary file is gone afterwards in every case. */
    static bool writeXmlFileAtomically (const juce::File& target, const juce::XmlElement& document);

    //==============================================================================
    // Preset documents.
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& presetId,
                                                       const juce::String& createdUtc,
                                                       const juce::String& name,
                                                       const juce::String& category,
                                                       const juce::String& author,
                                                       const juce::String& description,
                                                       const PresetEntry* entry) const;
    std::unique_ptr<juce::XmlElement> createPresetXmlFromCurrentState() const;

    //==============================================================================
    // Catalogue.
    static juce::File getDataRoot();
    static juce::File getPresetsFolder();
    static juce::File getUserPresetFolder();
    static juce::File getFactoryContentFolder();

    /** Moves the data root for this process; tests point it at a temporary folder. */
    static void setDataRootForTesting (const juce::File& root);

    void rescanPresets();

    /** The bound compiled bank, or null. */
    const velmor::CompiledFactoryBank* getCompiledBank() const noexcept { return compiledBank.get(); }
    /** Why the compiled bank is not bound; empty once it is. */
    const juce::String& getCompiledBankMessage() const noexcept { return compiledBankMessage; }
    /** Runs the user collection migration of the current data root. */
    void migrateUserCollection();
    static bool readPresetEntry (const juce::File& file, PresetEntry& entry);
    const std::vector<PresetEntry>& getCatalogue() const noexcept { return catalogue; }

    //==============================================================================
    // Favourites, recents and the browser state file.
    void addRecent (const juce::String& presetId);
    void loadBrowserState();
    bool saveBrowserState();
    bool isFavorite (const juce::String& presetId) const { return favourites.contains (presetId); }
    bool toggleFavorite (const juce::String& presetId);
    bool isRecent (const juce::String& presetId) const { return recent.contains (presetId); }
    int getRecentIndex (const juce::String& presetId) const { return recent.indexOf (presetId); }
    bool clearRecent();
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    const juce::StringArray& getRecent() const noexcept { return recent; }

    //==============================================================================
    // Compare A/B.
    juce::ValueTree buildCompareSnapshot();
    bool captureCompareSnapshot (bool slotB, bool reportStatus);
    bool applyCompareSnapshot (const juce::ValueTree& snapshot, const juce::String& undoStepName);
    bool restoreCompareSnapshot (bool slotB);
    bool swapCompareSnapshots();
    bool hasCompareSnapshot (bool slotB) const { return (slotB ? compareB : compareA).isValid(); }

    //==============================================================================
    // Project state.
    /** Presents a loaded host state as the current preset and runs the preset-loaded callback. */
    void restoreProjectState();
    void syncPresetIdentity();
    void applyProjectIdentity();

    //==============================================================================
    /** Odd while a preset load runs; read by the audio thread with acquire order. */
    uint32_t getLoadCounter() const noexcept
    {
        return static_cast<uint32_t> (loadSequence.load (std::memory_order_acquire));
    }
    int32_t getLoadSequence() const noexcept { return loadSequence.load (std::memory_order_acquire); }

    juce::String getStatus() const { return statusText; }
    juce::String getPresetName() const { return currentName; }
    /** The current preset as the editor names it: library kind, type and name
        ("Factory / Init / Init"). */
    juce::String getDisplayName() const;
    juce::String getPresetCategory() const { return currentCategory; }
    juce::String getPresetId() const { return currentId; }
    PresetSource getPresetSource() const noexcept { return currentSource; }
    juce::File getPresetFile() const { return currentFile; }

    std::optional<BrowserView>& getBrowserView() noexcept { return browserView; }

    /** Every parameter in the order preset files and compare snapshots list them.
        Every processor of this build has the same layout, so the list is built
        once for the process, by the first manager that asks (not while a
        processor is constructed). Any thread. */
    const velmor::ParameterReference& getParameterReference() const;

private:
    /** Increments the load sequence on construction and on every way out. */
    class ScopedLoadMark
    {
    public:
        explicit ScopedLoadMark (std::atomic<int32_t>& s)
            : sequence (s)
        {
            sequence.fetch_add (1, std::memory_order_acq_rel);
        }
        ~ScopedLoadMark() { sequence.fetch_add (1, std::memory_order_acq_rel); }
        ScopedLoadMark (const ScopedLoadMark&) = delete;
        ScopedLoadMark& operator= (const ScopedLoadMark&) = delete;

    private:
        std::atomic<int32_t>& sequence;
    };

    /** Binds the compiled factory bank once, from the constructor: the
        manager then holds the bank and the verified asset store, or neither
        and a sentence in getCompiledBankMessage. */
    void bindCompiledFactoryBank();
    bool applyCompiledFactoryPreset (int compiledIndex);
    void applyPerPresetFixUps (const juce::String& presetId);
    void applyTrim (const juce::String& presetId);
    void applyLoudnessMatching (const PresetEntry& entry);
    void applyDocumentParameters (const juce::XmlElement& parameterData);
    void applyDocumentStateChildren (const juce::XmlElement& root);
    void setWavetableIds (const std::array<juce::String, 4>& ids);
    float readPlainValue (const juce::String& parameterId, float fallback) const;
    void flushParameterValues();
    void notifyHostOfStateChange();
    void buildCatalogue();
    void appendCompiledPrograms();
    void takeEntryAsCurrent (const PresetEntry& entry);
    void moveBrowserMarks (const juce::String& oldId, const juce::String& newId);
    float readRaw (const juce::String& parameterId) const;
    void applyFilterDefaults (int filter);
    void applySignalRoutingDefaults();
    void applyQualityDefaults();
    void applySceneLayerDefaults();

    juce::ValueTree stateRoot() const { return parameterTree.state; }

    std::optional<BrowserView> browserView;
    VelmoraAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameterTree;
    juce::UndoManager& undoManager;
    std::atomic<int32_t> loadSequence{ 0 };
    PresetLoadedCallback onPresetLoaded;
    WavetableRandomiser wavetableRandomiser;
    std::vector<PresetEntry> catalogue;
    juce::String compiledBankMessage;
    std::unique_ptr<velmor::CompiledFactoryBank> compiledBank;
    std::shared_ptr<velmor::factoryCollection::ImmutableAssetStore> assetStore;

    juce::String currentName{ "Init" };
    juce::String currentCategory{ "Init" };
    juce::String currentId{ "factory:init" };
    PresetSource currentSource = PresetSource::Factory;
    juce::File currentFile;
    juce::String statusText{ "Ready" };
    int currentSecondModWheelDestination = 38; // set by each category defaults pass
    juce::StringArray favourites;
    juce::StringArray recent;
    bool browserStateRead = false;
    juce::ValueTree compareA, compareB;
};
