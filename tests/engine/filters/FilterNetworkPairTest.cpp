/*
 * Runs a left and a right filter unit through the pair step and holds the result against twin
 * units stepped with processSample, using a table of passages that vary settings, rates and input.
 * Outputs are compared by their bits at each frame and states at intervals. When the pair step
 * returns false the caller steps both channels itself, so a second table checks that a refusal
 * leaves the output array, change counts and last outputs as they were. Two further tests check
 * that pair steps allocate nothing and that a diffuser whose lines are served on demand is refused
 * until they are attached.
 */
#include "FilterSweepHarness.h"

#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

// Both channels of a filter stepped together through one network
// (FilterUnit::processNetworkPair) against the same two channels stepped one
// at a time: every output and every state must be the same bits.

namespace
{

using velmor::CurveBank;
using velmor::FilterUnit;

// Passed to setMode; the passages go into bypass with it and come back with mode 0.
constexpr int bypassMode = 3;
// Passed to setModel. Once its bypass has settled, the pair step is expected to refuse this model,
// which is why one passage asks for a smaller paired share.
constexpr int stateVariableModel = 4;

// Compares bits because == would call two equal NaNs different and would let 0.0 pass for -0.0.
// The lockstep test feeds both kinds of value.
bool sameBits (float a, float b)
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

// A separate overload, since passing doubles to the float one would round them first and hide
// differences in their low bits.
bool sameBits (double a, double b)
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

/** The first state in which two channels differ, or an empty string. */
std::string networkStateDifference (const FilterUnit& a, const FilterUnit& b)
{
    // The checks run from the unit's own fields to the diffuser and then the cascade, and stop at
    // the first mismatch, so a reported part may not be the only one that differs.
    if (a.changeCounts() != b.changeCounts())
        return "change counts";
    if (!sameBits (a.lastOutput, b.lastOutput) || a.hasOutput != b.hasOutput)
        return "last output";
    if (!sameBits (a.dryCurrent, b.dryCurrent) || !sameBits (a.changeOverOffset, b.changeOverOffset) ||
        a.changeOverPending != b.changeOverPending)
        return "dry mix or change-over";
    const auto& p = a.diffuser.lines;
    const auto& q = b.diffuser.lines;
    for (int i = 0; i < velmor::DiffuserStage::lineCount; ++i)
    {
        const auto n = static_cast<size_t> (i);
        const std::string line = "diffuser line " + std::to_string (i);
        if (p.writePosition (i) != q.writePosition (i) || p.readPosition (i) != q.readPosition (i))
            return line + " positions";
        if (!sameBits (p.previousRead[n], q.previousRead[n]) || !sameBits (p.previousOutput[n], q.previousOutput[n]))
            return line + " interpolation";
        // Sizes are compared first because memcmp reads p's byte count from both buffers. Empty
        // lines skip memcmp, as their data pointer may be null and memcmp must not be given one
        // even for zero bytes.
        if (p.samples[n].size() != q.samples[n].size() ||
            (!p.samples[n].empty() &&
             std::memcmp (p.samples[n].data(), q.samples[n].data(), p.samples[n].size_bytes()) != 0))
            return line + " samples";
    }
    for (size_t i = 0; i < a.diffuser.dampingStates.size(); ++i)
        if (!sameBits (a.diffuser.dampingStates[i], b.diffuser.dampingStates[i]))
            return "diffuser damping state " + std::to_string (i);
    const auto& c = a.spectrumCascade;
    const auto& d = b.spectrumCascade;
    for (size_t i = 0; i < c.sections.size(); ++i)
        if (!sameBits (c.sections[i].s1, d.sections[i].s1) || !sameBits (c.sections[i].s2, d.sections[i].s2))
            return "cascade section " + std::to_string (i);
    if (!sameBits (c.heldInput, d.heldInput) || !sameBits (c.heldOutput, d.heldOutput) ||
        c.decimationPhase != d.decimationPhase)
        return "cascade rate island";
    return {};
}

/** Eight bands over the four shapes: shape 0 all bells, the others a mix
    of kinds so that a morph blends bells with other shapes; band `silentBand`
    is off in every shape (gain 0). */
CurveBank cascadeBlock (int firstMode, int silentBand, float morph)
{
    CurveBank block;
    block.graphicEnabled = 1;
    block.morph = morph;
    for (size_t s = 0; s < block.curves.size(); ++s)
    {
        auto& shape = block.curves[s];
        for (size_t i = 0; i < shape.points.size(); ++i)
        {
            // The modulo keeps the mode within 0 to 6, and adding the shape index gives a band
            // different modes across the shapes. With firstMode 5, band 1 has mode 6 in shape 0, 7
            // % 7 = 0 in shape 1 and 8 % 7 = 1 in shape 2.
            const int mode = s == 0 ? 6 : (firstMode + static_cast<int> (i + s)) % 7;
            shape.points[i] = { static_cast<int> (i) == silentBand ? 0 : 1,
                                0.1f + 0.1f * static_cast<float> (i),
                                0.2f + 0.08f * static_cast<float> (i),
                                mode };
        }
    }
    return block;
}

/** The spectrum cascade in place of the diffuser a unit was prepared with. */
void cascadeOnly (FilterUnit& unit, const CurveBank& block, float positionOffset, float resonance, float shift)
{
    // Zero here takes the diffuser out after prepare, so the cascade is the network under test
    // even though the lockstep test prepares its units with the diffuser on.
    unit.setDiffuser (0.0f, 0.0f, 0.0f);
    unit.configureSpectrumCascade (block, positionOffset, resonance, shift);
}

/** One passage: how both pairs are set up (channel 0 the left, 1 the right),
    what changes at a frame, and the share of frames the pair step must take. */
struct PairCase
{
    const char* label;
    // The two rates are handed to prepare in this order; several passages give 0.0 as the host
    // rate.
    double renderRate;
    double hostRate;
    // Runs once per unit after prepare and setMode (0), so what it sets replaces the common
    // starting state.
    std::function<void (FilterUnit&, int channel)> setUp;
    // Runs before the frame's sample is processed; may be empty, and the test checks for that
    // before calling.
    std::function<void (FilterUnit&, int channel, int frame)> atFrame;
    // A fraction of the frames, not a count: 0.99 leaves room for about 60 refusals in 6000
    // frames.
    double leastPairedShare;
};

// Several passages give left and right different settings, so a pair step that used one channel's
// values for both would fail the comparison.
const PairCase pairCases[] = {
    { "diffuser_spread_cutoffs_48k",
      48000.0,
      0.0,
      [] (FilterUnit& u, int channel) { u.setCutoffAndResonance (channel == 0 ? 180.0f : 240.0f, 0.8f); },
      {},
      0.99 },
    { "diffuser_driven_and_swept_96k",
      96000.0,
      48000.0,
      [] (FilterUnit& u, int channel)
      {
          u.setDiffuser (1.0f, channel == 0 ? 80.0f : 10.0f, channel == 0 ? 24.0f : 0.0f);
          u.setCutoffAndResonance (900.0f, 0.95f);
      },
      [] (FilterUnit& u, int channel, int frame)
      {
          // The cutoff moves at each frame from 2000 on, from 900 up to 900 + 0.5 * 3999 = 2899.5
          // at the last frame, while the right channel's stays fixed.
          if (channel == 0 && frame >= 2000)
              u.setCutoffAndResonance (900.0f + 0.5f * static_cast<float> (frame - 2000), 0.95f);
          if (channel == 1 && frame == 4000)
              u.setDiffuser (1.0f, 50.0f, 48.0f);
      },
      0.99 },
    { "diffuser_bypass_glide_and_reset_44k1",
      44100.0,
      44100.0,
      [] (FilterUnit& u, int) { u.setCutoffAndResonance (3000.0f, 0.5f); },
      [] (FilterUnit& u, int channel, int frame)
      {
          // Only the right channel is in bypass, from frame 1500 to 2999, and only the left is
          // reset later. The 0.99 share means the pair step must carry on with the channels in
          // unlike states.
          if (channel == 1 && frame == 1500)
              u.setMode (bypassMode);
          if (channel == 1 && frame == 3000)
              u.setMode (0);
          if (channel == 0 && frame == 3500)
              u.reset();
      },
      0.99 },
    { "diffuser_on_a_model_that_stops_in_bypass",
      48000.0,
      0.0,
      [] (FilterUnit& u, int)
      {
          u.setModel (stateVariableModel);
          u.setCutoffAndResonance (500.0f, 0.6f);
      },
      [] (FilterUnit& u, int, int frame)
      {
          // Both channels are in bypass mode for frames 1000 to 3999. Refusals are allowed once
          // that settles, so the share is 0.4, or 2400 paired frames, below the 3000 spent outside
          // bypass.
          if (frame == 1000)
              u.setMode (bypassMode);
          if (frame == 4000)
              u.setMode (0);
      },
      0.4 },
    { "cascade_at_the_render_rate",
      48000.0,
      0.0,
      [] (FilterUnit& u, int channel)
      {
          cascadeOnly (u,
                       cascadeBlock (channel == 0 ? 1 : 3, channel == 0 ? 2 : 5, channel == 0 ? 0.4f : 0.0f),
                       0.5f,
                       0.9f,
                       0.0f);
      },
      [] (FilterUnit& u, int channel, int frame)
      {
          // A new curve, morph and shift reach the right channel in mid-stream, while its cascade
          // still holds state from the earlier frames.
          if (channel == 1 && frame == 3000)
              u.configureSpectrumCascade (cascadeBlock (4, 7, 1.0f), 0.3f, 1.0f, 7.0f);
      },
      0.99 },
    { "cascade_decimated_192k",
      192000.0,
      48000.0,
      [] (FilterUnit& u, int channel)
      { cascadeOnly (u, cascadeBlock (2, channel == 0 ? 0 : 6, 0.7f), 0.5f, 0.8f, channel == 0 ? 0.0f : -12.0f); },
      [] (FilterUnit& u, int channel, int frame)
      {
          // Cascades in different decimation phases are refused, so the 0.99 share also requires
          // that the phases do not stay apart for long after this one-sided reset.
          if (channel == 0 && frame == 2500)
              u.reset();
      },
      0.99 },
    { "cascade_oversampled_44k1",
      44100.0,
      44100.0,
      [] (FilterUnit& u, int channel)
      { cascadeOnly (u, cascadeBlock (5, 3, channel == 0 ? 0.25f : 0.6f), 0.6f, 1.0f, 3.0f); },
      {},
      0.99 },
};

class NetworkPairLockstep : public testing::TestWithParam<PairCase>
{
};

TEST_P (NetworkPairLockstep, GivesWhatTheChannelsOneByOneGive)
{
    const auto& c = GetParam();
    // Even indices are left and odd ones right, so i % 2 below is the channel number. Each unit
    // gets the same calls as its twin two places on.
    std::array<std::unique_ptr<FilterUnit>, 4> units; // together left, right; apart left, right
    for (int i = 0; i < 4; ++i)
    {
        auto& u = units[static_cast<size_t> (i)];
        u = std::make_unique<FilterUnit>();
        // On at prepare: a unit on its own holds the diffuser's lines.
        u->setDiffuser (1.0f, 30.0f, 0.0f);
        u->prepare (c.renderRate, c.hostRate);
        u->setMode (0);
        c.setUp (*u, i % 2);
    }
    auto& left = *units[0];
    auto& right = *units[1];

    constexpr int frames = 6000;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // A fixed seed makes each run feed the same samples, so a failing frame number can be
    // reproduced.
    uint32_t seed = 2024;
    const auto noise = [&seed]
    {
        // The unsigned arithmetic wraps modulo 2^32, which is well defined and part of the
        // generator.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^24 and subtracting 0.5 gives values
        // from -0.5 up to, but not including, 0.5; for instance 8388608 becomes 0.
        return static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    };
    int paired = 0;
    for (int n = 0; n < frames; ++n)
    {
        if (c.atFrame)
            for (int i = 0; i < 4; ++i)
                c.atFrame (*units[static_cast<size_t> (i)], i % 2, n);

        // Both values are drawn at each frame, even when overwritten below, so changing one of the
        // special stretches leaves the noise in the other frames as it was.
        float a = noise();
        float b = noise();
        if (n >= 800 && n < 1200)
            b = a; // a mono stretch
        // With 6000 frames this covers 1300 to 1699, 3000 to 3399 and 4700 to 5099.
        if (n % 1700 >= 1300)
            a = b = 0.0f; // silence, so tails decay
        // Odd inputs in one channel only, and a burst that runs a cascade away.
        const std::array<float, 6> odd{ 1.0e30f, infinity, nan, 1.0e-41f, -0.0f, -1.0e30f };
        // One value per frame: 2203 takes index 3, the subnormal 1.0e-41f, and 2204 the negative
        // zero. The right channel gets the same six 400 frames later, so each time the other
        // channel still carries noise.
        if (n >= 2200 && n < 2206)
            a = odd[static_cast<size_t> (n - 2200)];
        if (n >= 2600 && n < 2606)
            b = odd[static_cast<size_t> (n - 2600)];
        // Must come after the silence, whose last stretch contains these frames: the left stays at
        // zero while the right gets the burst.
        if (n >= 5000 && n < 5040)
            b = 1.0e6f;

        std::array<float, 2> together{};
        // On false the same two units are stepped one by one for the same frame. This works only
        // because a refusal changes nothing; any partial step would be applied twice and break the
        // match.
        if (FilterUnit::processNetworkPair (left, right, a, b, together))
            ++paired;
        else
            together = { left.processSample (a, 1.0f, 0), right.processSample (b, 1.0f, 0) };
        const std::array<float, 2> apart{ units[2]->processSample (a, 1.0f, 0), units[3]->processSample (b, 1.0f, 0) };
        ASSERT_TRUE (sameBits (together[0], apart[0])) << c.label << ": left output at frame " << n;
        ASSERT_TRUE (sameBits (together[1], apart[1])) << c.label << ": right output at frame " << n;
        // Outputs are checked at each frame, but the state check walks whole delay lines and so
        // runs every 250 frames. The last frame, 5999, is not a multiple of 250 and is added by
        // hand.
        if (n % 250 == 0 || n == frames - 1)
        {
            // The helper returns text instead of a bool so that a failure prints which part of the
            // state differs.
            ASSERT_EQ (networkStateDifference (left, *units[2]), "") << c.label << ": left at frame " << n;
            ASSERT_EQ (networkStateDifference (right, *units[3]), "") << c.label << ": right at frame " << n;
        }
    }
    // Without this the test could pass on the fallback alone, which makes the same calls as the
    // twins.
    EXPECT_GE (paired, static_cast<int> (c.leastPairedShare * frames)) << c.label;
}

// A plain TEST sharing the suite name: it has no parameter and builds its own units.
TEST (NetworkPairLockstep, StepsAllocateNothing)
{
    std::array<std::unique_ptr<FilterUnit>, 2> units;
    for (auto& u : units)
    {
        u = std::make_unique<FilterUnit>();
        u->setDiffuser (1.0f, 20.0f, 12.0f);
        u->prepare (96000.0, 48000.0);
        u->setMode (0);
    }
    const auto block = cascadeBlock (1, 3, 0.5f);
    int paired = 0;
    // Created after the units and the curve block, so that building them is not counted.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 4000; ++n)
    {
        // Switching from diffuser to cascade happens while counting, so these setters must not
        // allocate either.
        if (n == 2000)
            for (auto& u : units)
            {
                u->setDiffuser (0.0f, 20.0f, 12.0f);
                u->configureSpectrumCascade (block, 0.5f, 0.7f, 0.0f);
            }
        std::array<float, 2> y{};
        paired += FilterUnit::processNetworkPair (*units[0], *units[1], 0.3f * std::sin (0.01f * n), 0.1f, y) ? 1 : 0;
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // Requires a paired step at each frame, including the one that switches networks; otherwise a
    // zero allocation count could come from steps that did no work.
    EXPECT_EQ (paired, 4000);
}

// The labels become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Passages,
                          NetworkPairLockstep,
                          testing::ValuesIn (pairCases),
                          [] (const testing::TestParamInfo<PairCase>& info) { return std::string (info.param.label); });

//==============================================================================
// Pairs the step must leave to the channels one by one.

struct RefusedCase
{
    const char* label;
    double leftRate;
    double rightRate;
    bool diffuser;
    // Applied after both units have run 64 samples, so it acts on networks already in motion;
    // empty where the rates alone cause the refusal.
    std::function<void (FilterUnit& left, FilterUnit& right)> twist;
};

const RefusedCase refusedCases[] = {
    { "left_suspended", 48000.0, 48000.0, true, [] (FilterUnit& l, FilterUnit&) { l.suspend(); } },
    { "right_suspended", 48000.0, 48000.0, false, [] (FilterUnit&, FilterUnit& r) { r.suspend(); } },
    { "right_without_a_network",
      48000.0,
      48000.0,
      true,
      [] (FilterUnit&, FilterUnit& r) { r.setDiffuser (0.0f, 0.0f, 0.0f); } },
    { "diffuser_beside_a_cascade",
      48000.0,
      48000.0,
      false,
      [] (FilterUnit& l, FilterUnit&) { l.setDiffuser (1.0f, 0.0f, 0.0f); } },
    { "cascades_at_two_rate_islands", 48000.0, 192000.0, false, {} },
    { "cascades_in_two_decimation_phases",
      192000.0,
      192000.0,
      false,
      [] (FilterUnit& l, FilterUnit&) { l.processSample (0.5f, 1.0f, 0); } },
    { "settled_bypass_of_a_model_that_stops",
      48000.0,
      48000.0,
      true,
      [] (FilterUnit& l, FilterUnit& r)
      {
          // Runs each unit until the dry mix is exactly 1 and the change-over offset exactly 0,
          // since the case needs bypass to have settled. The limit of 200000 samples keeps the
          // loop from running for ever.
          for (FilterUnit* u : { &l, &r })
          {
              u->setModel (stateVariableModel);
              u->setMode (bypassMode);
              for (int n = 0; n < 200000 && (u->dryCurrent != 1.0f || u->changeOverOffset != 0.0f); ++n)
                  u->processSample (0.1f, 1.0f, 0);
          }
      } },
};

class NetworkPairRefused : public testing::TestWithParam<RefusedCase>
{
};

TEST_P (NetworkPairRefused, ChangesNothing)
{
    const auto& c = GetParam();
    std::array<std::unique_ptr<FilterUnit>, 2> units;
    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& u = units[i];
        u = std::make_unique<FilterUnit>();
        u->setDiffuser (c.diffuser ? 1.0f : 0.0f, 20.0f, 0.0f);
        u->prepare (i == 0 ? c.leftRate : c.rightRate, 48000.0);
        u->setMode (0);
        u->setCutoffAndResonance (400.0f, 0.7f);
        if (!c.diffuser)
            u->configureSpectrumCascade (cascadeBlock (1, 4, 0.5f), 0.5f, 0.8f, 0.0f);
        // Both units take the same number of samples, so a difference in decimation phase at equal
        // rates comes from the twist, where the left takes a 65th.
        for (int n = 0; n < 64; ++n)
            u->processSample (0.25f, 1.0f, 0);
    }
    auto& left = *units[0];
    auto& right = *units[1];
    if (c.twist)
        c.twist (left, right);

