#include "ProcessorPassage.h"
#include "ProcessorStateSupport.h"
#include "UserFolderSupport.h"

#include "fx/rack/FxRack.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// Passages through processBlock whose parameters, effects or whole sound
// change between blocks while notes sound: edits between and inside notes, an
// effect slot switched on, automated and switched to another type, a state
// load, a preset change and the standby rack that rings out the old effects.
// Each is pinned by the hash of every output sample, so that the per-block
// work of the processor and the engine (the snapshot fill, its apply and the
// rack configuration) may only ever skip what provably did not change.
namespace
{

constexpr float spaceReverbCode = 15.0f; // type code of the Space Reverb (type 14)
constexpr float emptySlotCode = 0.0f;

/** The user folder goes first, so that it is in place before the processor
    is built and removed only after it is gone. */
struct UserFolderFirst
{
    statetest::ScopedUserFolder userFolder;
};

/** A processor whose every block, left then right, goes into one hash. */
class ChangingPassage : public UserFolderFirst, public processortest::ProcessorPassage
{
};

using Passage = processortest::HashedPassage<ChangingPassage>;

const std::vector<Passage>& passages()
{
    static const std::vector<Passage> table{
        { "editsBetweenAndInsideNotes",
          0x1aa6edaa0bc9b35full,
          [] (ChangingPassage& p)
          {
              p.set ("filterCutoffHz", 900.0f);
              p.render (2);
              p.noteOn (57, 100);
              p.render (6);
              p.set ("filterCutoffHz", 3200.0f);
              p.render (1);
              p.set ("filterResonance", 40.0f);
              p.set ("filter2CutoffHz", 500.0f);
              p.render (9);
              p.set ("filterCutoffHz", 3200.0f); // the same value again
              p.render (4);
              p.noteOff (57, 100);
              p.render (2);
              p.set ("filterResonance", 10.0f); // inside the release
              p.render (12);
              p.noteOn (57, 80, 33); // retrigger after an edit
              p.noteOn (64, 90, 200);
              p.render (10);
              p.noteOff (57);
              p.noteOff (64, 5);
              p.render (30);
          } },
        { "qualityAndVoiceLimitChangeWhileNotesSound",
          0x09485ac89253a77full,
          [] (ChangingPassage& p)
          {
              for (int k = 0; k < 6; ++k)
                  p.noteOn (48 + 3 * k, 70 + 5 * k, 7 * k);
              p.render (8);
              p.set ("qualityMode", 2.0f);
              p.render (8);
              p.set ("voiceLimit", 0.0f); // four voices
              p.render (8);
              p.set ("qualityMode", 0.0f);
              p.set ("voiceLimit", 2.0f);
              p.render (8);
              for (int k = 0; k < 6; ++k)
                  p.noteOff (48 + 3 * k, 11 * k);
              p.render (30);
          } },
        { "effectSlotSwitchedOnAutomatedAndRetyped",
          0x0855697acf991173ull,
          [] (ChangingPassage& p)
          {
              p.noteOn (60, 110);
              p.noteOn (67, 90, 40);
              p.render (4);
              p.set ("fxSlot1TypeCode", spaceReverbCode);
              p.render (6);
              for (int b = 0; b < 24; ++b)
              {
                  p.set ("fxSlot1Mix", 20.0f + 3.0f * static_cast<float> (b));
                  if (b % 4 == 0)
                      p.set ("fxSlot1SpaceP2", 30.0f + 5.0f * static_cast<float> (b));
                  p.render (1);
              }
              p.noteOff (60);
              p.render (6);
              p.set ("fxSlot2TypeCode", spaceReverbCode); // a second slot of the same type
              p.set ("fxSlot1TypeCode", emptySlotCode);   // the first one leaves
              p.render (10);
              p.set ("fxSlot2Enabled", 0.0f); // bypassed
              p.render (6);
              p.set ("fxSlot2Enabled", 1.0f);
              p.noteOff (67);
              p.render (40);
          } },
        { "stateLoadWhileNotesSound",
          0x9914950d4e635b8bull,
          [] (ChangingPassage& p)
          {
              juce::MemoryBlock other;
              {
                  ProcessorTestRig source;
                  source.setPlain ("filterCutoffHz", 1400.0f);
                  source.setPlain ("fxSlot1TypeCode", spaceReverbCode);
                  source.setPlain ("fxSlot1Mix", 35.0f);
                  source.render();
                  other = statetest::save (source.processor);
              }
              p.noteOn (52, 100);
              p.noteOn (59, 100, 20);
              p.render (10);
              statetest::load (p.rig.processor, other);
              p.render (12);
              p.noteOff (52);
              p.render (4);
              p.noteOn (55, 100, 128);
              p.render (10);
              p.noteOff (55);
              p.noteOff (59);
              p.render (40);
          } },
        { "presetChangeWhileNotesSound",
          0xf8ed2fbebd46a013ull,
          [] (ChangingPassage& p)
          {
              p.set ("filterCutoffHz", 700.0f);
              p.set ("filterResonance", 55.0f);
              p.noteOn (45, 120);
              p.noteOn (52, 100, 64);
              p.render (12);
              p.rig.processor.getPresetManager().loadInitPreset();
              p.render (16);
              p.noteOff (45);
              p.render (4);
              p.noteOn (57, 100, 10);
              p.render (12);
              p.noteOff (52);
              p.noteOff (57, 99);
              p.render (40);
          } },
        { "standbyRackRingsOutTheOldEffects",
          0x9d59ec5291598b7full,
          [] (ChangingPassage& p)
          {
              p.rig.processor.setRenderLock ("preserveFxTails", true);
              p.set ("fxSlot1TypeCode", spaceReverbCode);
              p.set ("fxSlot1Mix", 60.0f);
              p.noteOn (62, 127);
              p.render (16);
              p.noteOff (62);
              p.render (2);
              p.rig.processor.getPresetManager().loadInitPreset();
              p.render (1);
              // The rack that played became the standby rack and keeps the old effect.
              EXPECT_EQ (p.rig.processor.getEngine().getStandbyFxRack().config.slots[0].type, 14);
              EXPECT_EQ (p.rig.processor.getEngine().getActiveFxRack().config.slots[0].type, 0);
              p.render (7);
              p.noteOn (69, 90, 77);
              p.render (12);
              p.set ("fxSlot3TypeCode", spaceReverbCode); // the new sound takes an effect while the tail rings
              p.render (8);
              p.noteOff (69);
              p.render (60);
          } },
    };
    return table;
}

TEST (BlockChangeRegressionTest, EveryPassageRendersTheRecordedSamples)
{
    processortest::expectRecordedHashes (passages());
}

} // namespace
