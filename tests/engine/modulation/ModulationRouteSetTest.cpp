/*
 * Compiles modulation routes into a ModulationRouteSet and checks what they add to the offset
 * slots. The tests edit a route table, call compile(), fill in the source values and then evaluate
 * all block routes, the voice slots, the parameter routes or a single route. The smoothing state
 * lives in the set and carries over from one evaluation to the next, so the order and the number
 * of calls affect the results. Further tests cover the helpers that need no compiled routes:
 * transfer shapes, slot and destination decoding, vector gains and source lookup.
 */
#include "engine/modulation/ModulationRouteSet.h"
#include "engine/modulation/VectorEqualPowerGains.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

using namespace velmor;

// LFO rate slots follow one another, so rate targets 1, 2 and 3 land in slots 72, 73 and 74.
constexpr int lfo3RateSlot = 74;
// A destination id and the slot it writes to are different numbers: destination 3 adds to slot 4.
constexpr int filter1CutoffDestination = 3;
constexpr int filter1CutoffSlot = 4;
constexpr int fxSlot1Mix = 3; ///< FX destination: slot 1, control 2

// Fills in the minimum for an active route. All other fields keep their defaults, so a test sets
// only what it is about.
ModRoute makeRoute (int32_t source, int32_t destination, float amount)
{
    ModRoute route;
    route.enabled = true;
    route.source = source;
    route.destination = destination;
    route.amount = amount;
    return route;
}

/** A set on the heap (it is large) with its routes kept beside it. */
struct RouteSetFixture : testing::Test
{
    std::unique_ptr<ModulationRouteSet> set = std::make_unique<ModulationRouteSet>();
    // Editing these routes has no effect on the set until compile() hands them over.
    ModulationRouteSet::Routes routes{};
    ModSources sources{};
    std::unique_ptr<ModOffsetBlock> offsets = std::make_unique<ModOffsetBlock>();

    void compile() { set->compile (routes); }

    const ModOffsetBlock& evaluate()
    {
        // The same block is written each time, so a reference kept from an earlier call shows the
        // newest values. Copy them to compare two evaluations.
        set->evaluate (sources, *offsets);
        return *offsets;
    }
};

TEST_F (RouteSetFixture, ZeroAmountIsInactiveAndGivingItAnAmountRestartsSmoothing)
{
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 0.0f);
    routes[0].smoothingSeconds = 0.01f;
    sources.modWheel = 1.0f;
    compile();
    // A route without depth is left out of the list that evaluate() works through.
    EXPECT_EQ (set->blockRouteCount, 0u);
    EXPECT_EQ (evaluate().values[filter1CutoffSlot], 0.0f);

    routes[0].amount = 0.5f;
    compile();
    EXPECT_FALSE (set->smoothingStarted[0]);
    // The slot holds depth times its scale of 60. With 10 ms of smoothing the value would creep up
    // from 0; it is there at once because a route that becomes active starts at its target.
    EXPECT_EQ (evaluate().values[filter1CutoffSlot], 0.5f * 60.0f); // first call jumps
    EXPECT_TRUE (set->smoothingStarted[0]);

    routes[0].amount = 0.25f; // an amount change alone keeps the smoothing running
    compile();
    EXPECT_TRUE (set->smoothingStarted[0]);
}

// In this mode the macro moves between the two range ends: 0 gives the minimum and 1 the maximum.
// The depth of 1 from makeRoute plays no part, and with both ends at 0 the route can add nothing
// and is dropped.
TEST_F (RouteSetFixture, MacroRangeMode)
{
    routes[0] = makeRoute (modSourceMacro1, filter1CutoffDestination, 1.0f);
    routes[0].macroRouteActive = true;
    compile();
    EXPECT_EQ (set->blockRouteCount, 0u) << "both range ends 0: inactive whatever the amount";

    routes[0].minimum = -0.5f;
    routes[0].maximum = 0.75f;
    compile();
    sources.macros[0] = 0.0f;
    EXPECT_EQ (set->computeRouteValue (0, sources, 1), -0.5f);
    sources.macros[0] = 1.0f;
    EXPECT_EQ (set->computeRouteValue (0, sources, 1), 0.75f);
}

// compile() turns this destination into rate target 3 and clears it, so it does not count as a
// parameter route. Rate targets exclude other outputs, so a route that also has an effect target
// keeps that one and gets no rate target.
TEST_F (RouteSetFixture, LfoRatePositionDestinationBecomesARateTarget)
{
    routes[0] = makeRoute (modSourceModWheel, 1805, 0.5f);
    routes[1] = makeRoute (modSourceModWheel, 1805, 0.5f);
    routes[1].fxTarget = fxSlot1Mix;
    sources.modWheel = 1.0f;
    compile();

    EXPECT_EQ (set->routes[0].rateTarget, 3);
    EXPECT_EQ (set->routes[0].destination, 0);
    EXPECT_EQ (set->routes[1].rateTarget, 0);
    EXPECT_EQ (set->routes[1].destination, 0);
    EXPECT_FALSE (set->hasParameterRoutes);

    const auto& out = evaluate();
    // Exactly 0.5, not 1: the second route has the same original destination but does not add to
    // the rate.
    EXPECT_EQ (out.values[lfo3RateSlot], 0.5f);
    EXPECT_EQ (out.values[ModOffsetBlock::fxMixSlot + 0], 0.5f);
}

