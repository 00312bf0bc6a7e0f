// Fixed positions of the layout that hosts and compiled factory presets rely on.

#include "parameters/ParameterLayout.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// One checked pair: a zero-based index into the layout's parameter list and the id that must stand
// there.
struct Anchor
{
    int position;
    const char* id;
};

// Positions ascend, and some are direct neighbours (5392 and 5393, 12256 and 12257, 22591 and
// 22592), so a shift on either side of such a boundary shows up. The filter 3 and filter 4 entries
// lie 22809 - 22592 = 217 apart, and 23026 is another 217 further on.
constexpr Anchor anchors[] = {
    { 0, "wavetablePosition" },
    { 910, "mod64SmoothingMs" },
    { 1519, "fxSlot8ReverbPreDelayMs" },
    { 2128, "fxSlot8DuskelMode" },
    { 3449, "fxSlot9Type" },
    { 5392, "fxSlot16LimitV2Division" },
    { 5393, "fxSlot1HoldCc" },
    { 6252, "fxSlot1ResonanceMode" },
    { 8269, "osc4Architecture12P3" },
    { 10516, "osc4InstrumentStart" },
    { 12256, "fxSlot16MixLawV46" },
    { 12257, "env5AttackMs" },
    { 12752, "lfo8LevelV47" },
    { 16737, "filter2CascadeCircuitV62" },
    { 18260, "filter2VectorOutputLawV88" },
    { 20669, "env4VectorTimeV98" },
    { 22591, "sceneCustom8ModTarget" },
    { 22592, "filter3DriveDb" },
    { 22809, "filter4DriveDb" },
    { 23026, "filter34Routing" },
    { 23660, "filter34Input" },
};

/** The layout is complete up to the end of the first empty family. */
int completePrefix()
{
    // Stays 0 when the first family is already empty, since the loop then stops before any
    // assignment.
    int end = 0;
    for (const auto& family : velmor::parameterFamilyBounds())
    {
        // Stops at the first empty family even if later ones are filled, because their positions
        // would still move once the gap is filled.
        if (family.begin == family.end)
            break;
        end = family.end;
    }
    return end;
}

class ParameterLayoutAnchors : public testing::Test
{
protected:
    LayoutHarness harness { velmor::buildParameterLayout() };

    juce::String idAt (int position)
    {
        // The position must lie inside the layout and hold a ranged parameter, as the cast result
        // is used directly.
        return dynamic_cast<juce::RangedAudioParameter*> (harness.getParameters()[position])->getParameterID();
    }
};

TEST_F (ParameterLayoutAnchors, FixedPositionsHoldOverTheCompletePrefix)
{
    const int complete = completePrefix();
    int checked = 0;

    for (const auto& anchor : anchors)
    {
        // The prefix end is exclusive, so an anchor equal to it is already outside.
        if (anchor.position >= complete)
            continue;

        EXPECT_EQ (idAt (anchor.position), anchor.id) << "position " << anchor.position;
        ++checked;
    }

    // Without this, a layout whose first family is empty would skip every anchor and still pass.
    EXPECT_GT (checked, 0);
}

TEST_F (ParameterLayoutAnchors, IdsAreDistinct)
{
    // insert() reports false in second when the id is already in the set, so a duplicate fails at
    // its later occurrence.
    std::set<juce::String> ids;
    for (auto* parameter : harness.getParameters())
        EXPECT_TRUE (ids.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID()).second);
}

TEST_F (ParameterLayoutAnchors, SlotCopiesKeepTheirSourcesTraits)
{
    // 5392 is the anchor of a slot 16 copy, so the prefix must end at 5393 or later to include it.
    if (completePrefix() <= 5392)
        GTEST_SKIP() << "the FX slot copies are not in the layout yet";

    auto* distMode = dynamic_cast<juce::AudioParameterChoice*> (harness.parameters.getParameter ("fxSlot9DistMode"));
    // Null covers both an id that the layout lacks and a parameter that is not a choice.
    ASSERT_NE (distMode, nullptr);
    EXPECT_EQ (distMode->getIndex(), 1);

    auto* taps = harness.parameters.getParameter ("fxSlot12EchoP7");
    ASSERT_NE (taps, nullptr);
    EXPECT_EQ (taps->getName (128), "FX Slot 12 Character Delay TAPS");

    auto* midQ = harness.parameters.getParameter ("fxSlot9EqMidQ");
    ASSERT_NE (midQ, nullptr);
    // Position 0.5 gives the centre of a skewed range, so 0.9 here shows that the copy kept its
    // skew and not only its limits.
    EXPECT_NEAR (midQ->convertFrom0to1 (0.5f), 0.9f, 1.0e-4f);

    auto* cutoff = harness.parameters.getParameter ("filterCutoffHz");
    ASSERT_NE (cutoff, nullptr);
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.5f), 1000.0f, 0.01f);
}

} // namespace
