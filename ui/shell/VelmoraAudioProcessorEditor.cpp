/*
 * Ties the processor's metering to the life of the editor and paints a plain title. The
 * constructor switches metering on; the destructor switches it off, clears the peaks and releases
 * the latch.
 */
#include "ui/shell/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"

namespace
{
constexpr int designWidth = 1280;
constexpr int designHeight = 800;
} // namespace

VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor (VelmoraAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    setComponentID ("velmoraEditor");
    processor.setMeteringEnabled (true);
    setSize (designWidth, designHeight);
}

VelmoraAudioProcessorEditor::~VelmoraAudioProcessorEditor()
{
    processor.setMeteringEnabled (false);
    processor.clearOutputPeaks();
    // The latch is reached through the processor, which outlives the editor, so closing the window
    // does not reset it by itself.
    processor.getKeyboardLatch().releaseAll();
}

void VelmoraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText ("Velmora", getLocalBounds().removeFromTop (80), juce::Justification::centred);
}
