#include "processor/VelmoraAudioProcessor.h"

#include "fx/rack/FxRack.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "engine/sources/SourceBankIds.h"
#include "parameters/EffectiveFilterModel.h"
#include "parameters/ParameterLayout.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/FxSlotTiming.h"
#include "processor/ParameterTreeFlush.h"
#include "processor/ParameterWritePath.h"
#include "processor/SharedStartUpWork.h"
#include "processor/VelmoraAuditionStore.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "services/diagnostics/DiagnosticService.h"
#include "services/distribution/UpdateService.h"
#include "ui/shell/VelmoraAudioProcessorEditor.h"

#include <cmath>

namespace
{

using velmor::services::diagnostics::DiagnosticService;
using velmor::services::diagnostics::EventKind;

constexpr int numSources = 4;
constexpr int numFxSlots = 16;
constexpr const char* sourceWavetableIdKeys[numSources] = {
    "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId"
};

juce::String fxSlotTypeCodeId (int slot)
{
    return "fxSlot" + juce::String (slot + 1) + "TypeCode";
}

} // namespace

//==============================================================================
VelmoraAudioProcessor::VelmoraAudioProcessor()
    // The base's initialiser is the first thing a construction runs, so it
    // also starts the start-up work every processor shares (wave sets,
    // factory checks): it then runs beside the parameter tree, which comes
    // before the first use of its results.
    : juce::AudioProcessor (
          []
          {
              velmor::startSharedStartUpWork();
              return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
          }())
    , diagnostics (DiagnosticService::getSharedInstance())
    , instanceNumber (diagnostics->noteInstanceCreated())
    // The voices (some 130 MB) are built on a thread of their own while the
    // parameter tree is built here; nothing below touches the engine before
    // finishVoicePool().
    , engine (velmor::VoicePool::Build::inBackground)
    , auditionStore (std::make_unique<VelmoraAuditionStore>())
    , parameters (*this, &undoManager, "VelmoraState", createParameterLayout())
{
    velmor::adoptGroupAsParameterTree (*this);
    velmor::holdParameterNodesApart (*this, heldParameterNodes);
    parameterIndexMap.build (getParameters());

    for (auto& id : sourceWavetableIds)
        id = velmor::defaultSourceBankId();

    keyboardLatch = std::make_unique<VelmoraKeyboardLatch> (keyboardState);
    velmor::initEngineEvents (eventQueue.data(), static_cast<int> (eventQueue.size()));

    resolveParameterValueCache();
    vectorMotionPathState = std::make_unique<VelmoraVectorMotionPathState> (parameters.state);

    engine.finishVoicePool();
    loadDefaultSourceBanks();
    syncNoteClipFromState();
    loadFxRackLayout();
    loadMacroState();

    presetManager =
        std::make_unique<VelmoraPresetManager> (*this, parameters, undoManager, [this] { onPresetLoaded(); });
    loadMidiXySettings();
    presetManager->setWavetableRandomiser ([this] (uint32_t seed, float probability, bool enabled)
                                           { return randomiseSourceWavetables (seed, probability, enabled); });

    // The start-up sound is the init sound: the layout's initial values, then
    // the routing defaults and macro templates that every loaded sound gets.
    writeInitialValues();
    presetManager->applyCategoryRoutingDefaults ("Init", {});
    presetManager->assignMacroTemplates ("Init", "Init");

    // The start-up writes go into the tree, and the undo history is cleared
    // after them, so that the first Undo of a new instance does not revert its
    // start-up sound. Only the values are written: a copy of the whole state
    // (copyState) would be made and thrown away.
    velmor::writeLiveValuesIntoTree (parameters.state, parameterIndexMap, &undoManager);
    undoManager.clearUndoHistory();
    velmor::finishSharedStartUpWork();
    hostThreadExclusion.release();
}

VelmoraAudioProcessor::~VelmoraAudioProcessor()
{
    hostThreadExclusion.acquire();
    diagnostics->recordEvent (EventKind::instanceClosed, instanceNumber);
    cancelPendingUpdate();
    messageThreadRequests.stop();
    patternClipboard = {};

    for (auto& slot : sharedSlots)
        slot.reset();

    keyboardLatch->releaseAll();
    keyboardLatch.reset();

    impulseState.clear();

    vectorMotionPathState.reset();
    presetManager.reset();
    velmor::returnParameterNodes (*this, heldParameterNodes);
}

