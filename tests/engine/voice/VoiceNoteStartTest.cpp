/*
 * Drives a voice through note start, legato change and release, and checks the internal state each
 * of them leaves behind. The fixture holds one prepared voice and one snapshot; a test edits the
 * snapshot, applies it and then starts a note, since parameters reach the voice only through that
 * call. Many tests first plant a conspicuous value in a field, so that a reset and a deliberate
 * keep can be told apart. What survives often depends on whether the voice was idle or already
 * sounding, so the order of starts and resets within a test matters.
 */
#include "engine/voice/NoteSeeds.h"
#include "engine/voice/VelocityTransfer.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Envelope;
using velmor::Voice;

constexpr double hostRate = 48000.0;
// Passed as the glide source. A negative source means there is no pitch to glide from, so the note
// begins at its own pitch with no glide frames.
constexpr double noGlide = -1.0;

/** A prepared voice at 1x (render rate = host rate) and its parameter snapshot. */
class VoiceNoteStart : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the first apply so that times convert at 48 kHz; tests of the oversampled
        // rate raise the mode themselves.
        snapshot->synth.filterRouting.qualityMode = 0;
        voice->applyParameters (*snapshot);
        voice->prepare (hostRate, {});
    }

    void apply() { voice->applyParameters (*snapshot); }

    // Starts a note without glide, fixed velocity or shared random pair. The stamp comes second
    // because most tests vary it: it feeds the seeds and the note cycle.
    void start (int note, uint64_t stamp, int channel = 1, float velocity = 0.8f)
    {
        voice->startNote (note, velocity, channel, stamp, noGlide, 0.0f, false, nullptr);
    }

    // Flattens the seeds source by source, then unit by unit, so that two lists can be compared as
    // a whole, whether they come from two voices or from one voice at two moments.
    static std::vector<uint32_t> unitSeeds (const Voice& v)
    {
        std::vector<uint32_t> seeds;
        for (int s = 0; s < Voice::sourceCount; ++s)
            for (const auto& unit : v.sourceUnits (s))
                seeds.push_back (unit.seedIndex);
        return seeds;
    }

    // GoogleTest constructs a new fixture for each test, so both objects start from their defaults
    // and nothing carries over between tests. Within one test the voice does keep its history.
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

//==============================================================================
TEST (NoteSeedHash, LowbiasMatchesThePublishedSteps)
{
    struct Case
    {
        // Input 0 is included because it maps to itself: the xor-shifts and multiplications of
        // this hash leave zero unchanged.
        uint32_t input;
        uint32_t expected;
    };
    // Reference values computed outside this code base from the published hash steps.
    for (const auto& c : { Case{ 0u, 0u },
                           Case{ 1u, 0x688990c0u },
                           Case{ 2u, 0xd1132181u },
                           Case{ 0x12345678u, 0xf5e71c96u },
                           Case{ 0xffffffffu, 0x6768824au } })
        EXPECT_EQ (velmor::noteseeds::lowbias32 (c.input), c.expected) << std::hex << c.input;
}

TEST_F (VoiceNoteStart, EqualNoteChannelAndStampGiveEqualSeedsWhateverCameBefore)
{
    // Seeds must be a function of note, channel and stamp alone. The second voice therefore gets a
    // different past before both start the same note with the same velocity.
    auto other = std::make_unique<Voice>();
    other->applyParameters (*snapshot);
    other->prepare (hostRate, {});

    // The second voice has a history: other notes and an advanced generator.
    other->startNote (40, 0.3f, 5, 77, noGlide, 0.0f, false, nullptr);
    other->voiceSeed = 0xdeadbeefu;

    // This stamp needs more than 32 bits, so the equality covers both halves of it.
    start (64, 1234567890123ull, 3);
    other->startNote (64, 0.8f, 3, 1234567890123ull, noGlide, 0.0f, false, nullptr);

    EXPECT_EQ (unitSeeds (*voice), unitSeeds (*other));
    EXPECT_EQ (voice->noteSeeds.excitationNoiseSeeds, other->noteSeeds.excitationNoiseSeeds);
    for (size_t k = 0; k < voice->nebulaStates.size(); ++k)
        EXPECT_EQ (voice->nebulaStates[k].generatorState, other->nebulaStates[k].generatorState) << "cloud " << k;

    // Note random 0 follows the persistent voice generator, so it differs.
    EXPECT_NE (voice->noteState.randomValues[0], other->noteState.randomValues[0]);
}

TEST_F (VoiceNoteStart, SeedsChangeWithEachOfNoteChannelAndStamp)
{
    start (64, 10, 3);
    const auto base = unitSeeds (*voice);
    const auto baseExcitation = voice->noteSeeds.excitationNoiseSeeds;

    struct Case
    {
        const char* label;
        int note;
        int channel;
        uint64_t stamp;
    };
    // Each case changes one input of the base note. The last adds 2^32, which leaves the low 32
    // bits of the stamp at 10; a seed built from the low half alone would pass the other cases and
    // fail this one.
    for (const auto& c : { Case{ "note", 65, 3, 10 },
                           Case{ "channel", 64, 4, 10 },
                           Case{ "stamp low", 64, 3, 11 },
                           Case{ "stamp high", 64, 3, 10 + (1ull << 32) } })
    {
        start (c.note, c.stamp, c.channel);
        EXPECT_NE (unitSeeds (*voice), base) << c.label;
        EXPECT_NE (voice->noteSeeds.excitationNoiseSeeds, baseExcitation) << c.label;
    }
}

