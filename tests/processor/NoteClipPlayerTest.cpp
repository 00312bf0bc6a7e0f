/*
 * Drives a note clip player block by block and checks the events it queues, then checks when a
 * clip store frees replaced clips. Each Block builds a transport and an event queue, makes one
 * play call in its constructor and keeps the events for the assertions. The player carries state
 * from one Block to the next: it compares the new position with where the last block ended, and
 * the clip's serial with the one it played before. The order in which Blocks are constructed is
 * therefore the playback timeline, and a position that does not follow on counts as a jump.
 */
#include "processor/NoteClipPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using velmor::EngineEventType;
using velmor::NoteClip;
using velmor::NoteClipPlayer;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Beats advanced per sample: at 120 BPM this is 120 / (48,000 x 60) = 1/24,000, so a block of 256
// samples spans about 0.0107 beats.
double beatsPerSample (double bpm)
{
    return bpm / (kRate * 60.0);
}

// Fills a clip directly, without the limits of a state load: notes go in as given, in the given
// order, and must fit the clip's note slots. The write index is the clip's own count, which has to
// start at 0. Two clips given to one player need different serials, since the serial is how the
// player notices a replacement.
std::unique_ptr<NoteClip>
makeClip (std::vector<velmor::NoteClipNote> notes, double lengthBeats, bool loop, uint64_t serial = 1)
{
    auto clip = std::make_unique<NoteClip>();
    for (const auto& note : notes)
        clip->notes[(size_t) clip->count++] = note;
    clip->lengthBeats = lengthBeats;
    clip->loop = loop;
    clip->serial = serial;
    return clip;
}

velmor::NoteClipNote note (double beat, double length, int pitch)
{
    return { beat, length, pitch, 1, 0.9f };
}

/** One block of the player at a position and tempo. */
struct Block
{
    velmor::EngineEventList events;
    bool overflow = false;

    // Declaring a Block is what advances the player. The queue writes into this object's events
    // and ends with the constructor, which is why its overflow flag is copied out.
    Block (NoteClipPlayer& player,
           const NoteClip* clip,
           double position,
           double bpm,
           int n = kBlock,
           bool enabled = true,
           bool running = true)
    {
        velmor::NoteClipTransport transport{ enabled, running, position, beatsPerSample (bpm), n };
        velmor::NoteClipQueue queue{ events };
        player.play (clip, transport, queue);
        overflow = queue.overflow;
    }

    int count (EngineEventType type) const
    {
        int c = 0;
        for (int i = 0; i < events.count; ++i)
            c += events.events[(size_t) i].eventType() == type;
        return c;
    }
};

TEST (NoteClipPlayer, PlaysNotesAtTheirSampleOffsets)
{
    NoteClipPlayer player;
    auto clip = makeClip ({ note (0.5, 0.25, 64) }, 4.0, true);
    // 120 BPM: one beat is 24,000 samples; 0.5 beats falls 128 samples into the block at 0.5 - 128 samples.
    const double start = 0.5 - 128 * beatsPerSample (120.0);
    Block first (player, clip.get(), start, 120.0);
    ASSERT_EQ (first.events.count, 1);
    EXPECT_EQ (first.events.events[0].eventType(), EngineEventType::noteOn);
    EXPECT_EQ (first.events.events[0].sampleOffset, 128);
    EXPECT_EQ (first.events.events[0].note, 64);
    EXPECT_TRUE (player.isSounding (0));
}

TEST (NoteClipPlayer, LoopingOneBeatClipQueuesOnePairPerRepetition)
{
    NoteClipPlayer player;
    auto clip = makeClip ({ note (0.0, 0.5, 60) }, 1.0, true);
    // 9,000 BPM (far above any host, to pack many loops into one block): 256 samples span 0.8 beats.
    const double bpm = 9000.0;
    // Covers beats 0.1 to 0.9, so the first repetition ends at 0.5 and the large block follows on
    // without a jump and with nothing sounding.
    Block warm (player, clip.get(), 0.1, bpm);
    const double next = 0.1 + kBlock * beatsPerSample (bpm);
    // Spans beats 0.9 to 13.7: starts at 1, 2 ... 13 and ends at 1.5, 2.5 ... 13.5 make 13 of
    // each.
    Block big (player, clip.get(), next, bpm, 4096); // 12.8 beats
    EXPECT_EQ (big.count (EngineEventType::noteOn), 13);
    EXPECT_EQ (big.count (EngineEventType::noteOff), 13);
}

