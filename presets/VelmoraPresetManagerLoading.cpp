/*
 * Loads a sound into the parameter tree and the state tree, starting from a preset entry, the
 * fixed Init table or a generated patch. XML files and generated patches are checked completely
 * before the current sound is touched; after that comes a reset, then the values, then category
 * defaults, macro templates and identity. Entries without performance controls also get
 * corrections and a trim. Loudness matching reads that trim, and the macro templates read the
 * finished levels and routes, so these steps cannot change places. Each load opens its own undo
 * transaction, and writes to the state tree go through the same undo manager unless noted.
 */
#include "presets/PresetDocument.h"
#include "presets/PresetIdentifiers.h"
#include "presets/PresetLoudnessTables.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>
#include <map>

namespace
{
/** Older documents stored only the velocity share of each envelope; the
    amount is its complement. */
struct EnvelopeAmountPair
{
    // Written as 100 minus the velocity share when the document has no value under this id.
    const char* amountId;
    const char* velocityId;
};

constexpr EnvelopeAmountPair kEnvelopeAmountPairs[] = {
    { "ampEnvAmount", "velocityAmount" },
    { "env2Amount", "env2Velocity" },
    { "env3Amount", "env3Velocity" },
    { "env4Amount", "env4Velocity" },
};

// One parameter write in plain units such as dB or percent. It goes through setParameterRealValue,
// unlike document values, which are normalised and go through setParameterValue.
struct PlainWrite
{
    const char* id;
    float value;
};

/** Corrections of single factory sounds written before performance controls existed. */
struct PresetFixUp
{
    const char* presetId;
    std::vector<PlainWrite> writes;
};

// The list is built on the first call and shared by later ones, so callers get a reference that
// stays valid.
const std::vector<PresetFixUp>& presetFixUps()
{
    // Ids are compared as whole strings, and the writes of a matching entry are made in the order
    // listed.
    static const std::vector<PresetFixUp> fixUps{
        { "user:52fd3c87-b81c-5a78-8a02-5012b2042537", { { "fxSlot6Mix", 65.0f } } },
        { "user:682236e9-552c-59bd-88a5-72c03f061938", { { "fxSlot4Enabled", 0.0f } } },
        { "user:45b441f9-2650-569d-aae5-7786a92e6fad",
          { { "filter1ModelV5", 0.0f }, { "filter1ModelV2", 1.0f }, { "filter1ResponseV2", 1.0f } } },
        { "user:62d34d5d-fad2-57b9-88ad-b5768a197eb8",
          { { "filter1ModelV5", 0.0f }, { "filter1ModelV2", 1.0f }, { "filter1ResponseV2", 1.0f } } },
        { "user:86a86499-571e-5755-96a2-fc951547ca82", { { "filter2VectorOutputV88", 50.0f } } },
        { "user:7d4f47a4-63cb-5312-8c9a-0cf707bfd7cb",
          { { "osc2ReferenceUnisonV6", 1.0f }, { "osc2UnisonV2", 1.0f } } },
        { "user:d14b5417-fe9e-5d1d-ae16-e94c13404328", { { "mod11Amount", -12.0f } } },
    };
    return fixUps;
}

// Values in plain units laid over the reset state. The envelope rule holds here too: ampEnvAmount
// 0 and velocityAmount 100 add up to 100.
constexpr PlainWrite kInitPresetWrites[] = {
    { "fxRackMode", 1.0f },         { "filter1ModelV2", 1.0f },     { "filter1ResponseV2", 1.0f },
    { "vectorAmount", 100.0f },     { "sceneOwnXY", 1.0f },         { "sceneLayered", 1.0f },
    { "sceneLayerDepth0", 100.0f }, { "sceneCustom1Target", 0.0f }, { "sceneCustom2Target", 0.0f },
    { "sceneCustom3Target", 0.0f }, { "sceneCustom4Target", 0.0f }, { "sceneCustom5Target", 0.0f },
    { "sceneCustom6Target", 0.0f }, { "sceneCustom7Target", 0.0f }, { "sceneCustom8Target", 0.0f },
    { "masterGain", 0.0f },         { "ampOutputDb", 3.0f },        { "filterRouting", 1.0f },
    { "subFilterRoute", 0.0f },     { "noiseFilterRoute", 0.0f },   { "ampEnvAmount", 0.0f },
    { "velocityAmount", 100.0f },   { "osc1Enabled", 1.0f },        { "oscillatorGain", -6.0f },
    { "osc2Enabled", 1.0f },        { "osc2Gain", -6.0f },          { "osc3Enabled", 1.0f },
    { "osc3Gain", -6.0f },          { "osc4Enabled", 1.0f },        { "osc4Gain", -6.0f },
};

constexpr int kFxSlotCount = 16;
constexpr int kLimiterTypeCode = 30;
constexpr float kMaximumInputDb = 24.0f;
// Lowers the limiter threshold to -36 dB at most (-3.5 - 32.5), the same floor that the "threshold
// + 36" step in applyLoudnessMatching keeps.
constexpr float kMaximumLimiterOvershootDb = 32.5f;
constexpr float kLimiterCeilingDb = -3.5f;
// Gains at or below this size are dropped instead of being written.
constexpr float kNegligibleGainDb = 0.005f;
// Zero-based index of the slot whose parameter ids say "fxSlot16".
constexpr int kLastRackSlot = 15;

/** Empty, "nan" or "inf" text gives the fallback; negatives give 0; the rest is clamped to the maximum. */
float parseClampedNumber (const juce::String& text, float fallback, float maximum)
{
    const auto trimmed = text.trim();

    // Tested before parsing, because empty text would otherwise read as 0 and hide the fallback.
    if (trimmed.isEmpty())
        return fallback;

    const auto value = trimmed.getDoubleValue();

    // The words are searched for in the text as well, so the result does not depend on how the
    // parser reads them.
    if (!std::isfinite (value) || trimmed.containsIgnoreCase ("nan") || trimmed.containsIgnoreCase ("inf"))
        return fallback;

    // The limit is applied while the value is still a double, so a huge number never reaches the
    // float conversion. With a maximum of 1, "1.7" gives 1 and "-0.2" gives 0.
    return value < 0.0 ? 0.0f : static_cast<float> (std::min (value, static_cast<double> (maximum)));
}
} // namespace

