/*
 * Checks three shortcuts of the main filter pair against slower references: the path chosen for a
 * set of route settings against the general routing, a voice's cached route settings against ones
 * rebuilt each frame, and its cached filter configuration against one redone at each update. In
 * each, two identical sets of filters or voices get the same inputs and moves in lockstep, and
 * results are compared bit for bit. One more test covers the length of the routing change-over.
 * Filter state carries over between frames, so a move or frame given to one side alone would spoil
 * the later comparisons.
 */
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::FilterPairChannels;
using velmor::FilterRouteSettings;
using velmor::FilterUnit;
using velmor::MainRoutePlan;
using velmor::Voice;

constexpr double hostRate = 48000.0;
constexpr double renderRate = 96000.0;
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

// The phase is computed from n and not accumulated, so frame number and frequency alone fix the
// sample, and both sides of a comparison can be given the same signal.
float sineSample (int n, double hz)
{
    return static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / renderRate));
}

/** Filter 1 a resonant ladder, filter 2 a resonant OTA: both have states
    that show a channel run, skipped or suspended where it should not be. */
void configureChannels (std::array<FilterUnit, 4>& units)
{
    for (size_t k = 0; k < units.size(); ++k)
    {
        auto& unit = units[k];
        unit.prepare (renderRate, hostRate);
        unit.setModel (k < 2 ? 1 : 2);
        unit.setMode (0);
        unit.updateCoefficients();
        unit.setCutoffAndResonance (k < 2 ? 1400.0f : 700.0f, k < 2 ? 0.5f : 0.4f);
    }
}

/** The frame inputs cycle through a stereo stretch, a mono one (the twin
    shortcut), a silent one (the rest shortcut), one with filter 2 silent and
    one of inputs the filters flush to 0 (subnormal, infinite, NaN). */
std::array<float, 4> inputsAt (int n)
{
    const float x = sineSample (n, 220.0);
    const float y = sineSample (n, 330.0);
    // Each stretch lasts 256 frames and the cycle 1280: frame 600 gives 600 / 256 = 2, the silent
    // stretch, and frame 1280 starts over. The states of one stretch carry into the next, so a
    // channel that was left at rest has to resume correctly.
    switch ((n / 256) % 5)
    {
        case 0:
            return { x, 0.7f * x + 0.2f * y, 0.5f * y, 0.4f * x };
        case 1:
            return { x, x, y, y };
        case 2:
            return { 0.0f, 0.0f, 0.0f, 0.0f };
        case 3:
            return { x, x, 0.0f, 0.0f };
        default:
            // Once per cycle, at frames 1031, 2311 and so on, infinity and NaN take the place of
            // the subnormals.
            if (n % 256 == 7)
                return { std::numeric_limits<float>::infinity(), 0.0f, std::numeric_limits<float>::quiet_NaN(), x };
            // 1.0e-40f lies below the smallest normal float, about 1.18e-38. The opposite signs
            // make the first pair differ in its bits although both are flushed to zero.
            return { 1.0e-40f, -1.0e-40f, 0.0f, 1.0e-39f * y };
    }
}

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** The states of a channel that a wrong skip, run or suspension would move. */
void expectSameChannel (const FilterUnit& a, const FilterUnit& b, const std::string& label)
{
    EXPECT_EQ (a.suspended, b.suspended) << label;
    EXPECT_EQ (a.hasOutput, b.hasOutput) << label;
    EXPECT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << label;
    for (size_t i = 0; i < a.ladderStates.size(); ++i)
        EXPECT_EQ (bitsOf (a.ladderStates[i]), bitsOf (b.ladderStates[i])) << label << " ladder state " << i;
    for (size_t i = 0; i < a.otaStates.size(); ++i)
        EXPECT_EQ (bitsOf (a.otaStates[i]), bitsOf (b.otaStates[i])) << label << " OTA state " << i;
}

