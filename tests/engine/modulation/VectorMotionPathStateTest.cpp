/*
 * Checks how a motion path is turned into text, read back and handed to the audio side. Records
 * are built as raw bytes and altered at a single offset, so the decoder can be shown input that
 * the encoder would not write. The writer cases go the other way, from a path through the encoder
 * and back. The fixture ties both to a live state tree: storing a path there leads to a
 * publication with a higher revision, which the audio read then returns. The last test runs the
 * store and the read on two threads over one state object.
 */
#include "VectorMotionPathBuilders.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using velmor::VectorMotionPath;
using velmor::test::makePath;

/** A stored path record assembled byte by byte, little-endian. */
struct Record
{
    std::vector<uint8_t> bytes;

    // Appends the low byte first whatever the host's own order: 0x31504D56 becomes 56 4D 50 31.
    // Returning the record lets calls be chained.
    Record& word (uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes.push_back ((uint8_t) (v >> (8 * k)));
        return *this;
    }
    Record& number (float v)
    {
        // Copying the bit pattern keeps NaN and infinity intact, so non-finite fields can be
        // written as well.
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        return word (bits);
    }
    Record& byte (uint8_t v)
    {
        bytes.push_back (v);
        return *this;
    }
    // MemoryBlock has its own base-64 form: the byte count in decimal, a dot, then the characters.
    juce::String text() const { return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding(); }
};

// The decoder reads the first three; a record with the fourth is refused.
constexpr uint32_t vmp1 = 0x31504D56, vmp2 = 0x32504D56, vmp3 = 0x33504D56, vmp4 = 0x34504D56;

/** A record of `count` points along x; version 2 and 3 add rising times, 3 marks. */
Record pathRecord (uint32_t magic, int count, float duration = 1.0f)
{
    Record r;
    // The header takes 12 bytes. The count is written as given and the loop adds as many points,
    // so records of 1 and 257 points have a length that agrees with their header and fail on the
    // count itself.
    r.word (magic).word ((uint32_t) count).number (duration);
    for (int i = 0; i < count; ++i)
    {
        // Three points give x of -1, 0, 1 and times of 0, 0.5, 1. A single point would divide by
        // zero, hence the fixed value. A magic other than version 2 or 3 gets the plain 8-byte
        // point.
        r.number (count > 1 ? -1.0f + 2.0f * (float) i / (float) (count - 1) : 0.0f).number (0.5f);
        if (magic == vmp2 || magic == vmp3)
            r.number (count > 1 ? (float) i / (float) (count - 1) : 0.0f);
        if (magic == vmp3)
            r.byte (0);
    }
    return r;
}

/** The byte offset of point i's field `field` (0 x, 1 y, 2 time, 3 marks). */
size_t fieldOffset (uint32_t magic, int i, int field)
{
    // A version 3 point is x, y and time at four bytes each plus one mark byte. The mark of point
    // 1 is therefore at 12 + 13 + 3 x 4 = 37.
    const size_t stride = magic == vmp3 ? 13 : magic == vmp2 ? 12 : 8;
    return 12 + (size_t) i * stride + (size_t) field * 4;
}

Record withFloat (Record r, size_t offset, float v)
{
    // The record is a copy, so the caller's stays as it was. The bytes keep the host's order,
    // which agrees with number() on a little-endian host, and offset + 4 must lie within the
    // record.
    std::memcpy (r.bytes.data() + offset, &v, 4);
    return r;
}

//==============================================================================
struct Refusal
{
    const char* name;
    juce::String text;
};

class VectorMotionDecodeRefusals : public testing::TestWithParam<Refusal>
{
};

TEST_P (VectorMotionDecodeRefusals, GiveTheClearedPath)
{
    const auto path = velmor::decodeVectorMotionPath (GetParam().text);
    EXPECT_EQ (path.count, 0) << GetParam().name;
    EXPECT_FALSE (path.hasTimes);
    EXPECT_EQ (path.duration, 1.0f);
}

// The header promises two points, which take 28 bytes, and 29 are there.
Record oneByteMore()
{
    auto r = pathRecord (vmp1, 2);
    r.byte (0);
    return r;
}

// Leaves 27 bytes, so the y of the last point lacks its top byte.
Record oneByteLess()
{
    auto r = pathRecord (vmp1, 2);
    r.bytes.pop_back();
    return r;
}

// Marks the middle one of three points. 7 is accepted below and 8 is refused, so the limit lies
// between them.
Record withMarks (uint8_t marks)
{
    auto r = pathRecord (vmp3, 3);
    r.bytes[fieldOffset (vmp3, 1, 3)] = marks;
    return r;
}

