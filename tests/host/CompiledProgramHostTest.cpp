// The first and the last compiled factory programs, loaded in a processor
// built directly, reach hosted instances of the built Velmora.vst3 through
// their state blocks: each plays a held note that is heard, stays finite,
// differs from the other program and from Init, and matches the direct render.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr int renderedSamples = 24000; // half a second at 48 kHz: attack and early sustain
constexpr int centroidBins = 600;

struct Sound
{
    hosttest::Recording recording;
    juce::MemoryBlock state;
};

hosttest::Recording heldNote (juce::AudioProcessor& processor)
{
    processor.setPlayConfigDetails (0, 2, hosttest::heldNoteSampleRate, hosttest::heldNoteBlockSize);
    processor.prepareToPlay (hosttest::heldNoteSampleRate, hosttest::heldNoteBlockSize);
    const auto sound = hosttest::record (
        processor, hosttest::noteOn (hosttest::heldNote), renderedSamples, hosttest::heldNoteBlockSize);
    processor.releaseResources();
    return sound;
}

/** A direct processor that loaded catalogue entry `index` (-1: Init): its render and its state block. */
Sound directSound (int index)
{
    velmor::test::TemporaryFolder folder;
    const auto previousRoot = VelmoraPresetManager::getDataRoot();
    VelmoraPresetManager::setDataRootForTesting (folder.child ("Velmora"));
    Sound sound;
    {
        VelmoraAudioProcessor direct;
        if (index >= 0)
            EXPECT_TRUE (direct.getPresetManager().loadPresetAtIndex ((size_t) index, false))
                << direct.getPresetManager().getStatus();
        direct.getStateInformation (sound.state);
        sound.recording = heldNote (direct);
    }
    VelmoraPresetManager::setDataRootForTesting (previousRoot);
    return sound;
}

hosttest::Recording hostedSound (const juce::MemoryBlock& state)
{
    auto instance = hosttest::loadBundleRestoredFrom (state, hosttest::heldNoteSampleRate, hosttest::heldNoteBlockSize);
    EXPECT_NE (instance, nullptr);
    return instance != nullptr ? heldNote (*instance) : hosttest::Recording{};
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

/** Energy of the difference relative to the energy of `a`. */
double relativeDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        difference += (double) (a[i] - b[i]) * (a[i] - b[i]);
        energy += (double) a[i] * a[i];
    }
    return energy > 0.0 ? difference / energy : 1.0;
}

TEST (HostedCompiledPrograms, FirstAndLastProgramsSoundTheirOwnWayInAHost)
{
    const auto init = directSound (-1);
    const auto first = directSound (0);
    const auto last = directSound (439);

    for (const auto* program : { &first, &last })
    {
        const auto hosted = hostedSound (program->state);
        ASSERT_EQ (hosted.left.size(), program->recording.left.size());

        EXPECT_TRUE (allFinite (hosted.left) && allFinite (hosted.right));
        EXPECT_GT (hosttest::rmsOf (hosted.left), 1.0e-3);
        // The hosted instance restored from the state block plays what the direct processor played.
        EXPECT_LT (relativeDifference (program->recording.left, hosted.left), 1.0e-3);
        // Each program is a sound of its own, not Init.
        EXPECT_GT (relativeDifference (hosted.left, init.recording.left), 0.1);
    }

    EXPECT_GT (relativeDifference (first.recording.left, last.recording.left), 0.1);
    const auto firstCentroid =
        hosttest::spectralCentroidHz (first.recording.left, 8192, 8192, centroidBins, hosttest::heldNoteSampleRate);
    const auto lastCentroid =
        hosttest::spectralCentroidHz (last.recording.left, 8192, 8192, centroidBins, hosttest::heldNoteSampleRate);
    EXPECT_GT (std::abs (firstCentroid - lastCentroid), 0.05 * std::max (firstCentroid, lastCentroid))
        << firstCentroid << " Hz against " << lastCentroid << " Hz";
}

} // namespace
