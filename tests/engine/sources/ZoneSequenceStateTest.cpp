// Note-start selection of round-robin positions and choke tokens, heard
// through the zone player: which zones sound on successive notes.

#include "engine/sources/ZoneSequenceState.h"
#include "ZoneInstrumentFixture.h"
#include "engine/sources/ZoneInstrumentPlayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace zonetest;
using velmor::SampleZone;
using velmor::ZoneSelection;
using velmor::ZoneSequenceState;

constexpr int regionLength = 100;

/** Rows of constant regions: region r (samples 100 r .. 100 r + 99) holds level(r). */
std::shared_ptr<velmor::SamplePlaybackData>
regions (int count, const std::function<float (int)>& level, std::vector<SampleZone> zones)
{
    // Integer division turns a sample index into its region: sample 250 gives 250 / 100 = 2, so it
    // holds level (2).
    return instrument (
        count * regionLength, [&] (int i) { return level (i / regionLength); }, std::move (zones));
}

SampleZone regionZone (int region)
{
    // Region 2 gives the bounds 200 and 300; the second bound is already the first sample of
    // region 3, so neighbouring zones meet without a gap.
    return plainZone (region * regionLength, (region + 1) * regionLength);
}

// Positions count from 1, so a group of length 3 uses 1, 2 and 3.
SampleZone sequenced (int region, int group, int length, int position)
{
    auto z = regionZone (region);
    z.sequenceGroup = group;
    z.sequenceLength = length;
    z.sequencePosition = position;
    return z;
}

/** Starts a note on a fresh player with the note's selection and returns its first sample. */
float firstSampleOfNote (ZoneSequenceState& sequences, const velmor::SamplePlaybackData& data, int note = 69)
{
    // The player is new for each note, so no voice of an earlier note adds to the sample read.
    // What carries over from note to note is the sequences object alone, whose counters move on
    // with each call.
    velmor::SamplePlayerState player;
    player.reset();
    sequences.selectForNote (player.zone.selection, data, note, 1.0f, rootHz);
    return velmor::renderZoneInstrument (player, data, rootHz, renderRate, 0.0f, 1.0f, note, 0.0, false, false);
}

// The sample heard is the sum of the zones that sound, so the levels identify which zones were
// picked.
TEST (ZoneSequenceState, AGroupOfThreePlaysOneTwoThreeOneEvenWhenTwoZonesShareIt)
{
    // Regions 0..3 sound 0.1 .. 0.4; zones 0 and 3 both play position 1.
    const auto data =
        regions (4,
                 [] (int r) { return 0.1f * static_cast<float> (r + 1); },
                 { sequenced (0, 7, 3, 1), sequenced (1, 7, 3, 2), sequenced (2, 7, 3, 3), sequenced (3, 7, 3, 1) });
    ZoneSequenceState sequences;

    // Position 1 sounds zones 0 and 3 together, 0.1 + 0.4 = 0.5; position 2 gives 0.2 and position
    // 3 gives 0.3. The fourth note wraps round to 0.5.
    const float expected[] = { 0.5f, 0.2f, 0.3f, 0.5f, 0.2f };
    for (int n = 0; n < 5; ++n)
    {
        ZoneSelection selection;
        // Selecting a note advances the counters. The probe is a copy, so looking at the position
        // uses up no turn, and firstSampleOfNote below then plays the same position from the
        // untouched state.
        ZoneSequenceState probe = sequences;
        probe.selectForNote (selection, *data, 69, 1.0f, rootHz);
        ASSERT_EQ (selection.groupCount, 1) << "a shared group is listed once";
        EXPECT_EQ (selection.positions[0], n % 3 + 1) << "note " << n;
        EXPECT_NEAR (firstSampleOfNote (sequences, *data), expected[n], 1.0e-6f) << "note " << n;
    }
}

