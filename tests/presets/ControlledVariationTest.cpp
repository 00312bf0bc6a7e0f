// The seeded computation of Controlled Random and Controlled Mutate, and the
// manager's step around it: the level rescue, the undo step and the status.

#include "PresetManagerFixture.h"

#include "presets/ControlledVariation.h"

#include <cmath>
#include <limits>

namespace
{

using velmor::VariationControl;
using velmor::VariationControlKind;
using velmor::VariationOptions;

// Builds one input for the computation. The index is the key by which a change is matched back to
// its control, and the section decides which lock holds it.
VariationControl control (uint64_t index, VariationControlKind kind, float current, float minimum, float maximum)
{
    VariationControl c;
    c.index = index;
    c.kind = kind;
    c.current = current;
    c.minimum = minimum;
    c.maximum = maximum;
    // Sections follow the kinds: sources 0, filters 1, LFO 2, FX 3, envelopes 5.
    switch (kind)
    {
        case VariationControlKind::cutoff:
        case VariationControlKind::resonance:
        case VariationControlKind::drive:
            c.section = 1;
            break;
        case VariationControlKind::lfoRate:
            c.section = 2;
            break;
        case VariationControlKind::fxMix:
            c.section = 3;
            break;
        case VariationControlKind::decay:
        case VariationControlKind::release:
            c.section = 5;
            break;
        // Kinds not named above, wave among them, count as sources, so a new kind lands in section
        // 0 until it gets its own case.
        default:
            c.section = 0;
    }
    return c;
}

/** One control of every kind, each far inside a wide range so that no move is clamped. */
std::vector<VariationControl> everyKind()
{
    std::vector<VariationControl> controls;
    // A value's position here is the numeric value of its kind, through the cast in the loop.
    // Reordering the enum without this array would silently give a control the start value of
    // another kind.
    const float currents[] = { 50.0f, 10.0f, 50.0f, 5.0f, 20.0f, 1000.0f, 40.0f, 6.0f, 2.0f, 40.0f, 400.0f, 600.0f };
    for (int k = 0; k < 12; ++k)
        controls.push_back (control ((uint64_t) k, (VariationControlKind) k, currents[k], -100000.0f, 100000.0f));
    return controls;
}

// Keys the changes by control index, so that results can be compared without relying on their
// order and an unmoved control shows as a missing key. If an index came twice, the later value
// would win.
std::map<uint64_t, float> asMap (const std::vector<velmor::VariationChange>& changes)
{
    std::map<uint64_t, float> values;
    for (const auto& c : changes)
        values[c.index] = c.value;
    return values;
}

// These kinds move by a ratio, so their distance is measured as log2 of new over old, in octaves.
// The others are measured by plain difference.
bool isMultiplicative (VariationControlKind kind)
{
    return kind == VariationControlKind::cutoff || kind == VariationControlKind::lfoRate ||
           kind == VariationControlKind::decay || kind == VariationControlKind::release;
}

TEST (ControlledVariation, TheSeedPicksTheStyleAndEachControlsDraw)
{
    // Worked by hand from the generator: seed 0 picks style 1 (wave target 81)
    // and gives the first control g = -0.4672954; seed 12345 picks style 3
    // (target 45) and g = 0.9989204.
    const std::vector<VariationControl> wave{ control (0, VariationControlKind::wave, 50.0f, 0.0f, 100.0f) };
    VariationOptions options;
    options.amount = 1.0f;

    options.seed = 0;
    auto changes = velmor::computeControlledVariation (wave, options);
    ASSERT_EQ (changes.size(), 1u);
    // At full amount the wave value is target + 14 * g: 81 - 6.5421 = 74.4579 for seed 0, and 45 +
    // 13.9849 = 58.9849 for seed 12345.
    EXPECT_NEAR (changes[0].value, 81.0f + 14.0f * -0.4672954f, 1.0e-3f);

    options.seed = 12345;
    changes = velmor::computeControlledVariation (wave, options);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_NEAR (changes[0].value, 45.0f + 14.0f * 0.9989204f, 1.0e-3f);

    // Half the amount goes half the way.
    options.amount = 0.5f;
    changes = velmor::computeControlledVariation (wave, options);
    ASSERT_EQ (changes.size(), 1u);
    // The full move from 50 is 8.9849, so half of it ends near 54.4924. The amount scales the
    // distance and leaves the style and the draw of the seed as they were.
    EXPECT_NEAR (changes[0].value, 50.0f + 0.5f * (45.0f + 14.0f * 0.9989204f - 50.0f), 1.0e-3f);
}

TEST (ControlledVariation, TheSameSeedAndSoundGiveTheSameValuesAndOtherSeedsOthers)
{
    VariationOptions options;
    options.amount = 0.8f;
    const auto controls = everyKind();
    const auto first = asMap (velmor::computeControlledVariation (controls, options));
    const auto again = asMap (velmor::computeControlledVariation (controls, options));
    // Compared without a tolerance. A generator that carried state from one call into the next
    // would fail here.
    EXPECT_EQ (first, again);
    // Two empty maps would also be equal, so this makes sure that each control really got a value.
    EXPECT_EQ (first.size(), controls.size());

    options.seed = 1;
    EXPECT_NE (asMap (velmor::computeControlledVariation (controls, options)), first);
}

TEST (ControlledVariation, MutateMovesAThirdOfRandomizesWayExceptCutoffs)
{
    const auto controls = everyKind();

    for (const uint32_t seed : { 0u, 7u, 99999u })
    {
        VariationOptions options;
        options.seed = seed;
        options.amount = 1.0f;
        const auto randomised = asMap (velmor::computeControlledVariation (controls, options));
        options.randomise = false;
        const auto mutated = asMap (velmor::computeControlledVariation (controls, options));

        for (const auto& c : controls)
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << " kind " << (int) c.kind);
            // Randomize gives cutoffs a band of their own, tested below, so the 0.32 relation is
            // not expected of them.
            if (c.kind == VariationControlKind::cutoff)
                continue;
            // These two must stop the test, because at() below throws when the index is absent.
            ASSERT_EQ (randomised.count (c.index), 1u);
            ASSERT_EQ (mutated.count (c.index), 1u);

            // Both runs share the seed, so just the size of the move differs. An additive control
            // that Randomize takes from 50 to 75 goes to 58 under Mutate; a multiplicative one
            // that Randomize doubles rises by 0.32 octave, a factor of about 1.248.
            if (isMultiplicative (c.kind))
                EXPECT_NEAR (std::log2 (mutated.at (c.index) / c.current),
                             0.32 * std::log2 (randomised.at (c.index) / c.current),
                             1.0e-4);
            else
                EXPECT_NEAR (mutated.at (c.index) - c.current, 0.32f * (randomised.at (c.index) - c.current), 1.0e-3f);
        }
    }
}

