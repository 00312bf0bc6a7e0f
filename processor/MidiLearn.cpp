// MIDI learn and the controller work of a block: the learns the editor arms
// (macro controller, modulation controller, parameter, hardware XY axis), the
// controller mapping table that binds and feeds parameters, the hold
// controllers of FX slots, and the message-thread steps that write back what
// the audio thread posted.
//
// Starting and cancelling learns (each store an atomic exchange):
//
//   operation                | parameter target | XY request  | macro target | modulation flag | calibration
//   beginMacroCcLearn        | -1               | 0           | the macro    | unchanged       | unchanged
//   beginModulationCcLearn   | -1               | 0           | unchanged    | true            | unchanged
//   beginHardwareXyLearn     | -1               | new request | -1           | false           | false
//   cancelMacroCcLearn       | unchanged        | unchanged   | -1           | unchanged       | unchanged
//   takeModulationCcLearn    | unchanged        | unchanged   | unchanged    | false           | unchanged
//
// The three starters also clear the highlighted modulation source.

#include "processor/VelmoraAudioProcessor.h"

#include "processor/FxSlotIds.h"
#include "processor/MidiMappingState.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kMacroCount = velmor::MidiLearnState::macroCount;
constexpr int kLastController = 127;
constexpr int kSustainController = 64;
constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffController = 123;
constexpr int kPressedFrom = 64; ///< a hold controller at 64 or more is pressed
constexpr float kPercent = 100.0f;
constexpr float kSwitchOn = 0.5f;
constexpr float kValueChangeEpsilon = 1.0e-6f;
constexpr uint64_t kLearnAxisBits = 2;

int clampedMacro (int macro) noexcept
{
    return std::clamp (macro, 0, kMacroCount - 1);
}

juce::String macroId (int macro, const char* suffix = "")
{
    return "macro" + juce::String (macro + 1) + suffix;
}

uint64_t boundHalf (uint64_t word) noexcept
{
    return word >> velmor::midimapping::kValueBits;
}

/** Clears, by compare-and-exchange, every slot that binds `parameterIndex`;
    a slot that the audio thread changes meanwhile is looked at again. */
void releaseBindingsOf (ParameterIndexMap& map, int parameterIndex) noexcept
{
    const auto bound = static_cast<uint64_t> (static_cast<uint32_t> (parameterIndex) + 1u);

    for (auto& slot : map.controllerMappings)
    {
        uint64_t word = slot.load();
        while (boundHalf (word) == bound && !slot.compare_exchange_weak (word, 0))
        {
        }
    }
}

/** The hold control's id suffix of a hold word (effective FX type x 2 + state). */
const char* holdSuffixOfWord (int word) noexcept
{
    constexpr int spaceWords[] = { 28, 29 }, bufferWords[] = { 42, 43 };
    if (word == spaceWords[0] || word == spaceWords[1])
        return "SpaceP7";
    if (word == bufferWords[0] || word == bufferWords[1])
        return "BufferP6";
    return "SpectralP1";
}

} // namespace

//==============================================================================
int VelmoraAudioProcessor::macroCcNumber (int macro) const
{
    const float stored = readParameterPlain (macroId (clampedMacro (macro), "CC"), 0.0f);
    return (std::isfinite (stored) ? static_cast<int> (stored) : 0) - 1;
}

void VelmoraAudioProcessor::resetMacroCc (int macro)
{
    const int m = clampedMacro (macro);
    setParameterIfChanged (macroId (m, "CC"), 0.0f);

    int waiting = m;
    midiLearn.macroTarget.compare_exchange_strong (waiting, velmor::MidiLearnState::none);
}

int VelmoraAudioProcessor::modulationCcNumber() const
{
    const float stored = readParameterPlain ("modMidiCcNumber", 0.0f);
    return std::isfinite (stored) ? std::clamp (static_cast<int> (stored), 0, kLastController) : 0;
}

void VelmoraAudioProcessor::beginMacroCcLearn (int macro)
{
    midiLearn.highlightedModulationSource.exchange (velmor::MidiLearnState::none);
    parameterIndexMap.learnTarget.exchange (velmor::MidiLearnState::none);
    hardwareXy.learnRequest.exchange (0);
    midiLearn.macroTarget.exchange (clampedMacro (macro));
}

void VelmoraAudioProcessor::beginModulationCcLearn()
{
    midiLearn.highlightedModulationSource.exchange (velmor::MidiLearnState::none);
    parameterIndexMap.learnTarget.exchange (velmor::MidiLearnState::none);
    hardwareXy.learnRequest.exchange (0);
    midiLearn.modulationCcLearn.exchange (true);
}

