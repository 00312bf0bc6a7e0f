/*
 * Plays each row of a table of passages on two voices, one of which has frameOutputFullPath set,
 * and compares the state the two carry. A row gives an edit of the starting snapshot and further
 * edits at later positions. The test passes the row, the length, the lambda that configures the
 * reference voice and firstDifference to the shared twin helper. What is compared is ramps, taps,
 * held noise and sub phase, so a drift inside the voice counts as a difference in its own right.
 */
#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "TwinVoicePassage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using voicetest::parameterChange;
using voicetest::PassageEvent;
using voicetest::sameBits;
using voicetest::SnapshotEdit;
using Snapshot = velmor::EngineParameterSnapshot;

/** The frame output's shortcuts (the noise skipped while it feeds nothing,
    the sub and noise terms of the main filter inputs left out while both are
    +0, the four sources mixed as one straight sum) against a twin voice that
    takes every step in full, frame by frame. */
struct ShortcutCase
{
    const char* label;
    SnapshotEdit setup;
    // Edits made while the note plays, in rising order of position. An empty list means the setup
    // stands for the whole passage.
    std::vector<PassageEvent> events;
};

constexpr int passageFrames = 9000;

// The unequal gains matter: with 0.8, 0.6, 0.5 and 0.4, two sources exchanged in the mix give a
// different sum. As the cases use the route numbers, 0 is filter 1, 1 is filter 2, 2 is Both and 3
// is direct, while 5 and 7 stand for a dropped source.
void allSources (Snapshot& s, std::array<int32_t, 4> routes)
{
    for (auto& enabled : s.synth.sourceSwitches.sourceEnabled)
        enabled = true;
    s.synth.sourceCore.gain = { 0.8f, 0.6f, 0.5f, 0.4f };
    s.synth.filterRouting.sourceFilterRoute = routes;
}

void layerRoutes (Snapshot& s, int subRoute, int noiseRoute)
{
    s.synth.filterRouting.subFilterRoute = subRoute;
    s.synth.filterRouting.noiseFilterRoute = noiseRoute;
}

// Returns the name of the first part that differs, or nullptr when all agree. The order decides
// the message: if the ramps and the tap signals both differ, the ramps are reported.
const char* firstDifference (const velmor::Voice& a, const velmor::Voice& b)
{
    if (a.routeRampsActive != b.routeRampsActive)
        return "routeRampsActive";
    if (!sameBits (a.routeRamps, b.routeRamps))
        return "the route ramps";
    if (!sameBits (a.sourceRender.tapSignals, b.sourceRender.tapSignals))
        return "the tap signals";
    // The noise state and the hold generator share one message, so a failure here does not tell
    // which of the two went apart.
    if (!sameBits (a.noiseState, b.noiseState) ||
        a.renderCoefficients.holdGenerator != b.renderCoefficients.holdGenerator)
        return "the held noise";
    if (!sameBits (a.subUnit.phase, b.subUnit.phase))
        return "the sub phase";
    return nullptr;
}

