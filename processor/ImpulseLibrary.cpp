// The user impulse library and the choice of a slot's impulse: import,
// selection, listing, the slot settings readers and the slot caption.
// Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "fx/rack/FactoryImpulses.h"
#include "fx/rack/ImpulseFileReader.h"
#include "fx/rack/VelmoraImportedImpulse.h"
#include "presets/factory/FileSafety.h"
#include "processor/UndoTransactions.h"
#include "services/distribution/InstallerFiles.h"

#include <algorithm>
#include <cmath>

namespace
{

using velmor::SlotImpulseSettings;

constexpr int convolutionType = 32;
constexpr int slotCount = velmor::SlotImpulseState::slotCount;
constexpr juce::int64 largestImportBytes = 32 * 1024 * 1024;
constexpr const char* importExtensions = "wav;flac;aif;aiff";
constexpr int digestLength = 64;
constexpr int titleStart = digestLength + 1; ///< after the digest and its dash
constexpr int longestStem = 120;
constexpr int longestLibraryName = 128; ///< what the file-name rule admits
constexpr int temporaryNameDigits = 12;
constexpr double smallestDesignSizeScale = 0.2;
constexpr double largestDesignSizeScale = 5.0;
constexpr double smallestPlainScale = 0.05;

namespace text
{
constexpr const char* importRefused = "Select a convolution slot and a WAV, FLAC or AIFF file (up to 32 MiB).";
constexpr const char* invalidName = "Invalid impulse filename.";
constexpr const char* noLibraryFolder = "Cannot create the Impulses library.";
constexpr const char* copyFailed = "Could not copy the impulse to the user library.";
constexpr const char* renameFailed = "Could not rename the imported impulse in the user library.";
constexpr const char* notConvolutionSlot = "Select a Convolution Reverb slot.";
constexpr const char* noImpulse = "Choose an impulse response";
constexpr const char* missingPrefix = "Missing IR: ";
constexpr const char* lengthSeparator = "  /  ";
constexpr const char* lengthSuffix = "% length";
} // namespace text

/** The library name of an imported file: its digest, "-", its title made a
    legal file name and cut so that the whole name stays within the name
    rule's 128 characters (at most 120 of title), and its extension in lower case. */
juce::String libraryNameFor (const juce::File& source, const juce::String& digest)
{
    const auto extension = source.getFileExtension().toLowerCase();
    const int room = std::min (longestStem, longestLibraryName - titleStart - extension.length());
    const auto stem = juce::File::createLegalFileName (source.getFileNameWithoutExtension()).substring (0, room);
    return digest + "-" + stem + extension;
}

/** Copies `source` into the library as `target` through a temporary file in
    the same folder, checks the copied bytes against `digest` and moves the
    copy into place without replacing a file another instance put there
    meanwhile. True when the target holds the file. */
bool copyIntoLibrary (const juce::File& source,
                      const juce::File& target,
                      const juce::String& digest,
                      juce::String& error)
{
    if (target.existsAsFile())
        return true;

    const auto name = "ir-" + juce::Uuid().toString().substring (0, temporaryNameDigits) + ".tmp";
    const juce::TemporaryFile temporary (target, target.getSiblingFile (name)); // deleted on every exit

    {
        juce::FileInputStream input (source);
        juce::FileOutputStream output (temporary.getFile());
        juce::int64 copied = 0;
        const bool ok = input.openedOk() && output.openedOk() &&
                        velmor::services::distribution::hashStream (input, copied, {}, &output).isNotEmpty();
        output.flush();
        if (!ok || output.getStatus().failed())
        {
            error = text::copyFailed;
            return false;
        }
    }

    if (velmor::services::distribution::hashFile (temporary.getFile(), {}) != digest)
    {
        error = text::copyFailed;
        return false;
    }

    if (!velmor::renameWithoutReplacing (temporary.getFile(), target) && !target.existsAsFile())
    {
        error = text::renameFailed;
        return false;
    }

    return true;
}

} // namespace

bool VelmoraAudioProcessor::importImpulseResponse (int slot, const juce::File& source, juce::String& error)
{
    if (!juce::isPositiveAndBelow (slot, slotCount) || getFxSlotType (slot) != convolutionType ||
        !source.existsAsFile() || !source.hasFileExtension (importExtensions) || source.getSize() > largestImportBytes)
    {
        error = text::importRefused;
        return false;
    }

    const auto digest = velmor::services::distribution::hashFile (source, {});
    if (digest.isEmpty())
    {
        error = velmor::impulsetext::unreadable;
        return false;
    }

    const auto name = libraryNameFor (source, digest);
    if (!velmor::isValidImpulseFileName (name))
    {
        error = text::invalidName;
        return false;
    }

    const auto folder = getUserImpulseFolder();
    if (!folder.createDirectory().wasOk())
    {
        error = text::noLibraryFolder;
        return false;
    }

    const auto target = folder.getChildFile (name);
    return chooseSlotImpulse (
        slot,
        name,
        velmor::undo::stepName::importImpulseResponse,
        [&] (double rate, double scale, const SlotImpulseSettings& settings, juce::String& message)
        {
            auto object =
                velmor::loadImpulseFile (source, rate, scale, message, settings.peakNormalise, settings.activeDesign());
            if (object == nullptr || !copyIntoLibrary (source, target, digest, message))
                return velmor::SlotImpulseState::Impulse();
            return object;
        },
        error);
}

