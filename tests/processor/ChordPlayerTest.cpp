/*
 * Checks how chord and single-note commands are packed into one word, looked up in shape tables,
 * laid out as timed steps and played as note events. The first tests call the `uinote` functions
 * directly; the later ones post a word to a player and step it block by block through `run`, which
 * turns block offsets into one time line. The player keeps its state between `run` calls, so
 * several tests split a passage over successive calls, while the sample count starts again at zero
 * in each.
 */
#include "processor/ChordPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using velmor::ChordPlayer;
namespace uinote = velmor::uinote;

// At this rate the times used below are whole sample counts: one second is 48000 and 35 ms is
// 1680, so ends and starts can be compared exactly.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// A player event with its position counted over all blocks of one `run`, so that durations are
// plain differences even when on and off fall in different blocks.
struct TimedEvent
{
    bool on = false;
    int note = 0;
    int channel = 0;
    float velocity = 0.0f;
    int64_t sample = 0; // from the start of the run
};

/** Runs the player for `blocks` blocks and collects its events on one time line. */
std::vector<TimedEvent> run (ChordPlayer& player, int blocks, bool uiAllowed = true, bool mayStart = true)
{
    std::vector<TimedEvent> out;
    for (int b = 0; b < blocks; ++b)
    {
        // A new list for each block, so that an event of an earlier block can't be collected
        // twice.
        velmor::ChordEventList list;
        player.play (
            kBlock, uiAllowed, [mayStart] { return mayStart; }, list);
        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[(size_t) i];
            // Type 0 is the note-on; other types count as off. The block index is widened before
            // the multiplication, and an offset of 10 in block 2 becomes sample 522.
            out.push_back ({ e.type == 0, e.note, e.channel, e.velocity, (int64_t) b * kBlock + e.sampleOffset });
        }
    }
    return out;
}

//==============================================================================
struct WordCase
{
    int family, row, octave, span;
    bool progress;
    uint32_t expected;
};

// The instantiation puts the prefix "Table/" before this suite's name, which lets the plain TEST
// further down share the name CommandWords.
class CommandWords : public ::testing::TestWithParam<WordCase>
{
};

TEST_P (CommandWords, FieldsAreClampedAndPacked)
{
    const auto& c = GetParam();
    // Out-of-range fields are pulled to the nearest limit instead of being rejected. Family 3, row
    // 12, octave 9, span 12 becomes span 8, octave 6, family 3, row 12, hence 0x863c. Family 7
    // stays in the word as it is and allows twelve rows.
    EXPECT_EQ (uinote::encodeChord (c.family, c.row, c.octave, c.span, c.progress), c.expected);
}

// row | family << 4 | octave << 8 | span << 12 | progress << 16
INSTANTIATE_TEST_SUITE_P (Table,
                          CommandWords,
                          ::testing::Values (WordCase{ 1, 1, 3, 2, false, 0x2311u },
                                             WordCase{ 1, 13, 3, 2, false, 0x231cu }, // rows of table A stop at 12
                                             WordCase{ 2, 12, 3, 2, false, 0x2328u }, // table B has 8 rows
                                             WordCase{ 5, 9, 3, 2, false, 0x2354u },  // table D has 4
                                             WordCase{
                                                 6, 0, 0, 0, true, 0x11161u }, // row, octave and span at their lowest
                                             WordCase{ 3, 12, 9, 12, false, 0x863cu }, // octave 6 and 8 s at most
                                             WordCase{ 7, 12, 1, 1, false, 0x117cu }));

TEST (CommandWords, SingleNoteCarriesNoteAndVelocity)
{
    EXPECT_EQ (uinote::encodeSingleNote (60, 100), uinote::kSingleNoteBit | 60u | (100u << 7));
    // The lowest velocity is 1, not 0, while the note may go down to 0.
    EXPECT_EQ (uinote::encodeSingleNote (-4, 0), uinote::kSingleNoteBit | 0u | (1u << 7));
    EXPECT_EQ (uinote::encodeSingleNote (200, 300), uinote::kSingleNoteBit | 127u | (127u << 7));
}