// A rate target takes precedence. The cutoff destination and the effect target of the same route
// stay at 0, and the rate slot gets the bare depth without a scale.
TEST_F (RouteSetFixture, RateTargetAddsOnlyToItsRateSlot)
{
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 0.5f);
    routes[0].rateTarget = 2;
    routes[0].fxTarget = fxSlot1Mix;
    sources.modWheel = 1.0f;
    compile();
    const auto& out = evaluate();
    EXPECT_EQ (out.values[73], 0.5f);
    EXPECT_EQ (out.values[filter1CutoffSlot], 0.0f);
    EXPECT_EQ (out.values[ModOffsetBlock::fxMixSlot], 0.0f);
}

// Without a rate target, a route feeds its destination and its effect target together. The cutoff
// slot receives 0.5 * 60 = 30, while the mix slot takes 0.5 as it is.
TEST_F (RouteSetFixture, BothDestinationsReceiveTheRoute)
{
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 0.5f);
    routes[0].fxTarget = fxSlot1Mix;
    sources.modWheel = 1.0f;
    compile();
    const auto& out = evaluate();
    EXPECT_EQ (out.values[filter1CutoffSlot], 30.0f);
    EXPECT_EQ (out.values[ModOffsetBlock::fxMixSlot], 0.5f);

    VoiceModOffsets voice{};
    set->evaluateVoice (sources, voice);
    EXPECT_EQ (voice[filter1CutoffSlot], 30.0f);
}

// Routes on sources the caller calls resting are passed over only while they
// stand at +-0; every other route, and a resting route that stands elsewhere,
// evaluates as ever.
TEST_F (RouteSetFixture, RestingSourcesPassOverOnlyRoutesStandingAtZero)
{
    // Bit n of the mask stands for source number n, so the shift has to be done in 64 bits.
    constexpr uint64_t wheelAndVelocity = (uint64_t{ 1 } << modSourceModWheel) | (uint64_t{ 1 } << modSourceVelocity);
    routes[0] = makeRoute (modSourceMseg1, filter1CutoffDestination, 0.5f);
    routes[1] = makeRoute (modSourceModWheel, filter1CutoffDestination, 0.25f);
    routes[2] = makeRoute (modSourceVelocity, filter1CutoffDestination, 0.125f);
    routes[2].via = modSourceMseg1; // reads a moving source through its via
    sources.mseg1 = 0.5f;
    sources.velocity = 1.0f;
    compile();
    VoiceModOffsets full{};
    set->evaluateVoice (sources, full);
    // The wheel still reads 0 in this first pass, which is what makes its route eligible to be
    // passed over next.
    ASSERT_EQ (set->smoothedValue[1], 0.0f);

    // The wheel moves without the caller noticing: its route keeps its 0; the
    // MSEG and the via route follow the MSEG.
    sources.modWheel = 1.0f;
    sources.mseg1 = 1.0f;
    VoiceModOffsets passed{};
    set->evaluateVoice (sources, passed, wheelAndVelocity);
    EXPECT_EQ (set->smoothedValue[1], 0.0f);
    // The velocity source is in the mask, but its route stands away from 0 after the first pass
    // and goes on following the MSEG: (0.5 + 0.125) * 60 = 37.5.
    EXPECT_EQ (passed[filter1CutoffSlot], (0.5f + 0.125f) * 60.0f);

    // Told nothing rests, the wheel route evaluates; once it stands away from
    // 0 the resting sources no longer pass it over.
    VoiceModOffsets woken{};
    set->evaluateVoice (sources, woken);
    EXPECT_EQ (woken[filter1CutoffSlot], (0.5f + 0.25f + 0.125f) * 60.0f);
    // The array from the earlier pass is reused on purpose: the results have to replace its
    // contents, not add to them.
    set->evaluateVoice (sources, passed, wheelAndVelocity);
    EXPECT_EQ (passed[filter1CutoffSlot], woken[filter1CutoffSlot]);
}

