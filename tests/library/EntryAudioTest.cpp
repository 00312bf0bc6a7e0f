/*
 * Checks the way from a library entry to its audio: the column overview of a waveform, the opening
 * of WAV streams with their refusals, and the banks for sample playback. The fixture writes WAVs
 * into a scoped library root. Some tests then build a library and ask by id, so their files have
 * to be on disk before the library object exists. Others pass a stream or a hand-made entry
 * straight to the free functions, without a scan.
 */
#include "library/EntryAudio.h"
#include "library/LibraryTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

class EntryAudioTest : public ::testing::Test
{
protected:
    // The outer vector holds one inner vector per channel. No sample rate is passed on, so the
    // files get the writer's default, which the last test reads back as 44100.
    juce::File userWav (const juce::String& name, const std::vector<std::vector<float>>& channels) const
    {
        root.wavetables().createDirectory();
        const auto file = root.wavetables().getChildFile (name);
        EXPECT_TRUE (velmor::test::writeWav (file, channels));
        return file;
    }

    // Fills in the fields by hand, so the builder can be tested without a library that has listed
    // the file.
    Entry sampleEntry (const juce::File& file) const
    {
        Entry entry;
        entry.id = "user:" + file.getFileName();
        entry.name = file.getFileNameWithoutExtension();
        entry.kind = Entry::User;
        entry.file = file;
        entry.sampleMode = 1;
        return entry;
    }

    velmor::test::ScopedLibraryRoot root;
};

TEST_F (EntryAudioTest, CoreTableOverview)
{
    VelmoraWavetableLibrary library;
    juce::String error;
    const auto overview = library.getWaveformOverview ("factory:core", error);

    ASSERT_TRUE (overview.valid) << error;
    // Four frames in 8192 samples make 2048 samples each. Spread over 256 columns that is 32
    // samples a column and 64 columns a frame.
    EXPECT_EQ (overview.lengthInSamples, 8192);
    EXPECT_EQ (overview.numChannels, 1);
    EXPECT_DOUBLE_EQ (overview.sampleRate, 48000.0);
    EXPECT_EQ (overview.frameCount, 4);
    EXPECT_EQ (overview.bitsPerSample, 32u);
    // The first 64 columns show the sine frame at full scale: up in the first half, down in the second.
    const auto sineTop = *std::max_element (overview.maximums.begin(), overview.maximums.begin() + 32);
    const auto sineBottom = *std::min_element (overview.minimums.begin() + 32, overview.minimums.begin() + 64);
    EXPECT_NEAR (sineTop, 1.0f, 1.0e-3f);
    EXPECT_NEAR (sineBottom, -1.0f, 1.0e-3f);
    // Column 8 starts at sample 256, where the sine is well above zero. Its minimum is still 0,
    // because a column's range is stretched to include the zero line.
    EXPECT_FLOAT_EQ (overview.minimums[8], 0.0f);
}

