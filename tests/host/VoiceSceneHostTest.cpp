// The scene at each voice's own position through the hosted parameters of the
// built Velmora.vst3: with the tone scene's corner C an octave above corner A,
// a route from a per-note source to Vector Y moves the sounding voice to the
// other corner's sound, measured from the rendered audio; the same sound
// without the route keeps the pad's corner.

#include "HostedPluginSupport.h"
#include "OctaveToneScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a3Note = 57; // A3, 220 Hz; an octave up, 440 Hz
constexpr double noteHz = 220.0;
constexpr int fullVelocity = 127;
constexpr float velocitySource = 5.0f;      // "Mod 1 Source": Velocity
constexpr float lfo1Source = 1.0f;          // "Mod 1 Source": LFO 1
constexpr float vectorYDestination = 28.0f; // "Mod 1 Destination": Vector Y
constexpr float polyScope = 1.0f;           // "LFO 1 Scope": Poly
constexpr float squareWave = 3.0f;          // "LFO 1 Wave": Square
constexpr float lfoRateHz = 1.0f;
constexpr size_t windowSamples = 9600; // 0.2 s: a clean stretch within each half of the LFO's cycle

class HostedVoiceScene : public testing::Test
{
protected:
    using Setup = std::function<void (const std::function<void (const char*, float)>&)>;

    /** A held A3 at full velocity with the tone bank at full depth and the pad
        at corner A (0, 100); corner C (0, 0) plays an octave up. `routes` adds
        the case's modulation. The left channel after the first 0.3 s. */
    std::vector<float> heldNote (const Setup& routes, int samples)
    {
        auto instance = hosttest::loadPrepared (sampleRate, blockSize);
        if (instance == nullptr)
            return {};
        hosttest::restoreLayoutSound (*instance);

        const auto set = [&] (const char* name, float plain)
        { EXPECT_TRUE (plainValues.set (*instance, name, plain)) << name; };
        set ("Scene Layers", 0.0f);
        set ("Scene Independent XY", 0.0f); // Linked
        hosttest::setOctaveToneScene (set);
        set ("Vector X", 0.0f);
        set ("Vector Y", 100.0f);
        routes (set);

        const auto sound = hosttest::record (*instance, hosttest::noteOn (a3Note, fullVelocity), samples, blockSize);
        instance->releaseResources();
        constexpr auto attack = static_cast<std::ptrdiff_t> (0.3 * sampleRate);
        return { sound.left.begin() + attack, sound.left.end() };
    }

    /** The note's fundamental over the octave's in one window of x. */
    static double octaveRatio (const std::vector<float>& x, size_t first)
    {
        const std::vector<float> window (x.begin() + static_cast<std::ptrdiff_t> (first),
                                         x.begin() + static_cast<std::ptrdiff_t> (first + windowSamples));
        const double low = hosttest::magnitudeAt (window, noteHz, sampleRate);
        const double high = hosttest::magnitudeAt (window, 2.0 * noteHz, sampleRate);
        return low / std::max (high, 1.0e-12);
    }

    hosttest::PlainValues plainValues;
};

TEST_F (HostedVoiceScene, VelocityRoutedToVectorYPlaysTheOtherCorner)
{
    constexpr int samples = 48000;
    const auto routed = heldNote (
        [] (const auto& set)
        {
            set ("Mod 1 Source", velocitySource);
            set ("Mod 1 Destination", vectorYDestination);
            set ("Mod 1 Amount", -100.0f);
        },
        samples);
    const auto plain = heldNote ([] (const auto&) {}, samples);
    ASSERT_FALSE (routed.empty());
    ASSERT_FALSE (plain.empty());

    // A saw an octave up has nothing at 220 Hz; the note as played has its
    // fundamental about twice its second harmonic.
    for (size_t first = 0; first + windowSamples <= routed.size(); first += windowSamples)
    {
        EXPECT_LT (octaveRatio (routed, first), 0.05) << "routed, window at " << first;
        EXPECT_GT (octaveRatio (plain, first), 1.4) << "plain, window at " << first;
    }
}

TEST_F (HostedVoiceScene, PerVoiceLfoOnVectorYSwitchesBetweenTheCorners)
{
    constexpr int samples = 3 * 48000;
    const auto lfo = [] (float amountPercent)
    {
        return [amountPercent] (const auto& set)
        {
            set ("LFO 1 Scope", polyScope);
            set ("LFO 1 Wave", squareWave);
            set ("LFO 1 Rate", lfoRateHz);
            set ("Mod 1 Source", lfo1Source);
            set ("Mod 1 Destination", vectorYDestination);
            set ("Mod 1 Amount", amountPercent);
        };
    };
    const auto routed = heldNote (lfo (-100.0f), samples);
    const auto unrouted = heldNote (lfo (0.0f), samples);
    ASSERT_FALSE (routed.empty());
    ASSERT_FALSE (unrouted.empty());

    // Windows of 0.2 s every 0.1 s: each half of the LFO's 1 s cycle holds
    // at least two windows that lie wholly at one corner.
    int octaveUp = 0, asPlayed = 0;
    for (size_t first = 0; first + windowSamples <= routed.size(); first += windowSamples / 2)
    {
        const double ratio = octaveRatio (routed, first);
        octaveUp += ratio < 0.05 ? 1 : 0;
        asPlayed += ratio > 1.4 ? 1 : 0;
        EXPECT_GT (octaveRatio (unrouted, first), 1.4) << "unrouted, window at " << first;
    }
    EXPECT_GE (octaveUp, 4);
    EXPECT_GE (asPlayed, 4);
}

} // namespace