// A shape without points passes the input through, limited to 0 through 1, with NaN read as 0.
// With points, inputs before the first and after the last hold that point's y.
TEST (TransferShape, EdgeCases)
{
    TransferShape shape;
    EXPECT_EQ (evaluatePointShape (shape, 0.3f), 0.3f);
    EXPECT_EQ (evaluatePointShape (shape, 2.0f), 1.0f);
    EXPECT_EQ (evaluatePointShape (shape, std::nanf ("")), 0.0f);

    shape.count = 2;
    shape.x = { 0.25f, 0.75f };
    shape.y = { 0.2f, 0.8f };
    EXPECT_EQ (evaluatePointShape (shape, 0.1f), 0.2f);
    // Half-way between x 0.25 and 0.75 is half-way between y 0.2 and 0.8, which is 0.5.
    EXPECT_NEAR (evaluatePointShape (shape, 0.5f), 0.5f, 1.0e-4f);
    EXPECT_EQ (evaluatePointShape (shape, 0.9f), 0.8f);

    // The curve value belongs to the segment that starts at the point with the same index. Extreme
    // values turn the segment into a step, at its start when negative and at its end when
    // positive.
    shape.curve[0] = -999.0f;
    EXPECT_EQ (evaluatePointShape (shape, 0.3f), 0.8f) << "jumps at the segment start";
    shape.curve[0] = 999.0f;
    EXPECT_EQ (evaluatePointShape (shape, 0.7f), 0.2f) << "holds until the segment end";
}

TEST_F (RouteSetFixture, CurveThresholdAndSineWarp)
{
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 1.0f);
    // Small enough to be treated as no curve at all, so the route keeps the fast path.
    routes[0].curve = 0.0000005f;
    routes[1] = makeRoute (modSourceModWheel, filter1CutoffDestination, 1.0f);
    routes[1].curve = 0.5f;
    routes[1].curveMode = 1;
    compile();
    EXPECT_TRUE (set->compiled[0].linear);
    EXPECT_TRUE (set->compiled[0].fastPath);
    EXPECT_FALSE (set->compiled[1].linear);
    // In curve mode 1 the amount scales a sine term, so the gain used by the other mode stays at
    // 1.
    EXPECT_EQ (set->compiled[1].curveGain, 1.0f);

    sources.modWheel = 0.25f;
    const float x = 0.25f;
    // At x = 0.25 the sine is 1, so the result is 0.25 - 0.5 / 6.2832 = 0.1704. The term vanishes
    // at 0 and 1, which leaves the ends of the range in place.
    EXPECT_NEAR (set->computeRouteValue (1, sources, 1), x - std::sin (6.2831855f * x) * 0.5f / 6.2831855f, 1.0e-6f);
}

struct PolarityCase
{
    const char* label;
    int32_t source;
    float value;
    int32_t polarity;
    float expected;
};

class RoutePolarity : public testing::TestWithParam<PolarityCase>
{
};

TEST_P (RoutePolarity, MapsTheSource)
{
    // Covers how the polarity setting and the source's own range combine; the same setting acts
    // differently on a source from 0 to 1 and on one from -1 to 1.
    const auto& c = GetParam();
    auto set = std::make_unique<ModulationRouteSet>();
    ModulationRouteSet::Routes routes{};
    routes[0] = makeRoute (c.source, filter1CutoffDestination, 1.0f);
    routes[0].polarity = c.polarity;
    set->compile (routes);

    ModSources sources;
    // Both sources get the value, and the route reads only the one named by the case.
    sources.modWheel = c.value;
    sources.pitchBend = c.value;
    EXPECT_FLOAT_EQ (set->computeRouteValue (0, sources, 1), c.expected);
}