TEST_F (EntryAudioTest, UserOverviewMarksNoFramesAndRepeatsShortAudio)
{
    std::vector<float> ramp (100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 100.0f - 0.5f;
    userWav ("Short.wav", { ramp });
    userWav ("Exact.wav", { velmor::test::sawSignal (2048, 2048) });

    VelmoraWavetableLibrary library;
    juce::String error;
    ASSERT_NE (library.loadBank ("user:Exact.wav", error, true), nullptr);
    // Even a loaded saw of exactly 2048 samples reports no frames, as the frame count is not
    // derived from the length of a user file.
    EXPECT_EQ (library.getWaveformOverview ("user:Exact.wav", error).frameCount, 0);

    const auto overview = library.getWaveformOverview ("user:Short.wav", error);
    ASSERT_TRUE (overview.valid);
    EXPECT_EQ (overview.lengthInSamples, 100);
    for (int i = 0; i < velmor::WaveformOverview::columnCount; ++i)
    {
        // With fewer samples than columns, samples repeat: columns 0 to 2 show sample 0, column 3
        // shows 300 / 256 = 1, and column 255 ends on sample 99.
        const auto sample = ramp[(size_t) (i * 100 / 256)];
        // The first sample, -0.5, gives the range -0.5 to 0, so a single sample is drawn as a bar
        // from the zero line.
        EXPECT_FLOAT_EQ (overview.minimums[(size_t) i], std::min (sample, 0.0f)) << i;
        EXPECT_FLOAT_EQ (overview.maximums[(size_t) i], std::max (sample, 0.0f)) << i;
    }

    EXPECT_FALSE (library.getWaveformOverview ("user:Unknown.wav", error).valid);
}

TEST_F (EntryAudioTest, InstrumentHasNoAudioAndNoSentence)
{
    VelmoraWavetableLibrary library;
    Entry instrument;
    instrument.file = root.get().getChildFile ("Piano.velmorainst");
    instrument.sourcePath = root.get().getChildFile ("Piano.sfz");
    juce::String error;
    // Null together with an empty error means there is nothing to show, as opposed to a file that
    // failed to open.
    EXPECT_EQ (library.openEntryAudio (instrument, error), nullptr);
    EXPECT_TRUE (error.isEmpty());
}

TEST_F (EntryAudioTest, WavReaderRefusals)
{
    juce::String error;
    // A null stream is what JUCE's createInputStream returns for a file it cannot open, so callers
    // may pass its result on unchecked.
    EXPECT_EQ (velmor::openWavReader (nullptr, error), nullptr);
    EXPECT_EQ (error, "Could not open the source WAV.");

    // The stream reads the literal in place without copying it, which works because a string
    // literal outlives it.
    EXPECT_EQ (velmor::openWavReader (std::make_unique<juce::MemoryInputStream> ("not a wav", 9, false), error),
               nullptr);
    EXPECT_EQ (error, "Choose a valid mono or stereo WAV within the import length limit.");

    const auto three = userWav ("Three.wav", { { 0.1f, 0.2f }, { 0.1f, 0.2f }, { 0.1f, 0.2f } });
    EXPECT_EQ (velmor::openWavReader (three.createInputStream(), error), nullptr);
    EXPECT_EQ (error, "Choose a valid mono or stereo WAV within the import length limit.");
}

TEST_F (EntryAudioTest, SamplePlaybackRefusesUnboundedAudio)
{
    const auto three =
        userWav ("Three.wav", { std::vector<float> (64), std::vector<float> (64), std::vector<float> (64) });
    const auto single = userWav ("Single.wav", { { 0.5f } });

    // Two different limits share one message: three channels are too many, and a single sample is
    // too short.
    for (const auto& file : { three, single })
    {
        juce::String error;
        EXPECT_EQ (velmor::buildEntrySamplePlaybackBank (sampleEntry (file), error), nullptr) << file.getFileName();
        EXPECT_EQ (error, "Sample playback requires a bounded mono or stereo WAV.");
    }
}

TEST_F (EntryAudioTest, SamplePlaybackCopiesBoundedSamplesIntoBothChannels)
{
    std::vector<float> samples (64, 0.25f);
    // The three odd values only reach the builder if the WAV keeps them unclipped as floats.
    samples[3] = 12.0f;
    samples[4] = std::numeric_limits<float>::quiet_NaN();
    samples[5] = -20.0f;
    const auto file = userWav ("Mono.wav", { samples });

    juce::String error;
    const auto bank = velmor::buildEntrySamplePlaybackBank (sampleEntry (file), error);
    ASSERT_NE (bank, nullptr) << error;
    ASSERT_NE (bank->sampleData, nullptr);
    const auto& data = *bank->sampleData;
    EXPECT_EQ (data.channels[0], data.channels[1]);
    // Values are limited to the range -8 to 8 and a NaN becomes 0. Sample 6 shows that its
    // neighbours' repair leaves an ordinary value alone.
    EXPECT_FLOAT_EQ (data.channels[0][3], 8.0f);
    EXPECT_FLOAT_EQ (data.channels[0][4], 0.0f);
    EXPECT_FLOAT_EQ (data.channels[0][5], -8.0f);
    EXPECT_FLOAT_EQ (data.channels[0][6], 0.25f);
    EXPECT_EQ (data.settings.sampleMode, 1);
}

TEST_F (EntryAudioTest, SampleModeEntryLoadsAndAnalysesAsOneSampledFrame)
{
    const auto file = userWav ("Hit.wav", { velmor::test::sawSignal (5000, 100) });
    // The settings file shares the WAV's base name and has to exist before the library scans the
    // folder.
    file.withFileExtension ("velmorawt")
        .replaceWithText ("<VelmoraWavetable version=\"2\" sampleMode=\"1\" sampleRoot=\"48\"/>");

    VelmoraWavetableLibrary library;
    juce::String error;
    const auto bank = library.loadBank ("user:Hit.wav", error, true);
    ASSERT_NE (bank, nullptr) << error;
    ASSERT_NE (bank->sampleData, nullptr);
    EXPECT_EQ (bank->sampleData->settings.sampleRoot, 48);
    // Pointer equality: the second load has to return the cached bank.
    EXPECT_EQ (library.loadBank ("user:Hit.wav", error, true), bank);

    const auto entry = library.analyseUserWav (file, false, error);
    EXPECT_EQ (entry.id, "user:Hit.wav");
    EXPECT_TRUE (entry.sampledAudio);
    // The settings select sample mode, so the 5000 samples count as one recording and are not cut
    // into wavetable frames.
    EXPECT_EQ (entry.frames, 1);
    EXPECT_DOUBLE_EQ (entry.sampleRate, 44100.0);
}

} // namespace
