/*
 * Checks how four filter channels are combined into one stereo output, first through the free
 * routing functions and then through a whole Voice. Channels and inputs share one order: filter 1
 * left, filter 1 right, filter 2 left, filter 2 right, with a separate direct pair added to the
 * sum. Most tests set the mix to 0, which turns routing into plain addition, so expected values
 * can be worked out by hand. Tests that must know whether a channel ran use a real low-pass and
 * look at its states or its hasOutput flag. The Voice tests prepare a voice, jump its ramps to
 * fixed values and call processMainFilters frame by frame, because the change-over fade depends on
 * the frames before it.
 */
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{

using velmor::FilterPairChannels;
using velmor::FilterRouteSettings;
using velmor::FilterUnit;
using velmor::Voice;

constexpr double hostRate = 48000.0;
// Twice the host rate, matching the 2x oversampling that the Voice tests below run at.
constexpr double renderRate = 96000.0;
// Serves both as a bad input and, in the MoveCase table, as the marker for "no exact value
// expected".
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// The tests write the filter inputs by hand, so the voice is prepared without any wavetable.
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

/** Four prepared channels; with mix 0 every channel passes its input exactly. */
struct ChannelSet
{
    std::array<FilterUnit, 4> units{};

    ChannelSet()
    {
        for (auto& unit : units)
            unit.prepare (renderRate, hostRate);
    }

    // The pointers refer into this object, so the set must stay alive and in place while they are
    // used. Indices 0 and 1 are the left and right of the first filter, 2 and 3 those of the
    // second.
    FilterPairChannels pointers() noexcept { return { &units[0], &units[1], &units[2], &units[3] }; }
};

// A channel's output is (wet - in) * mix + in, so mix 0 leaves exactly the input. Fields not set
// here keep the defaults of FilterRouteSettings, and tests that change more do so on the returned
// copy.
FilterRouteSettings drySettings (int mode, float balance = 0.5f, float pan = 0.0f)
{
    FilterRouteSettings settings;
    settings.mode = mode;
    settings.balance = balance;
    settings.pan = pan;
    for (auto& filter : settings.filters)
        filter.mix = 0.0f;
    return settings;
}

/** A channel that turns a 5 kHz tone into near silence. */
void makeLowPass (FilterUnit& unit)
{
    // Model and mode are chosen before the coefficients are updated, and the cutoff comes last.
    // The 5 kHz tone lies 50 times above the 100 Hz cutoff, which is why so little of it remains.
    unit.setModel (1);
    unit.setMode (0);
    unit.updateCoefficients();
    unit.setCutoffAndResonance (100.0f, 0.0f);
}

float sineSample (int n, double hz)
{
    // The phase is computed from n and not accumulated, so two channel sets given the same n
    // receive bit-identical samples. The exact comparisons below rely on that.
    return static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / renderRate));
}

//==============================================================================
struct BalanceShiftCase
{
    const char* label;
    // The inputs a and b are the left and right samples; a positive amount moves signal to the
    // right, a negative one to the left.
    float a, b, amount;
    float left, right;
};

