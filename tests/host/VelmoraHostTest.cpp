// Loads the built Velmora.vst3 through JUCE's VST3 hosting, as a DAW would.

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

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
            buffer.setSample (0, 0, 0.5f);  // whatever the host leaves in the buffer is overwritten
            instance->processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (channel, i), 0.0f) << rate << " block " << block;
        }

        instance->releaseResources();
    }
}

/** The processor's own state block inside a hosted instance's state: JUCE's
    VST3 host keeps the component state as base 64 in "IComponent". */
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
    const auto expected = dynamic_cast<juce::RangedAudioParameter*> (reference.getParameters()[position])->convertFrom0to1 (0.25f);
    EXPECT_NEAR (param->getDoubleAttribute ("value"), expected, 0.01);
    instance->releaseResources();
}

TEST_F (LoadedPlugin, StateBlockRoundTripsIntoANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (restored, saved);
}

} // namespace