//==============================================================================
bool VelmoraPresetManager::loadPresetEntry (PresetEntry entry, bool addToRecent)
{
    ScopedLoadMark loadMark (loadSequence);
    // Only loadPresetFile can set this, so a compiled preset keeps false and goes through the
    // corrections below.
    bool hasPerformanceControls = false;
    bool loaded = false;

    switch (entry.source)
    {
        case PresetSource::User:
            loaded = loadPresetFile (entry.file, hasPerformanceControls);
            break;
        case PresetSource::Factory:
            // A negative index means the factory sound has no compiled form and is read from its
            // file.
            if (entry.compiledIndex >= 0)
                loaded = applyCompiledFactoryPreset (entry.compiledIndex);
            else
                loaded = loadPresetFile (entry.file, hasPerformanceControls);
            break;
        // Project entries have no loader here; they are refused before anything is written.
        case PresetSource::Project:
        default:
            return false;
    }

    if (!loaded)
        return false;

    // Sounds saved with performance controls skip this block and keep their stored values. For the
    // others the single-sound fixes come first, so the category defaults that follow have the last
    // word on a shared parameter.
    if (!hasPerformanceControls)
    {
        applyPerPresetFixUps (entry.id);

        if (entry.compiledIndex >= 0 && entry.bank == "Copper Ledger")
            applyCollectionLayerDesign (entry);

        applyCategoryRoutingDefaults (entry.category, entry.id);
        applyTrim (entry.id);
    }

    // Stands outside the block above, so factory sounds with performance controls are matched too.
    // It must follow applyTrim, because it adds its gain to the trim value found there.
    if (entry.source == PresetSource::Factory)
        applyLoudnessMatching (entry);

    // Reads source gains, the cutoff and the modulation routes, so it has to run after the steps
    // that change them.
    assignMacroTemplates (entry.category, entry.id);
    flushParameterValues();

    // Reached only after a successful load; a failed one returns earlier and does not clear the
    // compare slots here.
    compareA = {};
    compareB = {};
    takeEntryAsCurrent (entry);

    if (addToRecent)
        addRecent (entry.id);

    return true;
}

