#include "engine/modulation/SceneState.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Envelope;
using velmor::Voice;

constexpr double hostRate = 48000.0;
constexpr double noGlide = -1.0;
constexpr float lfoHz = 10.0f; ///< one cycle every 4800 samples
constexpr int cycleSamples = static_cast<int> (hostRate / lfoHz);
constexpr int slack = 4; ///< samples of lag from the frame-rate phase reads

/** A voice whose ENV 2 (and 3) can wait for triggers: short attack, full
    sustain and a short release, so that each start and each gate close shows
    as a stage change. */
class VoiceEnvelopeTrigger : public testing::Test
{
protected:
    void SetUp() override
    {
        auto& b = snapshot->synth;
        b.sourceSwitches.sourceEnabled[0] = true;
        b.lfoBlock.lfos[0].rateHz = lfoHz;
        for (int n = 2; n <= 3; ++n)
        {
            auto& env = b.envelopeBlock.envelope (n);
            env.attackSeconds = 0.001f;
            env.decaySeconds = 0.5f;
            env.sustain = 1.0f;
            env.releaseSeconds = 0.001f;
        }
        // A long amplitude release keeps the voice sounding.
        b.noteHandling.ampEnvelope.sustain = 1.0f;
    }

    void start (int note = 60)
    {
        voice->applyParameters (*snapshot);
        voice->prepare (hostRate, {});
        voice->applyParameters (*snapshot);
        voice->startNote (note, 0.8f, 1, ++stamp, noGlide, 0.0f, false, nullptr);
    }

    int32_t stageOf (int envelopeIndex)
    {
        auto& envelope = voice->envelopes[static_cast<size_t> (envelopeIndex)];
        envelope.catchUp();
        return envelope.stage;
    }

    /** Renders samples and records the sample indices at which the envelope
        entered its attack stage and its release stage. */
    void render (int samples, int envelopeIndex)
    {
        int32_t previous = stageOf (envelopeIndex);
        for (int n = 0; n < samples; ++n, ++rendered)
        {
            float left = 0.0f;
            float right = 0.0f;
            voice->renderSample (left, right, false, false, 0);
            const int32_t stage = stageOf (envelopeIndex);
            if (stage != previous && stage == Envelope::attack)
                starts.push_back (rendered);
            if (stage != previous && stage == Envelope::release)
                releases.push_back (rendered);
            previous = stage;
        }
    }

    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    uint64_t stamp = 0;
    int rendered = 0;
    std::vector<int> starts;
    std::vector<int> releases;
};

//==============================================================================
TEST_F (VoiceEnvelopeTrigger, NoteTriggerStartsWithTheNote)
{
    start();
    EXPECT_EQ (stageOf (1), Envelope::attack);
}

TEST_F (VoiceEnvelopeTrigger, LfoCycleRestartsAtEachWrapAndTheGateReleasesAQuarterCycleLater)
{
    snapshot->synth.contours.triggerSource[0] = 1; // LFO 1 cycle
    snapshot->synth.contours.cycleGate[0] = 0.25f;
    start();
    EXPECT_EQ (stageOf (1), Envelope::idle) << "a cycle-triggered envelope waits for its first wrap";

    render (3 * cycleSamples + cycleSamples / 2, 1);

    ASSERT_EQ (starts.size(), 3u);
    ASSERT_EQ (releases.size(), 3u);
    for (size_t k = 0; k < starts.size(); ++k)
    {
        const int wrap = static_cast<int> (k + 1) * cycleSamples;
        EXPECT_NEAR (starts[k], wrap, slack) << "start " << k;
        EXPECT_NEAR (releases[k] - starts[k], cycleSamples / 4, slack) << "gate " << k;
    }
}

TEST_F (VoiceEnvelopeTrigger, WithoutAGateTheEnvelopeHoldsUntilTheNextWrap)
{
    snapshot->synth.contours.triggerSource[0] = 1;
    snapshot->synth.contours.cycleGate[0] = std::numeric_limits<float>::quiet_NaN(); // no gate
    start();
    render (2 * cycleSamples + cycleSamples / 2, 1);

    EXPECT_EQ (starts.size(), 2u);
    EXPECT_TRUE (releases.empty());
}

TEST_F (VoiceEnvelopeTrigger, MsegCycleReadsTheMsegTime)
{
    auto& b = snapshot->synth;
    b.contours.triggerSource[0] = 5; // MSEG 1 cycle
    b.msegs[0].mode = 1;             // loop
    b.msegs[0].rateMode = 0;
    b.msegs[0].durationSeconds = 0.05f; // 2400 samples a cycle
    start();
    render (3 * 2400 + 1200, 1);

    ASSERT_EQ (starts.size(), 3u);
    EXPECT_NEAR (starts[0], 2400, slack);
    EXPECT_NEAR (starts[2] - starts[1], 2400, slack);
}

TEST_F (VoiceEnvelopeTrigger, GrainTriggerRestartsWithEveryCycleOfTheFirstUnit)
{
    snapshot->synth.contours.grainTrigger[1] = 1; // ENV 3 on OSC A's cycles
    start (45);                                   // 110 Hz
    EXPECT_EQ (stageOf (2), Envelope::idle);

    render (cycleSamples, 2);

    // 110 cycles a second for a tenth of a second; the first cycle only sets the count.
    EXPECT_GE (starts.size(), 10u);
    EXPECT_LE (starts.size(), 11u);
    ASSERT_GE (starts.size(), 2u);
    EXPECT_NEAR (starts[1] - starts[0], hostRate / 110.0, 2.0);
}