// Compares every pair once and stops at the first collision, because units with equal seeds would
// fail in large numbers.
TEST_F (VoiceNoteStart, UnitsOfOneSourceAndOfDifferentSourcesGetDistinctSeeds)
{
    start (60, 1);
    const auto seeds = unitSeeds (*voice);
    for (size_t a = 0; a < seeds.size(); ++a)
        for (size_t b = a + 1; b < seeds.size(); ++b)
            ASSERT_NE (seeds[a], seeds[b]) << "units " << a << " and " << b;
}

TEST_F (VoiceNoteStart, AWaveCircuitGroupSharesSeedsBetweenSources)
{
    // Sources 1 and 3 join the same group while source 2 stays outside it. That gives the loop
    // below a positive and a negative comparison for each unit index.
    for (size_t s : { size_t{ 0 }, size_t{ 2 } })
    {
        snapshot->synth.sources[s].waveCircuit = true;
        snapshot->synth.sources[s].waveCircuitValues[27] = 1.4f; // P28 rounds to group 1
    }
    // The seeds are drawn at the note start, so the group has to be applied before it.
    apply();
    start (60, 5);

    for (size_t u = 0; u < Voice::unitsPerSource; ++u)
    {
        EXPECT_EQ (voice->sourceUnits (0)[u].seedIndex, voice->sourceUnits (2)[u].seedIndex) << "unit " << u;
        EXPECT_NE (voice->sourceUnits (0)[u].seedIndex, voice->sourceUnits (1)[u].seedIndex) << "unit " << u;
    }
}

TEST_F (VoiceNoteStart, NoteCycleIndexFollowsTheStamp)
{
    struct Case
    {
        uint64_t stamp;
        int expected;
    };
    // From stamp 1 on, the index is (stamp - 1) modulo 8: 8 gives 7 and 9 wraps to 0. Stamp 0 has
    // to give 0 as well; a plain unsigned subtraction would wrap and give 7.
    for (const auto& c :
         { Case{ 0, 0 }, Case{ 1, 0 }, Case{ 2, 1 }, Case{ 8, 7 }, Case{ 9, 0 }, Case{ 1ull << 40, 7 } })
    {
        start (60, c.stamp);
        EXPECT_EQ (voice->noteCycleIndex, c.expected) << "stamp " << c.stamp;
    }
}

TEST_F (VoiceNoteStart, NoteAndChannelAreClampedAndTheKeyIsHeld)
{
    struct Case
    {
        int note;
        int channel;
        int storedNote;
        int storedChannel;
    };
    // Notes are limited to 0..127 and channels to 1..16, so 200 on channel 0 is stored as 127 on
    // channel 1, and -5 on channel 40 as 0 on channel 16. The third case shows that values in
    // range pass unchanged.
    for (const auto& c : { Case{ 200, 0, 127, 1 }, Case{ -5, 40, 0, 16 }, Case{ 69, 7, 69, 7 } })
    {
        // Each field is set to the opposite of what a start should leave, in every round, because
        // the previous round has already reset it.
        voice->keyHeld = false;
        voice->expressionInputs[2] = 0.5f;
        voice->releaseVelocity = 0.5f;
        voice->noteState.memberPressure = 0.5f;
        start (c.note, 3, c.channel);
        EXPECT_EQ (voice->note, c.storedNote);
        EXPECT_EQ (voice->channel, c.storedChannel);
        EXPECT_TRUE (voice->keyHeld);
        EXPECT_EQ (voice->expressionInputs[2], 0.0f) << "poly pressure";
        EXPECT_EQ (voice->releaseVelocity, 0.0f);
        EXPECT_EQ (voice->noteState.memberPressure, 0.0f);
        for (const auto& unit : voice->sourceUnits (1))
        {
            EXPECT_EQ (unit.note, c.storedNote);
            EXPECT_FALSE (unit.legato);
        }
    }
}

//==============================================================================
struct GlideCase
{
    const char* label;
    double from;
    float seconds;
    int note;
    // The glide time, capped at five seconds, times the render rate: 0.5 s * 48000 = 24000 and
    // 0.001 s * 48000 = 48. Zero stands for a jump.
    int frames;
    double startPitch;
};

// Element 0 of glidePitch is the current pitch and element 1 the target. On a jump both equal the
// note; otherwise the current pitch begins at the source, which may lie between semitones.
TEST_F (VoiceNoteStart, GlideStartsAsTheSourceAndTimeSay)
{
    for (const auto& c : { GlideCase{ "no source", -1.0, 3.0f, 72, 0, 72.0 },
                           GlideCase{ "half a second", 60.0, 0.5f, 72, 24000, 60.0 },
                           GlideCase{ "capped at five seconds", 60.0, 9.0f, 72, 240000, 60.0 },
                           GlideCase{ "zero time jumps", 60.0, 0.0f, 72, 0, 72.0 },
                           GlideCase{ "negative time jumps", 60.0, -1.0f, 72, 0, 72.0 },
                           GlideCase{ "fractional source", 61.5, 0.001f, 60, 48, 61.5 },
                           GlideCase{ "NaN source jumps", std::numeric_limits<double>::quiet_NaN(), 0.5f, 72, 0, 72.0 },
                           GlideCase{ "infinite source jumps", std::numeric_limits<double>::infinity(), 0.5f, 72, 0, 72.0 } })
    {
        voice->startNote (c.note, 0.8f, 1, 1, c.from, c.seconds, false, nullptr);
        EXPECT_EQ (voice->glideFramesLeft, c.frames) << c.label;
        EXPECT_EQ (voice->glidePitch[0], c.startPitch) << c.label;
        EXPECT_EQ (voice->glidePitch[1], static_cast<double> (c.note)) << c.label;
        // The step is the distance divided by the frames, in semitones per frame: 12 / 24000 =
        // 0.0005 for the half second, and -1.5 / 48 = -0.03125 for the downward glide. With zero
        // frames it must be 0, which also keeps a NaN or infinite source out of the running pitch.
        const double step = c.frames > 0 ? (c.note - c.from) / c.frames : 0.0;
        EXPECT_TRUE (std::isfinite (voice->glideStep)) << c.label;
        EXPECT_DOUBLE_EQ (voice->glideStep, step) << c.label;
    }
}

