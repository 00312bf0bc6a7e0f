/*
 * Drives the default sound through seven short MIDI passages and compares a hash of each rendered
 * output with a recorded one. Each table entry holds a name, the expected hash and a function that
 * receives a passage object, adds its events and calls render between them. The single test hands
 * the whole table to expectRecordedHashes. Since the hash covers the samples in order, the notes,
 * velocities, offsets and render counts are all part of the expected value: changing one of them
 * calls for a new hash.
 */
#include "ProcessorPassage.h"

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

/** A processor with its default state whose every block, left then right,
    goes into one hash. */
class DefaultStatePassage : public processortest::ProcessorPassage
{
};

using Passage = processortest::HashedPassage<DefaultStatePassage>;

// The table is a function-local static, built on the first call and kept until the program ends,
// so the returned reference stays valid.
const std::vector<Passage>& passages()
{
    static const std::vector<Passage> table{
        { "oneNoteHeldThenReleased",
          0x535e2df29dc34c3bull,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (69, 100);
              p.render (60);
              p.noteOff (69, 17);
              p.render (80);
          } },
        { "eightNoteChordWithStaggeredReleases",
          0x1c7ebfee017acecfull,
          [] (DefaultStatePassage& p)
          {
              // Note, velocity and offset rise together: the last pass, k = 7, plays note 62 at
              // velocity 110, 21 samples in.
              for (int k = 0; k < 8; ++k)
                  p.noteOn (48 + 2 * k, 40 + 10 * k, 3 * k);
              p.render (40);
              for (int k = 0; k < 8; ++k)
              {
                  // The offset grows from 0 to 140 samples, so the releases fall at different
                  // places within their blocks.
                  p.noteOff (48 + 2 * k, 20 * k);
                  p.render (4);
              }
              p.render (60);
          } },
        { "cutoffMovesDuringTheNote",
          0xf24bdaa4469713d3ull,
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
        { "pitchBendAndModWheel",
          0xe71263c531cc9a23ull,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (60, 90);
              p.render (8);
              for (int k = 0; k < 16; ++k)
              {
                  // The bend climbs from the centre, 8192, to 14192, inside the 14-bit limit of
                  // 16383. Its offset runs from 0 to 217, so it comes before the wheel message at
                  // 100 while k % 8 is at most 3 (93) and after it from 4 on (124).
                  p.event (juce::MidiMessage::pitchWheel (1, 8192 + 400 * k), 31 * (k % 8));
                  p.event (juce::MidiMessage::controllerEvent (1, 1, 8 * k), 100);
                  p.render (2);
              }
              p.noteOff (60);
              p.render (40);
          } },
        { "sixtyFourNoteCluster",
          0xfc23386e669807ebull,
          [] (DefaultStatePassage& p)
          {
              for (int k = 0; k < 64; ++k)
                  p.noteOn (24 + k, 100, k);
              p.render (24);
              for (int k = 0; k < 64; ++k)
                  p.noteOff (24 + k, 2 * k);
              p.render (60);
          } },
        { "sameNoteRetriggeredInOneBlock",
          0x3c4aed47bb07febbull,
          [] (DefaultStatePassage& p)
          {
              p.noteOn (57, 100, 0);
              // Note-on, note-off and second note-on share one block at offsets 0, 60 and 120, so
              // the result depends on their being handled in order.
              p.noteOff (57, 60);
              p.noteOn (57, 70, 120);
              p.render (30);
              p.noteOff (57, 5);
              p.noteOn (64, 127, 9);
              p.render (30);
              p.noteOff (64);
              p.render (50);
          } },
        { "sustainPedalHoldsReleasedNotes",
          0x3015c1e8b8e2ee43ull,
          [] (DefaultStatePassage& p)
          {
              p.event (juce::MidiMessage::controllerEvent (1, 64, 127));
              p.noteOn (52, 100);
              p.noteOn (59, 100, 40);
              p.render (10);
              // Both keys go up while the pedal is down; the pedal alone holds the notes until it
              // lifts at offset 128.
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
    processortest::expectRecordedHashes (passages());
}

} // namespace