// Starts with the text of a good record and is padded to exactly 8193 characters.
juce::String longText()
{
    return pathRecord (vmp1, 2).text() +
           juce::String::repeatedString ("A", 8193 - pathRecord (vmp1, 2).text().length());
}

// The four time cases change one value of 0, 0.5, 1 and give 0, 0.5, 0.999, then 0, 0, 1, then
// 0.1, 0.5, 1, then 0, 1, 1. Stored times must start at 0, end at 1 and rise strictly in between.
INSTANTIATE_TEST_SUITE_P (
    BadInput,
    VectorMotionDecodeRefusals,
    testing::Values (
        Refusal{ "empty text", {} },
        Refusal{ "not base-64", "this is not a stored path" },
        Refusal{ "a byte too long", oneByteMore().text() },
        Refusal{ "a byte too short", oneByteLess().text() },
        Refusal{ "VMP4", pathRecord (vmp4, 2).text() },
        Refusal{ "another magic", pathRecord (0x12345678, 2).text() },
        Refusal{ "1 point", pathRecord (vmp1, 1).text() },
        Refusal{ "257 points", pathRecord (vmp1, 257).text() },
        Refusal{ "duration 0.005 s", pathRecord (vmp1, 2, 0.005f).text() },
        Refusal{ "duration 121 s", pathRecord (vmp1, 2, 121.0f).text() },
        Refusal{ "duration not a number", pathRecord (vmp1, 2, std::numeric_limits<float>::quiet_NaN()).text() },
        Refusal{ "last time 0.999", withFloat (pathRecord (vmp2, 3), fieldOffset (vmp2, 2, 2), 0.999f).text() },
        Refusal{ "repeated times", withFloat (pathRecord (vmp2, 3), fieldOffset (vmp2, 1, 2), 0.0f).text() },
        Refusal{ "first time above 0", withFloat (pathRecord (vmp2, 3), fieldOffset (vmp2, 0, 2), 0.1f).text() },
        Refusal{ "interior time 1", withFloat (pathRecord (vmp2, 3), fieldOffset (vmp2, 1, 2), 1.0f).text() },
        Refusal{ "a mark byte of 8", withMarks (8).text() },
        Refusal{ "x of 1.002", withFloat (pathRecord (vmp1, 2), fieldOffset (vmp1, 0, 0), 1.002f).text() },
        Refusal{
            "y not a number",
            withFloat (pathRecord (vmp1, 2), fieldOffset (vmp1, 1, 1), std::numeric_limits<float>::infinity()).text() },
        Refusal{ "8193 characters", longText() }));

TEST (VectorMotionDecode, TwoPointVersionOneIsTwentyEightBytesUntimed)
{
    const auto record = pathRecord (vmp1, 2);
    // 12 bytes of header and 2 x 8 bytes of points.
    ASSERT_EQ (record.bytes.size(), 28u);
    const auto path = velmor::decodeVectorMotionPath (record.text());
    ASSERT_EQ (path.count, 2);
    EXPECT_FALSE (path.hasTimes);
    EXPECT_FALSE (path.hasFlags);
    EXPECT_EQ (path.x (0), -1.0f);
    EXPECT_EQ (path.y (1), 0.5f);
    // A decoded path has no revision yet; a publication gives it one.
    EXPECT_EQ (path.revision, 0u);
}

// 1.0005 is pulled back to 1 while 1.002 is refused above, so the tolerance ends somewhere between
// the two.
TEST (VectorMotionDecode, CoordinateJustPastTheEdgeIsClamped)
{
    const auto path =
        velmor::decodeVectorMotionPath (withFloat (pathRecord (vmp1, 2), fieldOffset (vmp1, 1, 0), 1.0005f).text());
    ASSERT_EQ (path.count, 2);
    EXPECT_EQ (path.x (1), 1.0f);
}

TEST (VectorMotionDecode, VersionThreeCarriesTimesAndMarks)
{
    const auto path = velmor::decodeVectorMotionPath (withMarks (7).text());
    ASSERT_EQ (path.count, 3);
    EXPECT_TRUE (path.hasTimes);
    EXPECT_TRUE (path.hasFlags);
    EXPECT_EQ (path.times[1], 0.5f);
    EXPECT_EQ (path.flags[1], 7);
}

//==============================================================================
struct WriterCase
{
    const char* name;
    VectorMotionPath path;
    uint32_t magic;
    // The size of the binary record, not of its text.
    size_t bytes;
};

