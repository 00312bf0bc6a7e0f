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

TEST (ExtraFilterLanes, TwoVoicesSideBySideGiveWhatEachGivesAlone)
{
    // Two voices' filters 3 and 4 run together (routeExtraFilterLanesOfTwo)
    // against each voice's frame by frame steps: the first voice as above,
    // the second on its own settings, inputs and filters. Every output and
    // state of both, in chunks of several lengths; the runs side by side
    // must take frames where both voices allow it and none where one does
    // not. The second voice's states are set at times to values the lanes'
    // watch must see (a value under the smallest normal, an overflow, a
    // NaN), so that both voices run again alone.
    using Poke = std::function<void (FilterUnit&)>;
    struct TwoVoiceCase
    {
        const char* label;
        Poke setup;              ///< on all four of the second voice's channels, once
        float inputScale = 0.8f; ///< the second voice's inputs times this
        Poke poke = {};          ///< on the second voice's filter 4 channels every sixth chunk
        float pan = 0.0f;        ///< the second voice's pan
        int mode = 0;            ///< the second voice's routing
        bool joins = true;       ///< some frames run side by side (in the AVX form)
    };
    const auto cutoff = [] (float hz, float resonance)
    { return [hz, resonance] (FilterUnit& u) { u.setCutoffAndResonance (hz, resonance); }; };
    const auto stateTo = [] (float value)
    {
        return [value] (FilterUnit& u)
        {
            u.postFilterA.ic1eq = value;
            u.postFilterB.ic2eq = -value;
        };
    };
    const TwoVoiceCase cases[]{
        { "two low-passes", cutoff (2400.0f, 0.3f) },
        { "a high-pass beside a low-pass",
          [] (FilterUnit& u)
          {
              u.setMode (1);
              u.setCutoffAndResonance (300.0f, 0.9f);
          } },
        { "a compensated pair beside a plain one",
          [] (FilterUnit& u)
          {
              u.resonanceCompensation = true;
              u.markChanged();
              u.setCutoffAndResonance (9000.0f, 1.0f);
          } },
        { "a pair in bypass: each voice alone", [] (FilterUnit& u) { u.setMode (3); }, 0.8f, {}, 0.0f, 0, false },
        { "inputs near the smallest normal", cutoff (1200.0f, 0.5f), 1.0e-37f },
        { "states under the smallest normal", cutoff (1200.0f, 0.5f), 0.8f, stateTo (1.0e-39f) },
        { "states that overflow", cutoff (1200.0f, 0.5f), 0.8f, stateTo (3.0e38f) },
        { "NaN states", cutoff (1200.0f, 0.5f), 0.8f, stateTo (std::numeric_limits<float>::quiet_NaN()) },
        { "the second voice panned", cutoff (2400.0f, 0.3f), 0.8f, {}, 0.25f, 0, false },
        { "the second voice in series",
          cutoff (2400.0f, 0.3f),
          0.8f,
          {},
          0.0f,
          static_cast<int> (velmor::FilterRouting::serialFirstToSecond),
          false },
    };
    const size_t chunkLengths[]{ 256, 1, 2, 17, 64, 255, 3, 33, 512, 16 };

    for (const bool vex : { true, false })
        for (const auto& c : cases)
        {
            const bool before = velmor::ChainedCleanTwinLanes::takeVexForm (vex);
            const std::string label = std::string (c.label) + (vex ? "" : ", SSE2 form");
            std::array<FilterRouteSettings, 2> settings;
            settings[0].mode = static_cast<int32_t> (velmor::FilterRouting::parallel);
            settings[0].balance = 0.35f;
            settings[0].filters[0].mix = 0.75f;
            settings[0].filters[0].inputGain = 1.4f;
            settings[0].filters[1].inputGain = 0.9f;
            settings[0].filters[1].outputGain = 0.6f;
            settings[1].mode = c.mode;
            settings[1].balance = 0.6f;
            settings[1].pan = c.pan;
            settings[1].filters[1].mix = 0.5f;
            settings[1].filters[0].outputGain = 1.3f;

            const std::array<ExtraPairUnderTest, 2> voices{ ExtraPairUnderTest (900.0f, 5200.0f),
                                                            ExtraPairUnderTest (2400.0f, 700.0f) };
            for (size_t u = 0; u < 4; ++u)
            {
                c.setup (*voices[1].units[u]);
                c.setup (*voices[1].references[u]);
            }
            // Mono stretches on both filters, each voice's parted by a
            // stereo stretch on filter 3, a zero and a stereo stretch on
            // filter 4, at other places for the two voices.
            const auto inputsOf = [&c] (size_t v, int n)
            {
                const float t = static_cast<float> (n) + 40.0f * static_cast<float> (v);
                const float a = 0.6f * std::sin (0.05f * t + 0.4f);
                const float b = 0.3f * std::cos (0.02f * t + 0.1f);
                std::array<float, 4> in{ a, a, b, b };
                const int at = (n + 97 * static_cast<int> (v)) % 700;
                if (at >= 300 && at < 310)
                    in[1] = 0.5f * a;
                if (at == 450)
                    in[2] = in[3] = 0.0f;
                if (at >= 600 && at < 604)
                    in[3] = -b;
                if (v == 1)
                    for (float& x : in)
                        x *= c.inputScale;
                return in;
            };
            // Settled twins on both voices first, a frame at a time.
            for (int k = 0; k < 40; ++k)
                for (size_t v = 0; v < 2; ++v)
                {
                    const auto in = inputsOf (v, -40 + k);
                    std::array<float, 2> out{};
                    velmor::routeExtraFilterLanes (settings[v], voices[v].channels(), &in, &out, 1);
                    velmor::routeExtraFilters (settings[v], voices[v].referenceChannels(), in, false);
                }

            size_t joined = 0;
            int n = 0;
            for (size_t chunk = 0; n < passageFrames; ++chunk)
            {
                if (c.poke && chunk % 6 == 3)
                    for (size_t u = 2; u < 4; ++u)
                    {
                        c.poke (*voices[1].units[u]);
                        c.poke (*voices[1].references[u]);
                    }
                const size_t length =
                    std::min (chunkLengths[chunk % std::size (chunkLengths)], static_cast<size_t> (passageFrames - n));
                std::array<std::vector<std::array<float, 4>>, 2> inputs;
                std::array<std::vector<std::array<float, 2>>, 2> outputs;
                for (size_t v = 0; v < 2; ++v)
                {
                    for (size_t i = 0; i < length; ++i)
                        inputs[v].push_back (inputsOf (v, n + static_cast<int> (i)));
                    outputs[v].assign (length, { -9.0f, -9.0f });
                }
                joined += velmor::routeExtraFilterLanesOfTwo (
                    { &settings[0], voices[0].channels(), inputs[0].data(), outputs[0].data() },
                    { &settings[1], voices[1].channels(), inputs[1].data(), outputs[1].data() },
                    length);
                for (size_t v = 0; v < 2; ++v)
                {
                    for (size_t i = 0; i < length; ++i)
                    {
                        const auto expected =
                            velmor::routeExtraFilters (settings[v], voices[v].referenceChannels(), inputs[v][i], false);
                        const std::string at = label + ", voice " + std::to_string (v) + ", frame " +
                                               std::to_string (n + static_cast<int> (i));
                        ASSERT_EQ (bitsOf (outputs[v][i][0]), bitsOf (expected[0])) << at;
                        ASSERT_EQ (bitsOf (outputs[v][i][1]), bitsOf (expected[1])) << at;
                    }
                    for (size_t u = 0; u < 4; ++u)
                        ASSERT_EQ (statesOf (*voices[v].units[u]), statesOf (*voices[v].references[u]))
                            << label << ", voice " << v << ", channel " << u << " after frame "
                            << n + static_cast<int> (length) - 1;
                }
                n += static_cast<int> (length);
            }
            const bool joins = c.joins && velmor::ChainedCleanTwinLanes::takesVexForm();
            EXPECT_EQ (joined > 0, joins) << label << ": " << joined << " frames side by side";
            velmor::ChainedCleanTwinLanes::takeVexForm (before);
        }
}

} // namespace
