#pragma once

// Shared pieces of the end-to-end host tests: loading the built bundle,
// setting its parameters by display name in plain units, and recording it.

#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutSound.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace hosttest
{

inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELMORA_VST3_BUNDLE);

    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    // Hosted checks measure the sound, so they render as an offline bounce does:
    // in real-time mode the processor stretches its control interval and caps
    // its voices by the measured render load, which makes the audio depend on
    // how busy the test machine is.
    if (instance != nullptr)
        instance->setNonRealtime (true);

    return instance;
}

/** The bundle loaded and prepared for stereo output at the rate and block size; null when it cannot be loaded. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double sampleRate, int blockSize)
{
    auto instance = loadBundle (sampleRate, blockSize);
    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }
    return instance;
}

/** The parameter called `name`; `occurrence` picks a later one where a type
    repeats a control's name (0 is the first in the processor's order). */
inline juce::AudioProcessorParameter*
findParameter (juce::AudioProcessor& processor, const juce::String& name, int occurrence = 0)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name && occurrence-- == 0)
            return parameter;

    return nullptr;
}

/** Converts plain values to the normalised values a host sends, using the
    ranges of a directly built processor: the hosted parameters only show
    normalised values. */
class PlainValues
{
public:
    /** The normalised value of `plain` for the parameter called `name`, or -1 when there is none. */
    float normalised (const juce::String& name, float plain, int occurrence = 0) const
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (findParameter (reference, name, occurrence)))
            return ranged->convertTo0to1 (plain);

        return -1.0f;
    }

    /** Sets the parameter called `name` to `plain`; false when the processor has no such parameter. */
    bool set (juce::AudioProcessor& processor, const juce::String& name, float plain, int occurrence = 0) const
    {
        auto* parameter = findParameter (processor, name, occurrence);
        const float value = normalised (name, plain, occurrence);

        if (parameter == nullptr || value < 0.0f)
            return false;

        parameter->setValueNotifyingHost (value);
        return true;
    }

private:
    mutable VelmoraAudioProcessor reference;
};

struct Recording
{
    std::vector<float> left, right;
};

/** Renders whole blocks of `blockSize`, sending `midi` with the first one. */
inline Recording record (juce::AudioProcessor& processor, juce::MidiBuffer midi, int samples, int blockSize)
{
    Recording out;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int done = 0; done < samples; done += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
    }

    return out;
}

inline juce::MidiBuffer noteOn (int note, int velocity = 100)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
    return midi;
}

inline juce::MidiBuffer noteOff (int note)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    return midi;
}

/** The sustained part of a note held on a fresh instance: loads and prepares
    the bundle, lets `configure` set it up, holds `note` for `attackSeconds`
    and returns the `measureSeconds` after it, both channels. Empty when the
    bundle cannot be loaded. */
inline Recording heldNoteSound (int note,
                                double sampleRate,
                                int blockSize,
                                double attackSeconds,
                                double measureSeconds,
                                const std::function<void (juce::AudioPluginInstance&)>& configure)
{
    auto instance = loadBundle (sampleRate, blockSize);
    if (instance == nullptr)
        return {};

    instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    configure (*instance);

    const auto attack = static_cast<size_t> (attackSeconds * sampleRate);
    const auto measured = static_cast<size_t> (measureSeconds * sampleRate);
    auto sound = record (*instance, noteOn (note), static_cast<int> (attack + measured), blockSize);
    instance->releaseResources();

    for (auto* channel : { &sound.left, &sound.right })
    {
        channel->erase (channel->begin(), channel->begin() + static_cast<std::ptrdiff_t> (attack));
        channel->resize (measured);
    }
    return sound;
}

/** The hosted instance's state with the processor's own state XML changed by
    `edit`: JUCE's VST3 host keeps the component state as base 64 in
    "IComponent" of its own binary XML. Empty when the state cannot be read. */
inline juce::MemoryBlock stateEditedBy (juce::AudioPluginInstance& instance,
                                        const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    auto plugin = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());

    if (plugin == nullptr)
        return {};

    edit (*plugin);
    juce::MemoryBlock changedComponent;
    juce::AudioProcessor::copyXmlToBinary (*plugin, changedComponent);
    component->deleteAllTextElements();
    component->addTextElement (changedComponent.toBase64Encoding());

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, changed);
    return changed;
}

/** Magnitude of the Hann-windowed spectrum of x at frequency hz. */
inline double magnitudeAt (const std::vector<float>& x, double hz, double sampleRate)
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

/** Spectral centroid in Hz of `windowSamples` samples of x from `first`, over
    the bins 1..highestBin of a plain DFT of the window. */
inline double
spectralCentroidHz (const std::vector<float>& x, size_t first, int windowSamples, int highestBin, double sampleRate)
{
    const double binHz = sampleRate / windowSamples;
    double weighted = 0.0, total = 0.0;

    for (int bin = 1; bin <= highestBin; ++bin)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < windowSamples; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * bin * i / windowSamples;
            re += x[first + (size_t) i] * std::cos (phase);
            im -= x[first + (size_t) i] * std::sin (phase);
        }

        const double power = re * re + im * im;
        weighted += power * bin * binHz;
        total += power;
    }

    return total > 0.0 ? weighted / total : 0.0;
}

/** The frequency between lowHz and highHz (0.01 Hz steps) at which a track
    of values taken at trackRateHz, mean removed, swings most. */
inline double strongestSwingHz (const std::vector<double>& track, double lowHz, double highHz, double trackRateHz)
{
    double mean = 0.0;
    for (const double value : track)
        mean += value;
    mean /= (double) track.size();

    double bestHz = lowHz, best = -1.0;

    for (double hz = lowHz; hz <= highHz; hz += 0.01)
    {
        double re = 0.0, im = 0.0;

        for (size_t i = 0; i < track.size(); ++i)
        {
            const double phase = 2.0 * std::numbers::pi * hz * (double) i / trackRateHz;
            re += (track[i] - mean) * std::cos (phase);
            im -= (track[i] - mean) * std::sin (phase);
        }

        if (const double magnitude = re * re + im * im; magnitude > best)
            best = magnitude, bestHz = hz;
    }

    return bestHz;
}

/** The hosted instance's own host state with the processor's state block
    replaced by `block` (JUCE's VST3 host keeps it as base 64 in "IComponent"). */
inline juce::MemoryBlock hostStateCarrying (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, changed);
    return changed;
}

/** A hosted instance restored from a processor's state block (carried in a
    second instance's host state); null when the bundle cannot be loaded. */
inline std::unique_ptr<juce::AudioPluginInstance>
loadBundleRestoredFrom (const juce::MemoryBlock& state, double sampleRate, int blockSize)
{
    auto source = loadBundle (sampleRate, blockSize);
    auto instance = loadBundle (sampleRate, blockSize);
    if (source == nullptr || instance == nullptr)
        return {};

    const auto block = hostStateCarrying (*source, state);
    if (block.isEmpty())
        return {};

    instance->setStateInformation (block.getData(), (int) block.getSize());
    return instance;
}

/** Puts a hosted instance on the layout's plain sound (velmor::test::restoreLayoutSound)
    through the state block of a directly built processor: checks of one
    mechanism start from a sound without the start-up routes. */
inline void restoreLayoutSound (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    {
        VelmoraAudioProcessor direct;
        velmor::test::restoreLayoutSound (direct);
        direct.getStateInformation (block);
    }

    const auto hostState = hostStateCarrying (instance, block);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** The processor's state root inside a hosted instance's state. */
inline std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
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

} // namespace hosttest
