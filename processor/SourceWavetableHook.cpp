// The preset-loaded hook, the resolution of the four sources' wavetable banks
// from the state's ids, and the wavetable randomiser. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "engine/sources/SourceBankIds.h"
#include "processor/WavetableRandomiser.h"
#include "services/diagnostics/DiagnosticService.h"

namespace
{

using velmor::services::diagnostics::EventKind;

constexpr int kSourceCount = 4;
// The state's property name for each source, by source index. These keys use the letters A to D,
// while the parameter ids built by sourcePrefix count from 1: source 2 is oscCWavetableId here and
// osc3 there.
constexpr const char* kSourceWavetableKeys[kSourceCount]{
    "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId"
};
constexpr float kSwitchOnThreshold = 0.5f;

constexpr float kSilentGainDb = -100.0f;

juce::String sourcePrefix (int source)
{
    return "osc" + juce::String (source + 1);
}

juce::String sourceGainId (int source)
{
    return source == 0 ? juce::String ("oscillatorGain") : sourcePrefix (source) + "Gain";
}

} // namespace

//==============================================================================
void VelmoraAudioProcessor::onPresetLoaded()
{
    diagnostics->recordEvent (EventKind::soundStateApplied, static_cast<int> (instanceNumber));

    // The next parameter batch must not push scene targets from before the load.
    publishSceneTargets();

    dropPendingEditorNote();
    snapshotResyncRequested.store (true);
    vectorDisplay.valid.store (false);
    vectorMotionPathState->stateReplaced();
    syncNoteClipFromState();
    syncMacroState();
    loadFxRackLayout();

    // A source whose state names the table it already plays keeps its bank;
    // the library is read from disk again only when a source asks for
    // another table (or names none), not on every load.
    bool rescanned = false;

    for (int source = 0; source < kSourceCount; ++source)
    {
        // The pointer tells a missing id from a stored default id, which getProperty with a
        // default could not; a missing one has to be resolved. A matching id is not enough either:
        // a bank must be installed, or the source would be skipped with nothing to play.
        const auto* requested = parameters.state.getPropertyPointer (juce::Identifier (kSourceWavetableKeys[source]));
        const bool playsRequested = requested != nullptr && requested->isString() &&
                                    requested->toString() == sourceWavetableIds[(size_t) source] &&
                                    sourceBanks[(size_t) source].load (std::memory_order_acquire) != nullptr;
        if (playsRequested)
            continue;

        if (!rescanned)
        {
            wavetableLibrary.rescan();
            rescanned = true;
        }

        resolveSourceWavetable (source, kSourceWavetableKeys[source]);
    }
}

void VelmoraAudioProcessor::resolveSourceWavetable (int source, const juce::String& propertyName)
{
    const juce::Identifier key (propertyName);
    const auto requested = parameters.state.getProperty (key, velmor::defaultSourceBankId()).toString();
    juce::String error;

    if (wavetableLibrary.findEntry (requested) != nullptr && setSourceWavetable (source, requested, error, false))
        return;

    // The source plays the core bank while the state keeps the id it asked for,
    // so that a repair or a library that finds the table again restores it.
    setSourceWavetable (source, velmor::defaultSourceBankId(), error, false);

    // A successful fallback wrote the default id into the property, and this puts the request
    // back. sourceWavetableIds keeps the default id, so the two differ and the next load tries the
    // requested table again. An empty request is not put back.
    if (requested.isNotEmpty())
        parameters.state.setProperty (key, requested, nullptr);
}

bool VelmoraAudioProcessor::setSourceWavetable (int source,
                                                const juce::String& contentId,
                                                juce::String& errorText,
                                                bool recordUndo)
{
    if (!juce::isPositiveAndBelow (source, kSourceCount))
        return false;

    // Loading comes before any change: when it fails, the source keeps its bank, its recorded id
    // and its state property.
    auto bank = wavetableLibrary.loadBank (contentId, errorText, true);

    if (bank == nullptr)
        return false;

    const auto entry = wavetableLibrary.findEntry (contentId);
    const auto storedId = entry != nullptr ? entry->id : contentId;
    const juce::Identifier key (kSourceWavetableKeys[source]);

    // This must precede the plain write below, because a ValueTree records no undo step for a
    // value it already holds. For the same reason the later write changes nothing once this one
    // has run.
    if (recordUndo)
        parameters.state.setProperty (key, storedId, &undoManager);

    installSourceBank (source, std::move (bank), storedId);
    parameters.state.setProperty (key, storedId, nullptr);
    return true;
}

