// A WAV wavetable imported into the library and chosen for the first source
// through the state block of the built Velmora.vst3: the recording of a note
// carries the harmonics of the imported wave, not those of the built-in table.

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

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int cycleSamples = 2048;
constexpr int playedNote = 57;
constexpr double playedHz = 220.0;

/** One cycle of a square: +1 for the first half, -1 for the second. */
std::vector<float> squareCycle()
{
    std::vector<float> cycle ((size_t) cycleSamples);
    for (int i = 0; i < cycleSamples; ++i)
        cycle[(size_t) i] = i < cycleSamples / 2 ? 1.0f : -1.0f;
    return cycle;
}

/** A layout parameter set to a plain value through the hosted instance. */
void setThroughHost (juce::AudioPluginInstance& instance, const VelmoraAudioProcessor& reference, const char* id, float plain)
{
    const int position = reference.findParameterIndex (id);
    ASSERT_GE (position, 0) << id;
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (reference.getParameters()[position]);
    ASSERT_NE (ranged, nullptr) << id;
    instance.getParameters()[position]->setValueNotifyingHost (ranged->convertTo0to1 (plain));
}

/** A held note, recorded on the left channel after its attack. */
std::vector<float> recordHeldNote (juce::AudioPluginInstance& instance)
{
    constexpr int blocks = 120;
    constexpr size_t settledSamples = 9600;
    instance.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, playedNote, (juce::uint8) 100), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    instance.releaseResources();
    return { left.begin() + (std::ptrdiff_t) settledSamples, left.end() };
}

/** Magnitude of the Hann-windowed spectrum of x at frequency hz. */
double magnitudeAt (const std::vector<float>& x, double hz)
{
    const auto n = x.size();
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) (n - 1));
        const double phase = 2.0 * std::numbers::pi * hz * (double) i / sampleRate;
        re += window * x[i] * std::cos (phase);
        im -= window * x[i] * std::sin (phase);
    }

    return std::sqrt (re * re + im * im);
}

constexpr int measuredHarmonics = 6;

/** The magnitudes of harmonics 2.. relative to the fundamental. */
std::array<double, measuredHarmonics + 1> harmonicRatios (const std::vector<float>& x)
{
    std::array<double, measuredHarmonics + 1> ratios{};
    const double fundamental = magnitudeAt (x, playedHz);
    for (int h = 1; h <= measuredHarmonics; ++h)
        ratios[(size_t) h] = magnitudeAt (x, playedHz * h) / fundamental;
    return ratios;
}

double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float sample : x)
        sum += (double) sample * sample;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

/** The processor's state root inside a hosted instance's state. */
std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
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
        auto source = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (source, nullptr);
        for (const char* id : { "osc2Gain", "osc3Gain", "osc4Gain" })
            setThroughHost (*source, reference, id, -100.0f);
        const auto state = hosttest::stateEditedBy (*source, [&] (juce::XmlElement& root) { root.setAttribute ("oscAWavetableId", tables[t]); });
        ASSERT_GT (state.getSize(), 0u);

        auto instance = hosttest::loadBundle (sampleRate, blockSize);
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