    // Taken after the twist, since suspending or processing in it may itself change these values.
    const auto counts = std::array{ left.changeCounts(), right.changeCounts() };
    const auto outputs = std::array{ left.lastOutput, right.lastOutput };
    // Sevens are a marker: if they are still there after the call, the refused step did not write
    // to the caller's array.
    std::array<float, 2> output{ 7.0f, 7.0f };
    EXPECT_FALSE (FilterUnit::processNetworkPair (left, right, 0.5f, -0.5f, output)) << c.label;
    EXPECT_EQ (output, (std::array{ 7.0f, 7.0f })) << c.label;
    EXPECT_EQ (left.changeCounts(), counts[0]) << c.label;
    EXPECT_EQ (right.changeCounts(), counts[1]) << c.label;
    EXPECT_TRUE (sameBits (left.lastOutput, outputs[0]) && sameBits (right.lastOutput, outputs[1])) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          NetworkPairRefused,
                          testing::ValuesIn (refusedCases),
                          [] (const testing::TestParamInfo<RefusedCase>& info)
                          { return std::string (info.param.label); });

TEST (NetworkPairRefused, DiffuserServedOnDemandWaitsForItsLines)
{
    std::array<std::unique_ptr<FilterUnit>, 2> units;
    for (auto& u : units)
    {
        u = std::make_unique<FilterUnit>();
        // Set before prepare, while the diffuser is switched on only afterwards, so at the first
        // pair step the lines have not yet been supplied.
        u->lineMemory.servedOnDemand = true;
        u->prepare (48000.0, 48000.0);
        u->setMode (0);
        u->setDiffuser (1.0f, 0.0f, 0.0f);
    }
    std::array<float, 2> output{};
    EXPECT_FALSE (FilterUnit::processNetworkPair (*units[0], *units[1], 0.5f, 0.5f, output));

    // Served, the lines attach on each channel's own next sample; then the pair steps together.
    for (auto& u : units)
    {
        // Service alone is not enough: processSample is what attaches the lines. Each channel
        // takes one sample, so the two stay level for the pair step that follows.
        ASSERT_TRUE (u->lineMemory.service());
        u->processSample (0.0f, 1.0f, 0);
        ASSERT_TRUE (u->diffuser.hasLines());
    }
    EXPECT_TRUE (FilterUnit::processNetworkPair (*units[0], *units[1], 0.5f, 0.5f, output));
}

} // namespace
