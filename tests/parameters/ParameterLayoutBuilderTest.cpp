/*
 * Builds a small layout through the adder functions, runs both replication steps on it, and checks
 * the ids, order, names, ranges and defaults that come out. The fixture wraps that layout in a
 * harness, and its tests look parameters up by id or by position in the id list. Slot copies come
 * from parameters recorded in the context while they are added, whereas filter clones are made
 * from the parameters already appended, so the order of calls in the layout function decides what
 * gets copied. The remaining tests check the range helpers and the slot 1 id test on their own.
 */
#include "parameters/ParameterLayoutBuilder.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor;

/** A small layout with the traps of the real one: slot 1 parameters of every
    kind, an explicit slot 10 parameter, filter 2 parameters of every kind
    (including the three that filters 3 and 4 own) and names in odd case. */
juce::AudioProcessorValueTreeState::ParameterLayout smallLayout()
{
    // The adders append in call order, so the 14 parameters before the first replication take
    // positions 0 to 13, which the expected indices below rely on.
    AdderContext context;
    addFloatParameter (context, "filterCutoffHz", "Filter Cutoff", centredRange (20.0f, 20000.0f, 0.0f, 1000.0f), 18000.0f);
    addFloatParameter (context, "fxSlot1Mix", "FX Slot 1 Mix", linearRange (0.0f, 100.0f, 0.1f), 35.0f);
    addChoiceParameter (context, "fxSlot1DistMode", "FX Slot 1 Distortion Mode", { "Soft", "Hard", "Fold" }, 1);
    // This id also begins with fxSlot1, so a bare prefix test would take it for a slot 1 parameter
    // and copy it.
    addFloatParameter (context, "fxSlot10Gate", "FX Slot 10 Gate", linearRange (0.0f, 100.0f, 0.1f), 20.0f);
    addIntParameter (context, "fxSlot1Count", "FX Slot 1 Count", 1, 8, 3);
    addBoolParameter (context, "fxSlot1Enabled", "FX Slot 1 Enabled", true);
    addFloatParameter (context, "fxSlot1EqMidQ", "FX Slot 1 EQ Mid Q", centredRange (0.1f, 10.0f, 0.001f, 0.9f), 0.707f);
    addFloatParameter (context, "filter2CutoffHz", "Filter 2 Cutoff", centredRange (20.0f, 20000.0f, 0.0f, 1000.0f), 1000.0f);
    addFloatParameter (context, "filter2Resonance", "Filter 2 Resonance", linearRange (0.0f, 1.0f, 0.0f), 0.2f);
    addChoiceParameter (context, "filter2Mode", "Filter 2 Mode", { "LP", "HP" }, 0);
    // The capitals test that the name match ignores case, and the final 2 tests that only the
    // whole filter name is replaced, not each digit 2.
    addChoiceParameter (context, "filter2ModelV2", "FILTER 2 Model 2", { "A", "B", "C" }, 2);
    addBoolParameter (context, "filter2StereoEnabled", "Filter 2 Stereo", true);
    addIntParameter (context, "filter2Stages", "filter 2 stages", 1, 4, 2);
    // The filter name occurs twice, so replacing only the first occurrence would be noticed.
    addFloatParameter (context, "filter2DriveDb", "Filter 2 Drive (Filter 2)", skewedRange (0.0f, 24.0f, 0.01f, 0.5f), 6.0f);
    // Copies the three recorded parameters to slots 9 to 16, which fills positions 14 to 37.
    replicateFxSlotOneParameters (context);
    // Comes after the slot replication on purpose: it takes position 38 and must gain no copies.
    addFloatParameter (context, "fxSlot1LateV99", "FX Slot 1 Late", linearRange (0.0f, 1.0f, 0.0f), 0.5f);
    // Needs all filter 2 parameters to be in place already. The clones take positions 39 to 42 for
    // filter 3 and 43 to 46 for filter 4.
    replicateFilterTwoParameters (context.append);
    return context.takeLayout();
}

