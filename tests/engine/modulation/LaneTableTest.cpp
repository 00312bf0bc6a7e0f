/*
 * Checks how many lanes limitLaneCount allows for given random-stream settings, and how LaneTable
 * keeps notes through their hold time. Notes are recorded into a limited number of entries, marked
 * with an expiry on release, and dropped once a later sample position reaches it. The tests read
 * the entries directly, so they also fix which entry a note lands in and how stamps are numbered.
 */
#include "engine/modulation/LaneTable.h"
#include "engine/EngineParameterSnapshot.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{

using velmor::LaneTable;

struct LaneCase
{
    const char* label;
    bool noteRandom;
    int32_t noteStride;
    bool osc1Stream;
    bool noiseStream;
    // Shared by the oscillator 1 and noise streams, and ignored when both are off: the case with
    // phase stride 1 and neither stream on still expects 4.
    int32_t phaseStride;
    // Acts as a value from 0 to 16 and caps the result.
    int32_t draws;
    int32_t expected;
};

class LimitLaneCount : public testing::TestWithParam<LaneCase>
{
};

TEST_P (LimitLaneCount, DrawsPerReleasedNote)
{
    const auto& c = GetParam();
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    auto& streams = snapshot->synth.randomStreams;
    streams.vectorNoteRandom = c.noteRandom;
    streams.noteRandomStride = c.noteStride;
    streams.osc1PhaseStream = c.osc1Stream;
    streams.noisePhaseStream = c.noiseStream;
    streams.osc1PhaseStride = c.phaseStride;
    streams.noteOffRandomDraws = c.draws;
    EXPECT_EQ (velmor::limitLaneCount (*snapshot), c.expected) << c.label;
}

// The expected values follow the smaller of the draws and the stride less 2 for note random, or
// less 1 for a phase stream. Stride 5 gives 3 and phase stride 3 gives 2, so with both on the
// result is 2. With no stream on it is 0.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    LimitLaneCount,
    testing::Values (LaneCase{ "no reference sequence on", false, 407, false, false, 407, 16, 0 },
                     LaneCase{ "note random at stride 2", true, 2, false, false, 407, 16, 0 },
                     LaneCase{ "note random at stride 5, 16 draws", true, 5, false, false, 407, 16, 3 },
                     LaneCase{ "note random at stride 407, 4 draws", true, 407, false, false, 1, 4, 4 },
                     LaneCase{ "a phase stream alone at stride 1", false, 2, true, false, 1, 16, 0 },
                     LaneCase{ "a phase stream at stride 10, 4 draws", false, 2, true, false, 10, 4, 4 },
                     LaneCase{ "the noise stream counts as a phase stream", false, 2, false, true, 3, 16, 2 },
                     LaneCase{ "both: the smaller limit", true, 5, true, false, 3, 16, 2 },
                     LaneCase{ "more than 16 draws act as 16", true, 4096, false, false, 1, 40, 16 },
                     LaneCase{ "negative draws act as 0", true, 4096, false, false, 1, -3, 0 }));

//==============================================================================
struct LengthCase
{
    const char* label;
    float seconds;
    double sampleRate;
    int64_t holdSamples;
};

class LaneTableLength : public testing::TestWithParam<LengthCase>
{
};

TEST_P (LaneTableLength, HoldInSamples)
{
    const auto& c = GetParam();
    LaneTable table;
    // No case yields -1, so each one counts as a change and returns true, including those whose
    // hold is 0.
    table.holdSamples = -1;
    EXPECT_TRUE (table.setLengthFromSeconds (c.seconds, c.sampleRate)) << c.label;
    EXPECT_EQ (table.holdSamples, c.holdSamples) << c.label;
}

// Seconds are held to 0 to 120 and the rate to 8 to 384 kHz before they are multiplied, so 200 s
// gives 120 * 48000 = 5760000. In the last case 0.5 * 44101 is 22050.5, which rounding half to
// even would turn into 22050.
INSTANTIATE_TEST_SUITE_P (Cases,
                          LaneTableLength,
                          testing::Values (LengthCase{ "half a second at 48 kHz", 0.5f, 48000.0, 24000 },
                                           LengthCase{ "200 s act as 120 s", 200.0f, 48000.0, 5760000 },
                                           LengthCase{
                                               "NaN acts as 0", std::numeric_limits<float>::quiet_NaN(), 48000.0, 0 },
                                           LengthCase{ "a negative time acts as 0", -3.0f, 48000.0, 0 },
                                           LengthCase{ "1 MHz acts as 384 kHz", 1.0f, 1.0e6, 384000 },
                                           LengthCase{ "100 Hz acts as 8 kHz", 1.0f, 100.0, 8000 },
                                           LengthCase{ "rounded half away from zero", 0.5f, 44101.0, 22051 }));

