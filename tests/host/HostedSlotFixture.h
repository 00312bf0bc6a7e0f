#pragma once

// A hosted Velmora.vst3 with one effect in slot 1 at 100 % wet and nothing
// after the rack but unity gain, and the measurements its tests take from
// the rendered audio.

#include "HostedPluginSupport.h"

#include "fx/rack/EngineSetFxDescriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace hosttest
{

class HostedSlot : public testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** Loads the bundle with the slot type code (the effect type plus one) in slot 1. */
    void loadSlot (int typeCode)
    {
        instance = loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        set ("FX Slot 1 Type Code", (float) typeCode);
        set ("FX Slot 1 On", 1.0f);
        set ("FX Slot 1 Mix", 100.0f);
        set ("FX Slot 1 Output", 0.0f);
        set ("Master Gain", 0.0f);
        prepare();
    }

    /** Loads the bundle restored from the saved state of `source`, as a
        host restores a session, and prepares it. */
    void loadStateOf (VelmoraAudioProcessor& source)
    {
        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        const auto edited = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (edited, nullptr);

        instance = loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        const auto state = stateEditedBy (*instance, [&] (juce::XmlElement& root) { root = *edited; });
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        prepare();
    }

    void set (const juce::String& name, float plain, int occurrence = 0)
    {
        ASSERT_TRUE (plainValues.set (*instance, name, plain, occurrence)) << name << " #" << occurrence;
    }

    /** Sets a row of an engine-set type's mode in its unit (the slot holds 0..1 positions). */
    void setRow (int type, const char* typeName, int mode, int row, float value)
    {
        const auto r = velmor::describeEngineSetFx (type, mode).rows[(size_t) row];
        set (juce::String ("FX Slot 1 ") + typeName + " CONTROL " + juce::String (row + 1), r.convertTo0to1 (value));
    }

    /** The type's mode with every row at its default, then the given rows:
        the slot's stored positions need not be the rows' defaults. */
    void setRows (int type, const char* typeName, int mode, std::initializer_list<std::pair<int, float>> rows)
    {
        set (juce::String ("FX Slot 1 ") + typeName + " Mode", (float) mode);
        const auto d = velmor::describeEngineSetFx (type, mode);
        for (int row = 0; row < d.count; ++row)
            setRow (type, typeName, mode, row, d.rows[(size_t) row].defaultValue);
        for (const auto& [row, value] : rows)
            setRow (type, typeName, mode, row, value);
    }

    /** Prepares again; a block of silence lets the slot ask for its sample
        memory and the message thread serve it, so that the effect plays
        from the first measured note (until then a slot passes its input). */
    void prepare()
    {
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        record (*instance, {}, blockSize, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    Recording play (int note, double seconds)
    {
        return record (*instance, noteOn (note), samples (seconds), blockSize);
    }
    Recording release (int note, double seconds)
    {
        return record (*instance, noteOff (note), samples (seconds), blockSize);
    }

    static int samples (double seconds) { return (int) std::lround (seconds * sampleRate); }

    /** A note held `heldSeconds`, then `tailSeconds` after its release, both channels mixed. */
    std::vector<float> playShortNote (int note, double heldSeconds, double tailSeconds)
    {
        const auto held = play (note, heldSeconds);
        const auto tail = release (note, tailSeconds);
        std::vector<float> mono;
        for (const auto* part : { &held, &tail })
            for (size_t i = 0; i < part->left.size(); ++i)
                mono.push_back (0.5f * (part->left[i] + part->right[i]));
        return mono;
    }

    /** RMS of a mixed recording between two times in seconds. */
    static double rmsOf (const std::vector<float>& x, double fromSeconds, double toSeconds)
    {
        const auto begin = (size_t) samples (fromSeconds), end = std::min ((size_t) samples (toSeconds), x.size());
        double sum = 0.0;
        for (size_t i = begin; i < end; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) std::max<size_t> (1, end - begin));
    }

    /** The first time in `from`..`to` seconds at which the 1 ms level of `x`
        reaches half the loudest 1 ms level of that span. */
    static double onsetSeconds (const std::vector<float>& x, double from, double to)
    {
        const int window = samples (0.001);
        std::vector<double> levels;
        for (int start = samples (from); start + window <= samples (to); start += window)
        {
            double sum = 0.0;
            for (int i = start; i < start + window; ++i)
                sum += (double) x[(size_t) i] * x[(size_t) i];
            levels.push_back (sum);
        }
        const double loudest = *std::max_element (levels.begin(), levels.end());
        const auto first = std::find_if (levels.begin(), levels.end(), [&] (double l) { return l >= 0.5 * loudest; });
        return from + (double) std::distance (levels.begin(), first) * window / sampleRate;
    }

    /** Magnitude of the Hann-windowed left channel at hz between two times in seconds. */
    static double levelAt (const Recording& r, double fromSeconds, double toSeconds, double hz)
    {
        const auto begin = (size_t) samples (fromSeconds), end = std::min ((size_t) samples (toSeconds), r.left.size());
        const std::vector<float> part (r.left.begin() + (std::ptrdiff_t) begin, r.left.begin() + (std::ptrdiff_t) end);
        return magnitudeAt (part, hz, sampleRate);
    }

    /** RMS of both channels between two times in seconds. */
    static double rms (const Recording& r, double fromSeconds, double toSeconds)
    {
        const auto begin = (size_t) samples (fromSeconds), end = std::min ((size_t) samples (toSeconds), r.left.size());
        double sum = 0.0;
        for (size_t i = begin; i < end; ++i)
            sum += (double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i];
        return std::sqrt (sum / (2.0 * (double) (end - begin)));
    }

    static float peak (const Recording& r)
    {
        float p = 0.0f;
        for (const auto* channel : { &r.left, &r.right })
            for (const float x : *channel)
                p = std::max (p, std::abs (x));
        return p;
    }

    PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

} // namespace hosttest
