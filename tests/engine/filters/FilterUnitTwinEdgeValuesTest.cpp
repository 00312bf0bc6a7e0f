/*
 * Checks that sharing one sample between two filter channels never changes a bit of the result.
 * Each table row describes a channel pair, and four units are built from it: a leader and a
 * follower that may share work, and one reference for each that runs every sample by itself. The
 * same input goes through the pair and the references, and after each sample the outputs and
 * states are compared as bit patterns. The shared verdict may go either way for rows that edit
 * states, while rows without state edits must share at least once.
 */
#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Twins against channels run apart, through the values where a float
// comparison and a bit comparison part: signed zeros, subnormals, infinities
// and NaNs, as inputs and as states. Whatever the twin verdict, the leader
// and the follower must end up bit for bit where their own samples take them.

namespace
{

using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;
constexpr float inf = std::numeric_limits<float>::infinity();
// For floating types min() is the smallest positive normal, about 1.18e-38, not the most negative
// value. Multiplying it by a coefficient below one gives a subnormal.
constexpr float smallestNormal = std::numeric_limits<float>::min();

// Comparing floats directly would accept -0 for +0 and reject a NaN against an identical NaN. As
// integers, 0x80000000 and 0x00000000 differ, and equal NaN patterns match.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

float nanWithBits (uint32_t bits)
{
    return std::bit_cast<float> (bits);
}

using UnitEdit = std::function<void (FilterUnit&)>;

// An aggregate, so the table rows fill it by position. Only setup has a default initialiser, and
// rows without a special path leave it out.
struct EdgeCase
{
    const char* label;
    int model;
    int mode;
    float drive;
    int driveStyle;
    UnitEdit leaderStates;   ///< written on the leader and its reference; may be empty
    UnitEdit followerStates; ///< written on the follower and its reference; may be empty
    UnitEdit setup = {};     ///< the channel's path besides its model and mode; may be empty
};

// Returns a closure holding its own copy of the value, so one table entry can be applied to
// several units. markChanged has to follow a direct write to the states, because a twin verdict
// can be reused for as long as neither channel counts as written.
UnitEdit postFilterStates (float value)
{
    return [value] (FilterUnit& u)
    {
        u.postFilterA.ic1eq = value;
        u.postFilterA.ic2eq = value;
        u.postFilterB.ic1eq = value;
        u.postFilterB.ic2eq = value;
        u.markChanged();
    };
}

UnitEdit changeOverOffset (float value)
{
    return [value] (FilterUnit& u)
    {
        u.changeOverOffset = value;
        u.markChanged();
    };
}

UnitEdit dryMix (float current)
{
    return [current] (FilterUnit& u)
    {
        u.dryCurrent = current;
        u.markChanged();
    };
}

UnitEdit ladderStates (float value)
{
    return [value] (FilterUnit& u)
    {
        u.ladderStates.fill (value);
        u.ladderSaturations.fill (value);
        u.markChanged();
    };
}

/** A stage of the clean model switched on. */
UnitEdit stage (velmor::FilterStageSwitch which, int cascadeOrder = 2)
{
    // The order is written before the stage is switched on, so the stage never starts with the
    // previous order. Rows that enable another stage just take the default of 2.
    return [which, cascadeOrder] (FilterUnit& u)
    {
        u.cascadeOrder = cascadeOrder;
        u.setStageEnabled (which, true);
    };
}

/** The circuit controls P1 and P2 and the second section (24 dB). */
UnitEdit circuitControls (float p1, float p2, bool steep)
{
    // The raw controls are plain fields, and unitFor has already computed coefficients by the time
    // this edit runs. The closing updateCoefficients is what brings the new controls and the
    // second stage into them.
    return [p1, p2, steep] (FilterUnit& u)
    {
        u.circuitModel.rawControls = { p1, p2 };
        u.setSecondStage (steep);
        u.updateCoefficients();
    };
}

/** A value written into the circuit record's ladder states, as a restored state might leave them. */
UnitEdit circuitStates (double value)
{
    // These states are doubles, so -0.0 and NaN are passed at that width. Besides the whole state
    // array, only the first section's bandState is written.
    return [value] (FilterUnit& u)
    {
        u.circuitModel.states.fill (value);
        u.circuitModel.sections[0].bandState = value;
        u.markChanged();
    };
}

UnitEdit voltageLadderStates (double value)
{
    // The row that passes 1.0e-310 relies on the double parameter: the value is below the smallest
    // normal double, about 2.2e-308, and would become zero as a float.
    return [value] (FilterUnit& u)
    {
        u.voltageLadder.states.fill (value);
        u.voltageLadder.dcTracker = value;
        u.markChanged();
    };
}

UnitEdit biquadStageStates (double value)
{
    return [value] (FilterUnit& u)
    {
        u.responseBiquad.states.fill (value);
        u.responseBiquad.previousOutput = value;
        u.markChanged();
    };
}

const std::vector<EdgeCase>& edgeCases()
{
    // Built on the first call, so it is ready whenever the suite's registration asks for its size.
    // Each row reads label, model, mode, drive, drive style, leader edit, follower edit, setup. An
    // empty {} leaves the states as built, which is why setup rows carry two of them first. The
    // float 1.0e-40f is subnormal, and the two-NaN row uses patterns that differ only in the sign
    // bit.
    static const std::vector<EdgeCase> cases{
        { "clean low-pass, fresh states", 0, 0, 1.0f, 2, {}, {} },
        { "clean high-pass, hot drive, fresh states", 0, 1, 5.0f, 1, {}, {} },
        { "clean low-pass, the follower's post filter states -0", 0, 0, 1.0f, 2, {}, postFilterStates (-0.0f) },
        { "clean low-pass, both post filter states -0",
          0,
          0,
          1.0f,
          2,
          postFilterStates (-0.0f),
          postFilterStates (-0.0f) },
        { "clean low-pass, the follower's change-over offset -0", 0, 0, 1.0f, 2, {}, changeOverOffset (-0.0f) },
        { "clean low-pass, the leader's change-over offset -0", 0, 0, 1.0f, 2, changeOverOffset (-0.0f), {} },
        { "clean low-pass, the follower's dry mix -0", 0, 0, 1.0f, 2, {}, dryMix (-0.0f) },
        { "clean low-pass, both states subnormal",
          0,
          0,
          1.0f,
          2,
          postFilterStates (1.0e-40f),
          postFilterStates (1.0e-40f) },
        { "clean low-pass, both states infinite", 0, 0, 1.0f, 2, postFilterStates (inf), postFilterStates (inf) },
        { "clean low-pass, both states the same NaN",
          0,
          0,
          1.0f,
          2,
          postFilterStates (nanWithBits (0x7fc00001u)),
          postFilterStates (nanWithBits (0x7fc00001u)) },
        { "clean low-pass, states of two different NaNs",
          0,
          0,
          1.0f,
          2,
          postFilterStates (nanWithBits (0x7fc00000u)),
          postFilterStates (nanWithBits (0xffc00000u)) },
        { "plain ladder, fresh states", 1, 0, 2.0f, 2, {}, {} },
        { "plain ladder, the follower's states -0", 1, 0, 1.0f, 2, {}, ladderStates (-0.0f) },
        { "State Variable, fresh states", 4, 0, 2.0f, 2, {}, {} },
        { "State Variable, 24 dB band-pass", 4, 2, 1.0f, 1, {}, {}, circuitControls (0.0f, 0.0f, true) },
        { "State Variable, the follower's states -0", 4, 0, 1.0f, 2, {}, circuitStates (-0.0) },
        { "State Variable, the follower's states hold a tail", 4, 0, 1.0f, 2, {}, circuitStates (0.25) },
        { "Cinder, the follower's states hold a tail", 9, 0, 1.0f, 2, {}, circuitStates (0.25) },
        { "Voltage LP, fresh states", 6, 0, 3.0f, 2, {}, {} },
        { "Voltage LP, the follower's states subnormal", 6, 0, 1.0f, 2, {}, voltageLadderStates (1.0e-310) },
        { "Palisade, fresh states", 7, 0, 1.0f, 2, {}, {}, circuitControls (0.4f, 0.3f, false) },
        { "Contour, fresh states", 8, 0, 2.0f, 3, {}, {}, circuitControls (0.8f, 0.5f, false) },
        { "Cinder, both states NaN", 9, 0, 1.0f, 2, circuitStates (std::nan ("")), circuitStates (std::nan ("")) },
        { "Cinder, the leader's states -0", 9, 0, 1.0f, 2, circuitStates (-0.0), {} },
        { "Compass, fresh states", 10, 1, 1.0f, 0, {}, {}, circuitControls (0.2f, 0.9f, false) },
        { "Prism, both clippers on", 11, 0, 1.0f, 2, {}, {}, circuitControls (0.7f, 0.6f, true) },
        { "clean model, steep split", 0, 0, 1.0f, 2, {}, {}, [] (FilterUnit& u) { u.setSteepSplit (true, 0.5f); } },
        { "clean model, tabled stage", 0, 2, 2.0f, 2, {}, {}, stage (velmor::FilterStageSwitch::tabledStage) },
        { "clean model, default stage", 0, 0, 1.0f, 2, {}, {}, stage (velmor::FilterStageSwitch::responseBiquad) },
        { "clean model, default stage, the follower's states -0",
          0,
          0,
          1.0f,
          2,
          {},
          biquadStageStates (-0.0),
          stage (velmor::FilterStageSwitch::responseBiquad) },
        { "clean model, default stage, the follower's states hold a tail",
          0,
          0,
          1.0f,
          2,
          {},
          biquadStageStates (0.25),
          stage (velmor::FilterStageSwitch::responseBiquad) },
        { "clean model, cascade of order 3",
          0,
          0,
          1.0f,
          2,
          {},
          {},
          stage (velmor::FilterStageSwitch::responseCascade, 3) },
    };
    return cases;
}

// Called twice with the same edit to get a channel and its reference in the same condition. The
// states go in last, so no setter here can overwrite them, and the cutoff comes after setup so
// that it applies to the final path.
std::unique_ptr<FilterUnit> unitFor (const EdgeCase& c, const UnitEdit& states)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (c.model);
    unit->setMode (c.mode);
    unit->updateCoefficients();
    // Calling an empty std::function throws std::bad_function_call, so both optional edits are
    // tested first.
    if (c.setup)
        c.setup (*unit);
    unit->setCutoffAndResonance (10.0f, 0.3f); // the lowest cutoff: the smallest coefficients
    if (states)
        states (*unit);
    return unit;
}

