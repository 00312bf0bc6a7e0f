// The processor's source-engine resolution: which engine, architecture and
// bank a source plays and which parameters its generic controls edit, read
// from the parameter tree's current values. Message thread; no locks (the
// values are atomics, the banks atomic shared pointers).

#include "processor/VelmoraAudioProcessor.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceBankIds.h"
#include "engine/sources/SourceEngineDescriptors.h"
#include "engine/sources/SourceEngineResolution.h"

#include <array>
#include <optional>

namespace
{

constexpr int kSourceCount = 4;
constexpr float kSwitchOn = 0.5f;
// Engines up to this one keep their generic controls directly under the source prefix; later ones
// have ids that carry the engine number.
constexpr int kLastClassicEngine = 6;
constexpr int kOvertoneEngine = 13;
constexpr int kPrismEngine = 11; ///< the later engine that reads the assigned table
constexpr const char* kSharedFmPrefix = "fm4";

int clampSource (int source)
{
    return juce::jlimit (0, kSourceCount - 1, source);
}

// Clamps by itself, so a source of 9 reads the parameters of "osc4" and a negative one those of
// "osc1".
juce::String sourcePrefix (int source)
{
    return "osc" + juce::String (clampSource (source) + 1);
}

/** The generic controls an Overtone partial design maps onto its copies, in copy order. */
constexpr std::array<const char*, 7> kOvertoneDesignControls{ "SourceShape", "Wave", "Character", "Drift",
                                                              "P1",          "P2",   "P3" };

} // namespace

//==============================================================================
namespace
{

// An empty result means the tree has no such parameter, which keeps it distinct from a stored 0.
// The value is the plain one, not normalised.
std::optional<float> readRaw (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    if (const auto* value = parameters.getRawParameterValue (id))
        return value->load();
    return std::nullopt;
}

// Collects the raw selector layers without judging them; the resolve functions decide which one
// wins. The values are loaded one after another, so they are not a single atomic snapshot.
velmor::SourceSelectorValues readSelectors (const juce::AudioProcessorValueTreeState& parameters, int source)
{
    const auto prefix = sourcePrefix (source);
    const auto read = [&] (const char* suffix) { return readRaw (parameters, prefix + suffix); };

    velmor::SourceSelectorValues v;
    v.overtone = read ("OvertoneV17");
    v.architecture = read ("ArchitectureV4");
    v.engineV3 = read ("EngineV3");
    v.engineV2 = read ("EngineV2");
    v.engine = read ("Engine");
    v.synthesisCore = read ("SynthesisCoreV54");
    v.lumenModal = read ("LumenModalV206");
    v.lumenSample = read ("LumenSampleV208");
    v.waveCircuit = read ("WaveCircuitV19");
    v.partialStructure = read ("PartialStructureV19");
    v.overtoneDesignBank = read ("OvertoneDesignBankV94");
    return v;
}

// A null bank is valid input and leaves the three facts false. The sample data is checked before
// its zone query is called, because a bank may have none.
velmor::SourceBankFacts bankFacts (const velmor::WavetableBank* bank)
{
    velmor::SourceBankFacts facts;
    facts.present = bank != nullptr;
    facts.hasSampleData = bank != nullptr && bank->sampleData != nullptr;
    facts.zoneInstrument = facts.hasSampleData && bank->sampleData->isZoneInstrument();
    return facts;
}

// A missing parameter counts as off.
bool isOn (const std::optional<float>& value)
{
    return value.has_value() && *value >= kSwitchOn;
}

} // namespace

// The engine follows from the selectors alone; the architecture below also depends on the
// installed bank.
int VelmoraAudioProcessor::getSourceEngine (int source) const
{
    return velmor::resolveSourceEngine (readSelectors (parameters, source));
}

// The local shared pointer keeps the bank alive while its facts are gathered, even if another one
// is installed meanwhile.
int VelmoraAudioProcessor::getSourceArchitecture (int source) const
{
    const auto bank = getSourceBank (clampSource (source));
    return velmor::resolveSourceArchitecture (readSelectors (parameters, source), bankFacts (bank.get()));
}

juce::String VelmoraAudioProcessor::getSourceArchitectureName (int source) const
{
    const auto bank = getSourceBank (clampSource (source));
    return velmor::sourceArchitectureName (readSelectors (parameters, source), bankFacts (bank.get()));
}

