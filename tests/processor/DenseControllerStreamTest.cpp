// A dense controller stream through the processor: the engine takes the
// newest value of each controller between notes, so a block renders as the
// same block with every superseded message left out, and a stream longer
// than the event list still lets the notes after it through.

#include "ProcessorTestRig.h"
#include "UserFolderSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr int macroController = 74;      ///< macro 1 follows it ("macro1CC" = controller + 1)
constexpr int modulationController = 30; ///< the voices' MIDI CC source
constexpr int blocks = 24;

/** Every kind of controller the voices read moves the cutoff, so a value
    that reaches the voices at the wrong sample shows in the output. */
std::unique_ptr<ProcessorTestRig> makeRig()
{
    auto rig = std::make_unique<ProcessorTestRig>();
    rig->setPlain ("macro1CC", static_cast<float> (macroController + 1));
    rig->setPlain ("modMidiCcNumber", static_cast<float> (modulationController));
    const std::tuple<int, int, float> routes[] = {
        { 1, 8, -60.0f }, { 2, 6, 40.0f }, { 3, 23, -30.0f }, { 4, 32, 50.0f }, { 5, 27, 35.0f }, { 6, 24, -25.0f },
    };
    for (const auto& [route, source, amount] : routes)
    {
        const juce::String prefix = "mod" + juce::String (route);
        rig->setPlain (prefix + "Source", static_cast<float> (source));
        rig->setPlain (prefix + "Destination", 36.0f);
        rig->setPlain (prefix + "Amount", amount);
    }
    rig->render();
    serveMessageThread (*rig);
    return rig;
}

/** The messages of a block without those a later message of the same kind,
    channel and number follows before the next note, pedal or all-notes message. */
juce::MidiBuffer newestValuesOnly (const juce::MidiBuffer& midi)
{
    std::vector<std::pair<juce::MidiMessage, int>> messages;
    for (const auto metadata : midi)
        messages.emplace_back (metadata.getMessage(), metadata.samplePosition);

    std::vector<bool> keep (messages.size(), true);
    std::map<std::tuple<int, int, int>, bool> seen;
    for (int i = (int) messages.size() - 1; i >= 0; --i)
    {
        const auto& m = messages[(size_t) i].first;
        const bool boundary = m.isNoteOnOrOff() ||
                              (m.isController() && (m.getControllerNumber() == 64 || m.getControllerNumber() == 120 ||
                                                    m.getControllerNumber() == 123));
        if (boundary)
        {
            seen.clear();
            continue;
        }
        const int kind = m.isController() ? 0 : m.isPitchWheel() ? 1 : m.isChannelPressure() ? 2 : 3;
        const int number = m.isController() ? m.getControllerNumber() : m.isAftertouch() ? m.getNoteNumber() : 0;
        auto& wasSeen = seen[{ kind, m.getChannel(), number }];
        keep[(size_t) i] = !wasSeen;
        wasSeen = true;
    }

    juce::MidiBuffer thinned;
    for (size_t i = 0; i < messages.size(); ++i)
        if (keep[i])
            thinned.addEvent (messages[i].first, messages[i].second);
    return thinned;
}

using BlockStream = std::function<void (juce::MidiBuffer&, int block)>;

struct StreamCase
{
    std::string name;
    BlockStream stream;

    friend void PrintTo (const StreamCase& c, std::ostream* os) { *os << c.name; }
};

void startChord (juce::MidiBuffer& midi)
{
    for (int note : { 45, 57, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
}

/** `count` values of one message kind spread over the block. */
template <typename Make>
void spread (juce::MidiBuffer& midi, int block, int count, Make&& make)
{
    for (int k = 0; k < count; ++k)
        midi.addEvent (make ((block * 29 + k * 37) % 128), 5 + k * (ProcessorTestRig::blockSize - 10) / count);
}

class DenseControllerStreamCases : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (DenseControllerStreamCases, RendersAsTheNewestValuesAlone)
{
    statetest::ScopedUserFolder userFolder;
    auto full = makeRig();
    auto reference = makeRig();

    float peak = 0.0f;
    int thinnedAway = 0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            startChord (midi);
        GetParam().stream (midi, b);
        const auto thinned = newestValuesOnly (midi);
        thinnedAway += midi.getNumEvents() - thinned.getNumEvents();

        full->midi = midi;
        reference->midi = thinned;
        full->render();
        reference->render();
        serveMessageThread (*full, *reference);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < ProcessorTestRig::blockSize; ++i)
            {
                const float a = full->buffer.getSample (channel, i);
                const float z = reference->buffer.getSample (channel, i);
                peak = std::max (peak, std::abs (a));
                ASSERT_EQ (std::bit_cast<uint32_t> (a), std::bit_cast<uint32_t> (z))
                    << "block " << b << " channel " << channel << " sample " << i << ": " << a << " vs " << z;
            }
    }

    EXPECT_GT (peak, 1.0e-3f) << "the passage must sound";
    EXPECT_GT (thinnedAway, 0) << "the stream must repeat a controller within a stretch";
}