/** Inputs through every kind of float, the smallest normals (whose filtered
    parts underflow) among them. */
float inputAt (int n)
{
    // The NaNs cover both signs and a signalling pattern (0x7f800001, quiet bit clear). 3.0e38f is
    // finite but close to the float maximum of about 3.4e38, so merely doubling it overflows to
    // infinity.
    static const std::vector<float> inputs{ 0.5f,
                                            -0.0f,
                                            0.0f,
                                            smallestNormal,
                                            -smallestNormal,
                                            1.0e-40f,
                                            -1.0e-40f,
                                            inf,
                                            -inf,
                                            nanWithBits (0x7fc00000u),
                                            nanWithBits (0xffc00000u),
                                            nanWithBits (0x7f800001u),
                                            3.0e38f,
                                            -0.25f,
                                            smallestNormal };
    // The list repeats every 15 samples: sample 7 and sample 22 both give +infinity.
    return inputs[static_cast<size_t> (n) % inputs.size()];
}

// Uses EXPECT throughout, so one call reports every field that differs rather than only the first.
// The record comparison runs only when the first unit has a record path; for the others the field
// checks above it are the whole test.
void expectSameBits (const FilterUnit& a, const FilterUnit& b, const std::string& label)
{
    EXPECT_EQ (a.hasOutput, b.hasOutput) << label;
    EXPECT_EQ (a.changeOverPending, b.changeOverPending) << label;
    EXPECT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << label;
    EXPECT_EQ (bitsOf (a.dryCurrent), bitsOf (b.dryCurrent)) << label;
    EXPECT_EQ (bitsOf (a.changeOverOffset), bitsOf (b.changeOverOffset)) << label;
    EXPECT_EQ (bitsOf (a.postFilterA.ic1eq), bitsOf (b.postFilterA.ic1eq)) << label;
    EXPECT_EQ (bitsOf (a.postFilterA.ic2eq), bitsOf (b.postFilterA.ic2eq)) << label;
    EXPECT_EQ (bitsOf (a.postFilterB.ic1eq), bitsOf (b.postFilterB.ic1eq)) << label;
    EXPECT_EQ (bitsOf (a.postFilterB.ic2eq), bitsOf (b.postFilterB.ic2eq)) << label;
    for (size_t i = 0; i < a.ladderStates.size(); ++i)
        EXPECT_EQ (bitsOf (a.ladderStates[i]), bitsOf (b.ladderStates[i])) << label << " ladder state " << i;
    for (size_t i = 0; i < a.ladderSaturations.size(); ++i)
        EXPECT_EQ (bitsOf (a.ladderSaturations[i]), bitsOf (b.ladderSaturations[i]))
            << label << " ladder saturation " << i;
    // A record path's whole record, bit for bit (with the settings around it).
    EXPECT_TRUE (a.recordPath() == velmor::FilterRecordPath::none || a.isRecordTwinOf (b)) << label << " record";
}

