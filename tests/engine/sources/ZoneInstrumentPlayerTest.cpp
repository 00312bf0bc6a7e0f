// The zone player on small in-memory instruments: selection by key and
// velocity, releases, chokes, loops and the envelope override, measured on
// the rendered samples; and zones built past the bank builder's checks.

#include "engine/sources/ZoneInstrumentPlayer.h"
#include "ZoneInstrumentFixture.h"
#include "engine/sources/ZonePlayHeadTaps.h"
#include "engine/sources/ZoneSequenceState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace zonetest;
using velmor::SamplePlayerState;
using velmor::SampleZone;

// One second at the render rate, far more than the single sample each selection test reads.
constexpr int longRow = 48000;

// One voice of the zone player with the arguments a host would pass. It shares ownership of the
// data, so the rows outlive the state that reads them, and a test can change pitch, velocity or
// note between samples.
struct Player
{
    std::shared_ptr<velmor::SamplePlaybackData> data;
    SamplePlayerState state;
    double frequency = rootHz;
    float velocity = 1.0f;
    int note = 69;

    explicit Player (std::shared_ptr<velmor::SamplePlaybackData> d)
        : data (std::move (d))
    {
        state.reset();
    }

    float next (double phaseOffset = 0.0, bool capture = false)
    {
        return velmor::renderZoneInstrument (
            state, *data, frequency, renderRate, 0.0f, velocity, note, phaseOffset, false, capture);
    }

    std::vector<float> render (int n)
    {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
            out.push_back (next());
        return out;
    }

    // Starts the release clock at 0, so the next rendered sample is release time 0 and tail[n] in
    // the tests below lies n / 48000 s after the release.
    void release() { state.zone.releaseClock = 0.0; }
};

// The loop end is exclusive: 10 to 13 holds the three samples 10, 11 and 12.
SampleZone loopedZone (int first, int end, int loopStart, int loopEnd)
{
    auto z = plainZone (first, end);
    z.loopStart = loopStart;
    z.loopEnd = loopEnd;
    return z;
}

// Needs a ratio above 0. Silent samples are therefore compared with 0 directly and never passed
// here.
double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// Selection ------------------------------------------------------------------

struct SelectionCase
{
    const char* label;
    double frequency;
    float velocity;
    int lowKey, highKey, lowVelocity, highVelocity;
    bool sounds;
};

class ZoneSelectionFacts : public ::testing::TestWithParam<SelectionCase>
{
};

TEST_P (ZoneSelectionFacts, KeyAndVelocityIndexDecideWhichZonesSound)
{
    const auto& c = GetParam();
    auto z = plainZone (0, longRow);
    z.lowKey = c.lowKey;
    z.highKey = c.highKey;
    z.lowVelocity = c.lowVelocity;
    z.highVelocity = c.highVelocity;
    Player p (instrument (longRow, [] (int) { return 0.5f; }, { z }));
    p.frequency = c.frequency;
    p.velocity = c.velocity;
    // No MIDI note is given, so the key has to come from the frequency.
    p.note = -1;

    const float y = p.next();
    // The extreme pitches give enormous or vanishing read steps; the first sample must still be an
    // ordinary number.
    EXPECT_TRUE (std::isfinite (y)) << c.label;
    if (c.sounds)
        EXPECT_NEAR (y, 0.5f, 1.0e-6f) << c.label;
    else
        EXPECT_EQ (y, 0.0f) << c.label;
}

// Velocity becomes an index from 1 to 127, so 0 counts as 1. The key is 69 + 12 * log2(f / 440),
// held to 0 to 127: 1e12 Hz works out near 442 and becomes 127, 1e-9 Hz near -395 and becomes 0.
INSTANTIATE_TEST_SUITE_P (
    ZonePlayer,
    ZoneSelectionFacts,
    ::testing::Values (SelectionCase{ "velocity 0 selects index 1", rootHz, 0.0f, 0, 127, 1, 1, true },
                       SelectionCase{ "velocity 0 misses index 2 up", rootHz, 0.0f, 0, 127, 2, 127, false },
                       SelectionCase{ "velocity 1 is index 127", rootHz, 1.0f, 0, 127, 127, 127, true },
                       SelectionCase{ "an extreme high pitch is key 127", 1.0e12, 1.0f, 127, 127, 1, 127, true },
                       SelectionCase{ "an extreme low pitch is key 0", 1.0e-9, 1.0f, 0, 0, 1, 127, true },
                       SelectionCase{ "440 Hz is key 69", rootHz, 1.0f, 69, 69, 1, 127, true },
                       SelectionCase{ "440 Hz misses key 70", rootHz, 1.0f, 70, 127, 1, 127, false }));