int VelmoraAudioProcessor::getSourceLumenVariant (int source) const
{
    const auto bank = getSourceBank (clampSource (source));
    return velmor::resolveSourceLumenVariant (readSelectors (parameters, source), bankFacts (bank.get()));
}

bool VelmoraAudioProcessor::sourcePlaysInstrument (int source) const
{
    const auto bank = getSourceBank (clampSource (source));
    return velmor::sourcePlaysZoneInstrument (readSelectors (parameters, source), bankFacts (bank.get()));
}

bool VelmoraAudioProcessor::sourceUsesOvertonePartials (int source) const
{
    return velmor::sourcePlaysOvertonePartials (readSelectors (parameters, source));
}

// True for the wavetable engine 0 and for engine 11, which also reads the assigned table.
bool VelmoraAudioProcessor::sourceUsesWavetable (int source) const
{
    const int engine = getSourceEngine (source);
    return engine == 0 || engine == kPrismEngine;
}

bool VelmoraAudioProcessor::sourceUsesWaveCircuit (int source) const
{
    const auto bank = getSourceBank (clampSource (source));
    return velmor::sourcePlaysWaveCircuit (readSelectors (parameters, source), bankFacts (bank.get()));
}

bool VelmoraAudioProcessor::sourceUsesOwnFm (int source) const
{
    return isOn (readRaw (parameters, sourcePrefix (source) + "FmOwn"));
}

bool VelmoraAudioProcessor::isOvertonePartialDesignActive (int source) const
{
    return velmor::overtonePartialDesignActive (readSelectors (parameters, source));
}

// For source 1 this gives "osc2Fm4" or the shared "fm4". Appending the same suffix to either one
// addresses the same control in the bank being played.
juce::String VelmoraAudioProcessor::getSourceFmParameterPrefix (int source) const
{
    return sourceUsesOwnFm (source) ? sourcePrefix (source) + "Fm4" : juce::String (kSharedFmPrefix);
}

// Maps a generic panel control to the parameter that the current engine uses, so the answer
// changes with the selectors and should not be kept across an engine change. For source 1, "Wave"
// gives "osc2Wave" on engine 3, while "SourceShape" on engine 11 gives "osc2Architecture11Shape".
juce::String VelmoraAudioProcessor::getSourceControlParameterId (int source, const juce::String& control) const
{
    const int s = clampSource (source);
    const auto prefix = sourcePrefix (s);
    const int engine = getSourceEngine (s);

    if (engine <= kLastClassicEngine)
    {
        // Only "Wave" on engine 0 needs special treatment; every other classic control is prefix
        // plus name.
        if (control != "Wave" || engine != 0)
            return prefix + control;

        // The table position of the wavetable engine; an instrument or a
        // sample transport plays its start position instead. The first
        // source keeps the id of the first layout.
        if (sourcePlaysInstrument (s) || isOn (readRaw (parameters, prefix + "VectorPlaybackV90")))
            return prefix + "InstrumentStart";
        return s == 0 ? juce::String ("wavetablePosition") : prefix + "WavetablePosition";
    }

    // The position in the list is the copy's index, so "Drift" edits copy 3 and reordering the
    // list would redirect the controls. A name not in the list falls through to the engine's own
    // id below.
    if (engine == kOvertoneEngine && isOvertonePartialDesignActive (s))
        for (size_t i = 0; i < kOvertoneDesignControls.size(); ++i)
            if (control == kOvertoneDesignControls[i])
                return velmor::makeOvertoneParameterId (s, static_cast<int> (i), true);

    // The later engines' ids use the shorter word for this one control.
    const auto name = control == "SourceShape" ? juce::String ("Shape") : control;
    return prefix + "Architecture" + juce::String (engine) + name;
}

juce::String VelmoraAudioProcessor::getSourceBankId (int source) const
{
    return sourceWavetableIds[(size_t) clampSource (source)];
}

// An id that the library does not know, such as that of a removed entry, shows the factory core
// name instead of an empty one.
juce::String VelmoraAudioProcessor::getSourceBankName (int source) const
{
    if (const auto* entry = wavetableLibrary.findEntry (getSourceBankId (source)))
        return entry->name;
    return velmor::factoryCoreBankName;
}