// Polarity 3 inverts: 1 - 0.25 = 0.75 for a unipolar source and -0.25 for a bipolar one. Polarity
// 1 stretches a unipolar source, 2 * 0.25 - 1 = -0.5, and leaves a bipolar one alone. Polarity 2
// folds a bipolar source into 0 through 1: (-0.5 + 1) / 2 = 0.25.
INSTANTIATE_TEST_SUITE_P (Cases,
                          RoutePolarity,
                          testing::Values (PolarityCase{ "invertedUnipolar", modSourceModWheel, 0.25f, 3, 0.75f },
                                           PolarityCase{ "invertedBipolar", modSourcePitchBend, 0.25f, 3, -0.25f },
                                           PolarityCase{ "unipolarAsBipolar", modSourceModWheel, 0.25f, 1, -0.5f },
                                           PolarityCase{ "bipolarAsUnipolar", modSourcePitchBend, -0.5f, 2, 0.25f },
                                           PolarityCase{ "bipolarStaysBipolar", modSourcePitchBend, -0.5f, 1, -0.5f }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (RouteSetFixture, InvertedSourceMirrorsItsShapedCurve)
{
    routes[0] = makeRoute (modSourceEnv2, filter1CutoffDestination, 1.0f);
    routes[0].curve = 0.5f; // curve gain 4^0.5 = 2
    compile();
    ASSERT_FLOAT_EQ (set->compiled[0].curveGain, 2.0f);

    // The mask tells the set that this unipolar source arrives negated. The curve is applied to
    // the positive value, 0.5 squared = 0.25, and the sign is put back after it. Without the mask
    // bit the same -0.5 is out of range and clamps to 0.
    sources.env2 = -0.5f;
    sources.invertedSourceMask = uint64_t{ 1 } << modSourceEnv2;
    EXPECT_FLOAT_EQ (set->computeRouteValue (0, sources, 1), -0.25f);

    sources.invertedSourceMask = 0;
    EXPECT_EQ (set->computeRouteValue (0, sources, 1), 0.0f);
}

// A plain route (no polarity change, shape, curve, range or via) is its
// source, clamped to the source's range, times its depth, and smooths by the
// steps given; an inverted source takes the shaped path's mirror.
TEST_F (RouteSetFixture, PlainRoutesAreTheClampedSourceTimesTheDepth)
{
    struct Case
    {
        const char* label;
        int32_t source;
        float value, amount;
        bool inverted;
        float expected;
    };
    const Case cases[]{
        { "unipolar source inside its range", modSourceModWheel, 0.375f, -0.5f, false, -0.1875f },
        { "unipolar source below 0 clamps to 0", modSourceModWheel, -0.5f, 0.75f, false, 0.0f },
        { "unipolar source above 1 clamps to 1", modSourceModWheel, 3.0f, 0.75f, false, 0.75f },
        { "bipolar source below -1 clamps to -1", modSourcePitchBend, -4.0f, 0.5f, false, -0.5f },
        { "bipolar source inside its range", modSourcePitchBend, -0.25f, 0.5f, false, -0.125f },
        { "an inverted unipolar source clamps after its mirror", modSourceModWheel, 0.25f, 1.0f, true, 0.0f },
        { "depth beyond 1 clamps to 1", modSourcePitchBend, 0.5f, 3.0f, false, 0.5f },
    };
    for (const auto& c : cases)
    {
        routes[0] = makeRoute (c.source, filter1CutoffDestination, c.amount);
        compile();
        // The fast path is decided from the route alone. Inversion arrives later with the sources,
        // so the inverted case is compiled for the fast path too and has to be recognised during
        // evaluation.
        ASSERT_TRUE (set->compiled[0].fastPath) << c.label;
        // Clears what the previous case left behind, the inversion mask in particular.
        sources = ModSources{};
        sources.modWheel = c.value;
        sources.pitchBend = c.value;
        sources.env2 = c.value;
        sources.invertedSourceMask = c.inverted ? uint64_t{ 1 } << c.source : 0;
        EXPECT_EQ (set->computeRouteValue (0, sources, 1), c.expected) << c.label;
    }

    // Smoothing: the first value jumps, later ones move by 1 - (1 - k)^steps.
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 1.0f);
    routes[0].smoothingSeconds = 0.01f;
    compile();
    sources = ModSources{};
    sources.modWheel = 0.0f;
    // Uses up the jump at 0, so the calls that follow really glide.
    EXPECT_EQ (set->computeRouteValue (0, sources, 1), 0.0f);
    const float k = set->smoothingCoefficient[0];
    ASSERT_GT (k, 0.0f);
    sources.modWheel = 1.0f;
    // One step covers the fraction k of the distance from 0 to 1, which is k itself.
    EXPECT_EQ (set->computeRouteValue (0, sources, 1), k);
    const float kFour = 1.0f - std::pow (1.0f - k, 4.0f);
    // The distance left is 1 - k. Four steps at once cover 1 - (1 - k)^4 of it, as four single
    // calls would.
    EXPECT_EQ (set->computeRouteValue (0, sources, 4), k + (1.0f - k) * kFour);
}

TEST_F (RouteSetFixture, ParameterRoutesToOneParameterShareAClampedEntry)
{
    // Parameter destinations start at 93, so 93 is row 0 of the parameter table and 94 is row 1.
    routes[0] = makeRoute (modSourceModWheel, 93, 0.75f);
    routes[1] = makeRoute (modSourceMacro1, 93, 0.75f);
    routes[2] = makeRoute (modSourceModWheel, 94, -0.25f);
    sources.modWheel = 1.0f;
    sources.macros[0] = 1.0f;
    compile();
    ASSERT_TRUE (set->hasParameterRoutes);
    EXPECT_EQ (set->parameterRouteCount, 3u);

    ParameterModOffsets offsets;
    set->evaluateParameterRoutes (sources, 32, offsets);
    // Three routes give two entries, since routes to the same row are added together: 0.75 + 0.75
    // = 1.5, limited to 1. The limit applies to the sum and not to each route.
    ASSERT_EQ (offsets.count, 2);
    EXPECT_EQ (offsets.entries[0].row, 0);
    EXPECT_EQ (offsets.entries[0].offset, 1.0f);
    EXPECT_EQ (offsets.entries[1].row, 1);
    EXPECT_EQ (offsets.entries[1].offset, -0.25f);
}

// Four groups of three routes at full depth each aim at one slot. Three of these slots keep the
// sum of 3, and only the mix slot is limited to 1.
TEST_F (RouteSetFixture, RateSquaredOutputAndSlotParameterSlotsAreNotClamped)
{
    for (int i = 0; i < 3; ++i)
    {
        routes[static_cast<size_t> (i)] = makeRoute (modSourceModWheel, 0, 1.0f);
        routes[static_cast<size_t> (i)].rateTarget = 1;
        routes[static_cast<size_t> (3 + i)] = makeRoute (modSourceModWheel, 0, 1.0f);
        routes[static_cast<size_t> (3 + i)].fxTarget = 2; // slot 1 Output
        routes[static_cast<size_t> (3 + i)].squaredFxOutput = true;
        routes[static_cast<size_t> (6 + i)] = makeRoute (modSourceModWheel, 0, 1.0f);
        routes[static_cast<size_t> (6 + i)].fxTarget = 241; // slot 1 parameter 1
        routes[static_cast<size_t> (9 + i)] = makeRoute (modSourceModWheel, 0, 1.0f);
        routes[static_cast<size_t> (9 + i)].fxTarget = fxSlot1Mix;
    }
    sources.modWheel = 1.0f;
    compile();
    const auto& out = evaluate();
    EXPECT_EQ (out.values[72], 3.0f);
    EXPECT_EQ (out.values[ModOffsetBlock::fxSquaredOutputSlot], 3.0f);
    EXPECT_EQ (out.values[ModOffsetBlock::fxParameterSlot], 3.0f);
    EXPECT_EQ (out.values[ModOffsetBlock::fxMixSlot], 1.0f);
}

TEST_F (RouteSetFixture, SampleRateChangeRecomputesEveryCoefficient)
{
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 1.0f);
    routes[0].smoothingSeconds = 0.01f;
    compile();
    const float at44k = set->smoothingCoefficient[0];
    // The coefficient for one sample is 1 - exp(-1 / (seconds * rate)). For 10 ms it is 0.002265
    // at 44100 and 0.001041 at 96000, so a stale one would more than halve the smoothing time.
    EXPECT_NEAR (at44k, 1.0 - std::exp (-1.0 / (0.01 * 44100.0)), 1.0e-7);

    set->prepare (96000.0);
    EXPECT_NEAR (set->smoothingCoefficient[0], 1.0 - std::exp (-1.0 / (0.01 * 96000.0)), 1.0e-7);
    EXPECT_FALSE (set->smoothingStarted[0]);
}

