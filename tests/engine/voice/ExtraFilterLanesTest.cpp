#include "engine/filters/ChainedCleanTwinLanes.h"
#include "engine/filters/FilterUnit.h"
#include "engine/voice/VoiceExtraFilterLanes.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::FilterPairChannels;
using velmor::FilterRouteSettings;
using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;
constexpr int passageFrames = 3000;

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** A clean-model two-stage low-pass, the filter 3/4 default. */
std::unique_ptr<FilterUnit> twoStageLowPass (float cutoffHz)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (0);
    unit->setMode (0);
    unit->setSecondStage (true);
    unit->updateCoefficients();
    unit->setCutoffAndResonance (cutoffHz, 0.5f);
    return unit;
}

/** Filter 3 left, right, filter 4 left, right: mono stretches, where both
    pairs run as twins, parted by stereo stretches of one pair or the other,
    whose first frame comes while the twins hold, and by faint stretches of
    twins whose inputs are subnormal or 0 (the filters flush them). */
std::array<float, 4> inputsAt (int n)
{
    const bool faint = (n / 40) % 9 == 4;
    const float scale = !faint ? 1.0f : n % 3 == 0 ? 0.0f : 1.0e-39f;
    const float a = 0.7f * scale * std::sin (0.037f * static_cast<float> (n));
    const float b = 0.5f * scale * std::sin (0.011f * static_cast<float> (n) + 0.3f);
    const bool thirdParts = (n / 150) % 4 == 2;
    const bool fourthParts = (n / 110) % 5 == 3;
    return { a, thirdParts ? 0.5f * a : a, b, fourthParts ? -b : b };
}

std::array<uint32_t, 4> statesOf (const FilterUnit& u)
{
    return { bitsOf (u.postFilterA.ic1eq),
             bitsOf (u.postFilterA.ic2eq),
             bitsOf (u.postFilterB.ic1eq),
             bitsOf (u.postFilterB.ic2eq) };
}

/** Filters 3 and 4 (two-stage low-passes at their cutoffs) run by the
    lanes, beside the same filters run frame by frame for reference. */
struct ExtraPairUnderTest
{
    ExtraPairUnderTest (float cutoff3, float cutoff4)
    {
        for (size_t u = 0; u < 4; ++u)
        {
            units[u] = twoStageLowPass (u < 2 ? cutoff3 : cutoff4);
            references[u] = twoStageLowPass (u < 2 ? cutoff3 : cutoff4);
        }
    }

    FilterPairChannels channels() const
    {
        return { units[0].get(), units[1].get(), units[2].get(), units[3].get() };
    }

    FilterPairChannels referenceChannels() const
    {
        return { references[0].get(), references[1].get(), references[2].get(), references[3].get() };
    }

    std::array<std::unique_ptr<FilterUnit>, 4> units, references;
};

TEST (ExtraFilterLanes, TwoStagePairsBesideEachOtherGiveWhatTheFramesOneByOneGive)
{
    // Filters 3 and 4 over lanes of frames against the routing's frame by
    // frame steps, in chunks of several lengths, in the AVX form (lanes and
    // their inputs' gather) and the SSE2 one: every output and state.
    struct RouteCase
    {
        const char* label;
        velmor::FilterRouting mode;
        float balance;
        float pan;
    };
    const RouteCase cases[]{
        { "parallel", velmor::FilterRouting::parallel, 0.35f, 0.0f },
        { "split", velmor::FilterRouting::split, 0.6f, 0.0f },
        { "parallel with a pan", velmor::FilterRouting::parallel, 0.5f, 0.3f },
    };
    const size_t chunkLengths[]{ 1, 7, 64, 256, 3, 33, 2 };

    for (const bool vex : { true, false })
        for (const auto& c : cases)
        {
            const bool before = velmor::ChainedCleanTwinLanes::takeVexForm (vex);
            FilterRouteSettings settings;
            settings.mode = static_cast<int32_t> (c.mode);
            settings.balance = c.balance;
            settings.pan = c.pan;
            settings.filters[0].mix = 0.75f;
            settings.filters[0].inputGain = 1.4f;
            settings.filters[1].inputGain = 0.9f;
            settings.filters[1].outputGain = 0.6f;

            const ExtraPairUnderTest pair (900.0f, 5200.0f);
            const auto& units = pair.units;
            const auto& references = pair.references;
            const FilterPairChannels channels = pair.channels();
            const FilterPairChannels referenceChannels = pair.referenceChannels();

            int n = 0;
            for (size_t chunk = 0; n < passageFrames; ++chunk)
            {
                const size_t length =
                    std::min (chunkLengths[chunk % std::size (chunkLengths)], static_cast<size_t> (passageFrames - n));
                std::vector<std::array<float, 4>> inputs;
                for (size_t i = 0; i < length; ++i)
                    inputs.push_back (inputsAt (n + static_cast<int> (i)));
                std::vector<std::array<float, 2>> outputs (length, { -9.0f, -9.0f });
                velmor::routeExtraFilterLanes (settings, channels, inputs.data(), outputs.data(), length);
                for (size_t i = 0; i < length; ++i)
                {
                    const auto expected = velmor::routeExtraFilters (settings, referenceChannels, inputs[i], false);
                    const std::string at = std::string (c.label) + (vex ? "" : ", SSE2 gather") + ", frame " +
                                           std::to_string (n + static_cast<int> (i));
                    ASSERT_EQ (bitsOf (outputs[i][0]), bitsOf (expected[0])) << at;
                    ASSERT_EQ (bitsOf (outputs[i][1]), bitsOf (expected[1])) << at;
                }
                n += static_cast<int> (length);
                for (size_t u = 0; u < 4; ++u)
                    ASSERT_EQ (statesOf (*units[u]), statesOf (*references[u]))
                        << c.label << ", channel " << u << " after frame " << n - 1;
            }
            velmor::ChainedCleanTwinLanes::takeVexForm (before);
        }
}

