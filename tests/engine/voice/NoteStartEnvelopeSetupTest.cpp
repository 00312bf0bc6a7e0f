#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "HorizonPassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Envelope;
using velmor::Voice;

/** A note start that follows the engine's application for it keeps the
    envelope set-up of that application when the application read no live
    timing offset, instead of setting the envelopes up a second time. Each
    passage starts notes on an idle voice, in the middle of an attack, in a
    sustain, in a release and after the voice went idle, as the engine does
    (applyParametersForNoteStart, then the note), and plays it twice: as
    usual, and with the kept set-up refused, so that every start sets the
    envelopes up again. All eight envelopes and the output must agree bit for
    bit after every start and every frame. */
constexpr double engineRate = 48000.0;
constexpr int passageFrames = 2400;

constexpr int velocitySource = 5;
constexpr int ampAttackDestination = 65;  // ENV 1 attack time, octaves
constexpr int ampReleaseDestination = 67; // ENV 1 release time, octaves
constexpr int env2DecayDestination = 69;  // ENV 2 decay time, octaves

using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

/** Stages short enough that a passage of 50 ms meets every one of them. */
void shortEnvelopes (EngineParameterSnapshot& s)
{
    auto& amp = s.synth.noteHandling.ampEnvelope;
    amp.attackSeconds = 0.004f;
    amp.decaySeconds = 0.004f;
    amp.sustain = 0.6f;
    amp.releaseSeconds = 0.005f;
    for (int n = 2; n <= Voice::envelopeCount; ++n)
    {
        auto& env = s.synth.envelopeBlock.envelope (n);
        env.attackSeconds = 0.001f * static_cast<float> (n);
        env.decaySeconds = 0.003f;
        env.sustain = 0.3f;
        env.releaseSeconds = 0.004f;
    }
}

struct NoteStart
{
    int frame;
    int note;
    float velocity;
    bool legato = false;         ///< a mono legato change of the sounding note
    bool retrigger = true;       ///< with legato: the envelopes restart
    SnapshotEdit edit = nullptr; ///< a parameter change handed over with the start
};

struct StartCase
{
    const char* label;
    SnapshotEdit setup;
    std::vector<NoteStart> starts;
    std::vector<int> releases;
    double tempoBpm = 120.0;
};

/** Starts on an idle voice, in an attack, in a sustain, in a release, after
    the voice went idle, and in an attack again with another velocity. */
std::vector<NoteStart> everyStage()
{
    return { { 0, 57, 0.8f },   { 100, 64, 0.5f },  { 500, 45, 1.0f },
             { 850, 52, 0.7f }, { 1500, 60, 0.9f }, { 1600, 48, 0.3f } };
}

const std::vector<int> everyStageReleases{ 800, 1100 };

std::vector<StartCase> startCases()
{
    auto legatoChanges = everyStage();
    legatoChanges[1].legato = true;
    legatoChanges[2].legato = true;
    legatoChanges[2].retrigger = false;
    legatoChanges[5].legato = true;

    auto editedAtStarts = everyStage();
    editedAtStarts[2].edit = [] (EngineParameterSnapshot& s) { s.synth.noteHandling.ampEnvelope.sustain = 0.4f; };
    editedAtStarts[3].edit = [] (EngineParameterSnapshot& s)
    { s.synth.envelopeBlock.envelope (2).decaySeconds = 0.006f; };
    editedAtStarts[5].edit = [] (EngineParameterSnapshot& s)
    { s.synth.noteHandling.ampEnvelope.attackSeconds = 0.002f; };

    return {
        { "short_envelopes", shortEnvelopes, everyStage(), everyStageReleases },
        { "ad_looping_delayed_and_held",
          [] (EngineParameterSnapshot& s)
          {
              shortEnvelopes (s);
              s.synth.envelopeBlock.envelope (2).tail.adMode = true;
              s.synth.envelopeBlock.envelope (3).tail.loop = true;
              s.synth.envelopeBlock.envelope (3).tail.loopSpeed = 0.3f;
              s.synth.envelopeBlock.envelope (4).tail.delaySeconds = 0.002f;
              s.synth.envelopeBlock.envelope (4).holdSeconds = 0.003f;
              s.synth.noteHandling.ampEnvelope.tail.loop = true;
              s.synth.noteHandling.ampEnvelope.tail.loopSpeed = -0.2f;
          },
          everyStage(),
          everyStageReleases },
        { "synced_scaled_and_contoured_times",
          [] (EngineParameterSnapshot& s)
          {
              shortEnvelopes (s);
              s.synth.contours.envelopeSync[1] = true;
              s.synth.contours.envelopeDurationPosition = 0.3f;
              s.synth.contours.sustainContours[0] = 0.2f;
              s.synth.contours.envelopeContours[0] = 0.4f;
          },
          everyStage(),
          everyStageReleases,
          140.0 },
        // The velocity moves the live timing offsets, so a start on a
        // sounding voice finds them set and sets the envelopes up again.
        { "velocity_routed_envelope_times",
          [] (EngineParameterSnapshot& s)
          {
              shortEnvelopes (s);
              voicetest::addSourceRoute (s, velocitySource, ampAttackDestination, 0.5f);
              voicetest::addSourceRoute (s, velocitySource, ampReleaseDestination, -0.4f);
              voicetest::addSourceRoute (s, velocitySource, env2DecayDestination, 0.7f);
          },
          everyStage(),
          everyStageReleases },
        { "legato_changes", shortEnvelopes, legatoChanges, { 1100 } },
        { "envelopes_edited_at_starts", shortEnvelopes, editedAtStarts, everyStageReleases },
    };
}

