// A compiled collection table and a starter table chosen for the first source
// through the state block of the built Velmora.vst3: the recording of a held
// note carries the harmonics of each table's first frame, not the near-sine of
// the built-in table.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "engine/sources/SourceBankIds.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{

using namespace hosttest;

constexpr int frameLength = 2048;

/** The first frame of a WAV table, as the library decodes it. */
std::vector<float> firstFrameOf (const juce::MemoryBlock& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> frame (1, frameLength);
    reader->read (&frame, 0, frameLength, 0, true, false);
    return { frame.getReadPointer (0), frame.getReadPointer (0) + frameLength };
}

std::vector<float> amberBloomFirstFrame()
{
    juce::String error;
    const auto store = velmor::factoryCollection::getValidatedAssetStore (error);
    juce::MemoryBlock wav, settings;
    if (store == nullptr || !store->readAssetFiles (store->records()[0].contentId, wav, settings, error))
        return {};
    return firstFrameOf (wav);
}

std::vector<float> velvetPrismFirstFrame()
{
    const auto archive = velmor::factoryResources::starterArchive();
    juce::ZipFile zip (new juce::MemoryInputStream (archive.data, (size_t) archive.size, false), true);
    const std::unique_ptr<juce::InputStream> entry (
        zip.createStreamForEntry (zip.getIndexOfFileName ("Wavetables/VM WT 01 - Velvet Prism.wav")));
    juce::MemoryBlock wav;
    if (entry != nullptr)
        entry->readIntoMemoryBlock (wav);
    return firstFrameOf (wav);
}

struct HostedTable
{
    juce::String id;
    std::vector<float> firstFrame;
};

TEST (HostedFactoryTables, HeldNotesFollowTheFirstFrameOfTheTableTheStateNames)
{
    const HostedTable tables[] = {
        { velmor::factoryResources::collectionPackTable()[0].contentId, amberBloomFirstFrame() },
        { "factory:starter:v1:VM WT 01 - Velvet Prism.wav", velvetPrismFirstFrame() },
    };
    ASSERT_STREQ (velmor::factoryResources::collectionPackTable()[0].displayName, "Amber Bloom");

    VelmoraAudioProcessor reference;
    std::vector<float> core;

    // The built-in table first, then each factory table; the other three
    // sources are silenced so that the recording is the first source alone.
    std::vector<juce::String> ids{ velmor::defaultSourceBankId() };
    for (const auto& table : tables)
        ids.push_back (table.id);

    std::vector<HarmonicRatios> measured;

    for (const auto& id : ids)
    {
        auto source = loadBundle (heldNoteSampleRate, heldNoteBlockSize);
        ASSERT_NE (source, nullptr);
        for (const char* gain : { "osc2Gain", "osc3Gain", "osc4Gain" })
            ASSERT_TRUE (setThroughHost (*source, reference, gain, -100.0f)) << gain;
        const auto state =
            stateEditedBy (*source, [&] (juce::XmlElement& root) { root.setAttribute ("oscAWavetableId", id); });
        ASSERT_GT (state.getSize(), 0u);

        auto instance = loadBundle (heldNoteSampleRate, heldNoteBlockSize);
        ASSERT_NE (instance, nullptr);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        const auto restored = pluginStateOf (*instance);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStringAttribute ("oscAWavetableId"), id) << "the hosted library knows the table";

        const auto recording = recordHeldNote (*instance);
        ASSERT_GT (rmsOf (recording), 1.0e-3) << id;
        measured.push_back (harmonicRatios (recording));
    }

    // The built-in table at its first frame is close to a sine.
    for (int h = 2; h <= measuredHarmonics; ++h)
        EXPECT_LT (measured[0][(size_t) h], 0.05) << "built-in table, harmonic " << h;

    for (size_t t = 0; t < std::size (tables); ++t)
    {
        ASSERT_EQ (tables[t].firstFrame.size(), (size_t) frameLength) << tables[t].id;
        const auto expected = cycleHarmonicRatios (tables[t].firstFrame.data(), frameLength);
        const auto& heard = measured[t + 1];
        double furthestFromSine = 0.0;

        for (int h = 2; h <= measuredHarmonics; ++h)
        {
            EXPECT_NEAR (heard[(size_t) h], expected[(size_t) h], 0.01 + 0.1 * expected[(size_t) h])
                << tables[t].id << ", harmonic " << h;
            furthestFromSine = std::max (furthestFromSine, heard[(size_t) h]);
        }

        EXPECT_GT (furthestFromSine, 0.15) << tables[t].id << " sounds like the built-in sine";
    }
}

} // namespace
