#include "ProcessorTestRig.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Every output sample of the processor's default sound, played through
// processBlock as a host plays it, pinned by a hash recorded from a reference
// render. A change to the render path that moves one bit of the output fails
// here; each passage's peak shows that it is not silence.
namespace
{

constexpr int passageBlock = 256;

struct HashOfOutput
{
    uint64_t value = 1469598103934665603ull;
    float peak = 0.0f;
    bool finite = true;

    void add (float x)
    {
        finite = finite && std::isfinite (x);
        peak = std::max (peak, std::abs (x));
        uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        for (int k = 0; k < 4; ++k)
        {
            value ^= (bits >> (8 * k)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

/** A processor with its default state whose every block, left then right,
    goes into one hash. */
class DefaultStatePassage
{
public:
    ProcessorTestRig rig;
    HashOfOutput hash;

    void noteOn (int note, int velocity, int offset = 0)
    {
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), offset);
    }
    void noteOff (int note, int offset = 0) { rig.midi.addEvent (juce::MidiMessage::noteOff (1, note), offset); }
    void event (const juce::MidiMessage& message, int offset = 0) { rig.midi.addEvent (message, offset); }

    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            rig.render (passageBlock);
            for (int i = 0; i < passageBlock; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    hash.add (rig.buffer.getSample (channel, i));
        }
    }
};

struct Passage
{
    const char* name;
    uint64_t expected;
    std::function<void (DefaultStatePassage&)> play;
};

const std::vector<Passage>& passages()
{
    static const std::vector<Passage> table{
        { "oneNoteHeldThenReleased", 0xd920ab5895b38f9bull,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (69, 100);
              p.render (60);
              p.noteOff (69, 17);
              p.render (80);
          } },
        { "eightNoteChordWithStaggeredReleases", 0xd736733de1fe286full,
          [] (DefaultStatePassage& p)
          {
              for (int k = 0; k < 8; ++k)
                  p.noteOn (48 + 2 * k, 40 + 10 * k, 3 * k);
              p.render (40);
              for (int k = 0; k < 8; ++k)
              {
                  p.noteOff (48 + 2 * k, 20 * k);
                  p.render (4);
              }
              p.render (60);
          } },
        { "cutoffMovesDuringTheNote", 0xcdd1627867b74e83ull,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (45, 110);
              p.render (12);
              p.rig.setPlain ("filter2CutoffHz", 700.0f);
              p.render (20);
              p.rig.setPlain ("filterCutoffHz", 2500.0f);
              p.render (20);
              p.noteOff (45);
              p.render (40);
          } },
        { "pitchBendAndModWheel", 0x439b73d58970c887ull,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (60, 90);
              p.render (8);
              for (int k = 0; k < 16; ++k)
              {
                  p.event (juce::MidiMessage::pitchWheel (1, 8192 + 400 * k), 31 * (k % 8));
                  p.event (juce::MidiMessage::controllerEvent (1, 1, 8 * k), 100);
                  p.render (2);
              }
              p.noteOff (60);
              p.render (40);
          } },
        { "sixtyFourNoteCluster", 0xdc7f29ca2962412bull,
          [] (DefaultStatePassage& p)
          {
              for (int k = 0; k < 64; ++k)
                  p.noteOn (24 + k, 100, k);
              p.render (24);
              for (int k = 0; k < 64; ++k)
                  p.noteOff (24 + k, 2 * k);
              p.render (60);
          } },
        { "sameNoteRetriggeredInOneBlock", 0xf44c30a74231551full,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (57, 100, 0);
              p.noteOff (57, 60);
              p.noteOn (57, 70, 120);
              p.render (30);
              p.noteOff (57, 5);
              p.noteOn (64, 127, 9);
              p.render (30);
              p.noteOff (64);
              p.render (50);
          } },
        { "sustainPedalHoldsReleasedNotes", 0xedd55a95a311357bull,
          [] (DefaultStatePassage& p)
          {
              p.event (juce::MidiMessage::controllerEvent (1, 64, 127));
              p.noteOn (52, 100);
              p.noteOn (59, 100, 40);
              p.render (10);
              p.noteOff (52);
              p.noteOff (59, 7);
              p.render (30);
              p.event (juce::MidiMessage::controllerEvent (1, 64, 0), 128);
              p.render (60);
          } },
    };
    return table;
}

TEST (DefaultStateRenderRegressionTest, EveryPassageRendersTheRecordedSamples)
{
    std::set<uint64_t> distinct;
    for (const auto& passage : passages())
    {
        auto run = std::make_unique<DefaultStatePassage>();
        passage.play (*run);

        EXPECT_TRUE (run->hash.finite) << passage.name;
        EXPECT_GT (run->hash.peak, 1.0e-3f) << passage.name;
        EXPECT_EQ (run->hash.value, passage.expected)
            << passage.name << ": 0x" << std::hex << run->hash.value;
        distinct.insert (run->hash.value);
    }
    EXPECT_EQ (distinct.size(), passages().size()) << "two passages render the same samples";
}

} // namespace
