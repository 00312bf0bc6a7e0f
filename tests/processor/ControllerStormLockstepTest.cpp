// A stream of controllers through two processors: one renders every block
// with events sample by sample, the other in voice runs that go on past the
// controllers no sounding voice reads. The outputs must be the same bit for
// bit, with a learned controller, a macro, the mod wheel, pitch bend and
// unbound controllers all in the stream.

#include "ProcessorTestRig.h"
#include "UserFolderSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

namespace
{

constexpr int learnedController = 21;
constexpr int macroController = 74; ///< macro 1 follows it ("macro1CC" = controller + 1)
constexpr int unboundController = 30;
constexpr int blocks = 40;

struct StormRig
{
    explicit StormRig (bool runs)
    {
        rig->processor.getEngine().setVoiceRunsBetweenEvents (runs);
        rig->setPlain ("macro1CC", static_cast<float> (macroController + 1));
        // Macro 1 on the cutoffs, so that the macro reaches the voices.
        rig->setPlain ("mod1Source", 8.0f);
        rig->setPlain ("mod1Destination", 36.0f);
        rig->setPlain ("mod1Amount", -60.0f);

        rig->processor.setParameterLearnTarget (rig->processor.findParameterIndex ("filterCutoffHz"));
        rig->midi.addEvent (juce::MidiMessage::controllerEvent (1, learnedController, 0), 0);
        rig->render();
        serveMessageThread (*rig);
    }

    std::unique_ptr<ProcessorTestRig> rig = std::make_unique<ProcessorTestRig>();
};

/** The block's MIDI: a chord first, then every kind of controller at spread offsets. */
void addBlockMidi (juce::MidiBuffer& midi, int block)
{
    if (block == 0)
    {
        for (int note : { 45, 52, 57, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        return;
    }
    const int value = (block * 13) % 128;
    for (int k = 0; k < 8; ++k)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + k % 3, unboundController + k, (value + 9 * k) % 128),
                       11 + 61 * k);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, learnedController, value), 40);
    if (block % 3 == 0)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, macroController, value), 100);
    if (block % 4 == 1)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 200);
    if (block % 5 == 2)
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 40 * value), 300);
}

TEST (ControllerStormLockstep, RunsPastControllersMatchThePerSampleRender)
{
    statetest::ScopedUserFolder userFolder;
    StormRig perSample (false);
    StormRig runs (true);

    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        addBlockMidi (perSample.rig->midi, b);
        addBlockMidi (runs.rig->midi, b);
        perSample.rig->render();
        runs.rig->render();
        serveMessageThread (*perSample.rig, *runs.rig);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < ProcessorTestRig::blockSize; ++i)
            {
                const float a = perSample.rig->buffer.getSample (channel, i);
                const float z = runs.rig->buffer.getSample (channel, i);
                peak = std::max (peak, std::abs (a));
                ASSERT_EQ (std::bit_cast<uint32_t> (a), std::bit_cast<uint32_t> (z))
                    << "block " << b << " channel " << channel << " sample " << i << ": " << a << " vs " << z;
            }
    }

    EXPECT_GT (peak, 1.0e-3f) << "the passage must sound";
    auto* cutoff = runs.rig->processor.getParameterTree().getParameter ("filterCutoffHz");
    EXPECT_NEAR (cutoff->getValue(), static_cast<float> (((blocks - 1) * 13) % 128) / 127.0f, 1.0e-6f)
        << "the learned controller wrote its parameter";
    EXPECT_GT (runs.rig->processor.getEngine().getSplitBlockCount(), 0u);
}

} // namespace