//==============================================================================
bool VelmoraPresetManager::loadPresetFile (const juce::File& file, bool& hasPerformanceControls)
{
    // Set first so that each failure return leaves the caller with a defined value.
    hasPerformanceControls = false;
    juce::String message;
    const auto root = velmor::readBoundedXmlFile (file, message);

    if (root == nullptr)
    {
        statusText = message;
        return false;
    }

    // An empty message means the document was accepted. This check and the file read both come
    // before the reset, so a refused file leaves the current sound as it was and only changes the
    // status text.
    if (message = velmor::checkPresetDocument (*root); message.isNotEmpty())
    {
        statusText = message;
        return false;
    }

    flushParameterValues();
    undoManager.beginNewTransaction ("Load user preset " +
                                     root->getStringAttribute ("name", file.getFileNameWithoutExtension()));
    // Only parameters listed in the document are written afterwards; one that is missing keeps the
    // value this reset gives it.
    resetStateForLoad();
    // Precondition: the Parameters child exists, since the pointer is dereferenced directly. This
    // rests on the document check above.
    applyDocumentParameters (*root->getChildByName ("Parameters"));

    std::array<juce::String, 4> wavetableIds;

    // The root attributes give the first choice, with the default table for a missing one.
    // Dependencies entries can still replace it below.
    for (size_t i = 0; i < wavetableIds.size(); ++i)
        wavetableIds[i] = root->getStringAttribute (velmor::kWavetableIdProperties[i], velmor::kDefaultWavetableId);

    if (const auto* dependencies = root->getChildByName ("Dependencies"))
    {
        for (const auto* child : dependencies->getChildWithTagNameIterator ("Wavetable"))
        {
            const auto id = child->getStringAttribute ("id");
            const auto letter = child->getStringAttribute ("oscillator");

            // An entry with an empty id or an unknown letter changes nothing. If two entries name
            // the same oscillator, the later one wins.
            for (size_t i = 0; i < wavetableIds.size(); ++i)
                if (id.isNotEmpty() && letter == velmor::kOscillatorLetters[i])
                    wavetableIds[i] = id;
        }
    }

    setWavetableIds (wavetableIds);
    applyDocumentStateChildren (*root);
    flushParameterValues();

    if (onPresetLoaded)
        onPresetLoaded();

    // Closes the load's undo step, so the next edit does not join it.
    undoManager.beginNewTransaction();
    // A document without the attribute counts as version 0 and therefore gets the corrections in
    // loadPresetEntry.
    hasPerformanceControls = root->getIntAttribute ("performanceControlsVersion", 0) >= 1;
    return true;
}

// Works in two passes over the document plus a final step for missing envelope amounts. The first
// pass only records which envelope ids are present, because the treatment of a velocity value
// depends on an amount that may be listed after it.
void VelmoraPresetManager::applyDocumentParameters (const juce::XmlElement& parameterData)
{
    // Keeps the raw text, so that empty or non-numeric values can be told from a real 0. A key's
    // presence also shows that the document has that id.
    std::map<juce::String, juce::String> rememberedPairValues;

    for (const auto* child : parameterData.getChildWithTagNameIterator ("Parameter"))
    {
        const auto id = child->getStringAttribute ("id");

        for (const auto& pair : kEnvelopeAmountPairs)
            if (id == pair.amountId || id == pair.velocityId)
                rememberedPairValues[id] = child->getStringAttribute ("value");
    }

    const auto remembered = [&rememberedPairValues] (const char* id) { return rememberedPairValues.count (id) > 0; };
    // Normalised default, or 0 for an unknown parameter.
    const auto defaultOf = [this] (const char* id)
    {
        auto* parameter = parameterTree.getParameter (id);
        return parameter != nullptr ? parameter->getDefaultValue() : 0.0f;
    };

    for (const auto* child : parameterData.getChildWithTagNameIterator ("Parameter"))
    {
        const auto id = child->getStringAttribute ("id");

        // The document may list ids that do not belong in a preset; they are ignored.
        if (!velmor::isPresetStoredParameter (id))
            continue;

        auto value = static_cast<float> (child->getDoubleAttribute ("value", 0.0));

        // Without a stored amount, the velocity share is parsed with clamping to 0..1 and a
        // fallback to the default. The amount derived below uses the same parse, so the two values
        // stay complementary.
        for (const auto& pair : kEnvelopeAmountPairs)
            if (id == pair.velocityId && !remembered (pair.amountId))
                value = parseClampedNumber (rememberedPairValues[id], defaultOf (pair.velocityId), 1.0f);

        // A value that is not a number leaves the parameter at its default.
        if (std::isfinite (value))
            setParameterValue (id, value);
    }

    for (const auto& pair : kEnvelopeAmountPairs)
    {
        // A stored amount has already been written in the pass above and is not replaced by the
        // complement.
        if (remembered (pair.amountId))
            continue;

        auto* velocity = parameterTree.getParameter (pair.velocityId);

        if (velocity == nullptr)
            continue;

        // If the document has neither value, the default velocity share still yields a matching
        // amount.
        const auto normalised =
            remembered (pair.velocityId)
                ? parseClampedNumber (rememberedPairValues[pair.velocityId], velocity->getDefaultValue(), 1.0f)
                : velocity->getDefaultValue();
        // The stored share is normalised, so it is turned into plain units before subtracting. On
        // a linear 0 to 100 range, 0.3 becomes 30 and the amount becomes 70.
        const auto plain = juce::jlimit (0.0f, 100.0f, velocity->convertFrom0to1 (normalised));
        setParameterRealValue (pair.amountId, 100.0f - plain);
    }
}

