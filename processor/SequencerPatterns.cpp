// The step sequencer's pattern as the editor edits it: capturing it as a
// "PatternSnapshot" tree, applying such a tree back as one undo step, the
// pattern clipboard, clearing, randomising and rotating the steps, and the
// eight pattern banks kept in "PatternBanks". Message thread.
//
// Every operation that writes parameters flushes the parameter tree before
// closing its step: parameter changes reach the undo history only when the
// tree copies them into its PARAM children, so without the flush they would
// be recorded later into a nameless step shared with the next edits.

#include "processor/VelmoraAudioProcessor.h"

#include "processor/UndoTransactions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr int kStepCount = 32;
constexpr int kBankCount = 8;
constexpr int kNoBank = -1;

const juce::Identifier kSnapshotType{ "PatternSnapshot" };
const juce::Identifier kBanksType{ "PatternBanks" };
const juce::Identifier kBankIndex{ "bankIndex" };
const juce::Identifier kBankName{ "name" };

constexpr std::array<const char*, 6> kStepSuffixes{ "Pitch", "Velocity", "Gate", "Probability", "Ratchet", "Mod" };

/** The plain values a cleared step holds, in the order of kStepSuffixes. */
constexpr std::array<float, 6> kClearedStep{ 0.0f, 100.0f, 80.0f, 100.0f, 1.0f, 0.0f };

/** The pitches (semitones) a randomised step may take: a pentatonic-leaning
    spread over two octaves around the root. */
constexpr std::array<float, 12> kRandomPitches{ -12.0f, -7.0f, -5.0f, -2.0f, 0.0f,  2.0f,
                                                3.0f,   5.0f,  7.0f,  10.0f, 12.0f, 14.0f };

// Randomised ranges: each float draw 0..1 is scaled as draw x span + lowest.
constexpr float kVelocityLowest = 62.0f, kVelocitySpan = 38.0f;
constexpr float kGateLowest = 40.0f, kGateSpan = 55.0f;
constexpr float kProbabilityLowest = 68.0f, kProbabilitySpan = 32.0f;
constexpr float kModSpan = 100.0f;
// A ratchet draw above these gives 3 or 2 repeats: 6 % and 16 % of the steps.
constexpr float kTripleRatchetDraw = 0.94f, kDoubleRatchetDraw = 0.78f;

juce::String stepId (int step, const char* suffix)
{
    return "seq" + juce::String (step + 1) + suffix;
}

/** "seqRate", "seqLength", then the six ids of steps 1..32. */
const juce::StringArray& patternIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list{ "seqRate", "seqLength" };
        for (int step = 0; step < kStepCount; ++step)
            for (const auto* suffix : kStepSuffixes)
                list.add (stepId (step, suffix));
        return list;
    }();
    return ids;
}

int bankIndexOf (const juce::ValueTree& bank)
{
    const auto& value = bank[kBankIndex];
    return value.isVoid() ? kNoBank : static_cast<int> (value);
}

int limitedBank (int bank)
{
    return std::clamp (bank, 0, kBankCount - 1);
}

juce::String bankStepName (const char* verb, int bank)
{
    return juce::String (verb) + " sequencer bank " + juce::String (bank + 1);
}

/** Writes a normalised value with a host gesture, also when it is unchanged. */
void setNormalisedWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

} // namespace

juce::ValueTree VelmoraAudioProcessor::writePatternSnapshot() const
{
    juce::ValueTree snapshot (kSnapshotType);
    for (const auto& id : patternIds())
        if (auto* parameter = findParameter (id))
            snapshot.setProperty (id, static_cast<double> (parameter->getValue()), nullptr);
    return snapshot;
}

void VelmoraAudioProcessor::applyParameterSnapshot (const juce::ValueTree& snapshot, const juce::String& stepName)
{
    if (!snapshot.isValid())
        return;

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, stepName);
    for (int i = 0; i < snapshot.getNumProperties(); ++i)
    {
        const auto name = snapshot.getPropertyName (i);
        auto* parameter = findParameter (name.toString());
        if (parameter == nullptr)
            continue;

        // A value that is not a number has no place in the range; it is left out.
        const auto value = static_cast<float> (static_cast<double> (snapshot[name]));
        if (!std::isfinite (value))
            continue;

        setNormalisedWithGesture (*parameter, std::clamp (value, 0.0f, 1.0f));
    }
}

void VelmoraAudioProcessor::applyPatternSnapshot (const juce::ValueTree& snapshot, const juce::String& stepName)
{
    // A bank or clipboard comes from a state or preset: only the pattern's own
    // ids are applied, so a doctored tree cannot reach other parameters.
    juce::ValueTree pattern (kSnapshotType);
    for (int i = 0; i < snapshot.getNumProperties(); ++i)
    {
        const auto name = snapshot.getPropertyName (i);
        if (patternIds().contains (name.toString()))
            pattern.setProperty (name, snapshot[name], nullptr);
    }
    applyParameterSnapshot (pattern, stepName);
}

void VelmoraAudioProcessor::copyPatternToClipboard()
{
    patternClipboard = writePatternSnapshot();
}

