// The range indicators: what each route reaches (read from the route
// parameters, scope conflicts left out), the span the routes add up to on a knob,
// its ends as slider positions, and the editor's pass over the target overlays.

#include "MatrixRouteFixture.h"

#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRangeIndicators.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/ModulationPageControls.h"

namespace
{
using velmor::ui::ReachSum;
using velmor::ui::RouteReach;
namespace key = velmor::ui::property;

// Source numbers here, destination numbers in the two lines below. The "all" and "both"
// destinations have numbers of their own and must be matched to each knob they cover.
constexpr int lfo1 = 1, env2 = 3, velocity = 5, modWheel = 6, macro1 = 8;
constexpr int osc1Pitch = 5, osc2Pitch = 6, osc3Pitch = 19, osc4Pitch = 20, allOscPitch = 31;
constexpr int filter1Resonance = 4, filter1Cutoff = 3, bothCutoff = 36, filter2Cutoff = 11;

// Builds a route that counts, with the amount in percent. Polarity 0 keeps the source's own, 1
// makes it bipolar and 2 unipolar, as the table below shows.
RouteReach reach (int source, int destination, float amount, int polarity = 0)
{
    RouteReach r;
    r.counts = true;
    r.source = source;
    r.synthDestination = destination;
    r.amount = amount;
    r.polarity = polarity;
    return r;
}

std::array<RouteReach, velmor::ui::numReachRoutes> routes (std::initializer_list<RouteReach> list)
{
    std::array<RouteReach, velmor::ui::numReachRoutes> all{};
    std::copy (list.begin(), list.end(), all.begin());
    return all;
}

// The low and high ends are slider positions from 0 to 1, not offsets; count is how many routes
// reach the target.
struct SpanCase
{
    const char* name;
    std::vector<RouteReach> reaches;
    int target;
    float low, high;
    int count;
};

class IndicatorSpanTable : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P (IndicatorSpanTable, GivesTheEndsOnAKnobAtTheMiddleOfItsTravel)
{
    const auto& c = GetParam();
    // Slots the case does not fill keep their default, which must not count, or the expected count
    // would be wrong.
    std::array<RouteReach, velmor::ui::numReachRoutes> all{};
    std::copy (c.reaches.begin(), c.reaches.end(), all.begin());
    juce::Slider knob;
    knob.setRange (0.0, 1.0);
    // At 0.5 the reach has equal room on both sides, so a reach of -0.2 to 0.2 reads as 0.3 to
    // 0.7.
    knob.setValue (0.5);
    const auto sum = velmor::ui::sumSynthReach (all, c.target);
    EXPECT_EQ (sum.count, c.count) << c.name;
    const auto [low, high] = velmor::ui::reachPositions (knob, sum);
    EXPECT_NEAR (low, c.low, 1.0e-5f) << c.name;
    EXPECT_NEAR (high, c.high, 1.0e-5f) << c.name;
}

// The amount is zero, so the span can come only from the two range ends.
RouteReach macroRange (float minimum, float maximum)
{
    auto r = reach (macro1, filter1Resonance, 0.0f);
    r.macroRange = true;
    r.macroMinimum = minimum;
    r.macroMaximum = maximum;
    return r;
}

// At 100 % this route would fill the whole travel if it were counted by mistake, so the case
// cannot pass by chance.
RouteReach notCounting()
{
    auto r = reach (lfo1, filter1Resonance, 100.0f);
    r.counts = false;
    return r;
}

// Low and high ends are summed separately and then added to 0.5. A bipolar source reaches both
// ways and a unipolar one only towards the sign of its amount. For the two routes, 10 % of the LFO
// gives -0.1 to 0.1 and 20 % of the envelope 0 to 0.2, together -0.1 to 0.3, so 0.4 to 0.8. Pitch
// and cutoff move half as far: 40 % on pitch is 0.2 either way. The macro's ends are given in
// reverse, and the lower one still becomes the low end.
INSTANTIATE_TEST_SUITE_P (
    Spans,
    IndicatorSpanTable,
    ::testing::Values (
        SpanCase{ "bipolar LFO at 50 %", { reach (lfo1, filter1Resonance, 50.0f) }, filter1Resonance, 0.0f, 1.0f, 1 },
        SpanCase{ "bipolar LFO at 20 %", { reach (lfo1, filter1Resonance, 20.0f) }, filter1Resonance, 0.3f, 0.7f, 1 },
        SpanCase{
            "unipolar envelope at -40 %", { reach (env2, filter1Resonance, -40.0f) }, filter1Resonance, 0.1f, 0.5f, 1 },
        SpanCase{ "the envelope made bipolar by its route",
                  { reach (env2, filter1Resonance, 40.0f, 1) },
                  filter1Resonance,
                  0.1f,
                  0.9f,
                  1 },
        SpanCase{ "a bipolar LFO made unipolar",
                  { reach (lfo1, filter1Resonance, 30.0f, 2) },
                  filter1Resonance,
                  0.5f,
                  0.8f,
                  1 },
        SpanCase{ "a pitch knob moves half as far", { reach (lfo1, osc2Pitch, 100.0f) }, osc2Pitch, 0.0f, 1.0f, 1 },
        SpanCase{ "a pitch knob at 40 %", { reach (lfo1, osc2Pitch, 40.0f) }, osc2Pitch, 0.3f, 0.7f, 1 },
        SpanCase{ "All OSC Pitch reaches OSC 3", { reach (lfo1, allOscPitch, 40.0f) }, osc3Pitch, 0.3f, 0.7f, 1 },
        SpanCase{ "OSC1 Pitch does not reach OSC2", { reach (lfo1, osc1Pitch, 40.0f) }, osc2Pitch, 0.5f, 0.5f, 0 },
        SpanCase{
            "Both Filter Cutoff reaches filter 2", { reach (lfo1, bothCutoff, 20.0f) }, filter2Cutoff, 0.4f, 0.6f, 1 },
        SpanCase{ "amounts beyond 100 % are clamped",
                  { reach (lfo1, filter1Resonance, 300.0f) },
                  filter1Resonance,
                  0.0f,
                  1.0f,
                  1 },
        SpanCase{ "two routes add up",
                  { reach (lfo1, filter1Resonance, 10.0f), reach (env2, filter1Resonance, 20.0f) },
                  filter1Resonance,
                  0.4f,
                  0.8f,
                  2 },
        SpanCase{
            "a macro in range mode spans its range", { macroRange (0.2f, -0.1f) }, filter1Resonance, 0.4f, 0.7f, 1 },
        SpanCase{ "a route that does not count", { notCounting() }, filter1Resonance, 0.5f, 0.5f, 0 }));

TEST (IndicatorSpan, APrecisionTravelKnobMovesByItsRange)
{
    juce::Slider knob;
    knob.setRange (0.0, 200.0);
    knob.setSkewFactor (0.5);
    knob.setValue (50.0);
    knob.getProperties().set (key::precisionTravel, true);
    // With this property the reach is a share of the value range, not of the travel: 50 - 0.1 *
    // 200 = 30 and 50 + 0.25 * 200 = 100. The skew then puts these at about 0.387 and 0.707, where
    // adding to the position of 0.5 would give 0.4 and 0.75.
    const auto [low, high] = velmor::ui::reachPositions (knob, ReachSum{ -0.1f, 0.25f, 1 });
    EXPECT_NEAR (low, (float) knob.valueToProportionOfLength (30.0), 1.0e-5f);
    EXPECT_NEAR (high, (float) knob.valueToProportionOfLength (100.0), 1.0e-5f);
}

TEST (IndicatorSpan, TheRangePropertiesComeAndGoWithTheRoutes)
{
    juce::Slider knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.25);
    // The return value says whether a property changed. From 0.25 the ends are 0.25 - 0.25 = 0 and
    // 0.25 + 0.5 = 0.75.
    EXPECT_TRUE (velmor::ui::applyReachToSlider (knob, ReachSum{ -0.25f, 0.5f, 2 }));
    EXPECT_DOUBLE_EQ ((double) knob.getProperties()[key::modRangeMin], 0.0);
    EXPECT_DOUBLE_EQ ((double) knob.getProperties()[key::modRangeMax], 0.75);
    EXPECT_EQ ((int) knob.getProperties()[key::modRouteCount], 2);
    EXPECT_FALSE (velmor::ui::applyReachToSlider (knob, ReachSum{ -0.25f, 0.5f, 2 })) << "nothing changed";
    // An empty sum removes the properties instead of storing a span of no width, so their presence
    // alone tells whether a knob has a range.
    EXPECT_TRUE (velmor::ui::applyReachToSlider (knob, ReachSum{}));
    for (const auto& k : { key::modRangeMin, key::modRangeMax, key::modRouteCount })
        EXPECT_FALSE (knob.getProperties().contains (k));
    EXPECT_FALSE (velmor::ui::applyReachToSlider (knob, ReachSum{}));
}

