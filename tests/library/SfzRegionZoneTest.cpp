/*
 * Tests how one region's opcodes, given as name and value pairs, become a playable zone, and how
 * its sample path is turned into a file. The zone tests run without files: they place an imagined
 * sample at a fixed position and compare the computed fields. The path tests create a small folder
 * tree for each test and resolve names against it. Refusals in both halves are compared as text
 * through sentenceOf, so the exact wording is checked too.
 */
#include "library/import/SfzRegionZone.h"
#include "library/SfzTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{

using velmor::SampleZone;
using velmor::SfzRegion;

// Position, length and rate of the imagined sample. The start is not zero, so a zone position that
// forgot to add it would fail the tests.
constexpr int start = 1000;
constexpr int length = 500;
constexpr double rate = 48000.0;

using velmor::test::sentenceOf;

// Parses a region against the fixed sample above, so each test states just the opcodes it is
// about.
SampleZone zoneOf (const SfzRegion& region)
{
    return velmor::parseSfzRegionZone (region, start, length, rate);
}

TEST (SfzRegionZone, AKeyAloneSetsBothEdgesAndTheRootWhichAKeyCentreOverrides)
{
    const auto alone = zoneOf ({ { "key", "62" } });
    EXPECT_EQ (alone.lowKey, 62);
    EXPECT_EQ (alone.highKey, 62);
    EXPECT_EQ (alone.root, 62);

    // The key centre moves the root alone; both key edges stay at 62.
    const auto centred = zoneOf ({ { "key", "62" }, { "pitch_keycenter", "60" } });
    EXPECT_EQ (centred.root, 60);
    EXPECT_EQ (centred.lowKey, 62);

    // An empty region covers the whole key range, with its root at 60.
    const auto open = zoneOf ({});
    EXPECT_EQ (open.lowKey, 0);
    EXPECT_EQ (open.highKey, 127);
    EXPECT_EQ (open.root, 60);
}

TEST (SfzRegionZone, TheRegionFieldsLandInTheZone)
{
    // Note names count c4 as 60, so d4 is 62. The end opcode names the last frame played while the
    // zone stores the position after it: 399 becomes 1000 + 400 = 1400. The offset of 10 gives a
    // first frame of 1010.
    const auto z = zoneOf ({ { "lokey", "c4" },
                             { "hikey", "d4" },
                             { "lovel", "10" },
                             { "hivel", "100" },
                             { "offset", "10" },
                             { "end", "399" },
                             { "transpose", "12" },
                             { "tune", "-1200" },
                             { "volume", "+3" },
                             { "amp_veltrack", "50" },
                             { "ampeg_attack", "0.25" },
                             { "ampeg_release", "1.5" },
                             { "group", "3" },
                             { "off_by", "4" },
                             { "loop_mode", "one_shot" } });
    EXPECT_EQ (z.lowKey, 60);
    EXPECT_EQ (z.highKey, 62);
    EXPECT_EQ (z.lowVelocity, 10);
    EXPECT_EQ (z.highVelocity, 100);
    EXPECT_EQ (z.first, start + 10);
    EXPECT_EQ (z.end, start + 400);
    // 12 semitones up and 1200 cents down add up to zero, so the rate stays at 48000.
    EXPECT_DOUBLE_EQ (z.rate, rate) << "an octave up and 1200 cents down cancel";
    EXPECT_FLOAT_EQ (z.gainDb, 3.0f);
    // The opcode is a percentage and the zone holds a fraction, so 50 becomes 0.5.
    EXPECT_FLOAT_EQ (z.velocityTrack, 0.5f);
    EXPECT_FLOAT_EQ (z.attackSeconds, 0.25f);
    EXPECT_FLOAT_EQ (z.releaseSeconds, 1.5f);
    EXPECT_EQ (z.chokeGroup, 3);
    EXPECT_EQ (z.offBy, 4);
    // Comes from loop_mode one_shot; the continuous loop tested further down leaves it false.
    EXPECT_TRUE (z.ignoreKeyRelease);
    EXPECT_EQ (z.loopEnd, 0) << "no loop without loop_continuous";
    EXPECT_EQ (z.contourFlags, 0);
    EXPECT_FLOAT_EQ (z.sustainLevel, 1.0f);
}

