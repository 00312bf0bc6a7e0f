/*
 * Checks the edits a user can make to the 16-slot effect rack: adding, clearing, reordering,
 * copying and pasting, and undoing them. A typical test builds a rig, puts slots into a known
 * state, drops the undo history, runs one processor edit and then reads back the stored order, the
 * slot values and the number of undo steps. The parameterised suite near the end puts nine edits
 * through one shared undo check. Slots, places and positions count from 0, while the property
 * names in the rack tree count from 1.
 */
#include "FxEditTestSupport.h"
#include "ImpulseTestSupport.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "fx/rack/FxTypeDefaults.h"
#include "services/diagnostics/DiagnosticService.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace fxedit;

using Order = std::array<int, 16>;

// The play order in which position n holds slot n, used as the expected result wherever an edit
// must leave the order alone or restore it.
Order identityOrder()
{
    Order order{};
    for (int n = 0; n < 16; ++n)
        order[(size_t) n] = n;
    return order;
}

TEST (AddFxEffect, FillsTheFirstFreeSlotAfterTheOccupiedOnes)
{
    EditRig r;
    for (int slot = 0; slot < 4; ++slot)
        setType (r.processor, slot, 20);
    // Slot 4 is switched off first, so the later reading of 1 proves that adding turns the power
    // on.
    set (r.processor, 4, "Enabled", 0.0f);
    // Without this the four set-up edits could count as undo steps, and the single step expected
    // below would not be the add alone.
    r.forgetHistory();

    EXPECT_EQ (r.processor.addFxEffect (24, 1), 4);
    EXPECT_EQ (r.processor.getFxSlotType (4), 24);
    EXPECT_SLOT_VALUE (value (r.processor, 4, "Enabled"), 1.0f);
    EXPECT_EQ (storedOrder (r.processor), identityOrder());
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescription(), "Add FX effect");
    EXPECT_EQ (undoSteps (r.processor), 1);
}