bool VelmoraAudioProcessor::pasteSequencerPattern()
{
    if (!patternClipboard.hasType (kSnapshotType))
        return false;

    applyPatternSnapshot (patternClipboard, velmor::undo::stepName::pasteSequencerPattern);
    return true;
}

void VelmoraAudioProcessor::clearSequencerPattern()
{
    const velmor::undo::ClosedNamedStep step (parameters, undoManager, "Clear sequencer pattern");
    for (int s = 0; s < kStepCount; ++s)
        for (size_t field = 0; field < kStepSuffixes.size(); ++field)
            setParameterIfChanged (stepId (s, kStepSuffixes[field]), kClearedStep[field]);
}

void VelmoraAudioProcessor::randomizeSequencerPattern()
{
    const velmor::undo::ClosedNamedStep step (
        parameters, undoManager, velmor::undo::stepName::randomizeSequencerPattern);
    auto& random = juce::Random::getSystemRandom();

    for (int s = 0; s < kStepCount; ++s)
    {
        const int pitchIndex = random.nextInt (static_cast<int> (kRandomPitches.size()));
        const float velocity = random.nextFloat();
        const float gate = random.nextFloat();
        const float probability = random.nextFloat();
        const float ratchet = random.nextFloat();
        const float mod = random.nextFloat();

        setParameterIfChanged (stepId (s, "Pitch"), kRandomPitches[static_cast<size_t> (pitchIndex)]);
        setParameterIfChanged (stepId (s, "Velocity"), velocity * kVelocitySpan + kVelocityLowest);
        setParameterIfChanged (stepId (s, "Gate"), gate * kGateSpan + kGateLowest);
        setParameterIfChanged (stepId (s, "Probability"), probability * kProbabilitySpan + kProbabilityLowest);
        setParameterIfChanged (stepId (s, "Ratchet"),
                               ratchet > kTripleRatchetDraw ? 3.0f : (ratchet > kDoubleRatchetDraw ? 2.0f : 1.0f));
        setParameterIfChanged (stepId (s, "Mod"), mod * kModSpan);
    }
}

void VelmoraAudioProcessor::rotateSequencerPattern (int direction)
{
    const int length = static_cast<int> (readParameterPlain ("seqLength", 0.0f));
    const int count = std::min (length, kStepCount);
    if (count <= 1)
        return;

    std::array<std::array<float, kStepSuffixes.size()>, kStepCount> saved{};
    for (int s = 0; s < count; ++s)
        for (size_t field = 0; field < kStepSuffixes.size(); ++field)
            if (auto* parameter = findParameter (stepId (s, kStepSuffixes[field])))
                saved[static_cast<size_t> (s)][field] = parameter->getValue();

    const bool left = direction < 0;
    const velmor::undo::ClosedNamedStep step (parameters,
                                              undoManager,
                                              left ? velmor::undo::stepName::rotateSequencerLeft
                                                   : velmor::undo::stepName::rotateSequencerRight);
    for (int s = 0; s < count; ++s)
    {
        const int source = left ? (s + 1) % count : (s + count - 1) % count;
        for (size_t field = 0; field < kStepSuffixes.size(); ++field)
            if (auto* parameter = findParameter (stepId (s, kStepSuffixes[field])))
                setNormalisedWithGesture (*parameter, saved[static_cast<size_t> (source)][field]);
    }
}

juce::ValueTree VelmoraAudioProcessor::ensurePatternBanks()
{
    if (auto banks = parameters.state.getChildWithName (kBanksType); banks.isValid())
        return banks;

    juce::ValueTree banks (kBanksType);
    parameters.state.appendChild (banks, &undoManager);
    return banks;
}

bool VelmoraAudioProcessor::findPatternBank (int bank) const
{
    const int b = limitedBank (bank);
    const auto banks = parameters.state.getChildWithName (kBanksType);
    for (const auto& child : banks)
        if (bankIndexOf (child) == b)
            return true;
    return false;
}

void VelmoraAudioProcessor::storeSequencerBank (int bank)
{
    const int b = limitedBank (bank);
    const velmor::undo::NamedStepWithoutFlush step (undoManager, velmor::undo::stepName::storeSequencerBank (b + 1));

    auto banks = ensurePatternBanks();
    for (int i = banks.getNumChildren() - 1; i >= 0; --i)
        if (bankIndexOf (banks.getChild (i)) == b)
            banks.removeChild (i, &undoManager);

    auto snapshot = writePatternSnapshot();
    snapshot.setProperty (kBankIndex, b, nullptr);
    snapshot.setProperty (kBankName, "Pattern " + juce::String (b + 1), nullptr);
    banks.appendChild (snapshot, &undoManager);
}

bool VelmoraAudioProcessor::loadSequencerBank (int bank)
{
    const int b = limitedBank (bank);
    const auto banks = parameters.state.getChildWithName (kBanksType);
    for (const auto& child : banks)
        if (bankIndexOf (child) == b)
        {
            applyPatternSnapshot (child, bankStepName ("Load", b));
            return true;
        }
    return false;
}