// Every voice recompiles its routes at each note start, mostly with the routes
// it holds already: that must leave the set exactly as a set that was never
// recompiled, smoothing in flight included.
TEST_F (RouteSetFixture, RecompilingTheHeldRoutesChangesNothing)
{
    routes[0] = makeRoute (modSourceModWheel, filter1CutoffDestination, 0.5f);
    routes[0].smoothingSeconds = 0.02f;
    routes[1] = makeRoute (modSourceModWheel, 93, -0.75f);
    // NaN is not equal to itself, so comparing routes value by value would take these unchanged
    // routes for new ones and restart the smoothing.
    routes[1].smoothingSeconds = std::numeric_limits<float>::quiet_NaN();
    routes[2] = makeRoute (modSourcePitchBend, lfo3RateSlot - 1, 1.0f);
    compile();
    sources.modWheel = 1.0f;
    evaluate();
    // Taken after the first evaluation, so the twin holds the same smoothing state and differs
    // only in not being compiled again.
    auto twin = std::make_unique<ModulationRouteSet> (*set);

    compile();
    sources.modWheel = 0.25f;
    // Copied by value because the twin is evaluated into the same block on the next line.
    const auto recompiled = evaluate().values;
    twin->evaluate (sources, *offsets);
    EXPECT_EQ (recompiled, offsets->values);
    EXPECT_EQ (set->smoothingStarted, twin->smoothingStarted);
    EXPECT_EQ (set->smoothedValue, twin->smoothedValue);
    EXPECT_EQ (set->blockRouteCount, twin->blockRouteCount);
    EXPECT_EQ (set->parameterRouteCount, twin->parameterRouteCount);
    EXPECT_EQ (set->usedSourceMask, twin->usedSourceMask);
}