juce::MidiMessage onChannel1Controller (int number, int value)
{
    return juce::MidiMessage::controllerEvent (1, number, value);
}

INSTANTIATE_TEST_SUITE_P (
    Streams,
    DenseControllerStreamCases,
    ::testing::Values (
        StreamCase{ "modWheel",
                    [] (juce::MidiBuffer& m, int b)
                    { spread (m, b, 20, [] (int v) { return onChannel1Controller (1, v); }); } },
        StreamCase{ "macroController",
                    [] (juce::MidiBuffer& m, int b)
                    { spread (m, b, 20, [] (int v) { return onChannel1Controller (macroController, v); }); } },
        StreamCase{ "modulationController",
                    [] (juce::MidiBuffer& m, int b)
                    { spread (m, b, 20, [] (int v) { return onChannel1Controller (modulationController, v); }); } },
        StreamCase{ "pitchBendAndPressures",
                    [] (juce::MidiBuffer& m, int b)
                    {
                        spread (m, b, 12, [] (int v) { return juce::MidiMessage::pitchWheel (1, 8192 + 50 * v); });
                        spread (m, b, 12, [] (int v) { return juce::MidiMessage::channelPressureChange (1, v); });
                        spread (m, b, 12, [] (int v) { return juce::MidiMessage::aftertouchChange (1, 57, v); });
                    } },
        StreamCase{
            "unboundAndOtherChannels",
            [] (juce::MidiBuffer& m, int b)
            {
                spread (m, b, 60, [] (int v) { return juce::MidiMessage::controllerEvent (1 + v % 16, 2 + v % 5, v); });
                // The wheel of the notes' channel, then the other channels' wheels.
                m.addEvent (onChannel1Controller (1, (b * 41) % 128), 2);
                spread (m, b, 30, [] (int v) { return juce::MidiMessage::controllerEvent (2 + v % 3, 1, v); });
            } },
        // Two- and one-byte messages sit between the controllers: each must
        // be read at its own length for the ones after it to be read right.
        StreamCase{ "shortMessagesBetweenTheMoves",
                    [] (juce::MidiBuffer& m, int b)
                    {
                        spread (m, b, 24, [] (int v) { return onChannel1Controller (1, v); });
                        spread (m, b, 24, [] (int v) { return onChannel1Controller (modulationController, v); });
                        spread (m, b, 9, [] (int v) { return juce::MidiMessage::channelPressureChange (1, v); });
                        spread (m, b, 7, [] (int v) { return juce::MidiMessage::programChange (1, v); });
                        spread (m, b, 5, [] (int) { return juce::MidiMessage::midiClock(); });
                        m.addEvent (juce::MidiMessage::channelPressureChange (1, (b * 53) % 128), 3);
                        m.addEvent (onChannel1Controller (modulationController, (b * 19) % 128), 3);
                    } },
        StreamCase{ "notesAndPedalBetweenTheMoves",
                    [] (juce::MidiBuffer& m, int b)
                    {
                        spread (m, b, 16, [] (int v) { return onChannel1Controller (1, v); });
                        spread (m, b, 16, [] (int v) { return onChannel1Controller (macroController, v); });
                        const int note = 60 + b % 5;
                        if (b % 2 == 1)
                            m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 200);
                        else
                            m.addEvent (juce::MidiMessage::noteOff (1, note - 1), 150);
                        m.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 4 < 2 ? 127 : 0), 320);
                    } }),
    [] (const auto& info) { return info.param.name; });

TEST (DenseControllerStream, NotesAfterMoreControllersThanTheEventListHoldsStillPlay)
{
    // 10,000 controllers fill the block before its note-on and note-off:
    // both must reach the engine, so the note sounds and then ends.
    statetest::ScopedUserFolder userFolder;
    ProcessorTestRig rig;
    for (int i = 0; i < 10000; ++i)
        rig.midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 2 + (i / 16) % 60, i % 128),
                           i * 400 / 10000);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 401);
    rig.render();
    ASSERT_EQ (rig.processor.getEngine().countActiveVoices(), 1) << "the note after the stream started";

    for (int i = 0; i < 10000; ++i)
        rig.midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 2 + (i / 16) % 60, (i * 7) % 128),
                           i * 400 / 10000);
    rig.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 401);
    rig.render();

    // Released, the note fades out within a few seconds of quiet blocks.
    for (int b = 0; b < 600 && rig.processor.getEngine().countActiveVoices() > 0; ++b)
        rig.render();
    EXPECT_EQ (rig.processor.getEngine().countActiveVoices(), 0) << "the note-off after the stream reached the engine";
}

} // namespace