int VelmoraAudioProcessor::beginHardwareXyLearn (int axis)
{
    midiLearn.highlightedModulationSource.exchange (velmor::MidiLearnState::none);
    parameterIndexMap.learnTarget.exchange (velmor::MidiLearnState::none);
    midiLearn.macroTarget.exchange (velmor::MidiLearnState::none);
    midiLearn.modulationCcLearn.exchange (false);
    hardwareXy.calibrating.exchange (false);

    // Each request takes a new generation, so the matcher starts its travel anew.
    const int axisCode = std::clamp (axis, 0, 1) + 1;
    const uint32_t generation = static_cast<uint32_t> (hardwareXy.learnGeneration.fetch_add (1)) + 1u;
    hardwareXy.learnRequest.exchange ((static_cast<uint64_t> (generation) << kLearnAxisBits) |
                                      static_cast<uint64_t> (axisCode));
    return axisCode;
}

int VelmoraAudioProcessor::cancelMacroCcLearn()
{
    return std::max (midiLearn.macroTarget.exchange (velmor::MidiLearnState::none), velmor::MidiLearnState::none);
}

bool VelmoraAudioProcessor::takeModulationCcLearn()
{
    return midiLearn.modulationCcLearn.exchange (false);
}

void VelmoraAudioProcessor::setParameterLearnTarget (int parameterIndex) noexcept
{
    const bool known = juce::isPositiveAndBelow (parameterIndex, parameterIndexMap.parameters.size());
    parameterIndexMap.learnTarget.exchange (known ? parameterIndex : velmor::MidiLearnState::none);
}

void VelmoraAudioProcessor::clearParameterMidiMappings (int parameterIndex) noexcept
{
    if (parameterIndex < 0)
        return;

    parameterIndexMap.learnTarget.exchange (velmor::MidiLearnState::none);
    releaseBindingsOf (parameterIndexMap, parameterIndex);
}

//==============================================================================
bool VelmoraAudioProcessor::assignLearnedController (int controller, int value) noexcept
{
    if (!velmor::midimapping::isLearnableController (controller))
        return false;

    const auto pending = static_cast<uint64_t> (static_cast<uint32_t> (value + 1));
    auto& slot = parameterIndexMap.controllerMappings[(size_t) controller];
    // Most controllers find no learn waiting: only a waiting one is taken,
    // which spares each of them a locked exchange.
    auto& learnTarget = parameterIndexMap.learnTarget;
    const int target = learnTarget.load (std::memory_order_relaxed) != velmor::MidiLearnState::none
                           ? learnTarget.exchange (velmor::MidiLearnState::none)
                           : velmor::MidiLearnState::none;

    if (target < 0)
    {
        // Only the newest value of a bound controller waits for the message thread.
        uint64_t word = slot.load();
        while (boundHalf (word) != 0)
            if (slot.compare_exchange_weak (word, (word & ~velmor::midimapping::kValueMask) | pending))
                return true;
        return false;
    }

    // A parameter is bound to one controller at a time; the controller's former parameter lets go.
    releaseBindingsOf (parameterIndexMap, target);
    slot.exchange (velmor::midimapping::boundWord (target) | pending);
    return true;
}

void VelmoraAudioProcessor::handleLearnAndSlotHolds (int controller, int value) noexcept
{
    if (controller < 0 || controller > kLastController)
        return;

    if (assignLearnedController (controller, value))
        requestMessageThreadWork();

    for (int slot = 0; slot < (int) fxSlotHoldValues.size(); ++slot)
    {
        const auto& p = valueCache->fxSlots[(size_t) slot];
        if (juce::roundToInt (velmor::readValue (p.holdCc)) != controller + 1)
            continue;

        const int type = velmor::fxSlotTypeFromCode (velmor::readValue (p.typeCode));
        const int control = velmor::fxHoldControlOf (type);
        const int table = velmor::ParameterValueCache::fxTableOfType (type);
        if (control < 0 || table < 0)
            continue;

        auto& word = fxSlotHoldValues[(size_t) slot];
        auto& pressedByte = fxSlotHoldFlags[(size_t) slot];
        const bool pressed = value >= kPressedFrom;
        const bool latch = velmor::readValue (p.holdLatch) >= kSwitchOn;

        // Momentary holds follow the controller; a latch toggles on each press.
        if (pressed != pressedByte.load() && (!latch || pressed))
        {
            const int pendingWord = word.load();
            const auto holdValue = p.typeTables[(size_t) table].controls[(size_t) control];
            const bool current = pendingWord != 0 ? (pendingWord & 1) != 0
                                                  : holdValue != nullptr && velmor::readValue (holdValue) >= kSwitchOn;
            const bool hold = latch ? !current : pressed;
            word.store (type * 2 + (hold ? 1 : 0));
            requestMessageThreadWork();
        }

        pressedByte.store (pressed);
    }
}

