/*
 * Runs two identically configured sets of four filter units side by side, one through the path
 * chosen for the settings and one through the general routing, and compares outputs and end states
 * as bit patterns. A table of cases supplies the routing and the path it should select; a tone
 * generator supplies ordinary frames, and a second table replaces one frame in 97. The units keep
 * their state from frame to frame, so both sets must see the same frames in the same order.
 */
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The planned paths against the general routing where two signals that are
// both NaN meet in a sum (the serial feed, the strict sums, the direct part)
// and where the clean model's twins run once for both channels: the two
// must agree bit for bit, NaN payloads and signs included.

namespace
{

using velmor::FilterPairChannels;
using velmor::FilterRouteSettings;
using velmor::FilterUnit;
using velmor::MainRoutePlan;

constexpr double hostRate = 48000.0;
constexpr double renderRate = 96000.0;
constexpr float inf = std::numeric_limits<float>::infinity();

// Bits are compared instead of floats because NaN is unequal to itself and 0.0f equals -0.0f: a
// float comparison would reject matching NaNs and miss a flipped zero sign.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

float nanWithBits (uint32_t bits)
{
    return std::bit_cast<float> (bits);
}

/** The default sound's channels: the clean model's low-pass on both filters. */
void configureCleanChannels (std::array<FilterUnit, 4>& units)
{
    // Units 0 and 1 belong to filter 1 and take the first two inputs, 2 and 3 to filter 2; with
    // equal settings inside a pair, equal inputs can give equal channels.
    for (size_t k = 0; k < units.size(); ++k)
    {
        auto& unit = units[k];
        unit.prepare (renderRate, hostRate);
        unit.setModel (0);
        unit.setMode (0);
        unit.updateCoefficients();
        unit.setCutoffAndResonance (k < 2 ? 2500.0f : 900.0f, k < 2 ? 0.3f : 0.5f);
    }
}

/** Mono stretches (the twins), stereo ones, and now and then a frame whose
    filter inputs and direct part hold NaNs of different payloads and signs
    and infinities, in every combination the table gives. */
struct SpecialFrame
{
    std::array<float, 4> inputs;
    std::array<float, 2> direct;
};

const std::vector<SpecialFrame>& specialFrames()
{
    const float plus = nanWithBits (0x7fc00000u);
    const float minus = nanWithBits (0xffc00000u);
    const float payload = nanWithBits (0x7fc12345u);
    static const std::vector<SpecialFrame> frames{
        { { inf, 0.0f, plus, 0.25f }, { inf, 0.0f } },         { { -inf, -inf, minus, minus }, { payload, 0.1f } },
        { { plus, minus, payload, plus }, { minus, plus } },   { { minus, minus, plus, plus }, { plus, payload } },
        { { inf, inf, -inf, -inf }, { -inf, inf } },           { { payload, 0.5f, minus, -0.5f }, { 0.0f, minus } },
        { { 0.3f, 0.3f, plus, minus }, { payload, payload } },
    };
    return frames;
}

std::array<float, 4> toneAt (int n, std::array<float, 2>& direct)
{
    const float x = static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * n / renderRate));
    const float y = static_cast<float> (std::sin (2.0 * 3.141592653589793 * 330.0 * n / renderRate));
    direct = { 0.1f * x, -0.05f * y };
    // Stretches of 128 frames alternate: frames 0 to 127 give each pair two identical samples, 128
    // to 255 two different signals, so the units pass between the two situations with their states
    // carried over.
    if ((n / 128) % 2 == 0)
        return { x, x, y, y };
    return { x, 0.6f * x + 0.3f * y, y, 0.5f * x };
}

struct NanCase
{
    const char* label;
    int mode;
    bool strictSerial;
    MainRoutePlan expected;
};

const std::vector<NanCase>& nanCases()
{
    static const std::vector<NanCase> cases{
        { "filter 1 into filter 2", 1, false, MainRoutePlan::serialFirstToSecond },
        { "strict 1 to 2", 1, true, MainRoutePlan::strictFirstToSecond },
        { "filter 2 into filter 1", 2, false, MainRoutePlan::serialSecondToFirst },
        { "strict 2 to 1", 2, true, MainRoutePlan::strictSecondToFirst },
    };
    return cases;
}

class MainRouteNanPayloads : public ::testing::TestWithParam<size_t>
{
};

TEST_P (MainRouteNanPayloads, ThePlannedPathAndTheGeneralRoutingAgreeBitForBit)
{
    const auto& c = nanCases()[GetParam()];
    SCOPED_TRACE (c.label);
    FilterRouteSettings settings;
    settings.mode = c.mode;
    settings.strictSerial = c.strictSerial;
    for (auto& filter : settings.filters)
    {
        filter.mix = 1.0f;
        filter.drive = 1.0f;
        filter.driveStyle = 2;
    }
    const auto plan = velmor::chooseMainRoutePlan (settings, false);
    // A wrong plan ends the test here, since the frames below would then compare some other path.
    ASSERT_EQ (plan, c.expected);

    std::array<FilterUnit, 4> planned{}, general{};
    configureCleanChannels (planned);
    configureCleanChannels (general);
    const FilterPairChannels generalPointers{ &general[0], &general[1], &general[2], &general[3] };
    const auto& frames = specialFrames();

    for (int n = 0; n < 2048; ++n)
    {
        std::array<float, 2> direct{};
        auto inputs = toneAt (n, direct);
        // Hits n = 50, 147, 244 and so on to 1990: 21 frames, three passes over the seven table
        // rows. The 96 tone frames between two hits show what a NaN or infinity left behind in the
        // states.
        if (n % 97 == 50)
        {
            const auto& frame = frames[static_cast<size_t> (n / 97) % frames.size()];
            inputs = frame.inputs;
            direct = frame.direct;
        }
        const auto a = velmor::routeMainFiltersByPlan (plan, settings, planned, inputs, direct, {});
        const auto b = velmor::routeMainFilters (settings, generalPointers, inputs, direct, {});
        ASSERT_EQ (bitsOf (a[0]), bitsOf (b[0])) << "frame " << n;
        ASSERT_EQ (bitsOf (a[1]), bitsOf (b[1])) << "frame " << n;
    }
    for (size_t k = 0; k < 4; ++k)
    {
        // A difference can sit in a state without having reached the output, so the last output
        // and two post filter states of each channel are checked after the 57 tone frames that
        // follow the last special one.
        EXPECT_EQ (bitsOf (planned[k].lastOutput), bitsOf (general[k].lastOutput)) << "channel " << k;
        EXPECT_EQ (bitsOf (planned[k].postFilterA.ic1eq), bitsOf (general[k].postFilterA.ic1eq)) << "channel " << k;
        EXPECT_EQ (bitsOf (planned[k].postFilterA.ic2eq), bitsOf (general[k].postFilterA.ic2eq)) << "channel " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Routings,
                          MainRouteNanPayloads,
                          ::testing::Range<size_t> (0, nanCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
