/*
 * Exercises the edits a user can make to one effect slot: choosing a type or mode, resetting,
 * removing, shaping its impulse, routing it and recalling a snapshot. The tests share a pattern:
 * bring a slot into a known state, clear the undo history where earlier steps would count, make
 * the edit, then compare parameters, rack properties and the undo description. Edits that change
 * nothing must leave no undo step, and one undo has to bring back what a single edit touched.
 * Out-of-range arguments are clamped by some edits and ignored by others, and the tests fix which
 * is which.
 */
#include "FxEditTestSupport.h"
#include "ImpulseTestSupport.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "fx/rack/FxTypeDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace fxedit;

constexpr int convolutionType = 32;

TEST (FxSlotTypeCode, ATypeOutsideTheSelectableOnesEmptiesTheSlot)
{
    EditRig r;
    // Types 5 and 10 lie below the selectable 11 to 56, 57 lies above and -4 is negative; each is
    // stored as code 1, that is type 0 plus one.
    for (const int type : { 5, 10, 57, -4 })
    {
        setType (r.processor, 2, 20);
        r.processor.setFxSlotTypeCode (2, type);
        EXPECT_SLOT_VALUE (value (r.processor, 2, "TypeCode"), 1.0f) << "type " << type;
        EXPECT_EQ (r.processor.getFxSlotType (2), 0);
    }

    // Index 99 acts as 15, and type 32 is stored as code 33. The type goes into TypeCode; Type and
    // TypeV2 do not show it and read 0 and 1.
    r.processor.setFxSlotTypeCode (99, 32);
    EXPECT_SLOT_VALUE (value (r.processor, 15, "TypeCode"), 33.0f) << "the index is clamped";
    EXPECT_SLOT_VALUE (value (r.processor, 15, "Type"), 0.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 15, "TypeV2"), 1.0f);
}

TEST (FxSlotTypeCode, OnlyARealTypeChangeResetsTheFourMixSwitches)
{
    EditRig r;
    setType (r.processor, 0, 20);
    const char* switches[] = { "VectorMixV88", "VectorOutputV88", "OutputPostMixV169", "SingleCompPathV170" };
    for (const auto* suffix : switches)
        set (r.processor, 0, suffix, 1.0f);

    // Writing type 20 over type 20 is no change, so switches that are already set must survive it.
    r.processor.setFxSlotTypeCode (0, 20);
    for (const auto* suffix : switches)
        EXPECT_SLOT_VALUE (value (r.processor, 0, suffix), 1.0f) << suffix << " kept for the same type";

    r.processor.setFxSlotTypeCode (0, 21);
    for (const auto* suffix : switches)
        EXPECT_SLOT_VALUE (value (r.processor, 0, suffix), 0.0f) << suffix << " reset for a new type";
    EXPECT_SLOT_VALUE (value (r.processor, 0, "TypeCode"), 22.0f);
}

/** Slot 16 with every kind of value moved away from its default. */
void disturbSlot16 (VelmoraAudioProcessor& p)
{
    // Code 21 is type 20, but values belonging to types 14 and 15 are moved too, since the
    // defaults must not depend on the slot's current type.
    set (p, 15, "TypeCode", 21.0f);
    set (p, 15, "Enabled", 0.0f);
    set (p, 15, "InputDb", 3.0f);
    set (p, 15, "OutputDb", -4.0f);
    set (p, 15, "Mix", 40.0f);
    set (p, 15, "Quality", 1.0f);
    set (p, 15, "QuorrelTwist", 10.0f);
    set (p, 15, "ReverbPreDelayDivision", 3.0f);
    set (p, 15, "SpaceMode", 4.0f);
    set (p, 15, "SpaceP1", 9.0f);
    set (p, 15, "EchoD3", 2000.0f);
    set (p, 15, "EchoDivision", 2.0f);
    set (p, 15, "ShimmerTails", 0.0f);
    set (p, 15, "StackUnisonP6V218", 900.0f);
    set (p, 15, "MixerLevelV45", 10.0f);
    set (p, 15, "PeakP1V44", -3.0f);
    set (p, 15, "BandsP18V43", 900.0f);
    set (p, 15, "TankHighCutV42", 4000.0f);
    set (p, 15, "ContourEQQV39", 3.0f);
    set (p, 15, "ContourEQScaleV39", 20.0f);
}

