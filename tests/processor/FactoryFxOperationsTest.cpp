/*
 * Checks the factory FX variations, from the lookup of a named row, through the write of its
 * values into slot parameters, up to whole racks loaded in one call. The lookup tests only read
 * tables; the others build a rig, call the processor and read back slot values, branches, routing
 * and undo history. Slots count from 0 in calls but from 1 inside parameter ids. Undo checks start
 * from a cleared history and flush pending values before reading it, because an unflushed write
 * would not be listed yet.
 */
#include "FxEditTestSupport.h"
#include "ImpulseTestSupport.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FactoryFxVariations.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FactoryVariationWrite.h"

#include <gtest/gtest.h>

namespace
{

using namespace fxedit;

// Type numbers as the processor takes and returns them. The TypeCode parameter holds one more, so
// type 34 is stored as 35.
constexpr int vectorEffectsType = 34;
constexpr int vectorEchoType = 45;
constexpr int vectorToneType = 47;
constexpr int convolutionType = 32;

//==============================================================================
struct VariationRow
{
    // Controls are row indices counted from 0, so controlA 13 is the row whose parameter id ends
    // in P14. The values are plain ones, not 0..1 positions.
    int type, variation;
    const char* name;
    int controlA;
    float valueA;
    int controlB;
    float valueB;
};

class FactoryVariationLookup : public ::testing::TestWithParam<VariationRow>
{
};

TEST_P (FactoryVariationLookup, GivesTheNamedRow)
{
    const auto& row = GetParam();
    const auto v = velmor::getFactoryFxVariation (row.type, row.variation);
    EXPECT_STREQ (v.name, row.name);
    EXPECT_EQ (v.controlA, row.controlA);
    EXPECT_FLOAT_EQ (v.valueA, row.valueA);
    EXPECT_EQ (v.controlB, row.controlB);
    EXPECT_FLOAT_EQ (v.valueB, row.valueB);
}

// Negative and large variations such as -3 and 40 must still give a named row. Type 20 gives the
// same row as type 36 with variation 2, and type 60 the same as type 55 with variation 5.
INSTANTIATE_TEST_SUITE_P (Rows,
                          FactoryVariationLookup,
                          ::testing::Values (VariationRow{ 34, 9, "Midrange Lift", 13, 4.0f, 12, 4.0f },
                                             VariationRow{ 34, -3, "Hot Tape", 0, 72.0f, 1, 3.0f },
                                             VariationRow{ 34, 4, "Hollow Phase", 0, 330.0f, 1, 16.0f },
                                             VariationRow{ 35, 3, "Firm Upper Band", 13, 4.0f, 11, -22.0f },
                                             VariationRow{ 35, 40, "Slow Wide Chorus", 0, 0.22f, 1, 3.1f },
                                             VariationRow{ 36, 1, "Wide Master", 1, 160.0f, 2, 1.0f },
                                             VariationRow{ 36, 2, "Wide Motion", 0, 78.0f, 2, 0.23f },
                                             VariationRow{ 47, 12, "Narrow Resonance", 0, 740.0f, 1, 65.0f },
                                             VariationRow{ 47, 13, "Bright Vowel", 0, 75.0f, 1, 65.0f },
                                             VariationRow{ 51, 0, "Dark Low Pass", 0, 560.0f, 3, 0.0f },
                                             VariationRow{ 55, 5, "Narrow Resonance", 0, 950.0f, 1, 74.0f },
                                             VariationRow{ 56, 1, "Warm Choir", 0, 140.0f, 2, 175.0f },
                                             VariationRow{ 56, 9, "Octave Shout", 1, 12.0f, 0, 200.0f },
                                             VariationRow{ 20, 0, "Wide Motion", 0, 78.0f, 2, 0.23f },
                                             VariationRow{ 60, 0, "Narrow Resonance", 0, 950.0f, 1, 74.0f }));

// gtest runs the parameterised tests as Rows/FactoryVariationLookup, so this plain test can share
// the suite name without a clash.
TEST (FactoryVariationLookup, VectorEchoIsLongFeedbackInEveryMode)
{
    for (int v = -2; v < 20; ++v)
        EXPECT_STREQ (velmor::getFactoryFxVariation (vectorEchoType, v).name, "Long Feedback") << v;
}

//==============================================================================
TEST (FactoryVariationWrite, NamesTheSlotsTypeControlAndWritesItsPosition)
{
    EditRig r;
    const auto descriptor = velmor::describeEngineSetFx (vectorEffectsType, 0);
    const velmor::FactoryVariationContext context{ r.processor, "fxSlot3VectorSet", descriptor };
    // The id is the prefix plus a suffix made from the control index: 0 to 15 give P1 to P16, and
    // 16 starts a second run at D1.
    EXPECT_EQ (velmor::factoryVariationParameterId (context.prefix, 0), "fxSlot3VectorSetP1");
    EXPECT_EQ (velmor::factoryVariationParameterId (context.prefix, 15), "fxSlot3VectorSetP16");
    EXPECT_EQ (velmor::factoryVariationParameterId (context.prefix, 16), "fxSlot3VectorSetD1");

    // The call takes the plain 72, but the parameter ends up with the 0..1 position that row 0 of
    // the descriptor gives for 72.
    velmor::writeFactoryVariationValue (context, 0, 72.0f);
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxSlot3VectorSetP1"),
                       descriptor.rows[0].convertTo0to1 (72.0f));