//==============================================================================
struct PlanCase
{
    const char* label;
    int mode;
    bool strictSerial;
    float mix1, mix2;
    float balance;
    float pan;
    // Goes into the choice of the path; true also hands both routings slots for the four filter
    // nodes.
    bool capture;
    MainRoutePlan expected;
};

// Drive and style differ between the two filters and are the same for every case, so filter 1 and
// filter 2 cannot be exchanged without a change in the settings.
FilterRouteSettings settingsOf (const PlanCase& c)
{
    FilterRouteSettings settings;
    settings.mode = c.mode;
    settings.strictSerial = c.strictSerial;
    settings.balance = c.balance;
    settings.pan = c.pan;
    settings.filters[0].mix = c.mix1;
    settings.filters[0].drive = 2.5f;
    settings.filters[0].driveStyle = 2;
    settings.filters[1].mix = c.mix2;
    settings.filters[1].drive = 1.5f;
    settings.filters[1].driveStyle = 1;
    return settings;
}

const std::vector<PlanCase>& planCases()
{
    using Plan = MainRoutePlan;
    // The rows mark the borders of the choice. The general routing is expected for a filter mix of
    // 0 or -0, for balance 0 or 1 in modes 0 and 3, for captured nodes and for modes outside 0 to
    // 3. In serial mode 1 the balance is ignored, so balance 0 there still expects the serial
    // path, while the same balance in mode 0 expects the general one.
    static const std::vector<PlanCase> cases{
        { "the default sound: filter 1 into filter 2",
          1,
          false,
          1.0f,
          1.0f,
          0.5f,
          0.0f,
          false,
          Plan::serialFirstToSecond },
        { "strict 1 to 2, partial mixes", 1, true, 0.4f, 0.7f, 0.5f, 0.0f, false, Plan::strictFirstToSecond },
        { "filter 2 into filter 1", 2, false, 0.8f, 1.0f, 0.5f, 0.0f, false, Plan::serialSecondToFirst },
        { "strict 2 to 1", 2, true, 1.0f, 0.3f, 0.5f, 0.0f, false, Plan::strictSecondToFirst },
        { "a serial balance and pan are not read", 1, false, 1.0f, 1.0f, 0.0f, 0.8f, false, Plan::serialFirstToSecond },
        { "parallel, centred", 0, false, 1.0f, 1.0f, 0.5f, 0.0f, false, Plan::parallel },
        { "parallel, balance 0.3, panned", 0, false, 1.0f, 0.6f, 0.3f, 0.6f, false, Plan::parallel },
        { "split, balance 0.8, panned the other way", 3, false, 0.5f, 1.0f, 0.8f, -0.5f, false, Plan::parallel },
        { "parallel, balance 0 silences filter 2", 0, false, 1.0f, 1.0f, 0.0f, 0.0f, false, Plan::general },
        { "split, balance 1 silences filter 1", 3, false, 1.0f, 1.0f, 1.0f, 0.0f, false, Plan::general },
        { "serial, filter 1 mix 0", 1, false, 0.0f, 1.0f, 0.5f, 0.0f, false, Plan::general },
        { "parallel, filter 2 mix -0", 0, false, 1.0f, -0.0f, 0.5f, 0.0f, false, Plan::general },
        { "serial, filter nodes captured", 1, false, 1.0f, 1.0f, 0.5f, 0.0f, true, Plan::general },
        { "parallel, balance 0 with the nodes captured", 0, false, 1.0f, 1.0f, 0.0f, 0.0f, true, Plan::general },
        { "a mode above the four", 7, false, 1.0f, 1.0f, 0.5f, 0.0f, false, Plan::general },
        { "a negative mode", -1, false, 1.0f, 1.0f, 0.5f, 0.0f, false, Plan::general },
    };
    return cases;
}

class MainRoutePlanChoice : public ::testing::TestWithParam<size_t>
{
};