/** The state of an envelope that its next samples depend on. */
bool sameEnvelope (const Envelope& a, const Envelope& b)
{
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    return same (a.attackSeconds, b.attackSeconds) && same (a.decaySeconds, b.decaySeconds) &&
           same (a.sustainLevel, b.sustainLevel) && same (a.releaseSeconds, b.releaseSeconds) &&
           same (a.holdSeconds, b.holdSeconds) && same (a.delaySeconds, b.delaySeconds) &&
           same (a.attackCurve, b.attackCurve) && same (a.decayCurve, b.decayCurve) &&
           same (a.releaseCurve, b.releaseCurve) && a.loop == b.loop && a.adMode == b.adMode &&
           same (a.loopSpeed, b.loopSpeed) && a.curveLaw == b.curveLaw && a.longTimes == b.longTimes &&
           a.stage == b.stage && same (a.level, b.level) && same (a.stageStartLevel, b.stageStartLevel) &&
           same (a.stageTarget, b.stageTarget) && a.stagePosition == b.stagePosition &&
           a.stageLength == b.stageLength && a.curveOrigin == b.curveOrigin &&
           a.sustainGlideSteps == b.sustainGlideSteps && a.gate == b.gate && a.loopRelease == b.loopRelease &&
           a.cycleRestarted == b.cycleRestarted && same (a.timeScale, b.timeScale);
}

int firstDifferentEnvelope (const Voice& a, const Voice& b)
{
    for (int k = 0; k < Voice::envelopeCount; ++k)
    {
        // Counted samples are stepped by the next reader: compare what they lead to.
        auto x = a.envelopes[static_cast<size_t> (k)];
        auto y = b.envelopes[static_cast<size_t> (k)];
        x.catchUp();
        y.catchUp();
        if (!sameEnvelope (x, y))
            return k + 1;
    }
    return 0;
}

struct PlayedVoice
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::array<float, 2> output{};
    uint64_t stamp = 0;
    bool refusesKeptSetup = false;
    int keptSetups = 0;

    PlayedVoice (const StartCase& c, bool refuses)
        : refusesKeptSetup (refuses)
    {
        snapshot->synth.routes = {};
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        c.setup (*snapshot);
        voice->prepare (engineRate, {});
        voice->setTempo (c.tempoBpm);
    }

    void start (const NoteStart& start)
    {
        if (start.edit)
            start.edit (*snapshot);
        voice->applyParametersForNoteStart (*snapshot);
        if (refusesKeptSetup)
            voice->envelopesSetForNoteStart = false;
        keptSetups += voice->envelopesSetForNoteStart ? 1 : 0;

        if (start.legato)
            voice->startLegatoNote (
                start.note, start.velocity, 1, ++stamp, 0.0f, start.retrigger, start.retrigger, false, nullptr);
        else
            voice->startNote (start.note, start.velocity, 1, ++stamp);
    }

    void renderFrame()
    {
        output = {};
        voice->renderFrame (output[0], output[1]);
    }
};

