// The slot impulse state of the processor: the file-name rule, the key of a
// built object, synchronisation with "FxRackState", the hand-over to the
// block's rack configuration, retiring replaced objects off the audio thread
// and the refresh after undo and redo.

#include "ImpulseTestSupport.h"

#include "fx/rack/VelmoraImportedImpulse.h"
#include "processor/SlotImpulseSettings.h"
#include "support/AllocationGuard.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace impulsetest;

// Checks that the impulse object of each rack slot follows the "FxRackState" tree and reaches the
// audio block without being freed there. Two tables of cases cover the file-name rule and the key
// that tells one built object from another. The other tests mostly change the tree or select an
// impulse, bring the processor in line with syncSlotImpulses() or refreshStateMirrors(), render a
// block and read the applied snapshot. Slots count from 1 in the tree's property names and from 0
// in the calls. A replaced object waits in a retired list until the message thread frees it.
struct NameCase
{
    const char* what;
    juce::String name;
    bool valid;
};

class ImpulseFileNameRule : public testing::TestWithParam<NameCase>
{
};

TEST_P (ImpulseFileNameRule, AcceptsOnlyLibraryNames)
{
    EXPECT_EQ (velmor::isValidImpulseFileName (GetParam().name), GetParam().valid) << GetParam().what;
}

// The digest fills 64 characters and a dash follows at index 64, so 65 characters precede the
// title. A title of 58 plus ".aiff" makes 65 + 63 = 128, which is accepted; 71 plus ".wav" makes
// 65 + 75 = 140, which is not.
INSTANTIATE_TEST_SUITE_P (
    SlotImpulses,
    ImpulseFileNameRule,
    testing::Values (NameCase{ "digest, title and an upper-case extension", userName ("Hall.WAV"), true },
                     NameCase{ "one upper-case digit in the digest", "A" + userName ("Hall.wav").substring (1), false },
                     NameCase{ "140 characters", userName (juce::String::repeatedString ("x", 71) + ".wav"), false },
                     NameCase{ "128 characters", userName (juce::String::repeatedString ("x", 58) + ".aiff"), true },
                     NameCase{ "a path", "../x.wav", false },
                     NameCase{ "a separator inside", userName ("sub/Hall.wav"), false },
                     NameCase{ "no dash after the digest", userName ("Hall.wav").replaceSection (64, 1, "_"), false },
                     NameCase{ "another extension", userName ("Hall.mp3"), false },
                     NameCase{ "no extension", userName ("Hallwav"), false },
                     NameCase{ "too short", userName ("w"), false },
                     NameCase{ "FLAC and AIF", userName ("Plate.flac"), true }));

struct KeyCase
{
    const char* what;
    // A void value means the property is left out of the rack, which differs from storing a
    // number: it exercises the default scale.
    juce::var scale;
    bool peak, design, minimumPhase;
    double decay;
    const char* expectedTail; ///< the key after the id
};

class LoadedImpulseKey : public testing::TestWithParam<KeyCase>
{
};

TEST_P (LoadedImpulseKey, NamesEverySettingTheObjectWasBuiltWith)
{
    const auto c = GetParam();
    juce::ValueTree rack ("FxRackState");
    // The property for slot 3 is read below with index 2. Scale is also stored per slot, while the
    // peak, design, minimum-phase and decay properties carry no slot number.
    rack.setProperty ("impulseId3", closeBooth, nullptr);
    if (!c.scale.isVoid())
        rack.setProperty ("impulseScale3", c.scale, nullptr);
    rack.setProperty ("impulsePeakV883", c.peak, nullptr);
    rack.setProperty ("impulseDesignV913", c.design, nullptr);
    rack.setProperty ("impulseMinimumV913", c.minimumPhase, nullptr);
    rack.setProperty ("impulseDecayV913", c.decay, nullptr);

    const auto settings = velmor::readSlotImpulseSettings (rack, 2);
    EXPECT_EQ (velmor::loadedImpulseKey (settings, 48000.0), juce::String (closeBooth) + c.expectedTail) << c.what;
}

// The scale in the key is the one in effect, not the one stored: 0.01 is raised to 0.05, 3 is held
// at 1 unless design is on, and a value that is not finite becomes 1. The minimum-phase flag and
// the decay follow "design" in the key and are absent without it.
INSTANTIATE_TEST_SUITE_P (
    SlotImpulses,
    LoadedImpulseKey,
    testing::Values (KeyCase{ "defaults", juce::var(), false, false, false, 0.0, "|48000|1.000000" },
                     KeyCase{ "scale 3 without design is 1", 3.0, false, false, false, 0.0, "|48000|1.000000" },
                     KeyCase{ "scale 3 with design", 3.0, false, true, true, 2.5, "|48000|3.000000|design|1|2.500000" },
                     KeyCase{ "scale 0.01 is 0.05, peak", 0.01, true, false, false, 0.0, "|48000|0.050000|peak" },
                     KeyCase{ "not finite is 1",
                              std::numeric_limits<double>::quiet_NaN(),
                              false,
                              true,
                              false,
                              0.0,
                              "|48000|1.000000|design|0|0.000000" }));