const std::vector<ShortcutCase>& shortcutCases()
{
    // Built on the first call and kept, so the references handed out stay valid for the tests.
    static const std::vector<ShortcutCase> cases{
        { "the default routes: sources, sub and noise to filter 1, noise on",
          [] (Snapshot& s)
          {
              allSources (s, { 0, 0, 0, 0 });
              layerRoutes (s, 0, 0);
              s.synth.sourceSwitches.noiseEnabled = true;
              s.synth.sourceSwitches.subEnabled = true;
          },
          {} },
        { "sub and noise on Both, sources to filter 2",
          [] (Snapshot& s) {
              allSources (s, { 1, 1, 1, 1 });
          },
          {} },
        { "sources direct, route ramps move mid-note and settle",
          [] (Snapshot& s) {
              allSources (s, { 3, 3, 3, 3 });
          },
          { parameterChange (1500, [] (Snapshot& s) { layerRoutes (s, 1, 3); }),
            parameterChange (4000, [] (Snapshot& s) { layerRoutes (s, 2, 2); }) } },
        { "sources on Both without and with Split",
          [] (Snapshot& s) {
              allSources (s, { 2, 2, 2, 2 });
          },
          { parameterChange (3000, [] (Snapshot& s) { s.synth.filterPair.routing = 3; }) } },
        { "sources on four different routes, one dropped",
          [] (Snapshot& s) {
              // Every source changes route at 3000: the first three go from 0, 3 and 2 to filter
              // 2, and the fourth comes back from the dropped route 7 to filter 1.
              allSources (s, { 0, 3, 2, 7 });
          },
          { parameterChange (3000,
                             [] (Snapshot& s) {
                                 s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 0 };
                             }) } },
        { "all sources dropped",
          [] (Snapshot& s) {
              allSources (s, { 5, 5, 5, 5 });
          },
          {} },
        { "sub heard, then unheard, then heard",
          [] (Snapshot& s)
          {
              allSources (s, { 0, 0, 0, 0 });
              // The switch stays on throughout and only the gain moves, 0.6 to 0 to 0.9. The sub
              // phase has to keep step during the unheard stretch, or the sub would return at
              // another point of its cycle.
              s.synth.sourceSwitches.subEnabled = true;
              s.synth.subNoise.subGain = 0.6f;
          },
          { parameterChange (2000, [] (Snapshot& s) { s.synth.subNoise.subGain = 0.0f; }),
            parameterChange (5000, [] (Snapshot& s) { s.synth.subNoise.subGain = 0.9f; }) } },
        { "held white tap generator steps with the noise",
          [] (Snapshot& s)
          {
              s.synth.subNoise.vectorWhiteTap = true;
              s.synth.subNoise.noiseType = 0;
          },
          { parameterChange (3000, [] (Snapshot& s) { s.synth.subNoise.noiseType = 1; }) } },
        { "a warp slot reads the sub and noise taps",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.warpSlotTypes[0][0] = 3;
              s.synth.sourceSwitches.noiseEnabled = true;
          },
          { parameterChange (3000, [] (Snapshot& s) { s.synth.voiceExtras.warpSlotTypes[0][0] = 0; }) } },
        { "ring of A and B on, off and on again, with the layers on Both and on filter 1",
          [] (Snapshot& s)
          {
              // A and B sit on different filters here. The layers move to filter 1 at 3500, while
              // the ring is off between 2000 and 5000.
              allSources (s, { 0, 1, 0, 1 });
              s.synth.filterRouting.ringAmount = 0.7f;
          },
          { parameterChange (2000, [] (Snapshot& s) { s.synth.filterRouting.ringAmount = 0.0f; }),
            parameterChange (3500, [] (Snapshot& s) { layerRoutes (s, 0, 0); }),
            parameterChange (5000, [] (Snapshot& s) { s.synth.filterRouting.ringAmount = 1.0f; }) } },
        { "sources C and D fade in and out: the headroom follows",
          [] (Snapshot& s)
          {
              allSources (s, { 0, 0, 0, 0 });
              // C enters at the tiny gain 0.006 and later leaves by its switch, whereas D leaves
              // by its gain, so both ways of silencing a source are covered.
              s.synth.sourceCore.gain[2] = 0.0f;
          },
          { parameterChange (1000, [] (Snapshot& s) { s.synth.sourceCore.gain[2] = 0.006f; }),
            parameterChange (3000, [] (Snapshot& s) { s.synth.sourceCore.gain[3] = 0.0f; }),
            parameterChange (5000, [] (Snapshot& s) { s.synth.sourceSwitches.sourceEnabled[2] = false; }) } },
    };
    return cases;
}

class FrameOutputShortcut : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FrameOutputShortcut, AgreesWithTheFullPathFrameByFrame)
{
    const auto& c = shortcutCases()[GetParam()];
    voicetest::expectTwinsAgree (
        c, passageFrames, [] (velmor::Voice& reference) { reference.frameOutputFullPath = true; }, firstDifference);
}

INSTANTIATE_TEST_SUITE_P (Cases, FrameOutputShortcut, ::testing::Range<size_t> (0, shortcutCases().size()));

} // namespace