// Defaults go to the type-specific values of the slot, whereas the frame values TypeCode, Enabled,
// InputDb, OutputDb and Mix keep what disturbSlot16 gave them.
TEST (FxSlotDefaults, EveryTypeSpecificValueReturnsAndTheFrameStays)
{
    EditRig r;
    auto& p = r.processor;
    disturbSlot16 (p);

    p.writeFxSlotDefaults (20); // index 20 addresses slot 16

    EXPECT_SLOT_VALUE (value (p, 15, "ShimmerTails"), 1.0f);
    // The parameter keeps its Q in steps of 0.001, so the default lands on the nearest step.
    EXPECT_NEAR (value (p, 15, "ContourEQQV39"), 0.70710677f, 0.0005f);
    EXPECT_NEAR (value (p, 15, "MixerLevelV45"), 66.995056f, 1e-3f);
    EXPECT_SLOT_VALUE (value (p, 15, "ContourEQScaleV39"), 100.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "Quality"), 0.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "QuorrelTwist"), 50.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "ReverbPreDelayDivision"), 0.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "SpaceMode"), 0.0f);
    // This and the next expectation come from the type catalogue: the first control of type 14 and
    // the third row of type 15, as the parameter names count from 1.
    EXPECT_NEAR (value (p, 15, "SpaceP1"), velmor::getFxTypeInfo (14).controls[0].defaultValue, 1e-4f);
    EXPECT_NEAR (value (p, 15, "EchoD3"), velmor::getFxTypeControlTable (15).rows[2].defaultValue, 1e-3f);
    EXPECT_SLOT_VALUE (value (p, 15, "EchoDivision"), 6.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "StackUnisonP6V218"), 20000.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "PeakP1V44"), -18.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "BandsP18V43"), 2500.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "TankHighCutV42"), 15000.0f);

    EXPECT_SLOT_VALUE (value (p, 15, "TypeCode"), 21.0f) << "type untouched";
    EXPECT_SLOT_VALUE (value (p, 15, "Enabled"), 0.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "InputDb"), 3.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "OutputDb"), -4.0f);
    EXPECT_SLOT_VALUE (value (p, 15, "Mix"), 40.0f);

    // A second call finds everything at its default and writes nothing.
    p.getParameterTree().copyState();
    // copyState flushes waiting parameter values into the tree first, so they land in the earlier
    // transaction and not in "probe".
    p.getUndoManager().beginNewTransaction ("probe");
    const auto before = save (p);
    p.writeFxSlotDefaults (15);
    EXPECT_TRUE (differences (before, save (p)).isEmpty());
    // Without this second flush, a value just written might not yet be in the tree and the count
    // of 0 would prove nothing.
    p.getParameterTree().copyState();
    EXPECT_EQ (p.getUndoManager().getNumActionsInCurrentTransaction(), 0);
}

TEST (FxSlotDefaults, AllOtherSlotsStayAsTheyAre)
{
    EditRig r;
    set (r.processor, 14, "SpaceP1", 9.0f);
    set (r.processor, 0, "QuorrelTwist", 10.0f);
    r.processor.writeFxSlotDefaults (15);
    EXPECT_SLOT_VALUE (value (r.processor, 14, "SpaceP1"), 9.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 0, "QuorrelTwist"), 10.0f);
}

