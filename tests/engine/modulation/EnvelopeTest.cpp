/*
 * Pins down the envelope's timing and levels, sample by sample, through its public state. Many
 * tests prepare it at 1000 Hz, where a millisecond is one sample and stage lengths can be read
 * straight from the parameters; those that skip prepare rely on the default rate. The usual order
 * is prepare, setParameters, noteOn, then nextSample, with setParameters called again while a note
 * is running to check how a change is taken up. A table of curve laws compares the attack with
 * closed formulas.
 */
#include "engine/modulation/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;

// Sets just the four main values; curves, delay, loop and mode flags keep their defaults, which
// the tests then override one at a time.
EnvelopeParameters linearParameters (float attack, float decay, float sustain, float release)
{
    EnvelopeParameters p;
    p.attackSeconds = attack;
    p.decaySeconds = decay;
    p.sustainLevel = sustain;
    p.releaseSeconds = release;
    return p;
}

// The step that causes the change is included, so a call made at position 5 of a 10-sample stage
// returns 5. The cap stops the loop for stages such as sustain that do not end by themselves.
int samplesUntilStageChanges (Envelope& envelope)
{
    const int32_t stage = envelope.stage;
    int samples = 0;
    while (envelope.stage == stage && samples < 10000000)
    {
        envelope.nextSample();
        ++samples;
    }
    return samples;
}

TEST (Envelope, DefaultAttackAndDecayLengths)
{
    // Neither prepare nor setParameters is called, so this covers a default-constructed envelope.
    // 441 and 6615 samples are 10 ms and 150 ms at 44.1 kHz.
    Envelope envelope;
    envelope.noteOn (true);
    ASSERT_EQ (envelope.stage, Envelope::attack);
    EXPECT_EQ (envelope.stageLength, 441);

    float level = 0.0f;
    for (int i = 0; i < 441; ++i)
        level = envelope.nextSample();
    // Compared exactly: the last step of a stage has to land on its target, with no rounding left
    // over from the steps before.
    EXPECT_EQ (level, 1.0f);
    ASSERT_EQ (envelope.stage, Envelope::decay);
    EXPECT_EQ (envelope.stageLength, 6615);

    for (int i = 0; i < 6615; ++i)
        level = envelope.nextSample();
    EXPECT_EQ (level, 0.75f);
    EXPECT_EQ (envelope.stage, Envelope::sustain);
}

TEST (Envelope, LinearStageMovesByAnEqualStep)
{
    Envelope envelope;
    envelope.prepare (1000.0);
    envelope.setParameters (linearParameters (0.01f, 0.1f, 0.5f, 0.1f));
    envelope.noteOn (true);

    // The attack lasts 10 samples, and the first one already returns 0.1 rather than 0, so the
    // tenth reaches 1.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR (envelope.nextSample(), i / 10.0f, 1.0e-6f) << i;
}

TEST (Envelope, DelayEndsOneSampleBeforeTheFirstRise)
{
    Envelope envelope;
    envelope.prepare (1000.0);
    auto p = linearParameters (0.01f, 0.1f, 0.5f, 0.1f);
    p.delaySeconds = 0.005f;
    envelope.setParameters (p);
    envelope.noteOn (true);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (envelope.nextSample(), 0.0f) << i;
    // The fifth sample still returns 0 but already switches the stage, so the sixth is the first
    // to rise.
    EXPECT_EQ (envelope.stage, Envelope::attack);
    EXPECT_NEAR (envelope.nextSample(), 0.1f, 1.0e-6f);
}

TEST (Envelope, ZeroAttackAndHoldJumpToOneAndDecayAtOnce)
{
    Envelope envelope;
    envelope.setParameters (linearParameters (0.0f, 0.1f, 0.5f, 0.1f));
    envelope.noteOn (true);
    // Read without any nextSample in between: stages of zero length are passed inside noteOn
    // itself.
    EXPECT_EQ (envelope.level, 1.0f);
    EXPECT_EQ (envelope.stage, Envelope::decay);
    EXPECT_EQ (envelope.stageStartLevel, 1.0f);
}

TEST (Envelope, NoteOnDuringReleaseRestartsFromZeroOrFromTheLevel)
{
    for (const bool fromZero : { true, false })
    {
        Envelope envelope;
        envelope.noteOn (true);
        // 10000 samples are more than the 441 + 6615 of attack and decay, so the release starts
        // from the settled sustain level.
        for (int i = 0; i < 10000; ++i)
            envelope.nextSample();
        envelope.noteOff();
        for (int i = 0; i < 2000; ++i)
            envelope.nextSample();
        const float releasing = envelope.level;
        ASSERT_GT (releasing, 0.0f);

        envelope.noteOn (fromZero);
        EXPECT_EQ (envelope.stage, Envelope::attack);
        // The start level of the new attack tells the two modes apart: true begins again at 0,
        // false goes on from where the release had got to, which avoids a jump.
        EXPECT_EQ (envelope.stageStartLevel, fromZero ? 0.0f : releasing) << fromZero;
    }
}