TEST (ZonePlayer, MidiNoteSelectionFollowsTheNoteUnlessPitched)
{
    auto z = plainZone (0, longRow);
    z.lowKey = z.highKey = 40;
    for (const bool pitched : { false, true })
    {
        auto data = instrument (longRow, [] (int) { return 0.5f; }, { z });
        data->settings.selectRegionByMidiNote = true;
        data->settings.pitchedRegionSelection = pitched;
        Player p (data);
        p.note = 40; // played at 440 Hz: key 69 by pitch
        // By note, key 40 matches and the zone sounds. Pitched selection ignores the note and
        // looks for key 69, which the zone does not cover.
        EXPECT_EQ (p.next() != 0.0f, !pitched) << (pitched ? "pitched" : "by note");
    }
}

// Releases and chokes ----------------------------------------------------------

TEST (ZonePlayer, AZoneReleaseFallsSeventyTwoDecibelsOverItsTime)
{
    // The loop spans the whole constant row, so the held level is a steady 0.5 and any change in
    // the tail comes from the release alone.
    auto z = loopedZone (0, 1000, 0, 1000);
    z.releaseSeconds = 0.1f;
    Player p (instrument (1000, [] (int) { return 0.5f; }, { z }));
    p.render (10);
    p.release();

    // 0.1 s is 4800 samples; two more are rendered to see the silence after it.
    const auto tail = p.render (4802);
    const int last = 4799; // rt = 4799 / 48000 s, the last sample before 0.1 s
    EXPECT_NEAR (decibels (tail[0] / 0.5), 0.0, 1.0e-3);
    // The fall is linear in decibels: 2400 of 4800 samples give half of 72 dB.
    EXPECT_NEAR (decibels (tail[2400] / 0.5), -36.0, 0.05);
    EXPECT_NEAR (decibels (tail[last] / 0.5), -72.0 * last / 4800.0, 0.05);
    EXPECT_EQ (tail[4801], 0.0f) << "silent once the release time has passed";
}

TEST (ZonePlayer, AZeroReleaseUnderMidiNoteSelectionFadesOverOneMillisecond)
{
    auto z = loopedZone (0, 1000, 0, 1000);
    z.releaseSeconds = 0.0f;
    auto data = instrument (1000, [] (int) { return 0.5f; }, { z });
    data->settings.selectRegionByMidiNote = true;
    Player p (data);
    p.render (10);
    p.release();

    const auto tail = p.render (60);
    // The fade is linear in level, not in decibels: 0.5 * (1 - 24 / 48) = 0.25, and after 12
    // samples 0.5 * 0.75 = 0.375.
    EXPECT_NEAR (tail[24], 0.25f, 1.0e-4f) << "halfway through 48 samples: a linear fade";
    EXPECT_NEAR (tail[12], 0.375f, 1.0e-4f);
    EXPECT_EQ (tail[49], 0.0f);
}

TEST (ZonePlayer, AReleaseOfZeroOtherwiseSilencesAtOnce)
{
    auto z = loopedZone (0, 1000, 0, 1000);
    z.releaseSeconds = 0.0f;
    Player p (instrument (1000, [] (int) { return 0.5f; }, { z }));
    p.render (10);
    p.release();
    // The same zone as in the test above but without selection by MIDI note: no short fade is put
    // in, so the first released sample is already 0.
    EXPECT_EQ (p.next(), 0.0f);
}