    // Rows run from 0 to count - 1, so these two calls use the first index past the end and the
    // one before the start.
    const auto before = save (r.processor);
    velmor::writeFactoryVariationValue (context, descriptor.count, 1.0f);
    velmor::writeFactoryVariationValue (context, -1, 1.0f);
    EXPECT_TRUE (differences (before, save (r.processor)).isEmpty()) << "a row the descriptor lacks writes nothing";
}

//==============================================================================
TEST (ApplyFactoryFxVariation, GivesABrandedTypeItsCharacter)
{
    EditRig r;
    // Slot index 4 is fxSlot5 in the ids. Both flags are false, so the character values and the
    // Mix below do not depend on them.
    r.processor.applyFactoryFxVariation (4, 12, 5, false, false);
    EXPECT_EQ (r.processor.getFxSlotType (4), 12);
    EXPECT_SLOT_VALUE (value (r.processor, 4, "KettrixMetal"), 89.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 4, "KettrixToneHz"), 2900.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 4, "KettrixAttack"), 78.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 4, "KettrixRaw"), 62.0f);
    EXPECT_SLOT_VALUE (value (r.processor, 4, "Mix"), 76.0f);
    EXPECT_EQ (undoSteps (r.processor), 1);
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescription(), "Factory FX KETTRIX");
}

TEST (ApplyFactoryFxVariation, WritesTheNamedValuesIntoTheRowsOfTheChosenMode)
{
    EditRig r;
    constexpr int mode = 3;
    r.processor.applyFactoryFxVariation (1, vectorEchoType, mode, true, false);
    const auto key = juce::String (velmor::getFxTypeInfo (vectorEchoType).key);
    // The descriptor depends on type and mode, so the expected positions need the one for mode 3.
    // P3 belongs to rows[2] and P4 to rows[3].
    const auto descriptor = velmor::describeEngineSetFx (vectorEchoType, mode);
    EXPECT_SLOT_VALUE (value (r.processor, 1, key + "Mode"), (float) mode);
    EXPECT_SLOT_VALUE (value (r.processor, 1, key + "P3"), descriptor.rows[2].convertTo0to1 (58.0f));
    EXPECT_SLOT_VALUE (value (r.processor, 1, key + "P4"), descriptor.rows[3].convertTo0to1 (3200.0f));

    // Without the values the mode's defaults stay.
    r.processor.applyFactoryFxVariation (2, vectorEchoType, mode, false, false);
    // These defaults are positions already, so they are compared without convertTo0to1.
    const auto defaults = velmor::computeEngineSetFxDefaults (vectorEchoType, mode);
    EXPECT_SLOT_VALUE (value (r.processor, 2, key + "P3"), defaults[2]);
}