class NoteStartEnvelopeSetup : public ::testing::TestWithParam<size_t>
{
};

TEST_P (NoteStartEnvelopeSetup, AgreesWithASecondSetUpAtEveryStart)
{
    const auto cases = startCases();
    const auto& c = cases[GetParam()];
    PlayedVoice kept (c, false);
    PlayedVoice reference (c, true);

    float loudest = 0.0f;
    for (int n = 0; n < passageFrames; ++n)
    {
        for (const auto& start : c.starts)
            if (start.frame == n)
            {
                kept.start (start);
                reference.start (start);
                ASSERT_EQ (firstDifferentEnvelope (*kept.voice, *reference.voice), 0)
                    << c.label << ": an envelope differs after the start at frame " << n;
            }
        if (std::find (c.releases.begin(), c.releases.end(), n) != c.releases.end())
            for (auto* played : { &kept, &reference })
                played->voice->release();

        kept.renderFrame();
        reference.renderFrame();

        ASSERT_EQ (firstDifferentEnvelope (*kept.voice, *reference.voice), 0)
            << c.label << ": an envelope differs at frame " << n;
        ASSERT_EQ (std::memcmp (kept.output.data(), reference.output.data(), sizeof (kept.output)), 0)
            << c.label << ": output differs at frame " << n;
        loudest = std::max ({ loudest, std::abs (kept.output[0]), std::abs (kept.output[1]) });
    }

    EXPECT_GT (loudest, 1.0e-4f) << c.label << ": the passage should sound";
    EXPECT_GT (kept.keptSetups, 0) << c.label << ": no start kept the application's set-up";
}

INSTANTIATE_TEST_SUITE_P (Passages,
                          NoteStartEnvelopeSetup,
                          ::testing::Range<size_t> (0, startCases().size()),
                          [] (const auto& info) { return std::string (startCases()[info.param].label); });

/** Which applications vouch for their envelope set-up: only the one made for
    a note start, only while it read no live timing offset, and only until
    the note starts or anything else may change the set-up's inputs. */
TEST (NoteStartEnvelopeSetup, OnlyAnApplicationForANoteStartWithoutTimingOffsetsVouches)
{
    auto voice = std::make_unique<Voice>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    voice->prepare (engineRate, {});

    voice->applyParametersForNoteStart (*snapshot);
    EXPECT_TRUE (voice->envelopesSetForNoteStart) << "an idle voice's application for a note start";

    voice->applyParameters (*snapshot);
    EXPECT_FALSE (voice->envelopesSetForNoteStart) << "a plain application after it";

    voice->applyParametersForNoteStart (*snapshot);
    voice->startNote (60, 0.8f, 1, 1);
    EXPECT_FALSE (voice->envelopesSetForNoteStart) << "the note start takes it";

    for (const int slot : { 84, 89, 95 })
    {
        voice->control.liveOffsets[static_cast<size_t> (slot)] = 0.25f;
        voice->applyParametersForNoteStart (*snapshot);
        EXPECT_FALSE (voice->envelopesSetForNoteStart) << "a timing offset in slot " << slot;
        voice->control.liveOffsets[static_cast<size_t> (slot)] = 0.0f;
    }

    voice->control.liveOffsets[84] = -0.0f;
    voice->applyParametersForNoteStart (*snapshot);
    EXPECT_TRUE (voice->envelopesSetForNoteStart) << "a negative zero moves no time";

    voice->setTempo (133.0);
    EXPECT_FALSE (voice->envelopesSetForNoteStart) << "a tempo change";

    voice->applyParametersForNoteStart (*snapshot);
    voice->reset();
    EXPECT_FALSE (voice->envelopesSetForNoteStart) << "a reset";

    voice->applyParametersForNoteStart (*snapshot);
    voice->installBanks ({});
    EXPECT_FALSE (voice->envelopesSetForNoteStart) << "new banks";

    voice->applyParametersForNoteStart (*snapshot);
    voice->startLegatoNote (62, 0.5f, 1, 2, 0.0f, true, true, false, nullptr);
    EXPECT_FALSE (voice->envelopesSetForNoteStart) << "a legato start takes it";
}

