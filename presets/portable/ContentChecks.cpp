/*
 * Decides whether a portable preset and the wavetables packed with it may be accepted, and throws
 * through fail at the first rule broken. Control starts in checkInventory, which finds the preset
 * entry, parses it and has validatePresetDocument return the four oscillator ids. Those ids define
 * which other entries the archive has to hold, and each of these then gets a path check and a
 * content check. No state is kept beyond the parsed preset. The helpers rely on fail never
 * returning, because the lines after a null check use the pointer at once.
 */
#include "presets/portable/ContentChecks.h"

#include "fx/rack/FactoryImpulses.h"
#include "presets/PresetDocument.h"
#include "presets/PresetReaderRequirements.h"
#include "presets/factory/CompiledDependencies.h"
#include "presets/portable/PackageReader.h"
#include "presets/portable/PortableFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <set>

namespace velmor::portable
{

namespace
{

constexpr const char* factoryPrefix = "factory:";
constexpr int supportedFormatVersion = 2;
constexpr int newestStateSchema = 1;
constexpr int newestDependencySchema = 2;
constexpr int longestParameterId = 100;
constexpr int longestFactoryId = 256;
constexpr int fxSlotCount = 16;
constexpr int oscillatorCount = 4;

constexpr juce::int64 mostWavFrames = 16777216;
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;
constexpr int decodeBlockFrames = 4096;
constexpr int smallestFrameSize = 32;
constexpr int largestFrameSize = 65536;
constexpr int mostSettingsFrames = 256;
constexpr int mostSourceFrames = 16777216;

constexpr const char* admittedBlocks[] = { "Parameters",  "Metadata",      "Dependencies", "PatternBanks",
                                           "Macro2State", "SceneMetadata", "FxRackState",  "NoteClipV92" };

// The format version has to be exactly 2 and is rejected when absent, since it defaults to 0. The
// other three are upper bounds that default to 1, so an older document without them still loads
// while one that demands a newer reader is refused.
void checkFormat (const juce::XmlElement& root)
{
    if (!root.hasTagName ("VelmoraPreset") || root.getIntAttribute ("formatVersion", 0) != supportedFormatVersion ||
        root.getIntAttribute ("minimumReaderVersion", 1) > kPresetReaderVersion ||
        root.getIntAttribute ("stateSchemaVersion", 1) > newestStateSchema ||
        root.getIntAttribute ("dependencySchemaVersion", 1) > newestDependencySchema)
        fail ("Unsupported portable preset format.");
}

void checkParameters (const juce::XmlElement& root)
{
    const auto* parameters = root.getChildByName ("Parameters");
    if (parameters == nullptr || parameters->getNumChildElements() == 0)
        fail ("The portable preset has no valid parameter data.");
    // The count is bounded before the loop so that an oversized document can't grow the set of
    // seen ids.
    if (parameters->getNumChildElements() > mostPortableParameters)
        fail ("The portable preset exceeds the supported parameter count.");

    std::set<juce::String> seen;
    for (const auto* parameter : parameters->getChildIterator())
    {
        const auto id = parameter->getStringAttribute ("id");
        // A missing value becomes NaN, which the finite test below rejects. A default of 0.0 would
        // pass as a valid normalised value and hide the omission.
        const auto value = parameter->hasAttribute ("value") ? parameter->getDoubleAttribute ("value")
                                                             : std::numeric_limits<double>::quiet_NaN();

        // The insert sits inside the condition: its second result is false for an id already seen,
        // so duplicates fail in the same pass.
        if (!parameter->hasTagName ("Parameter") || id.isEmpty() || id.length() > longestParameterId ||
            !seen.insert (id).second || !std::isfinite (value) || value < 0.0 || value > 1.0)
            fail ("Invalid or duplicated preset parameter.");
    }
}

// Besides refusing unknown blocks, this guarantees that each tag occurs once. getChildByName
// returns only the first match, so a second "Parameters" or "Dependencies" block would otherwise
// travel along unchecked.
void checkStateBlocks (const juce::XmlElement& root)
{
    std::set<juce::String> seen;
    for (const auto* child : root.getChildIterator())
    {
        const auto tag = child->getTagName();
        const bool admitted = std::any_of (
            std::begin (admittedBlocks), std::end (admittedBlocks), [&] (const char* name) { return tag == name; });

        if (!admitted || !seen.insert (tag).second)
            fail ("Unexpected or duplicated data in portable preset.");
    }
}

// A preset without a rack passes, and so does an empty slot. Slots are numbered from 1, giving the
// attributes impulseId1 to impulseId16.
void checkImpulses (const juce::XmlElement& root)
{
    const auto* rack = root.getChildByName ("FxRackState");
    if (rack == nullptr)
        return;

    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        const auto id = rack->getStringAttribute ("impulseId" + juce::String (slot));
        if (id.isNotEmpty() && findFactoryImpulse (id.toRawUTF8()) == nullptr)
            fail ("Imported impulse responses are local library assets. Keep the impulse file with the native preset.");
    }
}

// Ties the id on the root to the dependency list for one oscillator letter and returns it. The two
// places have to agree, with exactly one list entry per letter.
juce::String checkOscillatorDependency (const juce::XmlElement& root,
                                        const juce::XmlElement& dependencies,
                                        const juce::String& letter)
{
    const auto id = root.getStringAttribute ("osc" + letter + "WavetableId");

    // Tested ahead of the general rule, which would refuse this ending anyway, so that the user
    // gets the specific explanation.
    if (id.startsWith (userIdPrefix) && id.endsWithIgnoreCase (".velmorainst"))
        fail ("Linked SFZ instruments are local references. Keep the original SFZ and sample folder with this preset.");

    // Only the prefix and length of a factory id are tested here. A user id also needs a safe file
    // name after its prefix, because checkInventory builds the archive path from that part.
    const bool factory = id.startsWith (factoryPrefix) && id.length() <= longestFactoryId;
    const bool user = id.startsWith (userIdPrefix) &&
                      isSafeName (id.fromFirstOccurrenceOf (userIdPrefix, false, false)) &&
                      id.endsWithIgnoreCase (".wav");
    if (!factory && !user)
        fail ("Unsafe or unsupported wavetable dependency.");

    int matching = 0;
    for (const auto* child : dependencies.getChildIterator())
    {
        if (child->getStringAttribute ("oscillator") != letter)
            continue;

        // An absent policy counts as "reference"; any other stated policy is a conflict.
        if (!child->hasTagName ("Wavetable") || child->getStringAttribute ("id") != id ||
            child->getStringAttribute ("policy", "reference") != "reference")
            fail ("Conflicting wavetable dependency references.");
        ++matching;
    }

    if (matching != 1)
        fail ("Duplicated or missing oscillator dependency.");

    return id;
}

/** A reader over WAV bytes that are not copied. */
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::MemoryBlock& wav)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
}