TEST (ApplyFactoryFxVariation, ChoosesTheFactoryImpulseAsAStepOfItsOwn)
{
    impulsetest::ConvolutionRig c;
    auto& p = c.processor();
    // The slot is emptied so that the call has to write the type. The flush must come before the
    // clear, or the pending type write would enter the history later as an extra step.
    setType (p, 3, 0);
    p.getParameterTree().copyState();
    p.getUndoManager().clearUndoHistory();
    const auto before = save (p);

    p.applyFactoryFxVariation (3, convolutionType, 12, false, false);
    EXPECT_EQ (p.getFxSlotType (3), convolutionType);
    EXPECT_EQ (p.getFxSlotImpulseId (3), "factory:ir:v1:reverse-bloom");
    EXPECT_SLOT_VALUE (value (p, 3, "Mix"), 25.0f);
    // The newest step comes first: the type and its values are written before the impulse is
    // selected, so the first undo takes back the impulse alone.
    EXPECT_EQ (p.getUndoManager().getUndoDescriptions(),
               juce::StringArray ({ "Select impulse response", "Factory FX Convolution Reverb" }));

    undo (p);
    EXPECT_EQ (p.getFxSlotImpulseId (3), "");
    EXPECT_EQ (p.getFxSlotType (3), convolutionType) << "the type's step holds the type";
    undo (p);
    EXPECT_TRUE (differences (before, save (p)).isEmpty());
}

TEST (ApplyFactoryFxVariation, ASendReturnRackGetsTheFullMix)
{
    EditRig r;
    // Routing mode 2 makes the call write a Mix of 100. The same type, variation and flags in mode
    // 0 give less, so the Mix follows the routing mode.
    r.processor.setFxRoutingMode (2);
    r.processor.applyFactoryFxVariation (0, 15, 0, false, false);
    EXPECT_SLOT_VALUE (value (r.processor, 0, "Mix"), 100.0f);

    r.processor.setFxRoutingMode (0);
    r.processor.applyFactoryFxVariation (1, 15, 0, false, false);
    EXPECT_LT (value (r.processor, 1, "Mix"), 100.0f);
}

struct IgnoredCall
{
    int slot, type;
};

class ApplyFactoryFxVariationIgnores : public ::testing::TestWithParam<IgnoredCall>
{
};

TEST_P (ApplyFactoryFxVariationIgnores, WritesNothingAndOpensNoStep)
{
    EditRig r;
    const auto before = save (r.processor);
    r.processor.applyFactoryFxVariation (GetParam().slot, GetParam().type, 0, true, true);
    EXPECT_TRUE (differences (before, save (r.processor)).isEmpty());
    EXPECT_EQ (undoSteps (r.processor), 0);
}

// The first two calls fail on the slot, whose range is 0 to 15. The last two use the valid slot 0
// with types 10 and 57, which the call does not accept.
INSTANTIATE_TEST_SUITE_P (
    Calls,
    ApplyFactoryFxVariationIgnores,
    ::testing::Values (IgnoredCall{ 16, 20 }, IgnoredCall{ -1, 20 }, IgnoredCall{ 0, 10 }, IgnoredCall{ 0, 57 }));

//==============================================================================
struct RackLayout
{
    int rack;
    std::vector<int> types;    ///< by slot, from slot 0
    std::vector<int> branches; ///< by slot, from slot 0
    int routingMode;
    // Undo step names in the order the steps are made, oldest first.
    std::vector<const char*> steps;
};

/** "Parallel Texture", the rack of number 2 and of every number but 0 and 1. */
RackLayout parallelTexture (int rack)
{
    // Branches 0, 0, 1, 1, 2 differ from the cleared 0 in three slots, which gives three branch
    // steps, and routing mode 1 differs from 0, which gives one more. With the clear and five
    // effects that makes ten steps.
    return { rack,
             { 21, 16, 15, 14, 29 },
             { 0, 0, 1, 1, 2 },
             1,
             { "Clear FX rack",
               "Factory FX Granular / Glitch",
               "Factory FX Pitch / Harmony",
               "Factory FX Character Delay",
               "Factory FX Space Reverb",
               "Factory FX Lookahead Limiter",
               "Change FX branch",
               "Change FX branch",
               "Change FX branch",
               "Change FX routing topology" } };
}

class FactoryRackLayout : public ::testing::TestWithParam<RackLayout>
{
};

