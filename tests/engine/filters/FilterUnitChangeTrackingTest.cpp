/*
 * Runs pairs of ladder channels through a 500-frame mono passage, once with skipsSilentSample and
 * followsLadderTwin standing in for samples and once with processSample alone. A table supplies
 * one edit per run, and the edit goes to the same side of both pairs just before the same frame.
 * The two smaller tests question the verdict methods directly: when a rest ends, and whether a
 * twin verdict holds for another leader. Direct writes to a channel's state are followed by
 * markChanged, while setters, reset and processSample are called without it.
 */
#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>

// The voice stage's shortcuts (rest on silence, twin channels) reuse their
// last verdict until a channel is written. A change made in the middle of a
// note must be heard exactly as if every sample had been run in full: a pair
// driven through the shortcuts is compared bit for bit with a pair whose
// channels always run their own sample.

namespace
{

using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;
constexpr float drive = 2.0f;
constexpr int driveStyle = 2;
constexpr int ladderModel = 1;
constexpr int highPassMode = 1;
constexpr int bypassMode = 3;

// The passage: a mono tone (twins), then silence (rest), then the tone again.
constexpr int toneFrames = 200;
constexpr int silentFrames = 100;
constexpr int frameCount = toneFrames + silentFrames + toneFrames;
constexpr int duringTone = 100;
// Frame 250 of the silent frames 200 to 299: 50 zero inputs come before the edit, and the tone
// returns 50 frames later.
constexpr int duringSilence = toneFrames + 50;

std::unique_ptr<FilterUnit> ladderChannel()
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (ladderModel);
    unit->setMode (0);
    unit->setSecondStage (true);
    unit->updateCoefficients();
    unit->setCutoffAndResonance (900.0f, 0.6f);
    return unit;
}

float inputAt (int n)
{
    // The phase runs on through the gap, so the tone resumes at frame 300 about 0.69 of a cycle
    // in, with a jump to roughly -0.55. Frame 0 is sin(0), exactly zero, so the passage also opens
    // on one silent input.
    if (n >= toneFrames && n < toneFrames + silentFrames)
        return 0.0f;
    return static_cast<float> (0.6 * std::sin (2.0 * std::numbers::pi * 220.0 * n / renderRate));
}

/** One frame of a pair the way the voice stage runs it: rest skips first, then the shared twin sample. */
std::array<float, 2> shortcutFrame (FilterUnit& left, FilterUnit& right, float a, float b)
{
    // Both channels are asked before either runs. If just one rests, the other takes its own
    // sample and twin sharing is not tried on that frame.
    const bool leftRests = left.skipsSilentSample (a);
    const bool rightRests = right.skipsSilentSample (b);
    if (leftRests || rightRests)
        return { leftRests ? 0.0f : left.processSample (a, drive, driveStyle),
                 rightRests ? 0.0f : right.processSample (b, drive, driveStyle) };
    float shared = 0.0f;
    // Bit equality is stricter than ==, which would accept +0 and -0 as the same input. When right
    // follows left, the one value in shared serves both sides and processSample is called on
    // neither.
    if (std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) &&
        right.followsLadderTwin (left, a, drive, driveStyle, shared))
        return { shared, shared };
    return { left.processSample (a, drive, driveStyle), right.processSample (b, drive, driveStyle) };
}

std::array<float, 2> fullFrame (FilterUnit& left, FilterUnit& right, float a, float b)
{
    return { left.processSample (a, drive, driveStyle), right.processSample (b, drive, driveStyle) };
}

struct MidNoteChange
{
    const char* label;
    int frame;
    bool onRight; ///< the change is made to the right channel (else to the left)
    std::function<void (FilterUnit&)> change;
};