TEST_P (MainRoutePlanChoice, ChoosesThePathAndMatchesTheGeneralRoutingBitForBit)
{
    const auto& c = planCases()[GetParam()];
    SCOPED_TRACE (c.label);
    const auto settings = settingsOf (c);
    // A wrong choice is reported without ending the test, so the comparison below still tells
    // whether the path taken gives the right output.
    const auto plan = velmor::chooseMainRoutePlan (settings, c.capture);
    EXPECT_EQ (plan, c.expected);

    // The chosen path and routeMainFilters on two identical channel sets, in lockstep.
    std::array<FilterUnit, 4> planned{}, general{};
    configureChannels (planned);
    configureChannels (general);
    std::array<float, 4> plannedNodes{}, generalNodes{};
    // Without capture the slots stay empty and both node arrays keep their zeros; with it the
    // slots point into the given array, so each side writes its nodes to its own memory.
    const auto slotsOf = [&] (std::array<float, 4>& nodes) -> velmor::FilterCaptureSlots
    {
        if (!c.capture)
            return {};
        return { &nodes[0], &nodes[1], &nodes[2], &nodes[3] };
    };
    const FilterPairChannels generalPointers{ &general[0], &general[1], &general[2], &general[3] };

    for (int n = 0; n < 5120; ++n)
    {
        const auto inputs = inputsAt (n);
        // The direct part follows the inputs, so at frame 1031 the infinite first input makes its
        // first channel infinite too.
        const std::array<float, 2> direct{ 0.1f * inputs[0], -0.05f * inputs[3] };
        const auto a = velmor::routeMainFiltersByPlan (plan, settings, planned, inputs, direct, slotsOf (plannedNodes));
        const auto b = velmor::routeMainFilters (settings, generalPointers, inputs, direct, slotsOf (generalNodes));
        // Stops at the first differing frame: the states carry a difference on, and later
        // mismatches could be mere consequences of it.
        ASSERT_EQ (bitsOf (a[0]), bitsOf (b[0])) << "frame " << n;
        ASSERT_EQ (bitsOf (a[1]), bitsOf (b[1])) << "frame " << n;
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ (bitsOf (plannedNodes[k]), bitsOf (generalNodes[k])) << "frame " << n << " node " << k;
    }
    for (size_t k = 0; k < 4; ++k)
        expectSameChannel (planned[k], general[k], "channel " + std::to_string (k));
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          MainRoutePlanChoice,
                          ::testing::Range<size_t> (0, planCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

//==============================================================================
/** A prepared voice whose main filters are the ladder and OTA of configureChannels. */
std::unique_ptr<Voice> routedVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->prepare (hostRate, nullBanks);
    // Follows prepare, so the model, cutoff and rate given here are the last ones written; 96 kHz
    // is the rate that quality mode 1 gives at a 48 kHz host.
    configureChannels (voice->mainFilters);
    auto& r = voice->ramps;
    // Current and target value are set together, so no ramp is under way when a test begins.
    for (auto& mix : r.mixes)
        mix.setCurrentAndTargetValue (1.0f);
    for (auto& drive : r.drives)
        drive.setCurrentAndTargetValue (2.0f);
    r.balance.setCurrentAndTargetValue (0.5f);
    r.branchPan.setCurrentAndTargetValue (0.0f);
    return voice;
}

// Offsets are stored by slot while the moves name destinations by id, so an id used directly as an
// index could touch another offset.
size_t slotOf (int destination)
{
    return static_cast<size_t> (velmor::modDestinationSlot (destination).slot);
}

struct RouteMove
{
    // Compared for equality with the frame counter, which runs to 7399; a move at a later frame
    // would not be applied.
    int frame;
    const char* label;
    std::function<void (Voice&)> apply;
};

/** Every input of the route settings and their path, moved in turn (some twice). */
std::vector<RouteMove> routeMoves()
{
    // Moves add up, each starting from what earlier ones left: strict serial, set at 3400, still
    // holds when the routing turns to 2 at 4500 and ends at 5200; balance 0 from 4100 lasts until
    // 6000, so the split routing begins with it. Routing moves lie at least 600 frames apart and
    // 600 before the end, more than the 480 frames of the change-over.
    return {
        { 300, "balance ramp to 0.2", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (0.2f); } },
        { 600, "balance ramp to 0", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (0.0f); } },
        { 900, "balance offset", [] (Voice& v) { v.frame.offsets[slotOf (44)] = 0.6f; } },
        { 1200, "balance ramp to 1", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (1.0f); } },
        { 1500, "balance offset cleared", [] (Voice& v) { v.frame.offsets[slotOf (44)] = 0.0f; } },
        { 1600, "balance back to 0.5", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (0.5f); } },
        { 1800, "pan ramp", [] (Voice& v) { v.ramps.branchPan.setCurrentAndTargetValue (0.6f); } },
        { 2000, "pan offset", [] (Voice& v) { v.frame.offsets[slotOf (45)] = -0.9f; } },
        { 2200, "filter 1 drive ramp", [] (Voice& v) { v.ramps.drives[0].setCurrentAndTargetValue (5.0f); } },
        { 2400, "filter 2 drive offset", [] (Voice& v) { v.frame.offsets[slotOf (41)] = 0.5f; } },
        { 2600, "filter 2 mix ramp to 0", [] (Voice& v) { v.ramps.mixes[1].setCurrentAndTargetValue (0.0f); } },
        { 2800, "filter 2 mix offset", [] (Voice& v) { v.frame.offsets[slotOf (42)] = 0.4f; } },
        { 3000, "filter 1 mix offset to 0", [] (Voice& v) { v.frame.offsets[slotOf (39)] = -1.0f; } },
        { 3200, "filter 1 mix offset cleared", [] (Voice& v) { v.frame.offsets[slotOf (39)] = 0.0f; } },
        { 3300, "filter 1 drive offset", [] (Voice& v) { v.frame.offsets[slotOf (38)] = 0.7f; } },
        { 3400, "strict serial", [] (Voice& v) { v.params.synth.filterPair.strictSerial = true; } },
        { 3600, "filter 1 drive style", [] (Voice& v) { v.params.synth.filterPair.filter1.driveStyle = 0; } },
        { 3800, "filter 2 drive style", [] (Voice& v) { v.params.synth.filterPair.filter2.driveStyle = 3; } },
        { 4000, "nodes captured", [] (Voice& v) { v.outputState.nodes.capture = true; } },
        { 4100, "balance 0 while captured", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (0.0f); } },
        { 4300, "capture off", [] (Voice& v) { v.outputState.nodes.capture = false; } },
        { 4500, "routing serial 2 to 1", [] (Voice& v) { v.params.synth.filterPair.routing = 2; } },
        { 5200, "strict serial off", [] (Voice& v) { v.params.synth.filterPair.strictSerial = false; } },
        { 5400, "routing split", [] (Voice& v) { v.params.synth.filterPair.routing = 3; } },
        { 6000, "balance 0.7", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (0.7f); } },
        { 6200, "routing outside the four", [] (Voice& v) { v.params.synth.filterPair.routing = 5; } },
        { 6800, "routing serial 1 to 2", [] (Voice& v) { v.params.synth.filterPair.routing = 1; } },
    };
}

