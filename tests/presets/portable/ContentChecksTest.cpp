// The content checks of a portable package, case by case: the preset
// document, wavetable settings and WAV data.

#include "presets/portable/ContentChecks.h"
#include "PortableTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::test;
namespace portable = velmor::portable;

// The ids p0, p1 and so on all differ, so a large count tests the limit and not the rule against
// duplicates.
juce::String parameters (int count, const juce::String& value = "0.5")
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << "<Parameter id=\"p" << i << "\" value=\"" << value << "\"/>";
    return text;
}

/** The small preset with its Parameters block replaced. */
juce::String withParameters (const juce::String& body)
{
    const auto text = presetText();
    // Both calls keep the tag they search for, so only what lies between the tags is replaced. An
    // empty body therefore leaves an empty Parameters block, not a missing one.
    return text.upToFirstOccurrenceOf ("<Parameters>", true, false) + body +
           text.fromFirstOccurrenceOf ("</Parameters>", true, false);
}

struct DocumentCase
{
    // Becomes part of the test's name, so it must be unique within the table and hold only letters
    // and digits.
    const char* name;
    // A function, so that a text with thousands of parameters is built when its case runs and not
    // while the static table is set up.
    std::function<juce::String()> text;
    /** Empty when the document passes. */
    const char* message;
};

// Rows alter the same small preset, mostly in one place, so that a message points to one rule.
// Limits are tested from both sides: 24576 parameters pass and 24577 do not, a value of 1.0 passes
// and 1.0000001 does not. In DependencyNamesAnotherTable the searched text includes the word
// policy, so the dependency entry changes while the oscillator's own reference keeps the old id,
// and the two disagree.
const DocumentCase documentCases[] = {
    { "Passes", [] { return presetText(); }, "" },
    { "FactoryCorePasses", [] { return presetText ("factory:core"); }, "" },
    { "FormatVersionOne",
      [] { return presetText().replace ("formatVersion=\"2\"", "formatVersion=\"1\""); },
      "Unsupported portable preset format." },
    { "ReaderVersion110",
      [] { return presetText().replace ("formatVersion=\"2\"", "formatVersion=\"2\" minimumReaderVersion=\"110\""); },
      "Unsupported portable preset format." },
    { "MostParametersPass", [] { return withParameters (parameters (24576)); }, "" },
    { "OneParameterTooMany",
      [] { return withParameters (parameters (24577)); },
      "The portable preset exceeds the supported parameter count." },
    { "NoParameters", [] { return withParameters ({}); }, "The portable preset has no valid parameter data." },
    { "ValueOnePasses", [] { return withParameters (parameters (1, "1.0")); }, "" },
    { "ValueAboveOne",
      [] { return withParameters (parameters (1, "1.0000001")); },
      "Invalid or duplicated preset parameter." },
    { "ValueMissing",
      [] { return withParameters ("<Parameter id=\"p\"/>"); },
      "Invalid or duplicated preset parameter." },
    { "IdOf101Characters",
      [] { return withParameters ("<Parameter id=\"" + juce::String::repeatedString ("a", 101) + "\" value=\"0\"/>"); },
      "Invalid or duplicated preset parameter." },
    { "DuplicatedId",
      [] { return withParameters ("<Parameter id=\"p\" value=\"0\"/><Parameter id=\"p\" value=\"1\"/>"); },
      "Invalid or duplicated preset parameter." },
    { "ThirdImpulseIsAUserFile",
      [] { return presetText ("user:Glass.wav", "<FxRackState impulseId3=\"user:Room.wav\"/>"); },
      "Imported impulse responses are local library assets. Keep the impulse file with the native preset." },
    { "EmptyImpulsePasses",
      [] {
          // An empty id means no impulse and a factory id needs no file, so both pass; the user:
          // id in the row above is refused.
          return presetText ("user:Glass.wav",
                             "<FxRackState impulseId3=\"\" impulseId4=\"factory:ir:v1:dark-plate\"/>");
      },
      "" },
    { "TwoMetadataBlocks",
      [] { return presetText ("user:Glass.wav", "<Metadata/>"); },
      "Unexpected or duplicated data in portable preset." },
    { "FlacWavetable", [] { return presetText ("user:Glass.flac"); }, "Unsafe or unsupported wavetable dependency." },
    { "ReservedWavetableName",
      [] { return presetText ("user:con.wav"); },
      "Unsafe or unsupported wavetable dependency." },
    { "EmptyWavetableId", [] { return presetText (""); }, "Unsafe or unsupported wavetable dependency." },
    { "TwoDependenciesForCNoneForD",
      [] { return presetText().replace ("oscillator=\"D\"", "oscillator=\"C\""); },
      "Duplicated or missing oscillator dependency." },
    { "DependencyNamesAnotherTable",
      [] { return presetText().replace ("id=\"user:Glass.wav\" policy", "id=\"user:Other.wav\" policy"); },
      "Conflicting wavetable dependency references." },
    { "ThreeDependencies",
      []
      { return presetText().replace ("<Wavetable oscillator=\"D\" id=\"factory:core\" policy=\"reference\"/>", ""); },
      "The portable preset must declare all four oscillator dependencies." },
};

class PortableDocument : public ::testing::TestWithParam<DocumentCase>
{
};

