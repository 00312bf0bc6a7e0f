/*
 * Checks that an envelope whose unread samples are merely counted ends up bit for bit where one
 * stepped sample by sample does. A table gives each case its starting settings and, for some, a
 * later change. runLockstep plays a case on two envelopes that receive the same operations at the
 * same frames, and compares their state after each operation and at the end. The parameterised
 * test repeats this for seven read intervals, and two further tests cover reset and a stage begun
 * directly while samples are still counted.
 */
#include "engine/modulation/Envelope.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace velmor;

/** Every field a sample step or an operation touches, compared bit for bit. */
void expectSameState (const Envelope& a, const Envelope& b, const std::string& where)
{
    EXPECT_EQ (a.stage, b.stage) << where;
    // Bit patterns are compared because == would let 0.0 pass for -0.0 and would fail two
    // identical NaNs.
    EXPECT_EQ (std::bit_cast<uint32_t> (a.level), std::bit_cast<uint32_t> (b.level)) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.stageStartLevel), std::bit_cast<uint32_t> (b.stageStartLevel)) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.stageTarget), std::bit_cast<uint32_t> (b.stageTarget)) << where;
    EXPECT_EQ (a.stagePosition, b.stagePosition) << where;
    EXPECT_EQ (a.stageLength, b.stageLength) << where;
    EXPECT_EQ (a.curveOrigin, b.curveOrigin) << where;
    EXPECT_EQ (a.sustainGlideSteps, b.sustainGlideSteps) << where;
    EXPECT_EQ (a.gate, b.gate) << where;
    EXPECT_EQ (a.loopRelease, b.loopRelease) << where;
    EXPECT_EQ (a.cycleRestarted, b.cycleRestarted) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.timeScale), std::bit_cast<uint32_t> (b.timeScale)) << where;
    EXPECT_EQ (std::bit_cast<uint64_t> (a.sampleRate), std::bit_cast<uint64_t> (b.sampleRate)) << where;
}

EnvelopeParameters shortAdsr()
{
    // At 48 kHz these times come to 96, 144 and 192 samples, so a held note reaches its sustain
    // around frame 240, well before the change at frame 700.
    EnvelopeParameters p;
    p.attackSeconds = 0.002f;
    p.decaySeconds = 0.003f;
    p.sustainLevel = 0.6f;
    p.releaseSeconds = 0.004f;
    return p;
}

struct UnreadCase
{
    const char* label;
    // Adjusts the shortAdsr settings before the note starts.
    std::function<void (EnvelopeParameters&)> edit;
    /** Applied at the change frame (the note is held), then again with the note released. */
    std::function<void (EnvelopeParameters&)> change;
};

const std::vector<UnreadCase>& unreadCases()
{
    static const std::vector<UnreadCase> cases{
        { "linear ADSR", [] (EnvelopeParameters&) {}, {} },
        { "power curves",
          [] (EnvelopeParameters& p)
          {
              p.attackCurve = 0.7f;
              p.decayCurve = -0.5f;
              p.releaseCurve = 0.3f;
          },
          {} },
        { "exponential curve law",
          [] (EnvelopeParameters& p)
          {
              p.curveLaw = true;
              p.attackCurve = -0.8f;
              p.decayCurve = 0.6f;
          },
          {} },
        { "delay and hold",
          [] (EnvelopeParameters& p)
          {
              p.delaySeconds = 0.001f;
              p.holdSeconds = 0.0015f;
          },
          {} },
        { "looping ADSR with loop speed",
          [] (EnvelopeParameters& p)
          {
              p.loop = true;
              p.loopSpeed = 0.4f;
          },
          {} },
        { "looping AD",
          [] (EnvelopeParameters& p)
          {
              p.loop = true;
              p.adMode = true;
          },
          {} },
        { "one-shot AD finishing",
          [] (EnvelopeParameters& p)
          {
              // 96 samples of attack and 48 of decay are over around frame 144, so the note-off
              // and the rate change reach an envelope that has already run out.
              p.adMode = true;
              p.decaySeconds = 0.001f;
          },
          {} },
        { "one-sample stages",
          [] (EnvelopeParameters& p)
          {
              // 0.00002 s is 0.96 of a sample at 48 kHz, and 1.92 samples once the rate doubles at
              // frame 1500.
              p.attackSeconds = 0.00002f;
              p.decaySeconds = 0.00002f;
              p.releaseSeconds = 0.00002f;
              p.loop = true;
          },
          {} },
        { "zero times",
          [] (EnvelopeParameters& p)
          {
              p.attackSeconds = 0.0f;
              p.decaySeconds = 0.0f;
              p.releaseSeconds = 0.0f;
          },
          {} },
        { "sustain moved while sustaining (glide)",
          [] (EnvelopeParameters&) {},
          [] (EnvelopeParameters& p) { p.sustainLevel = 0.2f; } },
        { "times moved mid-stage (re-timed)",
          [] (EnvelopeParameters& p)
          {
              // An attack of 960 samples puts frame 700 inside the attack. The change also cuts
              // the release to 480 samples, so frames 1400 and 1500 both fall inside the release
              // that starts at 1300.
              p.attackSeconds = 0.02f;
              p.releaseSeconds = 0.03f;
          },
          [] (EnvelopeParameters& p)
          {
              p.attackSeconds = 0.005f;
              p.releaseSeconds = 0.01f;
          } },
        { "loop switched on and off",
          [] (EnvelopeParameters&) {},
          [] (EnvelopeParameters& p)
          {
              // The settings carry over from one change to the next, so frame 700 turns the loop
              // on and frame 1400 turns it off again.
              p.loop = !p.loop;
              p.adMode = p.loop;
          } },
    };
    return cases;
}