TEST_F (VoiceEnvelopeTrigger, RetriggeringLegatoLeavesATriggeredEnvelopeAlone)
{
    snapshot->synth.contours.triggerSource[0] = 1;
    snapshot->synth.contours.cycleGate[0] = 0.5f;
    start();
    render (cycleSamples + cycleSamples / 8, 1);
    ASSERT_EQ (starts.size(), 1u);
    const float level = voice->envelopes[1].level;

    voice->startLegatoNote (64, 0.8f, 1, ++stamp, 0.0f, true, false, false, nullptr);
    EXPECT_NE (stageOf (1), Envelope::idle);
    EXPECT_EQ (voice->envelopes[1].level, level) << "the legato change neither restarts nor idles it";

    // The trigger state survives: the gate still closes half a cycle after the start.
    render (cycleSamples / 2, 1);
    ASSERT_EQ (releases.size(), 1u);
    EXPECT_NEAR (releases[0] - starts[0], cycleSamples / 2, slack);
}

TEST_F (VoiceEnvelopeTrigger, NoteStartClearsTheTriggerState)
{
    snapshot->synth.contours.triggerSource[0] = 1;
    snapshot->synth.contours.cycleGate[0] = 0.25f;
    start();
    render (cycleSamples + 10, 1);
    ASSERT_EQ (starts.size(), 1u);

    start (62);
    EXPECT_EQ (stageOf (1), Envelope::idle);
    EXPECT_FALSE (voice->envelopeTriggers[0].armed);
    EXPECT_FALSE (voice->envelopeTriggers[0].gateOpen);

    starts.clear();
    render (cycleSamples - 100, 1);
    EXPECT_TRUE (starts.empty()) << "the restarted LFO wraps one cycle after the new note";
}

} // namespace

namespace
{

/** ENV 5 in "Audio Follow" mode reads the follower's output instead of its level. */
float env5SourceAfterRender (bool followerOn, float& followerOutput, float& envelopeLevel)
{
    auto voice = std::make_unique<Voice>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    auto& b = snapshot->synth;
    b.sourceSwitches.sourceEnabled[0] = true;
    b.contours.followers[0].enabled = followerOn;
    b.contours.followers[0].input = 0;
    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->applyParameters (*snapshot);
    voice->startNote (57, 1.0f, 1, 1, noGlide, 0.0f, false, nullptr);

    constexpr int samples = 2400;
    for (int n = 0; n < samples; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        // The last sample publishes: every source is evaluated in its frames.
        voice->renderSample (left, right, n == samples - 1, false, 0);
    }
    followerOutput = voice->envelopeFollowers[0].running;
    envelopeLevel = voice->envelopes[4].level;
    return voice->control.sources.env5to8[0];
}

TEST (VoiceEnvelopeFollowerSource, AudioFollowGivesTheFollowerOutput)
{
    float follower = 0.0f;
    float level = 0.0f;
    const float followed = env5SourceAfterRender (true, follower, level);
    ASSERT_GT (follower, 0.01f) << "the sounding note drives the follower";
    EXPECT_NEAR (followed, follower, 0.02f * follower);
    EXPECT_GT (std::abs (followed - level), 0.01f) << "not the envelope's level";

    const float plain = env5SourceAfterRender (false, follower, level);
    EXPECT_FLOAT_EQ (plain, level);
}

} // namespace

namespace
{

/** The custom XY lanes of a voice come from the bound scene at the voice's
    own vector position, at the control rate. */
TEST (VoiceCustomLanes, FollowTheSceneAtTheVoicePositionWhenTheCountdownIsDue)
{
    velmor::SceneState scene;
    scene.setup.customLanesActive = true;
    scene.setup.selectedDepth = 1.0f;
    scene.vectorX = 0.25f;
    scene.vectorY = 0.75f;
    scene.setup.customEntries[0].lane = 1;
    scene.setup.customEntries[0].corners = { 1.0f, 0.0f, 0.0f, 0.0f };
    scene.setup.customEntries[2].lane = 3;
    scene.setup.customEntries[2].corners = { 0.0f, 1.0f, 1.0f, 0.0f };

    auto voice = std::make_unique<Voice>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->applyParameters (*snapshot);
    voice->startNote (60, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

    // Unbound: the lanes are 0.
    voice->controlCountdown = 0;
    voice->evaluateModulationSources();
    for (const float lane : voice->control.sources.customXy)
        EXPECT_EQ (lane, 0.0f);

    voice->laneScene = &scene;
    std::array<float, velmor::SceneSetup::entryCount> expected{};
    scene.evaluateTargets (0.0f, 0.0f, expected);
    ASSERT_NE (expected[0], 0.0f);
    voice->evaluateModulationSources();
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_FLOAT_EQ (voice->control.sources.customXy[k], expected[k]) << "lane " << k;

    // Between control updates the lanes keep their values.
    scene.vectorX = 0.9f;
    voice->controlCountdown = 5;
    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->control.sources.customXy[0], expected[0]);

    // A route to the voice's vector X moves the position the lanes are read at.
    voice->controlCountdown = 1;
    voice->frame.offsets[static_cast<size_t> (velmor::SourceOffsetEntries::vectorX)] = -0.5f;
    std::array<float, velmor::SceneSetup::entryCount> moved{};
    scene.evaluateTargets (-0.5f, 0.0f, moved);
    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->control.sources.customXy[2], moved[2]);
}

} // namespace