TEST (SfzRegionZone, DefaultsCoverTheWholeSampleAtItsOwnRate)
{
    const auto z = zoneOf ({});
    EXPECT_EQ (z.first, start);
    EXPECT_EQ (z.end, start + length);
    EXPECT_DOUBLE_EQ (z.rate, rate);
    EXPECT_FLOAT_EQ (z.velocityTrack, 1.0f);
    // The value a zone carries when the region gives no ampeg_release.
    EXPECT_FLOAT_EQ (z.releaseSeconds, -1.0f);
    EXPECT_EQ (z.sequenceLength, 1);
    EXPECT_EQ (z.sequenceGroup, 0);
    EXPECT_FALSE (z.hasVelocityCurve);
}

TEST (SfzRegionZone, TransposeAndTuneScaleTheRate)
{
    // -12 semitones and +600 cents leave -6 semitones, a factor of 2^-0.5, so 48000 becomes about
    // 33941.
    const auto z = zoneOf ({ { "transpose", "-12" }, { "tune", "600" } });
    EXPECT_NEAR (z.rate, rate * std::pow (2.0, -0.5), 1.0e-6);
}

TEST (SfzRegionZone, AContinuousLoopReadsItsPointsInsideTheSample)
{
    // Loop points are relative to the sample and loop_end is the last frame inside the loop, so
    // 100 and 299 become 1100 and 1300, a loop of 200 frames.
    const auto z = zoneOf ({ { "loop_mode", "loop_continuous" }, { "loop_start", "100" }, { "loop_end", "299" } });
    EXPECT_EQ (z.loopStart, start + 100);
    EXPECT_EQ (z.loopEnd, start + 300);
    EXPECT_FALSE (z.ignoreKeyRelease);
}

TEST (SfzRegionZone, AnyOneOfHoldDecayAndSustainSetsItsFlagAndReadsAllThree)
{
    const auto z = zoneOf ({ { "ampeg_decay", "2" }, { "ampeg_sustain", "25" } });
    // Each opcode sets its own bit: hold 1, decay 2, sustain 4. Decay and sustain together give 6,
    // and the hold that was not given reads as 0.
    EXPECT_EQ (z.contourFlags, 2 | 4);
    EXPECT_FLOAT_EQ (z.decaySeconds, 2.0f);
    EXPECT_FLOAT_EQ (z.sustainLevel, 0.25f);
    EXPECT_FLOAT_EQ (z.holdSeconds, 0.0f);
    EXPECT_EQ (zoneOf ({ { "ampeg_hold", "1" } }).contourFlags, 1);
}

TEST (SfzRegionZone, ASequenceGroupCountsOnlyWithARoundRobinLength)
{
    const auto z = zoneOf ({ { "seq_length", "3" }, { "seq_position", "2" }, { "velmor_sequence_group", "7" } });
    EXPECT_EQ (z.sequenceLength, 3);
    EXPECT_EQ (z.sequencePosition, 2);
    EXPECT_EQ (z.sequenceGroup, 7);
    // A length above one without a named group falls into group 1. In the next line the group is
    // named but there is no sequence length, so it is dropped and stays 0.
    EXPECT_EQ (zoneOf ({ { "seq_length", "2" } }).sequenceGroup, 1);
    EXPECT_EQ (zoneOf ({ { "velmor_sequence_group", "7" } }).sequenceGroup, 0);
}

