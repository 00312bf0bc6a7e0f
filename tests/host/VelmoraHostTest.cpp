// Loads the built Velmora.vst3 through JUCE's VST3 hosting, as a DAW would.

#include "HostedPluginSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class LoadedPlugin : public testing::Test
{
protected:
    static juce::PluginDescription describeBundle()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, VELMORA_VST3_BUNDLE);

        if (found.isEmpty())
            return {};

        return *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    void SetUp() override
    {
        ASSERT_TRUE (juce::File (VELMORA_VST3_BUNDLE).isDirectory()) << VELMORA_VST3_BUNDLE;
        description = describeBundle();
        ASSERT_EQ (description.name, "Velmora");
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

TEST_F (LoadedPlugin, DescribesAnInstrument)
{
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.manufacturerName, "Kelvo");
}

TEST_F (LoadedPlugin, ShowsItsNameOutputAndEveryParameter)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Velmora");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());

    // The host sees every layout parameter, then the bypass of JUCE's wrapper,
    // then the wrapper's hidden proxies that carry MIDI controllers into VST3
    // (16 channels x 130 controller numbers).
    constexpr int bypassParameters = 1;
    constexpr int midiControllerProxies = 16 * 130;
    VelmoraAudioProcessor reference;
    const auto& layout = reference.getParameters();
    const auto& hosted = instance->getParameters();
    ASSERT_EQ (hosted.size(), layout.size() + bypassParameters + midiControllerProxies);

    for (int i = 0; i < layout.size(); ++i)
        ASSERT_EQ (hosted[i]->getName (1024), layout[i]->getName (1024)) << "position " << i;

    // Every parameter is in the plug-in's root unit: the host makes no group.
    EXPECT_TRUE (instance->getParameterTree().getSubgroups (true).isEmpty());
    EXPECT_EQ (instance->getParameterTree().getParameters (false).size(), hosted.size());
}

TEST_F (LoadedPlugin, RendersSilenceAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        auto instance = load (rate, 256);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, rate, 256);
        instance->prepareToPlay (rate, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f); // whatever the host leaves in the buffer is overwritten
            instance->processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (channel, i), 0.0f) << rate << " block " << block;
        }

        instance->releaseResources();
    }
}

using hosttest::pluginStateOf;

TEST_F (LoadedPlugin, AValueSetThroughTheHostReachesTheParameterTree)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->setPlayConfigDetails (0, 2, 48000.0, 256);
    instance->prepareToPlay (48000.0, 256);

    VelmoraAudioProcessor reference;
    const int position = reference.findParameterIndex ("filterCutoffHz");
    ASSERT_GE (position, 0);
    auto* hosted = instance->getParameters()[position];
    ASSERT_EQ (hosted->getName (1024), reference.getParameters()[position]->getName (1024));

    hosted->setValueNotifyingHost (0.25f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    const auto state = pluginStateOf (*instance);
    ASSERT_NE (state, nullptr);
    ASSERT_TRUE (state->hasTagName ("VelmoraState"));

    const auto* param = state->getChildByAttribute ("id", "filterCutoffHz");
    ASSERT_NE (param, nullptr);
    const auto expected =
        dynamic_cast<juce::RangedAudioParameter*> (reference.getParameters()[position])->convertFrom0to1 (0.25f);
    EXPECT_NEAR (param->getDoubleAttribute ("value"), expected, 0.01);
    instance->releaseResources();
}

} // namespace

namespace
{

/** A fixed passage: a chord held for a few blocks and released. */
juce::AudioBuffer<float> renderPassage (juce::AudioPluginInstance& instance)
{
    constexpr int blockSize = 256;
    constexpr int blocks = 24;
    instance.setPlayConfigDetails (0, 2, 48000.0, blockSize);
    instance.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> passage (2, blockSize * blocks);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (int note : { 48, 55, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 17);
        if (block == 12)
            for (int note : { 48, 55, 64 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 3);

        buffer.clear();
        instance.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            passage.copyFrom (channel, block * blockSize, buffer, channel, 0, blockSize);
    }

    instance.releaseResources();
    return passage;
}

double rmsOf (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
    return std::sqrt (sum / (double) (audio.getNumChannels() * audio.getNumSamples()));
}

double rmsOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> difference (a);
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        difference.addFrom (channel, 0, b, channel, 0, b.getNumSamples(), -1.0f);
    return rmsOf (difference);
}

/** A layout parameter set to a plain value through the hosted instance, as the host's control for it would. */
void setThroughHost (juce::AudioPluginInstance& instance,
                     const VelmoraAudioProcessor& reference,
                     const char* id,
                     float plain)
{
    const int position = reference.findParameterIndex (id);
    ASSERT_GE (position, 0) << id;
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (reference.getParameters()[position]);
    ASSERT_NE (ranged, nullptr) << id;

    auto* hosted = instance.getParameters()[position];
    hosted->beginChangeGesture();
    hosted->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    hosted->endChangeGesture();
}

/** Changes that a listener hears in the passage: the level of the first
    source, a darker filter and a longer release. */
void changeTheSound (juce::AudioPluginInstance& instance, const VelmoraAudioProcessor& reference)
{
    setThroughHost (instance, reference, "oscillatorGain", -2.0f);
    setThroughHost (instance, reference, "filterCutoffHz", 700.0f);
    setThroughHost (instance, reference, "releaseMs", 2000.0f);
}

/** The audio of both instances agrees sample for sample, sounds, and is not
    the passage of an instance left at its defaults. */
void expectTheSameChangedSound (juce::AudioPluginInstance& changed,
                                juce::AudioPluginInstance& restored,
                                juce::AudioPluginInstance& untouched)
{
    // A held three-note chord at the default level is far above this.
    constexpr double minimumRms = 1.0e-3;
    const auto audioChanged = renderPassage (changed);
    const auto audioRestored = renderPassage (restored);
    const auto audioDefault = renderPassage (untouched);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audioChanged.getNumSamples(); ++i)
            ASSERT_EQ (audioRestored.getSample (channel, i), audioChanged.getSample (channel, i))
                << "channel " << channel << " sample " << i;