TEST (LaneTable, AnUnchangedLengthLeavesTheNotesAloneAndAChangedOneForgetsThem)
{
    LaneTable table;
    EXPECT_TRUE (table.setLengthFromSeconds (0.5f, 48000.0));
    // The arguments are note, channel and voice count; the voice count limits how many entries may
    // be used.
    table.recordNote (60, 1, 16);

    EXPECT_FALSE (table.setLengthFromSeconds (0.5f, 48000.0));
    EXPECT_TRUE (table.entries[0].active);

    // 0.25 * 48000 is 12000, which differs from the 24000 in place, so the table is emptied and
    // its stamps restart.
    EXPECT_TRUE (table.setLengthFromSeconds (0.25f, 48000.0));
    EXPECT_EQ (table.holdSamples, 12000);
    EXPECT_FALSE (table.entries[0].active);
    EXPECT_EQ (table.lastStamp, 0);
}

TEST (LaneTable, MakeDefaultForgetsEveryNoteAndKeepsTheHold)
{
    LaneTable table;
    table.setLengthFromSeconds (1.0f, 48000.0);
    for (int n = 0; n < 5; ++n)
        table.recordNote (40 + n, 3, 64);
    // Leaves one entry released with an expiry of 48100 among four held ones, so both kinds have
    // to be cleared.
    table.releaseNote (41, 3, 100);

    table.makeDefault();
    for (const auto& entry : table.entries)
    {
        EXPECT_FALSE (entry.active);
        EXPECT_FALSE (entry.held);
        EXPECT_EQ (entry.note, 0);
        // A cleared entry has channel 1, not 0.
        EXPECT_EQ (entry.channel, 1);
        EXPECT_EQ (entry.expiry, 0);
        EXPECT_EQ (entry.stamp, 0);
    }
    EXPECT_EQ (table.lastStamp, 0);
    EXPECT_EQ (table.holdSamples, 48000);

    table.recordNote (50, 1, 64);
    EXPECT_EQ (table.entries[0].stamp, 1) << "stamps start again at 1";
}

TEST (LaneTable, NotesTakeTheFirstFreeEntryElseTheOldestOfThoseInUse)
{
    LaneTable table;
    table.setLengthFromSeconds (1.0f, 1000.0); // 8000 samples: the rate's lower bound
    // Fills entries 0 to 2 with stamps 1 to 3. The next note finds none of the three free and
    // replaces stamp 1 in entry 0.
    for (int n = 0; n < 3; ++n)
        table.recordNote (60 + n, 1, 3);

    table.recordNote (70, 2, 3);
    EXPECT_EQ (table.entries[0].note, 70) << "the oldest of the three replaced";
    EXPECT_EQ (table.entries[0].channel, 2);
    EXPECT_EQ (table.entries[0].stamp, 4);
    EXPECT_FALSE (table.entries[3].active) << "entries past the voice count stay free";

    // Expiry is 500 + 8000 = 8500. Position 8499 still keeps the note and 8500 drops it, so the
    // hold ends on the expiry sample itself.
    table.releaseNote (61, 1, 500);
    table.forgetExpired (500 + 7999);
    EXPECT_TRUE (table.entries[1].active) << "held until its hold has run out";
    table.forgetExpired (500 + 8000);
    EXPECT_FALSE (table.entries[1].active);

    // Entry 2 now has the oldest stamp, but a free entry is taken before any note is replaced.
    table.recordNote (72, 1, 3);
    EXPECT_EQ (table.entries[1].note, 72) << "a forgotten entry is free again";
    EXPECT_EQ (table.countActive(), 3);

    // The search covers entry 0 alone, so its note goes although entry 2 holds an older one.
    table.recordNote (73, 1, 0);
    EXPECT_EQ (table.entries[0].note, 73) << "a voice count below 1 uses one entry";
}

TEST (LaneTable, AReleaseMarksEveryEntryOfTheNoteAndHeldNotesStay)
{
    LaneTable table;
    table.setLengthFromSeconds (0.5f, 48000.0);
    table.recordNote (60, 1, 8);
    // A repeated note takes an entry of its own rather than renewing the first, which is why the
    // release below marks two.
    table.recordNote (60, 1, 8);
    table.recordNote (60, 2, 8);

    EXPECT_EQ (table.releaseNote (60, 1, 1000), 2);
    EXPECT_FALSE (table.entries[0].held);
    // Released at 1000 with a hold of 0.5 * 48000 = 24000 samples.
    EXPECT_EQ (table.entries[0].expiry, 25000);
    EXPECT_TRUE (table.entries[2].held) << "another channel's note";

    table.forgetExpired (1'000'000);
    EXPECT_EQ (table.countActive(), 1) << "a held note is never forgotten";

    // Unlike expiry, forgetting a channel drops held notes too.
    table.forgetChannel (2);
    EXPECT_EQ (table.countActive(), 0);
    table.recordNote (61, 5, 8);
    table.forgetChannel (0);
    EXPECT_EQ (table.countActive(), 0) << "channel 0 means all channels";
}

} // namespace