// The new effect takes the lowest free slot, 0, although that slot sits at position 1, ahead of
// occupied slot 1. The stored order is then rebuilt: occupied slots in their play order (5, 1),
// the new slot 0 behind them, then the empty slots in the order they had. Slot 0 therefore ends as
// the third active effect, index 2.
TEST (AddFxEffect, CompactsTheChainAroundTheNewEffect)
{
    EditRig r;
    placeOrder (r.processor, { 5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    setType (r.processor, 5, 14);
    setType (r.processor, 1, 20);
    // A branch left on the still empty slot, so the later check for 0 shows that adding resets it.
    r.processor.setFxSlotBranch (0, 2);

    EXPECT_EQ (r.processor.addFxEffect (11, 0), 0);
    const Order expected{ 5, 1, 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (storedOrder (r.processor), expected);
    for (int position = 0; position < 16; ++position)
        EXPECT_EQ (r.processor.getFxSlotAtPosition (position), expected[(size_t) position]) << "mirror";
    EXPECT_EQ (r.processor.getFxSlotBranch (0), 0) << "the new effect starts on branch A";
    EXPECT_EQ (r.processor.getActiveFxSlotAt (2), 0);
}

// Both refusals return -1: type codes 10 and 57 are not accepted, and neither is a valid type once
// all 16 slots are taken. A refused add must leave neither an undo step nor any difference in the
// saved state.
TEST (AddFxEffect, RefusesWithoutAStepForAWrongTypeOrAFullRack)
{
    EditRig r;
    EXPECT_EQ (r.processor.addFxEffect (10, 0), -1);
    EXPECT_EQ (r.processor.addFxEffect (57, 0), -1);
    EXPECT_EQ (r.processor.countActiveFxSlots(), 0);

    for (int slot = 0; slot < 16; ++slot)
        setType (r.processor, slot, 20);
    r.forgetHistory();
    const auto before = save (r.processor);
    EXPECT_EQ (r.processor.addFxEffect (14, 0), -1);
    EXPECT_EQ (undoSteps (r.processor), 0);
    EXPECT_TRUE (differences (before, save (r.processor)).isEmpty());
}

TEST (AddFxEffect, ALegacyTypeCodeCountsAsFree)
{
    EditRig r;
    // Written straight into the parameter; the add still returns slot 0, so a non-zero code alone
    // does not make a slot occupied.
    set (r.processor, 0, "TypeCode", 6.0f);
    EXPECT_EQ (r.processor.addFxEffect (20, 0), 0);
}

// The same type starts with a different Mix depending on the routing at the moment of adding: 25
// with the rig's initial routing, 100 once mode 2 is set.
TEST (AddFxEffect, TheConvolutionReverbMixFollowsTheRouting)
{
    EditRig r;
    const int linearSlot = r.processor.addFxEffect (32, 0);
    EXPECT_SLOT_VALUE (value (r.processor, linearSlot, "Mix"), 25.0f);

    r.processor.setFxRoutingMode (2);
    const int sendSlot = r.processor.addFxEffect (32, 0);
    EXPECT_SLOT_VALUE (value (r.processor, sendSlot, "Mix"), 100.0f);
}

// Variant 6 of type 23 is not a mode of its own: it sets the stack switch to 1 and takes mode, Mix
// and controls from variant 0. A plain variant such as 2 gives a switch of 0 and its own number as
// the mode.
TEST (AddFxEffect, TheChorusStackUnisonVariantSwitchesTheStageOn)
{
    EditRig r;
    const int stack = r.processor.addFxEffect (23, 6);
    EXPECT_SLOT_VALUE (value (r.processor, stack, "StackUnisonV218"), 1.0f);
    EXPECT_SLOT_VALUE (value (r.processor, stack, "EnsembleMode"), 0.0f) << "variant 0's defaults";
    const auto first = velmor::getFxTypeVariantDefaults (23, 0);
    EXPECT_NEAR (value (r.processor, stack, "Mix"), first.mixPercent, 1e-3f);
    // Control names count from 1 and the array from 0, so EnsembleP2 is compared with
    // controlValues[1].
    EXPECT_NEAR (value (r.processor, stack, "EnsembleP2"), first.settings.controlValues[1], 1e-4f);

    set (r.processor, 5, "StackUnisonV218", 1.0f);
    const int plain = r.processor.addFxEffect (23, 2);
    EXPECT_EQ (plain, 1);
    EXPECT_SLOT_VALUE (value (r.processor, plain, "StackUnisonV218"), 0.0f);
    EXPECT_SLOT_VALUE (value (r.processor, plain, "EnsembleMode"), 2.0f);
}

TEST (AddFxEffect, AnEchoVariantWritesItsSwitchAndLeavesTheMode)
{
    EditRig r;
    // A non-default mode set in advance; it must still read 3 after variant 9 has written
    // EchoVariant 2 and its own values for EchoP1, Mix and Quality.
    set (r.processor, 0, "EchoMode", 3.0f);
    const int slot = r.processor.addFxEffect (15, 9);
    EXPECT_EQ (slot, 0);
    EXPECT_SLOT_VALUE (value (r.processor, slot, "EchoVariant"), 2.0f);
    EXPECT_SLOT_VALUE (value (r.processor, slot, "EchoMode"), 3.0f);
    EXPECT_SLOT_VALUE (value (r.processor, slot, "EchoP1"), 680.0f);
    EXPECT_SLOT_VALUE (value (r.processor, slot, "Mix"), 52.0f);
    EXPECT_SLOT_VALUE (value (r.processor, slot, "Quality"), 1.0f);
}

// For type 12 the add writes no defaults, so the Mix of 40 left in the slot survives, while
// Enabled goes from 0 to 1.
TEST (AddFxEffect, TheBrandedEffectsGetOnlyTheirTypeAndPower)
{
    EditRig r;
    set (r.processor, 0, "Mix", 40.0f);
    set (r.processor, 0, "Enabled", 0.0f);
    EXPECT_EQ (r.processor.addFxEffect (12, 3), 0);
    EXPECT_SLOT_VALUE (value (r.processor, 0, "Mix"), 40.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 0, "Enabled"), 1.0f);
}

/** The diagnostics log of the process, once it holds `text` (the service writes in batches). */
bool logEventuallyHolds (const juce::String& text)
{
    const auto service = velmor::services::diagnostics::DiagnosticService::getSharedInstance();
    // Rereads the whole file up to 100 times with 50 ms between tries, so a missing line fails
    // after roughly five seconds instead of hanging.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (service->getLogFile().loadFileAsString().contains (text))
            return true;
        juce::Thread::sleep (50);
    }
    return false;
}

TEST (FxRackDiagnostics, AddingAndRemovingAreLogged)
{
    EditRig r;
    // The log is shared by every processor in the process, so the instance number ties a line to
    // this rig. The space that follows it in the searched text keeps instance 1 from matching
    // instance 12.
    const auto instance = "instance=" + juce::String ((int) r.processor.getInstanceNumber());
    ASSERT_EQ (r.processor.addFxEffect (27, 0), 0);
    r.processor.removeFxSlot (0);
    EXPECT_TRUE (logEventuallyHolds (instance + " event=effect_added a=0.00 b=27.00"));
    EXPECT_TRUE (logEventuallyHolds (instance + " event=effect_removed a=0.00 b=0.00"));
}

// Everything the clear should touch, and everything it should spare, is first moved off its
// default. Types, values, branches, order and the chosen impulse go back; routing mode, send
// level, parallel mix and the peak normalise flag stay.
TEST (ClearFxRack, EmptiesEverySlotAndKeepsTheRouting)
{
    impulsetest::ConvolutionRig c;
    auto& p = c.processor();
    juce::String error;
    ASSERT_TRUE (p.selectImpulseResponse (0, impulsetest::concertHall, error)) << error;
    p.setImpulsePeakNormalise (0, true);
    setType (p, 7, 14);
    set (p, 7, "SpaceP1", 9.0f);
    set (p, 7, "Mix", 20.0f);
    p.setFxRoutingMode (1);
    p.setFxSlotBranch (7, 1);
    placeOrder (p, { 7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15 });
    statetest::setPlain (p, "fxSendDb", -9.0f);
    statetest::setPlain (p, "fxRackParallelMix", 70.0f);

    p.clearFxRack();
    EXPECT_EQ (p.countActiveFxSlots(), 0);
    EXPECT_SLOT_VALUE (value (p, 7, "Mix"), 100.0f);
    // The expected value comes from the type table, so this check follows a changed default for
    // type 14.
    EXPECT_NEAR (value (p, 7, "SpaceP1"), velmor::getFxTypeInfo (14).controls[0].defaultValue, 1e-4f);
    EXPECT_EQ (storedOrder (p), identityOrder());
    EXPECT_EQ (p.getFxSlotAtPosition (0), 0);
    EXPECT_EQ (p.getFxSlotBranch (7), 0);
    EXPECT_EQ (p.getFxRoutingMode(), 1);
    // The routing mode is checked in the stored tree as well as through the getter, since the two
    // could drift apart.
    EXPECT_EQ ((int) c.rack().getProperty ("routingMode"), 1);
    EXPECT_SLOT_VALUE (statetest::plainValue (p, "fxSendDb"), -9.0f);
    EXPECT_SLOT_VALUE (statetest::plainValue (p, "fxRackParallelMix"), 70.0f);
    EXPECT_FALSE (c.rack().hasProperty ("impulseId1"));
    EXPECT_TRUE ((bool) c.rack().getProperty ("impulsePeakV881")) << "the other impulse keys stay";
    EXPECT_EQ (p.getSlotImpulse (0), nullptr);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Clear FX rack");
}

// Gives each test a fresh rack with slots 0 to 3 holding types 20 to 23 and an empty history, so
// any undo step counted later comes from the reorder.
class ReorderFxChain : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int slot = 0; slot < 4; ++slot)
            setType (r.processor, slot, 20 + slot);
        r.forgetHistory();
    }

    EditRig r;
};

