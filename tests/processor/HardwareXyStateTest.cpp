/*
 * Checks how the hardware XY settings are kept: in the processor, in the saved state block and in
 * the user's MidiXY.xml. Tests put a record, an edited block or a prepared file in, then compare
 * what unpackHardwareXySettings returns with the sanitised form of the input or with the defaults.
 * A processor reads the file while it is constructed, so a test prepares the file first. Bad
 * numbers are repaired one by one, while an unusable file or an unknown version is left out as a
 * whole.
 */
#include "ProcessorStateSupport.h"
#include "UserFolderSupport.h"

#include "processor/MidiXyFile.h"

#include <gtest/gtest.h>

namespace
{

using namespace statetest;
using velmor::HardwareXyAxis;
using velmor::HardwareXySettings;

// A record that differs from the defaults in both switches and gives each axis its own source and
// range, so lost, swapped or reset fields show up in a comparison.
HardwareXySettings customSettings()
{
    HardwareXySettings settings;
    settings.enabled = true;
    settings.autoDepth = false;
    settings.x = { HardwareXyAxis::sourceControllerPair, 7, 2, 0.2f, 0.8f, true };
    settings.y = { HardwareXyAxis::sourcePitchBend, 0, 0, 0.25f, 0.75f, false };
    return settings;
}

/** What the settings read back as once they went through the axis words. */
HardwareXySettings sanitised (HardwareXySettings settings)
{
    // Fractions such as 0.2 may come back slightly different from the axis words, so exact
    // comparisons need an expected value that took the same route. The enabled and autoDepth
    // switches pass through unchanged.
    settings.x =
        VelmoraAudioProcessor::unpackHardwareXyAxis (VelmoraAudioProcessor::sanitiseHardwareXyAxis (settings.x));
    settings.y =
        VelmoraAudioProcessor::unpackHardwareXyAxis (VelmoraAudioProcessor::sanitiseHardwareXyAxis (settings.y));
    return settings;
}

/** Replaces the saved block's "HardwareXY" child by the given XML, or removes it for null. */
juce::MemoryBlock withHardwareXy (VelmoraAudioProcessor& processor, const char* childXml)
{
    // The new child is appended at the end of the root, whereas a normal save puts it before the
    // last child. Loading must therefore find it by name, not by position.
    return editedSave (processor,
                       [childXml] (juce::XmlElement& root)
                       {
                           // Removes every child of that name, so the block never holds two sets
                           // of settings; true also deletes the removed element.
                           while (auto* existing = root.getChildByName ("HardwareXY"))
                               root.removeChildElement (existing, true);

                           if (childXml != nullptr)
                               root.addChildElement (juce::parseXML (juce::String (childXml)).release());
                       });
}

class HardwareXyState : public testing::Test
{
protected:
    // Gives each test a folder without a settings file. It has to be in place before a processor
    // is constructed, and outlives the processors, which are locals of the test bodies.
    ScopedUserFolder userFolder;
};

TEST_F (HardwareXyState, NewInstanceWithoutFileHasTheDefaults)
{
    VelmoraAudioProcessor processor;

    EXPECT_EQ (processor.unpackHardwareXySettings(), HardwareXySettings());
    EXPECT_TRUE (processor.getMidiXyFileProblem().isEmpty());
    EXPECT_FALSE (userFolder.settingsFile().exists()) << "reading does not create the file";

    const auto tree = processor.writeHardwareXy();
    EXPECT_EQ ((int) tree["version"], 1);
    EXPECT_FALSE ((bool) tree["enabled"]);
    EXPECT_TRUE ((bool) tree["autoDepth"]);
}

TEST_F (HardwareXyState, StoringSanitisesACopyOfTheSettings)
{
    VelmoraAudioProcessor processor;
    auto settings = customSettings();
    // Out-of-range input is repaired in two ways: channel 40 is clamped to 16, but a minimum of
    // 0.9 above a maximum of 0.1 resets the range to 0 and 1 instead of swapping the ends.
    settings.x.channel = 40;
    settings.y.minimum = 0.9f;
    settings.y.maximum = 0.1f;
    const auto asGiven = settings;

    processor.storeHardwareXySettings (settings);

    EXPECT_EQ (settings, asGiven) << "the caller's record is not changed";
    const auto stored = processor.unpackHardwareXySettings();
    EXPECT_EQ (stored.x.channel, 16);
    EXPECT_EQ (stored.y.minimum, 0.0f);
    EXPECT_EQ (stored.y.maximum, 1.0f);
    EXPECT_TRUE (stored.enabled);
}

TEST_F (HardwareXyState, TravelsWithTheStateBlock)
{
    VelmoraAudioProcessor source;
    ASSERT_TRUE (source.applyHardwareXySettings (customSettings(), false));
    setPlain (source, "masterGain", -4.0f);

    const auto block = save (source);
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    const int children = xml->getNumChildElements();
    // Guards the two lookups by index below, which need at least two children.
    ASSERT_GE (children, 2);
    EXPECT_TRUE (xml->getChildElement (children - 2)->hasTagName ("HardwareXY"));
    EXPECT_TRUE (xml->getChildElement (children - 1)->hasTagName ("ParameterMidiMappings"));
    EXPECT_FALSE (source.getParameterTree().state.getChildWithName ("HardwareXY").isValid())
        << "saving leaves the live tree alone";

    VelmoraAudioProcessor restored;
    // The restored instance held the defaults until now, so the equality below can only come from
    // the block.
    load (restored, block);

    EXPECT_EQ (restored.unpackHardwareXySettings(), sanitised (customSettings()));
    EXPECT_FALSE (restored.getParameterTree().state.getChildWithName ("HardwareXY").isValid());
    EXPECT_FALSE (userFolder.settingsFile().exists()) << "a state load does not write MidiXY.xml";
}

TEST_F (HardwareXyState, BlockWithoutSettingsKeepsTheCurrentOnes)
{
    VelmoraAudioProcessor processor;
    processor.storeHardwareXySettings (customSettings());

    // Null removes the child from the block. The custom settings were stored before the load,
    // which shows that a missing child means no change rather than a reset to defaults.
    load (processor, withHardwareXy (processor, nullptr));

    EXPECT_EQ (processor.unpackHardwareXySettings(), sanitised (customSettings()));
}

TEST_F (HardwareXyState, BrokenSettingsInABlockAreSanitisedAndTheRestLoads)
{
    HardwareXySettings defaultsEnabled;
    defaultsEnabled.enabled = true;

    struct Case
    {
        const char* label;
        const char* xml;
        HardwareXySettings expected;
    };

    // Expected where the version is not 1: the block's settings are ignored and those stored
    // before the load remain.
    const auto unchanged = sanitised (customSettings());
    HardwareXySettings outOfRange;
    // Source 9 becomes 0, controller 300 becomes 127 and channel -4 becomes 0; the reversed range
    // 0.9 to 0.2 becomes 0 to 1.
    outOfRange.x = { 0, 127, 0, 0.0f, 1.0f, false };
    // With source 2 the controller stops at 31, so 64 becomes 31; channel 99 becomes 16, and the
    // range of -7 to 1e999 becomes 0 to 1. The inverted flag is valid and stays.
    outOfRange.y = { 2, 31, 16, 0.0f, 1.0f, true };
    HardwareXySettings wrongTypes;
    // A second Axis element without a usable controller gets 17, and "12abc" is not read as 12.
    // With only one Axis element, Y stays a default axis instead.
    wrongTypes.y.controller = 17;

    // A version 1 child replaces the whole record: the single-axis case expects defaults, not the
    // custom axes stored before. Equal ends of 0.5 count as no range and give 0 to 1. Axis
    // elements after the second are ignored, so their source of 1 appears nowhere in the result.
    const Case cases[] = {
        { "version 2 is ignored", R"(<HardwareXY version="2" enabled="1"/>)", unchanged },
        { "no version is ignored", R"(<HardwareXY enabled="1"/>)", unchanged },
        { "only one axis", R"(<HardwareXY version="1" enabled="1"><Axis/></HardwareXY>)", defaultsEnabled },
        { "numbers out of range",
          R"(<HardwareXY version="1"><Axis source="9" controller="300" channel="-4" minimum="0.9" maximum="0.2"/>)"
          R"(<Axis source="2" controller="64" channel="99" inverted="1" minimum="-7" maximum="1e999"/></HardwareXY>)",
          outOfRange },
        { "wrong types",
          R"(<HardwareXY version="1" enabled="maybe" autoDepth="yes please">)"
          R"(<Axis source="abc" controller="x" channel="" inverted="2x" minimum="low" maximum="nan"/>)"
          R"(<Axis source="[1]" controller="12abc" minimum="0.5" maximum="0.5"/></HardwareXY>)",
          wrongTypes },
        { "too many axes",
          R"(<HardwareXY version="1"><Axis/><Axis/><Axis source="1"/><Axis source="1"/><Axis source="1"/></HardwareXY>)",
          wrongTypes },
    };

    for (const auto& c : cases)
    {
        VelmoraAudioProcessor source;
        setPlain (source, "masterGain", -9.0f);
        const auto block = withHardwareXy (source, c.xml);

        VelmoraAudioProcessor restored;
        // Settings that differ from the defaults make an ignored child distinguishable from one
        // that was read and reset.
        restored.storeHardwareXySettings (customSettings());
        load (restored, block);

        EXPECT_EQ (restored.unpackHardwareXySettings(), c.expected) << c.label;
        EXPECT_NEAR (plainValue (restored, "masterGain"), -9.0f, 1.0e-3f) << c.label << ": the rest of the block loads";
        EXPECT_FALSE (restored.getParameterTree().state.getChildWithName ("HardwareXY").isValid()) << c.label;
    }
}

//==============================================================================
TEST_F (HardwareXyState, SavedFileIsReadByTheNextInstance)
{
    {
        VelmoraAudioProcessor first;
        // Without the second argument, applying also writes the file. The inner scope ends the
        // first instance before the next one is constructed, so the file is the only link between
        // them.
        ASSERT_TRUE (first.applyHardwareXySettings (customSettings()));
    }

    const auto file = userFolder.settingsFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (userFolder.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1)
        << "no temporary file is left beside the settings";

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once the CR LF pairs are taken out, any line feed still there would have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CR LF";

    VelmoraAudioProcessor second;
    EXPECT_EQ (second.unpackHardwareXySettings(), sanitised (customSettings()));
    EXPECT_TRUE (second.getMidiXyFileProblem().isEmpty());
}

TEST_F (HardwareXyState, BrokenFileLeavesTheDefaultsAndStaysInPlace)
{
    juce::String oversized = R"(<?xml version="1.0"?><HardwareXY version="1" enabled="1"><!--)";
    // The filler alone is as long as the limit, so the markup around it takes the file over. The
    // XML is otherwise well formed with version 1, leaving size as the only reason to refuse it.
    oversized << juce::String::repeatedString ("x", (int) velmor::midixy::kMaxFileBytes) << "--></HardwareXY>";

    const struct
    {
        const char* label;
        juce::String content;
    } cases[] = {
        { "empty file", "" },
        { "plain text", "enabled = true" },
        { "cut-off XML", R"(<?xml version="1.0"?><HardwareXY version="1" enabled="1"><Axis source=")" },
        { "binary bytes", juce::String::fromUTF8 ("\x01\x02\xff\xfe<\x00", 6) },
        { "another root", R"(<MidiXY version="1" enabled="1"/>)" },
        { "version 2", R"(<HardwareXY version="2" enabled="1"/>)" },
        { "too large", oversized },
    };

    for (const auto& c : cases)
    {
        const auto file = userFolder.settingsFile();
        ASSERT_TRUE (file.replaceWithText (c.content)) << c.label;
        // Raw bytes are compared, not text, so a change of encoding or line endings would also be
        // noticed.
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        VelmoraAudioProcessor processor;

        // Several of these files say enabled="1", so one that was partly accepted would differ
        // from the defaults here.
        EXPECT_EQ (processor.unpackHardwareXySettings(), HardwareXySettings()) << c.label;
        EXPECT_FALSE (processor.getMidiXyFileProblem().isEmpty()) << c.label;
        EXPECT_TRUE (processor.getMidiXyFileProblem().endsWith (".")) << c.label;

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, before) << c.label << ": the file is kept as it was";
    }
}

