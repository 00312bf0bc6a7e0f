/*
 * Manages which sound is current and moves sound state in and out of the parameter tree: loading
 * by index or id, resetting before a load, two compare slots and the identity stored with a
 * project. Parameter writes here pass through setParameterValue, which clamps them, drops
 * negligible changes and respects the locks. The current name, category, id and source are
 * mirrored in a "PresetIdentity" child of the state, which is written when an entry becomes
 * current and read back when a project is restored. Compare restores depend on a fixed order of
 * flushes and transactions to form one undo step. Favourites and recent sounds are kept in a
 * separate file, apart from the project.
 */
#include "presets/VelmoraPresetManager.h"

#include "presets/PresetDocument.h"
#include "presets/PresetIdentifiers.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "processor/VelmoraAudioProcessor.h"

namespace
{
constexpr int kMaximumRecentPresets = 20;
// Applied both when the identity is written and when it is read, so an overlong text in a project
// is cut as well.
constexpr int kIdentityTextCharacters = 128;
constexpr int kIdentityIdCharacters = 256;
// Smaller moves are dropped: going from 0.5 to 0.5000005 sends nothing to the host.
constexpr float kMinimumNormalisedChange = 0.000001f;
constexpr float kWideIntegerRangeSpan = 1000000.0f;
constexpr int kIdentitySchema = 1;

const juce::Identifier kPresetIdentity{ "PresetIdentity" };

// Matches the start of the id and is case sensitive, so "fx" also covers ids that begin with
// "fxSlot".
bool isAnyOf (const juce::String& id, std::initializer_list<const char*> prefixes)
{
    for (const auto* prefix : prefixes)
        if (id.startsWith (prefix))
            return true;

    return false;
}

bool coveredByMidiLock (const juce::String& id)
{
    return isAnyOf (id, { "midi", "mpe" }) || id == "pitchBendRange" || id == "modMidiCcNumber" ||
           id.endsWith ("HoldCc") || id.endsWith ("HoldLatch");
}

// Covers parameters only. The "FxRackState" child is not a parameter, so resetStateForLoad and
// applyCompareSnapshot check the same lock for it themselves.
bool coveredByFxLock (const juce::String& id)
{
    return isAnyOf (id, { "fx", "delay", "reverb", "chorus", "distortion", "phaser" });
}

/** Whole-step parameters over huge ranges move by less than the usual
    threshold per step, so any change at all counts for them. */
bool needsExactComparison (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterFloat*> (&parameter) == nullptr)
        return false;

    const auto& range = parameter.getNormalisableRange();
    // On a linear range from 0 to 2000000 with an interval of 1, one step is 0.0000005 in
    // normalised terms. That is below the usual threshold, so single steps would be lost without
    // the exact comparison.
    return range.interval == 1.0f && (range.end - range.start) > kWideIntegerRangeSpan;
}

juce::String sourceWord (VelmoraPresetManager::PresetSource source)
{
    switch (source)
    {
        case VelmoraPresetManager::PresetSource::Factory:
            return "Factory";
        case VelmoraPresetManager::PresetSource::User:
            return "User";
        case VelmoraPresetManager::PresetSource::Project:
            return "Project";
    }

    return {};
}
} // namespace

// The table is built on the first call and then shared by every manager in the process. It comes
// from the processor of whichever manager asked first, so it relies on all processors having the
// same parameters.
const velmor::ParameterReference& VelmoraPresetManager::getParameterReference() const
{
    static const velmor::ParameterReference reference = [this]
    {
        velmor::ParameterReference built;
        velmor::buildParameterReference (processor, built);
        return built;
    }();
    return reference;
}

// Keeps references to the processor, the parameter tree and the undo manager, so all three must
// outlive this object. The callback may be empty; the calls to it test for that.
VelmoraPresetManager::VelmoraPresetManager (VelmoraAudioProcessor& ownerProcessor,
                                            juce::AudioProcessorValueTreeState& parameters,
                                            juce::UndoManager& undo,
                                            PresetLoadedCallback callback)
    : processor (ownerProcessor)
    , parameterTree (parameters)
    , undoManager (undo)
    , onPresetLoaded (std::move (callback))
{
    bindCompiledFactoryBank();
    loadBrowserState();
    rescanPresets();
}

VelmoraPresetManager::~VelmoraPresetManager() = default;