TEST_F (ReorderFxChain, TheLastToPlaceZeroComesFirst)
{
    r.processor.setFxSlotBranch (3, 2);
    r.processor.reorderFxChain (3, 0);
    const Order expected{ 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (storedOrder (r.processor), expected);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (0), 3);
    EXPECT_EQ (r.processor.getFxSlotBranch (3), 2) << "the branch stays with its slot";
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescription(), "Reorder FX chain");
}

// The place is limited to the occupied part of the chain: 99 becomes place 3, not position 15, and
// -4 becomes place 0. The second call also shows that the first argument is a slot, not a place:
// slot 0 stands at place 3 by then, and moving it to the front restores the identity order.
TEST_F (ReorderFxChain, APlacePastTheEndGoesAfterTheLastOccupied)
{
    r.processor.reorderFxChain (0, 99);
    const Order expected{ 1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (storedOrder (r.processor), expected);

    r.processor.reorderFxChain (0, -4);
    EXPECT_EQ (storedOrder (r.processor), identityOrder());
}

TEST_F (ReorderFxChain, AnEmptySlotOrAnUnchangedOrderRecordsNothing)
{
    // Slot 9 is empty, so there is nothing to move; the next call asks slot 2 for the place it
    // already has.
    r.processor.reorderFxChain (9, 0);
    r.processor.reorderFxChain (2, 2);
    EXPECT_EQ (storedOrder (r.processor), identityOrder());
    EXPECT_EQ (undoSteps (r.processor), 0);
}

TEST (FxSlotClipboard, PastingWithoutACopyRefuses)
{
    EditRig r;
    EXPECT_FALSE (r.processor.pasteFxSlot (0));
    EXPECT_EQ (undoSteps (r.processor), 0);
}

// A slot keeps settings for types other than its current one, and a copy must take them all. The
// clipboard holds one record per type, and records 0 and 12 for types 14 and 26 both fit type
// minus 14. Percent values are stored there as fractions: 40 becomes 0.4 and 12 becomes 0.12.
TEST (FxSlotClipboard, ACopyCarriesEveryTypesSettings)
{
    EditRig r;
    auto& p = r.processor;
    setType (p, 0, 20);
    set (p, 0, "LoFiP1", 3.0f);
    set (p, 0, "SpaceP1", 5.5f); // type 14's settings in a type-20 slot
    set (p, 0, "SpaceMode", 6.0f);
    set (p, 0, "ParamEQP1", 300.0f); // type 26
    set (p, 0, "ContourEQScaleV39", 40.0f);
    set (p, 0, "MixerLevelV45", 12.0f);
    set (p, 0, "DistDriveDb", 9.0f);
    set (p, 0, "StackUnisonP2V218", 44.0f);
    set (p, 0, "Mix", 61.0f);
    p.setFxSlotBranch (0, 2);

    p.copyFxSlotToClipboard (0);
    const auto& clip = p.getFxSlotClipboard();
    EXPECT_TRUE (clip.hasData);
    EXPECT_EQ (clip.type, 20);
    EXPECT_EQ (clip.cells[(size_t) velmor::FxSlotSnapshot::branchCell], 2.0f);
    EXPECT_EQ (clip.settings[0].controlValues[0], 5.5f) << "record 0 is type 14";
    EXPECT_EQ (clip.settings[0].mode, 6);
    EXPECT_NEAR (clip.settings[12].contourEqScale, 0.4f, 1e-6f) << "record 12 is type 26";
    EXPECT_NEAR (clip.settings[3].mixerLevel, 0.12f, 1e-6f);

    r.forgetHistory();
    ASSERT_TRUE (p.pasteFxSlot (6));
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Paste FX slot");
    EXPECT_EQ (p.getFxSlotType (6), 20);
    EXPECT_SLOT_VALUE (value (p, 6, "LoFiP1"), 3.0f);
    EXPECT_SLOT_VALUE (value (p, 6, "Mix"), 61.0f);
    EXPECT_SLOT_VALUE (value (p, 6, "DistDriveDb"), 9.0f);
    EXPECT_SLOT_VALUE (value (p, 6, "StackUnisonP2V218"), 44.0f);
    EXPECT_SLOT_VALUE (value (p, 6, "ParamEQP1"), 300.0f);
    EXPECT_SLOT_VALUE (value (p, 6, "ContourEQScaleV39"), 40.0f);
    EXPECT_NEAR (value (p, 6, "MixerLevelV45"), 12.0f, 1e-3f);
    EXPECT_EQ (p.getFxSlotBranch (6), 2);
    EXPECT_EQ (p.getFxSlotAtPosition (6), 6) << "paste leaves the order";

    // Switching the pasted slot to type 14 must bring up 5.5 and mode 6, which were copied while
    // the source had type 20. A paste limited to the current type's settings would fail here.
    p.changeFxType (6, 14);
    EXPECT_SLOT_VALUE (value (p, 6, "SpaceP1"), 5.5f) << "the source's reverb settings are there";
    EXPECT_SLOT_VALUE (value (p, 6, "SpaceMode"), 6.0f);
}

TEST (FxSlotClipboard, ACopiedImpulseChoiceTravelsWithThePaste)
{
    impulsetest::ConvolutionRig c;
    auto& p = c.processor();
    juce::String error;
    ASSERT_TRUE (p.selectImpulseResponse (0, impulsetest::concertHall, error)) << error;
    // The 50.0 given here is stored as the fraction 0.5, and after the paste into slot 5 it is
    // found under the key impulseScale6.
    p.editImpulseDesign (0, { false, false, 50.0, 0.0 });
    p.copyFxSlotToClipboard (0);
    ASSERT_TRUE (p.pasteFxSlot (5));
    EXPECT_EQ (p.getFxSlotType (5), 32);
    EXPECT_EQ (p.getFxSlotImpulseId (5), impulsetest::concertHall);
    EXPECT_NEAR ((double) c.rack().getProperty ("impulseScale6"), 0.5, 1e-9);
    EXPECT_NE (p.getSlotImpulse (5), nullptr);
}

/** One named edit, with the set-up that makes it change something. */
struct UndoCase
{
    // Serves twice: as the undo description the edit must produce and, without its spaces, as the
    // test's name, so it has to be unique in the list.
    const char* name;
    // Runs before the history is dropped, so its changes are not counted as steps.
    std::function<void (VelmoraAudioProcessor&)> setUp;
    std::function<void (VelmoraAudioProcessor&)> edit;
};

// Common starting point for all the cases: two occupied slots with values and a branch off their
// defaults, so that a reset, a removal, a swap or a branch change has something to alter.
void twoEffects (VelmoraAudioProcessor& p)
{
    setType (p, 0, 14);
    setType (p, 1, 20);
    set (p, 0, "SpaceP1", 9.0f);
    set (p, 1, "Mix", 30.0f);
    p.setFxSlotBranch (1, 1);
}

class EditUndo : public testing::TestWithParam<UndoCase>
{
};

/** A control moved just before the edit, not yet flushed into the history,
    belongs to its own step: one undo takes back the edit and nothing else. */
TEST_P (EditUndo, OneUndoRestoresTheStateBeforeTheEdit)
{
    EditRig r;
    auto& p = r.processor;
    GetParam().setUp (p);
    r.forgetHistory();

    statetest::setPlain (p, "fxReturnDb", -20.0f); // pending: the parameter tree has not flushed it
    // Taken after the pending move, so the state to return to already contains the -20 dB.
    const auto before = save (p);

    GetParam().edit (p);
    // Guards against an empty pass: an edit that did nothing would also match the earlier state
    // after the undo.
    EXPECT_FALSE (differences (before, save (p)).isEmpty()) << "the edit changes something";
    EXPECT_EQ (undoSteps (p), 2) << "the pending move and the edit";
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), GetParam().name);

    undo (p);
    const auto left = differences (before, save (p));
    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
    EXPECT_SLOT_VALUE (statetest::plainValue (p, "fxReturnDb"), -20.0f);
}

