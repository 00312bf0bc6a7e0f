#pragma once

#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"
#include "ui/shell/editor/ArpSeqPageLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace velmor::ui
{
/** The ARP / SEQ page's controls: the arpeggiator, chord and sequencer rows
    and knobs, the pattern workflow buttons and the 32-step grid with its six
    lanes. Owned by the editor, built once by its setupArpSeqPage and laid out
    by its layout pass; the attachments are declared after every control, so
    they go first. Message thread only. */
struct ArpSeqPageControls
{
    static constexpr int numChoiceRows = 6;
    static constexpr int numKnobs = 10;
    static constexpr int numPatternButtons = 8;
    static constexpr int numStepSliders = arpseqpage::numSteps * arpseqpage::numLanes;

    /** Pattern buttons in their order on the page. */
    enum PatternButton
    {
        store,
        load,
        copy,
        paste,
        clear,
        random,
        rotateLeft,
        rotateRight
    };

    std::array<juce::ComboBox, numChoiceRows> choiceRows;
    std::array<juce::Label, numChoiceRows> choiceLabels;
    std::array<ParameterSlider, numKnobs> knobs;
    std::array<juce::Label, numKnobs> knobLabels;
    juce::TextButton holdButton{ "SINGLE NOTE HOLD" };
    juce::TextButton noteClipButton{ "NOTE CLIP" };
    juce::TextButton melodiesButton{ "MELODIES" };
    juce::Label stepPageLabel, bankLabel;
    juce::ComboBox stepPageBox, bankBox;
    std::array<juce::TextButton, numPatternButtons> patternButtons;
    juce::Label patternStatus, selectionLine, hint;
    std::array<juce::Label, arpseqpage::numGroupBands> backdrops;
    std::array<juce::Label, arpseqpage::numLanes> laneLabels;
    std::array<juce::TextButton, arpseqpage::numSteps> stepButtons;
    /** Lane v, step i at index v x 32 + i. */
    std::array<ParameterSlider, numStepSliders> stepSliders;

    ParameterSlider& stepSlider (int lane, int step)
    {
        return stepSliders[(size_t) (lane * arpseqpage::numSteps + step)];
    }

    /** What each row of the page's placement table places: the control and, for cells, its caption. */
    struct Placed
    {
        juce::Component* control = nullptr;
        juce::Component* caption = nullptr;
    };
    std::vector<Placed> placed;

    std::array<std::unique_ptr<ParameterComboAttachment>, numChoiceRows> choiceAttachments;
    std::array<std::unique_ptr<TrackedSliderAttachment>, numKnobs> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> holdAttachment;
    std::array<std::unique_ptr<TrackedSliderAttachment>, numStepSliders> stepAttachments;
};

/** The six step lanes: caption, parameter suffix ("seq" + n + suffix) and component id suffix. */
struct StepLane
{
    const char* caption;
    const char* parameterSuffix;
    const char* idSuffix;
};
const std::array<StepLane, arpseqpage::numLanes>& stepLanes();

/** "seq" + (step + 1) + the lane's suffix, for step 0..31 and lane 0..5 (both clamped). */
juce::String stepParameterId (int lane, int step);

/** The selection line under the grid for the selected step (0..31) and the pattern length. */
juce::String sequencerSelectionText (int selectedStep, int length);

/** The STEP PAGE change: the selected step keeps its column on the chosen page (0 or 1). */
int stepOnPage (int selectedStep, int page) noexcept;

/** "seqLength" as the page reads it: rounded, clamped to 1..32, 16 when not a number. */
int sequencerLength (float rawValue) noexcept;
} // namespace velmor::ui