//==============================================================================
struct ShapeCase
{
    // Rows count from 1, as in the command word. An empty `weights` stands for a weight of 1 on
    // each note.
    int family, row;
    const char* name;
    std::vector<int> intervals;
    std::vector<int> weights;
};

class ChordTables : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (ChordTables, RowHoldsItsNotesAndWeights)
{
    const auto& c = GetParam();
    const auto& shape = uinote::chordShape (c.family, c.row);
    EXPECT_STREQ (shape.name, c.name);
    // The count must match before the loop, since it also bounds the indexing of the expected
    // vectors.
    ASSERT_EQ (shape.count, (int) c.intervals.size());
    for (int i = 0; i < shape.count; ++i)
    {
        EXPECT_EQ (shape.intervals[(size_t) i], c.intervals[(size_t) i]) << i;
        EXPECT_EQ (shape.weights[(size_t) i], c.weights.empty() ? 1 : c.weights[(size_t) i]) << i;
    }
}

// Families 0 and 9 show that a family outside the numbered tables still yields a valid twelve-row
// shape. Intervals are semitones in playing order, so a falling or repeated note is kept as listed
// rather than sorted.
INSTANTIATE_TEST_SUITE_P (
    Rows,
    ChordTables,
    ::testing::Values (ShapeCase{ 1, 1, "Major (C E G)", { 0, 4, 7 }, {} },
                       ShapeCase{ 0, 11, "Major add9", { 0, 4, 7, 14 }, {} },
                       ShapeCase{ 9, 12, "F#m (C# F# A)", { 1, 6, 9 }, {} },
                       ShapeCase{ 2, 4, "Major fall (G E C)", { 7, 4, 0 }, {} },
                       ShapeCase{ 2, 8, "Fourth (C F C')", { 0, 5, 12 }, {} },
                       ShapeCase{ 3, 7, "F#", { 6 }, {} },
                       ShapeCase{ 4, 4, "Sus2 (C G D)", { 0, 7, 2 }, {} },
                       ShapeCase{ 5, 3, "Dm (D F A)", { 2, 5, 9 }, {} },
                       ShapeCase{ 6, 1, "Glass Steps", { 1, 6, 9, 8, 6, 4, 1 }, { 1, 1, 2, 1, 1, 1, 3 } },
                       ShapeCase{
                           6, 4, "Midnight Hook", { 9, 12, 14, 16, 14, 12, 7, 9 }, { 1, 2, 1, 1, 1, 2, 1, 3 } }));

TEST (ChordTables, FamiliesOfferTheirRowCounts)
{
    for (const auto& [family, rows] : std::vector<std::pair<int, int>>{
             { 0, 12 }, { 1, 12 }, { 2, 8 }, { 3, 12 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 7, 12 } })
        EXPECT_EQ (uinote::rowCountOfFamily (family), rows) << family;
}

//==============================================================================
TEST (PatternSchedule, FamilyFiveRepeatsAThreeNoteRowTwoOctavesUp)
{
    std::array<uinote::PatternStep, uinote::kMaxSteps> steps{};
    const int span = 3 * (int) kRate;
    const auto& shape = uinote::chordShape (5, 1); // C# F# A
    // Three notes over three octaves make nine steps; 48 is the C that octave 3 starts from.
    ASSERT_EQ (uinote::schedulePattern (shape, 5, 48, span, kRate, steps), 9);

    const int gap = (int) (kRate * 0.035);
    for (int j = 0; j < 9; ++j)
    {
        const auto& step = steps[(size_t) j];
        EXPECT_EQ (step.note, 48 + shape.intervals[(size_t) (j % 3)] + 12 * (j / 3)) << j;
        // The boundaries are computed from the whole span, not by adding up step lengths, so
        // rounding can't accumulate. Here each step is 144000 / 9 = 16000 samples, and step 3
        // starts at 48000 on note 48 + 1 + 12 = 61.
        const int start = span * j / 9, rawEnd = span * (j + 1) / 9;
        EXPECT_EQ (step.startSample, start) << j;
        // A step must end before the next one starts, so that neighbouring notes stay separate.
        EXPECT_LT (step.endSample, rawEnd) << j;
        EXPECT_LE (rawEnd - step.endSample, gap) << "at most 35 ms shorter, step " << j;
    }
}

