/*
 * Puts a fixed set of parameters into a LayoutHarness so that controls can be bound and checked
 * without a plug-in host. A test writes and reads parameters in plain units, which are converted
 * to and from JUCE's normalised 0 to 1 range on the way. Begun and ended gestures are read from
 * the harness's counters. Work that controls put on the message queue takes effect once a test
 * pumps the loop.
 */
#pragma once

#include "support/LayoutHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmor::test
{
/** A small parameter tree for the bound-control tests: envelope times, a level
    pair, a main choice with four auxiliary sources and a few plain ranges. The
    harness counts host gestures. */
inline juce::AudioProcessorValueTreeState::ParameterLayout controlTestLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto addFloat = [&layout] (const char* id, float low, float high, float interval, float initial)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{ id, 1 }, id, juce::NormalisableRange<float> (low, high, interval), initial));
    };
    // The default is fixed at 0, so the range has to include 0; the four calls below all start
    // there.
    const auto addInt = [&layout] (const char* id, int low, int high) {
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{ id, 1 }, id, low, high, 0));
    };

    addFloat ("attackMs", 0.0f, 5000.0f, 0.1f, 10.0f);
    addFloat ("releaseMs", 0.0f, 20000.0f, 0.1f, 250.0f);
    addFloat ("shortReleaseMs", 0.0f, 100.0f, 0.1f, 20.0f);
    addFloat ("env2AttackMs", 0.0f, 5000.0f, 0.1f, 10.0f);
    addFloat ("masterGain", -100.0f, 6.0f, 0.01f, -12.0f);
    // The default of 101 lies one above the 100 a level slider offers, and the generator level
    // tests rely on it to mean that no level has been set.
    addFloat ("lfo1LevelV47", -100.0f, 101.0f, 0.01f, 101.0f);
    addFloat ("lfo1Amount", 0.0f, 100.0f, 0.01f, 60.0f);
    addFloat ("dialValue", 0.0f, 10.0f, 0.1f, 0.5f);
    addFloat ("cutoffHz", 0.0f, 20000.0f, 1.0f, 1000.0f);
    addFloat ("narrowHz", 20.0f, 320.0f, 1.0f, 100.0f);

    juce::StringArray sources;
    // Choice indexes run from 0 to 34. The mapped combo shows index i as item id i + 1, so these
    // choices take the ids 1 to 35.
    for (int i = 0; i < 35; ++i)
        sources.add ("Source " + juce::String (i));
    layout.add (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "mainSource", 1 }, "Main", sources, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ "filterType", 1 }, "Filter", juce::StringArray{ "LP", "HP", "BP", "Bypass" }, 0));
    addInt ("extraSource", 0, 4);
    addInt ("expandedSource", 0, 6);
    addInt ("noteEventSource", 0, 3);
    addInt ("lorenzZSource", 0, 2);
    return layout;
}

class ControlTestTree
{
public:
    ControlTestTree()
        : harness (controlTestLayout())
    {
    }

    juce::AudioProcessorValueTreeState& tree() noexcept { return harness.parameters; }

    // The id has to be one of the layout's. The value passes through the normalised float, so
    // continuous parameters are compared with a tolerance.
    float plain (const juce::String& id)
    {
        auto* parameter = harness.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // Opens no gesture around the write, so the gesture counters keep telling what the control
    // under test did. Listeners run on the calling thread, which lets a test play the host from a
    // std::thread.
    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = harness.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    int gesturesBegun() const noexcept { return harness.gesturesBegun; }
    int gesturesEnded() const noexcept { return harness.gesturesEnded; }

    // Has to be called on the message thread, and returns after about the given time.
    static void dispatchMessages (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    LayoutHarness harness;
};
} // namespace velmor::test