//==============================================================================
bool VelmoraPresetManager::loadPresetAtIndex (size_t index, bool addToRecent)
{
    if (index >= catalogue.size())
    {
        statusText = "Preset index is out of range.";
        return false;
    }

    return loadPresetEntry (catalogue[index], addToRecent);
}

// Accepts two spellings: the entry's own id, or "user:" followed by the full path of a user
// preset's file. The first match in catalogue order is loaded and put into the recent list.
bool VelmoraPresetManager::loadPresetById (const juce::String& presetId)
{
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& entry = catalogue[i];

        if (entry.id == presetId ||
            (entry.source == PresetSource::User && "user:" + entry.file.getFullPathName() == presetId))
            return loadPresetAtIndex (i, true);
    }

    statusText = "Preset not found.";
    return false;
}

// Compares ids alone, without the path spelling that loadPresetById accepts. The pointer refers to
// an element of the catalogue, so it must not be kept across anything that rebuilds the catalogue.
const VelmoraPresetManager::PresetEntry* VelmoraPresetManager::findPreset (const juce::String& presetId) const
{
    for (const auto& entry : catalogue)
        if (entry.id == presetId)
            return &entry;

    return nullptr;
}

//==============================================================================
bool VelmoraPresetManager::isParameterLocked (const juce::String& parameterId) const
{
    // The locks are properties of the state root and a missing one counts as open. They are read
    // on each call, so a change takes effect with the next write.
    const auto root = stateRoot();
    const auto locked = [&root] (const char* property)
    { return static_cast<bool> (root.getProperty (property, false)); };

    return (locked ("lockMaster") && parameterId == "masterGain") ||
           (locked ("lockQuality") && parameterId == "qualityMode") ||
           (locked ("lockPolyphony") && parameterId == "voiceLimit") ||
           (locked ("lockMidi") && coveredByMidiLock (parameterId)) ||
           (locked ("lockFx") && coveredByFxLock (parameterId));
}

// Unknown ids are ignored. Because resets and compare restores also write through here, a locked
// parameter keeps its value through both.
void VelmoraPresetManager::setParameterValue (const juce::String& parameterId, float normalisedValue)
{
    auto* parameter = parameterTree.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // NaN clamps to 0 rather than slipping through the comparisons below.
    const auto value = std::isnan (normalisedValue) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalisedValue);
    const auto current = parameter->getValue();
    const auto changes =
        needsExactComparison (*parameter) ? current != value : std::abs (current - value) >= kMinimumNormalisedChange;

    if (!changes || isParameterLocked (parameterId))
        return;

    // The host receives the write as one complete gesture, so it can record the change as a single
    // edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

// Takes a value in the parameter's own units, converts it to the normalised range and then follows
// the same path, including locks and threshold.
void VelmoraPresetManager::setParameterRealValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = parameterTree.getParameter (parameterId))
        setParameterValue (parameterId, parameter->convertTo0to1 (plainValue));
}

// Clears what a previous sound could leave behind, so that a preset lacking some data does not
// inherit it. It opens no undo transaction itself; the removals join the one that is open.
void VelmoraPresetManager::resetStateForLoad()
{
    auto root = stateRoot();
    const auto keepFx = static_cast<bool> (root.getProperty ("lockFx", false));

    for (const auto* type :
         { "NoteClipV92", "VectorMotionPath", "PatternBanks", "Macro2State", "FxRackState", "SceneMetadata" })
    {
        // With the effects locked, the rack must stay along with its parameters. The StringRef
        // wrappers compare the text; comparing the bare pointers would compare addresses.
        if (keepFx && juce::StringRef (type) == juce::StringRef ("FxRackState"))
            continue;

        if (auto child = root.getChildWithName (type); child.isValid())
            root.removeChild (child, &undoManager);
    }

    // Parameters that are not stored in presets are left alone, since a load would not bring their
    // values back.
    for (const auto& row : getParameterReference())
        if (velmor::isPresetStoredParameter (row.id))
            if (auto* parameter = parameterTree.getParameter (row.id))
                setParameterValue (row.id, parameter->getDefaultValue());
}