TEST (ZonePlayer, AChokedZoneWithoutReleaseFadesEightyDecibelsInHalfASecond)
{
    auto victim = loopedZone (0, 1000, 0, 1000);
    // The key ranges do not overlap, so each selection below picks exactly one of the two zones.
    victim.lowKey = victim.highKey = 69;
    // offBy names the group that silences this zone; chokeGroup on the other zone names the group
    // it belongs to. The choke works because both are 3.
    victim.offBy = 3;
    auto choker = plainZone (0, 1000);
    choker.lowKey = choker.highKey = 70;
    choker.chokeGroup = 3;
    const auto data = instrument (1000, [] (int) { return 0.5f; }, { victim, choker });

    velmor::ZoneSequenceState sequences;
    Player p (data);
    // The selection is written into the player's own state through the shared sequence state, so
    // that a later note can be recognised as a choke.
    sequences.selectForNote (p.state.zone.selection, *data, 69, 1.0f, rootHz);
    EXPECT_NEAR (p.render (100).back(), 0.5f, 1.0e-6f);

    // A note on the choking key (another voice of the same source) bumps group 3.
    velmor::ZoneSelection other;
    // 466.16 Hz is key 70, the choker's only key. The result goes into a separate selection, which
    // stands for another voice and is never rendered.
    sequences.selectForNote (other, *data, -1, 1.0f, 466.16);
    // Half a second is 24000 samples. The first is still at full level, and the last lies just
    // past the end of the fade.
    const auto tail = p.render (24002);
    EXPECT_NEAR (tail[0], 0.5f, 1.0e-6f);
    EXPECT_NEAR (decibels (tail[12000] / 0.5), -40.0, 0.05) << "a quarter second: half the 80 dB";
    EXPECT_EQ (tail[24001], 0.0f);
}

TEST (ZonePlayer, AChokeFollowsTheZonesOwnRelease)
{
    auto victim = loopedZone (0, 1000, 0, 1000);
    victim.offBy = 3;
    // 0.01 s is 480 samples, and this replaces the half second of a zone without a release.
    victim.releaseSeconds = 0.01f;
    auto choker = plainZone (0, 1000);
    choker.lowKey = choker.highKey = 0;
    choker.chokeGroup = 3;
    // Keeps key 0 for the choker alone, so the choking note does not select the victim as well.
    victim.lowKey = 1;
    const auto data = instrument (1000, [] (int) { return 0.5f; }, { victim, choker });

    velmor::ZoneSequenceState sequences;
    Player p (data);
    sequences.selectForNote (p.state.zone.selection, *data, 69, 1.0f, rootHz);
    p.render (10);
    velmor::ZoneSelection other;
    // 1 Hz lies far below key 0 and is held to it, which selects the choker.
    sequences.selectForNote (other, *data, -1, 1.0f, 1.0);
    const auto tail = p.render (482);
    // -40 dB at the halfway sample 240 means that a choke falls 80 dB over the release time,
    // unlike the 72 dB of a key release.
    EXPECT_NEAR (decibels (tail[240] / 0.5), -40.0, 0.05);
    EXPECT_EQ (tail[481], 0.0f);
}

TEST (ZonePlayer, TheReleaseSampleCrossfadesInOverTwentyFourMilliseconds)
{
    // The loop holds 1.0; the release sample after it holds 0.5.
    auto z = loopedZone (0, 20000, 0, 100);
    // The release part begins right where the loop ends, so the loop never plays it while the key
    // is held.
    z.releaseStart = 100;
    Player p (instrument (20000, [] (int i) { return i < 100 ? 1.0f : 0.5f; }, { z }));
    p.render (500);
    p.release();

    const auto tail = p.render (1300);
    EXPECT_NEAR (tail[0], 1.0f, 1.0e-6f);
    // 24 ms is 1152 samples, so 576 is the middle: 0.5 * 1.0 + 0.5 * 0.5 = 0.75.
    EXPECT_NEAR (tail[576], 0.75f, 1.0e-4f) << "12 ms: halfway";
    EXPECT_NEAR (tail[1200], 0.5f, 1.0e-6f) << "past 24 ms only the release sample";
}

