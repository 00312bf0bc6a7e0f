// A sound whose first source plays a user square-cycle WAV, exported as a
// portable package, checked by Debian's unzip, imported into a fresh data
// root and loaded there: the built Velmora.vst3 given that state renders the
// square's odd harmonics, as it does for the original sound.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "library/LibraryTestSupport.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/portable/PackageExport.h"
#include "presets/portable/PackageImport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace hosttest;
namespace portable = velmor::portable;

// Carries a user wavetable through export and import and compares what a hosted plug-in renders
// before and after. A directly built processor in a sender root imports the square WAV and exports
// a preset that refers to it; a second processor in a separate root imports the package and loads
// the preset. Each state is handed as XML to renderHosted, which returns a recording of a held
// note. The package lies in a folder that outlives both roots, so it is what links the two halves.
constexpr int cycleSamples = 2048;
constexpr int unzipWaitMs = 30000;
constexpr float silencedGainDb = -100.0f;

std::vector<float> squareCycle()
{
    std::vector<float> cycle ((size_t) cycleSamples);
    // Samples 0 to 1023 are +1 and 1024 to 2047 are -1: equal halves, which leave the even
    // harmonics at zero.
    for (int i = 0; i < cycleSamples; ++i)
        cycle[(size_t) i] = i < cycleSamples / 2 ? 1.0f : -1.0f;
    return cycle;
}