TEST (ZoneSequenceState, TheSeventeenthGroupIsNotListedAndSoundsAsPositionOne)
{
    // Groups 1..16 (region 0, level 0.01) come first; group 17 has a
    // position-1 zone (region 1, 0.5) and a position-2 zone (region 2, 0.25).
    std::vector<SampleZone> zones;
    // The order of the zones matters here: groups 1 to 16 must come before group 17 so that they
    // fill the sixteen entries of the selection and leave none for it.
    for (int g = 1; g <= 16; ++g)
        zones.push_back (sequenced (0, g, 2, 1));
    zones.push_back (sequenced (1, 17, 2, 1));
    zones.push_back (sequenced (2, 17, 2, 2));
    const auto data = regions (
        3, [] (int r) { return r == 0 ? 0.01f : (r == 1 ? 0.5f : 0.25f); }, zones);

    ZoneSequenceState sequences;
    ZoneSelection selection;
    // This call counts as the first note even though nothing is rendered. It moves groups 1 to 16
    // on, which is why the first rendered note below finds them at position 2.
    sequences.selectForNote (selection, *data, 69, 1.0f, rootHz);
    EXPECT_EQ (selection.groupCount, 16);
    // A group that is not listed reads as position 1, and it stays there on every note because no
    // counter is kept in the selection for it.
    EXPECT_EQ (selection.positionOf (17), 1);

    // Second note: groups 1..16 stand at position 2 (no zone), group 17 plays
    // its position-1 zone alone, never its position-2 zone.
    EXPECT_NEAR (firstSampleOfNote (sequences, *data), 0.5f, 1.0e-6f);
    // Third note: the first eight zones of groups 1..16 take all eight voices.
    EXPECT_NEAR (firstSampleOfNote (sequences, *data), 0.08f, 1.0e-6f);
    // Fourth note: groups 1 to 16 are back at position 2, where they have no zone, so group 17's
    // position-1 zone is heard alone again.
    EXPECT_NEAR (firstSampleOfNote (sequences, *data), 0.5f, 1.0e-6f);
}

TEST (ZoneSequenceState, ASoundingChokeGroupIsBumpedOncePerNote)
{
    auto a = regionZone (0);
    a.chokeGroup = 5;
    auto b = regionZone (1);
    b.chokeGroup = 5;
    auto elsewhere = regionZone (0);
    // The notes below are played on key 69, so a zone limited to key 20 never matches and its
    // choke group must keep its token at 0.
    elsewhere.lowKey = elsewhere.highKey = 20;
    elsewhere.chokeGroup = 6;
    auto silenced = regionZone (1);
    // This zone belongs to no choke group itself but is silenced by group 5. It is what makes the
    // selection list group 5 together with a token.
    silenced.offBy = 5;
    const auto data = regions (2, [] (int) { return 0.1f; }, { a, b, elsewhere, silenced });

    ZoneSequenceState sequences;
    for (int n = 1; n <= 3; ++n)
    {
        ZoneSelection selection;
        sequences.selectForNote (selection, *data, 69, 1.0f, rootHz);
        EXPECT_EQ (sequences.liveTokens[5], n) << "two zones of group 5 sound, one bump";
        EXPECT_EQ (sequences.liveTokens[6], 0) << "group 6 does not sound on this key";
        ASSERT_EQ (selection.offByCount, 1);
        EXPECT_EQ (selection.offByGroups[0], 5);
        EXPECT_EQ (selection.offByTokens[0], n) << "the token after this note's bump";
        // The selection points into the array owned by the sequences object and holds no copy of
        // it, so that object has to outlive any selection still in use. The values in offByTokens
        // are the ones taken at note start.
        EXPECT_EQ (selection.liveTokens, sequences.liveTokens.data());
    }
}

TEST (ZoneSequenceState, ANewInstrumentResetsCountersAndTokens)
{
    auto z1 = sequenced (0, 3, 4, 1);
    z1.chokeGroup = 9;
    const auto first = regions (1, [] (int) { return 0.1f; }, { z1 });
    // Same contents as the first instrument but a separate object, so a reset can only come from
    // the change of instrument, not from a difference in the zones.
    const auto second = regions (1, [] (int) { return 0.1f; }, { z1 });

    ZoneSequenceState sequences;
    ZoneSelection selection;
    // Three notes reach position 3 of 4. The only zone has position 1, so it sounds on the first
    // note alone and group 9 is bumped once.
    for (int n = 0; n < 3; ++n)
        sequences.selectForNote (selection, *first, 69, 1.0f, rootHz);
    EXPECT_EQ (selection.positions[0], 3);
    EXPECT_EQ (sequences.liveTokens[9], 1) << "position 3 does not sound: no bump";

    sequences.selectForNote (selection, *second, 69, 1.0f, rootHz);
    EXPECT_EQ (selection.positions[0], 1);
    EXPECT_EQ (sequences.liveTokens[9], 1) << "reset, then bumped by this note";
    // Without a reset on the way back, the position here would be 2 if the counter ran on from the
    // second instrument, or 4 if the first one's count had been kept.
    sequences.selectForNote (selection, *first, 69, 1.0f, rootHz);
    EXPECT_EQ (selection.positions[0], 1) << "back to the first instrument: reset again";
}