class IndicatorRoutesTest : public velmor::test::MatrixRouteFixture
{
protected:
    void SetUp() override
    {
        MatrixRouteFixture::SetUp();
        // Scope 0 makes an LFO global. The reader test needs that for LFO 2, whose rate then
        // refuses a per-voice source such as velocity.
        set ("lfo1Scope", 0.0f);
        set ("lfo2Scope", 0.0f);
    }
};

TEST_F (IndicatorRoutesTest, TheReaderDecodesEachRouteAndLeavesOutWhatCannotRun)
{
    // The arguments are slot, source, synth destination, amount, FX destination and enabled.
    // Routes 1 and 5 both go to an FX target with synth destination 0, and what decides between
    // them is whether the source is per voice or global.
    route (0, velocity, filter1Cutoff, 30.0f);
    route (1, velocity, 0, 40.0f, 5); // a per-voice source on an FX target
    route (2, 36, 1500, -20.0f);      // LFO 7 through its newer field, a table destination
    route (3, modWheel, filter1Cutoff, 50.0f, 0, false);
    route (4, velocity, 62, 10.0f);     // LFO 2's rate while LFO 2 is global
    route (5, modWheel, 0, 10.0f, 300); // a global source on an FX target
    velmor::ui::RouteReachReader reader (tree());
    const auto reaches = reader.read (velmor::ui::readRouteScopeSettings (tree()), {});
    EXPECT_TRUE (reaches[0].counts);
    EXPECT_EQ (reaches[0].synthDestination, filter1Cutoff);
    EXPECT_FLOAT_EQ (reaches[0].amount, 30.0f);
    EXPECT_FALSE (reaches[1].counts) << "FX targets take only global routes";
    EXPECT_TRUE (reaches[2].counts);
    EXPECT_EQ (reaches[2].source, 36);
    EXPECT_EQ (reaches[2].synthDestination, 1500);
    EXPECT_FALSE (reaches[3].counts) << "bypassed";
    EXPECT_FALSE (reaches[4].counts) << "the LFO's scope refuses the route";
    EXPECT_TRUE (reaches[5].counts);
    EXPECT_EQ (reaches[5].fxDestination, 300);
    // Slot 6 was never given a route, so an untouched slot must read as not counting.
    EXPECT_FALSE (reaches[6].counts) << "no source";
}