TEST (NoteClipPlayer, NoteOffsComeBeforeNoteOnsWithinTheBlock)
{
    NoteClipPlayer player;
    // The first note ends where the second, on the same pitch, starts.
    auto clip = makeClip ({ note (0.0, 1.0, 62), note (1.0, 1.0, 62) }, 4.0, false);
    const double perSample = beatsPerSample (120.0);
    Block first (player, clip.get(), 0.0, 120.0);
    // Starts 100 samples before beat 1, so note 0 ends and note 1 starts at the same offset, 100.
    Block edge (player, clip.get(), 1.0 - 100 * perSample, 120.0);
    // edge is a jump (not where the first block ended): it re-triggers note 0 at offset 0.
    ASSERT_GE (edge.events.count, 3);
    // Takes the last release and the first start at offset 100: if these two are in order, so are
    // the others there. -1 means not found, so both are asserted before they are compared.
    int lastOffIndex = -1, firstOnAt100 = -1;
    for (int i = 0; i < edge.events.count; ++i)
    {
        const auto& e = edge.events.events[(size_t) i];
        if (e.eventType() == EngineEventType::noteOff && e.sampleOffset == 100)
            lastOffIndex = i;
        if (e.eventType() == EngineEventType::noteOn && e.sampleOffset == 100 && firstOnAt100 < 0)
            firstOnAt100 = i;
    }
    ASSERT_GE (lastOffIndex, 0);
    ASSERT_GE (firstOnAt100, 0);
    // Both notes have pitch 62, so a start queued before the release would be cut off by it at
    // once.
    EXPECT_LT (lastOffIndex, firstOnAt100);
}

TEST (NoteClipPlayer, JumpReleasesAndRelocationStartsALongNoteAtOnce)
{
    NoteClipPlayer player;
    auto clip = makeClip ({ note (0.0, 8.0, 48) }, 16.0, true);
    const double perSample = beatsPerSample (120.0);
    Block first (player, clip.get(), 0.0, 120.0);
    ASSERT_EQ (first.count (EngineEventType::noteOn), 1);

    // Steady playback: nothing new.
    Block steady (player, clip.get(), kBlock * perSample, 120.0);
    EXPECT_EQ (steady.events.count, 0);

    // Three samples' worth off: a relocation into the middle of the note.
    Block moved (player, clip.get(), 2 * kBlock * perSample + 3 * perSample + 4.0, 120.0);
    // The new position, about beat 4.02, lies inside the note, which runs from 0 to 8. It is
    // released and started again at offset 0 instead of waiting for the loop to come back to beat
    // 0.
    ASSERT_EQ (moved.events.count, 2);
    EXPECT_EQ (moved.events.events[0].eventType(), EngineEventType::noteOff);
    EXPECT_EQ (moved.events.events[1].eventType(), EngineEventType::noteOn);
    EXPECT_EQ (moved.events.events[1].sampleOffset, 0);

    // Two samples' worth is still steady.
    const double expected = 2 * kBlock * perSample + 3 * perSample + 4.0 + kBlock * perSample;
    // A drift of 1.5 samples counts as continuous playback, so small rounding in a position does
    // not re-trigger a held note.
    Block near (player, clip.get(), expected + 1.5 * perSample, 120.0);
    EXPECT_EQ (near.events.count, 0);
}

// One reason for the clip to fall silent. Position 0.0107 is within a sample of where the first
// block ended (256 / 24,000 = 0.01067), so in those rows the release cannot come from a jump.
struct SilentCase
{
    const char* name;
    double position;
    double bpm;
    bool running;
    bool enabled;
};

class NoteClipStops : public ::testing::TestWithParam<SilentCase>
{
};