// Routes that differ in one value anywhere, or a new rate, still recompile.
TEST_F (RouteSetFixture, RoutesThatMovedStillRecompile)
{
    // A route far down the table, so a comparison that stopped after the first ones would miss its
    // changes.
    routes[71] = makeRoute (modSourceModWheel, filter1CutoffDestination, 0.5f);
    sources.modWheel = 1.0f;
    compile();
    EXPECT_FLOAT_EQ (evaluate().values[filter1CutoffSlot], 0.5f * 60.0f);

    // The next float above 0.5 is the smallest change an amount can have.
    routes[71].amount = std::nextafter (0.5f, 1.0f);
    compile();
    EXPECT_FLOAT_EQ (evaluate().values[filter1CutoffSlot], routes[71].amount * 60.0f);

    routes[71].source = modSourcePitchBend;
    compile();
    // The pitch bend is still 0, so the slot drops to 0 once the new source is in use.
    EXPECT_EQ (evaluate().values[filter1CutoffSlot], 0.0f);

    routes[71].smoothingSeconds = 0.01f;
    compile();
    // Written directly and not through prepare(), so it is compile() that has to notice the new
    // rate although the routes are the same.
    set->sampleRate = 96000.0;
    compile();
    EXPECT_NEAR (set->smoothingCoefficient[71], 1.0 - std::exp (-1.0 / (0.01 * 96000.0)), 1.0e-7);
}

TEST_F (RouteSetFixture, CompoundedStepsMatchSingleSteps)
{
    routes[0] = makeRoute (modSourceModWheel, 93, 1.0f);
    routes[0].smoothingSeconds = 0.05f;
    compile();
    // Copied before any evaluation, so both sets start from the same untouched smoothing state.
    auto twin = std::make_unique<ModulationRouteSet> (*set);

    sources.modWheel = 0.0f;
    // Both sets take their initial jump here, at 0. Otherwise the next call would land on the
    // target and there would be no glide to compare.
    set->computeRouteValue (0, sources, 1);
    twin->computeRouteValue (0, sources, 1);

    sources.modWheel = 1.0f;
    // Parameter routes are evaluated once per block, so one call has to move as far as 32
    // single-sample calls would.
    const float compounded = set->computeRouteValue (0, sources, 32);
    float stepped = 0.0f;
    for (int i = 0; i < 32; ++i)
        stepped = twin->computeRouteValue (0, sources, 1);
    EXPECT_NEAR (compounded, stepped, 1.0e-5f);
    // The value has to be on its way between the ends; otherwise two sets that had not moved, or
    // had both arrived, would agree as well.
    EXPECT_GT (compounded, 0.0f);
    EXPECT_LT (compounded, 1.0f);
}

TEST_F (RouteSetFixture, FastPathAgreesWithTheFullComputation)
{
    routes[0] = makeRoute (modSourcePitchBend, filter1CutoffDestination, 0.5f);
    routes[1] = makeRoute (modSourcePitchBend, 5, -0.25f);
    compile();
    ASSERT_TRUE (set->compiled[0].fastPath);
    sources.pitchBend = -3.0f; // clamped to -1 once for both routes

    const auto& out = evaluate();
    EXPECT_EQ (out.values[filter1CutoffSlot], -0.5f * 60.0f);
    // Destination 5 adds to slot 6, which has a scale of 24: -1 * -0.25 * 24 = 6.
    EXPECT_EQ (out.values[6], 0.25f * 24.0f);
    // A single route's value is the depth times the source before the slot's scale is applied.
    EXPECT_EQ (set->computeRouteValue (0, sources, 1), -0.5f);
}

TEST_F (RouteSetFixture, SixtyFourRoutesCompileAndEvaluateWithoutAllocating)
{
    for (int i = 0; i < 64; ++i)
    {
        auto& route = routes[static_cast<size_t> (i)];
        // Even indices aim at block destinations from 1 to 92 and odd ones at parameter
        // destinations from 93 up, so both lists get 32 routes. The other fields switch on at
        // different strides to mix vias, smoothing, curves, effect targets and shapes.
        route = makeRoute (1 + i % 48, i % 2 == 0 ? 1 + i % 92 : 93 + i * 29, 0.5f);
        route.via = i % 5 == 0 ? modSourceModWheel : 0;
        route.smoothingSeconds = i % 3 == 0 ? 0.02f : 0.0f;
        route.curve = i % 4 == 0 ? 0.3f : 0.0f;
        route.fxTarget = i % 7 == 0 ? 1 + i * 7 : 0;
        route.sourceTransfer = i % 9 == 0 ? 1 : 0;
    }
    sources.modWheel = 0.8f;
    sources.lfo1 = -0.3f;
    sources.invertedSourceMask = 0b1010;
    ParameterModOffsets parameters;

    // Starts after the route table and the result records exist, so only compiling and evaluating
    // are counted. Neither may allocate.
    test::ScopedAllocationCounter counter;
    compile();
    for (int block = 0; block < 16; ++block)
    {
        set->evaluate (sources, *offsets);
        set->evaluateParameterRoutes (sources, 32, parameters);
    }
    EXPECT_EQ (counter.allocations(), 0u);

    // Each of the 64 routes has to be in exactly one of the two lists. An additional effect target
    // does not make it count twice.
    EXPECT_EQ (set->blockRouteCount + set->parameterRouteCount, 64u);
    EXPECT_GT (parameters.count, 0);
    for (int k = 0; k < parameters.count; ++k)
    {
        EXPECT_GE (parameters.entries[static_cast<size_t> (k)].offset, -1.0f);
        EXPECT_LE (parameters.entries[static_cast<size_t> (k)].offset, 1.0f);
    }
}