TEST_P (PortableDocument, IsCheckedInOrder)
{
    // Every row must be well-formed XML, since the content is under test here and not the parser.
    // The assertion below ends the test before a null document is used.
    const auto document = juce::parseXML (GetParam().text());
    ASSERT_NE (document, nullptr);
    // Stays empty unless the check throws, so passing and failing rows share the one comparison at
    // the end.
    juce::String message;
    try
    {
        const auto ids = portable::validatePresetDocument (*document, false);
        // Reached only by rows that pass. The second oscillator uses the core table in all of
        // them, whichever id was given to presetText.
        EXPECT_EQ (ids[1], "factory:core");
    }
    catch (const std::exception& failure)
    {
        message = juce::String::fromUTF8 (failure.what());
    }
    EXPECT_EQ (message, GetParam().message);
}

// Each row becomes a test of its own, so one failure does not hide the rows after it.
INSTANTIATE_TEST_SUITE_P (Portable,
                          PortableDocument,
                          ::testing::ValuesIn (documentCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Holds only a verdict: the test accepts any std::exception for an invalid row and does not
// compare the text.
struct SettingsCase
{
    const char* attributes;
    bool valid;
};

class PortableSettings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P (PortableSettings, AreBounded)
{
    // The attributes are placed in an otherwise empty element, so they alone decide the result.
    const auto bytes = utf8Bytes ("<VelmoraWavetable " + juce::String (GetParam().attributes) + "/>");
    if (GetParam().valid)
        EXPECT_NO_THROW (portable::checkWavetableSettings (bytes)) << GetParam().attributes;
    else
        EXPECT_THROW (portable::checkWavetableSettings (bytes), std::exception) << GetParam().attributes;
}

// Relies on the joining of adjacent string literals, so rest has to be a literal itself. It fixes
// sourceFrames at 4, which the rows with 4 and 5 frames are measured against.
#define VELMORA_SETTINGS(rest) "version=\"2\" sourceFrames=\"4\" sampleRate=\"48000\" confidence=\"0.5\" " rest

// The first row is valid and the version 2 rows after it each break one bound. A frameSize of 48
// or 131072 is refused where 2048 passes; frames may be neither 0 nor more than sourceFrames, as 5
// of 4 shows, and 257 is refused even with 300 source frames. sampledAudio must be present and
// written as a digit. Version 1 does without the sample rate, confidence and sampledAudio, while
// the same attributes under version 3 fail.
INSTANTIATE_TEST_SUITE_P (
    Portable,
    PortableSettings,
    ::testing::Values (SettingsCase{ VELMORA_SETTINGS ("frameSize=\"2048\" frames=\"4\" sampledAudio=\"1\""), true },
                       SettingsCase{ VELMORA_SETTINGS ("frameSize=\"48\" frames=\"4\" sampledAudio=\"0\""), false },
                       SettingsCase{ VELMORA_SETTINGS ("frameSize=\"131072\" frames=\"4\" sampledAudio=\"0\""), false },
                       SettingsCase{ VELMORA_SETTINGS ("frameSize=\"2048\" frames=\"0\" sampledAudio=\"0\""), false },
                       SettingsCase{ VELMORA_SETTINGS ("frameSize=\"2048\" frames=\"5\" sampledAudio=\"0\""), false },
                       SettingsCase{ VELMORA_SETTINGS ("frameSize=\"2048\" frames=\"4\" sampledAudio=\"true\""),
                                     false },
                       SettingsCase{ VELMORA_SETTINGS ("frameSize=\"2048\" frames=\"4\""), false },
                       SettingsCase{ "version=\"2\" frameSize=\"2048\" sourceFrames=\"300\" frames=\"257\" "
                                     "sampleRate=\"48000\" confidence=\"1\" sampledAudio=\"0\"",
                                     false },
                       SettingsCase{ "version=\"1\" frameSize=\"2048\" frames=\"1\" sourceFrames=\"1\"", true },
                       SettingsCase{ "version=\"3\" frameSize=\"2048\" frames=\"1\" sourceFrames=\"1\"", false }));

#undef VELMORA_SETTINGS

struct WavCase
{
    const char* name;
    std::function<juce::MemoryBlock()> wav;
    const char* message;
};

// Three different faults share one sentence: the channel count, the sample rate and data that only
// begins like a WAV file. A sample that is not finite has its own.
const WavCase wavCases[] = {
    { "MonoPasses", [] { return floatWav (squareCycle()); }, "" },
    { "StereoPasses", [] { return floatWav (squareCycle(), 44100, 2); }, "" },
    { "ThreeChannels", [] { return floatWav (squareCycle(), 44100, 3); }, "Invalid or oversized WAV dependency." },
    { "FourKilohertz", [] { return floatWav (squareCycle(), 4000); }, "Invalid or oversized WAV dependency." },
    { "NotAWav", [] { return utf8Bytes ("RIFF but no more"); }, "Invalid or oversized WAV dependency." },
    { "Infinity",
      []
      {
          auto samples = squareCycle();
          // Placed in the last sample, so a check that stopped early would miss it.
          samples.back() = std::numeric_limits<float>::infinity();
          return floatWav (samples);
      },
      "WAV dependency contains non-finite samples." },
};

class PortableWav : public ::testing::TestWithParam<WavCase>
{
};

TEST_P (PortableWav, IsCheckedWhole)
{
    juce::String message;
    try
    {
        // Success is simply the absence of an exception, which leaves the message empty and equal
        // to that of a passing row.
        portable::checkWavDependency (GetParam().wav());
    }
    catch (const std::exception& failure)
    {
        message = juce::String::fromUTF8 (failure.what());
    }
    EXPECT_EQ (message, GetParam().message);
}

// The name function turns each row's name into the test's suffix, so a failure shows which file
// was at fault without counting rows.
INSTANTIATE_TEST_SUITE_P (Portable,
                          PortableWav,
                          ::testing::ValuesIn (wavCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
