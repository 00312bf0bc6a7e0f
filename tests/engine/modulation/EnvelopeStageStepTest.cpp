/*
 * Proves that advancing an envelope by many samples in one call gives the same bits as single
 * steps, for linear and curved stages, delay, hold and an attack retimed on the way. Each case
 * edits a common set of parameters; both envelopes then get the same calls at the same sample,
 * with the reference deciding when to release, when to retime and how long the next stretch may
 * be. Closing checks make sure that the note really ended and that enough of it was played in
 * stretches.
 */
#include "engine/modulation/Envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

// stepInsideStage against nextSample: twin envelopes play a note through its
// stages, one taking every stretch inside a timed stage in steps of varying
// length, the other sample by sample; levels and state must agree bit for bit.

namespace
{

using namespace velmor;

struct StageStepCase
{
    const char* label;
    // Changes the common parameters set in the test; a case with an empty body keeps them as they
    // are.
    std::function<void (EnvelopeParameters&)> edit;
    bool retimeInAttack = false; ///< a longer attack half way through it (the curve's origin moves)
};

// The ASSERT macros return from this helper alone, not from the test that calls it. where names
// the case and the sample at which the twins parted.
void expectSameState (const Envelope& a, const Envelope& b, const std::string& where)
{
    ASSERT_EQ (a.stage, b.stage) << where;
    ASSERT_EQ (std::bit_cast<uint32_t> (a.level), std::bit_cast<uint32_t> (b.level)) << where;
    ASSERT_EQ (a.stagePosition, b.stagePosition) << where;
    ASSERT_EQ (a.curveOrigin, b.curveOrigin) << where;
    ASSERT_EQ (std::bit_cast<uint32_t> (a.stageStartLevel), std::bit_cast<uint32_t> (b.stageStartLevel)) << where;
    ASSERT_EQ (a.cycleRestarted, b.cycleRestarted) << where;
}

const std::vector<StageStepCase>& stageStepCases()
{
    static const std::vector<StageStepCase> cases{
        { "linear ADSR", [] (EnvelopeParameters&) {} },
        { "power curves",
          [] (EnvelopeParameters& p)
          {
              p.attackCurve = 0.7f;
              p.decayCurve = -0.5f;
              p.releaseCurve = 0.3f;
          } },
        { "exponential curve law",
          [] (EnvelopeParameters& p)
          {
              // The same curve fields are read under the other law here, with both signs and the
              // extreme of -1 among them.
              p.curveLaw = true;
              p.attackCurve = -0.4f;
              p.decayCurve = 0.9f;
              p.releaseCurve = -1.0f;
          } },
        { "delay and hold",
          [] (EnvelopeParameters& p)
          {
              p.delaySeconds = 0.0013f;
              p.holdSeconds = 0.0021f;
          } },
        { "linear attack retimed half way", [] (EnvelopeParameters&) {}, true },
        { "curved attack retimed half way", [] (EnvelopeParameters& p) { p.attackCurve = -0.6f; }, true },
    };
    return cases;
}

class EnvelopeStageStep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (EnvelopeStageStep, StretchesInsideAStageStepAsSampleBySample)
{
    const auto& c = stageStepCases()[GetParam()];
    EnvelopeParameters p;
    // At 96 kHz these are about 1056 attack, 1632 decay and 2208 release samples. Even with the
    // attack retimed to 1.7 times its length, or with delay and hold added, sustain is reached
    // before sample 6000, where the release becomes due.
    p.attackSeconds = 0.011f;
    p.decaySeconds = 0.017f;
    p.sustainLevel = 0.55f;
    p.releaseSeconds = 0.023f;
    c.edit (p);

    Envelope stepped;
    Envelope reference;
    for (auto* e : { &stepped, &reference })
    {
        e->prepare (96000.0);
        e->setParameters (p);
        e->noteOn (true);
    }

    // Stretch lengths that cross the four-step blocks in every phase.
    const std::vector<int32_t> stretchLengths{ 1, 3, 4, 7, 5, 64, 2, 129, 9 };
    // Advances with each stretch and wraps by modulo, so the list of lengths repeats and meets the
    // stages at shifting positions.
    size_t nextLength = 0;
    // Must hold the longest stretch, which is 129 samples.
    std::vector<float> levels (256);
    int64_t steppedSamples = 0;
    bool released = false;
    bool retimed = false;
    // The header has no increment because the body moves on by n or by 1. The limit of 20000 ends
    // the loop if an envelope never becomes idle; a normal note is over after roughly 8200
    // samples.
    for (int sample = 0; sample < 20000 && !reference.isIdle();)
    {
        const std::string where = std::string (c.label) + ", sample " + std::to_string (sample);
        // Waiting in sustain until after sample 6000 also compares the twins over a long held
        // level.
        if (!released && reference.stage == Envelope::sustain && sample > 6000)
        {
            stepped.noteOff();
            reference.noteOff();
            released = true;
        }
        // A stretch can jump over the exact middle, so this fires at the first check at or past
        // it. retimed keeps it from firing again while the longer attack is still running.
        if (c.retimeInAttack && !retimed && reference.stage == Envelope::attack &&
            reference.stagePosition * 2 >= reference.stageLength)
        {
            auto longer = p;
            longer.attackSeconds *= 1.7f;
            stepped.setParameters (longer);
            reference.setParameters (longer);
            retimed = true;
        }

        // Sustain and idle have no end to count towards, so the remaining length below has a
        // meaning for the other stages only.
        const bool timed = reference.stage != Envelope::sustain && reference.stage != Envelope::idle;
        // The last sample of a stage is left out because it performs the change to the next one.
        // With length 1056 and position 1050 this gives 5, and the sixth sample goes through
        // nextSample.
        const int32_t inside = reference.stageLength - reference.stagePosition - 1;
        if (timed && inside > 0)
        {
            const int32_t n = std::min (stretchLengths[nextLength++ % stretchLengths.size()], inside);
            stepped.stepInsideStage (levels.data(), n);
            for (int32_t i = 0; i < n; ++i)
            {
                const float expected = reference.nextSample();
                ASSERT_EQ (std::bit_cast<uint32_t> (levels[static_cast<size_t> (i)]),
                           std::bit_cast<uint32_t> (expected))
                    << where << ", step " << i << " of " << n;
            }
            sample += n;
            steppedSamples += n;
        }
        else
        {
            // Taken for the last sample of a timed stage and for sustain, where both twins step
            // singly.
            ASSERT_EQ (std::bit_cast<uint32_t> (stepped.nextSample()), std::bit_cast<uint32_t> (reference.nextSample()))
                << where;
            ++sample;
        }
        // Equal levels alone would not show a wrong position or origin until later, so the state
        // is compared after each stretch.
        expectSameState (stepped, reference, where);
    }

    EXPECT_TRUE (released) << c.label;
    EXPECT_TRUE (reference.isIdle()) << c.label << ": the note should have ended";
    // Guards against a pass in which nearly everything went through the single-step branch. The
    // timed stages add up to about 4900 samples, so 2000 leaves ample room.
    EXPECT_GT (steppedSamples, 2000) << c.label << ": the stages should have been stepped in stretches";
    if (c.retimeInAttack)
    {
        EXPECT_TRUE (retimed) << c.label;
    }
}

// The range takes its end from the table, so a new case is picked up without a change here.
INSTANTIATE_TEST_SUITE_P (Cases, EnvelopeStageStep, ::testing::Range<size_t> (0, stageStepCases().size()));

} // namespace