// The amount is the share of one channel that moves over. For "quarter left", a quarter of the
// right sample 2 is 0.5, so (4, 2) becomes (4.5, 1.5). Amounts beyond 1 act as 1, while an
// infinite amount acts as 0 and is not clamped to 1.
TEST (VoiceFilterRouting, StereoBalanceShiftMovesOneChannelIntoTheOther)
{
    const BalanceShiftCase cases[]{
        { "none", 1.0f, 2.0f, 0.0f, 1.0f, 2.0f },           { "full right", 1.0f, 2.0f, 1.0f, 0.0f, 3.0f },
        { "full left", 1.0f, 2.0f, -1.0f, 3.0f, 0.0f },     { "half right", 1.0f, 2.0f, 0.5f, 0.5f, 2.5f },
        { "quarter left", 4.0f, 2.0f, -0.25f, 4.5f, 1.5f }, { "beyond one clamps", 1.0f, 2.0f, 3.0f, 0.0f, 3.0f },
        { "NaN counts as 0", 1.0f, 2.0f, nan, 1.0f, 2.0f }, { "infinity counts as 0", 1.0f, 2.0f, inf, 1.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        const auto shifted = velmor::shiftStereoBalance (c.a, c.b, c.amount);
        EXPECT_FLOAT_EQ (shifted[0], c.left) << c.label;
        EXPECT_FLOAT_EQ (shifted[1], c.right) << c.label;
        // Signal is moved and never scaled, so the sum of both sides has to survive any amount,
        // clamped and non-finite ones included.
        EXPECT_FLOAT_EQ (shifted[0] + shifted[1], c.a + c.b) << c.label;
    }
}

struct DriveCase
{
    const char* label;
    // The drive is a linear factor, the offset is in decibels, and the gain is the linear result.
    float drive, offsetDb, gain;
};

// The offset is applied on top of the drive and the product is then limited. Drive 2 with 6 dB
// gives 2 * 10^(6/20) = 3.9905, drive 100 would be 40 dB and stops at 30 dB = 31.62, and drive 1
// with -12 dB would be 0.25 and stops at 1. A NaN offset yields 1 even though the drive alone
// would give 4.
TEST (VoiceFilterRouting, DriveGainIsLimitedToZeroToThirtyDecibels)
{
    const DriveCase cases[]{
        { "zero drive gives unity", 0.0f, 0.0f, 1.0f },
        { "negative drive gives unity", -3.0f, 0.0f, 1.0f },
        { "drive of 100 stops at 30 dB", 100.0f, 0.0f, 31.622777f },
        { "offset adds decibels", 2.0f, 6.0f, 3.9905243f },
        { "offset below 0 dB stops at unity", 1.0f, -12.0f, 1.0f },
        { "NaN offset gives unity", 4.0f, nan, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (velmor::driveGainFromOffset (c.drive, c.offsetDb), c.gain, 1.0e-4f) << c.label;
}

//==============================================================================
struct ParallelCase
{
    const char* label;
    int mode;
    float balance;
    float left, right;
};

// Each filter stays at full weight on its own half of the balance range and falls linearly to 0 on
// the other half. At 0.25, filter 2 has weight 0.5, so the left side is 1 + 5 + 100 = 106; at
// 0.75, filter 1 has it, giving 0.5 + 10 + 100 = 110.5. The direct pair is not weighted. Inputs of
// different magnitude show in the sum which part is wrong.
TEST (VoiceFilterRouting, ParallelBalanceWeighsTheTwoFilters)
{
    // Filter 1 gets (1, 2), filter 2 (10, 20), the direct pair is (100, 200).
    const ParallelCase cases[]{
        { "centre: both at unity", 0, 0.5f, 111.0f, 222.0f }, { "0 mutes filter 2", 0, 0.0f, 101.0f, 202.0f },
        { "1 mutes filter 1", 0, 1.0f, 110.0f, 220.0f },      { "0.25 halves filter 2", 0, 0.25f, 106.0f, 212.0f },
        { "0.75 halves filter 1", 0, 0.75f, 110.5f, 221.0f }, { "Split sums like Parallel", 3, 0.5f, 111.0f, 222.0f },
    };

    for (const auto& c : cases)
    {
        // A new set for each case keeps filter states from leaking from one case into the next.
        ChannelSet channels;
        const auto out = velmor::routeMainFilters (
            drySettings (c.mode, c.balance), channels.pointers(), { 1.0f, 2.0f, 10.0f, 20.0f }, { 100.0f, 200.0f }, {});
        EXPECT_FLOAT_EQ (out[0], c.left) << c.label;
        EXPECT_FLOAT_EQ (out[1], c.right) << c.label;
    }
}

// The pan moves the two filters in opposite directions. Filter 1 carries (1, 2), so at pan 1 its
// total of 3 lands on the left, and filter 2's total of 30 lands on the right.
TEST (VoiceFilterRouting, BranchPanOfOneSendsFilter1LeftAndFilter2Right)
{
    ChannelSet channels;
    const std::array<float, 4> inputs{ 1.0f, 2.0f, 10.0f, 20.0f };

    const auto panned = velmor::routeMainFilters (drySettings (0, 0.5f, 1.0f), channels.pointers(), inputs, {}, {});
    EXPECT_FLOAT_EQ (panned[0], 3.0f);  // all of filter 1
    EXPECT_FLOAT_EQ (panned[1], 30.0f); // all of filter 2

    const auto centred = velmor::routeMainFilters (drySettings (0, 0.5f, 0.0f), channels.pointers(), inputs, {}, {});
    // Panning only redistributes: centred gives (11, 22), panned gives (3, 30), and both add up to
    // 33.
    EXPECT_FLOAT_EQ (panned[0] + panned[1], centred[0] + centred[1]);

    const auto reversed = velmor::routeMainFilters (drySettings (0, 0.5f, -1.0f), channels.pointers(), inputs, {}, {});
    EXPECT_FLOAT_EQ (reversed[0], 30.0f);
    EXPECT_FLOAT_EQ (reversed[1], 3.0f);
}

// With dry channels the order of the chain cannot change the sum, so all four variants give 1 + 10
// + 100 = 111 on the left. What this pins down is that neither input is lost or counted twice in
// any chain.
TEST (VoiceFilterRouting, SerialChainsFeedTheSecondFilterFromTheFirst)
{
    struct SerialCase
    {
        const char* label;
        int mode;
        bool strict;
        float left;
    };
    // Dry channels: every chain sums the inputs of both filters plus the direct pair.
    const SerialCase cases[]{
        { "1->2 legacy", 1, false, 111.0f },
        { "1->2 strict", 1, true, 111.0f },
        { "2->1 legacy", 2, false, 111.0f },
        { "2->1 strict", 2, true, 111.0f },
    };

    for (const auto& c : cases)
    {
        ChannelSet channels;
        // Balance 0 would mute filter 2 and pan 1 would separate the filters if series routing
        // applied them, so these values make a wrong use visible in the result.
        auto settings = drySettings (c.mode, 0.0f, 1.0f); // balance and pan play no part in series
        settings.strictSerial = c.strict;
        const auto out = velmor::routeMainFilters (
            settings, channels.pointers(), { 1.0f, 2.0f, 10.0f, 20.0f }, { 100.0f, 200.0f }, {});
        EXPECT_FLOAT_EQ (out[0], c.left) << c.label;
        // The right inputs are twice the left ones throughout, and so is their sum.
        EXPECT_FLOAT_EQ (out[1], 2.0f * c.left) << c.label;
    }
}

// Dry channels cannot tell the two serial styles apart, so this test makes filter 1 audible. In
// the strict chain the input of filter 2 also passes through filter 1 and the tone nearly
// vanishes; in the legacy one it joins after filter 1 and comes out unchanged.
TEST (VoiceFilterRouting, LegacyInjectKeepsAFilter2OnlySourceOutOfFilter1)
{
    // Filter 1 is a 100 Hz low-pass, filter 2 passes dry; a 5 kHz tone enters at filter 2.
    for (const bool strict : { false, true })
    {
        ChannelSet channels;
        makeLowPass (channels.units[0]);
        makeLowPass (channels.units[1]);
        auto settings = drySettings (1);
        // Filter 1 is fully wet while filter 2 keeps mix 0 from drySettings, so any loss of the
        // tone can come from filter 1 alone.
        settings.filters[0].mix = 1.0f;
        settings.strictSerial = strict;

        double inputEnergy = 0.0, outputEnergy = 0.0, maxDifference = 0.0;
        for (int n = 0; n < 4800; ++n)
        {
            const float x = sineSample (n, 5000.0);
            const auto out = velmor::routeMainFilters (settings, channels.pointers(), { 0.0f, 0.0f, x, x }, {}, {});
            // The first 2400 samples, 25 ms at 96 kHz, are left out so that the start-up of the
            // low-pass does not count. The remaining 2400 hold 125 full periods of the tone.
            if (n >= 2400)
            {
                inputEnergy += x * x;
                outputEnergy += out[0] * out[0];
                maxDifference = std::max (maxDifference, static_cast<double> (std::abs (out[0] - x)));
            }
        }

        // The strict limit is 1 % of the input energy, which is 20 dB down. The legacy case
        // compares sample by sample, because an energy test would miss a phase shift.
        if (strict)
            EXPECT_LT (outputEnergy, 0.01 * inputEnergy) << "Strict Chain filters the tone";
        else
            EXPECT_LT (maxDifference, 1.0e-6) << "Legacy Inject passes it untouched";
    }
}

// Modes 0 to 3 are the valid ones. For any other value tried here the filter inputs (1, 2, 3, 4)
// are dropped and the direct pair (5, 6) is all that comes out.
TEST (VoiceFilterRouting, AModeOutsideTheFourSilencesTheFilters)
{
    for (const int mode : { -1, 4, 99 })
    {
        ChannelSet channels;
        const auto out = velmor::routeMainFilters (
            drySettings (mode), channels.pointers(), { 1.0f, 2.0f, 3.0f, 4.0f }, { 5.0f, 6.0f }, {});
        EXPECT_FLOAT_EQ (out[0], 5.0f) << mode;
        EXPECT_FLOAT_EQ (out[1], 6.0f) << mode;
    }
}

// The last argument of routeMainFilters takes one pointer per channel, in channel order; the other
// tests pass {} to capture nothing. Four different inputs would expose swapped slots.
TEST (VoiceFilterRouting, CaptureSlotsHoldEachChannelsMixedOutput)
{
    ChannelSet channels;
    std::array<float, 4> slots{};
    velmor::routeMainFilters (drySettings (0),
                              channels.pointers(),
                              { 1.0f, 2.0f, 3.0f, 4.0f },
                              {},
                              { &slots[0], &slots[1], &slots[2], &slots[3] });
    EXPECT_EQ (slots, (std::array<float, 4>{ 1.0f, 2.0f, 3.0f, 4.0f }));
}

/** Parallel settings with both filters fully wet at the given balance. */
FilterRouteSettings wetSettings (float balance)
{
    // Drive and drive style stay at their defaults, which the reference calculations below have to
    // match.
    FilterRouteSettings settings = drySettings (0, balance);
    for (auto& filter : settings.filters)
        filter.mix = 1.0f;
    return settings;
}

// A filter can be unheard because its mix is 0 or because the balance gives it no weight. In both
// cases its channels must not be run, and when they are needed again they must start from cleared
// states, not from whatever they last held.
TEST (VoiceFilterRouting, UnheardFiltersAreNotRunAndComeBackFresh)
{
    struct UnheardCase
    {
        const char* label;
        float balance;
        // Mix of filter 1; filter 2 stays fully wet in all cases.
        float mix1;
        // Index of the left channel of that pair; the right one is the next index.
        size_t silentFirstChannel; ///< the pair that nobody hears
    };
    const UnheardCase cases[]{
        { "mix 0", 0.5f, 0.0f, 0 },
        { "balance fully on filter 2", 1.0f, 1.0f, 0 },
        { "balance fully on filter 1", 0.0f, 1.0f, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ChannelSet channels, reference; // reference: the heard channels run directly
        // Both sets get the same setup, because the comparison below is bit-exact.
        for (auto* set : { &channels, &reference })
            for (auto& unit : set->units)
                makeLowPass (unit);

        auto settings = wetSettings (c.balance);
        settings.filters[0].mix = c.mix1;
        for (int n = 0; n < 256; ++n)
        {
            const float x = sineSample (n, 200.0);
            const std::array<float, 4> inputs{ x, -x, 0.5f * x, 0.25f * x };
            const auto out = velmor::routeMainFilters (settings, channels.pointers(), inputs, {}, {});

            // Expected: the heard channels run on their own, the unheard pair adds nothing (or its dry input at mix 0).
            const auto wet = [&] (size_t channel)
            {
                const float in = inputs[channel];
                // The wet/dry formula is written out in full even at mix 1, because (wet - in) * 1
                // + in can round differently from wet alone and ASSERT_EQ allows no tolerance. The
                // arguments 1.0f and 2 are the drive and the drive style. Each call advances the
                // reference channel's states, so it may run once per sample.
                return (reference.units[channel].processSample (in, 1.0f, 2) - in) * 1.0f + in;
            };
            std::array<float, 2> expected{};
            for (size_t side = 0; side < 2; ++side)
            {
                // Channels 0 and 2 form the left side, 1 and 3 the right.
                const size_t first = side, second = 2 + side;
                // At mix 0 and balance 0.5 the pair is not silent: its input still passes at full
                // weight, although the filter itself does not run.
                if (c.mix1 == 0.0f)
                    expected[side] = wet (second) + inputs[first];
                else if (c.silentFirstChannel == 0)
                    expected[side] = wet (second);
                else
                    expected[side] = wet (first);
            }
            ASSERT_EQ (out, expected) << "sample " << n;
        }
        // The flag must still be false after 256 routed samples, which shows that the pair was
        // skipped and not merely multiplied by 0.
        EXPECT_FALSE (channels.units[c.silentFirstChannel].hasOutput) << "the unheard filter ran";
        EXPECT_FALSE (channels.units[c.silentFirstChannel + 1].hasOutput);

        // Heard again: the pair starts from a reset, exactly like a fresh pair.
        ChannelSet fresh;
        for (auto& unit : fresh.units)
            makeLowPass (unit);
        const auto heardAgain = wetSettings (0.5f);
        for (int n = 0; n < 64; ++n)
        {
            // The left channel of the skipped pair is run by hand against one that never took part
            // in routing. Any leftover state would make the two differ within these samples.
            const float x = sineSample (n, 300.0);
            const float a = channels.units[c.silentFirstChannel].processSample (x, 1.0f, 2);
            const float b = fresh.units[c.silentFirstChannel].processSample (x, 1.0f, 2);
            ASSERT_EQ (a, b) << "sample " << n;
        }
        // At balance 0.5 both filters are heard again, so routing has to run the right channel
        // too, which the loop above did not touch.
        velmor::routeMainFilters (heardAgain, channels.pointers(), { 0.1f, 0.1f, 0.1f, 0.1f }, {}, {});
        EXPECT_TRUE (channels.units[c.silentFirstChannel + 1].hasOutput);
    }
}

// While left and right are equal, the right channel can take over the left one's result. The
// danger lies in the moment they part: a right channel with stale states would be wrong from then
// on. Comparing with four separately run channels across that moment catches it.
TEST (VoiceFilterRouting, TwinLadderChannelsMatchTwoSeparateChannels)
{
    // A mono passage, then a stereo one: the right channel run as a twin of
    // the left must carry exactly the states it would have reached alone.
    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        ChannelSet channels;
        std::array<FilterUnit, 4> alone{};
        for (auto* unit : { &channels.units[0],
                            &channels.units[1],
                            &channels.units[2],
                            &channels.units[3],
                            &alone[0],
                            &alone[1],
                            &alone[2],
                            &alone[3] })
        {
            // All eight channels go through the same calls in the same order, so that they start
            // from equal states.
            unit->prepare (renderRate, hostRate);
            unit->setModel (1);
            unit->setMode (0);
            unit->setSecondStage (true);
            unit->updateCoefficients();
            unit->setCutoffAndResonance (900.0f, 0.6f);
        }
        auto settings = wetSettings (0.5f);
        settings.mode = mode;
        // Filter 1 has its own drive, so a mix-up of the two filters' settings changes the output.
        settings.filters[0].drive = 4.0f;

        for (int n = 0; n < 2048; ++n)
        {
            const float x = sineSample (n, 150.0);
            // For the first 1024 samples the spread is 0 and both sides are equal; after that a
            // 2.1 kHz part is added on the right of filter 1. Filter 2 always gets equal inputs,
            // so in parallel it stays mono to the end, while in mode 1 it receives the difference
            // through filter 1.
            const float spread = n < 1024 ? 0.0f : 0.3f * sineSample (n, 2100.0);
            const std::array<float, 4> inputs{ x, x + spread, 0.5f * x, 0.5f * x };
            const auto out = velmor::routeMainFilters (settings, channels.pointers(), inputs, {}, {});

            // The same routing, with every channel run on its own.
            std::array<float, 4> wet{};
            // Channel k belongs to filter k / 2, so 0 and 1 use the first settings entry, 2 and 3
            // the second.
            const auto run = [&] (size_t k, float in)
            {
                const auto& filter = settings.filters[k / 2];
                return (alone[k].processSample (in, filter.drive, filter.driveStyle) - in) * filter.mix + in;
            };
            std::array<float, 2> expected{};
            // In parallel at balance 0.5 both weights are 1 and the results simply add up. In
            // series the inner call runs the first filter of the chain, and its output is added to
            // the second filter's own input before the outer call.
            if (mode == 0)
            {
                for (size_t k = 0; k < 4; ++k)
                    wet[k] = run (k, inputs[k]);
                expected = { wet[2] + wet[0], wet[3] + wet[1] };
            }
            else if (mode == 1)
                expected = { run (2, run (0, inputs[0]) + inputs[2]), run (3, run (1, inputs[1]) + inputs[3]) };
            else
                expected = { run (0, run (2, inputs[2]) + inputs[0]), run (1, run (3, inputs[3]) + inputs[1]) };
            ASSERT_EQ (out, expected) << "sample " << n;
        }
    }
}

// The shortcut for equal channels is valid only if the settings and the states agree. Starting
// from a true twin, this changes one property at a time and puts it back before the next, so each
// refusal has a single cause.
TEST (VoiceFilterRouting, ChannelsThatDifferInAnySettingAreNoTwins)
{
    FilterUnit left, right, clean;
    for (auto* unit : { &left, &right, &clean })
    {
        unit->prepare (renderRate, hostRate);
        unit->setModel (1);
        unit->updateCoefficients();
        unit->setCutoffAndResonance (900.0f, 0.6f);
    }
    ASSERT_TRUE (right.isLadderTwinOf (left));

    right.setCutoffAndResonance (901.0f, 0.6f);
    EXPECT_FALSE (right.isLadderTwinOf (left)) << "cutoff";
    // This call restores the cutoff and changes the resonance at once, leaving the resonance as
    // the one difference.
    right.setCutoffAndResonance (900.0f, 0.61f);
    EXPECT_FALSE (right.isLadderTwinOf (left)) << "resonance";
    right.setCutoffAndResonance (900.0f, 0.6f);
    // No sample has been processed, so the states are still 0. A difference in one of them is
    // enough to refuse, and writing 0 afterwards restores the match.
    right.ladderStates[3] = 1.0e-3f;
    EXPECT_FALSE (right.isLadderTwinOf (left)) << "states";
    right.ladderStates[3] = 0.0f;
    right.setMode (2);
    EXPECT_FALSE (right.isLadderTwinOf (left)) << "response";
    right.setMode (0);
    right.suspend();
    EXPECT_FALSE (right.isLadderTwinOf (left)) << "a suspended channel must reset first";

    // This third channel has stayed untouched so far, so the model check does not depend on the
    // changes made to the right channel.
    ASSERT_TRUE (clean.isLadderTwinOf (left));
    clean.setModel (0);
    EXPECT_FALSE (clean.isLadderTwinOf (left)) << "model";
}

// Counterpart to the test for unheard filters: balance 1 gives filter 1 no weight, but something
// reads its captured output, so it may not be skipped.
TEST (VoiceFilterRouting, ACapturedFilterRunsEvenWhenTheBalanceSilencesIt)
{
    ChannelSet channels;
    for (auto& unit : channels.units)
        makeLowPass (unit);
    std::array<float, 4> slots{};
    const FilterRouteSettings settings = wetSettings (1.0f);
    std::array<float, 2> out{};
    // The input is constant and the 512 frames last 5.3 ms, which gives the 100 Hz low-pass time
    // to rise clearly above the 0.01 limit.
    for (int n = 0; n < 512; ++n)
        out = velmor::routeMainFilters (settings,
                                        channels.pointers(),
                                        { 0.5f, 0.5f, 0.25f, 0.25f },
                                        {},
                                        { &slots[0], &slots[1], &slots[2], &slots[3] });
    EXPECT_GT (slots[0], 0.01f) << "filter 1's captured node must keep its output";
    EXPECT_TRUE (channels.units[0].hasOutput);
    EXPECT_FLOAT_EQ (out[0], slots[2]) << "the balance still mutes filter 1 in the sum";
}

//==============================================================================
TEST (VoiceFilterRouting, ExtraFiltersApplyInputAndOutputGainsAndSkipUnusedFilters)
{
    struct ExtraCase
    {
        const char* label;
        bool filter4InUse;
        float outputGain3;
        float left;
    };
    // Mix 0: each channel gives its unscaled input times its output gain.
    const ExtraCase cases[]{
        { "both in use", true, 1.0f, 11.0f },
        { "filter 4 unused contributes nothing", false, 1.0f, 1.0f },
        { "output gain scales the dry part", true, 3.0f, 13.0f },
    };

    for (const auto& c : cases)
    {
        ChannelSet channels;
        auto settings = drySettings (0);
        // If this gain reached the dry part, the first case would give 7 + 10 = 17 and not 11.
        settings.filters[0].inputGain = 7.0f; // the dry part ignores the input gain
        settings.filters[0].outputGain = c.outputGain3;
        settings.filters[1].inUse = c.filter4InUse;
        const auto out = velmor::routeExtraFilters (settings, channels.pointers(), { 1.0f, 2.0f, 10.0f, 20.0f }, false);
        EXPECT_FLOAT_EQ (out[0], c.left) << c.label;
        if (!c.filter4InUse)
        {
            EXPECT_FALSE (channels.units[2].hasOutput) << "an unused filter is not run";
        }
    }
}

// When the second filter of a chain is not in use, the whole chain is silent: the first filter's
// signal has no way around it. The expected value is therefore 0 and not the 1 that entered at
// filter 3.
TEST (VoiceFilterRouting, ExtraSerialChainsAndTheirUnusedSecondFilter)
{
    struct ExtraSerialCase
    {
        const char* label;
        int mode;
        bool fullChain;
        bool secondInUse;
        float left;
    };
    const ExtraSerialCase cases[]{
        { "3 to 4 inject", 1, false, true, 11.0f },
        { "3 to 4 full chain", 1, true, true, 11.0f },
        { "4 to 3 inject", 2, false, true, 11.0f },
        { "second filter unused gives silence", 1, false, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        ChannelSet channels;
        auto settings = drySettings (c.mode);
        settings.strictSerial = c.fullChain;
        // The second filter of the chain is filter 4 (index 1) in mode 1 and filter 3 (index 0) in
        // mode 2.
        settings.filters[c.mode == 1 ? 1 : 0].inUse = c.secondInUse;
        const auto out = velmor::routeExtraFilters (settings, channels.pointers(), { 1.0f, 2.0f, 10.0f, 20.0f }, false);
        EXPECT_FLOAT_EQ (out[0], c.left) << c.label;
    }
}

// With the last argument true, mode 3 must give the same result as mode 0. The balance is off
// centre, so the comparison also covers the weights, and both filters receive the same pair.
TEST (VoiceFilterRouting, CascadedSplitRoutesLikeParallel)
{
    ChannelSet split, parallel;
    auto splitSettings = drySettings (3, 0.25f);
    auto parallelSettings = drySettings (0, 0.25f);
    const std::array<float, 4> inputs{ 0.5f, 1.0f, 0.5f, 1.0f };
    const auto a = velmor::routeExtraFilters (splitSettings, split.pointers(), inputs, true);
    const auto b = velmor::routeExtraFilters (parallelSettings, parallel.pointers(), inputs, true);
    EXPECT_FLOAT_EQ (a[0], b[0]);
    EXPECT_FLOAT_EQ (a[1], b[1]);
}

//==============================================================================
/** A voice whose main filters pass their inputs dry. */
std::unique_ptr<Voice> dryVoice()
{
    auto voice = std::make_unique<Voice>();
    // Set before prepare(), so that the voice is prepared for 2x oversampling.
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->prepare (hostRate, nullBanks);
    // The ramps are set after prepare() and jump straight to their values, so no smoothing is left
    // to disturb the first frames. Balance 0 means that filter 1 alone is heard in parallel
    // routing.
    auto& r = voice->ramps;
    for (auto& mix : r.mixes)
        mix.setCurrentAndTargetValue (0.0f);
    for (auto& drive : r.drives)
        drive.setCurrentAndTargetValue (1.0f);
    r.balance.setCurrentAndTargetValue (0.0f);
    r.branchPan.setCurrentAndTargetValue (0.0f);
    return voice;
}

TEST (VoiceFilterRouting, ARoutingChangeFadesFromTheLastOutputInExactlyNFrames)
{
    auto voice = dryVoice();
    // 0.005 s * 48000 * 2 = 480 frames.
    constexpr int n = 480; // 5 ms at 48 kHz with 2x oversampling

    // Parallel with balance 0: only filter 1 sounds, the output is 1.
    voice->params.synth.filterPair.routing = 0;
    // A voice that has not produced any output yet has nothing to fade from, so its first frames
    // must be exact.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, {})[0], 1.0f)
            << "no fade at the start";

    // Serial 1->2 sums both inputs: the target is 3.
    voice->params.synth.filterPair.routing = 1;
    EXPECT_EQ (voice->routingChangeOver.lengthFrames, n);
    for (int frame = 1; frame <= n; ++frame)
    {
        // The fade is a straight line from the last output 1 to the new target 3: frame 1 gives
        // 1.0042, frame 240 gives 2 and frame 480 gives 3. The first frame already takes a step
        // and the last one lands on the target.
        const float expected = 1.0f + 2.0f * static_cast<float> (frame) / static_cast<float> (n);
        const auto out = voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, {});
        ASSERT_NEAR (out[0], expected, 1.0e-5f) << frame;
    }
    EXPECT_EQ (voice->routingChangeOver.stepsLeft, 0);
    EXPECT_FLOAT_EQ (voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, {})[0], 3.0f);
}

// Without the reset this would start a fade from the old output 1. After it, the new routing
// counts as the initial one and the input 4 appears at once.
TEST (VoiceFilterRouting, TheFirstFrameAfterAResetNeverFades)
{
    auto voice = dryVoice();
    voice->params.synth.filterPair.routing = 0;
    voice->processMainFilters ({ 1.0f, 1.0f }, {}, {});
    voice->reset();
    voice->params.synth.filterPair.routing = 1;
    EXPECT_FLOAT_EQ (voice->processMainFilters ({ 4.0f, 4.0f }, {}, {})[0], 4.0f);
    EXPECT_EQ (voice->routingChangeOver.stepsLeft, 0);
}

// The balance ramp stands at 0 and the offset adds 1, so filter 2 alone is heard: 2 plus the
// direct 0.5 gives 2.5.
TEST (VoiceFilterRouting, MainFiltersReadTheirMixBalanceAndPanOffsets)
{
    auto voice = dryVoice();
    voice->params.synth.filterPair.routing = 0;
    // A "Filter Balance" (destination 44) offset of +1 moves to filter 2 only.
    voice->frame.offsets[static_cast<size_t> (velmor::modDestinationSlot (44).slot)] = 1.0f;
    const auto out = voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, { 0.5f, 0.5f });
    EXPECT_FLOAT_EQ (out[0], 2.5f);
}

TEST (VoiceFilterRouting, EveryRouteInputTakesEffectOnTheNextFrame)
{
    // The route settings are reused while their inputs hold; each input that
    // moves between two frames must reach the second one.
    const auto slotOf = [] (int destination)
    { return static_cast<size_t> (velmor::modDestinationSlot (destination).slot); };
    struct MoveCase
    {
        const char* label;
        std::function<void (Voice&)> move;
        float expectedLeft; ///< NaN: anything but the first frame's 1.5
    };
    const MoveCase cases[]{
        { "balance ramp", [] (Voice& v) { v.ramps.balance.setCurrentAndTargetValue (1.0f); }, 2.5f },
        { "balance offset", [&] (Voice& v) { v.frame.offsets[slotOf (44)] = 1.0f; }, 2.5f },
        { "pan ramp", [] (Voice& v) { v.ramps.branchPan.setCurrentAndTargetValue (1.0f); }, 2.5f },
        { "pan offset", [&] (Voice& v) { v.frame.offsets[slotOf (45)] = 1.0f; }, 2.5f },
        { "routing", [] (Voice& v) { v.params.synth.filterPair.routing = 2; }, nan },
        { "filter 1 mix ramp", [] (Voice& v) { v.ramps.mixes[0].setCurrentAndTargetValue (1.0f); }, nan },
        { "filter 1 mix offset", [&] (Voice& v) { v.frame.offsets[slotOf (39)] = 1.0f; }, nan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto voice = dryVoice();
        voice->params.synth.filterPair.routing = 0;
        // Several frames with unchanged inputs let the voice reach the state in which it reuses
        // its settings.
        for (int i = 0; i < 3; ++i)
            ASSERT_FLOAT_EQ (voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, { 0.5f, 0.5f })[0], 1.5f);
        c.move (*voice);
        const auto next = voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, { 0.5f, 0.5f });
        if (!std::isnan (c.expectedLeft))
        {
            EXPECT_FLOAT_EQ (next[0], c.expectedLeft);
            continue;
        }
        // A routing switch fades over its change-over and a filter fades in: look past both.
        std::array<float, 2> out = next;
        // 2000 frames are well past the 480 of the change-over.
        for (int i = 0; i < 2000; ++i)
            out = voice->processMainFilters ({ 1.0f, 1.0f }, { 2.0f, 2.0f }, { 0.5f, 0.5f });
        // The first frame must already differ, however little. For the routing case one fade step
        // is 2 / 480, which gives about 1.504 on the way to 1 + 2 + 0.5 = 3.5.
        EXPECT_NE (next[0], 1.5f);
        EXPECT_GT (std::abs (out[0] - 1.5f), 1.0e-3f);
    }
}

// Pairs 6 and 7 hold the outputs of filters 1 and 2. With capture off they are left as they were
// and not cleared, so a reader must not take them for current values.
TEST (VoiceFilterRouting, CapturedFilterNodesFollowTheCaptureFlag)
{
    auto voice = dryVoice();
    voice->outputState.nodes.capture = true;
    voice->processMainFilters ({ 1.0f, 2.0f }, { 3.0f, 4.0f }, {});
    EXPECT_EQ (voice->outputState.nodes.pairs[6], (std::array<float, 2>{ 1.0f, 2.0f }));
    EXPECT_EQ (voice->outputState.nodes.pairs[7], (std::array<float, 2>{ 3.0f, 4.0f }));

    voice->outputState.nodes.capture = false;
    voice->processMainFilters ({ 9.0f, 9.0f }, { 9.0f, 9.0f }, {});
    EXPECT_EQ (voice->outputState.nodes.pairs[6], (std::array<float, 2>{ 1.0f, 2.0f }));
}

} // namespace
