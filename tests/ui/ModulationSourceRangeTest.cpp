// How far a modulation source's output reaches: envelopes (level, velocity and
// fixed velocity), LFOs (level and polarity), MSEGs (their points), the percent
// text, and the matrix rows that show it.

#include "MatrixRouteFixture.h"

#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationSourceRange.h"
#include "ui/shell/editor/ModulationPageControls.h"

namespace
{
// The numbers do not follow the modulator numbers: ENV 1, 2 and 6 are 18, 3 and 39. A source must
// be looked up, not calculated.
constexpr int env1 = 18, env2 = 3, env6 = 39, lfo1 = 1, lfo5 = 34, mseg3 = 42, modWheel = 6, macro1 = 8;
constexpr int filter1Cutoff = 3;

class SourceRangeTest : public velmor::test::MatrixRouteFixture
{
protected:
    // Passing no component leaves out any effective frame, so the range comes from the values
    // stored in the tree.
    velmor::ui::ModulationSourceRange range (int source)
    {
        return velmor::ui::modulationSourceOutputRange (tree(), source, nullptr);
    }
};

// The limits are fractions, where 1 is 100%, while the settings are written in the parameters' own
// units. Settings a row does not name keep the value the fixture gives them.
struct RangeCase
{
    const char* name;
    int source;
    std::vector<std::pair<const char*, float>> settings;
    float minimum, maximum;
    const char* text;
};

// Uses WithParamInterface because SourceRangeTest already brings in the test base class;
// TestWithParam would add a second one.
class SourceRangeTable : public SourceRangeTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P (SourceRangeTable, ReachesItsEndsAndWritesThem)
{
    const auto& c = GetParam();
    // Must come before the loop, so that a row can switch fixed velocity on again through its own
    // settings.
    set ("fixedVelocityEnabled", 0.0f);
    for (const auto& [id, value] : c.settings)
        set (id, value);
    const auto r = range (c.source);
    // An invalid range ends the row here, since its limits and text would mean nothing.
    ASSERT_TRUE (r.valid) << c.name;
    EXPECT_NEAR (r.minimum, c.minimum, 1.0e-5f) << c.name;
    EXPECT_NEAR (r.maximum, c.maximum, 1.0e-5f) << c.name;
    EXPECT_EQ (velmor::ui::formatSourceRangePercent (r), c.text) << c.name;
    EXPECT_TRUE (r.note.isNotEmpty()) << c.name;
}

// A level of 101 lies outside -100..100 and means the older amount applies. With amount 50 and
// velocity 50, ENV 2 runs from 0.5 to 0.5 + 0.5 = 1. ENV 1 reaches 0.8 + 0.6 = 1.4 and is clamped
// to 1. ENV 6 goes from -0.3 to -0.3 - 0.5 = -0.8, and the ends are then put in ascending order. A
// point count of 0 means two points, so the 90 in MSEG 3's third point must not raise the maximum
// above 0.3.
INSTANTIATE_TEST_SUITE_P (
    Sources,
    SourceRangeTable,
    ::testing::Values (
        RangeCase{ "ENV 2 falls back to its amount and is unipolar",
                   env2,
                   { { "env2LevelV47", 101 }, { "env2Amount", 50 }, { "env2Velocity", 50 } },
                   0.5f,
                   1.0f,
                   "50..100%" },
        RangeCase{ "ENV 2 with a signed level is bipolar",
                   env2,
                   { { "env2LevelV47", -40 }, { "env2Velocity", 0 } },
                   -0.4f,
                   -0.4f,
                   "-40%" },
        RangeCase{ "ENV 1 clamps its loud end",
                   env1,
                   { { "ampEnvLevelV47", 101 }, { "ampEnvAmount", 80 }, { "velocityAmount", 60 } },
                   0.8f,
                   1.0f,
                   "80..100%" },
        RangeCase{ "ENV 6 is bipolar on its amount too",
                   env6,
                   { { "env6Amount", -30 }, { "env6Velocity", -50 } },
                   -0.8f,
                   -0.3f,
                   "-80..-30%" },
        RangeCase{ "a bipolar envelope at -100",
                   env2,
                   { { "env2LevelV47", -100 }, { "env2Velocity", 0 } },
                   -1.0f,
                   -1.0f,
                   "-100%" },
        RangeCase{ "fixed velocity puts both ends at its value",
                   env2,
                   { { "env2LevelV47", 101 },
                     { "env2Amount", 50 },
                     { "env2Velocity", 50 },
                     { "fixedVelocityEnabled", 1 },
                     { "fixedVelocityLevel", 127 } },
                   1.0f,
                   1.0f,
                   "100%" },
        RangeCase{ "a bipolar LFO", lfo1, { { "lfo1LevelV47", 70 }, { "lfo1Polarity", 0 } }, -0.7f, 0.7f, "-70..70%" },
        RangeCase{ "a unipolar LFO", lfo1, { { "lfo1LevelV47", 70 }, { "lfo1Polarity", 1 } }, 0.0f, 0.7f, "0..70%" },
        RangeCase{ "a unipolar LFO at a negative level",
                   lfo1,
                   { { "lfo1LevelV47", -70 }, { "lfo1Polarity", 1 } },
                   -0.7f,
                   0.0f,
                   "-70..0%" },
        RangeCase{ "LFO 5 falls back to its newer amount",
                   lfo5,
                   { { "lfo5LevelV47", 101 }, { "lfo5AmountV6", 25 }, { "lfo5PolarityV7", 0 } },
                   -0.25f,
                   0.25f,
                   "-25..25%" },
        RangeCase{ "MSEG 3 reads only its first two points",
                   mseg3,
                   { { "mseg3PointCount", 0 },
                     { "mseg3Polarity", 0 },
                     { "mseg3Point1", 30 },
                     { "mseg3Point2", -20 },
                     { "mseg3Point3", 90 } },
                   -0.2f,
                   0.3f,
                   "-20..30%" },
        RangeCase{
            "a unipolar MSEG maps -100 to 0",
            mseg3,
            { { "mseg3PointCount", 0 }, { "mseg3Polarity", 1 }, { "mseg3Point1", -100 }, { "mseg3Point2", 100 } },
            0.0f,
            1.0f,
            "0..100%" }));

TEST_F (SourceRangeTest, FixedVelocityBetweenTheEndsIsOneNumber)
{
    set ("env2LevelV47", 101);
    set ("env2Amount", 50);
    set ("env2Velocity", 50);
    set ("fixedVelocityEnabled", 1);
    set ("fixedVelocityLevel", 64);
    const auto r = range (env2);
    // The velocity share is scaled by 64 / 127, giving about 0.752 for both ends. Equal ends are
    // written as one number, hence no ".." in the text.
    const float expected = 0.5f + 0.5f * 64.0f / 127.0f;
    EXPECT_NEAR (r.minimum, expected, 1.0e-5f);
    EXPECT_NEAR (r.maximum, expected, 1.0e-5f);
    EXPECT_FALSE (velmor::ui::formatSourceRangePercent (r).contains (".."));
}

TEST_F (SourceRangeTest, OtherSourcesHaveNoRange)
{
    // Covers unset, performance and macro sources as well as a negative number, which must be
    // answered with an empty result rather than used as an index.
    for (const int source : { 0, modWheel, macro1, 5, 57, -1 })
    {
        const auto r = range (source);
        EXPECT_FALSE (r.valid) << source;
        EXPECT_TRUE (r.note.isEmpty()) << source;
        EXPECT_EQ (r.minimum, 0.0f);
    }
}

TEST_F (SourceRangeTest, TheEffectiveFrameSeenFromAComponentWins)
{
    set ("lfo1LevelV47", 70);
    set ("lfo1Polarity", 0);
    // The child is declared last and so destroyed first, while its parent still exists.
    juce::Component parent, child;
    parent.addChildComponent (child);
    // The object is reference counted, and the var created below takes shared ownership, so it
    // must not be deleted by hand.
    auto* frame = new juce::DynamicObject();
    frame->setProperty ("lfo1LevelV47", 40.0);
    parent.getProperties().set ("velmorEffectiveFrame", juce::var (frame));
    // The frame hangs on the parent but the child is passed in, so the search has to climb the
    // component tree. The frame's level of 40 then beats the stored 70, while the call without a
    // component still gives 0.7.
    const auto r = velmor::ui::modulationSourceOutputRange (tree(), lfo1, &child);
    EXPECT_NEAR (r.maximum, 0.4f, 1.0e-5f);
    EXPECT_NEAR (velmor::ui::modulationSourceOutputRange (tree(), lfo1, nullptr).maximum, 0.7f, 1.0e-5f);
}

TEST (SourceRangeText, WholePercentagesCarryNoDecimalPoint)
{
    using R = velmor::ui::ModulationSourceRange;
    EXPECT_EQ (velmor::ui::formatSourceRangePercent (R{ true, 0.0f, 1.0f, {} }), "0..100%");
    EXPECT_EQ (velmor::ui::formatSourceRangePercent (R{ true, -0.5f, 0.8f, {} }), "-50..80%");
    // These ends differ by only 0.005 percentage points, so they are merged into a single number,
    // taken from the maximum and written with up to three decimals.
    EXPECT_EQ (velmor::ui::formatSourceRangePercent (R{ true, 0.25f, 0.25005f, {} }), "25.005%");
    EXPECT_EQ (velmor::ui::formatSourceRangePercent (R{ true, 0.125f, 0.5f, {} }), "12.5..50%");
}

TEST_F (SourceRangeTest, MatrixRowsShowTheSourceRangeAndItsNote)
{
    // Both routes share a destination and an amount, so differences between the two rows come from
    // the source alone.
    route (0, env2, filter1Cutoff, 40.0f);
    route (1, modWheel, filter1Cutoff, 40.0f);
    // With fixed velocity on, the envelope would collapse to one value and the row would not show
    // 50..100%.
    set ("fixedVelocityEnabled", 0);
    set ("env2LevelV47", 101);
    set ("env2Amount", 50);
    set ("env2Velocity", 50);
    auto& e = openEditor();
    e.showPage (3);
    e.showModulationView (2);
    e.refreshModulationMatrixBank();
    auto& row = e.getModulationPageControls()->rows[0];
    EXPECT_EQ (row.status.getText(), "Poly / Src 50..100%") << "an envelope runs per voice";
    // The expected note is fetched from the range function instead of being spelled out, so its
    // wording can change without breaking the tooltip checks.
    const auto note = velmor::ui::modulationSourceOutputRange (tree(), env2, nullptr).note;
    EXPECT_TRUE (row.number.getTooltip().contains ("\nSource range: 50..100%.\n" + note));
    EXPECT_TRUE (row.amount.getTooltip().endsWith ("\n" + note));
    auto& wheelRow = e.getModulationPageControls()->rows[1];
    EXPECT_EQ (wheelRow.status.getText(), "Global") << "the mod wheel has no range to show";
    // The note is added after a line break, so a tooltip without one shows that nothing was
    // appended for a source that has no range.
    EXPECT_FALSE (wheelRow.amount.getTooltip().contains ("\n"));
}
} // namespace
