#pragma once

#include "engine/EngineEvent.h"
#include "engine/FmOperatorBankSettings.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/SceneState.h"
#include "engine/sources/LinearRamp.h"
#include "library/VelmoraWavetableLibrary.h"
#include "processor/ChordPlayer.h"
#include "processor/EngineSnapshotFill.h"
#include "processor/FxSlotSnapshot.h"
#include "processor/FxSlotTiming.h"
#include "processor/HardwareXyMatch.h"
#include "processor/HardwareXyState.h"
#include "processor/MessageThreadExclusion.h"
#include "processor/MessageThreadRequests.h"
#include "processor/MidiLearnState.h"
#include "processor/MidiToEngineEvents.h"
#include "processor/NoteClipPlayer.h"
#include "processor/NoteClipState.h"
#include "processor/ParameterIndexMap.h"
#include "processor/ParameterValueCache.h"
#include "processor/PatchChangeGuard.h"
#include "processor/PreviewLimiter.h"
#include "processor/SlotImpulseSettings.h"
#include "processor/SlotImpulseState.h"
#include "processor/SnapshotFillTracker.h"
#include "processor/StateReplacementGuard.h"
#include "processor/StereoAnalysis.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class VelmoraAuditionStore;
class VelmoraImportedImpulse;
class VelmoraKeyboardLatch;
class VelmoraPresetManager;
class VelmoraVectorMotionPathState;

namespace velmor::services::diagnostics
{
class DiagnosticService;
}
namespace velmor::services::distribution
{
class UpdateService;
}

/** One instance of the instrument. Owns the parameter tree and its undo
    manager, the engine, the wavetable library, the preset manager, the
    keyboard state and the audio-thread mirrors of non-parameter state.

    Threads: construction, destruction, prepare, release, the editor and every
    edit operation run on the message thread; processBlock runs on the audio
    thread and neither allocates nor locks. */
class VelmoraAudioProcessor : public juce::AudioProcessor, private juce::AsyncUpdater
{
public:
    VelmoraAudioProcessor();
    ~VelmoraAudioProcessor() override;

    /** Every automatable parameter, in its fixed layout order, inside the one
        unnamed group that the constructor makes the parameter tree. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Odd while setStateInformation replaces the parameter set. The audio
        thread reads it around its parameter snapshot fill and keeps its previous
        snapshot when a replacement overlapped (see StateReplacementGuard). */
    const velmor::StateReplacementGuard& getStateReplacementGuard() const noexcept { return stateReplacement; }

    /** The sentence that explains why the last refused state block was refused. */
    juce::String getLastStateRejection() const { return lastStateRejection; }

    //==============================================================================
    // State keys: root properties of the state tree that are not parameters.
    // They travel with the host state block only and are written without undo.
    // Message thread.
    bool getStateBool (const juce::String& id) const;
    int getUiSkin() const;
    void setUiSkin (int skin);
    int getUiVectorAtmosphere() const;
    void setUiVectorAtmosphere (int atmosphere);
    int getUiVectorSurfaceStyle() const;
    void setUiVectorSurfaceStyle (int style);
    int getUiVisualQuality() const;
    void setUiVisualQuality (int quality);
    bool getUiInstrumentAutoPlay() const;
    void setUiInstrumentAutoPlay (bool shouldAutoPlay);
    bool getUiWavetableAudition() const;
    void setUiWavetableAudition (bool shouldAudition);

    /** Render overrides: -1 lets the quality and polyphony parameters decide. */
    void setEngineQualityOverride (int quality);
    void setRenderQualityOverride (int quality);
    void setPolyphonyOverride (int voices);
    int getEngineQualityOverride() const noexcept { return engineQualityOverride.load(); }
    int getRenderQualityOverride() const noexcept { return renderQualityOverride.load(); }
    int getPolyphonyOverride() const noexcept { return polyphonyOverride.load(); }
    bool isPreservingFxTails() const noexcept { return preserveFxTails.load(); }

    /** One of the five preset-load locks or "preserveFxTails"; other ids do nothing. */
    void setRenderLock (const juce::String& id, bool on);

    /** Routes a quality or polyphony choice to its parameter, or to its override while one is set. */
    void setQualityMode (int quality);
    void setVoiceLimit (int voices);

    //==============================================================================
    // Source wavetables. Message thread.

    /** Loads a bank from the library and installs it for source 0..3; false (with
        the library's message) and no change when the bank cannot be loaded. */
    bool setSourceWavetable (int source, const juce::String& contentId, juce::String& errorText, bool recordUndo);

    /** Fills the empty spectral-state slots of source 0..3 (anything else does
        nothing) for every voice and the unison units the source's unison
        counts reach, by compare-and-exchange from null; slots are never
        emptied, and a unit that later needs one more is served by the voice
        memory service. Runs when a bank with spectral frames is installed.
        Message thread; the audio thread never allocates spectral state. */
    void ensureSourceSpectralState (int source);

    /** The grain cloud states of the same units, filled the same way; runs
        when a sample in the grain clock mode is installed. Message thread. */
    void ensureSourceGrainStates (int source);

    /** The sample player states of the same units, filled the same way;
        runs when a bank with sample data is installed and in every voice
        memory service while the source has one. Message thread. */
    void ensureSourceSamplePlayers (int source);

    /** The unison units a source may play: the larger of the shared count
        ("unisonVoices") and its own counts (plain or reference), 1..16. */
    int spectralUnitsInUse (int source) const;

    /** Brings one source in line with its id property after undo or redo; the
        library is rescanned at most once per refresh (libraryRescanned is shared
        by the calls of one refresh). */
    void syncSourceWavetableFromState (int source, const juce::String& propertyName, bool& libraryRescanned);

    /** Gives at most one source (never the loudest) another plain wavetable of
        the library; deterministic for a seed. 1 when a source changed, else 0. */
    int randomiseSourceWavetables (uint32_t seed, float probability, bool enabled);

    /** The layout position of a parameter id, or -1. Message thread. */
    int findParameterIndex (const juce::String& id) const { return parameterIndexMap.find (id); }

    /** Nestable bracket around edits of many parameters. Message thread. */
    void beginParameterBatch();
    void endParameterBatch();
    uint64_t getParameterEditGeneration() const noexcept { return editGeneration.load (std::memory_order_acquire); }

    /** Closes a parameter batch on every exit path. */
    class ScopedParameterBatch
    {
    public:
        explicit ScopedParameterBatch (VelmoraAudioProcessor& p)
            : processor (p)
        {
            processor.beginParameterBatch();
        }
        ~ScopedParameterBatch() { processor.endParameterBatch(); }
        ScopedParameterBatch (const ScopedParameterBatch&) = delete;
        ScopedParameterBatch& operator= (const ScopedParameterBatch&) = delete;

    private:
        VelmoraAudioProcessor& processor;
    };

    /** The write path of every edit operation: writes with a host gesture only
        when the normalised value really changes. Message thread. */
    void setParameterIfChanged (const juce::String& id, float plainValue);

    /** Writes with a host gesture when the plain value differs by more than 0.001. */
    void setParameterPlainIfChanged (const juce::String& id, float plainValue);