TEST_F (IndicatorRoutesTest, TheEditorMarksTheShowingTargetKnobsOnly)
{
    route (0, lfo1, filter1Resonance, 20.0f);
    auto& e = openEditorOnDesktop();
    e.showPage (3);
    e.showModulationView (2);
    auto& row = e.getModulationPageControls()->rows[0];
    // The pass marks only knobs that are showing, so without this the checks below would prove
    // nothing.
    ASSERT_TRUE (row.amount.isShowing());
    juce::Slider hidden; // in no window
    hidden.setRange (0.0, 1.0);
    auto& overlays = e.getModulationTargetOverlays();
    // Both sliders get the same destination, which leaves visibility as the only difference
    // between them.
    for (juce::Slider* slider : { static_cast<juce::Slider*> (&row.amount), &hidden })
    {
        overlays.push_back (std::make_unique<VelmoraModulationTargetOverlay> (*slider));
        overlays.back()->setDestination (filter1Resonance, "Filter1 Resonance");
    }
    e.refreshModulationRangeIndicators();
    // The expected ends start from wherever the knob stands and are clamped to the travel, as the
    // knob may lie closer than 0.2 to an end.
    const float p = (float) row.amount.valueToProportionOfLength (row.amount.getValue());
    EXPECT_NEAR ((double) row.amount.getProperties()[key::modRangeMin], juce::jlimit (0.0f, 1.0f, p - 0.2f), 1.0e-5);
    EXPECT_NEAR ((double) row.amount.getProperties()[key::modRangeMax], juce::jlimit (0.0f, 1.0f, p + 0.2f), 1.0e-5);
    EXPECT_EQ ((int) row.amount.getProperties()[key::modRouteCount], 1);
    EXPECT_FALSE (hidden.getProperties().contains (key::modRouteCount));

    // The route is removed: the knob loses its range.
    route (0, 0, 0, 0.0f);
    e.refreshModulationRangeIndicators();
    EXPECT_FALSE (row.amount.getProperties().contains (key::modRangeMin));
    // The list belongs to the editor, while one overlay refers to the local slider; emptying it
    // here drops that overlay before the slider is destroyed.
    overlays.clear();
}
} // namespace

/** The span a knob shows, or none; half is the routes' reach either side of its value. */
void expectSpan (juce::Slider& knob, float half, int count, const char* step)
{
    const auto& properties = knob.getProperties();
    // With no routes the properties must be absent, not zero, and half is ignored.
    if (count == 0)
    {
        EXPECT_FALSE (properties.contains (key::modRouteCount)) << step;
        EXPECT_FALSE (properties.contains (key::modRangeMin)) << step;
        return;
    }
    // The position is read at the time of the check, so the span follows a turned knob: at 0.25
    // with a half of 0.4 it runs from 0, clamped, to 0.65.
    const float p = (float) knob.valueToProportionOfLength (knob.getValue());
    EXPECT_EQ ((int) properties[key::modRouteCount], count) << step;
    EXPECT_NEAR ((double) properties[key::modRangeMin], juce::jlimit (0.0f, 1.0f, p - half), 1.0e-5) << step;
    EXPECT_NEAR ((double) properties[key::modRangeMax], juce::jlimit (0.0f, 1.0f, p + half), 1.0e-5) << step;
}