TEST (FxSlotEdits, RemovingAConvolutionSlotDropsItsImpulseUntilUndo)
{
    impulsetest::ConvolutionRig c;
    auto& p = c.processor();
    juce::String error;
    ASSERT_TRUE (p.selectImpulseResponse (0, impulsetest::concertHall, error)) << error;
    // With the design off, 50 % is stored as impulseScale1 = 0.5, so the removal has both a scale
    // and an id to drop.
    p.editImpulseDesign (0, { false, false, 50.0, 0.0 });
    ASSERT_NE (p.getSlotImpulse (0), nullptr);
    set (p, 0, "Mix", 30.0f);
    p.getParameterTree().copyState();
    // The flush comes before the clearing; otherwise the pending Mix change could enter the
    // history later and the single undo below would not lead back to `before`.
    p.getUndoManager().clearUndoHistory();
    const auto before = save (p);

    p.removeFxSlot (0);
    EXPECT_EQ (p.getFxSlotType (0), 0);
    EXPECT_SLOT_VALUE (value (p, 0, "Mix"), 100.0f);
    EXPECT_FALSE (c.rack().hasProperty ("impulseId1"));
    EXPECT_FALSE (c.rack().hasProperty ("impulseScale1"));
    EXPECT_TRUE (c.rack().hasProperty ("impulseDesignV911")) << "the other impulse keys stay";
    EXPECT_EQ (p.getSlotImpulse (0), nullptr);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Remove FX slot");

    // One undo has to restore the type, the mix and the impulse keys together, and the slot's
    // impulse object has to come back along with its id.
    undo (p);
    EXPECT_TRUE (differences (before, save (p)).isEmpty()) << differences (before, save (p)).joinIntoString (", ");
    EXPECT_EQ (p.getFxSlotImpulseId (0), impulsetest::concertHall);
    EXPECT_NE (p.getSlotImpulse (0), nullptr) << "the impulse plays again";
}

// A reset also returns values outside the slot's own type to their defaults, such as QuorrelTwist
// to 50, and gives the type itself the settings and mix of variant 0.
TEST (FxSlotEdits, ResetKeepsTheTypeAndAppliesItsFirstVariant)
{
    EditRig r;
    auto& p = r.processor;
    setType (p, 4, 14);
    set (p, 4, "SpaceP1", 9.0f);
    set (p, 4, "Mix", 10.0f);
    set (p, 4, "QuorrelTwist", 10.0f);

    p.resetFxSlot (4);
    const auto room = velmor::getFxTypeVariantDefaults (14, 0);
    EXPECT_EQ (p.getFxSlotType (4), 14);
    EXPECT_NEAR (value (p, 4, "SpaceP1"), room.settings.controlValues[0], 1e-4f);
    EXPECT_NEAR (value (p, 4, "Mix"), room.mixPercent, 1e-3f);
    EXPECT_SLOT_VALUE (value (p, 4, "QuorrelTwist"), 50.0f);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Reset FX slot parameters");

    // In routing mode 2 the variant's own mix is not used and the slot gets 100.
    p.setFxRoutingMode (2);
    p.resetFxSlot (4);
    EXPECT_SLOT_VALUE (value (p, 4, "Mix"), 100.0f) << "send / return plays the effect fully wet";
}

/** The engine-set type with the most modes. */
int engineSetTypeWithMostModes()
{
    int best = velmor::kFirstEngineSetFxTypeId;
    for (int type = velmor::kFirstEngineSetFxTypeId; type <= velmor::kLastFxTypeId; ++type)
        if (velmor::getFxTypeInfo (type).modeCount > velmor::getFxTypeInfo (best).modeCount)
            best = type;
    return best;
}