// Every edit has to make the two outputs differ on some frame from its own onwards, since the test
// also fails on an edit without effect.
const MidNoteChange midNoteChanges[]{
    { "cutoff during the tone", duringTone, true, [] (FilterUnit& u) { u.setCutoffAndResonance (2000.0f, 0.6f); } },
    { "resonance during the tone", duringTone, true, [] (FilterUnit& u) { u.setCutoffAndResonance (900.0f, 0.9f); } },
    { "leader's cutoff during the tone",
      duringTone,
      false,
      [] (FilterUnit& u) { u.setCutoffAndResonance (400.0f, 0.6f); } },
    { "high pass during the tone", duringTone, true, [] (FilterUnit& u) { u.setMode (highPassMode); } },
    { "two poles during the tone", duringTone, true, [] (FilterUnit& u) { u.setSecondStage (false); } },
    { "bypass during the tone", duringTone, true, [] (FilterUnit& u) { u.setMode (bypassMode); } },
    { "other model during the tone", duringTone, true, [] (FilterUnit& u) { u.setModel (2); } },
    { "suspended during the tone", duringTone, true, [] (FilterUnit& u) { u.suspend(); } },
    { "reset during the tone", duringTone, true, [] (FilterUnit& u) { u.reset(); } },
    { "leader reset during the tone", duringTone, false, [] (FilterUnit& u) { u.reset(); } },
    { "state written during the tone",
      duringTone,
      true,
      [] (FilterUnit& u)
      {
          // The field is written past the setters, so markChanged has to follow, or a verdict
          // reached before the write could be reused.
          u.ladderStates[0] += 0.125f;
          u.markChanged();
      } },
    { "bypass during the silence", duringSilence, true, [] (FilterUnit& u) { u.setMode (bypassMode); } },
    { "other model during the silence", duringSilence, true, [] (FilterUnit& u) { u.setModel (2); } },
    { "cutoff during the silence", duringSilence, true, [] (FilterUnit& u) { u.setCutoffAndResonance (3000.0f, 0.6f); } },
    { "state written during the silence",
      duringSilence,
      false,
      [] (FilterUnit& u)
      {
          u.ladderStates[1] = 0.25f;
          u.markChanged();
      } },
};

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

TEST (FilterUnitChangeTracking, MidNoteChangesAreHeardAsInTheFullPath)
{
    for (const auto& c : midNoteChanges)
    {
        auto left = ladderChannel(), right = ladderChannel();
        auto fullLeft = ladderChannel(), fullRight = ladderChannel();
        bool differed = false;
        for (int n = 0; n < frameCount; ++n)
        {
            if (n == c.frame)
            {
                c.change (c.onRight ? *right : *left);
                c.change (c.onRight ? *fullRight : *fullLeft);
            }
            const float x = inputAt (n);
            const auto got = shortcutFrame (*left, *right, x, x);
            const auto want = fullFrame (*fullLeft, *fullRight, x, x);
            ASSERT_EQ (bitsOf (got[0]), bitsOf (want[0])) << c.label << ", left, frame " << n;
            ASSERT_EQ (bitsOf (got[1]), bitsOf (want[1])) << c.label << ", right, frame " << n;
            // Taken from the full pair, so it shows that the edit itself is heard, whatever the
            // shortcuts do.
            differed = differed || bitsOf (want[0]) != bitsOf (want[1]);
        }
        EXPECT_TRUE (differed) << c.label << ": the change must split the two channels";
    }
}

TEST (FilterUnitChangeTracking, ARestVerdictEndsWithTheNextWrite)
{
    auto unit = ladderChannel();
    ASSERT_TRUE (unit->skipsSilentSample (0.0f));
    ASSERT_TRUE (unit->skipsSilentSample (0.0f)) << "the verdict is reused";

    unit->ladderStates[3] = 0.5f;
    unit->markChanged();
    EXPECT_FALSE (unit->skipsSilentSample (0.0f)) << "a marked state write ends the rest";

    unit->reset();
    EXPECT_TRUE (unit->skipsSilentSample (0.0f));
    // The next check asks about a zero input again, but the filter state left by 0.5 still has to
    // ring out.
    unit->processSample (0.5f, drive, driveStyle);
    EXPECT_FALSE (unit->skipsSilentSample (0.0f)) << "a processed sample leaves a tail";
}

TEST (FilterUnitChangeTracking, ATwinVerdictBelongsToItsLeader)
{
    // A channel that followed one leader is checked in full against another.
    auto left = ladderChannel(), right = ladderChannel(), other = ladderChannel();
    // At 2500 Hz against 900 Hz this leader would compute a different sample from the same input.
    other->setCutoffAndResonance (2500.0f, 0.6f);
    float shared = 0.0f;
    ASSERT_TRUE (right->followsLadderTwin (*left, 0.3f, drive, driveStyle, shared));
    EXPECT_FALSE (right->followsLadderTwin (*other, 0.3f, drive, driveStyle, shared));
    // Passing again also shows that the refused call left right still matching left.
    EXPECT_TRUE (right->followsLadderTwin (*left, 0.3f, drive, driveStyle, shared));
}

} // namespace
