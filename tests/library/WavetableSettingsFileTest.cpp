/*
 * Covers the settings document kept beside a wavetable, from both sides: the exact form in which
 * an entry writes it, and how the reader accepts, limits or ignores what it finds. Tests either
 * feed hand-written XML to the reader or send an entry through a write and a read. The sample mode
 * decides how much of a document counts, so most XML here sets it first. Only the path of the
 * audio file is used; no audio is written.
 */
#include "library/import/WavetableSettingsFile.h"
#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

class WavetableSettingsFileTest : public ::testing::Test
{
protected:
    juce::File wav() const { return folder.child ("Table.wav"); }

    // The settings file has the audio file's name with the extension replaced: Table.wav goes with
    // Table.velmorawt.
    void writeSettings (const juce::String& xml) const { wav().withFileExtension ("velmorawt").replaceWithText (xml); }

    // Reads into a fresh Entry, so a value that the XML omits or the reader ignores shows up as
    // the default.
    Entry read (const juce::String& xml) const
    {
        writeSettings (xml);
        Entry entry;
        EXPECT_TRUE (velmor::readWavetableSettings (wav(), entry));
        return entry;
    }

    // Takes a copy because the file path is set on it. The result is read into a new Entry, so an
    // attribute that was not written cannot pass by keeping its old value.
    Entry roundTrip (Entry entry) const
    {
        entry.file = wav();
        EXPECT_TRUE (entry.writeSettingsFile());
        Entry back;
        EXPECT_TRUE (velmor::readWavetableSettings (wav(), back));
        return back;
    }

    velmor::test::TemporaryFolder folder;
};