juce::AudioProcessorValueTreeState::ParameterLayout VelmoraAudioProcessor::createParameterLayout()
{
    return velmor::buildParameterLayoutInOneGroup();
}

//==============================================================================
const juce::String VelmoraAudioProcessor::getName() const
{
    return "Velmora";
}

bool VelmoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto& main = layouts.outputBuses.getReference (0);
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

velmor::fxtiming::TypeCodes VelmoraAudioProcessor::readFxTypeCodes() const
{
    velmor::fxtiming::TypeCodes codes{};

    for (int slot = 0; slot < numFxSlots; ++slot)
        codes[(size_t) slot] = juce::roundToInt (readParameterPlain (fxSlotTypeCodeId (slot), 0.0f));

    return codes;
}

double VelmoraAudioProcessor::getTailLengthSeconds() const
{
    return velmor::fxtiming::tailSeconds (readFxTypeCodes());
}

int VelmoraAudioProcessor::computeLatencySamples (double sampleRate) const
{
    velmor::fxtiming::Branches branches{};

    for (int slot = 0; slot < numFxSlots; ++slot)
        branches[(size_t) slot] = fxSlotBranches[(size_t) slot].load();

    return velmor::fxtiming::latencySamples (readFxTypeCodes(), branches, fxRoutingMode.load(), sampleRate);
}

void VelmoraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    vectorDisplay.valid.store (false);
    diagnostics->recordEvent (EventKind::prepared, instanceNumber, sampleRate, maximumExpectedSamplesPerBlock);

    publishSceneTargets();

    for (int slot = 0; slot < numFxSlots; ++slot)
    {
        fxSlotHoldValues[(size_t) slot].store (0);
        fxSlotHoldFlags[(size_t) slot].store (false);
    }

    snapshotResyncRequested.store (keyboardLatch->isEnabled());
    loadMeter.resetRequested.store (true);
    clearOutputPeaks();

    telemetry.smoothing = 1.0 - std::exp (-1.0 / (0.4 * std::max (sampleRate, 1.0)));
    telemetry.running[0] = telemetry.running[1] = telemetry.running[2] = 0.0;
    telemetry.secondFlag = false;
    telemetry.sequence.fetch_add (1);
    for (auto& value : telemetry.published)
        value.store (0.0f);
    telemetry.sequence.fetch_add (1);

    monoFoldRamp.prepare (sampleRate, 0.025);
    monoFoldRamp.setCurrentAndTargetValue (0.0f);

    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    fxRacks = { &engine.getActiveFxRack(), &engine.getStandbyFxRack() };
    serviceFxMemory();

    // Slot impulses are built for the processing rate: a new rate rebuilds them.
    impulseState.sampleRate.store (sampleRate);
    syncSlotImpulses (parameters.state.getChildWithName ("FxRackState"));

    // The idle voices and the rack's slots take the sound about to play (a
    // state loaded before this prepare), so that the delay lines their
    // filters want and the effects' sample blocks are served here and a first
    // note sounds, through its effects, from the first block.
    blockState->fillTracker.forget();
    fillEngineSnapshot (*blockSnapshot, engine.getFreeTempo(), isNonRealtime());
    engine.configureIdleVoices (*blockSnapshot);
    engine.wantFxMemoryFor (*blockSnapshot);
    serviceVoiceMemory();
    serviceFxMemory();
    blockState->sampleRate = sampleRate;

    const bool commandPending = uiNotes.isCommandPending();
    uiNotes.prepare (sampleRate);

    // The output stage's time constants: preview fade 12 ms, audition limiter, 400 ms stereo means.
    editorNoteRamp.prepare (sampleRate, 0.012);
    editorNoteRamp.setCurrentAndTargetValue (commandPending ? 0.0f : 1.0f);
    previewLimiter.prepare (sampleRate);
    previewActive = commandPending;
    stereoAnalysis.prepare (sampleRate);
    blockState->noteClip.reset();

    const auto trimDb = readParameterPlain ("patchTrimDbV85", 0.0f);
    patchTrimRamp.prepare (sampleRate, 0.015);
    patchChangeGuard.prepare (sampleRate);
    patchTrimRamp.setCurrentAndTargetValue (trimDb <= -100.0f ? 0.0f
                                                              : juce::Decibels::decibelsToGain (trimDb, -1000.0f));

    holdMask = 0;
    prepared = true;

    auditionStore->setPlaybackRate (std::max (sampleRate, 1.0));
    auditionStore->takeNewestAudition();
    auditionStore->resetPlayback();

    latencySamples = computeLatencySamples (sampleRate);
    lastReportedLatency = -1;
    setLatencySamples (latencySamples);
}