TEST (SlotImpulses, AnEmptyIdHasNoKey)
{
    // Default settings have no id, and an empty key stands for a slot without an impulse, whatever
    // the other arguments say.
    EXPECT_TRUE (velmor::loadedImpulseKey ({}, 48000.0, 1.0, true, nullptr).isEmpty());
}

TEST (SlotImpulses, ASecondSynchronisationWithoutAChangeBuildsNothing)
{
    ConvolutionRig r;
    // Writing the property directly does not go through a selection, so the explicit
    // synchronisation below is what builds the object.
    r.rack().setProperty ("impulseId1", concertHall, nullptr);
    r.processor().syncSlotImpulses (r.rack());
    // Holding a reference keeps this object alive, so its address cannot be reused and the pointer
    // comparisons below are reliable.
    const auto built = r.processor().getSlotImpulse (0);
    ASSERT_NE (built, nullptr);
    EXPECT_TRUE (built->hasTail());

    // The key is unchanged, so the same object stays in place and nothing is retired.
    r.processor().syncSlotImpulses (r.rack());
    EXPECT_EQ (r.processor().getSlotImpulse (0), built);
    EXPECT_EQ (r.processor().getRetiredImpulseCount(), 0u);

    // A new processing rate is a new key: the object is built again for it.
    r.processor().prepareToPlay (44100.0, ProcessorTestRig::blockSize);
    EXPECT_NE (r.processor().getSlotImpulse (0), built);
    EXPECT_NE (r.processor().getSlotImpulse (0), nullptr);
}

TEST (SlotImpulses, TheBlockConfigurationHandsEachConvolutionSlotItsObject)
{
    ConvolutionRig r;
    r.rack().setProperty ("impulseId1", closeBooth, nullptr);
    r.rack().setProperty ("impulseId2", liveRoom, nullptr); // slot 2 holds no convolution reverb
    r.processor().syncSlotImpulses (r.rack());
    // The applied snapshot describes what a block has taken over, so a block must be rendered
    // before it is read.
    r.rig.render();

    const auto& applied = r.processor().getAppliedSnapshot().fxRack;
    EXPECT_EQ (applied.slots[0].impulse.get(), r.processor().getSlotImpulse (0).get());
    // The comparison above would also hold if both pointers were null; this rules that out.
    EXPECT_NE (applied.slots[0].impulse, nullptr);
    EXPECT_EQ (applied.slots[1].impulse, nullptr);

    // With change tracking on and no parameter moved, a newly published object
    // still reaches the next block.
    juce::String error;
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, liveRoom, error)) << error;
    r.rig.render();
    EXPECT_EQ (r.processor().getAppliedSnapshot().fxRack.slots[0].impulse.get(),
               r.processor().getSlotImpulse (0).get());
}

TEST (SlotImpulses, AReplacedObjectIsFreedOnTheMessageThreadNeverInTheBlock)
{
    ConvolutionRig r;
    juce::String error;
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, closeBooth, error)) << error;
    // Lets the racks take hold of the first object. Without this block the replacement below would
    // not meet an object still in use.
    r.rig.render();
    // Watches the object without owning it; a shared pointer here would itself keep it from being
    // freed.
    std::weak_ptr<const VelmoraImportedImpulse> first = r.processor().getSlotImpulse (0);

    // The racks still hold the first object: it waits in the retired list.
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, liveRoom, error)) << error;
    EXPECT_FALSE (first.expired());
    EXPECT_EQ (r.processor().getRetiredImpulseCount(), 1u);

    {
        // The block lets go of the first object without destroying it.
        velmor::test::ScopedAllocationCounter counter;
        r.rig.render();
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_EQ (counter.deallocations(), 0u);
    }
    // The racks have moved on, and the retired list now keeps the object alive until the message
    // thread gets to it.
    EXPECT_FALSE (first.expired());

    // The block asked the message thread to free what it let go of.
    serveMessageThread (r.rig);
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (r.processor().getRetiredImpulseCount(), 0u);
}

TEST (SlotImpulses, UndoAndRedoBringThePlayedObjectBackInLine)
{
    ConvolutionRig r;
    juce::String error;
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, closeBooth, error)) << error;
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, liveRoom, error)) << error;
    EXPECT_EQ (r.processor().getUndoManager().getUndoDescription(), "Select impulse response");

    // The undo changes the tree, so the id is right at once; the refresh below brings the built
    // object in line with it.
    r.processor().getUndoManager().undo();
    EXPECT_EQ (r.processor().getFxSlotImpulseId (0), closeBooth);
    r.processor().refreshStateMirrors();
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), "Close Booth");
    // The division rounds down: 14015 / 1024 gives 13 for this impulse, and 43151 / 1024 gives 42
    // for the other after the redo. The count thus tells which object is in place.
    EXPECT_EQ (r.processor().getSlotImpulse (0)->getTailPartitionCount(), (14016 - 1) / 1024);

    r.processor().getUndoManager().redo();
    r.processor().refreshStateMirrors();
    EXPECT_EQ (r.processor().getSlotImpulse (0)->getTailPartitionCount(), (43152 - 1) / 1024);
}