TEST_F (VoiceNoteStart, GlideFramesCountAtTheOversampledRate)
{
    snapshot->synth.filterRouting.qualityMode = 2; // 4x
    apply();
    // The mode is given both in the snapshot and to the voice directly. Half a second then counts
    // 0.5 * 4 * 48000 = 96000 frames, so the glide lasts as long as it does at 1x.
    voice->setQualityMode (2);
    voice->startNote (72, 0.8f, 1, 1, 60.0, 0.5f, false, nullptr);
    EXPECT_EQ (voice->glideFramesLeft, 96000);
}

//==============================================================================
TEST_F (VoiceNoteStart, NoteRandomsFollowTheVoiceGeneratorAndTheStamp)
{
    // Fixing the generator just before the start makes the draw predictable. Stamp 42 and note 60
    // enter the expected seed below in unsigned 32-bit arithmetic, where wrapping is intended.
    voice->voiceSeed = 0x13579bdfu;
    start (60, 42);

    // The first line of the draw, recomputed from its definition.
    const uint32_t expectedSeed = ((42u - 60u * 0x7a143595u + 0x9e3779b9u) ^ 0x13579bdfu) * 1664525u + 1013904223u;
    const auto& r = voice->noteState.randomValues;
    // The upper 24 bits divided by 2^24 give [0, 1), which is spread to [-1, 1) and then halved.
    // Random 0 therefore lies in [-0.5, 0.5), and random 1, its double, in [-1, 1).
    const float r0 = static_cast<float> ((static_cast<double> (expectedSeed >> 8) / 16777216.0 * 2.0 - 1.0) * 0.5);
    EXPECT_FLOAT_EQ (r[0], r0);
    EXPECT_FLOAT_EQ (r[1], 2.0f * r[0]);
    EXPECT_GE (r[2], -1.0f);
    EXPECT_LT (r[2], 1.0f);
    EXPECT_NE (voice->noteSeeds.noiseReadSeed, 0u);
    EXPECT_NE (voice->noteSeeds.stereoNoiseSeed, 0u);
    EXPECT_EQ (voice->noteState.noiseStartPosition, -1.0) << "random start without the noise phase stream";
}