constexpr double sampleRate = 48000.0;
constexpr int changeFrame = 700;
constexpr int releaseFrame = 1300;
// 100 frames after the note-off, which is inside the 192-sample release of the default times.
constexpr int secondChangeFrame = 1400;
constexpr int rateChangeFrame = 1500;
constexpr int totalFrames = 2600;

/** One run: the reference steps every frame, the counted envelope reads only
    every readEvery-th frame (skipping the others), and both receive the same
    operations; the counted one catches up at the bound as its owner does. */
void runLockstep (const UnreadCase& c, int readEvery, const std::string& where)
{
    EnvelopeParameters settings = shortAdsr();
    c.edit (settings);

    Envelope reference;
    Envelope counted;
    for (auto* e : { &reference, &counted })
    {
        e->prepare (sampleRate);
        e->setParameters (settings);
        e->noteOn (true);
    }

    for (int frame = 0; frame < totalFrames; ++frame)
    {
        // The counted envelope is not caught up before an operation, so the operation itself has
        // to account for the samples counted so far. With reads every 1000 frames, the change at
        // frame 700 meets an envelope last read at frame 0.
        const auto operate = [&] (const std::function<void (Envelope&)>& op)
        {
            op (reference);
            op (counted);
            expectSameState (counted, reference, where + ", operation at frame " + std::to_string (frame));
        };
        // An empty std::function tests false and would throw if called, so cases without a change
        // skip this.
        if (c.change && (frame == changeFrame || frame == secondChangeFrame))
        {
            c.change (settings);
            operate ([&] (Envelope& e) { e.setParameters (settings); });
        }
        if (frame == releaseFrame)
            operate ([] (Envelope& e) { e.noteOff(); });
        if (frame == rateChangeFrame)
            operate ([] (Envelope& e) { e.prepare (2.0 * sampleRate); });

        const float expected = reference.nextSample();
        // Frame 0 is read at every interval. An interval of 1000 also reads frames 1000 and 2000,
        // while totalFrames reads nothing more.
        if (frame % readEvery == 0)
        {
            // A failure here leaves runLockstep but not the test, which goes on to the next
            // interval.
            ASSERT_EQ (std::bit_cast<uint32_t> (counted.nextSample()), std::bit_cast<uint32_t> (expected))
                << where << ", frame " << frame;
        }
        else
        {
            counted.skipUnread();
            // Keeping the count within maxSkippedSamples is up to the code that counts, so the
            // loop catches up as soon as the bound is reached.
            if (counted.skippedSamples >= Envelope::maxSkippedSamples)
                counted.catchUp();
        }
    }
    // Unless each frame is read, the run ends with samples still counted. At an interval of 17 the
    // last read is frame 2584, which leaves 15 samples to step before the states can match.
    counted.catchUp();
    expectSameState (counted, reference, where + ", end");
}

class EnvelopeUnread : public ::testing::TestWithParam<size_t>
{
};

// Counted samples step exactly as nextSample steps them, whatever the stage
// they fall in, and every operation sees the state every sample would have left.
TEST_P (EnvelopeUnread, CountedSamplesMatchEverySampleStepped)
{
    const auto& c = unreadCases()[GetParam()];
    for (const int readEvery : { 1, 2, 3, 17, 100, 1000, totalFrames })
        runLockstep (c, readEvery, std::string (c.label) + ", read every " + std::to_string (readEvery));
}

// The upper bound has to equal the number of entries in unreadCases: a smaller one leaves cases
// out, a larger one indexes past the end.
INSTANTIATE_TEST_SUITE_P (Contours, EnvelopeUnread, ::testing::Range<size_t> (0, 12));

TEST (EnvelopeUnreadCounts, ResetDropsTheCountedSamples)
{
    Envelope envelope;
    envelope.prepare (sampleRate);
    envelope.setParameters (shortAdsr());
    envelope.noteOn (true);
    // 40 samples lie within the 96-sample attack, so the note is still rising when reset arrives.
    for (int i = 0; i < 40; ++i)
        envelope.skipUnread();

    envelope.reset();
    EXPECT_EQ (envelope.skippedSamples, 0u);
    EXPECT_TRUE (envelope.isIdle());
    EXPECT_EQ (envelope.nextSample(), 0.0f);
}

TEST (EnvelopeUnreadCounts, AStageBeganFromOutsideStartsAfterTheCountedSamples)
{
    // The note-start code begins stages directly; the counted samples belong before it.
    Envelope reference;
    Envelope counted;
    for (auto* e : { &reference, &counted })
    {
        e->prepare (sampleRate);
        e->setParameters (shortAdsr());
        e->noteOn (true);
    }
    for (int i = 0; i < 50; ++i)
    {
        // The value is dropped; the call is there to step the state.
        reference.nextSample();
        counted.skipUnread();
    }
    reference.beginStage (Envelope::release, 0.01f, 0.0f);
    // The 50 counted samples belong to the attack. Stepped after this call they would advance the
    // release instead, and the states would no longer match.
    counted.beginStage (Envelope::release, 0.01f, 0.0f);
    expectSameState (counted, reference, "after beginStage");
}

} // namespace