TEST (ControlledVariation, RandomizedCutoffsLandBetween650And18000Hz)
{
    // The start of 20000 Hz lies above the expected band, so a control left alone would fail. The
    // control's own limits are wider than the band, so clamping to them cannot be what keeps the
    // results inside.
    const std::vector<VariationControl> cutoff{ control (0, VariationControlKind::cutoff, 20000.0f, 20.0f, 20000.0f) };

    for (uint32_t seed = 0; seed < 200; ++seed)
    {
        VariationOptions options;
        options.seed = seed;
        options.amount = 1.0f;
        const auto changes = velmor::computeControlledVariation (cutoff, options);
        ASSERT_EQ (changes.size(), 1u) << seed;
        // The factors leave room for float rounding: the accepted band is 649.935 to 18001.8 Hz.
        EXPECT_GE (changes[0].value, 650.0f * 0.9999f) << seed;
        EXPECT_LE (changes[0].value, 18000.0f * 1.0001f) << seed;
    }
}

TEST (ControlledVariation, ALockedSectionKeepsItsValuesAndStillConsumesItsDraws)
{
    const auto controls = everyKind();
    VariationOptions options;
    options.seed = 4242;
    options.amount = 1.0f;
    const auto open = asMap (velmor::computeControlledVariation (controls, options));

    // Lock flags are indexed by the section numbers that control() assigns, so this holds cutoff,
    // resonance and drive.
    options.locks[1] = true; // the filters
    const auto locked = asMap (velmor::computeControlledVariation (controls, options));

    for (const auto& c : controls)
    {
        // Locked controls are left out of the result instead of being reported with their old
        // value. The others must match exactly, because a locked control still takes its numbers
        // from the generator. If it skipped them, later controls would receive other draws and a
        // lock would alter unrelated sounds.
        if (c.section == 1)
            EXPECT_EQ (locked.count (c.index), 0u) << (int) c.kind;
        else
            EXPECT_EQ (locked.at (c.index), open.at (c.index)) << (int) c.kind;
    }
}

