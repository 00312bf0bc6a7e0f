// The reference random sequences through the hosted parameters of the built
// Velmora.vst3: the phase stream gives fresh instances the same start phases,
// set by its first draw, and the note-random sequence gives notes the same
// pitches whether the releases take their draws or not.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int noteA2 = 45; // 110 Hz
constexpr int noteA3 = 57; // 220 Hz
constexpr double lowestHz = 27.5;
constexpr double highestHz = 1760.0;

using Settings = std::vector<std::pair<juce::String, float>>;

std::unique_ptr<juce::AudioPluginInstance> preparedInstance (const hosttest::PlainValues& plainValues,
                                                             const Settings& settings)
{
    auto instance = hosttest::loadPrepared (sampleRate, blockSize);
    if (instance == nullptr)
        return {};

    for (const auto& [name, plain] : settings)
        if (!plainValues.set (*instance, name, plain))
            ADD_FAILURE() << name;
    return instance;
}

/** The fundamental of count samples of x from first: the shortest lag whose
    normalised autocorrelation is a peak within 10 % of the strongest, refined
    between its neighbours. */
double fundamentalHz (const std::vector<float>& x, size_t first, size_t count)
{
    const int shortestLag = (int) (sampleRate / highestHz);
    const int longestLag = (int) (sampleRate / lowestHz);
    std::vector<double> r ((size_t) longestLag + 2, 0.0);

    for (int lag = shortestLag - 1; lag <= longestLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = first; i < first + count; ++i)
        {
            const double a = x[i], b = x[i + (size_t) lag];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        r[(size_t) lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
    }

    const double strongest = *std::max_element (r.begin() + shortestLag, r.begin() + longestLag + 1);
    for (int lag = shortestLag; lag <= longestLag; ++lag)
    {
        const double left = r[(size_t) lag - 1], centre = r[(size_t) lag], right = r[(size_t) lag + 1];
        if (centre >= 0.9 * strongest && centre >= left && centre >= right)
        {
            const double curvature = left - 2.0 * centre + right;
            const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
            return sampleRate / (lag + offset);
        }
    }
    return 0.0;
}

class HostedReferenceSequence : public testing::Test
{
protected:
    hosttest::PlainValues plainValues;
};

TEST_F (HostedReferenceSequence, ThePhaseStreamGivesFreshInstancesTheSameStartPhasesSetByItsFirstDraw)
{
    const Settings stream{ { "OSC 1 Phase Generator", 1.0f },
                           { "Independent Oscillator Unison", 1.0f },
                           { "Unison Voices", 4.0f },
                           { "Random Phase", 100.0f } };
    const auto render = [this] (Settings settings)
    {
        auto instance = preparedInstance (plainValues, settings);
        if (instance == nullptr)
            return hosttest::Recording{};
        auto sound = hosttest::record (*instance, hosttest::noteOn (noteA2), (int) (0.3 * sampleRate), blockSize);
        instance->releaseResources();
        return sound;
    };

    const auto first = render (stream);
    const auto second = render (stream);
    ASSERT_FALSE (first.left.empty());
    EXPECT_EQ (first.left, second.left) << "bit for bit alike";
    EXPECT_EQ (first.right, second.right);

    auto otherDraw = stream;
    otherDraw.emplace_back ("OSC 1 Phase First Draw", 100.0f);
    const auto moved = render (otherDraw);

    // The first cycle of the note (110 Hz) after its first few milliseconds.
    const size_t from = 240, cycle = 436;
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = from; i < from + cycle; ++i)
    {
        peak = std::max (peak, std::abs (first.left[i]));
        difference = std::max (difference, std::abs (first.left[i] - moved.left[i]));
    }
    ASSERT_GT (peak, 1.0e-3f);
    EXPECT_GT (difference, 0.1f * peak) << "another first draw starts the unison units elsewhere";

    // Without the generator the first draw is not read.
    auto saved = stream;
    saved[0].second = 0.0f;
    auto savedOtherDraw = saved;
    savedOtherDraw.emplace_back ("OSC 1 Phase First Draw", 100.0f);
    EXPECT_EQ (render (saved).left, render (savedOtherDraw).left);
}

TEST_F (HostedReferenceSequence, NotesPlayedInTurnGetTheSamePitchesWhateverTheReleasesDraw)
{
    constexpr int notes = 8;
    constexpr int heldSamples = (int) (0.3 * sampleRate);
    constexpr int gapSamples = (int) (0.6 * sampleRate); // past the 250 ms release

    const auto pitches = [this] (float releaseDraws)
    {
        // OSC A alone, so that the measured pitch is the one the route moves.
        auto instance = preparedInstance (plainValues,
                                          { { "OSC B Enabled", 0.0f },
                                            { "OSC C Enabled", 0.0f },
                                            { "OSC D Enabled", 0.0f },
                                            { "Note Random Generator", 1.0f },
                                            { "Note Random Sequence Step", 5.0f },
                                            { "Note Release Random Draws", releaseDraws },
                                            { "Mod 1 Source", 20.0f },     // Note Random
                                            { "Mod 1 Destination", 5.0f }, // OSC1 Pitch
                                            { "Mod 1 Amount", 50.0f } });
        std::vector<double> found;
        if (instance == nullptr)
            return found;

        for (int n = 0; n < notes; ++n)
        {
            const auto held = hosttest::record (*instance, hosttest::noteOn (noteA3), heldSamples, blockSize);
            hosttest::record (*instance, hosttest::noteOff (noteA3), gapSamples, blockSize);
            found.push_back (fundamentalHz (held.left, (size_t) (0.05 * sampleRate), (size_t) (0.15 * sampleRate)));
        }
        instance->releaseResources();
        return found;
    };

    const auto withoutReleaseDraws = pitches (0.0f);
    const auto withReleaseDraws = pitches (16.0f);
    ASSERT_EQ (withoutReleaseDraws.size(), (size_t) notes);
    ASSERT_EQ (withReleaseDraws.size(), (size_t) notes);

    for (int n = 0; n < notes; ++n)
    {
        ASSERT_GT (withoutReleaseDraws[(size_t) n], lowestHz) << "note " << n;
        EXPECT_NEAR (withReleaseDraws[(size_t) n] / withoutReleaseDraws[(size_t) n], 1.0, 1.0e-3) << "note " << n;
    }

    // The sequence does move the pitch from note to note.
    auto sorted = withoutReleaseDraws;
    std::sort (sorted.begin(), sorted.end());
    int distinct = 1;
    for (size_t i = 1; i < sorted.size(); ++i)
        distinct += sorted[i] > sorted[i - 1] * 1.01 ? 1 : 0;
    EXPECT_GE (distinct, 5);
}

} // namespace