void VelmoraAudioProcessor::completeControllerLearns (int controller, int value, int channel, int offset) noexcept
{
    if (controller < 0 || controller > kLastController || controller == kSustainController ||
        controller == kAllSoundOffController || controller == kAllNotesOffController)
        return;

    // Both learns are taken only when one waits, as the parameter learn is.
    if (midiLearn.modulationCcLearn.load (std::memory_order_relaxed) && midiLearn.modulationCcLearn.exchange (false))
    {
        midiLearn.modulationCcResult.store (controller);
        requestMessageThreadWork();
    }

    if (midiLearn.macroTarget.load (std::memory_order_relaxed) == velmor::MidiLearnState::none)
        return;
    const int macro = midiLearn.macroTarget.exchange (velmor::MidiLearnState::none);
    if (macro < 0 || macro >= kMacroCount)
        return;

    midiLearn.macroResult.store ((macro << velmor::MidiLearnState::kResultControllerBits) | controller);

    // The learned controller moves its macro at once.
    auto& midi = blockState->midi;
    const float value01 = velmor::controllerValueFromMidi (value);
    const auto bit = static_cast<uint8_t> (1u << macro);
    midi.macroLiveValues[(size_t) macro] = value01;
    midi.macroDrivenMask = static_cast<uint8_t> (midi.macroDrivenMask | bit);
    midi.macroMovedMask = static_cast<uint8_t> (midi.macroMovedMask | bit);

    velmor::EngineEvent event;
    event.type = static_cast<int32_t> (velmor::EngineEventType::macroValue);
    event.note = macro;
    event.channel = channel;
    event.value = value01;
    event.sampleOffset = offset;
    blockState->events.push (event);
    requestMessageThreadWork();
}

void VelmoraAudioProcessor::publishMidiDrivenMacros() noexcept
{
    auto& midi = blockState->midi;
    const uint32_t moved = midi.macroMovedMask;
    midi.macroMovedMask = 0;
    midi.macroChanged = false;
    if (moved == 0)
        return;

    // The values first: the message thread reads a macro's value once it sees its bit.
    for (int macro = 0; macro < kMacroCount; ++macro)
        if ((moved & (1u << macro)) != 0)
            midiLearn.macroLiveValues[(size_t) macro].store (midi.macroLiveValues[(size_t) macro]);

    midiLearn.macroDrivenMask.fetch_or (moved);
    requestMessageThreadWork();
}

//==============================================================================
void VelmoraAudioProcessor::applyLearnedControllers()
{
    const auto& list = parameterIndexMap.parameters;

    for (auto& slot : parameterIndexMap.controllerMappings)
    {
        // Take the pending value; one the audio thread posts meanwhile is taken instead.
        uint64_t word = slot.load();
        while ((word & velmor::midimapping::kValueMask) != 0 &&
               !slot.compare_exchange_weak (word, word & ~velmor::midimapping::kValueMask))
        {
        }

        const auto pending = word & velmor::midimapping::kValueMask;
        const int index = velmor::midimapping::boundParameter (word);
        if (pending == 0 || !juce::isPositiveAndBelow (index, list.size()) || pending - 1 > (uint64_t) kLastController)
            continue;

        auto* parameter = list.getUnchecked (index);
        const float normalised = static_cast<float> (pending - 1) / static_cast<float> (kLastController);
        if (std::abs (normalised - parameter->getValue()) > kValueChangeEpsilon)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
    }
}

void VelmoraAudioProcessor::applyFxHoldWords()
{
    for (int slot = 0; slot < (int) fxSlotHoldValues.size(); ++slot)
    {
        auto& word = fxSlotHoldValues[(size_t) slot];
        int posted = word.load();
        if (posted <= 0)
            continue;

        setParameterIfChanged (velmor::fxSlotId (slot, holdSuffixOfWord (posted)), static_cast<float> (posted & 1));

        // A hold pressed again meanwhile stays for the next update.
        word.compare_exchange_strong (posted, 0);
    }
}

void VelmoraAudioProcessor::applyLearnResults()
{
    const int32_t macroResult = midiLearn.macroResult.exchange (velmor::MidiLearnState::none);
    if (macroResult >= 0)
    {
        const int macro = macroResult >> velmor::MidiLearnState::kResultControllerBits;
        const int controller = macroResult & velmor::MidiLearnState::kResultControllerMask;
        if (macro < kMacroCount && controller <= kLastController)
            setParameterIfChanged (macroId (macro, "CC"), static_cast<float> (controller + 1));
    }

    const int32_t modulationController = midiLearn.modulationCcResult.exchange (velmor::MidiLearnState::none);
    if (modulationController >= 0 && modulationController <= kLastController)
        setParameterIfChanged ("modMidiCcNumber", static_cast<float> (modulationController));
}

void VelmoraAudioProcessor::applyMidiDrivenMacros()
{
    const uint32_t driven = midiLearn.macroDrivenMask.exchange (0);

    for (int macro = 0; macro < kMacroCount; ++macro)
        if ((driven & (1u << macro)) != 0)
            setParameterIfChanged (macroId (macro), midiLearn.macroLiveValues[(size_t) macro].load() * kPercent);
}