// Copies the non-parameter parts of a document into the live state, inside the caller's undo
// transaction.
void VelmoraPresetManager::applyDocumentStateChildren (const juce::XmlElement& root)
{
    // A ValueTree is a handle to shared data, so edits through this local change the live state.
    auto tree = stateRoot();
    // The lock is read from the live state, not from the document, so a preset cannot override it.
    const auto keepFx = static_cast<bool> (tree.getProperty ("lockFx", false));

    // Swaps in the stored child of one type. A type missing from the document leaves the current
    // child in place; otherwise the old child is removed first, so the two do not stand side by
    // side.
    const auto replaceChild = [this, &tree, &root] (const char* type)
    {
        const auto* stored = root.getChildByName (type);

        if (stored == nullptr)
            return;

        if (auto current = tree.getChildWithName (type); current.isValid())
            tree.removeChild (current, &undoManager);

        if (auto copy = juce::ValueTree::fromXml (*stored); copy.isValid())
            tree.appendChild (copy, &undoManager);
    };

    replaceChild ("PatternBanks");
    replaceChild ("Macro2State");

    if (!keepFx)
    {
        if (root.getChildByName ("FxRackState") != nullptr)
        {
            replaceChild ("FxRackState");
        }
        else if (auto rack = tree.getChildWithName ("FxRackState"); rack.isValid())
        {
            // A document without rack state must not inherit the impulses of the previous sound.
            // Only these two properties are cleared, for slots numbered 1 to 16; the rest of the
            // rack child stays.
            for (int slot = 1; slot <= kFxSlotCount; ++slot)
            {
                rack.removeProperty ("impulseId" + juce::String (slot), &undoManager);
                rack.removeProperty ("impulseScale" + juce::String (slot), &undoManager);
            }
        }
    }

    for (const auto* type : { "SceneMetadata", "VectorMotionPath", "NoteClipV92" })
        if (const auto* stored = root.getChildByName (type))
            if (auto copy = juce::ValueTree::fromXml (*stored); copy.isValid())
                tree.appendChild (copy, &undoManager);
}

// An empty id selects the default table, which is why loadInitPreset can pass an empty array to
// reset all four sources.
void VelmoraPresetManager::setWavetableIds (const std::array<juce::String, 4>& ids)
{
    auto root = stateRoot();

    for (size_t i = 0; i < ids.size(); ++i)
        root.setProperty (velmor::kWavetableIdProperties[i],
                          ids[i].isEmpty() ? juce::String (velmor::kDefaultWavetableId) : ids[i],
                          &undoManager);
}

//==============================================================================
void VelmoraPresetManager::applyPerPresetFixUps (const juce::String& presetId)
{
    for (const auto& fixUp : presetFixUps())
        if (presetId == fixUp.presetId)
            for (const auto& write : fixUp.writes)
                setParameterRealValue (write.id, write.value);
}

// Lowers the patch trim by the table's amount: a trim of 2 turns 1.5 dB into -0.5 dB. The write is
// relative, so running it twice on the same values would subtract twice.
void VelmoraPresetManager::applyTrim (const juce::String& presetId)
{
    const auto trim = velmor::findPresetTrimDb (presetId);

    if (trim > 0.0f)
        setParameterRealValue ("patchTrimDbV85", readPlainValue ("patchTrimDbV85", 0.0f) - trim);
}

