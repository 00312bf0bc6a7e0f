/*
 * Builds whole instruments from small SFZ texts and audio files written into a temporary folder,
 * then checks the resulting bank or the error sentence. The fixture's helpers write the files, and
 * each test passes the SFZ file to the builder together with an error string. Several tests also
 * pass a callback that the builder asks before each region, before the buffer and before each
 * decoded chunk. Counting those calls lets a test cancel or throw at an exact stage, so the order
 * of the stages is part of what is tested here.
 */
#include "library/import/SfzInstrument.h"
#include "library/SfzTestSupport.h"

#include <gtest/gtest.h>

#include <new>

namespace
{

using namespace velmor::test;

// Default sample rate of the audio files written by the fixture, also used to generate the sine
// waves that go into them.
constexpr double rate = 48000.0;
constexpr const char* frameLimitSentence = "Invalid sample or instrument exceeds the 80-million-frame limit: ";

class SfzInstrumentBuild : public ::testing::Test
{
protected:
    // Writes the text at the top of the temporary folder, so sample paths in it are relative to
    // that folder. The default name is reused, so a second call in one test replaces the earlier
    // instrument.
    juce::File sfz (const juce::String& text, const juce::String& name = "Piano.sfz") const
    {
        const auto file = folder.child (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File
    sample (const juce::String& name, const std::vector<std::vector<float>>& channels, double sampleRate = rate) const
    {
        const auto file = folder.child (name);
        // A name such as "Samples/b.flac" needs its subfolder before the file can be written.
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (writeAudio (file, channels, sampleRate)) << name;
        return file;
    }

    /** A header that claims `frames` frames of 16-bit audio and holds none. */
    juce::File
    headerOnly (const juce::String& name, juce::uint32 frames, int channels = 1, juce::uint32 sampleRate = 44100) const
    {
        // The header alone is enough for checks made before decoding, and lets a test claim
        // millions of frames without writing them.
        const auto file = folder.child (name);
        EXPECT_TRUE (writeBytes (file, wavHeader (frames, channels, 16, sampleRate)));
        return file;
    }

    /** A 16-bit WAV of `frames` silent frames. */
    juce::File withSilence (const juce::String& name, juce::uint32 frames, int channels, juce::uint32 sampleRate) const
    {
        auto bytes = wavHeader (frames, channels, 16, sampleRate);
        // Two bytes per 16-bit sample, zero-filled: 100 frames of 3 channels take 600 bytes. Here
        // the header's claim and the data agree, unlike in headerOnly.
        juce::MemoryBlock silence ((size_t) frames * (size_t) channels * 2, true);
        bytes.append (silence.getData(), silence.getSize());
        const auto file = folder.child (name);
        EXPECT_TRUE (writeBytes (file, bytes));
        return file;
    }

    TemporaryFolder folder;
};

TEST_F (SfzInstrumentBuild, WavFlacAndAiffSamplesBecomeZonesOfOneStereoBuffer)
{
    const auto a = sineSamples (1000, 440.0, rate);
    const auto b = sineSamples (600, 220.0, rate);
    sample ("a.wav", { a });
    sample ("Samples/b.flac", { b, b });
    sample ("c.aiff", { a });
    // The key ranges split at 40/41 and 80/81, and the last two regions share keys from 81 up. The
    // backslash in the second path has to lead to the file in the Samples folder, and a.wav is
    // named twice to test sharing.
    const auto file = sfz ("<group>volume=-6\n"
                           "<region>sample=a.wav hikey=40\n"
                           "<region>sample=Samples\\b.flac lokey=41 hikey=80\n"
                           "<region>sample=c.aiff lokey=81\n"
                           "<region>sample=a.wav lokey=81 lovel=100\n");

    juce::String error;
    const auto bank = velmor::buildSfzInstrument (file, error);
    ASSERT_NE (bank, nullptr) << error;
    ASSERT_NE (bank->sampleData, nullptr);
    const auto& data = *bank->sampleData;

    EXPECT_EQ (bank->name, "Piano");
    EXPECT_TRUE (data.isZoneInstrument());
    EXPECT_TRUE (data.settings.selectRegionByMidiNote);
    EXPECT_FALSE (data.settings.pitchedRegionSelection);
    EXPECT_EQ (data.sampleCount(), 1000 + 600 + 1000) << "a sample used twice is stored once";
    ASSERT_EQ (data.zones.size(), 4u);
    // Samples lie one after another in order of first use: a.wav at 0, b.flac at 1000, c.aiff at
    // 1600. The fourth zone points back to 0 to 1000 because a.wav is already stored.
    EXPECT_EQ (data.zones[0].first, 0);
    EXPECT_EQ (data.zones[1].first, 1000);
    EXPECT_EQ (data.zones[2].first, 1600);
    EXPECT_EQ (data.zones[3].first, 0);
    EXPECT_EQ (data.zones[3].end, 1000);
    EXPECT_FLOAT_EQ (data.zones[0].gainDb, -6.0f);
    // One name per zone rather than per stored sample, without the folder, so a.wav appears twice.
    EXPECT_EQ (data.zoneSampleNames, (std::vector<std::string>{ "a.wav", "b.flac", "c.aiff", "a.wav" }));

    // 24-bit files decode to within a quantisation step; a mono file fills both rows.
    for (int i = 0; i < 1000; i += 97)
    {
        // The strides of 97 and 61 sample the whole length without comparing every frame. The
        // tolerance of 1.0e-6 is several times a 24-bit step, which is about 1.2e-7.
        EXPECT_NEAR (data.channels[0][(size_t) i], a[(size_t) i], 1.0e-6f);
        EXPECT_NEAR (data.channels[1][(size_t) i], a[(size_t) i], 1.0e-6f);
        EXPECT_NEAR (data.channels[0][(size_t) (1600 + i)], a[(size_t) i], 1.0e-6f);
    }
    for (int i = 0; i < 600; i += 61)
        EXPECT_NEAR (data.channels[1][(size_t) (1000 + i)], b[(size_t) i], 1.0e-6f);
}

TEST_F (SfzInstrumentBuild, KeySelectionModeOneChoosesZonesByPitch)
{
    sample ("a.wav", { sineSamples (100, 440.0, rate) });
    juce::String error;
    const auto bank = velmor::buildSfzInstrument (sfz ("<region>sample=a.wav velmor_key_selection=1"), error);
    ASSERT_NE (bank, nullptr) << error;
    EXPECT_TRUE (bank->sampleData->settings.pitchedRegionSelection);

    // The second region leaves the opcode out, which counts as a different mode from 1, so the
    // build fails even though each region is valid alone.
    error.clear();
    EXPECT_EQ (
        velmor::buildSfzInstrument (sfz ("<region>sample=a.wav velmor_key_selection=1\n<region>sample=a.wav"), error),
        nullptr);
    EXPECT_EQ (error, "All SFZ regions must use the same key-selection mode.");
}

TEST_F (SfzInstrumentBuild, DecodedValuesAreMadeFiniteAndBounded)
{
    // 32-bit float keeps the values as written.
    ASSERT_TRUE (writeWav (
        folder.child ("loud.wav"), { { 0.0f, 20.0f, -20.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f } }, rate));
    juce::String error;
    const auto bank = velmor::buildSfzInstrument (sfz ("<region>sample=loud.wav"), error);
    ASSERT_NE (bank, nullptr) << error;
    // Values are limited to the range -8 to 8, so 20 becomes 8 and -20 becomes -8. NaN becomes 0,
    // while 0.5 passes unchanged.
    const auto& left = bank->sampleData->channels[0];
    EXPECT_EQ (left, (std::vector<float>{ 0.0f, 8.0f, -8.0f, 0.0f, 0.5f }));
}

// One row of the refusal table: the SFZ text to build and the exact error expected for it.
struct RefusedInstrument
{
    const char* sfz;
    const char* sentence; ///< "<name>" stands for the frame-limit sentence with that name
};

// Joins the file helpers to the table rows, so each row runs as a test of its own with a fresh
// folder.
class SfzRefusedInstrument : public SfzInstrumentBuild, public ::testing::WithParamInterface<RefusedInstrument>
{
};

TEST_P (SfzRefusedInstrument, FailsWithItsSentenceAndNoBank)
{
    // Every row gets the same files. good.wav is usable, so rows naming it fail because of their
    // opcodes or sections; the others are unusable through a 4000 Hz rate, three channels, a
    // single frame or content that is not audio.
    sample ("good.wav", { sineSamples (100, 440.0, rate) });
    withSilence ("low.wav", 100, 1, 4000);
    withSilence ("three.wav", 100, 3, 44100);
    sample ("one.wav", { { 0.5f } });
    sfz ("x", "junk.wav"); // text, not audio

    juce::String error;
    EXPECT_EQ (velmor::buildSfzInstrument (sfz (GetParam().sfz), error), nullptr);
    EXPECT_EQ (error, GetParam().sentence);
}

// An unusable sample gives the frame-limit sentence whatever the cause, ending in the file name.
// In the row with offset=60 and end=50 both values fit in the 100 frames of good.wav, and it is
// their order that is refused.
INSTANTIATE_TEST_SUITE_P (
    Sentences,
    SfzRefusedInstrument,
    ::testing::Values (
        RefusedInstrument{ "<region>sample=low.wav",
                           "Invalid sample or instrument exceeds the 80-million-frame limit: low.wav" },
        RefusedInstrument{ "<region>sample=three.wav",
                           "Invalid sample or instrument exceeds the 80-million-frame limit: three.wav" },
        RefusedInstrument{ "<region>sample=one.wav",
                           "Invalid sample or instrument exceeds the 80-million-frame limit: one.wav" },
        RefusedInstrument{ "<region>sample=junk.wav",
                           "Invalid sample or instrument exceeds the 80-million-frame limit: junk.wav" },
        RefusedInstrument{ "<region>sample=C:/x.wav", "SFZ sample paths must be relative to the instrument folder." },
        RefusedInstrument{ "<region>sample=good.wav trigger=release",
                           "Only SFZ attack regions with no loop, one-shot or continuous loop are supported." },
        RefusedInstrument{ "<control>octave_offset=1\n<region>sample=good.wav",
                           "Unsupported SFZ opcode: octave_offset" },
        RefusedInstrument{ "<region>sample=good.wav lokey=70 hikey=60",
                           "The SFZ contains inconsistent key, velocity or audio bounds." },
        RefusedInstrument{ "<region>sample=good.wav offset=60 end=50",
                           "The SFZ contains inconsistent key, velocity or audio bounds." },
        RefusedInstrument{ "<region>sample=good.wav\n<curve>", "Unsupported SFZ section: curve" }));

TEST_F (SfzInstrumentBuild, TheFrameLimitAdmitsEightyMillionFramesAndRefusesOneMore)
{
    // Header-only files: the limit is checked from the headers before any
    // audio is read, and a cancel after the last header stops the build
    // before the buffer is made.
    headerOnly ("a.wav", 40000000);
    // a.wav, b.wav and c.wav add up to exactly 80,000,000 frames, and d.wav in place of c.wav
    // gives 80,000,001. a.wav is listed twice, so the first case also shows that a repeated sample
    // counts once; otherwise the sum would be 120,000,000.
    headerOnly ("b.wav", 39999998);
    headerOnly ("c.wav", 2);
    headerOnly ("d.wav", 3);
    const auto regions = "<region>sample=a.wav\n<region>sample=b.wav\n<region>sample=a.wav\n";

    int asked = 0;
    // Returns true on the fifth question alone. Without it the accepted case would go on to make a
    // buffer for 80 million frames.
    const auto stopBeforeTheBuffer = [&] { return ++asked == 5; }; // four regions, then the buffer

    juce::String error;
    EXPECT_EQ (velmor::buildSfzInstrument (
                   sfz (juce::String (regions) + "<region>sample=c.wav\n"), error, stopBeforeTheBuffer),
               nullptr);
    // Cancelling and refusing both return null, so the empty error is what tells them apart.
    EXPECT_EQ (error, "") << "80,000,000 frames pass: the build reached the buffer and was cancelled there";
    EXPECT_EQ (asked, 5);

    // The count has to start at zero again, or the callback would go past five and could no longer
    // stop a build that got through the limit check.
    asked = 0;
    EXPECT_EQ (velmor::buildSfzInstrument (
                   sfz (juce::String (regions) + "<region>sample=d.wav\n"), error, stopBeforeTheBuffer),
               nullptr);
    EXPECT_EQ (error, juce::String (frameLimitSentence) + "d.wav");
}

TEST_F (SfzInstrumentBuild, AHeaderThatPromisesMoreThanTheFileHoldsCannotBeDecoded)
{
    // Claims 1000 mono frames, or 2000 bytes, with nothing behind the header. That passes the
    // header checks and fails at reading, where the sentence gives the full path instead of the
    // bare name.
    const auto file = headerOnly ("short.wav", 1000);
    juce::String error;
    EXPECT_EQ (velmor::buildSfzInstrument (sfz ("<region>sample=short.wav"), error), nullptr);
    EXPECT_EQ (error, "Could not decode SFZ audio: " + file.getFullPathName());
}

TEST_F (SfzInstrumentBuild, ACancelWhileDecodingStopsBetweenChunksWithoutASentence)
{
    constexpr int chunks = 4;
    // An exact multiple of the chunk size, so decoding takes four chunks with no shorter one at
    // the end.
    sample ("long.wav", { sineSamples (chunks * velmor::sfzDecodeChunkFrames, 100.0, rate) });
    const auto file = sfz ("<region>sample=long.wav");

    int asked = 0;
    juce::String error;
    // The counter rises from zero, so the condition stays false and the callback just counts: 1
    // region + 1 buffer + 4 chunks = 6.
    EXPECT_NE (velmor::buildSfzInstrument (file, error, [&] { return ++asked < 0; }), nullptr) << error;
    EXPECT_EQ (asked, 2 + chunks) << "one region, the buffer, then one check per chunk";

    // Call 1 is the region, 2 the buffer, 3 the first chunk and 4 the second, so the cancel falls
    // between two chunks.
    int calls = 0;
    // The preset text shows that a cancel leaves the caller's error string as it was.
    error = "untouched";
    EXPECT_EQ (velmor::buildSfzInstrument (file, error, [&] { return ++calls == 4; }), nullptr);
    EXPECT_EQ (calls, 4) << "the second chunk was not read";
    EXPECT_EQ (error, "untouched");
}

TEST_F (SfzInstrumentBuild, AFailedAllocationEndsTheBuildWithASentence)
{
    sample ("a.wav", { sineSamples (100, 440.0, rate) });
    juce::String error;
    // With a single region the second call comes at the buffer. Throwing there imitates a failed
    // allocation without using up memory, and the builder has to turn the exception into a null
    // result and a sentence. The lambda is mutable because it keeps its own call count.
    const auto throwsOnTheBuffer = [calls = 0]() mutable -> bool
    {
        if (++calls == 2)
            throw std::bad_alloc();
        return false;
    };
    EXPECT_EQ (velmor::buildSfzInstrument (sfz ("<region>sample=a.wav"), error, throwsOnTheBuffer), nullptr);
    EXPECT_EQ (error, "Not enough memory to build the SFZ instrument.");
}

TEST_F (SfzInstrumentBuild, ALinkedInstrumentThatMovedSaysSo)
{
    juce::String error;
    // Nothing was written under this name, so the loader reports the missing link in its own
    // words.
    EXPECT_EQ (velmor::loadLinkedSfzInstrument (folder.child ("Gone.sfz"), error), nullptr);
    EXPECT_EQ (error,
               "The linked SFZ moved or is unavailable. Restore the original instrument folder or import it again.");

    // Once the file and its sample exist, the same function has to build the bank, so the failure
    // above came from the missing file.
    sample ("a.wav", { sineSamples (100, 440.0, rate) });
    error.clear();
    EXPECT_NE (velmor::loadLinkedSfzInstrument (sfz ("<region>sample=a.wav"), error), nullptr) << error;
}

} // namespace