TEST (MainRoutePlanTracking, TheCachedSettingsAndPathFollowEveryMoveOnTheNextFrame)
{
    // One voice reuses its route settings and path while their key holds;
    // its twin has them rebuilt on every frame. Both get the same moves and
    // inputs and must give the same output, frame for frame.
    for (const int routing : { 0, 1 })
    {
        SCOPED_TRACE (routing);
        auto cached = routedVoice();
        auto rebuilt = routedVoice();
        // Both passes meet at frame 4500, where the routing is set to 2, so the moves before that
        // frame run once under the parallel and once under the serial routing.
        cached->params.synth.filterPair.routing = routing;
        rebuilt->params.synth.filterPair.routing = routing;

        const auto moves = routeMoves();
        for (int n = 0; n < 7400; ++n)
        {
            for (const auto& move : moves)
                if (move.frame == n)
                {
                    // Applied before the frame is processed, so a cache that noticed the move one
                    // frame late could already differ at frame n.
                    move.apply (*cached);
                    move.apply (*rebuilt);
                }
            // Marks the twin's route settings invalid on each frame. Without this both voices
            // would use the cache, and a stale one would agree with its equally stale twin.
            rebuilt->outputState.filterCache.routeValid = false;

            const auto inputs = inputsAt (n);
            const std::array<float, 2> direct{ 0.25f * inputs[1], 0.0f };
            const auto a = cached->processMainFilters ({ inputs[0], inputs[1] }, { inputs[2], inputs[3] }, direct);
            const auto b = rebuilt->processMainFilters ({ inputs[0], inputs[1] }, { inputs[2], inputs[3] }, direct);
            ASSERT_EQ (bitsOf (a[0]), bitsOf (b[0])) << "frame " << n;
            ASSERT_EQ (bitsOf (a[1]), bitsOf (b[1])) << "frame " << n;
            ASSERT_EQ (cached->outputState.nodes.pairs, rebuilt->outputState.nodes.pairs) << "frame " << n;
        }
        for (size_t k = 0; k < 4; ++k)
            expectSameChannel (cached->mainFilters[k], rebuilt->mainFilters[k], "channel " + std::to_string (k));
    }
}

