/*
 * Drives stereo frames through a serial pair of filters and checks the routed output bit for bit
 * against a reference worked out channel by channel. The main chain is routed twice, once by a
 * named plan and once with its four node values captured, while the extra chain adds input and
 * output gains. Every path owns its own set of four filter units from the same constructor, since
 * a unit carries its history from frame to frame. All paths must therefore see the same inputs in
 * the same order, one call per unit per frame.
 */
#include "engine/snapshot/CurveBank.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

// The routings of a filter pair whose two channels step together through a
// network, against each channel stepped on its own and mixed, gained and
// summed by hand: a channel must get its own input and its own mix.

namespace
{

using velmor::FilterPairChannels;
using velmor::FilterRouteChannelSettings;
using velmor::FilterRouteSettings;
using velmor::FilterUnit;
using velmor::filterPathSteps::sumOf;

constexpr double hostRate = 48000.0;
constexpr double renderRate = 96000.0;

// Comparing bits is stricter than comparing floats: 0.0f and -0.0f count as different, and a NaN
// matches a NaN with the same bits.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Filter 1 (channels 0, 1) on the diffuser, each channel at its own cutoff;
    filter 2 (channels 2, 3) on the spectrum cascade, each with its own bands. */
struct NetworkChannels
{
    std::unique_ptr<std::array<FilterUnit, 4>> units = std::make_unique<std::array<FilterUnit, 4>>();

    NetworkChannels()
    {
        for (size_t k = 0; k < units->size(); ++k)
        {
            auto* u = &(*units)[k];
            u->setDiffuser (k < 2 ? 1.0f : 0.0f, 25.0f, 6.0f);
            u->prepare (renderRate, hostRate);
            u->setMode (0);
            // Units 1, 2 and 3 share the 420 cutoff; units 2 and 3 are told apart by their curves
            // below.
            u->setCutoffAndResonance (k == 0 ? 300.0f : 420.0f, 0.85f);
            if (k >= 2)
            {
                velmor::CurveBank block;
                block.graphicEnabled = 1;
                // The second value of a point depends on the unit: point 0 gets 0.2 in unit 2 and
                // 0.3 in unit 3, so swapped channels would sound different.
                for (auto& shape : block.curves)
                    for (size_t i = 0; i < shape.points.size(); ++i)
                        shape.points[i] = { 1, 0.1f * static_cast<float> (i + k), 0.4f, k == 2 ? 6 : 1 };
                u->configureSpectrumCascade (block, 0.5f, 0.9f, 0.0f);
            }
        }
    }

    // The pointers reach into this object's own units, so they must not outlive it.
    FilterPairChannels pointers() noexcept
    {
        auto& u = *units;
        return { &u[0], &u[1], &u[2], &u[3] };
    }

    /** One channel on its own, mixed with its dry input as the routing mixes it. */
    float mixed (size_t k, float x, const FilterRouteChannelSettings& filter)
    {
        const float y = (*units)[k].processSample (x, filter.drive, filter.driveStyle);
        // With x = 1, y = 0.5 and a mix of 0.7 this gives 0.65. Keep the order of operations,
        // because an equivalent formula can round differently and fail the bit comparison.
        return (y - x) * filter.mix + x;
    }

    /** One extra-filter channel: input gain, filter, dry mix, output gain. */
    float gained (size_t k, float x, const FilterRouteChannelSettings& filter)
    {
        const float y = (*units)[k].processSample (x * filter.inputGain, filter.drive, filter.driveStyle);
        // The dry part is x before the input gain: at x = 0.2 and a gain of 1.5 the filter
        // receives 0.3, but the mix still uses 0.2. The output gain scales dry and wet together.
        return ((y - x) * filter.mix + x) * filter.outputGain;
    }
};

/** Stereo inputs for the two filters, with a mono stretch and silence. */
std::array<float, 4> inputsAt (int n)
{
    const auto tone = [n] (double hz)
    { return static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / renderRate)); };
    // This test must come first, as these frames also pass the one below. The silence follows
    // sound, so the filters enter it with history.
    if (n % 3000 >= 2400)
        return {};
    if (n % 3000 >= 1800)
        return { tone (220.0), tone (220.0), 0.5f * tone (330.0), 0.5f * tone (330.0) };
    return { tone (220.0), 0.6f * tone (277.0), 0.5f * tone (330.0), -0.3f * tone (110.0) };
}