TEST (FxSlotEdits, SelectingAModeBeyondTheLastSelectsTheLast)
{
    EditRig r;
    auto& p = r.processor;
    const int type = engineSetTypeWithMostModes();
    const int last = velmor::getFxTypeInfo (type).modeCount - 1;
    ASSERT_GE (last, 3);
    setType (p, 3, type);
    const auto key = juce::String (velmor::getFxTypeInfo (type).key);
    // Setting up the type leaves history behind; it is dropped so the final count of 2 covers the
    // selections alone.
    r.forgetHistory();

    p.selectFxSlotMode (3, type, 99);
    EXPECT_SLOT_VALUE (value (p, 3, key + "Mode"), (float) last);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(),
               "Select " + juce::String (velmor::describeEngineSetFx (type, last).modelName));
    // The control parameters are numbered from 1 while the defaults count from 0, and only the
    // first controlCount entries are compared.
    const auto defaults = velmor::computeEngineSetFxDefaults (type, last);
    for (int k = 0; k < velmor::getFxTypeInfo (type).controlCount; ++k)
        EXPECT_NEAR (value (p, 3, key + "P" + juce::String (k + 1)), defaults[(size_t) k], 1e-4f);

    p.selectFxSlotMode (3, type, -2);
    EXPECT_SLOT_VALUE (value (p, 3, key + "Mode"), 0.0f) << "a negative mode selects the first";
    // Mode 0 is already selected, the next type does not match, and slot 16 does not exist: each
    // of these calls does nothing. The two steps are the selections of 99 and -2. Unlike in
    // setFxSlotTypeCode, the slot index is not clamped here.
    p.selectFxSlotMode (3, type, 0);
    p.selectFxSlotMode (3, type + 1, 0); // not the slot's type
    p.selectFxSlotMode (16, type, 0);    // no such slot
    EXPECT_EQ (undoSteps (p), 2);
}

TEST (FxSlotEdits, ChoosingTheImpulseThatPlaysAlreadyOpensNoStep)
{
    impulsetest::ConvolutionRig c;
    auto& p = c.processor();
    juce::String error;
    ASSERT_TRUE (p.selectImpulseResponse (0, impulsetest::concertHall, error)) << error;
    const auto playing = p.getSlotImpulse (0);
    const int steps = undoSteps (p);

    EXPECT_TRUE (p.selectImpulseResponse (0, impulsetest::concertHall, error));
    EXPECT_EQ (undoSteps (p), steps);
    EXPECT_EQ (p.getSlotImpulse (0), playing) << "the same object keeps playing";
}

struct DesignCase
{
    bool designOn;
    double amount;
    double scale;
};

class ImpulseDesignScale : public testing::TestWithParam<DesignCase>
{
};

// The amount is a percentage and the stored scale its hundredth, after limiting; which limits
// apply depends on designOn.
TEST_P (ImpulseDesignScale, StoresTheScaleOfTheAmount)
{
    impulsetest::ConvolutionRig c;
    const auto& param = GetParam();
    c.processor().editImpulseDesign (0, { param.designOn, true, param.amount, 40.0 });
    EXPECT_NEAR ((double) c.rack().getProperty ("impulseScale1"), param.scale, 1e-9);
    EXPECT_EQ ((bool) c.rack().getProperty ("impulseDesignV911"), param.designOn);
    EXPECT_TRUE ((bool) c.rack().getProperty ("impulseMinimumV911"));
    EXPECT_EQ ((double) c.rack().getProperty ("impulseDecayV911"), 32.0) << "the decay is limited";
    EXPECT_EQ (c.processor().getUndoManager().getUndoDescription(), "Edit impulse design");
}

// With the design on, 5 stores 0.2 and 1000 stores 5.0; with it off, 3 stores 0.05 and 400 stores
// 1.0. An amount of NaN falls back to 1.0 instead of reaching the rack.
INSTANTIATE_TEST_SUITE_P (FxSlotEdits,
                          ImpulseDesignScale,
                          testing::Values (DesignCase{ true, 100.0, 1.0 },
                                           DesignCase{ true, 5.0, 0.2 }, // limited to 10 %
                                           DesignCase{ true, 1000.0, 5.0 },
                                           DesignCase{ true, std::nan (""), 1.0 },
                                           DesignCase{ false, 3.0, 0.05 },
                                           DesignCase{ false, 50.0, 0.5 },
                                           DesignCase{ false, 400.0, 1.0 }));

TEST (FxSlotEdits, ImpulseDesignNeedsAConvolutionSlot)
{
    EditRig r;
    setType (r.processor, 0, 14);
    r.forgetHistory();
    // Type 14 is no convolution, so the whole edit is dropped: no scale is written and no undo
    // step opens.
    r.processor.editImpulseDesign (0, { true, false, 200.0, 0.0 });
    EXPECT_FALSE (r.processor.ensureFxRackState().hasProperty ("impulseScale1"));
    EXPECT_EQ (undoSteps (r.processor), 0);
}