bool isPowerOfTwoWithin (int value, int lowest, int highest)
{
    // The range test comes first because the bit test alone accepts zero. With bounds 32 and
    // 65536, 2048 passes while 0, 16 and 3000 fail.
    return value >= lowest && value <= highest && juce::isPowerOfTwo (value);
}

} // namespace

std::array<juce::String, 4> validatePresetDocument (const juce::XmlElement& root, bool allowPrivateFactoryTables)
{
    checkFormat (root);

    if (juce::String message; !factoryCollection::checkCompiledDependencies (root, message))
        fail (message);

    if (!allowPrivateFactoryTables && presetUsesCollectionWavetables (root))
        fail ("Portable presets must bundle private Factory tables as User assets.");

    checkParameters (root);

    if (juce::String message; !validatePresetNoteClip (root, message))
        fail (message);

    // Uniqueness of blocks is established before the rack and the dependencies are looked up by
    // name, so the ones found are the only ones.
    checkStateBlocks (root);
    checkImpulses (root);

    const auto* dependencies = root.getChildByName ("Dependencies");
    // Exactly four children, together with one match for each of the four letters below, leaves no
    // room for an entry that belongs to no oscillator.
    if (dependencies == nullptr || dependencies->getNumChildElements() != oscillatorCount)
        fail ("The portable preset must declare all four oscillator dependencies.");

    std::array<juce::String, 4> ids;
    for (int i = 0; i < oscillatorCount; ++i)
        ids[(size_t) i] = checkOscillatorDependency (root, *dependencies, kOscillatorLetters[i]);

    return ids;
}

// Both places are changed together because checkOscillatorDependency refuses a document where they
// differ. Without a "Dependencies" block only the root attribute is set. The oscillator index is
// not checked and has to be 0 to 3.
void setOscillatorWavetableId (juce::XmlElement& document, int oscillator, const juce::String& id)
{
    const juce::String letter (kOscillatorLetters[oscillator]);
    document.setAttribute (kWavetableIdProperties[oscillator], id);

    if (auto* dependencies = document.getChildByName ("Dependencies"))
        for (auto* child : dependencies->getChildIterator())
            if (child->getStringAttribute ("oscillator") == letter)
            {
                child->setAttribute ("id", id);
                return;
            }
}

