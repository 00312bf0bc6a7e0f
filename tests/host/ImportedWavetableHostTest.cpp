// A WAV wavetable imported into the library and chosen for the first source
// through the state block of the built Velmora.vst3: the recording of a note
// carries the harmonics of the imported wave, not those of the built-in table.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "engine/sources/SourceBankIds.h"
#include "library/LibraryTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace hosttest;

constexpr int cycleSamples = 2048;

/** One cycle of a square: +1 for the first half, -1 for the second. */
std::vector<float> squareCycle()
{
    std::vector<float> cycle ((size_t) cycleSamples);
    for (int i = 0; i < cycleSamples; ++i)
        cycle[(size_t) i] = i < cycleSamples / 2 ? 1.0f : -1.0f;
    return cycle;
}

TEST (HostedImportedWavetable, AnImportedSquareChosenThroughTheStateBlockSoundsWithOddHarmonicsOnly)
{
    velmor::test::ScopedLibraryRoot root;
    velmor::test::TemporaryFolder incoming;
    const auto wav = incoming.child ("Square.wav");
    ASSERT_TRUE (velmor::test::writeMonoWav (wav, squareCycle()));

    juce::String squareId;
    {
        VelmoraWavetableLibrary library;
        const auto imported = library.importWavetable (wav);
        ASSERT_TRUE (imported.success) << imported.message;
        squareId = imported.entryId;
    }

    // The same sound twice, the first source playing the built-in table and
    // then the imported one; the other three sources are silenced so that the
    // recording is the first source alone.
    VelmoraAudioProcessor reference;
    const juce::String tables[] = { velmor::defaultSourceBankId(), squareId };
    std::vector<float> recordings[2];

    for (int t = 0; t < 2; ++t)
    {
        auto source = hosttest::loadBundle (heldNoteSampleRate, heldNoteBlockSize);
        ASSERT_NE (source, nullptr);
        for (const char* id : { "osc2Gain", "osc3Gain", "osc4Gain" })
            ASSERT_TRUE (setThroughHost (*source, reference, id, -100.0f)) << id;
        const auto state = hosttest::stateEditedBy (
            *source, [&] (juce::XmlElement& root) { root.setAttribute ("oscAWavetableId", tables[t]); });
        ASSERT_GT (state.getSize(), 0u);

        auto instance = hosttest::loadBundle (heldNoteSampleRate, heldNoteBlockSize);
        ASSERT_NE (instance, nullptr);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        const auto restored = pluginStateOf (*instance);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStringAttribute ("oscAWavetableId"), tables[t]);

        recordings[t] = recordHeldNote (*instance);
        ASSERT_GT (rmsOf (recordings[t]), 1.0e-3) << tables[t];
    }

    // A square has odd harmonics only, at 1/h of the fundamental.
    const auto square = harmonicRatios (recordings[1]);
    for (int h = 2; h <= measuredHarmonics; h += 2)
        EXPECT_LT (square[(size_t) h], 0.01) << "even harmonic " << h;
    for (int h = 3; h <= measuredHarmonics; h += 2)
        EXPECT_NEAR (square[(size_t) h], 1.0 / h, 0.05 / h) << "odd harmonic " << h;

    // The built-in table at its first frame is close to a sine: its third
    // harmonic is far below the square's, so the recordings tell them apart.
    const auto builtIn = harmonicRatios (recordings[0]);
    EXPECT_LT (builtIn[3], 0.05);
}

} // namespace
