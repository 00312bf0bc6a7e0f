/*
 * Decides whether a preset document's references to the compiled factory wavetables are
 * consistent, and whether those wavetables can be supplied. Checking looks at the XML alone: the
 * header versions first, then for each oscillator the id on the root against its entry under
 * Dependencies. Resolving repeats that check, then obtains the validated asset store and looks up
 * each collection id, loading the banks on request. A preset that uses no collection wavetables
 * passes both without the store being asked for.
 */
#include "presets/factory/CompiledDependencies.h"

#include "presets/PresetDocument.h"
#include "presets/PresetReaderRequirements.h"
#include "presets/factory/ImmutableAssetStore.h"

namespace velmor::factoryCollection
{

namespace
{

constexpr const char* collectionPrefix = "factory:collection:v1:";
constexpr int digestDigits = 64;
constexpr int lowestCollectionReader = 3;
constexpr int highestKnownReader = 109;
constexpr int dependencySchema = 2;
constexpr int referencesPerPreset = 4; // one per oscillator

// The form is strict: exactly 64 digits, with upper-case A to F refused.
bool isLowerHexDigest (const juce::String& digits)
{
    return digits.length() == digestDigits && digits.containsOnly ("0123456789abcdef");
}

bool headerAllowsCollection (const juce::XmlElement& root)
{
    // A missing version attribute counts as 1, which is below reader 3 and not schema 2, so a
    // document without these headers is refused.
    const auto reader = root.getIntAttribute ("minimumReaderVersion", 1);
    const auto* dependencies = root.getChildByName ("Dependencies");

    return reader >= lowestCollectionReader && reader <= highestKnownReader &&
           root.getIntAttribute ("dependencySchemaVersion", 1) == dependencySchema && dependencies != nullptr &&
           dependencies->getIntAttribute ("schemaVersion", 1) == dependencySchema &&
           dependencies->getNumChildElements() == referencesPerPreset;
}

/** The references of one oscillator: false with the sentence when one of them
    is not a plain reference to the oscillator's id, or there is not exactly one. */
bool checkOscillatorReferences (const juce::XmlElement& dependencies,
                                const juce::String& letter,
                                const juce::String& id,
                                juce::String& error)
{
    int references = 0;

    for (const auto* child : dependencies.getChildIterator())
    {
        // Entries of other oscillators are skipped here; they are compared in the call for their
        // own letter.
        if (child->getStringAttribute ("oscillator") != letter)
            continue;

        // An entry without a policy attribute counts as a plain reference.
        if (!child->hasTagName ("Wavetable") || child->getStringAttribute ("id") != id ||
            child->getStringAttribute ("policy", "reference") != "reference")
        {
            error = "Conflicting compiled Factory dependency references.";
            return false;
        }

        ++references;
    }

    if (references != 1)
    {
        error = "Missing or duplicate compiled Factory dependency.";
        return false;
    }

    return true;
}

} // namespace

bool checkCompiledDependencies (const juce::XmlElement& root, juce::String& error)
{
    if (!presetUsesCollectionWavetables (root))
        return true;

    if (!headerAllowsCollection (root))
    {
        error = "Compiled Factory dependencies require reader 3 or newer and dependency schema 2.";
        return false;
    }

    // The dereference is valid because headerAllowsCollection has already refused a missing
    // Dependencies element.
    const auto& dependencies = *root.getChildByName ("Dependencies");

    for (size_t i = 0; i < std::size (kOscillatorLetters); ++i)
    {
        const auto id = root.getStringAttribute (kWavetableIdProperties[i]);

        // Only collection ids have a digest to check. An id of another kind, or an empty one,
        // still needs its single matching reference below.
        if (id.startsWith (collectionPrefix) &&
            !isLowerHexDigest (id.fromFirstOccurrenceOf (collectionPrefix, false, false)))
        {
            error = "Invalid compiled Factory dependency ID.";
            return false;
        }

        if (!checkOscillatorReferences (dependencies, kOscillatorLetters[i], id, error))
            return false;
    }

    return true;
}

bool resolveCompiledDependencies (const juce::XmlElement& root, bool loadBanks, juce::String& error)
{
    if (!checkCompiledDependencies (root, error))
        return false;

    if (!presetUsesCollectionWavetables (root))
        return true;

    const auto store = getValidatedAssetStore (error);
    if (store == nullptr)
        return false;

    for (const auto* property : kWavetableIdProperties)
    {
        const auto id = root.getStringAttribute (property);

        if (!id.startsWith (collectionPrefix))
            continue;

        if (store->findAsset (id) == nullptr)
        {
            error = "Compiled Factory dependency is unavailable: " + id;
            return false;
        }

        // With loadBanks false, only the presence in the store is confirmed and no bank is loaded.
        if (loadBanks && loadCompiledFactoryBank (*store, id, error) == nullptr)
            return false;
    }

    return true;
}

} // namespace velmor::factoryCollection