void checkWavDependency (const juce::MemoryBlock& wav)
{
    const auto reader = openWav (wav);
    // The null test has to come first, and the channel limit has to hold before the count sizes
    // the decode buffer.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > mostWavFrames ||
        reader->numChannels < 1 || reader->numChannels > 2 || !std::isfinite (reader->sampleRate) ||
        reader->sampleRate < lowestSampleRate || reader->sampleRate > highestSampleRate)
        fail ("Invalid or oversized WAV dependency.");

    const auto channels = (int) reader->numChannels;
    juce::AudioBuffer<float> block (channels, decodeBlockFrames);

    for (juce::int64 start = 0; start < reader->lengthInSamples; start += decodeBlockFrames)
    {
        // The minimum is taken in 64 bits, then narrowed, as it can't exceed 4096. A file of 10000
        // frames is read as 4096, 4096 and 1808.
        const auto frames = (int) juce::jmin ((juce::int64) decodeBlockFrames, reader->lengthInSamples - start);
        if (!reader->read (&block, 0, frames, start, true, true))
            fail ("Cannot decode WAV dependency.");

        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = block.getReadPointer (c);
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite (samples[i]))
                    fail ("WAV dependency contains non-finite samples.");
        }
    }
}

void checkWavetableSettings (const juce::MemoryBlock& settings)
{
    const auto root = parseBoundedXml (settings, largestSettingsBytes);
    const auto version = root->getIntAttribute ("version", 0);
    const auto frameSize = root->getIntAttribute ("frameSize", 0);
    const auto frames = root->getIntAttribute ("frames", 0);
    const auto sourceFrames = root->getIntAttribute ("sourceFrames", 0);
    const auto confidence = root->getDoubleAttribute ("confidence", 0.0);
    const auto sampleRate = root->getDoubleAttribute ("sampleRate", 0.0);
    const auto sampled = root->getStringAttribute ("sampledAudio", "0");

    // Version 2 has to state all six fields. Version 1 may omit confidence, sampleRate and
    // sampledAudio, whose defaults pass below; a missing frameSize, frames or sourceFrames reads
    // as 0 and fails in either version.
    bool complete = true;
    if (version == 2)
        for (const char* name : { "frameSize", "sourceFrames", "frames", "sampleRate", "confidence", "sampledAudio" })
            complete = complete && root->hasAttribute (name);

    // A rate of 0 means "not stated" and is accepted for version 1 only.
    const bool rateOk =
        std::isfinite (sampleRate) &&
        ((sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate) || (version == 1 && sampleRate == 0.0));

    if (!root->hasTagName ("VelmoraWavetable") || (version != 1 && version != 2) || !complete ||
        !isPowerOfTwoWithin (frameSize, smallestFrameSize, largestFrameSize) || frames < 1 ||
        frames > mostSettingsFrames || sourceFrames < frames || sourceFrames > mostSourceFrames ||
        !std::isfinite (confidence) || confidence < 0.0 || confidence > 1.0 || !rateOk ||
        (sampled != "0" && sampled != "1"))
        fail ("Invalid wavetable import settings.");
}

//==============================================================================
void PackageContents::checkInventory()
{
    const auto presetEntry = std::find_if (
        entries.begin(), entries.end(), [] (const PackageEntry& entry) { return entry.path == presetPath; });

    if (presetEntry == entries.end() || presetEntry->kind != "preset" || presetEntry->dependencyId.isNotEmpty())
        fail ("Portable preset entry is missing.");

    preset = parseBoundedXml (presetEntry->data, largestPresetBytes);
    const auto ids = validatePresetDocument (*preset, false);

    // A set, so oscillators sharing a wavetable need it packed once. If A and B both name one user
    // table and C and D name factory ones, the archive holds three entries: preset, WAV and
    // settings.
    std::set<juce::String> referenced;
    for (const auto& id : ids)
        if (id.startsWith (userIdPrefix))
            referenced.insert (id);

    std::set<juce::String> wavetables, settings;
    for (const auto& entry : entries)
    {
        // Compares addresses, not paths, so a second entry with the preset's path is not skipped
        // and fails the checks below.
        if (&entry == &*presetEntry)
            continue;

        if (referenced.count (entry.dependencyId) == 0)
            fail ("The archive contains an unreferenced wavetable.");

        const auto wavPath = wavetablePrefix + entry.dependencyId.fromFirstOccurrenceOf (userIdPrefix, false, false);

        if (entry.kind == "wavetable")
        {
            if (entry.path != wavPath || !wavetables.insert (entry.dependencyId).second)
                fail ("Invalid wavetable inventory entry.");
            checkWavDependency (entry.data);
        }
        else
        {
            // Only the last extension is replaced, so a table named "Bass.v2.wav" expects
            // "Bass.v2.velmorawt" beside it.
            const auto settingsPath = wavPath.upToLastOccurrenceOf (".", false, false) + ".velmorawt";
            if (entry.kind != "wavetable-settings" || entry.path != settingsPath ||
                !settings.insert (entry.dependencyId).second)
                fail ("Invalid wavetable settings inventory entry.");
            checkWavetableSettings (entry.data);
        }
    }

    // Both sets hold only referenced ids by now, so a difference can only mean that something is
    // absent.
    if (wavetables != referenced || settings != referenced)
        fail ("A referenced wavetable or its frame settings is missing from the archive.");
}

} // namespace velmor::portable