/** A note start sets the envelopes up from cleared timing offsets, and its
    first control update must set them up again from the offsets its routes
    give, whatever the voice played before. Each case plays a note with
    velocity routed to envelope times, then starts the next note on the same
    voice; its envelope times after the first control updates must be those
    of a voice that never played. Equal velocities give the next note the
    timing offsets the previous note's last update left, which is where a
    stale change detector keeps the cleared set-up. */
struct RestartCase
{
    const char* label;
    float firstVelocity;
    float nextVelocity;
    int releaseFrame;  ///< the first note's release, or -1 to start the next one while held
    int restartFrame;  ///< the frame of the next note's start
    bool legato;       ///< the next note is a retriggering legato change
};

const std::array<RestartCase, 5> restartCases{ {
    { "retrigger_while_held_same_velocity", 0.8f, 0.8f, -1, 300, false },
    { "retrigger_in_release_same_velocity", 0.8f, 0.8f, 300, 303, false },
    { "restart_after_idle_same_velocity", 0.8f, 0.8f, 300, 2000, false },
    { "legato_retrigger_same_velocity", 0.8f, 0.8f, -1, 300, true },
    { "retrigger_while_held_new_velocity", 0.8f, 0.5f, -1, 300, false },
} };

void routeVelocityToEnvelopeTimes (EngineParameterSnapshot& s)
{
    shortEnvelopes (s);
    voicetest::addSourceRoute (s, velocitySource, ampAttackDestination, 0.5f);
    voicetest::addSourceRoute (s, velocitySource, ampReleaseDestination, -0.4f);
    voicetest::addSourceRoute (s, velocitySource, env2DecayDestination, 0.7f);
}

/** The set-up times of ENV 1..4, which the timing offsets reach. */
std::array<float, 12> envelopeTimes (const Voice& voice)
{
    std::array<float, 12> times{};
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& envelope = voice.envelopes[k];
        times[3 * k] = envelope.attackSeconds;
        times[3 * k + 1] = envelope.decaySeconds;
        times[3 * k + 2] = envelope.releaseSeconds;
    }
    return times;
}

class NoteRestartTimingOffsets : public ::testing::TestWithParam<size_t>
{
};

TEST_P (NoteRestartTimingOffsets, TheNextNoteSetsItsEnvelopesUpAsAFreshVoice)
{
    const auto& c = restartCases[GetParam()];
    const StartCase setup{ c.label, routeVelocityToEnvelopeTimes, {}, {} };
    PlayedVoice played (setup, false);
    PlayedVoice fresh (setup, false);

    const NoteStart first{ 0, 57, c.firstVelocity };
    NoteStart next{ c.restartFrame, 64, c.nextVelocity };
    next.legato = c.legato;

    played.start (first);
    for (int n = 0; n < c.restartFrame; ++n)
    {
        if (n == c.releaseFrame)
            played.voice->release();
        played.renderFrame();
    }
    ASSERT_EQ (played.voice->isActive(), c.restartFrame < 1000) << c.label << ": the first note's state";

    // The fresh voice's note carries the same stamp, so every note-start input agrees.
    played.start (next);
    fresh.stamp = played.stamp - 1;
    fresh.start (NoteStart{ 0, 64, c.nextVelocity });

    const auto unrouted = envelopeTimes (*fresh.voice);
    for (int n = 0; n < 200; ++n)
    {
        played.renderFrame();
        fresh.renderFrame();
        const auto expected = envelopeTimes (*fresh.voice);
        const auto actual = envelopeTimes (*played.voice);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (std::memcmp (&actual[i], &expected[i], sizeof (float)), 0)
                << c.label << ": envelope time " << i << " is " << actual[i] << " s, a fresh voice's "
                << expected[i] << " s, at frame " << n << " of the next note";
    }
    EXPECT_NE (envelopeTimes (*fresh.voice), unrouted) << c.label << ": the routes should move the times";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          NoteRestartTimingOffsets,
                          ::testing::Range<size_t> (0, restartCases.size()),
                          [] (const auto& info) { return std::string (restartCases[info.param].label); });

} // namespace