TEST_F (VoiceNoteStart, ASharedPairReplacesNoteRandomsOneAndTwoWhenTheOptionIsOn)
{
    struct Case
    {
        bool option;
        std::array<float, 2> pair;
        bool replaced;
        float r1;
        float r2;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The pair is clamped to 0..1 and then mapped to -1..1: 0.25 becomes -0.5, -3 becomes -1 and 9
    // becomes 1. NaN counts as 0 and gives -1, so it cannot reach the modulation.
    for (const auto& c : { Case{ true, { 0.25f, 0.75f }, true, -0.5f, 0.5f },
                           Case{ true, { -3.0f, 9.0f }, true, -1.0f, 1.0f },
                           Case{ true, { nan, 1.0f }, true, -1.0f, 1.0f },
                           Case{ false, { 0.25f, 0.75f }, false, 0.0f, 0.0f } })
    {
        snapshot->synth.randomStreams.vectorNoteRandom = c.option;
        apply();
        voice->startNote (60, 0.8f, 1, 9, noGlide, 0.0f, false, c.pair.data());
        const auto& r = voice->noteState.randomValues;
        if (c.replaced)
        {
            EXPECT_FLOAT_EQ (r[1], c.r1);
            EXPECT_FLOAT_EQ (r[2], c.r2);
        }
        else
        {
            // The pair was passed here too, but the option is off. Random 1 being twice random 0
            // shows that the voice's own draw is still in place.
            EXPECT_FLOAT_EQ (r[1], 2.0f * r[0]);
        }
    }
}

TEST_F (VoiceNoteStart, TheNoiseStartValueIsKeptOnlyWithTheNoisePhaseStream)
{
    struct Case
    {
        bool stream;
        double written;
        double expected;
    };
    // -1 stands for a random start. With the stream on, a finite value is kept up to a limit of 1,
    // so 4 becomes 1, while infinity falls back to -1; with the stream off, even a valid 0.25 is
    // dropped.
    for (const auto& c : { Case{ true, 0.25, 0.25 },
                           Case{ true, 4.0, 1.0 },
                           Case{ true, std::numeric_limits<double>::infinity(), -1.0 },
                           Case{ false, 0.25, -1.0 } })
    {
        snapshot->synth.randomStreams.noisePhaseStream = c.stream;
        apply();
        voice->noteState.noiseStartPosition = c.written;
        start (60, 2);
        EXPECT_EQ (voice->noteState.noiseStartPosition, c.expected) << c.written;
    }
}

TEST_F (VoiceNoteStart, UnisonRandomsFillEightOrTheLargestIndependentCount)
{
    struct Case
    {
        bool independent;
        int largest;
        size_t filled;
    };
    // At least eight entries are filled. Only independent unison can raise that, so 16 voices
    // without it still fill 8, and 4 voices with it do not lower the number.
    for (const auto& c : { Case{ false, 16, 8 }, Case{ true, 4, 8 }, Case{ true, 12, 12 }, Case{ true, 16, 16 } })
    {
        // A new voice is needed for each case: entries past the filled count are left alone, so
        // values from an earlier, larger case would otherwise remain there.
        auto fresh = std::make_unique<Voice>();
        snapshot->synth.audioGraph.independentUnison = c.independent;
        // The large count sits on source 2, so a voice that looked only at source 1 would fill too
        // few entries.
        snapshot->synth.sourceCore.unisonVoices = { 1, c.largest, 1, 1 };
        fresh->applyParameters (*snapshot);
        fresh->prepare (hostRate, {});
        fresh->startNote (60, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

        for (size_t i = 0; i < Voice::unitsPerSource; ++i)
            for (size_t table = 0; table < 2; ++table)
            {
                const float value = fresh->unisonRandoms[table][i];
                if (i < c.filled)
                {
                    EXPECT_NE (value, 0.0f) << "index " << i;
                    EXPECT_GE (value, -1.0f);
                    EXPECT_LT (value, 1.0f);
                }
                else
                {
                    EXPECT_EQ (value, 0.0f) << "index " << i << " stays untouched";
                }
            }
    }
}

//==============================================================================
TEST (VelocityTransfer, StraightTransferClampsAndShapesQuantise)
{
    // Transfer indices count from 1: index 1 selects shapes[0], left empty here, and index 2
    // selects shapes[1]. Index 0, negative indices and 17, one past the sixteen shapes, all take
    // the straight path.
    std::array<velmor::ModTransferCurve, 16> shapes{};
    shapes[1].pointCount = 2.0f; // shape 2: (0, 1) to (1, 0), a falling line
    shapes[1].points[0] = 0.0f;
    shapes[1].points[1] = 1.0f;
    shapes[1].points[32] = 1.0f;
    shapes[1].points[33] = 0.0f;

    struct Case
    {
        const char* label;
        float velocity;
        int index;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the shaped results are rounded to steps of 1/127. 0.5 lies at 63.5 steps and lands on
    // 64; the falling line turns 0.25 into 0.75, for which 95/127 is the nearest step. The
    // straight path returns 0.5 and 0.3 as they are, apart from clamping and turning NaN into 0.
    for (const auto& c : { Case{ "straight", 0.5f, 0, 0.5f },
                           Case{ "index above the table", 0.5f, 17, 0.5f },
                           Case{ "negative index", 0.3f, -1, 0.3f },
                           Case{ "clamped high", 1.5f, 0, 1.0f },
                           Case{ "not finite", nan, 0, 0.0f },
                           Case{ "empty shape quantises", 0.5f, 1, 64.0f / 127.0f },
                           Case{ "falling line", 0.25f, 2, 95.0f / 127.0f } })
        EXPECT_FLOAT_EQ (velmor::applyVelocityTransfer (c.velocity, c.index, shapes), c.expected) << c.label;
}

TEST_F (VoiceNoteStart, ShapedVelocityDrivesTheAmplitudeOnlyWithFixedVelocity)
{
    snapshot->synth.randomStreams.velocityInputTransfer = 1; // an empty shape: quantised to 1/127
    apply();

    // With the flag false, the shaped velocity reaches the voice and its units but the amplitude
    // stays at full level. The second start passes true and the amplitude follows the shaped
    // value.
    voice->startNote (60, 0.5f, 1, 1, noGlide, 0.0f, false, nullptr);
    EXPECT_FLOAT_EQ (voice->velocity, 64.0f / 127.0f);
    EXPECT_EQ (voice->amplitudeVelocity, 1.0f);
    EXPECT_FLOAT_EQ (voice->sourceUnits (0)[0].velocity, 64.0f / 127.0f);

    voice->startNote (60, 0.5f, 1, 2, noGlide, 0.0f, true, nullptr);
    EXPECT_FLOAT_EQ (voice->amplitudeVelocity, 64.0f / 127.0f);
}

//==============================================================================
TEST_F (VoiceNoteStart, TheFirstFrameRunsAFullControlUpdate)
{
    // These fields imitate a voice in the middle of a note. The start must undo each of them: the
    // remembered route count goes to -1, the held unison data becomes invalid, and the countdown
    // reaches 0 so that no control interval is waited out.
    voice->control.previousRouteOutput.count = 3;
    voice->control.heldUnisonValid = true;
    voice->control.noteStartPending = false;
    voice->controlCountdown = 5;
    voice->control.liveOffsets.fill (0.5f);

    start (60, 1);

    EXPECT_EQ (voice->control.previousRouteOutput.count, -1);
    EXPECT_TRUE (voice->control.noteStartPending);
    EXPECT_FALSE (voice->control.heldUnisonValid);
    EXPECT_TRUE (voice->noteStarted);
    EXPECT_EQ (voice->controlCountdown, 0);
    for (size_t k = 0; k < 100; ++k)
        ASSERT_EQ (voice->control.liveOffsets[k], 0.0f) << "entry " << k;
}

TEST_F (VoiceNoteStart, ARetriggerOfASoundingVoiceKeepsItsLastOutputForTheDeclick)
{
    start (60, 1);
    EXPECT_FALSE (voice->noteStartState.startedWhileActive) << "the first note starts on an idle voice";
    EXPECT_TRUE (voice->isActive());

    // Planted as the last sound of the running note. A sounding start must leave both in place,
    // since the declick needs the level it has to fade from.
    voice->noteStartState.lastOutput = { 0.25f, -0.25f };
    voice->audioGraphOutput.fill (0.5f);
    start (62, 2);
    EXPECT_TRUE (voice->noteStartState.startedWhileActive);
    EXPECT_EQ (voice->noteStartState.lastOutput[0], 0.25f);
    EXPECT_EQ (voice->audioGraphOutput[0], 0.5f);

    // The reset makes the voice idle, so the same kind of planted values must now be cleared; an
    // old output would otherwise be faded into a note that begins from silence.
    voice->reset();
    voice->noteStartState.lastOutput = { 0.25f, -0.25f };
    voice->noteStartState.declickOffset = { 0.1f, 0.1f };
    voice->audioGraphOutput.fill (0.5f);
    voice->audioGraphDeclick.active = true;
    start (64, 3);
    EXPECT_FALSE (voice->noteStartState.startedWhileActive);
    EXPECT_EQ (voice->noteStartState.lastOutput, (std::array<float, 2>{ 0.0f, 0.0f }));
    EXPECT_EQ (voice->noteStartState.declickOffset, (std::array<float, 2>{ 0.0f, 0.0f }));
    EXPECT_EQ (voice->audioGraphOutput[0], 0.0f);
    EXPECT_FALSE (voice->audioGraphDeclick.active);
}

TEST_F (VoiceNoteStart, AnIdleStartClearsTheOversamplingStateAndASoundingStartKeepsIt)
{
    // Held by reference, so the same state can be planted and read across both starts. The first
    // start meets an idle voice and the second a sounding one.
    auto& decimation = voice->frameState.decimation;
    decimation.decimating = true;
    decimation.holdSamples = 5;
    decimation.lastOutput = { 0.5f, 0.5f };
    voice->routingChangeOver.stepsLeft = 7;
    start (60, 1);
    EXPECT_EQ (voice->routingChangeOver.stepsLeft, 0) << "an idle start stops the routing change-over";
    EXPECT_FALSE (decimation.decimating);
    EXPECT_EQ (decimation.holdSamples, 0);
    EXPECT_EQ (decimation.lastOutput[0], 0.0f);

    decimation.decimating = true;
    decimation.holdSamples = 5;
    voice->routingChangeOver.stepsLeft = 7;
    start (62, 2);
    EXPECT_EQ (voice->routingChangeOver.stepsLeft, 7) << "a sounding start keeps the change-over running";
    EXPECT_TRUE (decimation.decimating);
    EXPECT_EQ (decimation.holdSamples, 5);
}

TEST_F (VoiceNoteStart, ASoundingStartKeepsTheStateOfModelSixFiltersOnly)
{
    struct Case
    {
        int model;
        bool sounding;
        bool kept;
    };
    for (const auto& c : { Case{ 6, true, true }, Case{ 1, true, false }, Case{ 6, false, false } })
    {
        snapshot->synth.filterPair.filter1.model = c.model;
        snapshot->synth.filterPair.filter2.model = c.model;
        apply();
        // Returns the voice to idle, so that the optional start below alone decides whether the
        // start under test meets a sounding voice.
        voice->reset();
        if (c.sounding)
            start (60, 1);

        // Planted after the optional first start, because that start runs on an idle voice and
        // would clear the value again. The second start is the one being checked.
        for (auto& filter : voice->mainFilters)
            filter.fourPoleStates[0] = 0.5f;
        start (62, 2);
        for (size_t f = 0; f < voice->mainFilters.size(); ++f)
            EXPECT_EQ (voice->mainFilters[f].fourPoleStates[0], c.kept ? 0.5f : 0.0f)
                << "model " << c.model << (c.sounding ? " sounding" : " idle") << " channel " << f;
    }
}

TEST_F (VoiceNoteStart, EveryStartFadesTheCloudAmountInFromZero)
{
    snapshot->synth.voiceExtras.nebula.amount = 0.5f;
    apply();

    for (uint64_t stamp : { 1ull, 2ull }) // idle, then sounding
    {
        // Simulates a ramp that has already arrived, so that a start which failed to return to
        // zero would be noticed.
        voice->nebulaAmountRamp.current = 0.5f;
        start (60, stamp);
        const auto& ramp = voice->nebulaAmountRamp;
        // The fade lasts 15 ms at the ramp's own rate, truncated to whole steps: 720 at 48 kHz.
        // Step times count must give 0.5, so the ramp arrives at its target with the last step.
        const int steps = static_cast<int> (0.015 * ramp.sampleRate);
        EXPECT_EQ (ramp.current, 0.0f) << "stamp " << stamp;
        EXPECT_EQ (ramp.target, 0.5f);
        EXPECT_EQ (ramp.stepsLeft, steps);
        EXPECT_FLOAT_EQ (ramp.step * static_cast<float> (steps), 0.5f);
    }

    // A target of zero equals the starting value, so there is nothing to fade and no steps may be
    // left running.
    snapshot->synth.voiceExtras.nebula.amount = 0.0f;
    apply();
    start (60, 3);
    EXPECT_EQ (voice->nebulaAmountRamp.target, 0.0f);
    EXPECT_EQ (voice->nebulaAmountRamp.stepsLeft, 0);
}

TEST_F (VoiceNoteStart, CloudsAndWaveCircuitFiltersRestart)
{
    for (auto& cloud : voice->nebulaStates)
    {
        cloud.initialised = true;
        cloud.cachedBaseHz = 220.0;
    }
    voice->waveCircuitFilterStates[2][1] = 7;
    start (60, 1);

    for (const auto& cloud : voice->nebulaStates)
    {
        EXPECT_FALSE (cloud.initialised);
        // No real pitch has a frequency of -1, so a cached value of 220 Hz from the previous note
        // cannot match the new one by chance.
        EXPECT_EQ (cloud.cachedBaseHz, -1.0);
    }
    EXPECT_EQ (voice->waveCircuitFilterStates[2][1], 0u);
    EXPECT_EQ (voice->nebulaStates[1].generatorState, 60u * 65537u + 17u + 0x4e454255u + 8191u);
}

TEST_F (VoiceNoteStart, ExcitationStagesRestartButKeepTheirSettings)
{
    auto& stage = voice->excitationStages[1];
    // All but the last of these planted values are running state and must restart; levelGain is a
    // setting and must survive the start.
    stage.time = 0.5;
    stage.carrierPhase = 0.25;
    stage.decays.fill (0.5);
    stage.lastNoiseFilterPitch = 60.0;
    stage.levelGain = 0.3f;
    start (60, 1);
    EXPECT_EQ (stage.time, 0.0);
    EXPECT_EQ (stage.carrierPhase, 0.0);
    EXPECT_EQ (stage.decays[velmor::ExcitationStage::amplitudeDecay], 1.0);
    EXPECT_EQ (stage.noise.generatorState, voice->noteSeeds.excitationNoiseSeeds[1]);
    // The remembered pitch moves far outside the note range, so a comparison with the next real
    // pitch is bound to find a change.
    EXPECT_EQ (stage.lastNoiseFilterPitch, 1.0e9);
    EXPECT_EQ (stage.levelGain, 0.3f);
    EXPECT_NE (voice->noteSeeds.excitationNoiseSeeds[0], voice->noteSeeds.excitationNoiseSeeds[1]);
}

TEST_F (VoiceNoteStart, NoteStartOpensEveryEnvelopeRetriggersLfosAndMsegs)
{
    // MSEG 2 gets a mode in which a note start does not retrigger it, while MSEG 1 keeps the
    // default. Both are moved to 0.7 below, and only the first may return to 0.
    snapshot->synth.msegs[1].retriggerMode = 2;
    apply();
    // All LFOs receive an offset, but a note start clears only the first four. Checking one of the
    // later ones guards against a reset that reaches too far.
    for (auto& lfo : voice->lfos)
        lfo.setRateModulation (1.0f);
    voice->lfos[2].amountModulation = 0.5f;
    voice->msegs.setReleased (0, true);
    voice->msegs.setPosition (0, 0.7);
    voice->msegs.setPosition (1, 0.7);
    voice->envelopeFollowers[1].running = 0.5f;

    start (60, 1);

    for (size_t e = 0; e < voice->envelopes.size(); ++e)
    {
        EXPECT_FALSE (voice->envelopes[e].isIdle()) << "ENV " << e + 1;
        EXPECT_TRUE (voice->envelopes[e].gate) << "ENV " << e + 1;
    }
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (voice->lfos[k].rateModulationOctaves, 0.0f) << "LFO " << k + 1;
    EXPECT_EQ (voice->lfos[2].amountModulation, 0.0f);
    EXPECT_EQ (voice->lfos[5].rateModulationOctaves, 1.0f) << "LFOs 5..8 keep their offsets";
    EXPECT_FALSE (voice->msegs[0].released);
    EXPECT_EQ (voice->msegs[0].position, 0.0);
    EXPECT_EQ (voice->msegs[1].position, 0.7) << "an MSEG that does not retrigger keeps its position";
    EXPECT_EQ (voice->envelopeFollowers[1].running, 0.0f);
}

TEST_F (VoiceNoteStart, NoiseGeneratorsRestartWithoutTouchingTheVoiceGenerator)
{
    voice->noiseState.generator.rowSum = 0.5f;
    voice->noiseState.holdFramesLeft = 9;
    voice->noteState.noiseReadPosition = 100.0;
    voice->voiceSeed = 0x2468ace0u;
    // Called directly rather than through a note start, which would also draw from the voice
    // generator. The mixed seed is derived by xor, here 0x4943d515, while voiceSeed itself must
    // stay as it was.
    voice->resetNoteGenerators();

    EXPECT_EQ (voice->noiseState.generator.rowSum, 0.0f);
    EXPECT_EQ (voice->noiseState.holdFramesLeft, 0);
    EXPECT_EQ (voice->noteState.noiseReadPosition, -1.0);
    EXPECT_EQ (voice->voiceSeed, 0x2468ace0u);
    EXPECT_EQ (voice->randomSeedMixed, 0x2468ace0u ^ 0x6d2b79f5u);
}

//==============================================================================
struct ReleaseCase
{
    const char* label;
    bool adMode;
    bool loop;
    float releaseSeconds;
    int stageAfter;
    // Compared only when the envelope is still running afterwards; for the idle case the value is
    // a placeholder in the row.
    float targetAfter;
};

// Adds a parameter to the existing fixture, so the prepared voice and the start helper are
// available in each release case.
class VoiceRelease : public VoiceNoteStart, public testing::WithParamInterface<ReleaseCase>
{
};

TEST_P (VoiceRelease, TheAmplitudeEnvelopeFollowsTheNoteOffRule)
{
    const auto& c = GetParam();
    start (60, 1);
    auto& amp = voice->envelopes[0];
    // Set after the start and directly on the envelope, followed by a decay towards 0.5. Each case
    // thus releases from the same stage, and only the three settings differ.
    amp.adMode = c.adMode;
    amp.loop = c.loop;
    amp.releaseSeconds = c.releaseSeconds;
    amp.beginStage (Envelope::decay, 0.2f, 0.5f);

    voice->release();
    EXPECT_EQ (amp.stage, c.stageAfter);
    if (c.stageAfter != Envelope::idle)
        EXPECT_EQ (amp.stageTarget, c.targetAfter);
    EXPECT_FALSE (amp.gate);
    EXPECT_FALSE (voice->keyHeld);

    // A second release changes nothing: the gate is already closed.
    const auto before = amp.stage;
    // Remembers the target as well as the stage, since a repeated release could restart the same
    // stage with another goal and the stage alone would not show it.
    const auto levelTarget = amp.stageTarget;
    voice->release();
    EXPECT_EQ (amp.stage, before);
    EXPECT_EQ (amp.stageTarget, levelTarget);
}

// AD mode ignores the release time: without a loop the decay runs on to its target of 0.5, and
// with a loop it stays in decay but heads for 0. Without AD the loop flag makes no difference, and
// only a zero release time goes straight to idle.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    VoiceRelease,
    testing::Values (ReleaseCase{ "zero release idles at once", false, false, 0.0f, Envelope::idle, 0.0f },
                     ReleaseCase{ "ordinary release", false, false, 0.3f, Envelope::release, 0.0f },
                     ReleaseCase{ "looping without AD releases", false, true, 0.3f, Envelope::release, 0.0f },
                     ReleaseCase{ "AD without loop runs on", true, false, 0.3f, Envelope::decay, 0.5f },
                     ReleaseCase{ "AD with loop decays to zero", true, true, 0.3f, Envelope::decay, 0.0f }),
    [] (const auto& info)
    {
        std::string name = info.param.label;
        // GoogleTest accepts only letters, digits and underscores in these names, so "ordinary
        // release" becomes "ordinary_release". The cast is needed because isalnum is undefined for
        // negative char values. Labels must stay distinct after the replacement.
        for (auto& ch : name)
            if (!std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return name;
    });

TEST_F (VoiceNoteStart, ReleaseMarksMsegsAndUnitsAndClearsPolyPressure)
{
    start (60, 1);
    voice->expressionInputs[2] = 0.7f;
    voice->release();

    EXPECT_EQ (voice->expressionInputs[2], 0.0f);
    for (int k = 0; k < velmor::MsegLanes::laneCount; ++k)
        EXPECT_TRUE (voice->msegs.released (k));
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (const auto& unit : voice->sourceUnits (s))
            ASSERT_FALSE (unit.noteHeld);
    // Begins at 1 because the amplitude envelope, index 0, has its own release cases above.
    for (size_t e = 1; e < voice->envelopes.size(); ++e)
        EXPECT_FALSE (voice->envelopes[e].gate) << "ENV " << e + 1;
}

TEST_F (VoiceNoteStart, ReleaseOfAnIdleVoiceOnlyClearsFlags)
{
    // The flag is forced on without a note, which leaves the voice idle. The release must still
    // clear it and mark the MSEGs, but must not wake the voice.
    voice->keyHeld = true;
    voice->release();
    EXPECT_FALSE (voice->keyHeld);
    EXPECT_FALSE (voice->isActive());
    EXPECT_TRUE (voice->msegs[3].released);
}

//==============================================================================
class VoiceLegato : public VoiceNoteStart
{
protected:
    // The first flag retriggers the envelopes, the second the modulators and oscillators. The
    // default stamp of 2 differs from the 1 used by most starts here, so a reseed would be visible
    // in the unit seeds.
    void legato (int note, float seconds, bool envelopes, bool modulators, uint64_t stamp = 2)
    {
        voice->startLegatoNote (note, 0.8f, 1, stamp, seconds, envelopes, modulators, false, nullptr);
    }
};

TEST_F (VoiceLegato, GlidesFromWhereThePitchStandsAtTheOversampledRate)
{
    snapshot->synth.filterRouting.qualityMode = 1; // 2x: 96 kHz
    apply();
    voice->setQualityMode (1);
    start (60, 1);

    // 0.1 s at 96 kHz is 9600 frames for seven semitones. The current pitch stays at 60 because no
    // sample has been rendered yet.
    legato (67, 0.1f, false, false);
    EXPECT_EQ (voice->glideFramesLeft, 9600);
    EXPECT_DOUBLE_EQ (voice->glideStep, 7.0 / 9600.0);
    EXPECT_EQ (voice->glidePitch[0], 60.0);

    // Half-way, a second change restarts the glide from the pitch reached.
    voice->glidePitch[0] = 63.5;
    // Places the voice halfway between 60 and 67 by hand. The new glide must cover 72 - 63.5 = 8.5
    // semitones in the full 9600 frames, neither jumping back to 60 or 67 nor keeping the 4800
    // frames left.
    voice->glideFramesLeft = 4800;
    legato (72, 0.1f, false, false, 3);
    EXPECT_EQ (voice->glidePitch[0], 63.5);
    EXPECT_EQ (voice->glideFramesLeft, 9600);
    EXPECT_DOUBLE_EQ (voice->glideStep, 8.5 / 9600.0);
    EXPECT_EQ (voice->glidePitch[1], 72.0);
}

TEST_F (VoiceLegato, AZeroGlideJumps)
{
    start (60, 1);
    legato (67, 0.0f, false, false);
    EXPECT_EQ (voice->glidePitch[0], 67.0);
    EXPECT_EQ (voice->glideFramesLeft, 0);
    EXPECT_EQ (voice->glideStep, 0.0);
}

TEST_F (VoiceLegato, WithoutRetriggerOnlyTheModulationEnvelopesAndMsegsRestart)
{
    start (60, 1);
    // Puts the first eight envelopes into release, so that one that restarts can be recognised by
    // having left that stage.
    for (size_t e = 0; e < 8; ++e)
        voice->envelopes[e].beginStage (Envelope::release, 1.0f, 0.0f);
    voice->msegs.setPosition (0, 0.6);
    voice->lfos[0].phase = 0.3;
    voice->sourceUnits (0)[0].phase = 0.4;
    const auto seedsBefore = unitSeeds (*voice);
    // A note start would set this to -1. A legato change keeps the remembered output while still
    // requesting a note start update.
    voice->control.previousRouteOutput.count = 4;

    legato (67, 0.0f, false, false);

    for (size_t e = 0; e < 4; ++e)
        EXPECT_EQ (voice->envelopes[e].stage, Envelope::release) << "ENV " << e + 1 << " keeps running";
    for (size_t e = 4; e < 8; ++e)
        EXPECT_NE (voice->envelopes[e].stage, Envelope::release) << "ENV " << e + 1 << " restarts";
    EXPECT_EQ (voice->msegs[0].position, 0.0);
    EXPECT_EQ (voice->lfos[0].phase, 0.3);
    EXPECT_EQ (voice->sourceUnits (0)[0].phase, 0.4);
    // The stamp has changed from 1 to 2 and the note from 60 to 67, yet the seeds stay, because
    // the oscillators run on without a new draw.
    EXPECT_EQ (unitSeeds (*voice), seedsBefore);
    EXPECT_TRUE (voice->sourceUnits (0)[0].legato);
    EXPECT_EQ (voice->sourceUnits (0)[0].note, 67);
    EXPECT_EQ (voice->control.previousRouteOutput.count, 4) << "the remembered route output stays";
    EXPECT_TRUE (voice->control.noteStartPending);
    EXPECT_EQ (voice->noteStamp, 2u);
}

TEST_F (VoiceLegato, EnvelopeRetriggerRestartsTheEnvelopesButNotTheOscillators)
{
    start (60, 1);
    for (size_t e = 0; e < 4; ++e)
        voice->envelopes[e].beginStage (Envelope::release, 1.0f, 0.0f);
    voice->sourceUnits (0)[0].phase = 0.4;
    const auto seedsBefore = unitSeeds (*voice);

    legato (67, 0.0f, true, false);

    for (size_t e = 0; e < 4; ++e)
    {
        EXPECT_NE (voice->envelopes[e].stage, Envelope::release) << "ENV " << e + 1;
        EXPECT_TRUE (voice->envelopes[e].gate) << "ENV " << e + 1;
    }
    EXPECT_EQ (voice->sourceUnits (0)[0].phase, 0.4);
    EXPECT_EQ (unitSeeds (*voice), seedsBefore);
    // With the envelopes retriggered the units no longer count the note as legato, although their
    // phase and seeds carry on as before.
    EXPECT_FALSE (voice->sourceUnits (0)[0].legato);
}

TEST_F (VoiceLegato, FullRetriggerReseedsAndRestartsTheOscillators)
{
    start (60, 1);
    voice->sourceUnits (0)[0].phase = 0.4;
    const auto seedsBefore = unitSeeds (*voice);

    // Both flags together restart the oscillators too, so the planted phase of 0.4 must disappear
    // and the seeds must be drawn anew.
    legato (67, 0.0f, true, true);

    EXPECT_EQ (voice->sourceUnits (0)[0].phase, 0.0) << "back at the start phase";
    EXPECT_NE (unitSeeds (*voice), seedsBefore);

    // The seeds are those of a note start with the same note, channel and stamp.
    auto fresh = std::make_unique<Voice>();
    // This voice has never played, so equal seeds show that the earlier note on the first voice
    // has no influence on them.
    fresh->applyParameters (*snapshot);
    fresh->prepare (hostRate, {});
    fresh->startNote (67, 0.8f, 1, 2, noGlide, 0.0f, false, nullptr);
    EXPECT_EQ (unitSeeds (*voice), unitSeeds (*fresh));
}

TEST_F (VoiceLegato, ADifferentNoteRandomDrawThanANoteStart)
{
    voice->voiceSeed = 0x11111111u;
    start (60, 5);
    const float startRandom = voice->noteState.randomValues[0];

    auto other = std::make_unique<Voice>();
    other->applyParameters (*snapshot);
    other->prepare (hostRate, {});
    other->voiceSeed = 0x11111111u;
    other->startNote (50, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);
    // The start above draws from this generator, so the seed is set again to give the legato draw
    // the same beginning as the first voice had.
    other->voiceSeed = 0x11111111u;
    other->startLegatoNote (60, 0.8f, 1, 5, 0.0f, false, false, false, nullptr);

    // Built like the draw of a note start, but with another note multiplier and another added
    // constant. Note 60, stamp 5 and the same generator state therefore give a different random
    // value depending on how the note began.
    const uint32_t expected = ((5u - 60u * 0x3d4d51cbu + 0x7f4a7c15u) ^ 0x11111111u) * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ (other->noteState.randomValues[0],
                     static_cast<float> ((static_cast<double> (expected >> 8) / 16777216.0 * 2.0 - 1.0) * 0.5));
    EXPECT_NE (other->noteState.randomValues[0], startRandom);
}

} // namespace
