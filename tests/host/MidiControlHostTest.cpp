// MIDI controllers through the built Velmora.vst3, measured from the rendered
// sound and read back through the host: a controller bound in the state block
// moves its parameter, an FX slot's hold controller freezes a reverb tail, and
// a hardware XY controller moves the active scene.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45; // A2, 110 Hz
constexpr int windowSamples = 4096;
constexpr int highestBin = 1400; // about 16.4 kHz

using Shape = std::function<void (VelmoraAudioProcessor&)>;
using StateEdit = std::function<void (juce::XmlElement&)>;

void setPlain (VelmoraAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** The layout's plain sound on the saw frame, shaped by `shape`, its state block then edited by `edit`. */
juce::MemoryBlock soundBlock (
    const Shape& shape, const StateEdit& edit = [] (juce::XmlElement&) {})
{
    juce::MemoryBlock block;
    VelmoraAudioProcessor direct;
    velmor::test::restoreLayoutSound (direct);
    for (const auto* position :
         { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition", "osc4WavetablePosition" })
        setPlain (direct, position, 200.0f / 3.0f); // the saw frame of the start-up bank
    shape (direct);
    direct.getStateInformation (block);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return {};
    edit (*xml);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

std::unique_ptr<juce::AudioPluginInstance> instanceFrom (const juce::MemoryBlock& block)
{
    auto instance = hosttest::loadPrepared (sampleRate, blockSize);
    if (instance == nullptr || block.isEmpty())
        return {};

    const auto hostState = hosttest::hostStateCarrying (*instance, block);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    return instance;
}

/** Lets the plug-in's asynchronous update run (it writes what MIDI moved into parameters). */
void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

juce::MidiBuffer controller (int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    return midi;
}

double centroidHz (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    constexpr int windows = 2;
    for (int w = 0; w < windows; ++w)
        sum += hosttest::spectralCentroidHz (
            x, from + (size_t) (w * windowSamples), windowSamples, highestBin, sampleRate);
    return sum / windows;
}

double rms (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) count);
}

/** The hosted parameter with a processor id: the host lists them in the processor's order. */
juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    VelmoraAudioProcessor reference;
    const int index = reference.findParameterIndex (id);
    const auto& parameters = instance.getParameters();
    if (!juce::isPositiveAndBelow (index, parameters.size()))
        return nullptr;

    auto* hosted = parameters[index];
    const auto* own = reference.getParameterTree().getParameter (id);
    return hosted->getName (1024) == own->getName (1024) ? hosted : nullptr;
}

float plainOf (const juce::String& id, float normalised)
{
    VelmoraAudioProcessor reference;
    return reference.getParameterTree().getParameter (id)->convertFrom0to1 (normalised);
}

//==============================================================================
/** A held note through filter 1 at 400 Hz; CC 74 at 127 arrives after 24576 samples. The
    host's view of the cutoff afterwards goes to `hostValueAfter`. */
std::vector<float> cutoffControllerNote (bool bound, float* hostValueAfter)
{
    const auto block = soundBlock ([] (VelmoraAudioProcessor& p) { setPlain (p, "filterCutoffHz", 400.0f); },
                                   [bound] (juce::XmlElement& root)
                                   {
                                       if (!bound)
                                           return;
                                       auto* mappings = root.getChildByName ("ParameterMidiMappings");
                                       if (mappings == nullptr)
                                           mappings = root.createNewChildElement ("ParameterMidiMappings");
                                       auto* mapping = mappings->createNewChildElement ("Mapping");
                                       mapping->setAttribute ("cc", 74);
                                       mapping->setAttribute ("parameter", "filterCutoffHz");
                                   });
    auto instance = instanceFrom (block);
    if (instance == nullptr)
        return {};

    auto sound = hosttest::record (*instance, hosttest::noteOn (heldNote), 24576, blockSize);
    const auto moved = hosttest::record (*instance, controller (74, 127), blockSize, blockSize);
    deliverMessages();
    const auto after = hosttest::record (*instance, {}, 24576, blockSize);

    if (auto* cutoff = hostedParameter (*instance, "filterCutoffHz"))
        *hostValueAfter = cutoff->getValue();
    instance->releaseResources();

    sound.left.insert (sound.left.end(), moved.left.begin(), moved.left.end());
    sound.left.insert (sound.left.end(), after.left.begin(), after.left.end());
    return sound.left;
}

TEST (HostedMidiControl, ABoundControllerBrightensTheNoteAndTheHostSeesItsParameter)
{
    float boundValue = -1.0f, unboundValue = -1.0f;
    const auto bound = cutoffControllerNote (true, &boundValue);
    const auto unbound = cutoffControllerNote (false, &unboundValue);
    ASSERT_FALSE (bound.empty());
    ASSERT_FALSE (unbound.empty());

    // Settled windows before the controller and well after it (past the cutoff's glide).
    constexpr size_t beforeFrom = 12288, afterFrom = 24576 + 256 + 12288;
    const double boundBefore = centroidHz (bound, beforeFrom), boundAfter = centroidHz (bound, afterFrom);
    const double unboundBefore = centroidHz (unbound, beforeFrom), unboundAfter = centroidHz (unbound, afterFrom);
    ASSERT_GT (boundBefore, 0.0);

    EXPECT_GT (boundAfter, 1.6 * boundBefore) << boundBefore << " Hz -> " << boundAfter << " Hz";
    EXPECT_NEAR (unboundAfter, unboundBefore, 0.1 * unboundBefore) << "without the binding CC 74 leaves the cutoff";
    EXPECT_FLOAT_EQ (boundValue, 1.0f);
    EXPECT_LT (unboundValue, 0.9f);
}

//==============================================================================
struct TailLevels
{
    double released = 0.0;  ///< just after the note's release died away
    double heldLate = 0.0;  ///< 1.5 s later, the hold still down
    double freedLate = 0.0; ///< 3 s after the hold was let go
};

/** A short note into Space Reverb in slot 1 with hold controller CC 20; with
    `hold` the controller is pressed once the dry note has gone, released later. */
TailLevels reverbTail (bool hold)
{
    const auto block = soundBlock (
        [] (VelmoraAudioProcessor& p)
        {
            setPlain (p, "fxSlot1TypeCode", 15.0f); // Space Reverb
            setPlain (p, "fxSlot1Enabled", 1.0f);
            setPlain (p, "fxSlot1HoldCc", 21.0f); // controller 20
            setPlain (p, "releaseMs", 5.0f);
        });
    auto instance = instanceFrom (block);
    if (instance == nullptr)
        return {};

    // The slot's effect takes its memory on the message thread before it sounds.
    hosttest::record (*instance, {}, blockSize, blockSize);
    deliverMessages();

    hosttest::record (*instance, hosttest::noteOn (heldNote), 12288, blockSize);
    hosttest::record (*instance, hosttest::noteOff (heldNote), 4096, blockSize);
    hosttest::record (*instance, hold ? controller (20, 127) : juce::MidiBuffer(), blockSize, blockSize);
    deliverMessages();

    TailLevels levels;
    const auto held = hosttest::record (*instance, {}, 96000, blockSize);
    levels.released = rms (held.left, 0, 12000);
    levels.heldLate = rms (held.left, 72000, 12000);

    hosttest::record (*instance, hold ? controller (20, 0) : juce::MidiBuffer(), blockSize, blockSize);
    deliverMessages();
    const auto freed = hosttest::record (*instance, {}, 144000, blockSize);
    levels.freedLate = rms (freed.left, 132000, 12000);
    instance->releaseResources();
    return levels;
}

TEST (HostedMidiControl, AHoldControllerKeepsTheReverbTailUntilItIsLetGo)
{
    const auto held = reverbTail (true);
    const auto plain = reverbTail (false);
    ASSERT_GT (held.released, 1.0e-4) << "the reverb carries the note";

    EXPECT_GT (held.heldLate, 0.5 * held.released) << "held: " << held.released << " -> " << held.heldLate;
    EXPECT_LT (plain.heldLate, 0.1 * plain.released) << "without the hold the tail decays";
    EXPECT_LT (held.freedLate, 0.1 * held.heldLate) << "let go, the tail decays";
}

//==============================================================================
TEST (HostedMidiControl, AHardwareXyControllerMovesTheActiveScenesX)
{
    juce::MemoryBlock block;
    {
        VelmoraAudioProcessor direct;
        // The layout sound, whose active scene is home bank 0 (the start-up sound plays the custom scene).
        velmor::test::restoreLayoutSound (direct);
        velmor::HardwareXySettings settings;
        settings.enabled = true;
        settings.x = { velmor::HardwareXyAxis::sourceController, 16, 0 };
        direct.applyHardwareXySettings (settings, false);
        direct.getStateInformation (block);
    }

    auto instance = instanceFrom (block);
    ASSERT_NE (instance, nullptr);
    auto* positionX = hostedParameter (*instance, "scenePosition0X");
    ASSERT_NE (positionX, nullptr);
    EXPECT_LT (plainOf ("scenePosition0X", positionX->getValue()), 99.0f);

    hosttest::record (*instance, controller (16, 127), blockSize, blockSize);
    deliverMessages();
    EXPECT_FLOAT_EQ (plainOf ("scenePosition0X", positionX->getValue()), 100.0f);
    instance->releaseResources();
}

} // namespace