void VelmoraAudioProcessor::releaseResources()
{
    diagnostics->recordEvent (EventKind::released, instanceNumber);
    prepared = false;
    transportPlaying.store (false);
    engine.reset();

    uiNotes.prepare (uiNotes.getSampleRate());

    auditionStore->takeNewestAudition();
    auditionStore->resetPlayback();
}

juce::AudioProcessorEditor* VelmoraAudioProcessor::createEditor()
{
    return new VelmoraAudioProcessorEditor (*this);
}

// getStateInformation and setStateInformation: processor/StateBlock.cpp.

//==============================================================================
void VelmoraAudioProcessor::beginParameterBatch()
{
    if (batchDepth++ == 0)
    {
        editGeneration.fetch_add (1, std::memory_order_acq_rel);
        pushSceneTargetsToParameters();
    }
}

void VelmoraAudioProcessor::endParameterBatch()
{
    jassert (batchDepth > 0);

    if (batchDepth <= 0)
        return;

    if (batchDepth-- == 1)
        editGeneration.fetch_add (1, std::memory_order_acq_rel);
}

juce::RangedAudioParameter* VelmoraAudioProcessor::findParameter (const juce::String& id) const
{
    // The hashed index: the edits that write hundreds of parameters look each one up by id.
    const int index = parameterIndexMap.find (id);
    return index >= 0 ? parameterIndexMap.parameters[index] : nullptr;
}

void VelmoraAudioProcessor::setParameterIfChanged (const juce::String& id, float plainValue)
{
    if (auto* parameter = findParameter (id))
        velmor::writeParameterIfChanged (*parameter, plainValue);
}

void VelmoraAudioProcessor::setParameterPlainIfChanged (const juce::String& id, float plainValue)
{
    if (auto* parameter = findParameter (id))
        velmor::writeParameterPlainIfChanged (*parameter, plainValue);
}

void VelmoraAudioProcessor::writeInitialValues()
{
    setParameterIfChanged ("fxRackMode", 1.0f);
    setParameterIfChanged ("vectorAmount", 100.0f);
    setParameterIfChanged ("sceneOwnXY", 1.0f);
    setParameterIfChanged ("sceneLayered", 1.0f);
    setParameterIfChanged ("sceneLayerDepth0", 100.0f);

    for (int custom = 1; custom <= 8; ++custom)
        setParameterIfChanged ("sceneCustom" + juce::String (custom) + "Target", 0.0f);

    setParameterIfChanged ("filterRouting", 1.0f);
    setParameterIfChanged ("masterGain", 0.0f);
    setParameterIfChanged ("subFilterRoute", 0.0f);
    setParameterIfChanged ("noiseFilterRoute", 0.0f);

    for (int source = 1; source <= numSources; ++source)
    {
        const auto prefix = "osc" + juce::String (source);
        setParameterIfChanged (prefix + "Enabled", 1.0f);
        setParameterIfChanged (source == 1 ? juce::String ("oscillatorGain") : prefix + "Gain", -6.0f);
    }
}

float VelmoraAudioProcessor::readParameterPlain (const juce::String& id, float fallback) const
{
    if (const auto* value = parameters.getRawParameterValue (id))
        return value->load();

    return fallback;
}

//==============================================================================
void VelmoraAudioProcessor::loadDefaultSourceBanks()
{
    juce::String error;
    const auto bank = wavetableLibrary.loadBank (velmor::defaultSourceBankId(), error, true);

    for (auto& sourceBank : sourceBanks)
        sourceBank.store (bank, std::memory_order_release);

    for (auto& id : sourceWavetableIds)
        id = velmor::defaultSourceBankId();

    for (const auto* key : sourceWavetableIdKeys)
        parameters.state.setProperty (key, velmor::defaultSourceBankId(), nullptr);
}