// The two filters differ in their third value alone, 0.7 against 0.4, so using one filter's
// settings for the other changes the result.
FilterRouteSettings serialSettings()
{
    FilterRouteSettings settings;
    settings.mode = 1; // filter 1 into filter 2
    settings.filters[0] = { 1.0f, 2, 0.7f, 1.0f, 1.0f, true };
    settings.filters[1] = { 1.0f, 2, 0.4f, 1.0f, 1.0f, true };
    return settings;
}

TEST (NetworkPairRouting, MainChainGivesEachChannelItsOwnInputAndMix)
{
    const auto settings = serialSettings();
    const auto& f1 = settings.filters[0];
    const auto& f2 = settings.filters[1];
    // Ties the plan named outright in the loop to the one these settings select.
    ASSERT_EQ (velmor::chooseMainRoutePlan (settings, false), velmor::MainRoutePlan::serialFirstToSecond);

    NetworkChannels planned, general, apart;
    std::array<float, 4> nodes{};
    // Three full input cycles of 3000 frames: 1800 stereo, 600 mono and 600 silent in each.
    for (int n = 0; n < 9000; ++n)
    {
        const auto in = inputsAt (n);
        // Bypasses both filters and joins after the second; the unequal scales and signs expose
        // swapped sides.
        const std::array<float, 2> direct{ 0.1f * in[0], -0.2f * in[1] };

        std::array<float, 4> expectedNodes{};
        expectedNodes[0] = apart.mixed (0, in[0], f1);
        expectedNodes[1] = apart.mixed (1, in[1], f1);
        // Filter 2 hears filter 1's mixed output plus its own input, so both filter 1 channels
        // have to be stepped first.
        const float l = sumOf (expectedNodes[0], in[2]);
        const float r = sumOf (expectedNodes[1], in[3]);
        expectedNodes[2] = apart.mixed (2, l, f2);
        expectedNodes[3] = apart.mixed (3, r, f2);
        const std::array<float, 2> expected{ sumOf (expectedNodes[2], direct[0]), sumOf (expectedNodes[3], direct[1]) };

        const auto a = velmor::routeMainFiltersByPlan (
            velmor::MainRoutePlan::serialFirstToSecond, settings, *planned.units, in, direct, {});
        const auto b = velmor::routeMainFilters (
            settings, general.pointers(), in, direct, { &nodes[0], &nodes[1], &nodes[2], &nodes[3] });
        for (size_t side = 0; side < 2; ++side)
        {
            // Stops at the first mismatch, since a wrong filter state would carry into later
            // frames.
            ASSERT_EQ (bitsOf (a[side]), bitsOf (expected[side])) << "frame " << n << " side " << side;
            ASSERT_EQ (bitsOf (b[side]), bitsOf (expected[side])) << "captured, frame " << n << " side " << side;
        }
        for (size_t k = 0; k < nodes.size(); ++k)
            ASSERT_EQ (bitsOf (nodes[k]), bitsOf (expectedNodes[k])) << "frame " << n << " node " << k;
    }
}

TEST (NetworkPairRouting, ExtraChainGivesEachChannelItsOwnGains)
{
    auto settings = serialSettings();
    // Four different gains, so a gain taken from the wrong filter or the wrong end shows up.
    settings.filters[0].inputGain = 1.5f;
    settings.filters[0].outputGain = 0.8f;
    settings.filters[1].inputGain = 0.5f;
    settings.filters[1].outputGain = 2.0f;
    const auto& f3 = settings.filters[0];
    const auto& f4 = settings.filters[1];

    NetworkChannels routed, apart;
    for (int n = 0; n < 9000; ++n)
    {
        const auto in = inputsAt (n);
        // Filter 1's output gain is applied before in[2] is added, so that gain leaves the second
        // filter's own input alone.
        const float l = apart.gained (0, in[0], f3) + in[2];
        const float r = apart.gained (1, in[1], f3) + in[3];
        const std::array<float, 2> expected{ apart.gained (2, l, f4), apart.gained (3, r, f4) };
        const auto out = velmor::routeExtraFilters (settings, routed.pointers(), in, false);
        for (size_t side = 0; side < 2; ++side)
            ASSERT_EQ (bitsOf (out[side]), bitsOf (expected[side])) << "frame " << n << " side " << side;
    }
}

} // namespace