TEST (ModOffsetBlock, BlockHoldsSixHundredTwelveSlots)
{
    EXPECT_EQ (ModOffsetBlock::slotCount, 612);
    // The block has to be nothing but its floats, with no padding or further members.
    EXPECT_EQ (sizeof (ModOffsetBlock), 612 * sizeof (float));
    EXPECT_EQ (modDestinationSlot (filter1CutoffDestination).slot, filter1CutoffSlot);
    // Slots do not simply follow the destination ids: 92 maps to 83 and 65 to 84. From 93 on there
    // is no slot, and -1 says so.
    EXPECT_EQ (modDestinationSlot (92).slot, 83);
    EXPECT_EQ (modDestinationSlot (65).slot, 84);
    EXPECT_EQ (modDestinationSlot (93).slot, -1);
    // A limit of 0 means that the slot is not clamped, which is how the rate slot can add up to 3.
    EXPECT_EQ (modOffsetSlotLimit (72), 0.0f);
    EXPECT_EQ (modOffsetSlotLimit (4), 96.0f);
}

struct DecodeCase
{
    int32_t id;
    FxModTarget expected;
};

// Ids count from 1. The first 120 cover effect slots 0 to 7, with three controls per slot for kind
// 0 and four for kinds 1 to 3: id 24 is offset 23, so slot 23 / 3 = 7 and control 23 % 3 = 2. Ids
// 121 to 240 repeat this for slots 8 to 15, and 241 to 496 hold 16 parameters for each of the 16
// slots. Ids outside give -1 throughout.
TEST (FxModDestination, DecodesEveryRange)
{
    const DecodeCase cases[]{
        { 1, { 0, 0, 0 } },    { 24, { 0, 7, 2 } },     { 25, { 1, 0, 0 } },    { 56, { 1, 7, 3 } },
        { 57, { 2, 0, 0 } },   { 120, { 3, 7, 3 } },    { 121, { 0, 8, 0 } },   { 144, { 0, 15, 2 } },
        { 145, { 1, 8, 0 } },  { 240, { 3, 15, 3 } },   { 241, { 4, 0, 0 } },   { 496, { 4, 15, 15 } },
        { 0, { -1, -1, -1 } }, { 497, { -1, -1, -1 } }, { -3, { -1, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        const auto got = decodeModDestination (c.id);
        EXPECT_EQ (got.kind, c.expected.kind) << c.id;
        EXPECT_EQ (got.slotIndex, c.expected.slotIndex) << c.id;
        EXPECT_EQ (got.controlIndex, c.expected.controlIndex) << c.id;
    }
}

// The flat point array holds 32 x values, then 32 y values, then the curves from index 64. Copying
// has to leave x values that do not fall, since the evaluation looks for the segment around its
// input.
TEST (CopyShapeTables, SanitisesPoints)
{
    auto set = std::make_unique<ModulationRouteSet>();
    std::array<ModTransferCurve, 16> curves{};
    curves[0].pointCount = 40.0f;
    curves[0].points[0] = 0.5f;
    curves[0].points[1] = 0.3f;            // lower than the previous x: raised to it
    curves[0].points[2] = std::nanf ("");  // the previous x
    curves[0].points[32] = std::nanf (""); // y: 0
    curves[0].points[33] = 3.0f;           // y: 1
    curves[0].points[64] = -5000.0f;       // curve: -1000
    curves[1].pointCount = std::nanf ("");

    copyShapeTables (*set, curves);
    // A count of 40 is cut to the 32 points a shape can hold.
    EXPECT_EQ (set->shapes[0].count, 32);
    // Positions are rounded to steps of 1/65535: 0.5 becomes 32768 / 65535 = 0.5000076, so the raw
    // input would not compare equal.
    EXPECT_EQ (set->shapes[0].x[0], static_cast<float> (std::round (0.5 * 65535.0) / 65535.0));
    EXPECT_EQ (set->shapes[0].x[1], set->shapes[0].x[0]);
    EXPECT_EQ (set->shapes[0].x[2], set->shapes[0].x[0]);
    EXPECT_EQ (set->shapes[0].y[0], 0.0f);
    EXPECT_EQ (set->shapes[0].y[1], 1.0f);
    EXPECT_EQ (set->shapes[0].curve[0], -1000.0f);
    EXPECT_EQ (set->shapes[1].count, 0);
}

TEST (CopyShapeTables, PositionsNeverFallBackAndPointsPastTheCountKeepTheirContents)
{
    auto set = std::make_unique<ModulationRouteSet>();
    std::array<ModTransferCurve, 16> curves{};
    curves[2].pointCount = 3.0f;
    curves[2].points[0] = 0.5f;
    // Lies below the previous position and is raised to it, while the 0.7 that follows stands as
    // it is.
    curves[2].points[1] = 0.2f;
    curves[2].points[2] = 0.7f;
    curves[2].points[64 + 1] = std::nanf (""); // a NaN curve: 0
    curves[3].pointCount = 4.0f;
    curves[3].points[3] = 0.9f;
    copyShapeTables (*set, curves);

    // Repeats the rounding in double before narrowing to float, so the results can be compared
    // exactly.
    const auto quantised = [] (float x)
    { return static_cast<float> (std::round (static_cast<double> (x) * 65535.0) / 65535.0); };
    const auto& shape = set->shapes[2];
    EXPECT_EQ (shape.x[0], quantised (0.5f));
    EXPECT_EQ (shape.x[1], quantised (0.5f));
    EXPECT_EQ (shape.x[2], quantised (0.7f));
    EXPECT_EQ (shape.curve[1], 0.0f);
    ASSERT_EQ (set->shapes[3].x[3], quantised (0.9f));

    // A shorter count and a count of -1 copy nothing past them.
    curves[2].pointCount = 1.0f;
    curves[2].points[1] = 0.9f;
    curves[3].pointCount = -1.0f;
    curves[3].points[3] = 0.1f;
    // The second copy goes into the same set, so entries past the new counts still show the first
    // copy. The changed inputs at those places must not get through.
    copyShapeTables (*set, curves);
    EXPECT_EQ (set->shapes[2].count, 1);
    EXPECT_EQ (set->shapes[2].x[1], quantised (0.5f)) << "past the count: what it held";
    EXPECT_EQ (set->shapes[3].count, 0);
    EXPECT_EQ (set->shapes[3].x[3], quantised (0.9f));
}

TEST (VectorEqualPowerGains, DepthAndCorners)
{
    // At depth 0 the position has no effect, and all four gains stay at 1.
    for (float g : vectorEqualPowerGains (0.3f, 0.7f, 0.0f))
        EXPECT_EQ (g, 1.0f);

    const auto topLeft = vectorEqualPowerGains (0.0f, 1.0f, 1.0f);
    EXPECT_EQ (topLeft[0], 1.0f);
    EXPECT_EQ (topLeft[1], 0.0f);
    EXPECT_EQ (topLeft[2], 0.0f);
    EXPECT_EQ (topLeft[3], 0.0f);

    // In the centre each gain is 0.5. The squares add up to 4 * 0.25 = 1, the same power as in a
    // corner where one gain is 1 and the others are 0.
    for (float g : vectorEqualPowerGains (0.5f, 0.5f, 1.0f))
        EXPECT_FLOAT_EQ (g, 0.5f);
}

// The numbered sources are read from arrays that count from 0, so macro 8 comes from index 7. An
// id that names no source reads as 0 and does not count as unipolar, so a route with a bad id gets
// a harmless value.
TEST (ModSources, ValuesAndPolarities)
{
    ModSources sources;
    sources.macros[7] = 0.4f;
    sources.lfo5to8[3] = -0.2f;
    sources.customXy[0] = 0.9f;
    sources.lfo2LorenzZ = 0.6f;
    EXPECT_EQ (sources.value (modSourceMacro8), 0.4f);
    EXPECT_EQ (sources.value (modSourceLfo8), -0.2f);
    EXPECT_EQ (sources.value (modSourceCustomXy1), 0.9f);
    EXPECT_EQ (sources.value (modSourceLfo2LorenzZ), 0.6f);
    EXPECT_EQ (sources.value (0), 0.0f);
    EXPECT_EQ (sources.value (57), 0.0f);

    EXPECT_TRUE (isUnipolarModSource (modSourceEnv1));
    EXPECT_TRUE (isUnipolarModSource (modSourceMacro1));
    EXPECT_FALSE (isUnipolarModSource (modSourceLfo1));
    EXPECT_FALSE (isUnipolarModSource (modSourceCustomXy8));
    EXPECT_FALSE (isUnipolarModSource (99));
    EXPECT_EQ (modSourceScope (modSourceLfo3), ModSourceScope::follows);
    EXPECT_EQ (modSourceScope (modSourceVelocity), ModSourceScope::perNote);
    EXPECT_EQ (modSourceScope (modSourceMacro1 + 1), ModSourceScope::global);
}

} // namespace