TEST_P (NoteClipStops, ReleasesWhatSoundsAndStaysSilent)
{
    const auto& c = GetParam();
    NoteClipPlayer player;
    auto clip = makeClip ({ note (0.0, 2.0, 55) }, 4.0, true);
    Block first (player, clip.get(), 0.0, 120.0);
    ASSERT_EQ (first.count (EngineEventType::noteOn), 1);

    Block stop (player, clip.get(), c.position, c.bpm, kBlock, c.enabled, c.running);
    ASSERT_EQ (stop.events.count, 1) << c.name;
    EXPECT_EQ (stop.events.events[0].eventType(), EngineEventType::noteOff) << c.name;
    EXPECT_EQ (stop.events.events[0].note, 55);
    EXPECT_FALSE (player.isSounding (0));

    // The same condition again: the note was released in the block before and must not be released
    // twice.
    Block after (player, clip.get(), c.position, c.bpm, kBlock, c.enabled, c.running);
    EXPECT_EQ (after.events.count, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    NoteClipStops,
    ::testing::Values (SilentCase{ "transport stops", 0.0107, 120.0, false, true },
                       SilentCase{ "clip switched off", 0.0107, 120.0, true, false },
                       SilentCase{
                           "position is not a number", std::numeric_limits<double>::quiet_NaN(), 120.0, true, true },
                       SilentCase{ "tempo 0", 0.0107, 0.0, true, true },
                       SilentCase{ "tempo is infinite", 0.0107, std::numeric_limits<double>::infinity(), true, true }));

TEST (NoteClipPlayer, ReplacedClipReleasesItsNotesWithoutReadingIt)
{
    NoteClipPlayer player;
    auto clip = makeClip ({ note (0.0, 2.0, 57) }, 4.0, true, 1);
    Block first (player, clip.get(), 0.0, 120.0);
    clip.reset(); // freed: the player keeps only its serial and the sounding notes

    auto next = makeClip ({ note (3.0, 0.5, 69) }, 4.0, true, 2);
    // Follows straight on from the first block, so the changed serial alone causes the release.
    // The new note starts at beat 3, far outside this block, and adds no event.
    Block replaced (player, next.get(), kBlock * beatsPerSample (120.0), 120.0);
    ASSERT_EQ (replaced.events.count, 1);
    EXPECT_EQ (replaced.events.events[0].eventType(), EngineEventType::noteOff);
    EXPECT_EQ (replaced.events.events[0].note, 57);
}

TEST (NoteClipPlayer, AFullQueueSetsTheOverflowFlag)
{
    NoteClipPlayer player;
    auto clip = makeClip ({ note (0.0, 0.5, 60) }, 1.0, true);
    velmor::EngineEventList events;
    // Leaves one free slot. The block spans 12.8 beats of a one-beat loop, with 13 starts and 13
    // ends, so one event fits and the rest must be refused without count passing the capacity.
    events.count = velmor::EngineEventList::capacity - 1;
    velmor::NoteClipQueue queue{ events };
    velmor::NoteClipTransport transport{ true, true, 0.0, beatsPerSample (9000.0), 4096 };
    player.play (clip.get(), transport, queue);
    EXPECT_TRUE (queue.overflow);
    EXPECT_EQ (events.count, velmor::EngineEventList::capacity);
}

TEST (NoteClipStore, ReplacedClipsAreFreedOnceALaterBlockBegan)
{
    velmor::NoteClipStore store;
    store.publish (std::make_unique<NoteClip>());
    const auto* first = store.beginBlock();
    store.publish (std::make_unique<NoteClip>());
    EXPECT_EQ (store.recordCount(), 2u) << "the block that took the first clip may still read it";

    const auto* second = store.beginBlock();
    // Both clips were alive at once, so their addresses must differ. The serial is nonzero
    // although the test sets none.
    EXPECT_NE (second, first);
    EXPECT_NE (second->serial, 0u);
    EXPECT_EQ (store.recordCount(), 1u);

    for (int load = 0; load < 50; ++load)
    {
        store.publish (std::make_unique<NoteClip>());
        store.beginBlock();
    }
    EXPECT_LE (store.recordCount(), 2u) << "loads, imports, undo and redo do not pile records up";

    store.clearCurrent();
    store.beginBlock();
    EXPECT_EQ (store.recordCount(), 0u);
    EXPECT_EQ (store.current(), nullptr);
}

} // namespace