TEST_F (WavetableSettingsFileTest, WritesRootAttributesInOrderWithCrLf)
{
    Entry entry;
    entry.file = wav();
    entry.frameSize = 1024;
    entry.sourceFrames = 8;
    entry.frames = 8;
    entry.sampleRate = 48000.0;
    entry.confidence = 0.5f;
    entry.explicitLayout = true;
    ASSERT_TRUE (entry.writeSettingsFile());

    const auto text = velmor::test::settingsTextOf (wav());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With each CR LF pair removed, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VelmoraWavetable");
    // The order is part of the check, and so is the count: an entry without a sample mode writes
    // these nine and no sample settings.
    const juce::StringArray expected{ "version",    "frameSize",    "sourceFrames",   "frames",           "sampleRate",
                                      "confidence", "sampledAudio", "explicitLayout", "preserveAmplitude" };
    ASSERT_EQ (xml->getNumAttributes(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expected[i]) << i;

    EXPECT_EQ (xml->getStringAttribute ("version"), "2");
    EXPECT_EQ (xml->getStringAttribute ("explicitLayout"), "1");
    // False flags are written as "0", not left out.
    EXPECT_EQ (xml->getStringAttribute ("sampledAudio"), "0");
}

// The settings path is derived from the entry's file; without one there is nowhere to write and
// the call returns false.
TEST_F (WavetableSettingsFileTest, WithoutFileWritesNothing)
{
    Entry entry;
    EXPECT_FALSE (entry.writeSettingsFile());
}

TEST_F (WavetableSettingsFileTest, RefusedDocumentsLeaveEntryUnchanged)
{
    struct Case
    {
        const char* label;
        juce::String text;
        juce::String message;
    };

    // Each text has one reason to be refused. The oversized one is well-formed with a correct
    // root, so only its 2 MiB of padding can stop it. A wrong root and broken XML share one
    // message.
    const Case cases[] = {
        { "version 3",
          "<VelmoraWavetable version=\"3\" frameSize=\"64\"/>",
          "The wavetable settings file was written by a newer version of Velmora." },
        { "other root",
          "<VelmoraPreset version=\"2\" frameSize=\"64\"/>",
          "The wavetable settings file is not a Velmora wavetable settings document." },
        { "not xml", "frameSize=64 <<<", "The wavetable settings file is not a Velmora wavetable settings document." },
        { "over 1 MiB",
          "<VelmoraWavetable frameSize=\"64\" pad=\"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"/>",
          "The wavetable settings file is larger than 1 MiB and was not read." },
    };

    for (const auto& c : cases)
    {
        writeSettings (c.text);
        Entry entry;
        // 512 differs from the 64 in the documents, and layoutKnown is turned on by a successful
        // read, so a refusal that had already stored something would show here.
        entry.frameSize = 512;
        entry.layoutKnown = false;
        juce::String error;
        EXPECT_FALSE (velmor::readWavetableSettings (wav(), entry, error)) << c.label;
        EXPECT_EQ (error, c.message) << c.label;
        EXPECT_EQ (entry.frameSize, 512) << c.label;
        EXPECT_FALSE (entry.layoutKnown) << c.label;
    }

    Entry entry;
    // The last case left its file on disk. With no settings file at all, reading also returns
    // false.
    wav().withFileExtension ("velmorawt").deleteFile();
    EXPECT_FALSE (velmor::readWavetableSettings (wav(), entry));
}

TEST_F (WavetableSettingsFileTest, ReadsDocumentWithoutVersionAndCaseInsensitiveRoot)
{
    // A missing version is accepted, the root name may differ in case, and "yes" counts as true.
    // The missing confidence reads as 0.
    const auto entry =
        read ("<velmorawavetable frameSize=\"256\" sourceFrames=\"4\" frames=\"4\" sampledAudio=\"yes\"/>");
    EXPECT_EQ (entry.frameSize, 256);
    EXPECT_EQ (entry.sourceFrames, 4);
    EXPECT_TRUE (entry.sampledAudio);
    EXPECT_TRUE (entry.layoutKnown);
    EXPECT_FLOAT_EQ (entry.confidence, 0.0f);
}

// Mode 0 means no sample content: the 900 ms are ignored in favour of the default 125, and the
// slot and zone are skipped although both are well-formed.
TEST_F (WavetableSettingsFileTest, SampleModeZeroIgnoresSampleContent)
{
    const auto entry = read ("<VelmoraWavetable version=\"2\" sampleMode=\"0\" grainLengthMs=\"900\">"
                             "<GrainSlot first=\"1\" end=\"9\"/><Zone first=\"0\" end=\"10\"/></VelmoraWavetable>");
    EXPECT_EQ (entry.sampleMode, 0);
    EXPECT_FLOAT_EQ (entry.grainLengthMs, 125.0f);
    EXPECT_EQ (entry.grainSlotCount, 0);
    EXPECT_TRUE (entry.zones.empty());
}

// In mode 1 the grain length and pan spread are taken, but the slot gain of 4, the scan mode and
// the grain slot are ignored and keep their defaults.
TEST_F (WavetableSettingsFileTest, SampleModeOneReadsOnlyAllModeGrainSettings)
{
    const auto entry =
        read ("<VelmoraWavetable sampleMode=\"1\" grainLengthMs=\"300\" grainPanRandom=\"0.4\" "
              "lumenSlotGain=\"4\" grainScanMode=\"2\"><GrainSlot first=\"1\" end=\"9\"/></VelmoraWavetable>");
    EXPECT_FLOAT_EQ (entry.grainLengthMs, 300.0f);
    EXPECT_FLOAT_EQ (entry.grainPanRandom, 0.4f);
    EXPECT_FLOAT_EQ (entry.lumenSlotGain, 1.0f);
    EXPECT_EQ (entry.grainScanMode, 0);
    EXPECT_EQ (entry.grainSlotCount, 0);
}

// Any layout in the document gives way: 4096 by 3 becomes one frame of 2048, marked as sampled
// audio although the document does not say so.
TEST_F (WavetableSettingsFileTest, SampleModeForcesOneSampledFrame)
{
    const auto entry = read ("<VelmoraWavetable frameSize=\"4096\" sourceFrames=\"3\" frames=\"3\" sampleMode=\"3\"/>");
    EXPECT_EQ (entry.frameSize, 2048);
    EXPECT_EQ (entry.sourceFrames, 1);
    EXPECT_EQ (entry.frames, 1);
    EXPECT_TRUE (entry.sampledAudio);
}

// Finite values outside a range move to its nearest end, while NaN and infinity fall back to the
// default. So a rate of 1000 becomes 8000, but an infinite one becomes 44100 instead of the upper
// limit.
TEST_F (WavetableSettingsFileTest, ClampsAndDefaultsValues)
{
    const auto entry = read (
        "<VelmoraWavetable sampleMode=\"4\" sampleRoot=\"200\" grainsPerSecond=\"nan\">"
        "<Zone first=\"0\" end=\"10\" releaseSeconds=\"40\" rate=\"nan\" sequenceLength=\"4\" sequencePosition=\"9\"/>"
        "<Zone rate=\"inf\" sequenceGroup=\"7\"/>"
        "<Zone rate=\"1000\" gainDb=\"1e60\"/>"
        "</VelmoraWavetable>");
    EXPECT_EQ (entry.sampleRoot, 127);
    EXPECT_FLOAT_EQ (entry.grainsPerSecond, 8.0f);
    ASSERT_EQ (entry.zones.size(), 3u);
    EXPECT_FLOAT_EQ (entry.zones[0].releaseSeconds, 32.0f);
    EXPECT_DOUBLE_EQ (entry.zones[0].rate, 44100.0);
    EXPECT_EQ (entry.zones[0].sequencePosition, 4);
    // A sequence of length 4 that names no group is put in group 1. The second zone is the
    // reverse: it names group 7 without a sequence length and ends up with 0.
    EXPECT_EQ (entry.zones[0].sequenceGroup, 1);
    EXPECT_DOUBLE_EQ (entry.zones[1].rate, 44100.0);
    // -1 means the zone does not set a release; the next check but one shows the same mark for a
    // missing start.
    EXPECT_FLOAT_EQ (entry.zones[1].releaseSeconds, -1.0f);
    EXPECT_EQ (entry.zones[1].sequenceGroup, 0);
    EXPECT_EQ (entry.zones[1].first, -1);
    EXPECT_DOUBLE_EQ (entry.zones[2].rate, 8000.0);
    // 1e60 does not fit in a float and counts as infinite, so the gain is the default 0 dB and not
    // the largest allowed.
    EXPECT_FLOAT_EQ (entry.zones[2].gainDb, 0.0f);
}

TEST_F (WavetableSettingsFileTest, ConfidenceIsReadWithinItsRangeSoThatWritingItBackChangesNothing)
{
    // A confidence past the float range once read back as a different value from
    // the one the writer had just written.
    for (const char* text : { "0.82334840297698E97", "-3", "nan", "1.5" })
    {
        const auto entry = read (juce::String ("<VelmoraWavetable confidence=\"") + text + "\"/>");
        // NaN fails both comparisons, so these two lines also prove that "nan" was replaced.
        EXPECT_GE (entry.confidence, 0.0f) << text;
        EXPECT_LE (entry.confidence, 1.0f) << text;
        // EXPECT_EQ on purpose: a value that drifts by a single bit on each save would pass
        // EXPECT_FLOAT_EQ.
        EXPECT_EQ (roundTrip (entry).confidence, entry.confidence) << text;
    }
    EXPECT_FLOAT_EQ (read ("<VelmoraWavetable confidence=\"0.92\"/>").confidence, 0.92f);
}

TEST_F (WavetableSettingsFileTest, AnExponentTooLongToReadMeansInfinityOrZero)
{
    // The int the exponent's digits were gathered in wrapped: 2e4029769897 read
    // as 2e-265197399 (zero, clamped to the minimum) and the negative form as infinity.
    EXPECT_FLOAT_EQ (read ("<VelmoraWavetable sampleMode=\"4\" grainsPerSecond=\"2e4029769897\"/>").grainsPerSecond, 8.0f);
    // The two outcomes differ because infinity is replaced by the default 8, while zero is an
    // ordinary number and is raised to the minimum of 0.1.
    EXPECT_FLOAT_EQ (read ("<VelmoraWavetable sampleMode=\"4\" grainsPerSecond=\"2e-4029769897\"/>").grainsPerSecond, 0.1f);
}

// A scan range may be empty but not reversed: the end of 0.2 is raised to the start at 0.5.
TEST_F (WavetableSettingsFileTest, GrainScanEndNotBelowStart)
{
    const auto entry = read ("<VelmoraWavetable sampleMode=\"2\" grainScanStart=\"0.5\" grainScanEnd=\"0.2\"/>");
    EXPECT_FLOAT_EQ (entry.grainScanEnd, 0.5f);
}

TEST_F (WavetableSettingsFileTest, DropsZonesAndGrainSlotsBeyondLimits)
{
    auto text = juce::String ("<VelmoraWavetable sampleMode=\"4\">");
    // One zone more than the limit of 1024; the extra one is dropped and the rest of the document
    // is still read.
    for (int i = 0; i < 1025; ++i)
        text << "<Zone first=\"" << i << "\" end=\"" << i + 1 << "\"/>";
    text << "</VelmoraWavetable>";
    EXPECT_EQ (read (text).zones.size(), 1024u);

    auto slots = juce::String ("<VelmoraWavetable sampleMode=\"2\">");
    for (int i = 0; i < 7; ++i)
        slots << "<GrainSlot first=\"" << i << "\" end=\"" << i + 10 << "\"/>";
    slots << "</VelmoraWavetable>";
    const auto entry = read (slots);
    EXPECT_EQ (entry.grainSlotCount, 6);
    // Slot i starts at i, so 5 in the last place shows that the first six were kept in order and
    // the seventh dropped.
    EXPECT_EQ (entry.grainSlots[5].first, 5);
}

// Needs two entries, because grain slots are tested in mode 2 and zones in mode 4. Values stay
// inside their ranges, so a difference after reading comes from the round trip and not from
// clamping.
TEST_F (WavetableSettingsFileTest, RoundTripOfSampleSettingsAndZones)
{
    Entry entry;
    entry.sampleMode = 2;
    entry.sampleRoot = 48;
    entry.spectralAnalysis = true;
    entry.grainLengthMs = 250.0f;
    entry.lumenWindow = 2;
    entry.lumenTukeyShape = 0.25f;
    entry.lumenDecayShape = 0.5f;
    entry.lumenSyncSteps = 4;
    entry.grainSlotCount = 2;
    // Slot 0 keeps its defaults, which checks that an untouched slot is still written and that
    // slot 1 does not move up into its place.
    entry.grainSlots[1] = { 100, 400, 2.0f, 0.5f, -0.25f };
    entry.grainScanMode = 1;
    entry.grainScanStart = 0.1f;
    entry.grainScanEnd = 0.9f;
    entry.grainOffsetDirection = -1;

    const auto back = roundTrip (entry);
    EXPECT_EQ (back.sampleMode, 2);
    EXPECT_EQ (back.sampleRoot, 48);
    EXPECT_TRUE (back.spectralAnalysis);
    EXPECT_FLOAT_EQ (back.grainLengthMs, 250.0f);
    EXPECT_FLOAT_EQ (back.lumenTukeyShape, 0.25f);
    EXPECT_FLOAT_EQ (back.lumenDecayShape, 0.5f);
    EXPECT_EQ (back.lumenSyncSteps, 4);
    ASSERT_EQ (back.grainSlotCount, 2);
    EXPECT_EQ (back.grainSlots[1].first, 100);
    EXPECT_EQ (back.grainSlots[1].end, 400);
    EXPECT_FLOAT_EQ (back.grainSlots[1].pan, -0.25f);
    EXPECT_EQ (back.grainScanMode, 1);
    EXPECT_FLOAT_EQ (back.grainScanEnd, 0.9f);
    EXPECT_EQ (back.grainOffsetDirection, -1);

    Entry instrument;
    instrument.sampleMode = 4;
    instrument.selectRegionByMidiNote = true;
    velmor::SampleZone zone;
    zone.first = 0;
    zone.end = 1000;
    zone.loopStart = 100;
    zone.loopEnd = 900;
    zone.releaseStart = 950;
    // Not the 44100 used for a missing rate, so a lost attribute is noticed. Group 5 below
    // likewise differs from the 1 that a sequence without a group gets.
    zone.rate = 48000.0;
    zone.sequenceLength = 3;
    zone.sequencePosition = 2;
    zone.sequenceGroup = 5;
    zone.contourFlags = 3;
    zone.sustainLevel = 0.5f;
    zone.chokeGroup = 2;
    zone.pingPong = true;
    // The second zone is all defaults and checks that unset values come back as unset: -1 for the
    // release, 0 for the sequence group.
    instrument.zones = { zone, velmor::SampleZone{} };

    const auto zones = roundTrip (instrument).zones;
    ASSERT_EQ (zones.size(), 2u);
    EXPECT_EQ (zones[0].loopEnd, 900);
    EXPECT_EQ (zones[0].releaseStart, 950);
    EXPECT_DOUBLE_EQ (zones[0].rate, 48000.0);
    EXPECT_EQ (zones[0].sequenceGroup, 5);
    EXPECT_EQ (zones[0].sequencePosition, 2);
    EXPECT_FLOAT_EQ (zones[0].sustainLevel, 0.5f);
    EXPECT_EQ (zones[0].chokeGroup, 2);
    EXPECT_TRUE (zones[0].pingPong);
    EXPECT_FLOAT_EQ (zones[1].releaseSeconds, -1.0f);
    EXPECT_EQ (zones[1].sequenceGroup, 0);
}

// Leaving out unset values keeps them apart from values chosen on purpose, since the reader fills
// in the default for a missing attribute.
TEST_F (WavetableSettingsFileTest, OmitsUnsetValues)
{
    Entry entry;
    entry.file = wav();
    entry.sampleMode = 2;
    // Any negative shape counts as unset, not only -1. It is not written, so the read at the end
    // gives the default -1 and not -0.5.
    entry.lumenDecayShape = -0.5f;
    entry.lumenWindow = 1;
    entry.zones = { velmor::SampleZone{} };
    ASSERT_TRUE (entry.writeSettingsFile());

    const auto xml = juce::parseXML (velmor::test::settingsTextOf (wav()));
    ASSERT_NE (xml, nullptr);
    for (const auto* absent : { "lumenDecayShape",
                                "lumenTukeyShape",
                                "lumenSyncSteps",
                                "lumenSlotGain",
                                "grainScanMode",
                                "spectralAnalysis" })
        EXPECT_FALSE (xml->hasAttribute (absent)) << absent;

    const auto* zone = xml->getChildByName ("Zone");
    ASSERT_NE (zone, nullptr);
    for (const auto* absent : { "releaseSeconds", "sequenceGroup", "contourFlags", "releaseStart", "chokeGroup" })
        EXPECT_FALSE (zone->hasAttribute (absent)) << absent;
    // Unlike the optional attributes above, this flag is written even when false.
    EXPECT_TRUE (zone->hasAttribute ("pingPong"));

    Entry back;
    ASSERT_TRUE (velmor::readWavetableSettings (wav(), back));
    EXPECT_FLOAT_EQ (back.lumenDecayShape, -1.0f);
}

// The writer does not create folders: it returns false and leaves the missing one missing, so a
// caller has to make the folder first.
TEST_F (WavetableSettingsFileTest, WriteIntoMissingFolderFails)
{
    Entry entry;
    entry.file = folder.child ("missing-folder").getChildFile ("Table.wav");
    EXPECT_FALSE (entry.writeSettingsFile());
    EXPECT_FALSE (folder.child ("missing-folder").exists());
}

} // namespace