void VelmoraAudioProcessor::installSourceBank (int source, velmor::WavetableBankPtr bank, const juce::String& id)
{
    // The states exist before the audio thread can see the bank's frames.
    if (bank != nullptr && bank->hasSpectralFrames())
        ensureSourceSpectralState (source);
    // A sample in the grain clock mode passes this test and the next, so its source gets both
    // grain states and sample players.
    if (bank != nullptr && bank->sampleData != nullptr &&
        bank->sampleData->settings.sampleMode == velmor::grainClockSampleMode)
        ensureSourceGrainStates (source);
    if (bank != nullptr && bank->sampleData != nullptr)
        ensureSourceSamplePlayers (source);
    // The release store makes the fills above visible to a thread that loads the bank with
    // acquire, as onPresetLoaded does. It also moves the local pointer away, so the tests on the
    // bank have to stay above it.
    sourceBanks[(size_t) source].store (std::move (bank), std::memory_order_release);
    sourceWavetableIds[(size_t) source] = id;
}

// Follows the state's id without writing to the state: a fallback changes the local id alone, so
// the tree keeps the requested one. The rescan flag belongs to the caller, who can pass it on for
// the next source so that one disk scan serves them all.
void VelmoraAudioProcessor::syncSourceWavetableFromState (int source,
                                                          const juce::String& propertyName,
                                                          bool& libraryRescanned)
{
    if (!juce::isPositiveAndBelow (source, kSourceCount))
        return;

    auto id = parameters.state.getProperty (juce::Identifier (propertyName), velmor::defaultSourceBankId()).toString();

    if (id == sourceWavetableIds[(size_t) source])
        return;

    if (!libraryRescanned)
    {
        wavetableLibrary.rescan();
        libraryRescanned = true;
    }

    if (wavetableLibrary.findEntry (id) == nullptr)
        id = velmor::defaultSourceBankId();

    juce::String error;
    auto bank = wavetableLibrary.loadBank (id, error, true);

    // A listed table can still fail to load, so the default bank gets a try. If that fails too,
    // the source keeps the bank and id it had.
    if (bank == nullptr)
    {
        id = velmor::defaultSourceBankId();
        bank = wavetableLibrary.loadBank (id, error, true);
    }

    if (bank != nullptr)
        installSourceBank (source, std::move (bank), id);
}

int VelmoraAudioProcessor::randomiseSourceWavetables (uint32_t seed, float probability, bool enabled)
{
    if (!enabled)
        return 0;

    wavetableLibrary.rescan();

    juce::StringArray candidates;
    for (const auto& entry : wavetableLibrary.getEntries())
        if (entry.isPlainWavetable())
            candidates.add (entry.id);

    // Sorting makes the candidate order depend on the ids rather than on the order in which the
    // library lists them, so a given seed meets the same list while the tables stay the same.
    candidates.sort (false);

    if (candidates.size() < 2)
        return 0;

    velmor::wavetables::RandomiserSources sources;

    for (int s = 0; s < kSourceCount; ++s)
    {
        auto& source = sources[(size_t) s];
        source.enabled = readParameterPlain (sourcePrefix (s) + "Enabled", 0.0f) >= kSwitchOnThreshold;
        source.gainDb = readParameterPlain (sourceGainId (s), kSilentGainDb);
        source.engine = getSourceEngine (s);
        const auto bank = getSourceBank (s);
        // A source without a bank counts as having no spectral frames.
        source.bankHasSpectralFrames = bank != nullptr && bank->hasSpectralFrames();
        source.currentId = sourceWavetableIds[(size_t) s];
    }

    const int changed = velmor::wavetables::randomiseOneSource (seed,
                                                                probability,
                                                                sources,
                                                                candidates,
                                                                [this] (int source, const juce::String& id)
                                                                {
                                                                    // The text of a failed load is dropped here; the
                                                                    // return value tells the randomiser whether the
                                                                    // table was installed. The last argument makes the
                                                                    // change an undo step.
                                                                    juce::String error;
                                                                    return setSourceWavetable (source, id, error, true);
                                                                });

    // A negative result means no change, while 0 is a valid one: 0 or 3 returns 1, and -1 returns
    // 0.
    return changed >= 0 ? 1 : 0;
}