// Applies the table's gain in one of three ways: through a limiter newly set up in slot 16, by
// driving a limiter already there, or as a plain change of the patch trim.
void VelmoraPresetManager::applyLoudnessMatching (const PresetEntry& entry)
{
    const auto row = velmor::findPresetLoudness (entry.id);
    auto gain = row.gainDb;

    // A limiter row goes on even with a gain of 0, because the limiter and the extra trim still
    // have to be set.
    if (gain == 0.0f && !row.useLimiter)
        return;

    // The rack order query belongs to the FX rack; until it exists the rack
    // stands in its default order, with slot 16 last.
    const auto lastSlotIsFree = processor.getFxSlotType (kLastRackSlot) == 0;

    // If the slot is locked or occupied, the gain falls through to the other two ways below.
    if (row.useLimiter && !isParameterLocked ("fxSlot16Enabled") && lastSlotIsFree)
    {
        // The existing trim is folded into the total because the trim is overwritten below. With
        // trim -2 and gain 30 the total is 28: input takes 24, the excess and the overshoot are 4,
        // and the threshold becomes -7.5.
        const auto total = readPlainValue ("patchTrimDbV85", 0.0f) + gain;
        const auto input = juce::jlimit (-kMaximumInputDb, kMaximumInputDb, total);
        const auto excess = total - input;
        // Only a positive excess lowers the threshold. A total of -30 leaves an excess of -6, no
        // overshoot, and -6 plus the extra trim in the patch trim.
        const auto overshoot = juce::jlimit (0.0f, kMaximumLimiterOvershootDb, excess);

        const PlainWrite writes[] = {
            { "fxSlot16TypeV2", 1.0f },
            { "fxSlot16TypeCode", static_cast<float> (kLimiterTypeCode) },
            { "fxSlot16Enabled", 1.0f },
            { "fxSlot16Mix", 100.0f },
            { "fxSlot16InputDb", input },
            { "fxSlot16OutputDb", 0.0f },
            { "fxSlot16LimitV2P1", kLimiterCeilingDb - overshoot },
            { "fxSlot16LimitV2P2", kLimiterCeilingDb },
            { "fxSlot16LimitV2P3", 80.0f },
            { "patchTrimDbV85", excess - overshoot + row.extraTrimDb },
        };

        for (const auto& write : writes)
            setParameterRealValue (write.id, write.value);

        // The gain is fully spent here; going on would apply it a second time.
        return;
    }

    // Only a boost of a compiled preset can be fed into an existing limiter, which must be on and
    // fully wet. The type code is a float, so it is rounded before the comparison, and 99.99
    // allows for rounding in the mix.
    if (gain > 0.0f && entry.compiledIndex >= 0 &&
        juce::roundToInt (readPlainValue ("fxSlot16TypeCode", 0.0f)) == kLimiterTypeCode &&
        readPlainValue ("fxSlot16Enabled", 0.0f) > 0.5f && readPlainValue ("fxSlot16Mix", 0.0f) >= 99.99f)
    {
        const auto inputDb = readPlainValue ("fxSlot16InputDb", 0.0f);
        // Fills the input range up to 24 dB first. With input at 20 and a gain of 10, the step is
        // 4 and 6 dB remain.
        const auto inputStep = std::min (kMaximumInputDb - inputDb, gain);
        setParameterRealValue ("fxSlot16InputDb", inputDb + inputStep);
        gain -= inputStep;

        const auto threshold = readPlainValue ("fxSlot16LimitV2P1", 0.0f);
        // The threshold takes the next share, down to -36 dB. From -33 with 6 dB left it drops by
        // 3, and the last 3 dB go to ampOutputDb.
        const auto thresholdStep = std::min (threshold + 36.0f, gain);
        setParameterRealValue ("fxSlot16LimitV2P1", threshold - thresholdStep);
        gain -= thresholdStep;

        if (gain > kNegligibleGainDb)
        {
            setParameterRealValue ("ampOutputDb", readPlainValue ("ampOutputDb", 0.0f) + gain);
            return;
        }
    }

    // Handles cuts and sounds without a usable limiter. A remainder already spent in the limiter
    // is too small to pass this test.
    if (std::abs (gain) > kNegligibleGainDb)
        setParameterRealValue ("patchTrimDbV85", readPlainValue ("patchTrimDbV85", 0.0f) + gain);
}