class SmallLayout : public testing::Test
{
protected:
    LayoutHarness harness { smallLayout() };

    // Gives null for an unknown id, which the tests use to check that a parameter was not made.
    juce::RangedAudioParameter* find (const juce::String& id) { return harness.parameters.getParameter (id); }

    juce::StringArray ids()
    {
        juce::StringArray result;
        for (auto* parameter : harness.getParameters())
            result.add (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
        return result;
    }
};

TEST_F (SmallLayout, CountsAndOrder)
{
    // 14 originals, 8 slots x 3 recorded slot-1 parameters, one late slot-1
    // parameter, and 2 filters x 4 clonable filter-2 parameters.
    const auto all = ids();
    // An ASSERT, because the indexing below needs these entries: 14 + 24 + 1 + 8 = 47.
    ASSERT_EQ (all.size(), 14 + 8 * 3 + 1 + 2 * 4);
    EXPECT_EQ (all[14], "fxSlot9Mix");
    EXPECT_EQ (all[15], "fxSlot9DistMode");
    EXPECT_EQ (all[16], "fxSlot9EqMidQ");
    // All copies of one slot come before the next slot starts, so slot 10 begins at 14 + 3 = 17.
    EXPECT_EQ (all[17], "fxSlot10Mix");
}

TEST_F (SmallLayout, SlotCopiesFollowTheRecordedParameters)
{
    const auto all = ids();
    EXPECT_EQ (all.indexOf ("fxSlot9Mix"), 14);
    EXPECT_EQ (all.indexOf ("fxSlot10Gate"), 3);
    EXPECT_EQ (all.indexOf ("fxSlot9Gate"), -1) << "an explicit slot 10 parameter is not copied";
    // Slot 16 is the eighth copied slot, so seven blocks of three precede it, and EqMidQ is third
    // in its block: 14 + 21 + 2 = 37.
    EXPECT_EQ (all.indexOf ("fxSlot16EqMidQ"), 14 + 7 * 3 + 2);
    EXPECT_EQ (all.indexOf ("fxSlot9Count"), -1) << "int parameters are not recorded";
    EXPECT_EQ (all.indexOf ("fxSlot9Enabled"), -1) << "bool parameters are not recorded";
    EXPECT_EQ (all.indexOf ("fxSlot9LateV99"), -1) << "added after the replication";
    EXPECT_EQ (all.indexOf ("fxSlot11Mix"), 14 + 2 * 3);

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (find ("fxSlot12DistMode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getName (128), "FX Slot 12 Distortion Mode");
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Soft", "Hard", "Fold" }));
    // The copy takes over the default choice as well as the list; an index of 0 would mean that
    // the default was lost.
    EXPECT_EQ (mode->getIndex(), 1);

    auto* q = dynamic_cast<juce::AudioParameterFloat*> (find ("fxSlot9EqMidQ"));
    ASSERT_NE (q, nullptr);
    EXPECT_NEAR (q->convertFrom0to1 (0.5f), 0.9f, 1.0e-4f) << "the copy keeps the skew centre";
    EXPECT_NEAR (q->get(), 0.707f, 1.0e-6f);
    EXPECT_EQ (q->getName (128), "FX Slot 9 EQ Mid Q");
}

TEST_F (SmallLayout, FilterClonesSkipOwnControlsAndReplaceNamesIgnoringCase)
{
    // Filters 3 and 4 own their cutoff, resonance and mode, so cloning these would clash with ids
    // defined elsewhere in the real layout.
    EXPECT_EQ (find ("filter3CutoffHz"), nullptr);
    EXPECT_EQ (find ("filter3Resonance"), nullptr);
    EXPECT_EQ (find ("filter4Mode"), nullptr);

    auto* model = dynamic_cast<juce::AudioParameterChoice*> (find ("filter3ModelV2"));
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getName (1024), "Filter 3 Model 2");
    EXPECT_EQ (model->getIndex(), 2);

    auto* stereo = dynamic_cast<juce::AudioParameterBool*> (find ("filter4StereoEnabled"));
    ASSERT_NE (stereo, nullptr);
    EXPECT_TRUE (stereo->get());

    auto* stages = dynamic_cast<juce::AudioParameterInt*> (find ("filter3Stages"));
    ASSERT_NE (stages, nullptr);
    EXPECT_EQ (stages->getRange(), juce::Range<int> (1, 4));
    EXPECT_EQ (stages->get(), 2);
    // Only the matched part takes the replacement's capital; the rest of the name keeps its own
    // case.
    EXPECT_EQ (stages->getName (1024), "Filter 3 stages");

    auto* drive = dynamic_cast<juce::AudioParameterFloat*> (find ("filter4DriveDb"));
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getName (1024), "Filter 4 Drive (Filter 4)");
    EXPECT_FLOAT_EQ (drive->getNormalisableRange().skew, 0.5f);
    EXPECT_FLOAT_EQ (drive->get(), 6.0f);

    const auto all = ids();
    // Compares a clone of the last filter 2 original with a clone of the first clonable one.
    // Clones interleaved by parameter would put filter4ModelV2 ahead of filter3DriveDb and fail
    // here.
    EXPECT_LT (all.indexOf ("filter3DriveDb"), all.indexOf ("filter4ModelV2")) << "filter 3 before filter 4";
}

TEST_F (SmallLayout, EveryIdCarriesVersionHintOneAndIsDistinct)
{
    std::set<juce::String> seen;
    for (auto* parameter : harness.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (seen.insert (ranged->getParameterID()).second) << ranged->getParameterID();
    }
}

TEST (Ranges, FourForms)
{
    const auto centred = centredRange (20.0f, 20000.0f, 0.0f, 1000.0f);
    EXPECT_NEAR (centred.convertFrom0to1 (0.5f), 1000.0f, 0.01f);
    EXPECT_FALSE (centred.symmetricSkew);
    // The skew that puts the centre at position 0.5: log (0.5) / log (980 / 19980) is about 0.23.
    EXPECT_NEAR (centred.skew, std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0)), 1.0e-6);

    const auto skewed = skewedRange (0.0f, 1.0f, 0.01f, 0.28f);
    EXPECT_FLOAT_EQ (skewed.skew, 0.28f);
    EXPECT_FALSE (skewed.symmetricSkew);

    const auto linear = linearRange (-24.0f, 24.0f, 0.5f);
    EXPECT_FLOAT_EQ (linear.skew, 1.0f);
    // Steps of 0.5 count from the start of the range: 1.2 is 25.2 above -24, or 50.4 steps, which
    // rounds to 50 and gives 1.0.
    EXPECT_FLOAT_EQ (linear.snapToLegalValue (1.2f), 1.0f);

    const auto zero = zeroRange();
    EXPECT_FLOAT_EQ (zero.interval, 1.0f);
    // Both conversions must return 0 even for an input that is not 0.
    EXPECT_FLOAT_EQ (zero.convertFrom0to1 (0.7f), 0.0f);
    EXPECT_FLOAT_EQ (zero.convertTo0to1 (0.7f), 0.0f);
}

TEST (SlotOneIds, OnlyUndigitedSuffixesAreSlotOne)
{
    EXPECT_TRUE (isFxSlotOneId ("fxSlot1Type"));
    EXPECT_TRUE (isFxSlotOneId ("fxSlot1EqMidQ"));
    // The digit after the prefix is what tells slots 10 to 16 from slot 1.
    EXPECT_FALSE (isFxSlotOneId ("fxSlot10Type"));
    EXPECT_FALSE (isFxSlotOneId ("fxSlot16Type"));
    EXPECT_FALSE (isFxSlotOneId ("fxSlot2Type"));
    EXPECT_TRUE (isFxSlotOneId ("fxSlot1")) << "the end of the id is not a digit";
    EXPECT_FALSE (isFxSlotOneId ("filter1Mix"));
}

} // namespace