// Loops ----------------------------------------------------------------------

TEST (ZonePlayer, AForwardLoopWithACrossfadeResumesAtLoopStartPlusCrossfade)
{
    auto z = loopedZone (0, 300, 100, 200);
    z.crossfade = 20;
    Player p (instrument (300, ramp, { z }));

    const auto out = p.render (200);
    // At the loop end the read goes to 120, not 100: samples 100 to 119 were already heard in the
    // crossfade and would otherwise play twice.
    EXPECT_DOUBLE_EQ (p.state.zone.voices[0].position, 120.0);
    EXPECT_NEAR (out[170], 0.170f, 1.0e-6f) << "before the crossfade";
    // At 190 the loop end is half faded into the samples after the start (110).
    EXPECT_NEAR (out[190], 0.150f, 1.0e-5f);
    // From 120 to 200 is 80 samples, one full pass of the shortened loop.
    p.render (80);
    EXPECT_DOUBLE_EQ (p.state.zone.voices[0].position, 120.0) << "every pass resumes there";
}

TEST (ZonePlayer, PingPongOverThreeSamplesBouncesOverTwo)
{
    auto z = loopedZone (10, 100, 10, 13);
    z.pingPong = true;
    Player p (instrument (100, ramp, { z }));

    const auto out = p.render (9);
    // The turning samples 10 and 12 sound once per turn and are not doubled, so the pattern
    // repeats every four samples, twice the loop length less one.
    const float expected[] = { 10, 11, 12, 11, 10, 11, 12, 11, 10 };
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR (out[i], expected[i] * 0.001f, 1.0e-6f) << i;
}

TEST (ZonePlayer, APlainZoneEndsAtItsEnd)
{
    Player p (instrument (300, [] (int) { return 0.5f; }, { plainZone (0, 200) }));
    const auto out = p.render (202);
    // The end is exclusive: sample 199 is the last one heard and output 200 is silent.
    EXPECT_NEAR (out[199], 0.5f, 1.0e-6f);
    EXPECT_EQ (out[200], 0.0f);
}

TEST (ZonePlayer, APhaseOffsetMovesTheReadInCyclesOfTheZoneRoot)
{
    // The ramp makes the output show the read position directly, as position / 1000.
    Player p (instrument (1000, ramp, { plainZone (0, 1000) }));
    p.render (200);
    // A quarter cycle of 440 Hz at 48 kHz is 27.27 source samples.
    EXPECT_NEAR (p.next (0.25), (200.0 + 0.25 * zoneRate / rootHz) * 0.001, 1.0e-5);
}

// The envelope override --------------------------------------------------------

class ZoneOverrideGain : public ::testing::TestWithParam<int>
{
};