//==============================================================================
void VelmoraPresetManager::loadInitPreset()
{
    ScopedLoadMark loadMark (loadSequence);
    compareA = {};
    compareB = {};

    flushParameterValues();
    undoManager.beginNewTransaction ("Init preset");
    resetStateForLoad();

    // Must follow the reset, which would otherwise undo these values.
    for (const auto& write : kInitPresetWrites)
        setParameterRealValue (write.id, write.value);

    applyCategoryRoutingDefaults ("Init", {});
    // The fixed identity seeds the template choice, so Init draws the same random sequence on each
    // load.
    assignMacroTemplates ("Init", "Init");

    // There is no preset entry to take the identity from, so the fields are filled by hand. They
    // must be set before writePresetIdentity runs.
    currentName = "Init";
    currentCategory = "Init";
    currentId = velmor::kInitPresetId;
    currentSource = PresetSource::Factory;
    currentFile = juce::File();
    statusText = "Factory / Init / Init";
    writePresetIdentity();

    setWavetableIds ({});
    addRecent (velmor::kInitPresetId);
    flushParameterValues();

    if (onPresetLoaded)
        onPresetLoaded();

    undoManager.beginNewTransaction();
}

// Checks the name, the parameters and the wavetables first, so a refused patch returns false with
// a reason in the status text and no parameter changed.
bool VelmoraPresetManager::loadGeneratedPreset (const velmor::GeneratedPatch& patch)
{
    if (patch.name.isEmpty())
    {
        statusText = "Generate a variation first.";
        return false;
    }

    for (const auto& [id, value] : patch.plainValues)
    {
        if (parameterTree.getParameter (id) == nullptr || !std::isfinite (value))
        {
            statusText = "Invalid generator parameter: " + id;
            return false;
        }
    }

    // Holds a pointer to each loaded bank until the function returns, past the point where the ids
    // are set.
    std::vector<velmor::WavetableBankPtr> heldBanks;

    for (const auto& id : patch.wavetableIds)
    {
        // An empty id is allowed and becomes the default table in setWavetableIds.
        if (id.isEmpty())
            continue;

        juce::String error;
        auto bank = processor.getWavetableLibrary().loadBank (id, error, false);

        if (bank == nullptr)
        {
            statusText = "Could not load source: " + error;
            return false;
        }

        heldBanks.push_back (std::move (bank));
    }

    ScopedLoadMark loadMark (loadSequence);
    flushParameterValues();

    if (!stateRoot().getChildWithName ("PresetIdentity").isValid())
        writePresetIdentity();

    undoManager.beginNewTransaction ("Load generated preset " + patch.name);
    resetStateForLoad();

    for (const auto& [id, value] : patch.plainValues)
        setParameterRealValue (id, value);

    applyCategoryRoutingDefaults (patch.category, patch.name);

    // The category defaults may have changed these three values, so the patch's own values are
    // written again.
    for (const auto& [id, value] : patch.plainValues)
        if (id == "filter1Mix" || id == "filter2Mix" || id == "vectorAmount")
            setParameterRealValue (id, value);

    assignMacroTemplates (patch.category, patch.name);
    setWavetableIds (patch.wavetableIds);

    auto root = stateRoot();
    root.getOrCreateChildWithName ("Macro2State", &undoManager);

    // With the FX lock on, the rack keeps its impulses. Otherwise only non-empty ids are written,
    // and array index 0 goes to "impulseId1".
    if (!static_cast<bool> (root.getProperty ("lockFx", false)))
    {
        auto rack = root.getOrCreateChildWithName ("FxRackState", &undoManager);

        for (size_t slot = 0; slot < patch.impulseIds.size(); ++slot)
            if (patch.impulseIds[slot].isNotEmpty())
                rack.setProperty (
                    "impulseId" + juce::String (static_cast<int> (slot) + 1), patch.impulseIds[slot], &undoManager);
    }

    // The identity is written without the undo manager, so undoing the load does not bring back
    // the earlier identity properties.
    auto identity = root.getOrCreateChildWithName ("PresetIdentity", nullptr);
    identity.setProperty ("schema", 1, nullptr);
    identity.setProperty ("name", patch.name, nullptr);
    identity.setProperty ("category", patch.category, nullptr);
    identity.setProperty ("id", juce::String(), nullptr);
    identity.setProperty ("source", static_cast<int> (PresetSource::Project), nullptr);

    applyProjectIdentity();
    // Set after applyProjectIdentity, so that this message is the one that remains.
    statusText = "Generated: " + patch.name;

    if (onPresetLoaded)
        onPresetLoaded();

    flushParameterValues();
    undoManager.beginNewTransaction();
    notifyHostOfStateChange();
    return true;
}