    EXPECT_GT (rmsOf (audioRestored), minimumRms);
    EXPECT_GT (rmsOf (audioDefault), minimumRms);

    // Far more than rounding: the restored instance plays the changed sound.
    EXPECT_GT (rmsOfDifference (audioRestored, audioDefault), 0.1 * rmsOf (audioDefault))
        << "restored rms " << rmsOf (audioRestored) << ", default rms " << rmsOf (audioDefault);
}

/** Every layout parameter of `restored` holds the value it has in `saved`. */
void expectTheSameValues (juce::AudioPluginInstance& saved, juce::AudioPluginInstance& restored, int layoutSize)
{
    const auto& from = saved.getParameters();
    const auto& to = restored.getParameters();
    ASSERT_GE (to.size(), layoutSize);

    for (int i = 0; i < layoutSize; ++i)
        ASSERT_NEAR (to[i]->getValue(), from[i]->getValue(), 1.0e-5f)
            << "position " << i << " " << from[i]->getName (100);
}

TEST_F (LoadedPlugin, StateBlockRoundTripsIntoANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock defaults;
    first->getStateInformation (defaults);

    VelmoraAudioProcessor reference;
    changeTheSound (*first, reference);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (restored, saved);
    expectTheSameValues (*first, *second, reference.getParameters().size());

    auto untouched = load();
    ASSERT_NE (untouched, nullptr);
    expectTheSameChangedSound (*first, *second, *untouched);

    // The default block restored over the changed sound gives the defaults back whole.
    second->setStateInformation (defaults.getData(), static_cast<int> (defaults.getSize()));
    juce::MemoryBlock back;
    second->getStateInformation (back);
    EXPECT_EQ (back, defaults);
    expectTheSameValues (*untouched, *second, reference.getParameters().size());
}

TEST_F (LoadedPlugin, ChangedParametersSurviveSaveAndRestoreIntoANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    // Move every 97th layout parameter (a spread over all families) as a host would.
    VelmoraAudioProcessor reference;
    const auto& layout = reference.getParameters();
    const int layoutSize = layout.size();
    auto& hosted = first->getParameters();
    ASSERT_GE (hosted.size(), layoutSize);
    int moved = 0;

    for (int i = 0; i < layoutSize; i += 97)
    {
        auto* parameter = hosted[i];
        float target = parameter->getValue() < 0.5f ? 0.8f : 0.2f;

        // A value the parameter can hold (stepped parameters snap), as the
        // host's own controls for it would set.
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (layout[i]))
            target = ranged->convertTo0to1 (ranged->convertFrom0to1 (target));

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        parameter->endChangeGesture();
        ++moved;
    }

    ASSERT_GT (moved, 10);
    changeTheSound (*first, reference);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    expectTheSameValues (*first, *second, layoutSize);

    auto untouched = load();
    ASSERT_NE (untouched, nullptr);
    expectTheSameChangedSound (*first, *second, *untouched);
}

TEST_F (LoadedPlugin, BrokenStateBlockLeavesTheInstanceAsItWas)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    auto* parameter = instance->getParameters()[3];
    parameter->setValueNotifyingHost (0.625f);
    juce::MemoryBlock before;
    instance->getStateInformation (before);

    // The saved block cut off in the middle, as a damaged project file would give it.
    juce::MemoryBlock cut (before.getData(), before.getSize() / 2);
    instance->setStateInformation (cut.getData(), static_cast<int> (cut.getSize()));

    EXPECT_EQ (parameter->getValue(), 0.625f);
    juce::MemoryBlock after;
    instance->getStateInformation (after);
    EXPECT_EQ (after, before);
}

} // namespace
