// The source edit operations: copying the shared FM operator bank into a
// source's own bank, and turning an Overtone source's partial spectrum on
// when the user starts editing one partial. Message thread (they write
// parameters with host notification).

#include "processor/VelmoraAudioProcessor.h"

#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceEngineDescriptors.h"
#include "processor/UndoTransactions.h"

namespace
{

constexpr int kSourceCount = 4;
constexpr float kSwitchOn = 0.5f;
constexpr float kFullLevel = 1.0f; ///< normalised: a partial at full level
/** The shared bank's ids start "fm4"; a source's own twins put "osc<N>Fm4" in its place. */
constexpr const char* kSharedFmPrefix = "fm4";
constexpr int kSharedFmPrefixLength = 3;

void setWithGesture (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

} // namespace

void VelmoraAudioProcessor::copySharedFmToSource (int source)
{
    const int s = juce::jlimit (0, kSourceCount - 1, source);
    const auto prefix = "osc" + juce::String (s + 1);

    const ScopedParameterBatch batch (*this);
    const velmor::undo::ClosedNamedStep step (
        parameters, undoManager, velmor::undo::stepName::copySharedFmToSource (s + 1));

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID.startsWith (kSharedFmPrefix))
                setParameterIfChanged (prefix + "Fm4" + ranged->paramID.substring (kSharedFmPrefixLength),
                                       ranged->convertFrom0to1 (ranged->getValue()));

    // Both switches, also when the source already plays its own bank.
    setParameterIfChanged (prefix + "FmOwnInitialized", 1.0f);
    setParameterIfChanged (prefix + "FmOwn", 1.0f);
}

void VelmoraAudioProcessor::resetOvertoneCopy (int source, const juce::AudioProcessorParameter* editing)
{
    const int s = juce::jlimit (0, kSourceCount - 1, source);
    if (getSourceArchitecture (s) != velmor::sourcearchitecture::overtone)
        return;

    // The partial design keeps its spectrum switch and levels in its copies.
    const bool design = isOvertonePartialDesignActive (s);
    const auto switchId = velmor::makeOvertoneParameterId (s, velmor::overtoneSpectrumIndex, design);
    if (readParameterPlain (switchId, 0.0f) >= kSwitchOn)
        return;

    const ScopedParameterBatch batch (*this);
    for (int index = velmor::overtoneSpectrumIndex + 1; index < velmor::overtoneControlCount; ++index)
        if (auto* level = parameters.getParameter (velmor::makeOvertoneParameterId (s, index, design)))
            if (level != editing && level->getValue() != kFullLevel)
                setWithGesture (*level, kFullLevel);

    setParameterIfChanged (switchId, 1.0f);
}
