/*
 * Checks the verdict of restsUnread(), which tells whether an envelope can be left alone without
 * anyone reading it. A table of cases brings a prepared envelope into a given state and says
 * whether it should rest there. For a resting one, the test then steps a copy and compares it with
 * the original, and checks that samples merely counted with skipUnread can be dropped or caught up
 * with the same outcome. The table is addressed by index, so its length and the range at the end
 * belong together.
 */
#include "engine/modulation/Envelope.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

namespace
{

using velmor::Envelope;
using velmor::EnvelopeParameters;

/** Every field a sample step may touch, bit for bit. */
bool sameState (const Envelope& a, const Envelope& b)
{
    // Floats are compared by their bits because == would accept 0.0 against -0.0 and would reject
    // a NaN against itself. skippedSamples takes part too, so a count left pending makes two
    // envelopes differ.
    return a.stage == b.stage && std::bit_cast<uint32_t> (a.level) == std::bit_cast<uint32_t> (b.level) &&
           std::bit_cast<uint32_t> (a.stageStartLevel) == std::bit_cast<uint32_t> (b.stageStartLevel) &&
           std::bit_cast<uint32_t> (a.stageTarget) == std::bit_cast<uint32_t> (b.stageTarget) &&
           a.stagePosition == b.stagePosition && a.stageLength == b.stageLength && a.curveOrigin == b.curveOrigin &&
           a.sustainGlideSteps == b.sustainGlideSteps && a.gate == b.gate && a.loopRelease == b.loopRelease &&
           a.cycleRestarted == b.cycleRestarted && a.skippedSamples == b.skippedSamples;
}

struct RestCase
{
    const char* label;
    std::function<void (Envelope&)> reach; ///< brings a prepared envelope into the state
    // The answer expected from restsUnread() once reach has run.
    bool rests;
};

// At the 44.1 kHz used below the attack takes about 44 samples, the decay 88 and the release 132.
// The step counts in the cases are chosen against these lengths, so changing a time here can move
// a case into another stage.
EnvelopeParameters shortContour()
{
    EnvelopeParameters p;
    p.attackSeconds = 0.001f;
    p.decaySeconds = 0.002f;
    p.sustainLevel = 0.4f;
    p.releaseSeconds = 0.003f;
    return p;
}

void steps (Envelope& e, int count)
{
    for (int k = 0; k < count; ++k)
        e.nextSample();
}

// The table is a function-local static, built on the first call, so the reference returned stays
// valid for the whole run.
const std::vector<RestCase>& restCases()
{
    static const std::vector<RestCase> cases{
        { "idle from the start", [] (Envelope&) {}, true },
        { "settled sustain",
          [] (Envelope& e)
          {
              e.noteOn (true);
              // 400 steps are well past the 132 or so that attack and decay take together, so the
              // level has settled.
              steps (e, 400);
          },
          true },
        { "idle after the release",
          [] (Envelope& e)
          {
              e.noteOn (true);
              steps (e, 400);
              e.noteOff();
              steps (e, 400);
          },
          true },
        { "attack", [] (Envelope& e) { e.noteOn (true); }, false },
        { "decay",
          [] (Envelope& e)
          {
              e.noteOn (true);
              // Step 60 falls between the end of the attack near 44 and the end of the decay near
              // 132.
              steps (e, 60);
          },
          false },
        { "release",
          [] (Envelope& e)
          {
              e.noteOn (true);
              steps (e, 400);
              e.noteOff();
              // Ten of about 132 release samples, so the level is still falling.
              steps (e, 10);
          },
          false },
        { "sustain gliding to a new level",
          [] (Envelope& e)
          {
              e.noteOn (true);
              steps (e, 400);
              auto p = shortContour();
              p.sustainLevel = 0.8f;
              e.setParameters (p);
              // Three steps are too few to finish the glide from 0.4 to 0.8, so the level is still
              // on its way although the stage is already sustain.
              steps (e, 3);
          },
          false },
        { "sustain after a glide that ended off its level",
          [] (Envelope& e)
          {
              e.noteOn (true);
              steps (e, 400);
              // This is the float next below 0.4f. Being in sustain and very close is not enough;
              // resting asks for the exact level.
              e.level = 0.39999998f; // as a glide's last division may leave it
          },
          false },
        { "looping sustain",
          [] (Envelope& e)
          {
              auto p = shortContour();
              p.loop = true;
              e.setParameters (p);
              e.noteOn (true);
              // 137 steps take it beyond one attack and decay, to where an envelope without loop
              // would have settled.
              steps (e, 137);
          },
          false },
        { "a delay",
          [] (Envelope& e)
          {
              auto p = shortContour();
              p.delaySeconds = 0.01f;
              e.setParameters (p);
              // The level stands still at zero during the delay, but the stage position is
              // counting, so this silence is not rest.
              e.noteOn (true);
          },
          false },
        { "idle with the restart flag set", [] (Envelope& e) { e.cycleRestarted = true; }, false },
    };
    return cases;
}

class EnvelopeRest : public ::testing::TestWithParam<size_t>
{
};

// The verdict holds exactly: an envelope that rests is left as it is by any
// number of steps, counted or not; the cases that do not rest are told apart.
TEST_P (EnvelopeRest, ARestingEnvelopeStaysAsItIs)
{
    const auto& c = restCases()[GetParam()];
    Envelope envelope;
    envelope.prepare (44100.0);
    envelope.setParameters (shortContour());
    // Runs after the common setup, so a case that calls setParameters itself replaces the short
    // contour.
    c.reach (envelope);

    ASSERT_EQ (envelope.restsUnread(), c.rests) << c.label;
    if (!c.rests)
        return;

    auto stepped = envelope;
    steps (stepped, 50);
    EXPECT_TRUE (sameState (stepped, envelope)) << c.label << ": stepping moved a resting envelope";

    // Counted samples of a resting envelope change nothing: dropping them is catching up.
    auto counted = envelope;
    // With 37 samples pending the envelope must still report rest, otherwise a second skip could
    // not follow the first.
    counted.skipUnread (37);
    EXPECT_TRUE (counted.restsUnread()) << c.label;
    // Copied before the count is dropped, so both ways of settling start from the same 37 pending
    // samples. The comparison with the untouched envelope further down also requires the count to
    // be back at its starting value.
    auto caughtUp = counted;
    caughtUp.catchUp();
    counted.dropRestingCount();
    EXPECT_TRUE (sameState (counted, caughtUp)) << c.label;
    EXPECT_TRUE (sameState (counted, envelope)) << c.label;
}

// The end of the range is exclusive and equals the number of entries in restCases(). A case added
// there is not run until this number is raised.
INSTANTIATE_TEST_SUITE_P (States, EnvelopeRest, ::testing::Range<size_t> (0, 11));

} // namespace
