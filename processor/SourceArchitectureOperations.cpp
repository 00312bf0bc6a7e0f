// Choosing what a source is from the source panels: the engine, the
// architecture, the panel's model choice, the Overtone design bank and the FM
// operator bank. Each writes every layer of the source's versioned selector
// stack, so the engine and architecture read back are the ones chosen.
// Architecture and overtone changes run inside a parameter batch, so the audio
// thread never renders a half-switched source. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceEngineDescriptors.h"
#include "processor/UndoTransactions.h"

#include <algorithm>
#include <array>

namespace
{

namespace arch = velmor::sourcearchitecture;

constexpr int kSourceCount = 4;
constexpr int kOvertoneEngine = 13;
/** Engines 7..12 are "ArchitectureV4" choices 1..6. */
constexpr int kFirstArchitectureEngine = 7;
constexpr int kArchitectureEngineOffset = 6;
/** Engines 0..4 are "Engine" choices; 5 and 6 are "EngineV2" 6 and "EngineV3" 1. */
constexpr int kLastFirstGenerationEngine = 4;
constexpr int kSecondGenerationEngine = 5;
constexpr float kSecondGenerationChoice = 6.0f;
constexpr int kThirdGenerationEngine = 6;
// Plain architectures are numbered one above their engine, so 14 stands for engine 13, the
// Overtone engine.
constexpr int kLastPlainArchitecture = 14;

// "SynthesisCoreV54" choices.
constexpr float kCoreDefault = 0.0f;
constexpr float kCoreVector = 1.0f;
constexpr float kCoreLumen = 2.0f;

// "OvertoneDesignBankV94" values: 1 and 2 are the two design banks; 3 marks
// the second bank chosen before the first was ever filled.
constexpr int kDesignBankOne = 1;
constexpr int kDesignBankTwo = 2;
constexpr float kDesignBankTwoUnfilled = 3.0f;

/** The panel's model choices 0..4 as architectures. */
constexpr std::array<int, 5> kModelChoiceArchitectures{
    arch::lumenDco, arch::lumenWavetable, arch::lumenHarmonic, arch::lumenModal, arch::lumenSample
};

const char* kFactoryCoreTable = "factory:core";

// Source 0 gives "osc1". The index is not limited here, so callers clamp or check it first.
juce::String sourcePrefix (int source)
{
    return "osc" + juce::String (source + 1);
}

// Accepts two separate runs of numbers; a value outside both makes setSourceArchitecture return
// without writing.
bool isArchitecture (int architecture)
{
    return (architecture >= arch::wavetable && architecture <= kLastPlainArchitecture) ||
           (architecture >= arch::vectorTable && architecture <= arch::lumenSample);
}

/** The engine an architecture writes through writeSourceEngineParameters. */
int engineOfArchitecture (int architecture)
{
    // These two are played by the Overtone engine although their numbers lie outside the plain
    // run, so they must be picked out before the general rule.
    if (architecture == arch::lumenHarmonic || architecture == arch::lumenModal)
        return kOvertoneEngine;
    // Architecture 12 gives engine 11. Those above 14 that were not caught above run on engine 0
    // and are told apart by the other selectors, such as the synthesis core.
    return architecture <= kLastPlainArchitecture ? architecture - 1 : 0;
}

// Every architecture not listed gets the default core, so writing this value also clears a vector
// or Lumen core left by the previous choice.
float synthesisCoreOf (int architecture)
{
    switch (architecture)
    {
        case arch::vectorTable:
            return kCoreVector;
        case arch::lumenWavetable:
        case arch::lumenHarmonic:
        case arch::lumenModal:
        case arch::lumenSample:
            return kCoreLumen;
        default:
            return kCoreDefault;
    }
}

// The exact comparison is deliberate enough to matter: an unchanged value opens no gesture, so the
// host sees no empty edit.
void setNormalisedIfChanged (juce::RangedAudioParameter& parameter, float normalised)
{
    if (parameter.getValue() == normalised)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

} // namespace

// Writes the selector layers from the newest to the oldest and stops at the one that decides the
// engine. Engine 11 writes "OvertoneV17" 0 and "ArchitectureV4" 5 and leaves the older layers
// alone; engine 3 clears both and writes "Engine" 3 with "EngineV2" and "EngineV3" at 0.
void VelmoraAudioProcessor::writeSourceEngineParameters (int source, int engine)
{
    const auto prefix = sourcePrefix (std::clamp (source, 0, kSourceCount - 1));
    const int e = std::clamp (engine, 0, kOvertoneEngine);

    setParameterPlainIfChanged (prefix + "OvertoneV17", engine >= kOvertoneEngine ? 1.0f : 0.0f);
    // For Overtone the older layers keep their values. For engines 0 to 6 this writes 0, so that a
    // later engine's choice does not remain set.
    if (e != kOvertoneEngine)
        setParameterPlainIfChanged (prefix + "ArchitectureV4",
                                    e < kFirstArchitectureEngine ? 0.0f
                                                                 : static_cast<float> (e - kArchitectureEngineOffset));
    // Engines 7 and up are fully described by the two layers above.
    if (e >= kFirstArchitectureEngine)
        return;

    // Stays 0 unless engine 5 is chosen, so each of the engines 0 to 6 also resets the layers that
    // belong to the others. Engines 5 and 6 leave "Engine" as it was.
    float secondGeneration = 0.0f;
    if (e <= kLastFirstGenerationEngine)
        setParameterPlainIfChanged (prefix + "Engine", static_cast<float> (e));
    else if (e == kSecondGenerationEngine)
        secondGeneration = kSecondGenerationChoice;

    setParameterPlainIfChanged (prefix + "EngineV2", secondGeneration);
    setParameterPlainIfChanged (prefix + "EngineV3", e == kThirdGenerationEngine ? 1.0f : 0.0f);
}

// Tries the sampled entries in library order and stops at the first one that installs. An entry
// that fails is passed over and its error text dropped.
void VelmoraAudioProcessor::installFirstSampledEntry (int source)
{
    for (const auto& entry : wavetableLibrary.getEntries())
    {
        juce::String error;
        if (entry.isSampled() && setSourceWavetable (source, entry.id, error, true))
            return;
    }
}

// Prepares the bank first, then writes the selectors. The two Overtone architectures leave early
// through setOvertoneDesignBank, which writes the remaining layers itself; all others end with the
// engine and the synthesis core. Choosing the architecture already in effect changes nothing.
void VelmoraAudioProcessor::setSourceArchitecture (int source, int architecture)
{
    if (source < 0 || source >= kSourceCount || !isArchitecture (architecture) ||
        getSourceArchitecture (source) == architecture)
        return;

    const auto prefix = sourcePrefix (source);
    const ScopedParameterBatch batch (*this);

    if (architecture == arch::lumenSample)
    {
        const auto bank = getSourceBank (source);
        if (bank == nullptr || !bank->hasSpectralFrames())
            installFirstSampledEntry (source); // none loads: the source keeps its bank
    }
    // Both switches are written on every change, so the one set by a previous sample or modal
    // choice is cleared, also on the early Overtone paths below.
    setParameterIfChanged (prefix + "LumenSampleV208", architecture == arch::lumenSample ? 1.0f : 0.0f);
    setParameterIfChanged (prefix + "LumenModalV206", architecture == arch::lumenModal ? 1.0f : 0.0f);

    if (architecture == arch::overtone)
    {
        // A source already playing the first design bank stays on it; from any other state, bank 0
        // selects the plain Overtone controls with the partial structure off.
        setOvertoneDesignBank (source, getOvertoneDesignMode (source) == 1 ? 1 : 0);
        return;
    }
    if (architecture == arch::overtonePartials)
    {
        setOvertoneDesignBank (source, kDesignBankTwo);
        return;
    }

    // The plain wavetable architecture is not in this list, so choosing it leaves a sample bank
    // installed.
    if (architecture == arch::vectorTable || architecture == arch::lumenWavetable || architecture == arch::waveCircuit)
        if (const auto bank = getSourceBank (source); bank != nullptr && bank->hasSpectralFrames())
        {
            // A sample bank cannot be read as a cycle table: back to the core table.
            juce::String error;
            if (!setSourceWavetable (source, kFactoryCoreTable, error, true))
                return;
        }

    if (architecture == arch::lumenSample)
    {
        // One mask holds a bit for each source, so it is read, extended and written back to keep
        // the others. With mask 1, source 2 adds bit 4 and the result is 5.
        const auto maskId = juce::String ("oscillatorOwnUnisonMaskV16");
        const auto mask = static_cast<int> (readParameterPlain (maskId, 0.0f));
        setParameterIfChanged (maskId, static_cast<float> (mask | (1 << source)));
        setParameterIfChanged (prefix + "SpectrumChordStackV75", 1.0f);
    }

    // Only these three architectures write the switch; the others leave its value untouched.
    if (architecture == arch::lumenSample || architecture == arch::waveCircuit)
        setParameterIfChanged (prefix + "WaveCircuitV19", 1.0f);
    else if (architecture == arch::wavetable)
        setParameterIfChanged (prefix + "WaveCircuitV19", 0.0f);

    writeSourceEngineParameters (source, engineOfArchitecture (architecture));
    setParameterIfChanged (prefix + "SynthesisCoreV54", synthesisCoreOf (architecture));
}

// A choice outside 0 to 4 is ignored. Choice 3 is the modal model, which ends with engine 13, core
// 2 and "LumenModalV206" at 1.
void VelmoraAudioProcessor::selectSourceModel (int source, int choice)
{
    if (choice < 0 || choice >= static_cast<int> (kModelChoiceArchitectures.size()))
        return;
    setSourceArchitecture (source, kModelChoiceArchitectures[static_cast<size_t> (choice)]);
}

// Returns 0 while the partial structure is off, 1 for the first design bank and 2 for any other
// stored bank. A stored 0 with the structure on therefore counts as the second bank.
int VelmoraAudioProcessor::getOvertoneDesignMode (int source) const
{
    const auto prefix = sourcePrefix (std::clamp (source, 0, kSourceCount - 1));
    if (readParameterPlain (prefix + "PartialStructureV19", 0.0f) < 0.5f)
        return 0;
    return static_cast<int> (readParameterPlain (prefix + "OvertoneDesignBankV94", 0.0f)) == kDesignBankOne ? 1 : 2;
}

// Unlike the mode, this names a bank even while the partial structure is off, from the stored
// value: 0 and 1 give the first bank, 2 and 3 the second. With the structure on, a stored 0 gives
// the second bank instead.
int VelmoraAudioProcessor::getOvertoneDesignBank (int source) const
{
    const auto prefix = sourcePrefix (std::clamp (source, 0, kSourceCount - 1));
    const float bank = readParameterPlain (prefix + "OvertoneDesignBankV94", 0.0f);
    if (readParameterPlain (prefix + "PartialStructureV19", 0.0f) < 0.5f)
        return bank >= 1.5f ? kDesignBankTwo : kDesignBankOne;
    return static_cast<int> (bank) == kDesignBankOne ? kDesignBankOne : kDesignBankTwo;
}

// Bank 0 means the plain controls, 1 and 2 the design banks. Starting from a stored 0, choosing 2
// stores 3, choosing 1 then copies the controls and stores 1, and choosing 2 again stores 2. From
// there a return to 1 copies nothing, so the edits in the first bank survive.
void VelmoraAudioProcessor::setOvertoneDesignBank (int source, int bank)
{
    if (source < 0 || source >= kSourceCount)
        return;

    const auto prefix = sourcePrefix (source);
    const auto bankId = prefix + "OvertoneDesignBankV94";
    const ScopedParameterBatch batch (*this);
    const int current = static_cast<int> (readParameterPlain (bankId, 0.0f));
    // Stored values 0 and 3 both mean that the first bank has not been filled yet.
    const bool filled = current == kDesignBankOne || current == kDesignBankTwo;

    float partials = 0.0f;
    if (bank == kDesignBankOne)
    {
        // The first design starts as a copy of the plain Overtone controls.
        if (!filled)
            for (int i = 0; i < velmor::overtoneControlCount; ++i)
            {
                auto* control = findParameter (velmor::makeOvertoneParameterId (source, i, false));
                auto* copy = findParameter (velmor::makeOvertoneParameterId (source, i, true));
                if (control != nullptr && copy != nullptr)
                    setNormalisedIfChanged (*copy, control->getValue());
            }
        setParameterIfChanged (bankId, static_cast<float> (kDesignBankOne));
        partials = 1.0f;
    }
    else
    {
        // Leaving a design stored as 0 with the structure on records it as the second bank. This
        // must happen before "PartialStructureV19" is written, because the mode is read from that
        // switch.
        if (bank == kDesignBankTwo || (current == 0 && getOvertoneDesignMode (source) == 2))
            setParameterIfChanged (bankId, filled ? static_cast<float> (kDesignBankTwo) : kDesignBankTwoUnfilled);
        partials = bank != 0 ? 1.0f : 0.0f;
    }

    setParameterIfChanged (prefix + "PartialStructureV19", partials);
    writeSourceEngineParameters (source, kOvertoneEngine);
    setParameterIfChanged (prefix + "SynthesisCoreV54", kCoreDefault);
}

// The first switch to a source's own bank fills it from the shared one; later switches only flip
// "FmOwn" and keep the edits.
void VelmoraAudioProcessor::switchSourceFmBank (int source, bool own)
{
    const int s = std::clamp (source, 0, kSourceCount - 1);
    const auto prefix = sourcePrefix (s);

    // copySharedFmToSource opens its own batch and undo step and sets both switches, so this path
    // returns before opening another.
    if (own && !sourceUsesOwnFm (s) && readParameterPlain (prefix + "FmOwnInitialized", 0.0f) < 0.5f)
    {
        copySharedFmToSource (s);
        return;
    }

    const ScopedParameterBatch batch (*this);
    const velmor::undo::ClosedNamedStep step (
        parameters, undoManager, velmor::undo::stepName::switchSourceFmBank (s + 1));
    // A source already on its own bank is marked as initialised before it leaves, so that coming
    // back does not overwrite that bank with the shared one.
    if (sourceUsesOwnFm (s))
        setParameterIfChanged (prefix + "FmOwnInitialized", 1.0f);
    setParameterIfChanged (prefix + "FmOwn", own ? 1.0f : 0.0f);
}