bool VelmoraAudioProcessor::selectImpulseResponse (int slot, const juce::String& id, juce::String& error)
{
    if (!juce::isPositiveAndBelow (slot, slotCount) || getFxSlotType (slot) != convolutionType)
    {
        error = text::notConvolutionSlot;
        return false;
    }

    // The impulse the slot plays already: nothing to build and no undo step.
    {
        const std::scoped_lock guard (impulseState.lock);
        if (getFxSlotImpulseId (slot) == id && impulseState.current (slot) != nullptr)
            return true;
    }

    const auto folder = getUserImpulseFolder();
    return chooseSlotImpulse (
        slot,
        id,
        velmor::undo::stepName::selectImpulseResponse,
        [&] (double rate, double scale, const SlotImpulseSettings& settings, juce::String& message)
        { return resolveImpulse (folder, id, rate, scale, message, settings.peakNormalise, settings.activeDesign()); },
        error);
}

bool VelmoraAudioProcessor::chooseSlotImpulse (
    int slot, const juce::String& id, const char* stepName, const ImpulseBuilder& build, juce::String& error)
{
    auto rack = ensureFxRackState();
    bool same = false;

    // Built and published under the impulse lock, so that no synchronisation
    // builds for the slot meanwhile; the key is the one the synchronisation
    // computes once the tree names the id, so it does not build it again.
    {
        const std::scoped_lock guard (impulseState.lock);
        const double rate = impulseState.sampleRate.load();
        const auto settings = velmor::readSlotImpulseSettings (rack, slot);
        same = settings.id == id;
        const double scale = same ? settings.effectiveScale() : 1.0; // a new impulse starts at full length

        auto object = build (rate, scale, settings, error);
        if (object == nullptr)
            return false;

        impulseState.keys[(size_t) slot] =
            velmor::loadedImpulseKey (id, rate, scale, settings.peakNormalise, settings.activeDesign());
        impulseState.publish (slot, std::move (object));
        impulseState.releaseUnheld();
    }

    writeImpulseTree (
        [&]
        {
            const velmor::undo::ClosedNamedStep step (parameters, undoManager, stepName);
            if (!same)
                rack.removeProperty (velmor::impulsekey::scale (slot), &undoManager);
            rack.setProperty (velmor::impulsekey::id (slot), id, &undoManager);
        });
    return true;
}

juce::StringArray VelmoraAudioProcessor::listUserImpulses() const
{
    // Listed by the name rule rather than a wildcard, so that an extension in
    // capitals counts on a file system that tells case apart.
    juce::StringArray names;
    for (const auto& file : velmor::listFilesFollowingLinks (getUserImpulseFolder(), "*", false))
        if (velmor::isValidImpulseFileName (file.getFileName()))
            names.add (file.getFileName());

    std::sort (names.begin(),
               names.end(),
               [] (const juce::String& a, const juce::String& b)
               {
                   const int order = a.substring (titleStart).compareNatural (b.substring (titleStart), false);
                   return order != 0 ? order < 0 : a < b;
               });
    return names;
}

juce::String VelmoraAudioProcessor::getFxSlotImpulseId (int slot) const
{
    return velmor::readSlotImpulseSettings (parameters.state.getChildWithName ("FxRackState"), slot).id;
}

bool VelmoraAudioProcessor::getFxSlotImpulsePeakNormalise (int slot) const
{
    return velmor::readSlotImpulseSettings (parameters.state.getChildWithName ("FxRackState"), slot).peakNormalise;
}

velmor::FxSlotImpulseDesign VelmoraAudioProcessor::getFxSlotImpulseDesign (int slot) const
{
    const auto settings = velmor::readSlotImpulseSettings (parameters.state.getChildWithName ("FxRackState"), slot);
    const double stored = settings.storedScale.isVoid() ? 1.0 : (double) settings.storedScale;
    const double scale = std::isfinite (stored) ? stored : 1.0;

    velmor::FxSlotImpulseDesign design;
    design.designEnabled = settings.designEnabled;
    design.minimumPhase = settings.design.minimumPhase;
    design.decaySeconds = settings.design.decaySeconds;

    // With the design on the size runs logarithmically: scales 0.2, 1 and 5 show as 10, 100 and 1000 %.
    const double designExponent = 1.0 / std::log10 (largestDesignSizeScale);
    design.sizePercent =
        settings.designEnabled
            ? 100.0 * std::pow (std::clamp (scale, smallestDesignSizeScale, largestDesignSizeScale), designExponent)
            : 100.0 * std::clamp (scale, smallestPlainScale, 1.0);
    return design;
}

juce::String VelmoraAudioProcessor::describeFxSlotImpulse (int slot) const
{
    const auto settings = velmor::readSlotImpulseSettings (parameters.state.getChildWithName ("FxRackState"), slot);
    if (settings.id.isEmpty())
        return text::noImpulse;

    juce::String caption = settings.id;
    if (const auto* row = velmor::findFactoryImpulse (settings.id.toRawUTF8()))
        caption = row->name;
    else if (velmor::isValidImpulseFileName (settings.id))
        caption = settings.id.substring (titleStart);

    const double scale = settings.storedScale.isVoid() ? 1.0 : (double) settings.storedScale;
    if (std::isfinite (scale) && scale < 1.0)
        caption << text::lengthSeparator << juce::String (scale * 100.0, 1) << text::lengthSuffix;

    return getSlotImpulse (slot) == nullptr ? text::missingPrefix + caption : caption;
}
