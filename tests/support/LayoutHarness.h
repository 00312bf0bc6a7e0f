/*
 * A processor with silent stub callbacks that owns a parameter tree built from the layout it is
 * given, with an undo manager attached. It listens to itself, so a gesture begun or ended on one
 * of its parameters comes back through the private listener callbacks and raises the public
 * counts.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A bare processor around a parameter tree of a given layout, for tests of
    layout-level behaviour without the instrument's full catalogue. It counts
    the host gestures it sees. */
class LayoutHarness : public juce::AudioProcessor, private juce::AudioProcessorListener
{
public:
    explicit LayoutHarness (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters (*this, &undoManager, "VelmoraState", std::move (layout))
    {
        addListener (this);
    }

    ~LayoutHarness() override { removeListener (this); }

    /* Declared before the tree, which is constructed with its address and is destroyed first. It
       keeps up to 30000 units of history but at least 30 transactions. */
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    /* The counts are never reset here, so a test that performs several gestures compares against
       the running total. A begin without its end shows as a difference between the two. */
    int gesturesBegun = 0;
    int gesturesEnded = 0;

    const juce::String getName() const override { return "LayoutHarness"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }
};