TEST_P (FactoryRackLayout, FillsTheSlotsBranchesAndRouting)
{
    const auto& layout = GetParam();
    EditRig r;
    // A filled slot beyond the end of the rack's list, and two levels away from their loaded
    // values, show that the load replaces what was there instead of adding to it.
    setType (r.processor, 9, 20);
    statetest::setPlain (r.processor, "fxDryDb", -20.0f);
    statetest::setPlain (r.processor, "fxReturnDb", 3.0f);
    r.forgetHistory();

    r.processor.loadFactoryFxRack (layout.rack);
    for (int s = 0; s < 16; ++s)
    {
        // Slots past the end of the lists must be empty and on branch 0, so type 20 in slot index
        // 9 has to be gone.
        const int type = s < (int) layout.types.size() ? layout.types[(size_t) s] : 0;
        const int branch = s < (int) layout.branches.size() ? layout.branches[(size_t) s] : 0;
        EXPECT_EQ (r.processor.getFxSlotType (s), type) << "slot " << s;
        EXPECT_EQ (r.processor.getFxSlotBranch (s), branch) << "slot " << s;
        if (type != 0)
            EXPECT_SLOT_VALUE (value (r.processor, s, "Mix"), 100.0f);
    }
    EXPECT_EQ (r.processor.getFxRoutingMode(), layout.routingMode);
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxDryDb"), 0.0f);
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxReturnDb"), -12.0f);
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxRackParallelMix"), 50.0f);

    juce::StringArray expected; // the undo history lists the newest step first
    for (const auto* step : layout.steps)
        expected.insert (0, step);
    r.processor.getParameterTree().copyState();
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescriptions(), expected);
}

// Rack 0 moves two slots off branch 0 and changes the routing, hence two branch steps and a
// routing step. Rack 1 stays in routing mode 0 and so has no routing step.
INSTANTIATE_TEST_SUITE_P (Racks,
                          FactoryRackLayout,
                          ::testing::Values (RackLayout{ 0,
                                                         { 17, 14, 29 },
                                                         { 0, 1, 2 },
                                                         2,
                                                         { "Clear FX rack",
                                                           "Factory FX Stereo Tools",
                                                           "Factory FX Space Reverb",
                                                           "Factory FX Lookahead Limiter",
                                                           "Change FX branch",
                                                           "Change FX branch",
                                                           "Change FX routing topology" } },
                                             RackLayout{ 1,
                                                         { 19, 26, 28, 29 },
                                                         { 0, 2, 2, 2 },
                                                         0,
                                                         { "Clear FX rack",
                                                           "Factory FX Fuzz / Drive",
                                                           "Factory FX 4-Band Parametric EQ",
                                                           "Factory FX Compressor Extended",
                                                           "Factory FX Lookahead Limiter",
                                                           "Change FX branch",
                                                           "Change FX branch",
                                                           "Change FX branch" } },
                                             parallelTexture (2),
                                             parallelTexture (7)));

TEST (FactoryRack, EachUndoStepHoldsItsOwnWrites)
{
    EditRig r;
    setType (r.processor, 9, 20);
    statetest::setPlain (r.processor, "fxDryDb", -20.0f);
    r.forgetHistory();
    const auto start = save (r.processor);

    // Rack 0 makes seven steps, undone here from newest to oldest: routing, two branches, three
    // effects, clear. The checks in between show that an undo leaves the older steps in place.
    r.processor.loadFactoryFxRack (0);
    undo (r.processor); // routing
    EXPECT_EQ (r.processor.getFxRoutingMode(), 0);
    EXPECT_EQ (r.processor.getFxSlotBranch (2), 2);
    undo (r.processor); // slot 3's branch
    undo (r.processor); // slot 2's branch
    EXPECT_EQ (r.processor.getFxSlotBranch (1), 0);
    EXPECT_EQ (r.processor.getFxSlotType (2), 29);
    undo (r.processor); // the limiter
    EXPECT_EQ (r.processor.getFxSlotType (2), 0);
    EXPECT_EQ (r.processor.getFxSlotType (1), 14);
    undo (r.processor); // the reverb
    undo (r.processor); // the stereo tools
    EXPECT_EQ (r.processor.getFxSlotType (0), 0);
    EXPECT_EQ (r.processor.getFxSlotType (9), 0) << "the clear step is still done";
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxDryDb"), 0.0f)
        << "the rack levels belong to the clear step";
    undo (r.processor); // the clear
    EXPECT_TRUE (differences (start, save (r.processor)).isEmpty());
}

} // namespace