TEST (SfzRegionZone, AVelocityCurvePointGivesStraightLinesFromZeroToOne)
{
    // The single point joins the fixed ends, 0 at velocity 0 and 1 at 127. Velocity 32 is halfway
    // to the point, so 0.25; velocity 95 is 31 of the 63 steps above it, so about 0.746.
    const auto z = zoneOf ({ { "amp_velcurve_64", "0.5" } });
    ASSERT_TRUE (z.hasVelocityCurve);
    EXPECT_FLOAT_EQ (z.velocityCurve[0], 0.0f);
    EXPECT_FLOAT_EQ (z.velocityCurve[32], 0.25f);
    EXPECT_FLOAT_EQ (z.velocityCurve[64], 0.5f);
    EXPECT_NEAR (z.velocityCurve[95], 0.5f + 0.5f * 31.0f / 63.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (z.velocityCurve[127], 1.0f);

    EXPECT_FALSE (zoneOf ({ { "amp_velcurve_64", "0.5" }, { "amp_veltrack", "0" } }).hasVelocityCurve)
        << "no velocity tracking, no curve";
}

// One row of the refusal table: the opcodes and the exact sentence they have to fail with.
struct RefusedRegion
{
    SfzRegion region;
    const char* sentence;
};

class SfzRefusedRegion : public ::testing::TestWithParam<RefusedRegion>
{
};

TEST_P (SfzRefusedRegion, FailsWithItsSentence)
{
    // The lambda needs no capture because GetParam is a static member.
    EXPECT_EQ (sentenceOf ([] { zoneOf (GetParam().region); }), GetParam().sentence);
}

// Shared by the rows about trigger and loop_mode, which fail with the same sentence.
constexpr const char* playModeSentence =
    "Only SFZ attack regions with no loop, one-shot or continuous loop are supported.";

// Several rows sit just past a limit: G#9 is note 128, offset 500 equals the sample length,
// position 3 exceeds a sequence of 2 and curve point 128 follows the last velocity. "Attack" shows
// that values are case-sensitive, and "127.0" that a velocity has to be a whole number. The row
// with two faults fixes the order: the unsupported opcode is reported before the trigger. A note
// without an octave leaves the end of its sentence empty.
INSTANTIATE_TEST_SUITE_P (
    Sentences,
    SfzRefusedRegion,
    ::testing::Values (RefusedRegion{ { { "octave_offset", "1" } }, "Unsupported SFZ opcode: octave_offset" },
                       RefusedRegion{ { { "trigger", "release" } }, playModeSentence },
                       RefusedRegion{ { { "trigger", "Attack" } }, playModeSentence },
                       RefusedRegion{ { { "loop_mode", "loop_sustain" } }, playModeSentence },
                       RefusedRegion{ { { "octave_offset", "1" }, { "trigger", "release" } },
                                      "Unsupported SFZ opcode: octave_offset" },
                       RefusedRegion{ { { "hikey", "G#9" } }, "SFZ note is outside the MIDI range: G#9" },
                       RefusedRegion{ { { "hivel", "127.0" } }, "Invalid SFZ hivel: 127.0" },
                       RefusedRegion{ { { "offset", "500" } }, "Invalid SFZ offset: 500" },
                       RefusedRegion{ { { "seq_length", "2" }, { "seq_position", "3" } },
                                      "Invalid SFZ seq_position: 3" },
                       RefusedRegion{ { { "amp_velcurve_128", "0.5" } }, "Invalid SFZ point: 128" },
                       RefusedRegion{ { { "amp_velcurve_64", "1.5" } }, "Invalid SFZ amp_velcurve_64: 1.5" },
                       RefusedRegion{ { { "ampeg_attack", "5" } }, "Invalid SFZ ampeg_attack: 5" },
                       RefusedRegion{ { { "lokey", "c" } }, "Invalid SFZ octave: " }));

//==============================================================================
class SfzSamplePaths : public ::testing::Test
{
protected:
    // Builds the instrument folder and a sibling folder outside it, both holding an a.wav. The
    // files contain one letter, so these tests depend on names and places, not on audio content.
    void SetUp() override
    {
        instrument = folder.child ("Piano");
        ASSERT_TRUE (instrument.getChildFile ("Samples").createDirectory());
        ASSERT_TRUE (folder.child ("Other").createDirectory());
        for (const auto& file : { instrument.getChildFile ("Samples/a.wav"),
                                  instrument.getChildFile ("b.FLAC"),
                                  instrument.getChildFile ("c.aif"),
                                  instrument.getChildFile ("notes.txt"),
                                  folder.child ("Other/a.wav") })
            ASSERT_TRUE (file.replaceWithText ("x"));
    }

    // Gives the result relative to the instrument folder, so expectations do not depend on where
    // the temporary folder lies. A refusal passes through to the caller.
    juce::String resolved (const SfzRegion& region) const
    {
        const auto file = velmor::resolveSfzSamplePath (instrument, region);
        return file.getRelativePathFrom (instrument);
    }

    velmor::test::TemporaryFolder folder;
    juce::File instrument;
};

TEST_F (SfzSamplePaths, RelativePathsResolveInsideTheInstrumentFolder)
{
    EXPECT_EQ (resolved ({ { "sample", "Samples/a.wav" } }), "Samples/a.wav");
    EXPECT_EQ (resolved ({ { "sample", "Samples\\a.wav" } }), "Samples/a.wav") << "a backslash is a separator";
    // default_path is put in front of the sample name, and its backslash is treated as a separator
    // too.
    EXPECT_EQ (resolved ({ { "sample", "a.wav" }, { "default_path", "Samples\\" } }), "Samples/a.wav");
    // Going up is accepted as long as the resolved file is still inside the folder. The upper-case
    // extension is accepted as well.
    EXPECT_EQ (resolved ({ { "sample", "Samples/../b.FLAC" } }), "b.FLAC");
    EXPECT_EQ (resolved ({ { "sample", "c.aif" } }), "c.aif");
}

TEST_F (SfzSamplePaths, PathsOutsideTheFolderOrOfOtherKindsAreRefused)
{
    const std::string relative = "SFZ sample paths must be relative to the instrument folder.";
    const std::string inside = "SFZ requires WAV, FLAC or AIFF samples inside its folder.";

    // This file exists and has a supported extension, so its place outside the folder is what gets
    // it refused. The next two are inside the folder, but one has another extension and the other
    // is a folder.
    EXPECT_EQ (sentenceOf ([&] { resolved ({ { "sample", "../Other/a.wav" } }); }), inside);
    EXPECT_EQ (sentenceOf ([&] { resolved ({ { "sample", "notes.txt" } }); }), inside);
    EXPECT_EQ (sentenceOf ([&] { resolved ({ { "sample", "Samples" } }); }), inside);
    // A drive letter is refused with either kind of slash, before the place of the file matters.
    EXPECT_EQ (sentenceOf ([&] { resolved ({ { "sample", "C:/x.wav" } }); }), relative);
    EXPECT_EQ (sentenceOf ([&] { resolved ({ { "sample", "C:\\x.wav" } }); }), relative);
    EXPECT_EQ (sentenceOf (
                   [&] {
                       resolved ({ { "sample", folder.child ("Other/a.wav").getFullPathName() } });
                   }),
               relative);
    // The name itself is relative, but the prefix makes the joined path absolute.
    EXPECT_EQ (sentenceOf ([&] { resolved ({ { "sample", "a.wav" }, { "default_path", "/tmp" } }); }), relative);
    // A region without a sample opcode gets the same sentence as an absolute path.
    EXPECT_EQ (sentenceOf ([&] { resolved ({}); }), relative);
    // The wording comes from the system, so the test asks just for some text.
    EXPECT_FALSE (sentenceOf (
                      [&] {
                          resolved ({ { "sample", "missing.wav" } });
                      })
                      .empty())
        << "a missing sample fails with the file system's text";
}

TEST_F (SfzSamplePaths, ALinkLeadingOutOfTheFolderIsRefused)
{
    const auto link = instrument.getChildFile ("escape.wav");
    // The link has a supported name inside the instrument folder, but the file it leads to lies in
    // Other. Comparing the path as written would accept it, so the resolver has to follow links
    // before it checks the folder.
    ASSERT_TRUE (folder.child ("Other/a.wav").createSymbolicLink (link, true));
    EXPECT_EQ (sentenceOf (
                   [&] {
                       resolved ({ { "sample", "escape.wav" } });
                   }),
               "SFZ requires WAV, FLAC or AIFF samples inside its folder.");
}

} // namespace