// The parameter is a zero-based row index into edgeCases(), not the row itself.
class FilterUnitTwinEdgeValues : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterUnitTwinEdgeValues, TwinsEndWhereTheirOwnSamplesTakeThem)
{
    const auto& c = edgeCases()[GetParam()];
    // The test name carries only a number, so the label is added to each failure message here.
    SCOPED_TRACE (c.label);
    auto leader = unitFor (c, c.leaderStates);
    auto follower = unitFor (c, c.followerStates);
    auto leaderAlone = unitFor (c, c.leaderStates);
    auto followerAlone = unitFor (c, c.followerStates);

    // Every input kind on its own at first (one state check each), then on
    // states that have moved.
    int shared = 0;
    // 90 samples are six passes through the 15 inputs, so each value meets both early and later
    // states. A row with a state edit on either side may end with a shared count of zero.
    for (int n = 0; n < 90; ++n)
    {
        const float x = inputAt (n);
        const std::string label = "sample " + std::to_string (n);
        float leaderOutput = 0.0f;
        float followerOutput = 0.0f;
        // On true the sample is already done for both channels, so calling processSample as well
        // would advance them twice; the one output stands for both. On false neither has run yet,
        // and each processes the same input itself.
        if (follower->followsTwin (*leader, x, c.drive, c.driveStyle, followerOutput))
        {
            leaderOutput = followerOutput;
            ++shared;
        }
        else
        {
            leaderOutput = leader->processSample (x, c.drive, c.driveStyle);
            followerOutput = follower->processSample (x, c.drive, c.driveStyle);
        }
        // The reference advances inside this assertion, and the macro evaluates its argument once.
        // Taking the check out would leave the reference a sample behind the channel it is
        // compared with.
        ASSERT_EQ (bitsOf (leaderOutput), bitsOf (leaderAlone->processSample (x, c.drive, c.driveStyle))) << label;
        ASSERT_EQ (bitsOf (followerOutput), bitsOf (followerAlone->processSample (x, c.drive, c.driveStyle))) << label;
        expectSameBits (*leader, *leaderAlone, "leader, " + label);
        expectSameBits (*follower, *followerAlone, "follower, " + label);
        // EXPECT failures do not stop the loop. Returning at the first bad sample keeps one
        // divergence from being reported again for every sample after it.
        if (::testing::Test::HasFailure())
            return;
    }
    // Channels built alike are twins: some samples must have been shared.
    if (!c.leaderStates && !c.followerStates)
        EXPECT_GT (shared, 0);
}

// The range excludes its end, so a new row is picked up without a change here, though inserting
// one midway renumbers those after it. Names are plain indices because the labels contain spaces
// and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P (Cases,
                          FilterUnitTwinEdgeValues,
                          ::testing::Range<size_t> (0, edgeCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
