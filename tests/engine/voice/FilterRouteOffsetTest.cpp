/*
 * Plays a held note on two voices with the same set-up in lockstep and demands the same filter
 * configuration and output bits after each frame. One voice relies on its filter cache, while the
 * other has the valid flags cleared before it renders, so a route change that the cache misses
 * shows up as a difference. The rows of a static table supply the set-up edit, an optional
 * mid-note edit and the value to watch. Both voices must get the same edits at the same frame, or
 * they would differ for reasons unrelated to the cache.
 */
#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "FilterConfigurationProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;
using voicetest::ConfiguredFilters;
using voicetest::configuredFilters;
using voicetest::feedFilters34;

/** Routes to filter parameters that the configuration reads straight from
    the route output (filters 3/4 cutoff, resonance, drive and mix, the key
    centres of filters 1/2) take effect at the next control update, whether
    or not any smoothed value or offset slot moved with them. Each passage
    plays a held note twice, with and without the configuration keys. */
constexpr double engineRate = 48000.0;
// At 48 kHz this is 50 ms; a change at frame 900 leaves 1500 frames in which a stale configuration
// can show.
constexpr int passageFrames = 2400;

constexpr int lfo1Source = 1;
constexpr int velocitySource = 5;
constexpr int filter1KeyCenterDestination = 1575;
constexpr int filter2KeyCenterDestination = 1576;
constexpr int filter3CutoffDestination = 1735;
constexpr int filter3ResonanceDestination = 1736;
constexpr int filter4CutoffDestination = 1737;
constexpr int filter3DriveDestination = 1760;
constexpr int filter4MixDestination = 1792;

using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

// Takes the first slot that is not enabled and returns, so repeated calls fill separate slots. If
// every slot is enabled, nothing is added and nothing is reported.
void addRoute (EngineParameterSnapshot& s, int source, int destination, float amount)
{
    for (auto& route : s.synth.routes)
        if (!route.enabled)
        {
            // Resets the slot so that settings from an earlier use don't leak into the new route;
            // enabled has to be set after this.
            route = {};
            route.enabled = true;
            route.source = source;
            route.destination = destination;
            route.amount = amount;
            return;
        }
}

// The key centre cases watch a cutoff, so the cutoff has to follow the key: tracking is set on
// both filters, whichever one the case routes to.
void trackKeys (EngineParameterSnapshot& s)
{
    s.synth.filterPair.filter1.keyTracking = 1.0f;
    s.synth.filterPair.filter2.keyTracking = 1.0f;
    s.synth.filterPair.filter1.cutoffHz = 800.0f;
    s.synth.filterPair.filter2.cutoffHz = 800.0f;
}

struct RouteCase
{
    const char* label;
    SnapshotEdit setup;
    // A negative frame never equals the loop counter, so change may then stay null; the sign also
    // selects the final check of the test.
    int changeFrame; ///< a parameter application at this frame (-1: none)
    SnapshotEdit change;
    float (*watched) (const ConfiguredFilters&);
};

float filter3Cutoff (const ConfiguredFilters& c)
{
    return c.extraCutoffHz[0];
}
float filter4Cutoff (const ConfiguredFilters& c)
{
    return c.extraCutoffHz[2];
}
float filter3Resonance (const ConfiguredFilters& c)
{
    return c.extraResonance[0];
}
float filter3Drive (const ConfiguredFilters& c)
{
    return c.stageGains[0];
}
float filter4Mix (const ConfiguredFilters& c)
{
    return c.stageGains[3];
}
float filter1Cutoff (const ConfiguredFilters& c)
{
    return c.mainCutoffHz[0];
}
float filter2Cutoff (const ConfiguredFilters& c)
{
    return c.mainCutoffHz[2];
}

// The function-local static is built once, on the first call, so the reference a test holds stays
// valid and the parameter range matches the table it indexes.
const std::vector<RouteCase>& routeCases()
{
    static const std::vector<RouteCase> cases{
        { "LFO 1 to filter 3 cutoff",
          [] (EngineParameterSnapshot& s)
          {
              feedFilters34 (s);
              addRoute (s, lfo1Source, filter3CutoffDestination, 0.3f);
          },
          -1,
          nullptr,
          filter3Cutoff },
        { "LFO 1 to filter 4 cutoff",
          [] (EngineParameterSnapshot& s)
          {
              feedFilters34 (s);
              addRoute (s, lfo1Source, filter4CutoffDestination, 0.3f);
          },
          -1,
          nullptr,
          filter4Cutoff },
        { "LFO 1 to filter 3 resonance",
          [] (EngineParameterSnapshot& s)
          {
              feedFilters34 (s);
              addRoute (s, lfo1Source, filter3ResonanceDestination, 0.6f);
          },
          -1,
          nullptr,
          filter3Resonance },
        { "LFO 1 to filter 3 drive",
          [] (EngineParameterSnapshot& s)
          {
              feedFilters34 (s);
              addRoute (s, lfo1Source, filter3DriveDestination, 0.5f);
          },
          -1,
          nullptr,
          filter3Drive },
        { "LFO 1 to filter 4 mix",
          [] (EngineParameterSnapshot& s)
          {
              feedFilters34 (s);
              addRoute (s, lfo1Source, filter4MixDestination, 0.5f);
          },
          -1,
          nullptr,
          filter4Mix },
        { "velocity to filter 3 cutoff, routed mid-note",
          feedFilters34,
          900,
          [] (EngineParameterSnapshot& s) { addRoute (s, velocitySource, filter3CutoffDestination, -0.4f); },
          filter3Cutoff },
        { "velocity to filter 3 cutoff, removed mid-note",
          [] (EngineParameterSnapshot& s)
          {
              feedFilters34 (s);
              addRoute (s, velocitySource, filter3CutoffDestination, -0.4f);
          },
          900,
          [] (EngineParameterSnapshot& s) { s.synth.routes = {}; },
          filter3Cutoff },
        { "LFO 1 to filter 1 key centre",
          [] (EngineParameterSnapshot& s)
          {
              trackKeys (s);
              addRoute (s, lfo1Source, filter1KeyCenterDestination, 0.2f);
          },
          -1,
          nullptr,
          filter1Cutoff },
        { "velocity to filter 1 key centre from the note start",
          [] (EngineParameterSnapshot& s)
          {
              trackKeys (s);
              // Velocity is fixed when the note starts, so this route gives a constant offset;
              // clearing the routes at frame 900 is what makes the watched cutoff move.
              addRoute (s, velocitySource, filter1KeyCenterDestination, 0.3f);
          },
          900,
          [] (EngineParameterSnapshot& s) { s.synth.routes = {}; },
          filter1Cutoff },
        { "velocity to filter 1 key centre, routed mid-note",
          trackKeys,
          900,
          [] (EngineParameterSnapshot& s) { addRoute (s, velocitySource, filter1KeyCenterDestination, 0.3f); },
          filter1Cutoff },
        { "velocity to filter 2 key centre, routed mid-note",
          trackKeys,
          900,
          [] (EngineParameterSnapshot& s) { addRoute (s, velocitySource, filter2KeyCenterDestination, 0.3f); },
          filter2Cutoff },
    };
    return cases;
}