// The last argument builds each test name by removing the spaces, because GoogleTest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P (
    FxRackEdits,
    EditUndo,
    testing::Values (UndoCase{ "Add FX effect", twoEffects, [] (auto& p) { p.addFxEffect (15, 9); } },
                     UndoCase{ "Clear FX rack", twoEffects, [] (auto& p) { p.clearFxRack(); } },
                     UndoCase{ "Reorder FX chain", twoEffects, [] (auto& p) { p.reorderFxChain (1, 0); } },
                     UndoCase{ "Remove FX slot", twoEffects, [] (auto& p) { p.removeFxSlot (0); } },
                     UndoCase{ "Reset FX slot parameters", twoEffects, [] (auto& p) { p.resetFxSlot (0); } },
                     UndoCase{ "Change FX type", twoEffects, [] (auto& p) { p.changeFxType (1, 21); } },
                     UndoCase{ "Change FX routing topology", twoEffects, [] (auto& p) { p.setFxRoutingMode (2); } },
                     UndoCase{ "Change FX branch", twoEffects, [] (auto& p) { p.setFxSlotBranch (0, 2); } },
                     UndoCase{ "Paste FX slot",
                               twoEffects,
                               [] (auto& p)
                               {
                                   // Copy and paste run as one edit, yet the check allows just one
                                   // step for it, so copying must not record anything itself.
                                   p.copyFxSlotToClipboard (0);
                                   p.pasteFxSlot (5);
                               } }),
    [] (const testing::TestParamInfo<UndoCase>& info)
    { return juce::String (info.param.name).removeCharacters (" ").toStdString(); });

} // namespace