TEST_P (ZoneOverrideGain, TheOverridePathIsTwoPointEightTimesTheZonePath)
{
    auto z = loopedZone (0, 1000, 0, 1000);
    // The three parameters choose which of the zone's own envelope stages apply. Without flags the
    // expected envelope has no decay, which is why the override below gets decay 0 and sustain 1
    // in that case.
    z.contourFlags = GetParam();
    z.attackSeconds = 0.002f;
    z.decaySeconds = 0.01f;
    z.sustainLevel = 0.4f;
    z.holdSeconds = 0.003f;
    const auto data = instrument (1000, [] (int) { return 0.25f; }, { z });

    Player zonePath (data);
    Player overridden (data);
    auto& o = overridden.state.zone.envelopeOverride;
    o.active = true;
    o.attack = z.attackSeconds;
    o.decay = z.contourFlags == 0 ? 0.0f : 1.0f; // the zone's decay and sustain win under their flags
    o.sustain = 1.0f;
    o.release = 0.05f;

    // Attack, hold and decay last 96, 144 and 480 samples, so 2000 samples also reach well into
    // the sustain.
    for (int i = 0; i < 2000; ++i)
    {
        const float a = zonePath.next();
        const float b = overridden.next();
        // Skips samples near 0 at the start of the attack, where the ratio would divide by almost
        // nothing.
        if (a > 1.0e-4f)
            ASSERT_NEAR (b / a, 2.828427f, 1.0e-4f) << "flags " << GetParam() << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (ZonePlayer, ZoneOverrideGain, ::testing::Values (0, 6, 7));

TEST (ZonePlayer, TheOverrideReleasesWithItsOwnTime)
{
    auto z = loopedZone (0, 1000, 0, 1000);
    // At 5 s the zone's own release would have barely begun after 482 samples, so the silence at
    // the end can only come from the override.
    z.releaseSeconds = 5.0f; // ignored under the override
    Player p (instrument (1000, [] (int) { return 0.25f; }, { z }));
    auto& o = p.state.zone.envelopeOverride;
    o.active = true;
    o.release = 0.01f;
    p.render (100);
    p.release();
    const auto tail = p.render (482);
    // The reference is the held level with the override's gain, 0.25 * 2.828427 = 0.707. Sample
    // 240 is half of the 480 samples of release, hence half of 80 dB.
    EXPECT_NEAR (decibels (tail[240] / (0.25 * 2.828427)), -40.0, 0.05);
    EXPECT_EQ (tail[481], 0.0f);
}

// Reselection and the play-head taps -------------------------------------------

TEST (ZonePlayer, AZoneChangeLetsAMatchingVoiceContinue)
{
    Player p (instrument (1000, ramp, { plainZone (0, 1000) }));
    p.render (300);
    // Makes the next sample select its zones again. A voice that restarted would read 0.0 from the
    // ramp, while one that continues reads 0.300.
    p.state.zone.zonesChanged = true;
    EXPECT_NEAR (p.next(), 0.300f, 1.0e-6f) << "the same zone keeps its position";
}

TEST (ZonePlayer, CapturedHeadsReadTheZonesAtAnOffsetWithoutMovingThem)
{
    Player p (instrument (1000, ramp, { loopedZone (0, 1000, 0, 1000) }));
    p.render (300);
    // Capturing records the heads as they stand for this sample, at position 300, before the read
    // moves on to 301.
    const float y = p.next (0.0, true);
    ASSERT_EQ (p.state.zone.captureCount, 1);
    EXPECT_NEAR (y, 0.300f, 1.0e-6f);

    // Starting from 1 shows that the call overwrites its outputs: adding to them would give 1.340.
    float left = 1.0f;
    float right = 1.0f;
    velmor::renderCapturedHeads (p.state.zone, *p.data, 40.0, left, right);
    EXPECT_NEAR (left, 0.340f, 1.0e-5f);
    EXPECT_NEAR (right, 0.340f, 1.0e-5f);
    velmor::renderCapturedHeads (p.state.zone, *p.data, 0.0, left, right);
    EXPECT_NEAR (left, 0.300f, 1.0e-5f) << "the taps moved nothing";
    // Two taps later the voice is at 301, the sample after the captured one.
    EXPECT_NEAR (p.next(), 0.301f, 1.0e-6f);
}

TEST (ZonePlayer, AReleaseHeadOutsideItsReleaseSegmentAddsNothing)
{
    auto z = loopedZone (0, 2000, 0, 100);
    z.releaseStart = 100;
    Player p (instrument (2000, [] (int) { return 0.5f; }, { z }));
    p.render (10);
    p.release();
    // 1400 samples outlast the crossfade of 1152, so the looped head is gone and the release head
    // is the only one left to capture.
    for (int i = 0; i < 1400; ++i)
        p.next();
    p.next (0.0, true);
    ASSERT_EQ (p.state.zone.captureCount, 1);
    ASSERT_TRUE (p.state.zone.captureRecords[0].release);

    float left = 0.0f;
    float right = 0.0f;
    velmor::renderCapturedHeads (p.state.zone, *p.data, 0.0, left, right);
    EXPECT_NEAR (left, 0.5f, 1.0e-5f);
    // The release head began at 100 and now stands near 1500. An offset of -2000 puts it before
    // the release start, and 5000 puts it beyond the zone end at 2000; neither may read the row or
    // wrap.
    velmor::renderCapturedHeads (p.state.zone, *p.data, -2000.0, left, right);
    EXPECT_EQ (left, 0.0f) << "before the release start";
    velmor::renderCapturedHeads (p.state.zone, *p.data, 5000.0, left, right);
    EXPECT_EQ (left, 0.0f) << "past the zone end";
}

// Zones built past the bank builder ------------------------------------------

struct HostileCase
{
    const char* label;
    SampleZone zone;
    // Set apart from the zone's end, so that a zone can claim samples its rows do not have.
    int rowLength;
    int probe;        ///< an output sample to check
    bool probeSilent; ///< whether it must be 0
};

// Takes the zone by value, so the edit changes a copy and each case starts again from an unchanged
// base.
SampleZone with (SampleZone z, const std::function<void (SampleZone&)>& edit)
{
    edit (z);
    return z;
}

class ZoneHostileFixture : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P (ZoneHostileFixture, PlaysUnloopedOrSilentAndAlwaysFinite)
{
    const auto& c = GetParam();
    // The root pitch reads one source sample per output, 3.7 times the root jumps over loop and
    // zone borders, and 0 keeps the read in place.
    for (const double frequency : { rootHz, 3.7 * rootHz, 0.0 })
    {
        Player p (instrument (c.rowLength, [] (int) { return 0.5f; }, { c.zone }));
        p.frequency = frequency;
        p.render (5);
        // Sends the malformed zone through reselection with a voice already running, as well as
        // through the first start.
        p.state.zone.zonesChanged = true;
        for (int i = 0; i < 3000; ++i)
        {
            // Every seventh sample is displaced by 0.3 of a root cycle, about 32.7 source samples,
            // which pushes reads past borders that the plain position has not reached.
            const float y = p.next (i % 7 == 0 ? 0.3 : 0.0, true);
            // One zone of constant 0.5 leaves ample room below 1, so a larger value would mean a
            // read outside the row or a runaway gain.
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 1.0f) << c.label << ", sample " << i;
            ASSERT_TRUE (std::isfinite (p.state.sideOutput)) << c.label;
            float left = 0.0f;
            float right = 0.0f;
            velmor::renderCapturedHeads (p.state.zone, *p.data, 17.5, left, right);
            ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << c.label;
            // Five samples were rendered before the loop, so i + 5 is the output index. Probes are
            // meaningful only at the root pitch, where that index equals the distance read.
            if (frequency == rootHz && i + 5 == c.probe)
            {
                if (c.probeSilent)
                    EXPECT_EQ (y, 0.0f) << c.label;
                else
                    EXPECT_NE (y, 0.0f) << c.label;
            }
        }
    }
}

// A valid loop of ten samples in a zone that ends at 200. At output 250 a working loop still
// sounds and an unlooped zone is over, so one probe tells the two apart.
const SampleZone hostileBase = loopedZone (0, 200, 10, 20);

// The probe follows the kind of damage. 250 shows whether the loop was refused, 150 lies inside
// the zone but past a row of 100, and 100 reads position -400 when the zone starts at -500. A
// probe at 6 shows that a bad rate or root silences the zone from the start, or that a held note
// goes on.
INSTANTIATE_TEST_SUITE_P (
    ZonePlayer,
    ZoneHostileFixture,
    ::testing::Values (
        HostileCase{ "1-sample ping-pong loop plays unlooped",
                     with (hostileBase, [] (SampleZone& z) { z.loopEnd = 11, z.pingPong = true; }),
                     200,
                     250,
                     true },
        HostileCase{ "crossfade as long as the loop plays unlooped",
                     with (hostileBase, [] (SampleZone& z) { z.crossfade = 10; }),
                     200,
                     250,
                     true },
        HostileCase{ "crossfade past the loop plays unlooped",
                     with (hostileBase, [] (SampleZone& z) { z.crossfade = 500; }),
                     200,
                     250,
                     true },
        HostileCase{ "negative crossfade plays unlooped",
                     with (hostileBase, [] (SampleZone& z) { z.crossfade = -4; }),
                     200,
                     250,
                     true },
        HostileCase{ "a sound loop still loops", hostileBase, 200, 250, false },
        HostileCase{
            "end beyond the rows reads 0 there", with (plainZone (0, 5000), [] (SampleZone&) {}), 100, 150, true },
        HostileCase{ "loop beyond the rows reads 0 there",
                     with (plainZone (0, 5000), [] (SampleZone& z) { z.loopStart = 50, z.loopEnd = 4000; }),
                     100,
                     150,
                     true },
        HostileCase{ "loop start before the sample plays unlooped",
                     with (hostileBase, [] (SampleZone& z) { z.loopStart = -30; }),
                     200,
                     250,
                     true },
        HostileCase{ "first before the sample reads 0 there",
                     with (plainZone (-500, 200), [] (SampleZone&) {}),
                     200,
                     100,
                     true },
        HostileCase{ "rate 0 is silent", with (hostileBase, [] (SampleZone& z) { z.rate = 0.0; }), 200, 6, true },
        HostileCase{
            "negative rate is silent", with (hostileBase, [] (SampleZone& z) { z.rate = -48000.0; }), 200, 6, true },
        HostileCase{ "root frequency 0 is silent",
                     with (hostileBase, [] (SampleZone& z) { z.rootFrequency = 0.0; }),
                     200,
                     6,
                     true },
        HostileCase{ "NaN root frequency is silent",
                     with (hostileBase, [] (SampleZone& z) { z.rootFrequency = std::nan (""); }),
                     200,
                     6,
                     true },
        HostileCase{ "release start past the end keeps the held note",
                     with (hostileBase, [] (SampleZone& z) { z.releaseStart = 90000, z.ignoreKeyRelease = false; }),
                     200,
                     6,
                     false },
        HostileCase{ "choke group past the table is ignored",
                     with (hostileBase, [] (SampleZone& z) { z.offBy = 4000; }),
                     200,
                     250,
                     false }));

TEST (ZonePlayer, AnEmptyZoneListIsSilent)
{
    Player p (instrument (100, [] (int) { return 0.5f; }, {}));
    EXPECT_EQ (p.next(), 0.0f);
}

TEST (ZonePlayer, MoreThanEightMatchingZonesSoundTheFirstEight)
{
    std::vector<SampleZone> zones (12, plainZone (0, 100));
    Player p (instrument (
        100, [] (int) { return 0.1f; }, zones));
    // Eight voices of 0.1 make 0.8; all twelve zones would make 1.2.
    EXPECT_NEAR (p.next(), 0.8f, 1.0e-6f);
    EXPECT_EQ (p.state.zone.voiceCount, 8);
}

TEST (ZonePlayer, KeyTrackingGainAndVelocityCurveShapeTheLevel)
{
    auto z = plainZone (0, 100);
    z.root = 60;
    // The nine keys above the root add 9 dB and the zone gain takes 3 away, so the level is +6 dB,
    // a factor of 1.995.
    z.keyTrackDb = 1.0f; // 440 Hz is key 69: +9 dB
    z.gainDb = -3.0f;
    z.velocityTrack = 0.5f;
    Player p (instrument (100, [] (int) { return 0.1f; }, { z }));
    // 0.5 * 127 is 63.5, which rounds up to index 64. With a velocity track of 0.5 the gain is
    // then 64 / 127 = 0.504.
    p.velocity = 63.5f / 127.0f; // index 64
    const double expected = 0.1 * std::pow (10.0, 6.0 / 20.0) * (64.0 / 127.0);
    EXPECT_NEAR (p.next(), expected, 1.0e-6);

    z.hasVelocityCurve = true;
    // Only entry 64 is nonzero, so reading a neighbouring index would give silence. The expected
    // value has no 64 / 127 in it, because the curve replaces the velocity track and does not
    // multiply it.
    z.velocityCurve.fill (0.0f);
    z.velocityCurve[64] = 0.25f;
    Player curved (instrument (100, [] (int) { return 0.1f; }, { z }));
    curved.velocity = p.velocity;
    EXPECT_NEAR (curved.next(), 0.1 * std::pow (10.0, 6.0 / 20.0) * 0.25, 1.0e-6);
}

} // namespace