TEST (MainRoutePlanTracking, AChangeOverLengthClearedByAResetIsSizedAgain)
{
    auto voice = routedVoice();
    voice->processMainFilters ({ 0.1f, 0.1f }, {}, {});
    const int length = voice->routingChangeOver.lengthFrames;
    EXPECT_EQ (length, 480); // 5 ms at 96 kHz
    // The reset clears the length with the rest, so a size worked out just once for a given rate
    // would be lost; the next frame must set it to 480 again.
    voice->routingChangeOver = {};
    voice->processMainFilters ({ 0.1f, 0.1f }, {}, {});
    EXPECT_EQ (voice->routingChangeOver.lengthFrames, length);

    // A new render rate sizes it for that rate.
    voice->params.synth.filterRouting.qualityMode = 2;
    voice->setQualityMode (2);
    voice->processMainFilters ({ 0.1f, 0.1f }, {}, {});
    // The change-over keeps its 5 ms: 960 frames are 0.005 s at 192 kHz, four times the host rate.
    EXPECT_EQ (voice->routingChangeOver.lengthFrames, 960);
}

//==============================================================================
struct ConfigMove
{
    const char* label;
    std::function<void (Voice&)> apply;
};

/** Every input of the main pair's configuration. */
std::vector<ConfigMove> configMoves()
{
    // Both values are captured by copy because the returned lambda outlives this call; the slot is
    // looked up when the move is applied.
    const auto offset = [] (int destination, float value)
    { return [=] (Voice& v) { v.frame.offsets[slotOf (destination)] = value; }; };
    // Moves stay in force, so each is tested on top of the ones before it. Cutoffs count in
    // octaves: 9.5 after a start of 10.0 lowers the frequency to about 0.71 of its value.
    return {
        { "note pitch", [] (Voice& v) { v.glidePitch[0] = 62.5; } },
        { "filter 1 cutoff ramp", [] (Voice& v) { v.ramps.cutoffs[0].setCurrentAndTargetValue (9.5f); } },
        { "filter 2 cutoff ramp", [] (Voice& v) { v.ramps.cutoffs[1].setCurrentAndTargetValue (10.5f); } },
        { "filter 1 resonance ramp", [] (Voice& v) { v.ramps.resonances[0].setCurrentAndTargetValue (0.7f); } },
        { "filter 2 resonance ramp", [] (Voice& v) { v.ramps.resonances[1].setCurrentAndTargetValue (0.2f); } },
        { "filter 1 spread ramp", [] (Voice& v) { v.ramps.cutoffSpreads[0].setCurrentAndTargetValue (6.0f); } },
        { "filter 2 spread ramp", [] (Voice& v) { v.ramps.cutoffSpreads[1].setCurrentAndTargetValue (-4.0f); } },
        { "filter 1 stereo fade", [] (Voice& v) { v.ramps.stereoFades[0].setCurrentAndTargetValue (1.0f); } },
        { "filter 2 stereo fade", [] (Voice& v) { v.ramps.stereoFades[1].setCurrentAndTargetValue (0.25f); } },
        { "filter 1 cutoff offset", offset (3, -7.0f) },
        { "filter 1 resonance offset", offset (4, 0.2f) },
        { "filter 2 cutoff offset", offset (11, 5.0f) },
        { "filter 2 resonance offset", offset (12, -0.1f) },
        { "both cutoffs offset", offset (36, 3.0f) },
        { "both resonances offset", offset (37, 0.05f) },
        { "filter 1 key track offset", offset (40, 0.5f) },
        { "filter 2 key track offset", offset (43, 0.25f) },
        { "filter 1 spread offset", offset (46, 2.0f) },
        { "filter 2 spread offset", offset (47, -3.0f) },
        { "filter 1 vowel offset", offset (77, 0.4f) },
        { "filter 1 formant offset", offset (78, 5.0f) },
        { "filter 2 vowel offset", offset (79, 0.6f) },
        { "filter 2 formant offset", offset (80, -6.0f) },
    };
}