TEST_F (IndicatorRoutesTest, APassMarksTheKnobsOnlyWhenSomethingItReadsChanged)
{
    constexpr int synthPage = 2, modulationPage = 3;
    route (0, lfo1, filter1Cutoff, 20.0f);
    auto& e = openEditorOnDesktop();
    e.showPage (synthPage);
    VelmoraModulationTargetOverlay* overlay = nullptr;
    // The overlay must belong to a knob on the page now showing, since another control may share
    // the destination.
    for (auto& o : e.getModulationTargetOverlays())
        if (o->getDestination() == filter1Cutoff && o->getTarget() != nullptr && o->getTarget()->isShowing())
            overlay = o.get();
    ASSERT_NE (overlay, nullptr) << "the SYNTH page's FILTER 1 CUTOFF knob has a target";
    auto& cutoff = dynamic_cast<juce::Slider&> (*overlay->getTarget());
    const auto& c = *e.getModulationPageControls();
    // The editor reads its time from this variable, so the test can step the slow part of the
    // timer without waiting.
    double clockMs = 1.0e6;
    e.setMillisecondClock ([&clockMs] { return clockMs; });
    // Moves the clock on far enough for the slow part to be due, then runs the callback directly.
    const auto slowTick = [&]
    {
        clockMs += 125.0;
        e.timerCallback();
    };

    e.refreshModulationRangeIndicators();
    expectSpan (cutoff, 0.1f, 1, "first pass"); // cutoff moves by half its travel at full depth

    // Nothing it reads changed: neither a direct call nor the slow tick marks anything.
    const int passes = c.reachPasses;
    e.refreshModulationRangeIndicators();
    for (int i = 0; i < 3; ++i)
        slowTick();
    EXPECT_EQ (c.reachPasses, passes) << "an unchanged tick does no work";
    expectSpan (cutoff, 0.1f, 1, "unchanged");

    // One change and the span expected after it.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        float half;
        int count;
    };
    // The steps build on one another, so their order matters. 60 % gives 0.3; the second route
    // adds 0.1 for 0.4 and a count of 2. Turning the knob moves the middle but not the reach.
    // Disabling the second route returns to 0.3, and rebinding to resonance, which has no route,
    // leaves nothing.
    const std::vector<Step> steps{
        { "route depth edited", [&] { route (0, lfo1, filter1Cutoff, 60.0f); }, 0.3f, 1 },
        { "second route", [&] { route (1, lfo1, bothCutoff, 20.0f); }, 0.4f, 2 },
        { "knob turned", [&] { cutoff.setValue (cutoff.proportionOfLengthToValue (0.25)); }, 0.4f, 2 },
        { "route disabled", [&] { route (1, lfo1, bothCutoff, 20.0f, 0, false); }, 0.3f, 1 },
        { "overlay rebound elsewhere", [&] { overlay->setDestination (filter1Resonance, "Filter1 Resonance"); }, 0.0f, 0 },
        { "overlay rebound back", [&] { overlay->setDestination (filter1Cutoff, "Filter1 Cutoff"); }, 0.3f, 1 },
        { "range taken off elsewhere",
          [&]
          {
              // Routes, value and binding all stay as they were here, so the pass must also notice
              // that the knob's own properties are gone.
              for (const auto& k : { key::modRangeMin, key::modRangeMax, key::modRouteCount })
                  cutoff.getProperties().remove (k);
          },
          0.3f,
          1 },
        // The knob is hidden while its route changes; showing the page brings it up to date.
        { "edited on another page",
          [&]
          {
              e.showPage (modulationPage);
              slowTick();
              // In this lambda a failed ASSERT leaves only the lambda, not the test, and needs it
              // to return void.
              ASSERT_FALSE (cutoff.isShowing());
              route (0, lfo1, filter1Cutoff, 40.0f);
              // This tick sees the edit while the knob is hidden. It must not use the change up,
              // or the knob would still show the 0.3 of 60 % instead of 0.2 once its page is back.
              slowTick();
              e.showPage (synthPage);
          },
          0.2f,
          1 },
    };
    for (const auto& step : steps)
    {
        const int before = c.reachPasses;
        step.change();
        slowTick();
        // Greater than, not one more, because a step may tick by itself, as the last one does.
        EXPECT_GT (c.reachPasses, before) << step.name;
        expectSpan (cutoff, step.half, step.count, step.name);
        const int after = c.reachPasses;
        // A second tick shows that the pass has settled: writing the range properties must not
        // itself count as a change and start another pass.
        slowTick();
        EXPECT_EQ (c.reachPasses, after) << step.name << ": the next tick has nothing to do";
    }
}
