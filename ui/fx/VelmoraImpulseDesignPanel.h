#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmoraAudioProcessor;

/** The IMPULSE / DESIGN call-out of a convolution reverb slot: EXTENDED
    DESIGN, MINIMUM PHASE, the size (percent) and decay (seconds) knobs, and
    APPLY, which hands the four settings to the processor as one undoable edit.

    The settings live in the rack's state, not in parameters: the panel reads
    them once when it is built and writes nothing until APPLY. The FX page's
    DESIGN button builds one per click and shows it as a call-out, whose box
    owns and deletes it. Message thread only; the processor outlives it. */
class VelmoraImpulseDesignPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 610, panelHeight = 355;

    VelmoraImpulseDesignPanel (VelmoraAudioProcessor& processor, int slot);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** APPLY: writes the shown settings to the slot and reads "APPLIED" from then on. */
    void apply();

    juce::TextButton& getExtendedButton() noexcept { return extended; }
    juce::TextButton& getMinimumPhaseButton() noexcept { return minimumPhase; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Slider& getSizeKnob() noexcept { return size; }
    juce::Slider& getDecayKnob() noexcept { return decay; }
    int getSlot() const noexcept { return slot; }

private:
    VelmoraAudioProcessor& audioProcessor;
    const int slot;
    juce::TextButton extended{ "EXTENDED DESIGN" }, minimumPhase{ "MINIMUM PHASE" };
    juce::TextButton closeButton;
    juce::TextButton applyButton{ "APPLY" };
    juce::Slider size, decay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraImpulseDesignPanel)
};