class VectorMotionWriter : public testing::TestWithParam<WriterCase>
{
};

TEST_P (VectorMotionWriter, ChoosesTheVersionAndRoundTrips)
{
    const auto& c = GetParam();
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (velmor::encodeVectorMotionPath (c.path))) << c.name;
    // Stops the test before the memcpy below could read four bytes from a shorter block.
    ASSERT_EQ (block.getSize(), c.bytes) << c.name;
    uint32_t magic;
    std::memcpy (&magic, block.getData(), 4);
    EXPECT_EQ (magic, c.magic) << c.name;

    const auto back = velmor::decodeVectorMotionPath (velmor::encodeVectorMotionPath (c.path));
    ASSERT_EQ (back.count, c.path.count);
    // Coordinates are stored as float bits, so in-range values come back exactly equal.
    for (int i = 0; i < back.count; ++i)
        EXPECT_EQ (back.x (i), c.path.x (i));
    EXPECT_EQ (back.duration, c.path.duration);
}

// The sizes are 12 + 2 x 8 = 28, 12 + 2 x 12 = 36 and 12 + 3 x 13 = 51. The marked path has no
// times of its own, yet its version has a time field in each point.
INSTANTIATE_TEST_SUITE_P (
    Versions,
    VectorMotionWriter,
    testing::Values (WriterCase{ "untimed", makePath ({ { 0, 0 }, { 0.5f, 0.5f } }), vmp1, 28 },
                     WriterCase{ "timed", makePath ({ { 0, 0 }, { 0.5f, 0.5f } }, { 0.0f, 1.0f }), vmp2, 36 },
                     WriterCase{ "marked",
                                 makePath ({ { 0, 0 }, { 0.5f, 0.5f }, { 1, 1 } }, {}, { 0, 2, 4 }, 3.0f),
                                 vmp3,
                                 12 + 3 * 13 }));

TEST (VectorMotionWriter, MarkedPathWithoutTimesGetsEvenTimes)
{
    const auto back = velmor::decodeVectorMotionPath (
        velmor::encodeVectorMotionPath (makePath ({ { 0, 0 }, { 0.5f, 0.5f }, { 1, 1 } }, {}, { 0, 2, 4 })));
    ASSERT_EQ (back.count, 3);
    // The middle one of three points gets 1 / (3 - 1).
    EXPECT_EQ (back.times[1], 0.5f);
    EXPECT_EQ (back.flags[2], 4);
}

TEST (VectorMotionWriter, UnusablePathRemovesTheChild)
{
    juce::ValueTree state ("VelmoraState");
    // A usable path goes in first so that the second store has a child to remove.
    velmor::storeVectorMotionPath (state, makePath ({ { 0, 0 }, { 1, 1 } }), nullptr);
    ASSERT_TRUE (state.getChildWithName ("VectorMotionPath").isValid());
    EXPECT_TRUE (velmor::encodeVectorMotionPath (velmor::test::diagonalPath (1)).isEmpty());
    velmor::storeVectorMotionPath (state, velmor::test::diagonalPath (1), nullptr);
    EXPECT_FALSE (state.getChildWithName ("VectorMotionPath").isValid());
}

//==============================================================================
class VectorMotionPathStateTest : public testing::Test
{
protected:
    // Must stay declared before pathState, which is built from it and is destroyed first.
    juce::ValueTree state{ "VelmoraState" };
    VelmoraVectorMotionPathState pathState{ state };
};

TEST_F (VectorMotionPathStateTest, PublishesTheStoredPathToTheAudioRead)
{
    const auto& first = pathState.readPathForAudio();
    EXPECT_EQ (first.count, 0);
    // Kept by value, because the next audio read may reuse the storage behind the reference.
    const auto firstRevision = first.revision;
    EXPECT_GT (firstRevision, 0u) << "the constructor publishes once";

    velmor::storeVectorMotionPath (state, makePath ({ { 0, 0 }, { 0.5f, -0.5f } }, { 0.0f, 1.0f }), nullptr);
    const auto& stored = pathState.readPathForAudio();
    ASSERT_EQ (stored.count, 2);
    EXPECT_TRUE (stored.hasTimes);
    EXPECT_EQ (stored.y (1), -0.5f);
    EXPECT_GT (stored.revision, firstRevision);
    // A revision that reaches the reader has to be even.
    EXPECT_EQ (stored.revision % 2, 0u);

    // Nothing new: the same copy.
    const auto revision = stored.revision;
    EXPECT_EQ (pathState.readPathForAudio().revision, revision);

    // A change elsewhere in the tree is not a publication.
    state.setProperty ("unrelated", 1, nullptr);
    // Compares the sequence directly, without a read in between that could pick up a new copy.
    EXPECT_EQ (pathState.publicationSequence(), revision);

    // Removing the child publishes the empty path under a new revision.
    state.removeChild (state.getChildWithName ("VectorMotionPath"), nullptr);
    const auto& removed = pathState.readPathForAudio();
    EXPECT_EQ (removed.count, 0);
    EXPECT_GT (removed.revision, revision);
}