struct PlayedVoice
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::array<float, 2> output{};

    explicit PlayedVoice (const SnapshotEdit& setup)
    {
        // Has to come before setup, which adds the case's own routes to the emptied slots.
        snapshot->synth.routes = {};
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        setup (*snapshot);
        voice->prepare (engineRate, {});
        // Filters 3 and 4 hold their smoothed settings: mid-range, so that routes move them both ways.
        for (size_t k = 0; k < 2; ++k)
        {
            // This ramp holds the cutoff as a base 2 logarithm, so 1000 Hz goes in as about 9.97.
            voice->ramps.extraCutoffs[k].setCurrentAndTargetValue (std::log2 (1000.0f));
            voice->ramps.extraDrives[k].setCurrentAndTargetValue (2.0f);
            voice->ramps.extraMixes[k].setCurrentAndTargetValue (0.5f);
        }
        voice->applyParameters (*snapshot);
        voice->startNote (57, 0.8f, 1, 1);
    }

    void renderFrame()
    {
        // Cleared so that the comparison covers this frame alone, however the voice combines its
        // result with what is already there.
        output = {};
        voice->renderFrame (output[0], output[1]);
    }
};

class FilterRouteOffset : public ::testing::TestWithParam<size_t>
{
};

/** One voice renders as usual; the other forgets its configuration keys
    before every frame, so each control update configures its filters in
    full. Both must agree bit for bit after every frame, in the configured
    filters and in the output. */
TEST_P (FilterRouteOffset, ReachesTheConfigurationAtTheNextControlUpdate)
{
    const auto& c = routeCases()[GetParam()];
    PlayedVoice tracked (c.setup);
    PlayedVoice reference (c.setup);

    std::set<float> watchedValues;
    float beforeChange = 0.0f;
    for (int n = 0; n < passageFrames; ++n)
    {
        if (n == c.changeFrame)
        {
            // Read before the edit, this is the configuration left by the previous frame; the
            // inequality at the end needs it.
            beforeChange = c.watched (configuredFilters (*tracked.voice));
            for (auto* played : { &tracked, &reference })
            {
                c.change (*played->snapshot);
                played->voice->applyParameters (*played->snapshot);
            }
        }

        // Rendering can make the cache valid again, so the flags are cleared in each pass, after
        // any parameter edit and before the frame.
        reference.voice->outputState.filterCache.mainValid = false;
        reference.voice->outputState.filterCache.extraValid = false;
        tracked.renderFrame();
        reference.renderFrame();

        const auto held = configuredFilters (*tracked.voice);
        const auto full = configuredFilters (*reference.voice);
        ASSERT_TRUE (held == full) << c.label << ": stale configuration at frame " << n << " (watched value "
                                   << c.watched (held) << ", configured in full " << c.watched (full) << ")";
        // Comparing bytes tells +0 from -0 and accepts NaNs with matching bits, unlike comparing
        // floats with ==.
        ASSERT_EQ (std::memcmp (tracked.output.data(), reference.output.data(), sizeof (tracked.output)), 0)
            << c.label << ": output differs at frame " << n;
        watchedValues.insert (c.watched (held));
    }

    // Two voices whose route does nothing would agree trivially. A case without an edit must
    // therefore show at least five distinct values; one with an edit needs just a final value that
    // differs from the one before it, as a velocity route stays constant over a held note.
    if (c.changeFrame < 0)
        EXPECT_GT (watchedValues.size(), 4u) << c.label << ": the route should move the watched value";
    else
        EXPECT_NE (c.watched (configuredFilters (*tracked.voice)), beforeChange)
            << c.label << ": the change should be heard";
}

// Range excludes its end, so the indices run from 0 to the last row and a new row is picked up by
// itself.
INSTANTIATE_TEST_SUITE_P (Routes, FilterRouteOffset, ::testing::Range<size_t> (0, routeCases().size()));

} // namespace