TEST (Envelope, AdModeRunsToItsEndAndLoopTurnsIntoADecay)
{
    Envelope envelope;
    envelope.prepare (1000.0);
    auto p = linearParameters (0.01f, 0.02f, 0.5f, 0.1f);
    p.adMode = true;
    envelope.setParameters (p);
    envelope.noteOn (true);
    for (int i = 0; i < 5; ++i)
        envelope.nextSample();

    // In this mode noteOff must change neither level nor stage; the note plays out its 5 remaining
    // attack samples and then its 20 decay samples, and ends in idle without a sustain.
    const float level = envelope.level;
    envelope.noteOff();
    EXPECT_EQ (envelope.level, level);
    EXPECT_EQ (envelope.stage, Envelope::attack);
    EXPECT_EQ (samplesUntilStageChanges (envelope), 5);
    EXPECT_EQ (samplesUntilStageChanges (envelope), 20);
    EXPECT_EQ (envelope.stage, Envelope::idle);

    p.loop = true;
    Envelope looping;
    looping.prepare (1000.0);
    looping.setParameters (p);
    looping.noteOn (true);
    // 100 samples are over three times the 30 of one attack and decay, so an envelope that did not
    // loop would be idle by now.
    for (int i = 0; i < 100; ++i)
        looping.nextSample();
    ASSERT_NE (looping.stage, Envelope::idle);
    looping.noteOff();
    // Releasing a looping envelope ends the cycle with a decay to zero, so the sound fades instead
    // of stopping at once.
    EXPECT_EQ (looping.stage, Envelope::decay);
    EXPECT_EQ (looping.stageTarget, 0.0f);
}

TEST (Envelope, LoopMarksTheRestartForExactlyOneSample)
{
    Envelope envelope;
    envelope.prepare (1000.0);
    auto p = linearParameters (0.01f, 0.01f, 0.5f, 0.01f);
    p.loop = true;
    envelope.setParameters (p);
    envelope.noteOn (true);

    int restarts = 0;
    int previousRestart = -1;
    for (int i = 0; i < 200; ++i)
    {
        envelope.nextSample();
        if (envelope.cycleRestarted)
        {
            // Two restarts on neighbouring samples would mean that the flag had not been cleared
            // by the step after it was set.
            EXPECT_NE (previousRestart, i - 1);
            previousRestart = i;
            ++restarts;
            EXPECT_EQ (envelope.stage, Envelope::attack);
        }
    }
    // Even if a cycle ran through three stages of 10 samples, 200 samples would hold six of them,
    // so five is a cautious lower bound.
    EXPECT_GE (restarts, 5);
}

TEST (Envelope, LoopSpeedQuartersTheStagesOnlyWhenLooping)
{
    auto p = linearParameters (0.4f, 0.1f, 0.5f, 0.1f);
    p.loopSpeed = 1.0f;

    Envelope looping;
    looping.prepare (1000.0);
    p.loop = true;
    looping.setParameters (p);
    looping.noteOn (true);
    // Full loop speed divides the 400-sample attack by four. The same loopSpeed without loop,
    // checked below, must leave it at 400.
    EXPECT_EQ (looping.stageLength, 100);

    Envelope plain;
    plain.prepare (1000.0);
    p.loop = false;
    plain.setParameters (p);
    plain.noteOn (true);
    EXPECT_EQ (plain.stageLength, 400);
}

TEST (Envelope, RaisingTheAttackMidwayKeepsTheLevelContinuous)
{
    Envelope envelope;
    envelope.prepare (1000.0);
    auto p = linearParameters (0.1f, 0.1f, 0.5f, 0.1f);
    envelope.setParameters (p);
    envelope.noteOn (true);
    for (int i = 0; i < 50; ++i)
        envelope.nextSample();
    const float halfway = envelope.level;

    p.attackSeconds = 0.2f;
    envelope.setParameters (p);
    // The length doubles from 100 to 200, and the position is scaled with it from 50 to 100, so
    // the stage remains half done while the level stays where it was.
    EXPECT_EQ (envelope.stageLength, 200);
    EXPECT_EQ (envelope.stagePosition, 100);
    EXPECT_EQ (envelope.level, halfway);

    const float next = envelope.nextSample();
    // The rest of the way, about 0.5, is spread over the 100 samples left, so the slope drops from
    // 0.01 to about 0.005 a sample.
    EXPECT_NEAR (next - halfway, (1.0f - halfway) / 100.0f, 1.0e-6f);
}