TEST (SlotImpulses, TheRefreshReadsTheRackLayoutWithoutRepairingIt)
{
    ConvolutionRig r;
    auto rack = r.rack();
    // Two positions claim the same slot, which is not a valid order. The first claim wins, the
    // second falls back to 1, and the displaced 0 turns up in the fourth entry.
    rack.setProperty ("position1", 3, nullptr);
    rack.setProperty ("position2", 3, nullptr);
    rack.setProperty ("routingMode", 2, nullptr);
    rack.setProperty ("slot5Branch", 9, nullptr);

    r.processor().refreshStateMirrors();
    r.rig.render();
    const auto& applied = r.processor().getAppliedSnapshot().fxRack;
    EXPECT_EQ (applied.order[0], 3);
    EXPECT_EQ (applied.order[1], 1);
    EXPECT_EQ (applied.order[3], 0);
    EXPECT_EQ (applied.routingMode, 2);
    // The stored branch of 9 is limited to 2.
    EXPECT_EQ (applied.slotBranch[4], 2);
    EXPECT_EQ ((int) rack.getProperty ("position2"), 3) << "nothing is written back";

    // Without the schema property the stored routing mode of 2 is ignored and read as 0, and the
    // refresh must not add the property.
    rack.removeProperty ("topologySchema", nullptr);
    r.processor().refreshStateMirrors();
    r.rig.render();
    EXPECT_EQ (r.processor().getAppliedSnapshot().fxRack.routingMode, 0)
        << "routing stored before routing existed is void";
    EXPECT_FALSE (rack.hasProperty ("topologySchema"));
}

TEST (SlotImpulses, TheRefreshTakesTheMacroRouteRanges)
{
    ConvolutionRig r;
    velmor::test::restoreLayoutSound (r.processor()); // the macro state below is the only one
    juce::ValueTree macros ("Macro2State");
    // Properties named route3 belong to index 2 of the applied routes. Index 3 has no properties
    // here and so shows the default.
    macros.setProperty ("route3Enabled", true, nullptr);
    macros.setProperty ("route3Min", -4.0, nullptr);
    macros.setProperty ("route3Max", 0.25, nullptr);
    r.processor().getParameterTree().state.appendChild (macros, nullptr);

    r.processor().refreshStateMirrors();
    r.rig.render();
    const auto& route = r.rig.applied().routes[2];
    EXPECT_EQ (route.minimum, -1.0f) << "limited to -1..1";
    EXPECT_EQ (route.maximum, 0.25f);
    EXPECT_EQ (r.rig.applied().routes[3].maximum, 0.0f) << "a missing range reads 0";
}

/** Synchronises the slot impulses from inside every write of "FxRackState",
    as a panel that follows the tree might. */
struct ResyncingListener : juce::ValueTree::Listener
{
    VelmoraAudioProcessor& processor;
    // Kept for comparing addresses only; the processor owns the object.
    const VelmoraImportedImpulse* seen = nullptr;
    int calls = 0;

    explicit ResyncingListener (VelmoraAudioProcessor& p)
        : processor (p)
    {
    }

    // The tree calls this synchronously from within the write, so the synchronisation below runs
    // while the edit is still under way. A non-recursive lock held across that write would hang
    // here.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        ++calls;
        processor.syncSlotImpulses (tree);
        seen = processor.getSlotImpulse (0).get();
    }
};

TEST (SlotImpulses, AnEditsTreeWritesMayResynchroniseWithoutDeadlockOrASecondBuild)
{
    ConvolutionRig r;
    auto rack = r.rack();
    // Gives the edits a scale to remove; its absence is checked at the end.
    rack.setProperty ("impulseScale1", 0.5, nullptr);
    ResyncingListener listener (r.processor());
    rack.addListener (&listener);

    juce::String error;
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, concertHall, error)) << error;
    ASSERT_TRUE (r.processor().importImpulseResponse (0, r.wav ("Room.wav"), error)) << error;
    // The listener is a local object that is destroyed before the rack handle, so it must be
    // detached while both exist.
    rack.removeListener (&listener);

    EXPECT_GE (listener.calls, 2);
    // The object built during the last callback is still the current one, so the edit did not
    // build another after its write.
    EXPECT_EQ (listener.seen, r.processor().getSlotImpulse (0).get());
    EXPECT_FALSE (rack.hasProperty ("impulseScale1"));
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), "Room.wav");
}

} // namespace
