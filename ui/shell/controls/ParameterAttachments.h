#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velmor::ui
{
/** The bindings between editor controls and the processor's parameter tree. Each
    wraps JUCE's parameter attachments (which deliver a change made on another
    thread, such as host automation, later on the message thread) and adds the
    binding keys and registry record (BindingRegistry.h) and the accent role of the
    parameter family. An attachment never owns its control: the control must
    outlive it. A panel holds each in a std::unique_ptr and rebinds destroy-then-
    create (the reset helpers below do so), because a destroyed attachment clears
    the binding keys it set. An id the tree lacks leaves the control unbound: it
    is still tagged and registered, and no parameter is touched.
    Message thread only. */

/** A slider bound through JUCE's slider attachment (range, texts and double-click
    value from the parameter), with the precision travel for its unit. Its address
    is its binding owner. */
class TrackedSliderAttachment
{
public:
    TrackedSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                             const juce::String& parameterId,
                             juce::Slider& slider,
                             const juce::String& unit = {});
    ~TrackedSliderAttachment();

    bool isBound() const noexcept { return attachment != nullptr; }

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (TrackedSliderAttachment)
};

/** A generator's signed level slider (-100 to 100): it writes the newer level
    parameter, and shows the legacy amount parameter while the level is still
    "not set" (a plain value above 100). A drag is one change gesture; any other
    move is a complete gesture of its own. */
class GeneratorLevelAttachment : private juce::Slider::Listener
{
public:
    GeneratorLevelAttachment (juce::AudioProcessorValueTreeState& tree,
                              const juce::String& levelId,
                              const juce::String& fallbackId,
                              juce::Slider& slider);
    ~GeneratorLevelAttachment() override;

    bool isBound() const noexcept { return levelAttachment != nullptr; }

    /** The plain level value above which the level counts as not set. */
    static constexpr float notSetAbove = 100.0f;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void updateSlider();

    juce::Slider* slider;
    juce::RangedAudioParameter* levelParameter;
    juce::RangedAudioParameter* fallbackParameter;
    std::unique_ptr<juce::ParameterAttachment> levelAttachment;
    std::unique_ptr<juce::ParameterAttachment> fallbackAttachment;
    bool ignoreCallbacks = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (GeneratorLevelAttachment)
};

/** A combo box whose item ids stand for one choice parameter (choice + 1) and up
    to four auxiliary source parameters folded into it (see itemIdForSources). The
    auxiliary ones are only listened to; a user pick writes the main parameter
    (or goes to onSelect when that is set). */
class IdMappedComboAttachment : private juce::ComboBox::Listener
{
public:
    IdMappedComboAttachment (juce::AudioProcessorValueTreeState& tree,
                             const juce::String& mainParameterId,
                             juce::ComboBox& combo,
                             const juce::String& extraSourceId,
                             const juce::String& expandedSourceId,
                             const juce::String& noteEventSourceId,
                             const juce::String& lorenzZSourceId);
    ~IdMappedComboAttachment() override;

    /** Receives every user selection, as the item id - 1, instead of the default write. */
    std::function<void (float)> onSelect;

    bool isBound() const noexcept { return mainAttachment != nullptr; }

    /** Rounded plain values of the main and auxiliary parameters (0 for an absent one). */
    struct Sources
    {
        int main = 0, extra = 0, expanded = 0, noteEvent = 0, lorenzZ = 0;
    };
    /** The item id that shows these values: the first auxiliary source at 1 or more,
        in the order Lorenz Z, note event, expanded, extra, else the main choice + 1. */
    static int itemIdForSources (const Sources& sources) noexcept;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void refreshCombo();

    juce::ComboBox* combo;
    juce::AudioProcessorValueTreeState* state;
    juce::String mainParameterId, extraSourceId, expandedSourceId, noteEventSourceId, lorenzZSourceId;
    std::unique_ptr<juce::ParameterAttachment> mainAttachment;
    std::unique_ptr<juce::ParameterAttachment> extraAttachment, expandedAttachment, noteEventAttachment,
        lorenzZAttachment;

    JUCE_DECLARE_NON_COPYABLE (IdMappedComboAttachment)
};

/** A combo box bound through JUCE's combo-box attachment (item i is choice i) that
    records, as its observed choice, each user pick the parameter confirmed. */
class ParameterComboAttachment : private juce::ComboBox::Listener
{
public:
    ParameterComboAttachment (juce::AudioProcessorValueTreeState& tree,
                              const juce::String& parameterId,
                              juce::ComboBox& combo);
    ~ParameterComboAttachment() override;

    bool isBound() const noexcept { return attachment != nullptr; }

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox* combo;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ParameterComboAttachment)
};

/** Rebinds a slider: the old attachment is destroyed (clearing its keys) before the
    new one is made, so the new binding's keys survive. Without an id the slot is
    only emptied. */
void resetTrackedSliderAttachment (std::unique_ptr<TrackedSliderAttachment>& slot);
void resetTrackedSliderAttachment (std::unique_ptr<TrackedSliderAttachment>& slot,
                                   juce::AudioProcessorValueTreeState& tree,
                                   const juce::String& parameterId,
                                   juce::Slider& slider,
                                   const juce::String& unit = {});
void resetGeneratorLevelAttachment (std::unique_ptr<GeneratorLevelAttachment>& slot);
void resetGeneratorLevelAttachment (std::unique_ptr<GeneratorLevelAttachment>& slot,
                                    juce::AudioProcessorValueTreeState& tree,
                                    const juce::String& levelId,
                                    const juce::String& fallbackId,
                                    juce::Slider& slider);

/** An id-mapped combo attachment without auxiliary sources. */
std::unique_ptr<IdMappedComboAttachment> makeIdMappedComboAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                      const juce::String& parameterId,
                                                                      juce::ComboBox& combo);

/** Writes a choice index as one change gesture, only when it differs from the
    parameter's current value; an equal value or an absent id sends nothing. */
void setParameterIfChanged (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int choiceIndex);

/** Writes a plain value as one change gesture, always (also when it is unchanged);
    an absent id sends nothing. */
void setParameterWithGesture (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, double value);
} // namespace velmor::ui