TEST_F (VectorMotionPathStateTest, BrokenStoredTextGivesNoPathAndStaysStored)
{
    juce::ValueTree child ("VectorMotionPath");
    // The text is set before the child is attached, so the tree reports one addition with the data
    // already in it.
    child.setProperty ("data", "12.not really a path", nullptr);
    state.appendChild (child, nullptr);
    EXPECT_EQ (pathState.readPathForAudio().count, 0);
    EXPECT_EQ (state.getChildWithName ("VectorMotionPath")["data"].toString(), "12.not really a path");
}

TEST_F (VectorMotionPathStateTest, ReplacedStatePublishesAndEndsTheDrag)
{
    pathState.liveX = 0.4f;
    pathState.liveY = -0.3f;
    pathState.live = true;

    juce::ValueTree replacement ("VelmoraState");
    // The replacement is filled before it is assigned, so the redirection itself has to cause the
    // publication.
    velmor::storeVectorMotionPath (replacement, makePath ({ { 0.25f, 0 }, { 0.5f, 0 }, { 0.75f, 0 } }), nullptr);
    state = replacement; // the processor's tree is redirected, as a restored state does

    EXPECT_FALSE (pathState.live.load());
    EXPECT_EQ (pathState.liveX.load(), 0.0f);
    EXPECT_EQ (pathState.liveY.load(), 0.0f);
    EXPECT_EQ (pathState.readPathForAudio().count, 3);
    EXPECT_EQ (pathState.readPath().x (2), 0.75f);
}

TEST_F (VectorMotionPathStateTest, AudioReadNeverAllocates)
{
    // Storing builds text and tree data, so it has to happen before allocations are counted.
    velmor::storeVectorMotionPath (state, velmor::test::diagonalPath (256), nullptr);
    velmor::test::ScopedAllocationCounter counter;
    // The first read takes the new publication and the second finds nothing new; both fall under
    // the count.
    const auto count = pathState.readPathForAudio().count;
    EXPECT_EQ (pathState.readPathForAudio().count, count);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (count, 256);
}

/** A writer thread publishes two different paths in turn while a reader
    thread takes the audio copies: every copy is one whole path. */
TEST_F (VectorMotionPathStateTest, ConcurrentReadsSeeOnlyWholePublications)
{
    // The points within each path are identical and the two paths differ in count, x and y, so a
    // copy that mixes them shows up at some point.
    auto pathA = velmor::test::diagonalPath (256);
    for (int i = 0; i < 256; ++i)
        pathA.setPoint (i, { 0.25f, 0.25f });
    auto pathB = velmor::test::diagonalPath (97);
    for (int i = 0; i < 97; ++i)
        pathB.setPoint (i, { -0.5f, 0.75f });

    std::atomic<bool> done{ false };
    std::atomic<int> torn{ 0 }, seenA{ 0 }, seenB{ 0 };

    std::thread reader (
        [&]
        {
            while (!done.load())
            {
                const auto& p = pathState.readPathForAudio();
                // The constructor's empty publication may still be current when the reader starts;
                // it counts as neither whole nor torn.
                if (p.count == 0)
                    continue;
                const float x = p.count == 256 ? 0.25f : -0.5f;
                const float y = p.count == 256 ? 0.25f : 0.75f;
                // Another count is torn at once, and the loop is then skipped, so it cannot index
                // past the points.
                bool whole = p.count == 256 || p.count == 97;
                for (int i = 0; whole && i < p.count; ++i)
                    whole = p.x (i) == x && p.y (i) == y;
                (whole ? (p.count == 256 ? seenA : seenB) : torn)++;
            }
        });

    // Even k stores pathA and odd k pathB, so each store changes the tree.
    for (int k = 0; k < 2000; ++k)
        velmor::storeVectorMotionPath (state, (k % 2) == 0 ? pathA : pathB, nullptr);
    // The reader must be told to stop before the join, and joined before the locals it captures by
    // reference go away.
    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    // Scheduling decides which path the reader catches, so just the sum is checked.
    EXPECT_GT (seenA.load() + seenB.load(), 0);
}

} // namespace