TEST (ControlledVariation, NoAmountOrAnUnreadableValueMovesNothing)
{
    auto controls = everyKind();
    VariationOptions options;

    // NaN fails every ordered comparison, so a test such as amount <= 0 alone would let it
    // through. It has to count as no amount.
    for (const float amount : { 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        options.amount = amount;
        EXPECT_TRUE (velmor::computeControlledVariation (controls, options).empty()) << amount;
    }

    // The input is a percentage: 250 is held at 1, but infinity counts as unreadable and gives 0
    // instead of the upper limit.
    EXPECT_EQ (velmor::variationAmountFraction (250.0f), 1.0f);
    EXPECT_EQ (velmor::variationAmountFraction (std::numeric_limits<float>::infinity()), 0.0f);

    options.amount = 1.0f;
    controls[0].current = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (asMap (velmor::computeControlledVariation (controls, options)).count (0), 0u);
}

//==============================================================================
using ControlledVariationStep = velmor::test::PresetManagerFixture;

TEST_F (ControlledVariationStep, QuietSourcesAreLiftedSoTheLoudestSitsAt15dBBelowFullScaleAsOneUndoStep)
{
    // The gain of the first oscillator has an id outside the numbered pattern, hence a list
    // instead of a built string.
    const char* gains[] = { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" };
    for (int s = 0; s < 4; ++s)
    {
        setPlain ("osc" + juce::String (s + 1) + "Enabled", 1.0f);
        // The third source starts 6 dB below the others, so that a common lift can be told from
        // setting each source to the target.
        setPlain (gains[s], s == 2 ? -36.0f : -30.0f);
    }
    // copyState flushes the parameter values into the tree. Clearing the history after that keeps
    // these setup writes out of it, so the canUndo checks below see just the variation.
    processor->getParameterTree().copyState();
    undo().clearUndoHistory();

    const std::array<bool, 6> noLocks{};
    // The manager takes the amount as a percentage, so 100 here corresponds to 1.0 in
    // VariationOptions.
    const auto changed = manager().applyControlledVariation (77, 100.0f, true, noLocks);
    EXPECT_GT (changed, 0);
    EXPECT_NEAR (plain ("oscillatorGain"), -15.0f, 0.05f);
    EXPECT_NEAR (plain ("osc2Gain"), -15.0f, 0.05f);
    // The loudest source needs +15 dB to get from -30 to -15. The same +15 takes this one from -36
    // to -21, so the balance between the sources stays.
    EXPECT_NEAR (plain ("osc3Gain"), -21.0f, 0.05f);
    EXPECT_TRUE (manager().getStatus().startsWith ("Randomized "));
    EXPECT_TRUE (manager().getStatus().endsWith (" wavetable selections (seed 77)."));
    EXPECT_TRUE (manager().getStatus().contains (" sound controls and "));

    // One named step; undoing it restores the levels.
    EXPECT_TRUE (undo().canUndo());
    undo().undo();
    EXPECT_NEAR (plain ("oscillatorGain"), -30.0f, 0.05f);
    EXPECT_NEAR (plain ("osc3Gain"), -36.0f, 0.05f);
    // One undo empties the history, which shows that the lift and the other changes share a single
    // step.
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (ControlledVariationStep, TheUndoStepIsNamedByTheMode)
{
    const std::array<bool, 6> noLocks{};
    // The change must be real, since a run that changes nothing leaves no undo step to read a name
    // from.
    ASSERT_GT (manager().applyControlledVariation (5, 60.0f, false, noLocks), 0);
    EXPECT_EQ (undo().getUndoDescription(), "Controlled Mutate");
    EXPECT_TRUE (manager().getStatus().startsWith ("Mutated "));
    ASSERT_GT (manager().applyControlledVariation (5, 60.0f, true, noLocks), 0);
    EXPECT_EQ (undo().getUndoDescription(), "Controlled Random");
}

TEST_F (ControlledVariationStep, NoAmountMakesNoChangeAndNoUndoStep)
{
    setPlain ("oscillatorGain", -30.0f);
    processor->getParameterTree().copyState();
    undo().clearUndoHistory();
    const std::array<bool, 6> noLocks{};

    for (const float amount : { 0.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        EXPECT_EQ (manager().applyControlledVariation (3, amount, true, noLocks), 0);
        // The text says mutation even though true selects Randomize; both refused amounts give
        // this one message.
        EXPECT_EQ (manager().getStatus(), "Controlled mutation made no changes.");
        EXPECT_FALSE (undo().canUndo());
        EXPECT_NEAR (plain ("oscillatorGain"), -30.0f, 0.05f);
    }

    // With the oscillators locked the quiet source is not lifted.
    std::array<bool, 6> oscillatorsLocked{};
    // Slot 0 is the section of the sources. The other sections stay open and may still change, so
    // the count returned is not checked.
    oscillatorsLocked[0] = true;
    manager().applyControlledVariation (3, 100.0f, true, oscillatorsLocked);
    EXPECT_NEAR (plain ("oscillatorGain"), -30.0f, 0.05f);
}

} // namespace