TEST (MainRoutePlanTracking, TheCachedConfigurationFollowsEveryInput)
{
    // A voice whose control update reuses its configuration while the key
    // holds, and a twin that configures on every update.
    auto cached = routedVoice();
    auto rebuilt = routedVoice();
    // Each move has to change a written value, so the start must let it: filter 1 has key tracking
    // for the note pitch to act through, and the fades begin at 0.5, away from the 1.0 and 0.25
    // they move to.
    cached->params.synth.filterPair.filter1.keyTracking = 0.5f;
    rebuilt->params.synth.filterPair.filter1.keyTracking = 0.5f;
    cached->params.synth.filterPair.filter2.model = 5; // formant: reads the vowel and formant offsets
    rebuilt->params.synth.filterPair.filter2.model = 5;
    for (auto* voice : { cached.get(), rebuilt.get() })
    {
        for (auto& fade : voice->ramps.stereoFades)
            fade.setCurrentAndTargetValue (0.5f);
        for (auto& cutoff : voice->ramps.cutoffs)
            cutoff.setCurrentAndTargetValue (10.0f); // octaves: about 1 kHz
        // The false call configures outright, the true call may reuse the result; after both, the
        // two voices enter the loop with the same configuration and a key that holds until the
        // first move.
        voice->updateFilters (false);
        voice->updateFilters (true);
    }

    // What the configuration wrote into the four channels.
    using Written = std::array<std::array<uint32_t, 4>, 4>;
    const auto writtenBy = [] (const Voice& voice)
    {
        Written written{};
        for (size_t k = 0; k < 4; ++k)
        {
            const auto& unit = voice.mainFilters[k];
            written[k] = {
                bitsOf (unit.cutoffHz), bitsOf (unit.resonance), bitsOf (unit.vowelMorph), bitsOf (unit.formantShift)
            };
        }
        return written;
    };

    for (const auto& move : configMoves())
    {
        SCOPED_TRACE (move.label);
        const auto before = writtenBy (*rebuilt);
        move.apply (*cached);
        move.apply (*rebuilt);
        // True lets this voice reuse its configuration while its key holds; false makes the twin
        // configure again.
        cached->updateFilters (true);
        rebuilt->updateFilters (false);
        // Guards the comparison below: a move without effect would leave both voices unchanged and
        // equal, and an input missing from the key would pass unnoticed.
        EXPECT_NE (writtenBy (*rebuilt), before) << "the move should reach the configuration";
        EXPECT_EQ (writtenBy (*cached), writtenBy (*rebuilt));
    }
}

} // namespace