void VelmoraPresetManager::writePresetIdentity()
{
    // The identity is written without undo on every path: undoing a load must
    // not leave a sound under another preset's name.
    auto identity = stateRoot().getOrCreateChildWithName (kPresetIdentity, nullptr);
    identity.setProperty ("schema", kIdentitySchema, nullptr);
    identity.setProperty ("name", currentName.substring (0, kIdentityTextCharacters), nullptr);
    identity.setProperty ("category", currentCategory.substring (0, kIdentityTextCharacters), nullptr);
    identity.setProperty ("id", currentId.substring (0, kIdentityIdCharacters), nullptr);
    // Stored as the enumerator's number and cast back in applyProjectIdentity, so renumbering
    // PresetSource would change the meaning of saved projects.
    identity.setProperty ("source", static_cast<int> (currentSource), nullptr);
    notifyHostOfStateChange();
}

// The identity is not a parameter, so the host gets no gesture for it. This flag tells it that the
// state changed all the same.
void VelmoraPresetManager::notifyHostOfStateChange()
{
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void VelmoraPresetManager::flushParameterValues()
{
    // Copying the state writes pending parameter values into the tree, so they
    // land in the undo transaction that is open now.
    [[maybe_unused]] const auto state = parameterTree.copyState();
}

// Returns the value in the parameter's own units; the fallback is used only when the id is
// unknown.
float VelmoraPresetManager::readPlainValue (const juce::String& parameterId, float fallback) const
{
    if (auto* parameter = parameterTree.getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());

    return fallback;
}

void VelmoraPresetManager::setWavetableRandomiser (WavetableRandomiser randomiser)
{
    wavetableRandomiser = std::move (randomiser);
}

//==============================================================================
void VelmoraPresetManager::addRecent (const juce::String& presetId)
{
    if (presetId.isEmpty())
        return;

    // Removing the id first keeps it unique and moves it to the front: B added to A, B, C gives B,
    // A, C.
    recent.removeString (presetId);
    recent.insert (0, presetId);

    while (recent.size() > kMaximumRecentPresets)
        recent.remove (recent.size() - 1);

    saveBrowserState();
}

// The result tells whether the list was saved, not whether the sound is a favourite now.
bool VelmoraPresetManager::toggleFavorite (const juce::String& presetId)
{
    if (presetId.isEmpty())
        return false;

    if (favourites.contains (presetId))
        favourites.removeString (presetId);
    else
        favourites.add (presetId);

    return saveBrowserState();
}

bool VelmoraPresetManager::clearRecent()
{
    recent.clear();
    return saveBrowserState();
}

void VelmoraPresetManager::loadBrowserState()
{
    if (browserStateRead)
        return;

    // Set before the file is read, so a missing or rejected file leaves both lists empty and is
    // not tried again.
    browserStateRead = true;
    favourites.clear();
    recent.clear();

    const auto file = getPresetsFolder().getChildFile ("BrowserState.xml");

    if (!file.existsAsFile())
        return;

    juce::String ignoredMessage;
    const auto root = velmor::readBoundedXmlFile (file, ignoredMessage);

    // A file without a version counts as version 1; a higher version is not read at all.
    if (root == nullptr || !root->hasTagName ("VelmoraPresetBrowserState") || root->getIntAttribute ("version", 1) > 1)
        return;

    // Elements keep their order in the file, and saveBrowserState writes recent sounds newest
    // first, so the order survives a restart. Entries without an id and duplicates are dropped.
    for (const auto* child : root->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (id.isEmpty())
            continue;

        if (child->hasTagName ("Favorite"))
            favourites.addIfNotAlreadyThere (id);
        else if (child->hasTagName ("Recent") && recent.size() < kMaximumRecentPresets)
            recent.addIfNotAlreadyThere (id);
    }
}

// Rewrites the whole file from the two lists in memory and creates the folder when it does not
// exist yet.
bool VelmoraPresetManager::saveBrowserState()
{
    const auto folder = getPresetsFolder();

    if (!folder.isDirectory() && !folder.createDirectory())
        return false;

    juce::XmlElement root ("VelmoraPresetBrowserState");
    root.setAttribute ("version", 1);

    for (const auto& id : favourites)
        root.createNewChildElement ("Favorite")->setAttribute ("id", id);

    for (const auto& id : recent)
        root.createNewChildElement ("Recent")->setAttribute ("id", id);

    return velmor::writeXmlFileAtomically (root, folder.getChildFile ("BrowserState.xml"));
}

//==============================================================================
juce::ValueTree VelmoraPresetManager::buildCompareSnapshot()
{
    flushParameterValues();
    juce::ValueTree snapshot ("VelmoraCompareSnapshot");
    juce::ValueTree values ("Parameters");

    // Stores normalised values, the form that setParameterValue takes back on a restore.
    for (const auto& row : getParameterReference())
        if (velmor::isPresetStoredParameter (row.id))
            if (auto* parameter = parameterTree.getParameter (row.id))
                values.setProperty (row.id, parameter->getValue(), nullptr);

    snapshot.appendChild (values, nullptr);
    const auto root = stateRoot();

    // A missing property is recorded as the default table, so a restore has a definite id to
    // write.
    for (const auto* property : velmor::kWavetableIdProperties)
        snapshot.setProperty (property, root.getProperty (property, velmor::kDefaultWavetableId), nullptr);

    // A ValueTree is a handle to shared data, so without the copy later edits to the live state
    // would also change the snapshot.
    for (const auto* type : velmor::kPresetStateChildren)
        if (const auto child = root.getChildWithName (type); child.isValid())
            snapshot.appendChild (child.createCopy(), nullptr);

    return snapshot;
}

bool VelmoraPresetManager::captureCompareSnapshot (bool slotB, bool reportStatus)
{
    auto snapshot = buildCompareSnapshot();

    if (!snapshot.isValid())
        return false;

    (slotB ? compareB : compareA) = snapshot;

    if (reportStatus)
        statusText = slotB ? "Captured Compare B." : "Captured Compare A.";

    return true;
}

// Replaces the live sound with a snapshot as one undo step. Both checks come before the first
// change, so a refused snapshot leaves the sound as it was. The preset's name and identity are not
// touched here.
bool VelmoraPresetManager::applyCompareSnapshot (const juce::ValueTree& snapshot, const juce::String& undoStepName)
{
    if (!snapshot.isValid() || !snapshot.hasType ("VelmoraCompareSnapshot"))
    {
        statusText = "Compare snapshot is empty.";
        return false;
    }

    const auto values = snapshot.getChildWithName ("Parameters");

    if (!values.isValid())
    {
        statusText = "Compare snapshot contains no parameter data.";
        return false;
    }

    // Pending edits must reach the tree before the new transaction starts; otherwise undoing the
    // restore would also take back what the user changed just before it.
    flushParameterValues();
    undoManager.beginNewTransaction (undoStepName);

    for (const auto& row : getParameterReference())
    {
        if (!velmor::isPresetStoredParameter (row.id))
            continue;

        // A parameter absent from the snapshot keeps its current value, with exceptions:
        // modulation targets and the two named suffixes go to 0, and the patch trim goes to its
        // default.
        if (values.hasProperty (row.id))
            setParameterValue (row.id, static_cast<float> (values.getProperty (row.id)));
        else if (row.id.endsWith ("SynthTargetV2") || row.id.endsWith ("FirstNoteV205") ||
                 row.id.endsWith ("LumenModalV206"))
            setParameterValue (row.id, 0.0f);
        else if (row.id == "patchTrimDbV85")
            if (auto* parameter = parameterTree.getParameter (row.id))
                setParameterValue (row.id, parameter->getDefaultValue());
    }

    auto root = stateRoot();

    for (const auto* property : velmor::kWavetableIdProperties)
        root.setProperty (property, snapshot.getProperty (property, velmor::kDefaultWavetableId), &undoManager);

    const auto keepFx = static_cast<bool> (root.getProperty ("lockFx", false));

    for (const auto* type : velmor::kPresetStateChildren)
    {
        if (keepFx && juce::StringRef (type) == juce::StringRef ("FxRackState"))
            continue;

        // The current child is removed even when the snapshot has none of that type, so data
        // created after the capture does not survive the restore.
        if (auto current = root.getChildWithName (type); current.isValid())
            root.removeChild (current, &undoManager);

        // Another copy keeps the slot independent of the live state, so it can be restored again
        // after further edits.
        if (const auto stored = snapshot.getChildWithName (type); stored.isValid())
            root.appendChild (stored.createCopy(), &undoManager);
    }

    // Brings the values just set into the named transaction before it is closed below.
    flushParameterValues();

    // Called once parameters, table ids and children are all in place, so the receiver sees the
    // complete sound.
    if (onPresetLoaded)
        onPresetLoaded();

    // Closes the step, so the next edit does not merge with the restore.
    undoManager.beginNewTransaction();
    return true;
}

bool VelmoraPresetManager::restoreCompareSnapshot (bool slotB)
{
    const auto restored =
        applyCompareSnapshot (slotB ? compareB : compareA, slotB ? "Restore Compare B" : "Restore Compare A");

    // On failure the more precise message from applyCompareSnapshot stays in place.
    if (restored)
        statusText = slotB ? "Restored Compare B." : "Restored Compare A.";

    return restored;
}

// Exchanges the slots without touching the live sound. One empty slot is allowed; the emptiness
// then moves to the other side.
bool VelmoraPresetManager::swapCompareSnapshots()
{
    if (!compareA.isValid() && !compareB.isValid())
    {
        statusText = "Compare A and B are both empty.";
        return false;
    }

    std::swap (compareA, compareB);
    statusText = "Swapped Compare A / B snapshots.";
    return true;
}

//==============================================================================
void VelmoraPresetManager::applyProjectIdentity()
{
    // A complete neutral identity is set first, so the early return below leaves no remains of the
    // previous sound.
    currentName = "Project State";
    currentCategory = "Project";
    currentId = {};
    currentSource = PresetSource::Project;
    currentFile = juce::File();
    statusText = "Project state loaded.";

    const auto identity = stateRoot().getChildWithName (kPresetIdentity);
    const auto name = identity.getProperty ("name").toString().trim().substring (0, kIdentityTextCharacters);

    // A missing identity child also ends here, because reading from an invalid tree yields an
    // empty name.
    if (static_cast<int> (identity.getProperty ("schema", 0)) != kIdentitySchema || name.isEmpty())
        return;

    currentName = name;
    currentCategory = identity.getProperty ("category", "Project").toString().substring (0, kIdentityTextCharacters);
    currentId = identity.getProperty ("id").toString().substring (0, kIdentityIdCharacters);

    // The number comes from saved data, so it is checked before the cast; anything outside 0 to 2
    // becomes a project sound.
    const auto storedSource = static_cast<int> (identity.getProperty ("source", 2));
    currentSource =
        storedSource >= 0 && storedSource <= 2 ? static_cast<PresetSource> (storedSource) : PresetSource::Project;

    const auto* entry = findPreset (currentId);

    // An identity saved as a user sound becomes a factory one when the catalogue now lists its id
    // as factory content.
    if (currentSource == PresetSource::User && entry != nullptr && entry->source == PresetSource::Factory)
        currentSource = PresetSource::Factory;

    // The catalogue is trusted only when its source agrees. A factory sound then takes the
    // catalogue's current name, and a user sound gets its file back. Without a match the stored
    // name stays and the file remains empty.
    if (entry != nullptr && entry->source == currentSource)
    {
        if (currentSource == PresetSource::Factory)
            currentName = entry->name;
        else if (currentSource == PresetSource::User)
            currentFile = entry->file;
    }

    statusText = "Project state loaded: " + currentName;
}

void VelmoraPresetManager::restoreProjectState()
{
    // The snapshots were taken from the state before the restore, so they are dropped with it.
    compareA = {};
    compareB = {};
    applyProjectIdentity();

    if (onPresetLoaded)
        onPresetLoaded();
}

// Picks up an identity that changed in the state tree without passing through this object. Name,
// id and source are compared; a difference in category alone does not trigger an update. Without a
// stored identity the current one stays.
void VelmoraPresetManager::syncPresetIdentity()
{
    const auto identity = stateRoot().getChildWithName (kPresetIdentity);

    if (!identity.isValid())
        return;

    if (identity.getProperty ("name").toString() != currentName ||
        identity.getProperty ("id").toString() != currentId ||
        static_cast<int> (identity.getProperty ("source", 2)) != static_cast<int> (currentSource))
        applyProjectIdentity();
}

juce::String VelmoraPresetManager::getDisplayName() const
{
    return sourceWord (currentSource) + " / " + currentCategory + " / " + currentName;
}

//==============================================================================
void VelmoraPresetManager::takeEntryAsCurrent (const PresetEntry& entry)
{
    currentName = entry.name;
    currentCategory = entry.category;
    currentId = entry.id;
    currentSource = entry.source;
    // Factory and project sounds get an empty file, so a path from an earlier user preset cannot
    // linger.
    currentFile = entry.source == PresetSource::User ? entry.file : juce::File();
    // Must follow the assignments above, since it copies those members into the state.
    writePresetIdentity();

    statusText = sourceWord (entry.source) + " / " + entry.category + " / " + entry.name;

    if (entry.legacyFormat)
        statusText << "  [Legacy v1 - save to upgrade]";
}
