/*
 * Checks which modulation routes filterGlobalRoutes leaves enabled for an engine part that runs
 * once rather than per voice. Each test fills a route array and a context of LFO and MSEG scopes,
 * calls the filter, which edits the routes in place, and reads them back. The table covers one
 * route at a time; the later tests cover parameter destinations, the rewriting of destinations and
 * the return value.
 */
#include "engine/modulation/GlobalRouteFilter.h"
#include "engine/modulation/ModSources.h"
#include "engine/modulation/ParameterModTargets.h"
#include "parameters/ModulationDestinations.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{

using velmor::GlobalRouteContext;
using velmor::ModulationRouteSet;

// Source and destination numbers are written out here, so renumbering them in the engine means
// changing these as well.
constexpr int lfo1 = 1;
constexpr int lfo2 = 2;
constexpr int velocity = 5;
constexpr int macro1 = 8;
constexpr int mseg1 = 16;
constexpr int env1 = 18;
constexpr int vectorX = 27;
constexpr int filter1Cutoff = 3;
constexpr int lfo2RateNamed = 62;
constexpr int lfo1RatePosition = 1803;

int parameterDestination (std::string_view id)
{
    const int index = velmor::findModDestinationByParameterId (id);
    // An unknown id is reported by name but does not stop the test; the returned number then lies
    // below kFirstParameterDestination.
    EXPECT_GE (index, 0) << id;
    return velmor::kFirstParameterDestination + index;
}

struct FilterCase
{
    const char* label;
    int source;
    // A second source that can turn a route off by itself: LFO 1 reaches Vector X directly, but
    // not via velocity.
    int via;
    int destination;
    int fxTarget;
    // Sets the scope of LFO 1 alone; the other LFOs and the MSEGs stay per voice in the table.
    bool lfo1Global;
    bool audioGraph;
    bool staysOn;
};

class GlobalRouteFilterCases : public testing::TestWithParam<FilterCase>
{
};

TEST_P (GlobalRouteFilterCases, KeepsOnlyRoutesTheEngineRunsOnce)
{
    const auto& c = GetParam();

    ModulationRouteSet::Routes routes{};
    routes[0] = { .enabled = true,
                  .source = c.source,
                  .destination = c.destination,
                  .amount = 0.5f,
                  .via = c.via,
                  .fxTarget = c.fxTarget };

    GlobalRouteContext context;
    // Scope 1 means one per voice and 0 means one for the whole instrument. All start at 1, so LFO
    // 2 stays per voice whatever lfo1Global says.
    context.lfoScopes.fill (1);
    context.msegScopes.fill (1);
    context.lfoScopes[0] = c.lfo1Global ? 0 : 1;
    context.audioGraphEnabled = c.audioGraph;

    velmor::filterGlobalRoutes (routes, context);
    EXPECT_EQ (routes[0].enabled, c.staysOn) << c.label;
}

// Source and destination are judged separately. A macro is no per-note source, yet its route to
// the filter cutoff goes off because that destination belongs to a voice. Vector X accepts LFO 1
// in either scope but refuses ENV 1.
const FilterCase filterCases[] = {
    { "global LFO to Vector X", lfo1, 0, vectorX, 0, true, false, true },
    { "per-voice LFO to Vector X: only per-note sources count", lfo1, 0, vectorX, 0, false, false, true },
    { "ENV 1 to Vector X", env1, 0, vectorX, 0, true, false, false },
    { "global LFO via velocity", lfo1, velocity, vectorX, 0, true, false, false },
    { "global LFO to a voice destination", lfo1, 0, filter1Cutoff, 0, true, false, false },
    { "macro to a voice destination", macro1, 0, filter1Cutoff, 0, true, false, false },
    { "per-voice LFO 2 to LFO 2 Rate", lfo2, 0, lfo2RateNamed, 0, true, false, false },
    { "velocity to an FX target without the audio graph", velocity, 0, 0, 5, true, false, false },
    { "velocity to an FX target with the audio graph", velocity, 0, 0, 5, true, true, true },
    { "macro to an FX target", macro1, 0, 0, 5, true, false, true },
    { "global LFO 1 to its own rate position", macro1, 0, lfo1RatePosition, 0, true, false, true },
    { "macro to the rate position of a per-voice LFO", macro1, 0, lfo1RatePosition, 0, false, false, false },
};