    /** The parameter of an id, or null. Message thread. */
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    /** The tempo the last audio block ran at (the host's, or the stand-alone default). Any thread. */
    double getTempoBpm() const noexcept { return tempoBpm.load(); }

    /** The "FxRackState" child of the state tree; when absent it is appended
        with the identity order, LINEAR routing, every branch A and the current
        schema markers, without undo. Message thread. */
    juce::ValueTree ensureFxRackState();

    /** Reads the rack order, routing mode and slot branches from "FxRackState"
        into the audio thread's mirrors, repairing and writing back what it
        reads (no undo), and brings the slot impulses in line. Message thread:
        construction, preset and state loads. */
    void loadFxRackLayout();

    /** Brings every mirror of non-parameter state in line with the state tree
        after undo or redo, writing nothing back: the scene targets, the
        preset identity, the note clip, the macro route ranges, the rack
        layout and slot impulses, and the sources' wavetables. Message thread. */
    void refreshStateMirrors();

    //==============================================================================
    // Convolution slot impulses (SlotImpulses.cpp, ImpulseLibrary.cpp).

    /** The ready object for an impulse id: a factory id, a file of the user
        library folder, or a legacy id redirected through the installed
        factory banks. Null with a one-sentence `error` when it cannot be
        built. Not the audio thread. */
    static std::shared_ptr<VelmoraImportedImpulse> resolveImpulse (const juce::File& userFolder,
                                                                   const juce::String& id,
                                                                   double targetRate,
                                                                   double scale,
                                                                   juce::String& error,
                                                                   bool peakNormalise,
                                                                   const velmor::ImpulseDesign* design);

    /** "Impulses" beside the user wavetable folder. */
    juce::File getUserImpulseFolder() const;

    /** Builds and publishes the impulse of every slot whose settings in `rack`
        changed since its object was built (an unresolvable id leaves the slot
        without one), then frees the replaced objects that nothing holds any
        more. Any thread but the audio thread. */
    void syncSlotImpulses (const juce::ValueTree& rack);

    /** Chooses an impulse for a Convolution Reverb slot 0..15 as the undo step
        "Select impulse response"; false with `error` and nothing changed when
        the slot holds another type or the id cannot be resolved. Message thread. */
    bool selectImpulseResponse (int slot, const juce::String& id, juce::String& error);

    /** Copies a WAV, FLAC or AIFF file (up to 32 MiB) into the user library
        under the SHA-256 of its bytes, once, and chooses it for the
        Convolution Reverb slot 0..15 as the undo step "Import impulse
        response". False with `error`, the slot and the library unchanged,
        when it fails. Message thread. */
    bool importImpulseResponse (int slot, const juce::File& source, juce::String& error);

    /** The library's file names, sorted by their titles (natural order, case ignored). Message thread. */
    juce::StringArray listUserImpulses() const;

    /** The impulse settings of slot 0..15 as stored in "FxRackState". Message thread. */
    juce::String getFxSlotImpulseId (int slot) const;
    bool getFxSlotImpulsePeakNormalise (int slot) const;
    velmor::FxSlotImpulseDesign getFxSlotImpulseDesign (int slot) const;

    /** The slot's caption: its impulse's name, "  /  " and the length when
        shortened, "Missing IR: " before it when no object plays. Message thread. */
    juce::String describeFxSlotImpulse (int slot) const;

    /** The object slot 0..15 plays now (an atomic load; null for none). Any thread. */
    std::shared_ptr<const VelmoraImportedImpulse> getSlotImpulse (int slot) const;