TEST (Envelope, SustainChangeGlidesAndAdModeDecaysFromSustain)
{
    Envelope envelope;
    auto p = linearParameters (0.001f, 0.001f, 0.5f, 0.1f);
    envelope.setParameters (p);
    envelope.noteOn (true);
    // Attack and decay take about 44 samples each at the default rate, so 200 are enough to settle
    // at 0.5 before the change.
    for (int i = 0; i < 200; ++i)
        envelope.nextSample();
    ASSERT_EQ (envelope.stage, Envelope::sustain);

    p.sustainLevel = 0.8f;
    envelope.setParameters (p);
    // The glide lasts 5 ms: 220.5 samples at 44.1 kHz, cut to 220, and 240 at 48 kHz as checked
    // below. After 219 steps the level is still short of 0.8 and the next one reaches it.
    EXPECT_EQ (envelope.sustainGlideSteps, 220);
    for (int i = 0; i < 219; ++i)
        envelope.nextSample();
    EXPECT_LT (envelope.level, 0.8f);
    EXPECT_FLOAT_EQ (envelope.nextSample(), 0.8f);

    Envelope at48k;
    at48k.prepare (48000.0);
    at48k.setParameters (linearParameters (0.001f, 0.001f, 0.5f, 0.1f));
    at48k.noteOn (true);
    for (int i = 0; i < 200; ++i)
        at48k.nextSample();
    at48k.setParameters (p);
    EXPECT_EQ (at48k.sustainGlideSteps, 240);

    // Switching the mode on during sustain cannot leave the note hanging there, so it moves into a
    // decay towards zero.
    p.adMode = true;
    envelope.setParameters (p);
    EXPECT_EQ (envelope.stage, Envelope::decay);
    EXPECT_EQ (envelope.stageTarget, 0.0f);
}

TEST (Envelope, ZeroReleaseSilencesAtOnce)
{
    Envelope envelope;
    envelope.setParameters (linearParameters (0.01f, 0.1f, 0.5f, 0.0f));
    envelope.noteOn (true);
    // One attack sample lifts the level above zero, so the check after noteOff shows that it was
    // really cleared. No further nextSample is needed for that.
    envelope.nextSample();
    envelope.noteOff();
    EXPECT_EQ (envelope.stage, Envelope::idle);
    EXPECT_EQ (envelope.level, 0.0f);
    envelope.noteOff(); // a second noteOff does nothing
    EXPECT_EQ (envelope.stage, Envelope::idle);
}

struct CurveCase
{
    const char* label;
    bool curveLaw;
    float curve;
    // Maps the elapsed fraction of the attack, 0 to 1, to the expected level. It is a plain
    // function pointer, so the lambdas given for it cannot capture anything.
    double (*law) (double t);
};

class EnvelopeCurve : public testing::TestWithParam<CurveCase>
{
};

TEST_P (EnvelopeCurve, AttackFollowsItsLaw)
{
    const auto& c = GetParam();
    Envelope envelope;
    envelope.prepare (1000.0);
    auto p = linearParameters (0.1f, 0.1f, 0.5f, 0.1f);
    p.attackCurve = c.curve;
    p.curveLaw = c.curveLaw;
    envelope.setParameters (p);
    envelope.noteOn (true);

    // With a 100-sample attack, call i is compared with the law at i / 100. The loop stops at 99,
    // so the final landing on 1 is left to the tests above. The tolerance allows for float results
    // against double formulas.
    for (int i = 1; i < 100; ++i)
        ASSERT_NEAR (envelope.nextSample(), c.law (i / 100.0), 2.0e-6) << i;
}

// At half way the laws lie far apart: about 0.0067 for the exponential, 0.0156 for the positive
// power and 0.9844 for the negative one. A curve of 0.000005 must count as linear. The labels
// become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Laws,
    EnvelopeCurve,
    testing::Values (
        CurveCase{ "exponential", true, 1.0f, [] (double t) { return std::expm1 (10.0 * t) / std::expm1 (10.0); } },
        CurveCase{ "powerPositive", false, 1.0f, [] (double t) { return std::pow (t, 6.0); } },
        CurveCase{ "powerNegative", false, -1.0f, [] (double t) { return 1.0 - std::pow (1.0 - t, 6.0); } },
        CurveCase{ "linear", false, 0.000005f, [] (double t) { return t; } }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Envelope, TimesAreLimitedUnlessLongTimesIsSet)
{
    Envelope envelope;
    auto p = linearParameters (100.0f, 1000.0f, 0.5f, 100.0f);
    p.delaySeconds = 100.0f;
    envelope.setParameters (p);
    // Requests of 100 s are cut to 60 s here, delay included.
    EXPECT_EQ (envelope.attackSeconds, 60.0f);
    EXPECT_EQ (envelope.releaseSeconds, 60.0f);
    EXPECT_EQ (envelope.delaySeconds, 60.0f);

    p.longTimes = true;
    envelope.setParameters (p);
    EXPECT_EQ (envelope.attackSeconds, 100.0f);
    // With longTimes the attack keeps its 100 s and the decay is limited at 768 s, while the delay
    // remains bound to 60 s.
    EXPECT_EQ (envelope.decaySeconds, 768.0f);
    EXPECT_EQ (envelope.delaySeconds, 60.0f);

    // A value that is not a number is passed over: the attack keeps the 100 s accepted by the
    // previous call.
    p.attackSeconds = std::nanf ("");
    envelope.setParameters (p);
    EXPECT_EQ (envelope.attackSeconds, 100.0f);
}

} // namespace
