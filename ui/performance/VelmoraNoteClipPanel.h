#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VelmoraAudioProcessor;

namespace velmor::ui
{
class IdMappedComboAttachment;

/** What the note clip panel draws of a "NoteClipV92" tree (an invalid tree is
    an empty clip): the clip length (at least 1/64 beat), the notes' pitch span
    widened to at least 48..72, and the summary and footer lines. Pure. */
struct NoteClipView
{
    static juce::Rectangle<float> roll() noexcept { return { 40.0f, 100.0f, 680.0f, 208.0f }; }

    int count = 0;
    double lengthBeats = 4.0;
    bool loop = true;
    int top = 72, bottom = 48;

    float rowHeight() const noexcept { return roll().getHeight() / (float) (top - bottom + 1); }
    /** A note's rectangle in the roll: at least 2 pixels wide and high. */
    juce::Rectangle<float> noteBounds (double beat, double length, int pitch) const noexcept;
    juce::String summary() const;
    juce::String footer() const;
};
NoteClipView readNoteClipView (const juce::ValueTree& clip);
} // namespace velmor::ui

/** The NOTE CLIP call-out: the patch's polyphonic note clip as a small piano
    roll with a summary line, and the clip's two switches (playback and input)
    bound to "noteClipEnabledV92" and "noteClipInputV92". It copies the clip
    when built and does not follow later changes. Created by the ARP / SEQ
    page on each click and owned by its call-out. Message thread only. */
class VelmoraNoteClipPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 760, panelHeight = 370;

    explicit VelmoraNoteClipPanel (VelmoraAudioProcessor& processor);
    ~VelmoraNoteClipPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ComboBox& getEnableBox() noexcept { return enableBox; }
    juce::ComboBox& getInputBox() noexcept { return inputBox; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const juce::ValueTree& getClip() const noexcept { return clip; }

private:
    juce::ValueTree clip;
    juce::ComboBox enableBox, inputBox;
    juce::TextButton closeButton;
    std::unique_ptr<velmor::ui::IdMappedComboAttachment> enableAttachment, inputAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraNoteClipPanel)
};