    /** Replaced objects still waiting to be freed. Message thread. */
    size_t getRetiredImpulseCount();
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    VelmoraPresetManager& getPresetManager() noexcept { return *presetManager; }
    /** Writes the layout's initial values, as construction does before the
        routing defaults and macro templates shape the start-up sound. */
    void writeInitialValues();
    VelmoraWavetableLibrary& getWavetableLibrary() noexcept { return wavetableLibrary; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    /** Runs the message-thread work that blocks asked for since it last ran
        (learned controllers, scene moves, the keyboard's display, memory and
        latency service); the processor's request timer calls it every few
        milliseconds. Returns whether anything was asked for. Message thread. */
    bool runRequestedMessageThreadWork() { return messageThreadRequests.serviceNow(); }
    VelmoraKeyboardLatch& getKeyboardLatch() noexcept { return *keyboardLatch; }
    velmor::SynthEngine& getEngine() noexcept { return engine; }
    /** Reserves the sample blocks the FX slots' effect types now need and
        frees the ones the audio thread let go of. Message thread; runs at
        prepare and from the async update the audio thread triggers. */
    void serviceFxMemory() noexcept;
    /** Reserves the delay lines the voices' filters now need and frees the
        ones the audio thread let go of. Message thread; runs at prepare and
        from the async update the audio thread triggers. */
    void serviceVoiceMemory() noexcept;
    /** The snapshot the engine applied last (read-only; tests and displays). */
    const velmor::EngineParameterSnapshot& getAppliedSnapshot() const noexcept { return engine.getCurrentSnapshot(); }
    /** The cached parameter value pointers (read-only after construction). */
    const velmor::ParameterValueCache& getParameterValueCache() const noexcept { return *valueCache; }

    /** The recorded vector motion path and the pad's live values for the
        audio (the editor writes the path into the state tree and the live
        values into its atomics). */
    VelmoraVectorMotionPathState& getVectorMotionPathState() noexcept { return *vectorMotionPathState; }

    /** The vector motion values read from the parameters (audio thread by the
        block fill; the editor draws what the audio plays). Atomic loads only. */
    int effectiveVectorMotionShape() const noexcept;
    int vectorMotionStepCount() const noexcept;
    velmor::VectorMotionWindow vectorMotionWindowSettings() const noexcept;
    velmor::VectorMotionTransform vectorMotionTransform() const noexcept;
    bool isVectorMotionBoundaryMirror() const noexcept;
    bool isVectorMotionStepped() const noexcept;
    uint32_t getInstanceNumber() const noexcept { return instanceNumber; }
    bool isPrepared() const noexcept { return prepared; }
    int getLatencyInSamples() const noexcept { return latencySamples; }

    /** The source's current wavetable bank (atomic load; may be empty). A
        source below 0 reads the first, above 3 the fourth. */
    velmor::WavetableBankPtr getSourceBank (int source) const;
    juce::String getSourceWavetableId (int source) const;

    //==============================================================================
    // Source engine resolution (SourceEngineQueries.cpp): what a source plays
    // and which parameters its generic controls edit, from its versioned
    // selectors and its bank. Sources are clamped to 0..3. Message thread
    // (they read the parameters' current values and take no lock).

    /** The engine 0..13; the newest selector that is set wins. */
    int getSourceEngine (int source) const;
    /** The architecture id (velmor::sourcearchitecture) and its display name. */
    int getSourceArchitecture (int source) const;
    juce::String getSourceArchitectureName (int source) const;
    /** The Lumen variant -1..4. */
    int getSourceLumenVariant (int source) const;
    bool sourcePlaysInstrument (int source) const;
    bool sourceUsesOvertonePartials (int source) const;
    /** The engine reads the assigned table (0 and 11). */
    bool sourceUsesWavetable (int source) const;
    bool sourceUsesWaveCircuit (int source) const;
    bool sourceUsesOwnFm (int source) const;
    /** The Overtone source edits its own partial design. */
    bool isOvertonePartialDesignActive (int source) const;
    /** "osc" + number + "Fm4" while the source plays its own FM bank, else the shared "fm4". */
    juce::String getSourceFmParameterPrefix (int source) const;
    /** The parameter a generic source control ("Wave", "SourceShape",
        "Character", "Drift", "P1".."P3", or any other control name) edits on
        the source's current engine. */
    juce::String getSourceControlParameterId (int source, const juce::String& control) const;
    /** The source's bank id and its library name ("Rivezoz Erud" for an id the library does not know). */
    juce::String getSourceBankId (int source) const;
    juce::String getSourceBankName (int source) const;

    /** Undoable edit "Copy shared FM to OSC " + number: the shared FM bank's
        values become the source's own bank, which the source then plays. */
    void copySharedFmToSource (int source);

    //==============================================================================
    // Source selector edits (SourceArchitectureOperations.cpp). Message thread.

    /** Writes "OvertoneV17", "ArchitectureV4", "Engine", "EngineV2" and
        "EngineV3" of source 0..3 (clamped) so that engine 0..13 (clamped) is
        the one in force; each only when its plain value changes. */
    void writeSourceEngineParameters (int source, int engine);
    /** Switches source 0..3 to architecture 1..14 or 1001..1007 inside one
        parameter batch; other ids, other sources and the current one do nothing. */
    void setSourceArchitecture (int source, int architecture);
    /** The source panel's model choice 0..4 as an architecture; other choices do nothing. */
    void selectSourceModel (int source, int choice);
    /** 0 the plain Overtone controls, 1 the first design bank, 2 the second. */
    int getOvertoneDesignMode (int source) const;
    /** The design bank 1 or 2 that the source shows. */
    int getOvertoneDesignBank (int source) const;
    /** Makes source 0..3 an Overtone source on design bank 1, 2 or (0) the
        plain controls; the first use of bank 1 copies the 72 plain controls
        into it. */
    void setOvertoneDesignBank (int source, int bank);
    /** Switches source 0..3 (clamped) to its own FM operator bank or back to
        the shared one; the first switch to its own copies the shared bank. */
    void switchSourceFmBank (int source, bool own);

    /** On a plain Overtone source whose spectrum is off: turns the spectrum
        on with every partial but `editing` at full level, inside the
        caller's undo transaction. Does nothing otherwise. */
    void resetOvertoneCopy (int source, const juce::AudioProcessorParameter* editing);

    std::shared_ptr<velmor::services::distribution::UpdateService> getUpdateService();

    /** The editor sets this while it is open; peaks are collected only then. */
    void setMeteringEnabled (bool shouldMeter) noexcept { meteringEnabled.store (shouldMeter); }
    bool isMeteringEnabled() const noexcept { return meteringEnabled.load(); }
    void clearOutputPeaks() noexcept;
    /** The output sample peaks (left, right) since the last call, each taken and
        reset to 0 in one atomic exchange so no peak is lost. Message thread. */
    std::array<float, 2> takeOutputPeaks() noexcept;
    /** Raises the stored output peaks as a block's render does (compare-and-swap
        to the larger magnitude; non-finite reads 0). Any thread. */
    void raiseOutputPeaks (float leftPeak, float rightPeak) noexcept { updatePeakMeters (leftPeak, rightPeak); }

    //==============================================================================
    // FX rack topology (FxRackTopology.cpp). Slot indexes and rack positions
    // are clamped to 0..15. Message thread unless said otherwise.

    /** Effective effect type 0..56 of a slot from its type code parameter
        (velmor::fxTypeFromCode). Any thread: it reads one atomic value. */
    int getFxSlotType (int slot) const;
    /** Rack positions whose slot holds an effect, 0..16. */
    int countActiveFxSlots() const;
    /** The slot of the n-th occupied position (n clamped to 0..15), -1 when fewer are occupied. */
    int getActiveFxSlotAt (int n) const;
    /** The slot index at a rack position. */
    int getFxSlotAtPosition (int position) const;
    /** The slot's stored branch 0..2 (0 A, 1 B, 2 POST), whatever the routing mode. */
    int getFxSlotBranch (int slot) const;
    /** 0 LINEAR, 1 PARALLEL A/B, 2 SEND / RETURN. */
    int getFxRoutingMode() const;
    /** The pre-delay of the slot's fixed reverb in ms: its own time, or its
        division at the current tempo while it is synced. */
    float getReverbPreDelayMs (int slot) const;

    //==============================================================================
    // FX slot and rack edits (FxSlotEditOperations.cpp, FxRackEditOperations.cpp,
    // FxSlotDefaults.cpp, FxSlotSnapshotCopy.cpp). Each named edit is one undo
    // step that holds exactly its own writes. Message thread.

    /** Writes a slot's type (0 or 11..56; anything else means 0) without a
        step of its own; a changed type resets the four mix-law switches. */
    void setFxSlotTypeCode (int slot, int type);
    /** "Change FX type": the type only, its defaults are not applied. */
    void changeFxType (int slot, int type);
    /** "Remove FX slot": empty, common controls and every type's defaults,
        branch A, the impulse choice dropped. */
    void removeFxSlot (int slot);
    /** "Reset FX slot parameters": the defaults of everything but the type and impulse. */
    void resetFxSlot (int slot);
    /** Every type-specific parameter of a slot back to its default, inside the caller's step. */
    void writeFxSlotDefaults (int slot);
    /** "Select " + model name: an engine-set mode (34..56) of the slot's own type with its defaults. */
    void selectFxSlotMode (int slot, int type, int mode);
    /** "Edit impulse design" of a Convolution Reverb slot. */
    void editImpulseDesign (int slot, const velmor::FxSlotImpulseDesign& design);
    /** "Change impulse scaling": the peak normalisation flag of a slot. */
    void setImpulsePeakNormalise (int slot, bool on);
    /** "Change FX routing topology" when the mode (clamped 0..2) changes. */
    void setFxRoutingMode (int mode);
    /** "Change FX branch" when the slot's branch (clamped 0..2) changes. */
    void setFxSlotBranch (int slot, int branch);
    /** Keeps the slot's current settings as its A/B snapshot (no step). */
    void storeFxSlotSnapshot (int slot);
    /** Swaps the slot with its A/B snapshot as "Paste FX slot"; nothing without one. */
    void recallFxSlotSnapshot (int slot);
    /** True when slot 0..15 holds an A/B snapshot. */
    bool hasFxSlotSnapshot (int slot) const;

    /** "Add FX effect": type 11..56 into the first free slot, which joins
        the chain after the last occupied slot. The slot, or -1 (nothing written). */
    int addFxEffect (int type, int variant);
    /** The defaults of a catalogue type and variant (Mix 100 with `fullMix`), inside the caller's step. */
    void applyFxTypeDefaults (int slot, int type, int variant, bool fullMix);
    /** "Clear FX rack": every slot empty at its defaults, identity order, branches A. */
    void clearFxRack();
    /** "Reorder FX chain": an occupied slot to a place in the chain of occupied slots. */
    void reorderFxChain (int slot, int place);
    /** Captures a slot into the clipboard (no state changes). */
    void copyFxSlotToClipboard (int slot);
    /** "Paste FX slot": false when the clipboard is empty. */
    bool pasteFxSlot (int slot);
    const velmor::FxSlotSnapshot& getFxSlotClipboard() const noexcept { return fxSlotClipboard; }

    //==============================================================================
    // FX presets and the factory FX content (FxPresetTree.cpp, FactoryFxOperations.cpp).
    // Message thread.

    /** The preset tree of slot 0..15 (clamped) as kind "effect", with
        slot-relative ids and the slot's branch and impulse fields, or of the
        whole rack as kind "rack" (absolute ids and a copy of "FxRackState"). */
    juce::ValueTree createFxPreset (int slot, bool rack) const;
    /** Applies a preset tree as one undo step ("Load FX effect preset", "Load
        FX rack preset", or "Change FX branch" when an effect preset moves the
        slot to another branch) into slot 0..15 (clamped; ignored for a rack).
        Every check comes first: false when refused, with nothing changed. */
    bool loadFxPreset (const juce::ValueTree& preset, int slot);
    /** "Factory FX " + type name: type 11..56 with a variation into slot 0..15
        (the branded characters for 11..13, the mode's defaults for 14..56
        with the named variation's two values on top when `applyValues` is
        set). Nothing at all for another slot or type. */
    void applyFactoryFxVariation (int slot, int type, int variation, bool applyValues, bool forceFullMix);
    /** Replaces the rack with factory rack 0, 1 or (any other number) 2, as
        the steps "Clear FX rack", one "Factory FX ..." per slot and the branch
        and routing changes, each holding its own writes. */
    void loadFactoryFxRack (int rack);

    /** The synth destination 0..2026 of matrix route 0..63 from its newest
        stored target id; 0 for another route index. Any thread. */
    int modRouteSynthDestination (int route) const noexcept;

    /** The FX destination 0..496 of matrix route 0..63 (the index clamped). Any thread. */
    int modRouteFxDestination (int route) const noexcept;

    /** A route's macro range as the audio thread's mirror holds it. */
    struct MacroRangeSnapshot
    {
        bool rangeEnabled = false;
        float rangeMin = 0.0f;
        float rangeMax = 0.0f;
    };

    /** The macro range of matrix route 0..63 (the index clamped). Any thread. */
    MacroRangeSnapshot modRouteSnapshot (int route) const noexcept;

    /** Switches off the macro range of a route (index clamped to 0..63) as an
        undoable change of "Macro2State"; the route's parameters stay. Message thread. */
    void clearModRoute (int route);

    //==============================================================================
    // Macro names, colours and route ranges in "Macro2State" (MacroState.cpp). Message thread.

    /** The "Macro2State" child, appended with its defaults (no undo step) when absent. */
    juce::ValueTree ensureMacroState();
    /** Ensures "Macro2State", adds missing names and colours (no undo) and
        reads the 64 route ranges into the audio thread's mirror. Runs at
        construction; syncMacroState after each preset or state load. */
    void loadMacroState();
    void syncMacroState() { loadMacroState(); }

    /** "name<N>" of macro 0..7 (clamped), trimmed and cut to 24 characters;
        "Macro " + number when empty or absent. */
    juce::String macroName (int macro) const;
    /** Writes the trimmed, cut name ("Macro " + number when empty) of macro
        0..7 (clamped) through the undo manager. */
    void setMacroName (int macro, const juce::String& text);
    /** The colour index 0..7 of macro 0..7 (clamped); its own index when none is stored. */
    int macroColour (int macro) const;
    /** Writes the colour (clamped to 0..7) of macro 0..7 (clamped) through the undo manager. */
    void setMacroColour (int macro, int colour);
    /** Stores route 0..63's (clamped) macro range, each end clamped to -1..1,
        first in the audio thread's mirror, then in "Macro2State" through the
        undo manager. */
    void setModulationRoute (int route, float minimum, float maximum, bool enabled);

    //==============================================================================
    // Scene target slots and starting points (SceneTargetSlots.cpp).

    /** The parameter of slot (scene 0..8, axis 0 X, 1 Y, 2 depth) while bank
        0..3 is in force: a factory map's own X, Y or Depth for scenes 5..8,
        "vectorAmount" for the depth of the bank in force, else the layer
        depths, the pad's "vectorX" / "vectorY" and the banks' positions. */
    static juce::String sceneTargetParameterId (int scene, int axis, int activeBank);

    /** Writes every slot that MIDI moved since its last push into its
        parameter (x 100) and marks it pushed. Message thread. */
    void pushSceneTargetsToParameters();

    /** Puts the values of slots not yet pushed into the parameter children of
        a state copy about to be saved; the slots stay pending. Message thread. */
    void writeSceneTargets (juce::ValueTree& savedState) const;

    /** Marks every slot pushed without writing parameters: what MIDI moved
        and was not yet pushed is dropped. Message thread. */
    void publishSceneTargets();

    /** A slot's moved value while it is pending, else `fraction`. Any thread. */
    float liveSceneTarget (int scene, int axis, float fraction) const noexcept;

    /** A MIDI move of slot (scene, axis) to `fraction`, with a new stamp.
        Audio thread (the hardware XY step); out-of-range slots are ignored. */
    void writeLiveSceneTarget (int scene, int axis, float fraction) noexcept;

    /** A custom scene of starting-point kind 0..9 from the sound's current target fractions. Any thread. */
    static velmor::SceneSetup
    makeSceneStartingPoint (int kind, const std::array<float, velmor::sceneTarget::count>& current) noexcept;
    /** The starting points of factory scene maps 1..4, built at start-up. Any thread. */
    static const std::array<velmor::SceneSetup, 4>& builtInSceneStarts() noexcept;

    //==============================================================================
    // MIDI mappings (MidiMappingState.cpp). Message thread.

    /** "ParameterMidiMappings": one "Mapping" child ("cc", "parameter" id) per
        bound controller, in controller order. Added to the saved state only. */
    juce::ValueTree writeMidiMappings() const;

    /** Drops a pending learn, empties the table and binds every child whose
        "cc" is a learnable controller (0..119 but not 64) and whose "parameter"
        names a parameter; a later child for a controller wins. An invalid tree
        leaves the table empty. */
    void readMidiMappings (const juce::ValueTree& mappings);

    /** The mapping table word of a controller 0..127 (0 for other numbers). Any thread. */
    uint64_t getMidiMappingWord (int controller) const noexcept;

    //==============================================================================
    // Hardware XY settings (HardwareXyState.cpp, MidiXyFile.cpp).

    /** Brings the axis into range in place and packs it into its audio-thread
        word. Any thread; allocates nothing. */
    static uint64_t sanitiseHardwareXyAxis (velmor::HardwareXyAxis& axis) noexcept;
    static velmor::HardwareXyAxis unpackHardwareXyAxis (uint64_t word) noexcept;

    /** The settings in force, read from the audio-thread words. Any thread. */
    velmor::HardwareXySettings unpackHardwareXySettings() const noexcept;

    /** Sanitises and packs the settings into the audio-thread words; the
        argument is not changed. Message thread. */
    void storeHardwareXySettings (const velmor::HardwareXySettings& settings) noexcept;

    /** The editor's way to change the settings: drops a pending learn,
        calibration and unwritten hardware scene positions, stores the settings
        and, with `save`, writes "MidiXY.xml". False only when that save failed
        (the new settings are in force all the same). Message thread. */
    bool applyHardwareXySettings (const velmor::HardwareXySettings& settings, bool save = true);

    /** "HardwareXY" version 1 of the settings in force. Message thread. */
    juce::ValueTree writeHardwareXy() const;

    /** Takes the settings of a "HardwareXY" version 1 tree; any other tree
        changes nothing. Message thread. */
    void readHardwareXyState (const juce::ValueTree& tree);

    /** Writes "MidiXY.xml" into the per-user folder; false when it could not
        (the previous file then stays). Message thread. */
    bool saveMidiXyFile() const;

    /** Why the "MidiXY.xml" read at construction was not used; empty when it
        was used or did not exist. Message thread. */
    juce::String getMidiXyFileProblem() const { return midiXyFileProblem; }

    /** Starts collecting the travel of every axis with a source; false (and
        nothing starts) when no axis has one. Drops a pending learn. Message thread. */
    bool beginHardwareXyCalibration();

    /** Ends a calibration: every axis with a source takes the range it
        travelled, the settings are stored and "MidiXY.xml" written. False
        while not calibrating, while an axis with a source travelled less than
        0.04 (the calibration goes on) or when the save failed. Message thread. */
    bool applyPendingHardwareXy();

    bool isHardwareXyCalibrating() const noexcept { return hardwareXy.calibrating.load(); }
    /** The armed hardware XY learn: (generation << 2) | (axis + 1), 0 when none. Any thread. */
    uint64_t getHardwareXyLearnRequest() const noexcept { return hardwareXy.learnRequest.load(); }

    /** Matches one message (kind 0 controller, 1 pitch bend, 2 channel
        pressure) against the axes: completes a learn, records calibration
        ranges, maps matching axes. Audio thread. */
    velmor::hardwarexy::MatchResult matchHardwareXyMidi (int kind, int channel, int controller, int value) noexcept;

    //==============================================================================
    // MIDI learn of macros, the modulation controller and parameters, and the
    // hardware XY learn (MidiLearn.cpp). Message thread unless stated; every
    // macro index is clamped to 0..7.

    /** The controller macro 0..7 follows ("macro<N>CC" - 1), -1 for none. */
    int macroCcNumber (int macro) const;
    /** Removes the macro's controller and cancels its pending learn. */
    void resetMacroCc (int macro);
    /** The controller 0..127 of the modulation source "MIDI CC". */
    int modulationCcNumber() const;

    /** Starts the learns; see the table in MidiLearn.cpp for what each cancels.
        A macro and a modulation-controller learn may wait together. */
    void beginMacroCcLearn (int macro);
    void beginModulationCcLearn();
    /** Arms the learn of axis 0 (X) or 1 (Y) with a new generation; returns axis + 1. */
    int beginHardwareXyLearn (int axis);
    /** Cancels a macro learn; the macro that waited, -1 when none did. */
    int cancelMacroCcLearn();
    /** Cancels the modulation-controller learn; whether it was waiting. */
    bool takeModulationCcLearn();
    /** The macro whose controller learn waits, -1 when none. Any thread. */
    int currentLearnTarget() const noexcept { return midiLearn.macroTarget.load(); }
    bool isModulationCcLearnActive() const noexcept { return midiLearn.modulationCcLearn.load(); }
    /** The modulation source the editor highlights, -1 for none. Any thread. */
    int highlightedModulationSource() const noexcept { return midiLearn.highlightedModulationSource.load(); }
    /** Sets the highlighted source (-1 clears it); returns the one before. */
    int exchangeHighlightedModulationSource (int source) noexcept
    {
        return midiLearn.highlightedModulationSource.exchange (source);
    }

    /** The editor's learn mode: the parameter at `parameterIndex` waits for
        the next controller (-1, or an index outside the list, waits for none). */
    void setParameterLearnTarget (int parameterIndex) noexcept;
    int getParameterLearnTarget() const noexcept { return parameterIndexMap.learnTarget.load(); }
    /** The editor's clearing mode: no parameter waits any more and every
        controller bound to the parameter is released. */
    void clearParameterMidiMappings (int parameterIndex) noexcept;

    /** Binds the pending learn's parameter to controller c, or posts value v
        (0..127) of a controller already bound; true when the message thread
        has work. Controllers above 119 and 64 never bind. Audio thread. */
    bool assignLearnedController (int controller, int value) noexcept;

    //==============================================================================
    // Melody clip (NoteClipState.cpp).

    /** Rebuilds the clip that plays from the state's "NoteClipV92" child; no
        child, no clip. The clip it replaces is freed once a later block has
        begun. Message thread. */
    void syncNoteClipFromState();

    /** Puts a "NoteClipV92" tree of 1..256 notes into the state as the undo
        step "Load MIDI melody" and switches playback from the step sequencer
        to the clip; any other tree changes nothing (MelodyClipLoad.cpp). */
    void loadMidiMelody (juce::ValueTree clip);

    //==============================================================================
    // Sequencer pattern, clipboard and banks (SequencerPatterns.cpp). Message thread.

    /** A "PatternSnapshot" of "seqRate", "seqLength" and the 32 steps' normalised values. */
    juce::ValueTree writePatternSnapshot() const;
    /** Sets every parameter the tree names (normalised, clamped to 0..1, values
        that are not numbers left out) as one undo step with that name. */
    void applyParameterSnapshot (const juce::ValueTree& snapshot, const juce::String& stepName);
    void copyPatternToClipboard();
    /** Applies the clipboard's pattern as "Paste sequencer pattern"; false when it holds none. */
    bool pasteSequencerPattern();
    /** Steps 1..32 to their defaults as "Clear sequencer pattern"; rate and length stay. */
    void clearSequencerPattern();
    /** Random pitches, velocities, gates, probabilities, ratchets and mods for
        the 32 steps as "Randomize sequencer pattern". */
    void randomizeSequencerPattern();
    /** Moves steps 1..seqLength one place left (direction below 0) or right;
        a length of 1 or less changes nothing. */
    void rotateSequencerPattern (int direction);
    /** The "PatternBanks" child, appended through the undo manager when absent. */
    juce::ValueTree ensurePatternBanks();
    /** Whether a bank with this index (clamped to 0..7) is stored. */
    bool findPatternBank (int bank) const;
    /** Stores the pattern as bank 0..7 (clamped), replacing every bank of that index. */
    void storeSequencerBank (int bank);
    /** Applies the first bank of this index (clamped to 0..7) as "Load
        sequencer bank " + number; false when none is stored. */
    bool loadSequencerBank (int bank);

    /** The clip that plays, or null. Audio thread; lock-free. */
    const velmor::NoteClip* getCurrentNoteClip() const noexcept { return noteClips.current(); }

    /** How many clip records are still allocated (the current one and replaced
        ones a running block may read). Message thread. */
    size_t getNoteClipRecordCount() { return noteClips.recordCount(); }

    //==============================================================================
    // Editor notes, chords, the preview protocol and panic (EditorNotes.cpp).

    /** Preview protocol states shared with the preset and wavetable browsers. */
    enum PreviewState : int
    {
        previewIdle = 0,
        previewFadeRequested = 1,
        previewSilent = 2,
        previewStartAudition = 3
    };

    /** Whether editor notes may sound now: false before the first prepare
        (when required), while the host runs, offline, with a sustain pedal
        down, while latched or keyboard notes are held. Any thread. */
    bool canPlayUiNotes (bool requirePrepared) const noexcept;

    /** Posts a single editor note (note clamped to 0..127, velocity 1..127)
        that sounds for one second on channel 16, cancelling every audition;
        false when editor notes may not play or a preview is pending. Message
        thread. */
    bool queueUiNote (int note, int velocity);

    /** The audition store's generation: each cancelling action raises it. Any thread. */
    int getAuditionGeneration() const noexcept;

    //==============================================================================
    // Browser auditions (Auditions.cpp). Message thread; the audio thread mixes
    // what the store plays after the preview path.

    /** Renders a 1.8 s sweep through the bank's table at C3 and plays it; nothing
        for no bank, an instrument, offline, or (unless forced) while
        "uiWavetableAudition" is off. */
    void auditionWavetable (const velmor::WavetableBankPtr& bank, bool force);

    /** Renders one note of the bank (1.8 s) and plays it; false when editor notes
        may not play, a preview is pending or there is no bank. */
    bool auditionSourceNote (const velmor::WavetableBankPtr& bank, int note, int velocity);

    /** Renders one zone of the instrument dry and plays it; a zone it does not
        have changes nothing. Only when editor notes may play. */
    void auditionInstrumentZone (const velmor::SamplePlaybackData& instrument, int zone);

    /** Plays a live note of the instrument bank until invalidateInstrumentPreview
        or a newer audition; false unless the bank is an instrument, editor notes
        may play and no preview is pending. */
    bool playInstrumentPreviewNote (const velmor::WavetableBankPtr& bank, int note, int velocity);

    /** Fades out whatever audition plays and drops a published one, and drops a
        pending single editor note. Any time, also when nothing plays. */
    void stopAudition();

    /** Sends a playing instrument note into its 120 ms release. */
    void invalidateInstrumentPreview();

    /** Posts a chord or pattern command (fields clamped as the chord pad
        does); false when editor notes may not play. The preset browser posts
        its audition chord with it while the preview is silent. Message thread. */
    bool queueChordCommand (int family, int row, int octave, int spanSeconds, bool reportProgress);

    /** The editor note command record (command, acknowledged and started words, progress). */
    const velmor::ChordPlayer& getChordPlayer() const noexcept { return uiNotes; }
    bool isUiNoteCommandPending() const noexcept { return uiNotes.isCommandPending(); }

    /** The preview word; the browsers move it 0 -> 1, wait for 2, post a
        command and set 3, and set 0 when the audition ends. Any thread. */
    int getPreviewState() const noexcept { return previewState.load(); }
    void setPreviewState (int state) noexcept { previewState.store (state); }

    /** Stops every note: the note clip (until the transport stops or the clip
        is switched off), pending editor notes, the latch, the keyboard, the FX
        holds, then a full reset at the next block. Message thread. */
    void panic();

    /** Sets every FX slot's hold control to 0, forgets hold controllers and
        asks the next block to reset the FX tails. Message thread. */
    void releaseFxHolds();

    //==============================================================================
    // Output stage read-outs (audio thread writes, the editor reads).

    /** The editor's mono switch: the output folds to mono over 25 ms. */
    void setMonoFold (bool shouldFold) noexcept { monoFoldOn.store (shouldFold); }
    bool isMonoFold() const noexcept { return monoFoldOn.load(); }

    velmor::StereoAnalysis& getStereoAnalysis() noexcept { return stereoAnalysis; }

    /** The largest finite magnitude of a channel's first samples; 0 for a cleared buffer. Any thread. */
    static float channelPeak (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept;

    struct LoadReadings
    {
        float smoothedPercent = 0.0f, peakPercent = 0.0f;
        int activeVoices = 0, voiceLimit = 0;
        uint64_t overloads = 0;
    };
    LoadReadings getLoadReadings() const noexcept;
    /** The editor's status row: average DSP load in per cent, active voices and
        late (overloaded) blocks. Atomic loads; any thread. */
    float getAverageDspLoadPercent() const noexcept { return loadMeter.smoothedPercent.load(); }
    int getActiveVoiceCount() const noexcept { return loadMeter.activeVoices.load(); }
    int64_t getLateBlockCount() const noexcept { return (int64_t) loadMeter.overloads.load(); }
    /** The voice limit in force: 4, 8, 16, 32 or 64 (the polyphony override
        when set, else the "voiceLimit" choice). Message thread. */
    int getEffectiveVoiceLimit() const;

    /** The output analysis record: a sequence counter the audio thread makes
        odd while it writes, and four values after it. Read without a lock under
        the sequence rule (message thread). */
    const std::atomic<uint32_t>& getOutputTelemetrySequence() const noexcept { return telemetry.sequence; }
    const std::atomic<float>* getOutputTelemetryValues() const noexcept { return telemetry.published; }
    /** Zeroes the load meter at the next block. Any thread. */
    void resetLoadMeter() noexcept { loadMeter.resetRequested.store (true); }

    struct VectorDisplayReadings
    {
        float modulatedX = 0.5f, modulatedY = 0.5f, offsetX = 0.0f, offsetY = 0.0f, third = 0.0f;
        uint8_t flag = 0;
        bool valid = false;
    };
    VectorDisplayReadings getVectorDisplay() const noexcept;

    /** The engine filter model in force for filter 0..3 (clamped) from its four
        versioned model parameters; a missing parameter reads 0. Message thread. */
    int getEffectiveFilterModel (int filterIndex) const;
    /** Makes model 0..11 (clamped) the effective model of filter 0..3 (clamped),
        switching every circuit of the filter off, as the undo step "Select
        filter circuit"; nothing when the model is already in force through a
        later model generation with no circuit on (FilterModelSelection.cpp).
        Message thread. */
    void selectFilterModel (int filter, int model);

    /** With tracking off every block fills and applies its snapshot in full,
        as a reference for the change tracking of the block render (tests). Any thread. */
    void setBlockChangeTracking (bool enabled) noexcept { blockChangeTracking.store (enabled); }

    /** Requests served at the next block: a full reset, or a reset of the FX tails. Any thread. */
    void requestFullReset() noexcept { renderRequests.fetch_or (fullResetRequest); }
    void requestFxTailReset() noexcept { renderRequests.fetch_or (fxTailResetRequest); }

private:
    //==============================================================================
    // Block render (audio thread).
    static constexpr uint32_t fullResetRequest = 1u;
    static constexpr uint32_t fxTailResetRequest = 2u;

    void resolveParameterValueCache();
    /** Fills each part of the snapshot (the synth block, the FX rack) whose
        inputs moved since its last fill (every part with change tracking off);
        the content key of a filled part then changes. */
    void fillEngineSnapshot (velmor::EngineParameterSnapshot& snapshot, double tempoBpm, bool offline);
    /** The published path (one audio read of the block) and the pad's live values. Audio thread. */
    velmor::SnapshotFillContext::VectorMotionInputs readVectorMotionInputs() noexcept;
    static std::unique_ptr<const velmor::EngineParameterSnapshot> makeDefaultSnapshot();
    double readHostTransport();
    void convertBlockMidi (const juce::MidiBuffer& midi, int numSamples);
    void handleLearnAndSlotHolds (int controller, int value) noexcept;
    /** The learns a controller completes and the macros it moved (after its events). Audio thread. */
    void completeControllerLearns (int controller, int value, int channel, int offset) noexcept;
    /** Posts the macros MIDI moved in this block to the message thread. Audio thread. */
    void publishMidiDrivenMacros() noexcept;
    uint8_t readMidiDrivenMacroMask() const noexcept { return (uint8_t) midiLearn.macroDrivenMask.load(); }
    /** Writes a hardware move (axis mask bits 0 X, 1 Y) into the active scene's target words. Audio thread. */
    void writeHardwareXyMove (const velmor::hardwarexy::MatchResult& move, uint64_t batchGeneration) noexcept;
    struct PreviewDecision
    {
        bool fading = false;        ///< the browser asked for silence and editor notes may play
        bool auditionStart = false; ///< state 3 was consumed and editor notes may play
    };
    PreviewDecision readPreviewDecision (bool uiAllowed, bool allOffSeen) noexcept;
    void playEditorNotesAndChords (int numSamples, bool uiAllowed, bool auditionStart) noexcept;
    void mergeChordEvents() noexcept;
    void playNoteClip (int numSamples, double tempoBpm) noexcept;
    void applyPreviewPath (juce::AudioBuffer<float>& buffer,
                           int numSamples,
                           const PreviewDecision& preview,
                           bool uiAllowed) noexcept;
    void applyOutputGuards (juce::AudioBuffer<float>& buffer, int numSamples, int64_t startTicks) noexcept;
    void foldToMono (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void updatePeakMeters (float leftPeak, float rightPeak) noexcept;
    void publishVectorDisplay() noexcept;
    void measureLoad (int numSamples, int64_t startTicks) noexcept;
    void mixAudition (juce::AudioBuffer<float>& buffer, bool allowed, float gain) noexcept;
    void resetAuditionPlayback() noexcept;
    void applyOutputTrim (juce::AudioBuffer<float>& buffer, int numSamples, bool jump) noexcept;
    void renderInChunks (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void updateControlInterval (bool forceFullInterval) noexcept;

    struct BlockRenderState
    {
        velmor::EngineEventList events;
        velmor::ChordEventList chordEvents; ///< the chord player's events of this block
        velmor::MidiConversionState midi;
        velmor::NoteClipPlayer noteClip;
        bool hostRunning = false;
        double hostPositionBeats = 0.0;
        velmor::SnapshotBatchCache batchCache;
        std::array<velmor::WavetableBankPtr, 4> appliedBanks;
        float appliedTrim = 1.0f;
        float appliedMaster = 1.0f;
        bool hostPositionKnown = false;
        int lastFxLatency = -1;
        double sampleRate = 48000.0;
        double lastLoadRatio = 0.0; ///< render time of the last block over its duration
        velmor::SnapshotFillTracker fillTracker;
        uint64_t synthContentKey = 0; ///< counts the fills of the block snapshot's synth block
        uint64_t rackContentKey = 0;  ///< counts the fills of its FX rack configuration
        /** The rack slots filled since the last keyed apply (bit n: slot n). */
        uint32_t rackSlotsSinceApply = velmor::FxRackConfiguration::everySlot;
        /** The synth block's parts filled since the last keyed apply (SynthBlockParts bits). */
        uint32_t synthPartsSinceApply = ~0u;
        uint64_t seenImpulsePublications = 0; ///< the slot impulse publications the rack fill took in
    };

    std::unique_ptr<BlockRenderState> blockState;
    std::unique_ptr<velmor::EngineParameterSnapshot> blockSnapshot;
    std::unique_ptr<const velmor::EngineParameterSnapshot> defaultSnapshot;
    std::atomic<uint32_t> renderRequests{ 0 };
    std::atomic<bool> blockChangeTracking{ true };
    std::atomic<bool> hostRunning{ false };
    std::atomic<int> pendingLatency{ -1 };
    /** The engine's two FX racks, taken at prepare while no audio runs: the
        engine swaps which one is active, but the racks themselves stay, so
        the message thread serves their memory through these. */
    std::array<const velmor::FxRack*, 2> fxRacks{};

    //==============================================================================
    void handleAsyncUpdate() override;
    /** The steps of the asynchronous update that apply what MIDI posted (MidiLearn.cpp). Message thread. */
    void applyLearnedControllers();
    void applyFxHoldWords();
    void applyLearnResults();
    void applyMidiDrivenMacros();
    void onPresetLoaded();
    void resolveSourceWavetable (int source, const juce::String& propertyName);
    void installSourceBank (int source, velmor::WavetableBankPtr bank, const juce::String& id);
    void silenceForStateLoad();
    void readRenderOverrides();
    void readEngineQualityOverride();
    void dropPendingEditorNote() noexcept;
    void notifyHostOfStateKeyChange();
    void setStateKey (const juce::Identifier& key, const juce::var& value);
    void loadDefaultSourceBanks();
    int computeLatencySamples (double sampleRate) const;
    velmor::fxtiming::TypeCodes readFxTypeCodes() const;
    float readParameterPlain (const juce::String& id, float fallback) const;
    /** The bank whose depth lives in "vectorAmount": 3 with the custom scene on, else "homeSceneBank". */
    int sceneTargetActiveBank() const;
    void dropHardwareXyLearnAndTargets() noexcept;
    void loadMidiXySettings();
    void refreshFxRackLayoutMirror (const juce::ValueTree& rack);
    /** Writes slot 0..15's branch into the mirror and "FxRackState" (with undo). */
    void writeFxSlotBranch (juce::ValueTree& rack, int slot, int branch);
    /** Writes a rack order into the mirror and "FxRackState" (with undo). */
    void writeFxRackOrder (juce::ValueTree& rack, const std::array<int, 16>& order);
    /** The common controls every emptied or reset slot returns to. */
    void writeFxSlotFrameDefaults (int slot);
    /** Writes a snapshot's values into slot 0..15 (no step of its own). */
    void writeFxSlotSnapshot (int slot, const velmor::FxSlotSnapshot& snapshot);
    /** The writes of "Clear FX rack", inside the caller's step. */
    void writeClearedFxRack();
    void syncMacroRouteMirror();
    void installSlotImpulses (velmor::FxRackConfiguration& rack) const noexcept;
    void releaseRetiredImpulsesIfFree();
    /** Writes the tree on the message thread with re-entrant impulse
        synchronisation held back until the writes are done. */
    void writeImpulseTree (const std::function<void()>& writes);
    /** Builds the object of a newly chosen impulse (rate, scale, the slot's settings, error out). */
    using ImpulseBuilder = std::function<std::shared_ptr<VelmoraImportedImpulse> (
        double, double, const velmor::SlotImpulseSettings&, juce::String&)>;
    /** Publishes what `build` makes for slot 0..15 and stores `id` in "FxRackState"
        as the undo step `stepName` (the scale kept only for the same id). */
    bool chooseSlotImpulse (
        int slot, const juce::String& id, const char* stepName, const ImpulseBuilder& build, juce::String& error);

    //==============================================================================
    // Members in construction order.
    std::shared_ptr<velmor::services::diagnostics::DiagnosticService> diagnostics;
    uint32_t instanceNumber = 0;

    std::atomic<bool> meteringEnabled{ false };
    std::atomic<uint32_t> outputPeakLeft{ 0 }, outputPeakRight{ 0 };

    struct OutputTelemetry
    {
        std::atomic<bool> enabled{ false };
        bool secondFlag = false;
        double smoothing = 0.0;
        double running[3]{};
        std::atomic<uint32_t> sequence{ 0 };
        std::atomic<float> published[4]{};
        bool extraFlag = false;
    } telemetry;

    velmor::LinearRamp monoFoldRamp;
    velmor::SynthEngine engine;
    std::unique_ptr<VelmoraAuditionStore> auditionStore;
    std::atomic<bool> transportPlaying{ false };
    bool prepared = false;
    std::unique_ptr<std::shared_ptr<velmor::services::distribution::UpdateService>> updateServiceHolder;

    // Held from before the parameter tree exists to the end of the
    // constructor, and again from the start of the destructor until the tree
    // is gone: the tree's flush timer must not run on the message thread
    // while a host thread builds or frees it.
    velmor::MessageThreadExclusion hostThreadExclusion{ velmor::MessageThreadExclusion::Start::held };
    juce::UndoManager undoManager{ 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    // The parameter tree's nodes while the processor lives (see
    // holdParameterNodesApart); they go back to the tree in the destructor.
    juce::AudioProcessorParameterGroup heldParameterNodes;
    ParameterIndexMap parameterIndexMap;
    VelmoraWavetableLibrary wavetableLibrary;
    // Exchanged between threads; std::atomic<std::shared_ptr> takes no OS lock.
    std::array<std::atomic<velmor::WavetableBankPtr>, 4> sourceBanks;
    std::array<juce::String, 4> sourceWavetableIds;
    std::unique_ptr<VelmoraPresetManager> presetManager;

    // Raw value pointers of every parameter the audio thread reads; fixed after construction.
    std::unique_ptr<velmor::ParameterValueCache> valueCache;

    velmor::NoteClipStore noteClips;

    uint32_t fmOperatorCacheValid = 0;
    std::array<velmor::FmOperatorBankSettings, 4> fmOperatorCache;

    std::atomic<int> engineQualityOverride{ -1 }, renderQualityOverride{ -1 }, polyphonyOverride{ -1 };
    std::atomic<bool> preserveFxTails{ false };

    std::atomic<bool> snapshotResyncRequested{ false };
    uint64_t lastSourceBankChangeCount = 0;

    /** The render-load meter: written by the audio thread, read by the editor. */
    struct LoadMeter
    {
        std::atomic<float> smoothedPercent{ 0.0f }, peakPercent{ 0.0f };
        std::atomic<int> activeVoices{ 0 }, voiceLimit{ 0 };
        std::atomic<uint64_t> overloads{ 0 };
        std::atomic<bool> resetRequested{ true };
    } loadMeter;

    velmor::HardwareXyState hardwareXy;
    juce::String midiXyFileProblem;

    std::atomic<uint64_t> sceneTargets[9][3]{};
    std::atomic<uint64_t> pushedSceneTargets[9][3]{};
    std::atomic<uint32_t> sceneTargetStamp{ 0 };

    std::atomic<uint64_t> editGeneration{ 0 };
    int batchDepth = 0;

    velmor::SceneState sceneCache;
    std::unique_ptr<VelmoraVectorMotionPathState> vectorMotionPathState;

    struct VectorDisplay
    {
        std::atomic<float> x{ 0.5f }, y{ 0.5f }, offsetX{ 0.0f }, offsetY{ 0.0f }, third{ 0.0f };
        std::atomic<uint8_t> flag{ 0 };
        std::atomic<bool> valid{ false };
    } vectorDisplay;

    int lastReportedLatency = -1;
    int latencySamples = 0;

    std::atomic<int> fxRoutingMode{ 0 };
    std::array<std::atomic<int>, 16> fxSlotBranches{};
    std::array<std::atomic<int>, 16> fxRackOrder{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    velmor::SlotImpulseState impulseState;

    velmor::FxSlotSnapshot fxSlotClipboard;
    std::array<velmor::FxSlotSnapshot, 16> fxSlotSnapshots;

    std::array<std::atomic<int>, 16> fxSlotHoldValues{};
    std::array<std::atomic<bool>, 16> fxSlotHoldFlags{};

    velmor::MidiLearnState midiLearn;
    velmor::HardwareXyLearnTables hardwareXyTables;

    struct ModulationRouteMirror
    {
        std::array<std::atomic<bool>, 64> enabled{};
        std::array<std::array<std::atomic<float>, 2>, 64> range{};
    } modulationRouteMirror;

    std::atomic<double> tempoBpm{ 120.0 };

    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<VelmoraKeyboardLatch> keyboardLatch;

    // The editor note command player and the preview protocol word.
    velmor::ChordPlayer uiNotes;
    std::atomic<int> previewState{ previewIdle };
    std::atomic<uint32_t> sustainMaskWord{ 0 }; ///< the block's sustain pedals, for canPlayUiNotes
    std::atomic<bool> noteClipSuspended{ false };

    // The preview fade (12 ms), the audition limiter and the output analysis.
    velmor::LinearRamp editorNoteRamp;
    velmor::PreviewLimiter previewLimiter;
    bool previewActive = false;
    std::atomic<bool> monoFoldOn{ false };
    velmor::StereoAnalysis stereoAnalysis;
    velmor::LinearRamp patchTrimRamp;
    velmor::PatchChangeGuard patchChangeGuard;

    std::array<std::shared_ptr<const void>, 4> sharedSlots;
    float gains[2]{ 1.0f, 1.0f };
    uint32_t holdMask = 0;

    std::array<velmor::EngineEvent, 1024> eventQueue;
    juce::ValueTree patternClipboard{ "PatternClipboard" };
    /** Installs the first sampled library entry that loads into source 0..3. */
    void installFirstSampledEntry (int source);
    /** Applies only the pattern's own ids of a bank or clipboard tree. */
    void applyPatternSnapshot (const juce::ValueTree& snapshot, const juce::String& stepName);

    velmor::StateReplacementGuard stateReplacement;
    juce::String lastStateRejection;

    /** Asks the message thread for the asynchronous update's work. Audio
        thread: one atomic store, no posted message, no lock. */
    void requestMessageThreadWork() noexcept { messageThreadRequests.raise(); }
    /** Declared last, so its timer stops before any member it reaches goes. */
    velmor::MessageThreadRequests messageThreadRequests{ [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessor)
};