TEST (ZoneSequenceState, AnInstrumentWithoutSequencesOrChokesGivesEmptyTables)
{
    const auto data = regions (1, [] (int) { return 0.1f; }, { regionZone (0) });
    ZoneSequenceState sequences;
    ZoneSelection selection;
    // A stale count is planted so that the test fails if selectForNote returns early for such an
    // instrument without clearing the selection.
    selection.groupCount = 3;
    sequences.selectForNote (selection, *data, 69, 1.0f, rootHz);
    EXPECT_EQ (selection.groupCount, 0);
    EXPECT_EQ (selection.offByCount, 0);
    EXPECT_EQ (selection.liveTokens, nullptr);
}

// The two zones carry different sequence groups, so the listed group tells which velocity range
// matched. Velocity 0 taken as index 0 would miss the soft zone, which covers exactly 1, and the
// loud one, which starts at 2.
TEST (ZoneSequenceState, VelocityZeroSelectsLikeIndexOne)
{
    auto soft = sequenced (0, 1, 2, 1);
    soft.lowVelocity = soft.highVelocity = 1;
    auto loud = sequenced (0, 2, 2, 1);
    loud.lowVelocity = 2;
    const auto data = regions (1, [] (int) { return 0.1f; }, { soft, loud });

    ZoneSequenceState sequences;
    ZoneSelection selection;
    sequences.selectForNote (selection, *data, 69, 0.0f, rootHz);
    ASSERT_EQ (selection.groupCount, 1);
    EXPECT_EQ (selection.sequenceGroups[0], 1);
}

// Hostile groups: the highest group counts in its own counter; a group past
// the range is never indexed and its zones sound as position 1.
struct GroupCase
{
    const char* label;
    int group;
    std::vector<int> positions; ///< listed positions on successive notes (empty: never listed)
};

class ZoneSequenceGroups : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P (ZoneSequenceGroups, CountOrStayUnlisted)
{
    const auto& c = GetParam();
    // The single zone has position 1 of 2. The group is still expected to be listed on the second
    // note, at position 2, where no zone sounds.
    auto z = sequenced (0, c.group, 2, 1);
    const auto data = regions (1, [] (int) { return 0.1f; }, { z });

    auto sequences = std::make_unique<ZoneSequenceState>();
    for (size_t n = 0; n < 3; ++n)
    {
        ZoneSelection selection;
        sequences->selectForNote (selection, *data, 69, 1.0f, rootHz);
        // A case that is not empty needs three positions, one for each note of the loop, since it
        // is indexed by n.
        if (c.positions.empty())
        {
            EXPECT_EQ (selection.groupCount, 0) << c.label;
            EXPECT_EQ (selection.positionOf (c.group), 1) << c.label;
        }
        else
        {
            ASSERT_EQ (selection.groupCount, 1) << c.label;
            EXPECT_EQ (selection.positions[0], c.positions[n]) << c.label << ", note " << n;
        }
    }
    // The zone has no choke group, so every token must still be 0. A count written outside the
    // range of the counters could show up here.
    for (const auto token : sequences->liveTokens)
        EXPECT_EQ (token, 0) << c.label << ": no counter spills into the tokens";
}

// 1024 is the last group that is counted and 1025 the first that is not; -3 covers an index below
// the range.
INSTANTIATE_TEST_SUITE_P (ZoneSequenceState,
                          ZoneSequenceGroups,
                          ::testing::Values (GroupCase{ "group 1", 1, { 1, 2, 1 } },
                                             GroupCase{ "group 1024", 1024, { 1, 2, 1 } },
                                             GroupCase{ "group 1025", 1025, {} },
                                             GroupCase{ "group 5000", 5000, {} },
                                             GroupCase{ "group -3", -3, {} }));

} // namespace