TEST (PatternSchedule, WeightsShareTheSpan)
{
    std::array<uinote::PatternStep, uinote::kMaxSteps> steps{};
    // The span is 67200 samples, which the weight total of 10 divides evenly into units of 6720.
    const int span = 14 * 4800; // 14 weight units of 0.1 s
    const auto& shape = uinote::chordShape (6, 1);
    ASSERT_EQ (uinote::schedulePattern (shape, 6, 36, span, kRate, steps), 7);
    // Weights 1 1 2 1 1 1 3 of a total of 10: the third step lasts two units, the last three.
    const int unit = span / 10;
    EXPECT_EQ (steps[2].startSample, 2 * unit);
    EXPECT_EQ (steps[3].startSample, 4 * unit);
    EXPECT_EQ (steps[6].startSample, 7 * unit);
    // A short step loses a tenth of its length, a long one at most 35 ms.
    EXPECT_EQ (steps[0].endSample, unit - unit / 10);
    // The last step is three units, 20160 samples. A tenth of that, 2016, exceeds 1680, so the 35
    // ms limit applies; for the one-unit first step a tenth is 672 and applies itself.
    EXPECT_EQ (steps[6].endSample, span - (int) (kRate * 0.035));
}

//==============================================================================
class ChordPlayerRun : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so no chord or pending command
    // carries over from another one.
    void SetUp() override { player.prepare (kRate); }
    ChordPlayer player;
};

TEST_F (ChordPlayerRun, SingleNoteSoundsExactlyOneSecondOnChannelSixteen)
{
    player.post (uinote::encodeSingleNote (67, 127));
    // 200 blocks are 51200 samples, enough to pass the note-off at 48000.
    const auto events = run (player, 200);

    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].on);
    EXPECT_EQ (events[0].note, 67);
    EXPECT_EQ (events[0].channel, 16);
    EXPECT_FLOAT_EQ (events[0].velocity, 1.0f);
    EXPECT_FALSE (events[1].on);
    EXPECT_EQ (events[1].note, 67);
    EXPECT_EQ (events[1].sample - events[0].sample, (int64_t) kRate);
    EXPECT_NE (player.getStartedWord(), 0u);
}

TEST_F (ChordPlayerRun, ChordFamiliesSoundAllNotesAtOnce)
{
    for (const int family : { 1, 3 })
    {
        player.post (uinote::encodeChord (family, 8, 3, 1, false));
        // The one-second chord has ended within these 200 blocks, so the second family starts on a
        // silent player and its list holds no leftover releases.
        const auto events = run (player, 200);
        const size_t notes = family == 1 ? 4u : 1u; // "Major 7", or "G"
        ASSERT_EQ (events.size(), 2 * notes) << family;
        for (size_t i = 0; i < notes; ++i)
        {
            EXPECT_TRUE (events[i].on);
            EXPECT_EQ (events[i].sample, 0);
            EXPECT_FLOAT_EQ (events[i].velocity, 0.62f);
            // The note-ons fill the first half of the list and the releases the second half.
            EXPECT_EQ (events[notes + i].sample, (int64_t) kRate) << "held for the span";
        }
        EXPECT_EQ (events[0].note, 48 + (family == 1 ? 0 : 7));
    }
}

