// An older "Bass" preset file, loaded in a processor built directly, reaches a
// hosted instance of the built Velmora.vst3 through its state block: the
// mod wheel route the category defaults gave it opens the filter, which the
// spectrum of a held note shows.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace
{

constexpr int wheelController = 1;
constexpr int attackSamples = 9600;
constexpr int measuredSamples = 4096;
constexpr int centroidBins = 400;
constexpr const char* presetId = "user:0badba550badba550badba550badba55";

/** A held note with the mod wheel at a position from the first sample; the left channel after the attack. */
std::vector<float> heldNoteAtWheel (juce::AudioPluginInstance& instance, int wheel)
{
    instance.setPlayConfigDetails (0, 2, hosttest::heldNoteSampleRate, hosttest::heldNoteBlockSize);
    instance.prepareToPlay (hosttest::heldNoteSampleRate, hosttest::heldNoteBlockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, wheelController, wheel), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, hosttest::heldNote, (juce::uint8) 100), 0);
    const auto sound = hosttest::record (instance, midi, attackSamples + measuredSamples, hosttest::heldNoteBlockSize);
    instance.releaseResources();
    return { sound.left.begin() + attackSamples, sound.left.end() };
}

/** The state block of a directly built processor that loaded a "Bass" preset
    file: a dark cutoff over the brightest frame of the built-in table. */
juce::MemoryBlock stateAfterLoading (const juce::String& extraRootAttributes)
{
    velmor::test::TemporaryFolder folder;
    const auto previousRoot = VelmoraPresetManager::getDataRoot();
    VelmoraPresetManager::setDataRootForTesting (folder.child ("Velmora"));
    juce::MemoryBlock state;
    {
        VelmoraAudioProcessor direct;
        const auto normalisedText = [&direct] (const char* id, float plain)
        {
            auto* parameter = direct.getParameterTree().getParameter (id);
            return parameter != nullptr ? juce::String (parameter->convertTo0to1 (plain), 9) : juce::String();
        };

        juce::String values;
        for (const auto& [id, plain] :
             { std::pair<const char*, float>{ "filterCutoffHz", 300.0f }, { "wavetablePosition", 100.0f } })
            values << "    <Parameter id=\"" << id << "\" value=\"" << normalisedText (id, plain) << "\"/>\r\n";

        const auto file = VelmoraPresetManager::getUserPresetFolder().getChildFile ("Old Bass.velmorapreset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraPreset formatVersion=\"2\" "
                              "presetId=\"" +
                              juce::String (presetId) + "\" name=\"Old Bass\" category=\"Bass\" " +
                              extraRootAttributes + ">\r\n  <Parameters>\r\n" + values +
                              "  </Parameters>\r\n</VelmoraPreset>\r\n");

        auto& presets = direct.getPresetManager();
        presets.rescanPresets();
        EXPECT_TRUE (presets.loadPresetById (presetId)) << presets.getStatus();
        direct.getStateInformation (state);
    }
    VelmoraPresetManager::setDataRootForTesting (previousRoot);
    return state;
}

/** Spectral centroids (Hz) of a held note in a hosted instance restored from
    `state`, with the mod wheel at 0 and at 127. */
std::array<double, 2> centroidsAtWheelPositions (const juce::MemoryBlock& state)
{
    std::array<double, 2> centroids{};
    const int wheels[] = { 0, 127 };

    for (size_t w = 0; w < 2; ++w)
    {
        auto instance =
            hosttest::loadBundleRestoredFrom (state, hosttest::heldNoteSampleRate, hosttest::heldNoteBlockSize);
        EXPECT_NE (instance, nullptr);
        if (instance == nullptr)
            return {};

        const auto sound = heldNoteAtWheel (*instance, wheels[w]);
        EXPECT_GT (hosttest::rmsOf (sound), 1.0e-4) << "wheel " << wheels[w];
        centroids[w] =
            hosttest::spectralCentroidHz (sound, 0, measuredSamples, centroidBins, hosttest::heldNoteSampleRate);
    }

    return centroids;
}

TEST (HostedPresetAfterLoad, AnOlderBassPresetGetsAModWheelThatOpensTheCutoff)
{
    const auto state = stateAfterLoading ({});
    ASSERT_GT (state.getSize(), 0u);
    const auto centroids = centroidsAtWheelPositions (state);

    // The dark bass (400 Hz after the defaults) opens by +84 % of the wheel.
    EXPECT_GT (centroids[1], centroids[0] * 1.3)
        << "wheel 0: " << centroids[0] << " Hz, wheel 127: " << centroids[1] << " Hz";
}

TEST (HostedPresetAfterLoad, APresetWithPerformanceControlsKeepsItsOwnWheel)
{
    // The same sound saved with performance controls gets no category
    // defaults, so the wheel drives nothing that colours the note.
    const auto state = stateAfterLoading ("performanceControlsVersion=\"1\"");
    ASSERT_GT (state.getSize(), 0u);
    const auto centroids = centroidsAtWheelPositions (state);
    EXPECT_NEAR (centroids[1], centroids[0], centroids[0] * 0.02)
        << "wheel 0: " << centroids[0] << " Hz, wheel 127: " << centroids[1] << " Hz";
}

} // namespace