TEST (ExtraFilterLanes, AFrameThatPartsTheTwinsStopsTheirRunWhereverItFalls)
{
    // Settled twins on both filters, then a run of frames with one frame
    // that the lanes may not take (its right input apart from its left, or
    // a zero, on either filter) at every place of the gather's groups of
    // two and four frames: the frames before it run in the lanes, it and the
    // rest one by one, and every output and state is what the frames one by
    // one give, in the AVX form and the SSE2 one.
    struct Breaker
    {
        const char* label;
        size_t channel;
        float value;
    };
    const Breaker breakers[]{
        { "filter 3 right apart", 1, -0.25f },
        { "filter 4 right apart", 3, 0.125f },
        { "filter 3 left at zero", 0, 0.0f },
        { "filter 4 both at zero", 2, 0.0f },
    };
    constexpr size_t settleFrames = 40;
    constexpr size_t runFrames = 21;
    for (const bool vex : { true, false })
        for (const auto& breaker : breakers)
            for (size_t place = 0; place < runFrames; ++place)
            {
                const bool before = velmor::ChainedCleanTwinLanes::takeVexForm (vex);
                FilterRouteSettings settings;
                settings.mode = static_cast<int32_t> (velmor::FilterRouting::parallel);
                settings.balance = 0.4f;
                settings.filters[0].inputGain = 1.2f;
                settings.filters[1].mix = 0.8f;
                const ExtraPairUnderTest pair (700.0f, 3100.0f);
                const auto monoAt = [] (size_t n)
                {
                    const float a = 0.6f * std::sin (0.05f * static_cast<float> (n) + 0.4f);
                    const float b = 0.3f * std::cos (0.02f * static_cast<float> (n) + 0.1f);
                    return std::array<float, 4>{ a, a, b, b };
                };
                for (size_t n = 0; n < settleFrames; ++n)
                {
                    const auto in = monoAt (n);
                    std::array<float, 2> out{};
                    velmor::routeExtraFilterLanes (settings, pair.channels(), &in, &out, 1);
                    velmor::routeExtraFilters (settings, pair.referenceChannels(), in, false);
                }
                std::vector<std::array<float, 4>> inputs;
                for (size_t i = 0; i < runFrames; ++i)
                    inputs.push_back (monoAt (settleFrames + i));
                inputs[place][breaker.channel] = breaker.value;
                if (breaker.channel == 2)
                    inputs[place][3] = breaker.value;
                std::vector<std::array<float, 2>> outputs (runFrames, { -9.0f, -9.0f });
                velmor::routeExtraFilterLanes (settings, pair.channels(), inputs.data(), outputs.data(), runFrames);
                const std::string at = std::string (breaker.label) + " at frame " + std::to_string (place) +
                                       (vex ? "" : ", SSE2 gather");
                for (size_t i = 0; i < runFrames; ++i)
                {
                    const auto expected = velmor::routeExtraFilters (settings, pair.referenceChannels(), inputs[i], false);
                    ASSERT_EQ (bitsOf (outputs[i][0]), bitsOf (expected[0])) << at << ", output " << i;
                    ASSERT_EQ (bitsOf (outputs[i][1]), bitsOf (expected[1])) << at << ", output " << i;
                }
                for (size_t u = 0; u < 4; ++u)
                    ASSERT_EQ (statesOf (*pair.units[u]), statesOf (*pair.references[u])) << at << ", channel " << u;
                velmor::ChainedCleanTwinLanes::takeVexForm (before);
            }
}

} // namespace