TEST_F (ChordPlayerRun, PatternPlaysItsStepsAtTheirTimes)
{
    player.post (uinote::encodeChord (5, 1, 3, 3, true));
    // 600 blocks are 153600 samples, which covers the 144000 of the three-second span and its last
    // release.
    const auto events = run (player, 600);

    std::array<uinote::PatternStep, uinote::kMaxSteps> steps{};
    // The expected times come from the same scheduling function, so this test covers only how the
    // player places the steps across blocks; the step values themselves are checked in the
    // PatternSchedule tests.
    uinote::schedulePattern (uinote::chordShape (5, 1), 5, 48, 3 * (int) kRate, kRate, steps);
    ASSERT_EQ (events.size(), 18u);
    for (int j = 0; j < 9; ++j)
    {
        // On and off alternate because each step ends before the next begins: step j is at 2j and
        // 2j + 1.
        EXPECT_TRUE (events[(size_t) (2 * j)].on);
        EXPECT_EQ (events[(size_t) (2 * j)].sample, steps[(size_t) j].startSample);
        EXPECT_EQ (events[(size_t) (2 * j)].note, steps[(size_t) j].note);
        EXPECT_FALSE (events[(size_t) (2 * j + 1)].on);
        EXPECT_EQ (events[(size_t) (2 * j + 1)].sample, steps[(size_t) j].endSample);
    }
}

TEST_F (ChordPlayerRun, ProgressRisesToOneWhenAsked)
{
    player.post (uinote::encodeChord (1, 1, 3, 2, true));
    // A posted command takes effect only in `play`, so one block must run before the span is
    // reported.
    run (player, 1);
    EXPECT_EQ (player.getReportedSpan(), 2);
    // With the first block this makes 188 blocks, 48128 of 96000 samples, or 0.501. The next 187
    // bring it to 375 blocks, exactly the full span.
    run (player, 187); // half of 2 s
    EXPECT_NEAR (player.getProgress(), 0.5f, 0.01f);
    run (player, 187);
    EXPECT_FLOAT_EQ (player.getProgress(), 1.0f);
}

TEST_F (ChordPlayerRun, SameChordPostedTwicePlaysTwiceReleasingTheFirst)
{
    const auto chord = uinote::encodeChord (1, 1, 4, 4, false);
    player.post (chord);
    auto first = run (player, 10);
    // Ten blocks are far less than the four-second span, so only the note-ons have come and the
    // chord is still held when the second is posted.
    ASSERT_EQ (first.size(), 3u);

    // The word's chord fields are the same as before, yet the player must take this as a new
    // command.
    player.post (chord);
    const auto second = run (player, 1);
    ASSERT_EQ (second.size(), 6u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (second[(size_t) i].on) << "the first chord ends before the second starts";
    for (int i = 3; i < 6; ++i)
    {
        EXPECT_TRUE (second[(size_t) i].on);
        EXPECT_EQ (second[(size_t) i].note, second[(size_t) (i - 3)].note);
    }
}

TEST_F (ChordPlayerRun, RefusedOrCancelledCommandsReleaseAndAcknowledge)
{
    player.post (uinote::encodeChord (1, 2, 3, 4, false));
    EXPECT_TRUE (run (player, 1, true, false).empty()) << "a command that may not start does not sound";
    // A refused command is still acknowledged, with the low half of the word cleared; the upper
    // half tells which command was answered.
    EXPECT_EQ (player.getAcknowledgedWord(), player.getCommandWord() & ~uinote::kLowHalfMask);

    player.post (uinote::encodeChord (1, 2, 3, 4, false));
    ASSERT_EQ (run (player, 1).size(), 3u);
    const auto stopped = run (player, 1, false);
    ASSERT_EQ (stopped.size(), 3u) << "host playback takes over: the chord ends";
    EXPECT_FALSE (stopped[0].on);

    // The block that disallowed the UI stopped only the chord of that time: with the UI allowed
    // again, a new post starts normally.
    player.post (uinote::encodeChord (1, 2, 3, 4, false));
    ASSERT_EQ (run (player, 1).size(), 3u);
    player.cancel();
    // The command is no longer pending as soon as `cancel` returns, but the note-offs come with
    // the next block, since events leave the player only through `play`.
    EXPECT_FALSE (player.isCommandPending());
    EXPECT_EQ (run (player, 1).size(), 3u) << "a cancelled chord is released";
    // The releases are sent once, and the cancelled chord doesn't start again.
    EXPECT_TRUE (run (player, 4).empty());
}

} // namespace
