#pragma once

#include "ui/modulation/VelmoraEnvelopeEditor.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/VelmoraDial.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VelmoraAudioProcessor;

/** The MODULATION page's ENV 5 to 8: four cards in a 2 x 2 grid, each with the
    envelope's editor, its twelve dials, mode, retrigger and LOOP, and the audio
    follow face (input, gain, attack, release, threshold) it switches to while
    the envelope follows audio instead of notes. A 20 ms timer keeps a showing
    panel's enablement and faces current. Message thread only. */
class ExtraEnvelopePanel : public juce::Component, private juce::Timer
{
public:
    class Card : public juce::Component
    {
    public:
        Card (VelmoraAudioProcessor& processor, int envelopeIndex);
        ~Card() override;

        static constexpr int numDials = 12;
        static constexpr int numFollowDials = 4;
        enum Dial
        {
            delayDial,
            attackDial,
            holdDial,
            decayDial,
            sustainDial,
            releaseDial,
            attackCurveDial,
            decayCurveDial,
            releaseCurveDial,
            baseLevelDial,
            velocityDial,
            loopSpeedDial
        };

        /** Enablement from the mode and loop, and the face from the audio follow switch. */
        void refresh();
        /** The snapshot's live record of this envelope: the editor's stage display
            (live when the snapshot carries a publication) and the follow meter's level. */
        void applyLive (const velmor::EngineDisplaySnapshot& snapshot);
        float getLiveLevel() const noexcept { return liveLevel; }
        bool isFollowingAudio() const noexcept { return audioFollowActive; }
        int getEnvelopeIndex() const noexcept { return envelopeIndex; }
        VelmoraDial& getDial (int i) { return dials[(size_t) i]; }
        VelmoraDial& getFollowDial (int i) { return followDials[(size_t) i]; }
        juce::ComboBox& getModeBox() noexcept { return modeBox; }
        juce::ComboBox& getRetriggerBox() noexcept { return retriggerBox; }
        juce::ComboBox& getInputBox() noexcept { return inputBox; }
        juce::TextButton& getLoopButton() noexcept { return loopButton; }
        juce::TextButton& getAudioFollowButton() noexcept { return audioFollowButton; }
        VelmoraEnvelopeEditor& getEditor() noexcept { return editor; }

        /** Where the retrigger caption is painted for a card of this size. Pure. */
        static juce::Rectangle<int> retriggerCaptionArea (int width, int height) noexcept;

        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        VelmoraAudioProcessor& processor;
        const int envelopeIndex;
        const juce::String prefix;
        VelmoraEnvelopeEditor editor;
        std::array<VelmoraDial, numDials> dials;
        juce::ComboBox modeBox, retriggerBox;
        juce::TextButton loopButton{ "LOOP" };
        juce::TextButton audioFollowButton{ "AUDIO FOLLOW" };
        juce::ComboBox inputBox;
        std::array<VelmoraDial, numFollowDials> followDials;
        std::unique_ptr<velmor::ui::ParameterComboAttachment> modeAttachment, retriggerAttachment, inputAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> loopAttachment, audioFollowAttachment;
        bool audioFollowActive = false;
        float liveLevel = 0.0f;

        JUCE_DECLARE_NON_COPYABLE (Card)
    };

    explicit ExtraEnvelopePanel (VelmoraAudioProcessor& processor);
    ~ExtraEnvelopePanel() override;

    static constexpr int numCards = 4;
    static constexpr int firstEnvelopeIndex = 4;
    Card& getCard (int i) { return *cards[(size_t) i]; }
    /** Card i's (0..3) bounds in a panel of this size: ENV 5 and 6 above ENV 7 and 8. Pure. */
    static juce::Rectangle<int> cardArea (int width, int height, int card) noexcept;

    void resized() override;
    /** Refreshes every card and gives it the snapshot's live data (the timer's work). */
    void refreshCards (const velmor::EngineDisplaySnapshot& snapshot);

private:
    void timerCallback() override;

    VelmoraAudioProcessor& processor;
    std::array<std::unique_ptr<Card>, numCards> cards;

    JUCE_DECLARE_NON_COPYABLE (ExtraEnvelopePanel)
};