TEST (FxSlotEdits, PeakNormalisationIsAStepOnlyWhenItChanges)
{
    impulsetest::ConvolutionRig c;
    auto& p = c.processor();
    p.getParameterTree().copyState();
    p.getUndoManager().clearUndoHistory();
    p.setImpulsePeakNormalise (0, false);
    EXPECT_EQ (undoSteps (p), 0);

    p.setImpulsePeakNormalise (0, true);
    EXPECT_TRUE (p.getFxSlotImpulsePeakNormalise (0));
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Change impulse scaling");
    undo (p);
    EXPECT_FALSE (p.getFxSlotImpulsePeakNormalise (0));
}

TEST (FxSlotEdits, RoutingAndBranchChangeOnlyWhenTheyDiffer)
{
    EditRig r;
    auto& p = r.processor;
    p.setFxRoutingMode (0);
    // The branch -5 is limited to 0 before it is compared with the stored 0, so no step opens.
    p.setFxSlotBranch (3, -5);
    EXPECT_EQ (undoSteps (p), 0);

    p.setFxRoutingMode (9);
    EXPECT_EQ (p.getFxRoutingMode(), 2);
    EXPECT_EQ ((int) rack (p).getProperty ("routingMode"), 2);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Change FX routing topology");

    // Branch 7 is limited to 2, and slot 3 is stored under slot4Branch.
    p.setFxSlotBranch (3, 7);
    EXPECT_EQ (p.getFxSlotBranch (3), 2);
    EXPECT_EQ ((int) rack (p).getProperty ("slot4Branch"), 2);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Change FX branch");

    undo (p);
    EXPECT_EQ (p.getFxSlotBranch (3), 0) << "the mirror follows the undo";
    undo (p);
    EXPECT_EQ (p.getFxRoutingMode(), 0);
}

TEST (FxSlotSnapshots, RecallSwapsTheSlotWithItsSnapshot)
{
    EditRig r;
    auto& p = r.processor;
    p.changeFxType (2, 15);
    set (p, 2, "EchoP1", 400.0f);
    set (p, 2, "Mix", 33.0f);
    p.setFxSlotBranch (2, 1);
    EXPECT_FALSE (p.hasFxSlotSnapshot (2));

    // Recalling works as a paste, with the same undo text, yet it must not touch what the user has
    // copied. Slot 9 is copied so there is something to lose.
    p.copyFxSlotToClipboard (9); // the clipboard's own content must survive
    const auto clipboardType = p.getFxSlotClipboard().type;
    p.storeFxSlotSnapshot (2);
    EXPECT_TRUE (p.hasFxSlotSnapshot (2));
    EXPECT_FALSE (p.hasFxSlotSnapshot (16));
    EXPECT_FALSE (p.hasFxSlotSnapshot (-1));
    const auto first = save (p).values;

    p.changeFxType (2, 20);
    set (p, 2, "LoFiP1", 3.0f);
    set (p, 2, "Mix", 80.0f);
    p.setFxSlotBranch (2, 0);
    const auto second = save (p).values;

    // Recalling also stores the slot's state of that moment as the new snapshot. The first call
    // brings back type 15 on branch 1, and the second returns to type 20 on branch 0.
    p.recallFxSlotSnapshot (2);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Paste FX slot");
    EXPECT_TRUE (save (p).values == first);
    EXPECT_EQ (p.getFxSlotBranch (2), 1);

    p.recallFxSlotSnapshot (2);
    EXPECT_TRUE (save (p).values == second);
    EXPECT_EQ (p.getFxSlotBranch (2), 0);
    EXPECT_EQ (p.getFxSlotClipboard().type, clipboardType);
    EXPECT_TRUE (p.getFxSlotClipboard().hasData);
}

TEST (FxSlotSnapshots, RecallWithoutASnapshotDoesNothing)
{
    EditRig r;
    r.processor.recallFxSlotSnapshot (4);
    r.processor.recallFxSlotSnapshot (40);
    EXPECT_EQ (undoSteps (r.processor), 0);
}

} // namespace
