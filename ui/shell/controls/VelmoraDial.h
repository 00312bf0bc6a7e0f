#pragma once

#include "ui/shell/controls/ParameterSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmor::ui
{
class TrackedSliderAttachment;
class GeneratorLevelAttachment;
} // namespace velmor::ui

/** The captioned knob of the panels and the header: a rotary ParameterSlider with a
    caption, a value readout that a click turns into a typed-value editor, and a
    tooltip with the current value, the stored (base) value when modulation or a
    scene moves it, how to edit and a note about the parameter. One bind call ties
    it to a parameter with the attachment, range shaping and value texts of the
    bound controls. It owns its slider, editor and attachments.
    Message thread only. */
class VelmoraDial : public juce::Component
{
public:
    VelmoraDial();
    ~VelmoraDial() override;

    /** Binds the dial from scratch; an id the tree lacks leaves it disabled and unbound. */
    void bind (juce::AudioProcessorValueTreeState& tree,
               const juce::String& parameterId,
               const juce::String& caption,
               const juce::String& unit,
               int accentRole);
    /** Binds a generator's signed level (unit "%"), falling back to its legacy amount. */
    void bindGeneratorLevel (juce::AudioProcessorValueTreeState& tree,
                             const juce::String& levelId,
                             const juce::String& fallbackId,
                             const juce::String& caption,
                             int accentRole);
    void setCaption (const juce::String& newCaption);
    /** Read-only while tempo sync owns the value; the knob is still drawn live. */
    void setTempoSyncLocked (bool locked);
    bool isTempoSyncLocked() const noexcept { return tempoSyncLocked; }
    /** Rebuilds the tooltip and the readout; call after changing `note`. */
    void refreshReadout();

    /** The compact readout text of the shown (effective) value. */
    juce::String getReadoutText() const;
    bool isBound() const noexcept { return parameter != nullptr; }
    velmor::ui::ParameterSlider& getSlider() noexcept { return slider; }
    juce::Label& getValueEditor() noexcept { return valueEditor; }
    const juce::String& getCaption() const noexcept { return caption; }

    /** An extra tooltip line that panels may set after binding. */
    juce::String note;
    /** The largest knob diameter; panels lay the dial out again after changing it. */
    int maxDialDiameter = defaultDialDiameter;
    /** Caption on top and a value box below, instead of the caption row below the knob. */
    bool compact = false;

    static constexpr int defaultDialDiameter = 74;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

private:
    /** The readout's editor: a label that is only ever seen through its text editor. */
    class ValueEditor : public juce::Label
    {
    public:
        void paint (juce::Graphics&) override {}
    };

    void prepareEditor();
    void commitTypedValue();
    void dropAttachments();
    bool isLive() const;
    bool focusShowsReadout() const;

    velmor::ui::ParameterSlider slider;
    ValueEditor valueEditor;
    juce::String caption, unit;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<velmor::ui::TrackedSliderAttachment> sliderAttachment;
    std::unique_ptr<velmor::ui::GeneratorLevelAttachment> levelAttachment;
    bool keyboardFocusShown = false;
    bool tempoSyncLocked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDial)
};