TEST_F (HardwareXyState, ReadableFileWithBrokenNumbersIsSanitised)
{
    ASSERT_TRUE (userFolder.settingsFile().replaceWithText (
        R"(<?xml version="1.0"?><HardwareXY version="1" enabled="1"><Axis source="1" controller="500" channel="33" minimum="nan"/></HardwareXY>)"));

    VelmoraAudioProcessor processor;
    const auto settings = processor.unpackHardwareXySettings();

    EXPECT_TRUE (settings.enabled);
    // Controller 500 becomes 127, channel 33 becomes 16 and the "nan" minimum becomes 0. Repaired
    // numbers are not reported as a file problem, unlike the unusable files above.
    EXPECT_EQ (settings.x, (HardwareXyAxis{ 1, 127, 16, 0.0f, 1.0f, false }));
    EXPECT_EQ (settings.y, HardwareXyAxis());
    EXPECT_TRUE (processor.getMidiXyFileProblem().isEmpty());
}

TEST_F (HardwareXyState, FailedSaveReportsFalseAndKeepsTheNewSettings)
{
    VelmoraAudioProcessor processor;

    // The settings file's name is taken by a folder that is not empty: the move cannot replace it.
    ASSERT_TRUE (userFolder.settingsFile().createDirectory().wasOk());
    ASSERT_TRUE (userFolder.settingsFile().getChildFile ("keep.txt").replaceWithText ("kept"));
    // The result reports only the failed write; the settings are already in use in the processor
    // and are not rolled back.
    EXPECT_FALSE (processor.applyHardwareXySettings (customSettings()));
    EXPECT_EQ (processor.unpackHardwareXySettings(), sanitised (customSettings()));
    EXPECT_EQ (userFolder.settingsFile().getChildFile ("keep.txt").loadFileAsString(), "kept");
    // Only files are counted, so the folder that took the settings file's name does not add to the
    // 0.
    EXPECT_EQ (userFolder.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 0)
        << "the temporary file is removed";

    // The per-user folder cannot be created where a file has its name.
    ASSERT_TRUE (userFolder.settingsFile().deleteRecursively());
    const auto blocked = userFolder.get().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    VelmoraPresetManager::setDataRootForTesting (blocked);
    EXPECT_FALSE (processor.saveMidiXyFile());
    EXPECT_EQ (blocked.loadFileAsString(), "not a folder");
    // The data root is set through a static call, so it must point back to the test's folder
    // before the test ends. The checks since the change use EXPECT, which carries on after a
    // failure and still reaches this line.
    VelmoraPresetManager::setDataRootForTesting (userFolder.get());
}

} // namespace