velmor::WavetableBankPtr VelmoraAudioProcessor::getSourceBank (int source) const
{
    return sourceBanks[(size_t) juce::jlimit (0, numSources - 1, source)].load (std::memory_order_acquire);
}

juce::String VelmoraAudioProcessor::getSourceWavetableId (int source) const
{
    return juce::isPositiveAndBelow (source, numSources) ? sourceWavetableIds[(size_t) source] : juce::String();
}

// onPresetLoaded and the source wavetable operations: processor/SourceWavetableHook.cpp.

void VelmoraAudioProcessor::handleAsyncUpdate()
{
    // Incoming notes shown on the on-screen keyboard (its latch hears the releases here).
    keyboardLatch->getOnScreenQueue().applyToDisplay();

    // Controllers bound to parameters, then the scene positions MIDI moved.
    applyLearnedControllers();
    pushSceneTargetsToParameters();

    // A learn on the audio thread assigned a hardware XY axis.
    if (midiLearn.saveHardwareXy.exchange (false))
        saveMidiXyFile();

    applyFxHoldWords();

    // The FX rack's latency changed while audio ran; the host learns it here.
    if (const int latency = pendingLatency.exchange (-1); latency >= 0)
        setLatencySamples (latency);

    // Completed macro and modulation-controller learns, then the macros MIDI moved.
    applyLearnResults();
    applyMidiDrivenMacros();

    // The rack's slot types or the voices' filter models changed: reserve and
    // free the sample blocks and delay lines here, off the audio thread.
    serviceFxMemory();
    serviceVoiceMemory();

    // The racks let go of replaced slot impulses: they are freed here, not on the audio thread.
    releaseRetiredImpulsesIfFree();
}

void VelmoraAudioProcessor::serviceFxMemory() noexcept
{
    for (const auto* rack : fxRacks)
        if (rack != nullptr)
            rack->serviceMemory();
}

void VelmoraAudioProcessor::serviceVoiceMemory() noexcept
{
    // The partial engines' arrays of the units a source plays while it is
    // on the Overtone engine, before those units first ask; a unit that
    // reaches the engine otherwise asks for its own, served just below.
    constexpr int overtoneEngine = 13;
    for (int source = 0; source < velmor::Voice::sourceCount; ++source)
        if (getSourceEngine (source) == overtoneEngine)
            engine.getPartialArrays().fill (source, spectralUnitsInUse (source));
    // The sample players of a source with sample data, for the units it plays now.
    for (int source = 0; source < velmor::Voice::sourceCount; ++source)
        if (const auto bank = getSourceBank (source); bank != nullptr && bank->sampleData != nullptr)
            ensureSourceSamplePlayers (source);
    engine.serviceMemory();
}

std::shared_ptr<velmor::services::distribution::UpdateService> VelmoraAudioProcessor::getUpdateService()
{
    if (updateServiceHolder == nullptr)
        updateServiceHolder = std::make_unique<std::shared_ptr<velmor::services::distribution::UpdateService>> (
            velmor::services::distribution::UpdateService::getSharedInstance());

    return *updateServiceHolder;
}

void VelmoraAudioProcessor::clearOutputPeaks() noexcept
{
    outputPeakLeft.store (0);
    outputPeakRight.store (0);
}

std::array<float, 2> VelmoraAudioProcessor::takeOutputPeaks() noexcept
{
    return { std::bit_cast<float> (outputPeakLeft.exchange (0)), std::bit_cast<float> (outputPeakRight.exchange (0)) };
}

int VelmoraAudioProcessor::getEffectiveFilterModel (int filterIndex) const
{
    const auto prefix = "filter" + juce::String (velmor::filterNumberOfIndex (filterIndex)) + "Model";

    return velmor::effectiveFilterModel ({ readParameterPlain (prefix, 0.0f),
                                           readParameterPlain (prefix + "V2", 0.0f),
                                           readParameterPlain (prefix + "V3", 0.0f),
                                           readParameterPlain (prefix + "V4", 0.0f) });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraAudioProcessor();
}