INSTANTIATE_TEST_SUITE_P (Table, GlobalRouteFilterCases, testing::ValuesIn (filterCases));

TEST (GlobalRouteFilter, ParameterDestinationsFollowTheirUnit)
{
    GlobalRouteContext context;
    context.lfoScopes.fill (1);
    context.msegScopes.fill (1);

    ModulationRouteSet::Routes routes{};
    routes[0] = {
        .enabled = true, .source = macro1, .destination = parameterDestination ("masterGain"), .amount = 0.5f
    };
    // Same destination as route 0, so the source alone decides that this one goes off.
    routes[1] = {
        .enabled = true, .source = velocity, .destination = parameterDestination ("masterGain"), .amount = 0.5f
    };
    routes[2] = { .enabled = true, .source = macro1, .destination = parameterDestination ("lfo1Skew"), .amount = 0.5f };
    routes[3] = {
        .enabled = true, .source = macro1, .destination = parameterDestination ("osc2FineCents"), .amount = 0.5f
    };
    routes[4] = {
        .enabled = true, .source = mseg1, .destination = parameterDestination ("mseg1Point1"), .amount = 0.5f
    };

    // The result does not tell whether routes were turned off: three are here, and it is still
    // false.
    EXPECT_FALSE (velmor::filterGlobalRoutes (routes, context));
    EXPECT_TRUE (routes[0].enabled);
    EXPECT_FALSE (routes[1].enabled);
    EXPECT_FALSE (routes[2].enabled) << "LFO 1 runs per voice";
    EXPECT_FALSE (routes[3].enabled) << "a voice parameter";
    EXPECT_FALSE (routes[4].enabled) << "MSEG 1 runs per voice";

    // The first pass cleared these flags in place, so they have to be set again before the new
    // scopes can show an effect.
    routes[2].enabled = routes[4].enabled = true;
    context.lfoScopes[0] = 0;
    context.msegScopes[0] = 0;
    velmor::filterGlobalRoutes (routes, context);
    EXPECT_TRUE (routes[2].enabled) << "LFO 1 runs once for the instrument";
    EXPECT_TRUE (routes[4].enabled) << "MSEG 1 runs once for the instrument";
}

TEST (GlobalRouteFilter, RatePositionsBecomeRateRoutesAndFxRoutesLoseTheirSynthDestination)
{
    GlobalRouteContext context;
    ModulationRouteSet::Routes routes{};
    routes[0] = { .enabled = true, .source = macro1, .destination = lfo1RatePosition + 2, .amount = 0.5f };
    // With both a synth destination and an FX target set, the FX target wins and the destination
    // is cleared.
    routes[1] = { .enabled = true, .source = macro1, .destination = vectorX, .amount = 0.5f, .fxTarget = 7 };

    velmor::filterGlobalRoutes (routes, context);
    EXPECT_EQ (routes[0].destination, 0);
    // Rate targets count from 1: the position two past that of LFO 1 becomes 3.
    EXPECT_EQ (routes[0].rateTarget, 3);
    EXPECT_TRUE (routes[0].enabled);
    EXPECT_EQ (routes[1].destination, 0);
    EXPECT_EQ (routes[1].fxTarget, 7);
    EXPECT_TRUE (routes[1].enabled);
}

TEST (GlobalRouteFilter, AnEnabledFxSlotParameterRouteIsReported)
{
    const int fxSlotDestination = parameterDestination ("fxSlot1StackUnisonP1V218");
    GlobalRouteContext context;

    ModulationRouteSet::Routes routes{};
    routes[0] = { .enabled = true, .source = velocity, .destination = fxSlotDestination, .amount = 0.5f };
    // True reports an enabled route to an FX slot parameter. The same route switched off, as
    // below, gives false.
    EXPECT_TRUE (velmor::filterGlobalRoutes (routes, context));
    EXPECT_TRUE (routes[0].enabled) << "an FX slot parameter never counts as per note";

    routes[0].enabled = false;
    EXPECT_FALSE (velmor::filterGlobalRoutes (routes, context));
}

} // namespace