/** The processor's state as the plug-in's own XML. */
std::unique_ptr<juce::XmlElement> stateXmlOf (VelmoraAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

/** A hosted instance given the processor's state, recording a held note. */
std::vector<float> renderHosted (const juce::XmlElement& pluginState)
{
    // The first instance only supplies a state block in the hosted format, whose plug-in XML is
    // replaced as a whole; a second, untouched instance then restores it, so nothing set in the
    // first can reach the recording.
    auto source = loadBundle (heldNoteSampleRate, heldNoteBlockSize);
    if (source == nullptr)
        return {};
    const auto state = stateEditedBy (*source, [&] (juce::XmlElement& root) { root = pluginState; });

    auto instance = loadBundle (heldNoteSampleRate, heldNoteBlockSize);
    if (instance == nullptr || state.isEmpty())
        return {};
    instance->setStateInformation (state.getData(), (int) state.getSize());

    // Reading the state back shows that the wavetable id was taken over, which separates a failed
    // restore from a wrong sound.
    const auto restored = pluginStateOf (*instance);
    EXPECT_EQ (restored->getStringAttribute ("oscAWavetableId"), pluginState.getStringAttribute ("oscAWavetableId"));
    return recordHeldNote (*instance);
}

// Checks against the series of an ideal square: odd harmonic h at 1/h of the fundamental, even
// ones absent. The tolerance shrinks with h to stay at 5 % of the expected value, for h = 3 about
// 0.333 ± 0.017.
void expectSquareHarmonics (const std::vector<float>& recording, const char* which)
{
    ASSERT_GT (rmsOf (recording), 1.0e-3) << which;
    const auto ratios = harmonicRatios (recording);
    for (int h = 2; h <= measuredHarmonics; h += 2)
        EXPECT_LT (ratios[(size_t) h], 0.01) << which << ": even harmonic " << h;
    for (int h = 3; h <= measuredHarmonics; h += 2)
        EXPECT_NEAR (ratios[(size_t) h], 1.0 / h, 0.05 / h) << which << ": odd harmonic " << h;
}

/** The library and the presets of a processor in one fresh data root. */
class ScopedDataRoot
{
public:
    ScopedDataRoot() { VelmoraPresetManager::setDataRootForTesting (library.get()); }
    ~ScopedDataRoot() { VelmoraPresetManager::setDataRootForTesting (previous); }

    velmor::test::ScopedLibraryRoot library;

private:
    // Member initialisers run before the constructor body, so this reads the former root before
    // the body redirects it; the destructor puts it back while the library member still exists.
    juce::File previous{ VelmoraPresetManager::getDataRoot() };
};

TEST (HostedPortablePackage, AnExportedSquareSoundImportedIntoAFreshRootRendersItsOddHarmonics)
{
    velmor::test::TemporaryFolder outgoing;
    const auto package = outgoing.child ("Square Lead.velmorapack");
    std::vector<float> original, imported;

    {
        // Declared before the processor so that it is destroyed after it: the processor lives
        // entirely inside this root.
        ScopedDataRoot sender;
        VelmoraAudioProcessor processor;
        const auto wav = outgoing.child ("Square.wav");
        ASSERT_TRUE (velmor::test::writeMonoWav (wav, squareCycle()));
        const auto square = processor.getWavetableLibrary().importWavetable (wav);
        ASSERT_TRUE (square.success) << square.message;
        // With the loose WAV gone, the export below depends on the library's own folder.
        wav.deleteFile();

        // The first source alone: the other three are silenced.
        for (const char* id : { "osc2Gain", "osc3Gain", "osc4Gain" })
        {
            auto* gain = processor.getParameterTree().getParameter (id);
            ASSERT_NE (gain, nullptr) << id;
            // The host-side setter takes a normalised value, so the decibels are converted through
            // the parameter's own range.
            gain->setValueNotifyingHost (gain->convertTo0to1 (silencedGainDb));
        }

        auto document = processor.getPresetManager().createPresetXmlFromCurrentState();
        document->setAttribute ("name", "Square Lead");
        // The preset names its wavetable twice, in this attribute and in the dependency entry for
        // oscillator A; both have to carry the imported id.
        document->setAttribute ("oscAWavetableId", square.entryId);
        for (auto* dependency : document->getChildByName ("Dependencies")->getChildIterator())
            if (dependency->getStringAttribute ("oscillator") == "A")
                dependency->setAttribute ("id", square.entryId);

        const auto exported = portable::exportPresetPackage (
            *document, processor.getWavetableLibrary().getUserWavetableFolder(), package);
        ASSERT_TRUE (exported.ok) << exported.message;
        EXPECT_EQ (exported.wavetableCount, 1);

        auto state = stateXmlOf (processor);
        ASSERT_NE (state, nullptr);
        // The edits above touched only the preset document, not the processor, so its state needs
        // the id as well.
        state->setAttribute ("oscAWavetableId", square.entryId);
        original = renderHosted (*state);
    }

    juce::ChildProcess unzip;
    ASSERT_TRUE (unzip.start (juce::StringArray{ "unzip", "-t", package.getFullPathName() }));
    // The output is read to its end before the wait, so the child cannot stall on a full pipe; the
    // exit code is read once it has finished.
    const auto listing = unzip.readAllProcessOutput();
    unzip.waitForProcessToFinish (unzipWaitMs);
    EXPECT_EQ (unzip.getExitCode(), 0u) << listing;
    EXPECT_TRUE (listing.contains ("No errors detected")) << listing;

    {
        ScopedDataRoot receiver;
        const auto root = receiver.library.get();
        const auto result = portable::importPresetPackage (package,
                                                           root.getChildFile ("Presets").getChildFile ("User"),
                                                           root.getChildFile ("Wavetables"),
                                                           "Imported Packs");
        ASSERT_TRUE (result.ok) << result.message;

        VelmoraAudioProcessor processor;
        // The id is taken from the imported preset file itself, so the test does not assume that
        // the import kept the sender's.
        const auto presetId = juce::parseXML (result.presetFile)->getStringAttribute ("presetId");
        ASSERT_TRUE (processor.getPresetManager().loadPresetById (presetId))
            << processor.getPresetManager().getStatus();

        auto state = stateXmlOf (processor);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("oscAWavetableId"), "user:Square.wav");
        imported = renderHosted (*state);
    }

    expectSquareHarmonics (original, "original");
    expectSquareHarmonics (imported, "imported");
    // Each recording may differ from the ideal by 5 %; this holds the two to within 2 % of 1/h of
    // each other.
    const auto a = harmonicRatios (original), b = harmonicRatios (imported);
    for (int h = 3; h <= measuredHarmonics; h += 2)
        EXPECT_NEAR (a[(size_t) h], b[(size_t) h], 0.02 / h) << "harmonic " << h;
}

} // namespace
