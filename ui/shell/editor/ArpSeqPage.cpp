// The ARP / SEQ page: the arpeggiator, chord memory and step sequencer
// controls, the pattern workflow and its status line, and the two refreshes
// that keep the step grid, SINGLE NOTE HOLD and the arpeggiator RATE in line
// with SEQUENCER, LENGTH and the chosen step page.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/performance/VelmoraMelodyPanel.h"
#include "ui/performance/VelmoraNoteClipPanel.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/controls/ValueFormatting.h"
#include "ui/shell/editor/ArpSeqPageControls.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/text/LocalisedFont.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int numSteps = arpseqpage::numSteps;
constexpr int stepsPerPage = arpseqpage::stepsPerPage;
// Used only when the stored length is not a finite number.
constexpr int defaultLength = 16;
} // namespace

// A lane's position in this table is its number everywhere on the page: it selects the slider, the
// label and the attachment. The second column ends the parameter id and the third the component
// id, as in seq1Pitch and seq.step.1.pitch, so the two spellings are not interchangeable.
const std::array<StepLane, arpseqpage::numLanes>& stepLanes()
{
    static const std::array<StepLane, arpseqpage::numLanes> lanes{ {
        { "PITCH / st", "Pitch", "pitch" },
        { "VEL / %", "Velocity", "velocity" },
        { "GATE / %", "Gate", "gate" },
        { "PROB / %", "Probability", "probability" },
        { "RATCHET", "Ratchet", "ratchet" },
        { "MOD / %", "Mod", "mod" },
    } };
    return lanes;
}

// Steps count from 0 in the code and from 1 in the id, so lane 1 with step 0 gives seq1Velocity.
// Lane and step are clamped, so an index out of range gives the id of the nearest existing slider.
juce::String stepParameterId (int lane, int step)
{
    const auto& info = stepLanes()[(size_t) juce::jlimit (0, arpseqpage::numLanes - 1, lane)];
    return "seq" + juce::String (juce::jlimit (0, numSteps - 1, step) + 1) + info.parameterSuffix;
}

// The step is an index and the length a count, so with a length of 16 index 15 is inside and index
// 16, shown as step 17, is outside.
juce::String sequencerSelectionText (int selectedStep, int length)
{
    const int step = juce::jlimit (0, numSteps - 1, selectedStep);
    return "EDITING STEP " + juce::String (step + 1) +
           (step < length ? "  /  Within pattern length" : "  /  Outside LENGTH - saved for later") +
           "    |    MOD > Macro 8 / Assign targets in Perform > Macros / MIDI";
}

// Keeps the column when the page changes. With 16 steps a page, index 20 becomes 4 on page 0 and
// 20 again on page 1. Any page number other than 1 means the first page.
int stepOnPage (int selectedStep, int page) noexcept
{
    return juce::jlimit (0, numSteps - 1, selectedStep) % stepsPerPage + (page == 1 ? stepsPerPage : 0);
}

// Non-finite values are caught first because rounding them to an integer has no meaningful result.
// A value of 0 becomes 1, so the pattern has at least one step.
int sequencerLength (float rawValue) noexcept
{
    if (!std::isfinite (rawValue))
        return defaultLength;
    return juce::jlimit (1, numSteps, juce::roundToInt (rawValue));
}
} // namespace velmor::ui

namespace
{
// The place of this page in builtPages and builtPageBackgrounds. getCurrentPage counts differently
// and is compared with arpSeqPage below, so the two numbers must not be swapped.
constexpr int arpSeqBuiltIndex = 6;
constexpr int arpSeqPage = 9;
constexpr double patternStatusMs = 2000.0;
constexpr int numPatternBanks = 8;
constexpr int stepValueBoxWidth = 56, stepValueBoxHeight = 22;
/** Steps at or beyond LENGTH keep their values and are drawn dimmed. */
constexpr float outsideLengthAlpha = 0.55f;
constexpr float selectionLineFontHeight = 11.0f;

// The initializer_list does not own its strings' array. That array lives as long as the list it
// directly initialises, which is why the rows are written in place in a static table; copying a
// row copies only the view.
struct ChoiceRowInfo
{
    const char* caption;
    const char* parameterId;
    std::initializer_list<const char*> items;
};

// The captions are also the keys by which the placement lookup in setupArpSeqPage finds these
// rows, so a changed caption needs the same change in the placement table.
const std::array<ChoiceRowInfo, velmor::ui::ArpSeqPageControls::numChoiceRows>& choiceRowInfo()
{
    static const std::array<ChoiceRowInfo, velmor::ui::ArpSeqPageControls::numChoiceRows> rows{ {
        { "ARP", "arpEnabled", { "Off", "On" } },
        { "MODE", "arpMode", { "Up", "Down", "Up/Down", "Random", "Order" } },
        { "RATE", "arpRate", { "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" } },
        { "CHORD", "chordEnabled", { "Off", "On" } },
        { "SEQUENCER", "seqEnabled", { "Off", "On" } },
        { "SEQ RATE", "seqRate", { "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" } },
    } };
    return rows;
}
// Position of RATE in the table above; refreshArpHoldAvailability disables that row through it, so
// inserting a row before it means changing this number.
constexpr int arpRateRow = 2;

struct KnobInfo
{
    const char* caption;
    const char* suffix;
    const char* parameterId;
};

// Setup refers to two entries by position, TEMPO as 0 and LENGTH as lengthKnob. If numKnobs grew
// without a new row here, the array would still compile and the extra entry would hold null
// strings.
constexpr std::array<KnobInfo, velmor::ui::ArpSeqPageControls::numKnobs> knobInfo{ {
    { "TEMPO", " BPM", "performanceTempoBpm" },
    { "OCT", "", "arpOctaves" },
    { "GATE", " %", "arpGate" },
    { "SWING", " %", "arpSwing" },
    { "TRANS", " st", "chordTranspose" },
    { "I1", " st", "chordInterval1" },
    { "I2", " st", "chordInterval2" },
    { "I3", " st", "chordInterval3" },
    { "I4", " st", "chordInterval4" },
    { "LENGTH", "", "seqLength" },
} };
constexpr int lengthKnob = 9;

// The texts go on by position while the click handlers are attached by the enumerators of
// ArpSeqPageControls, so this order has to follow that enumeration.
constexpr std::array<const char*, velmor::ui::ArpSeqPageControls::numPatternButtons> patternButtonTexts{
    "STORE", "LOAD", "COPY", "PASTE", "CLEAR", "RANDOM", "ROT <", "> ROT"
};

// Writes all four flags, not only the quiet one, so a style set on the button earlier does not
// remain beside it.
void styleQuiet (juce::Component& button)
{
    namespace style = velmor::ui::styleProperty;
    auto& properties = button.getProperties();
    properties.set (style::quiet, true);
    properties.set (style::primaryAction, false);
    properties.set (style::destructiveAction, false);
    properties.set (style::chromeControl, false);
}

// getRawParameterValue returns null for an id the tree does not know; the fallback then stands in
// for the value.
float rawValue (juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : fallback;
}
} // namespace

// Builds the controls in an order that matters. The control set is created first because the
// handlers and refreshes reach it through the member. Texts and component ids come before the
// placement lookup, which searches by them, and the two refreshes run last, when every step
// control exists. The handlers capture the editor and not the local reference c, which ends with
// this method.
void VelmoraAudioProcessorEditor::setupArpSeqPage()
{
    namespace seq = velmor::ui::arpseqpage;
    using Controls = velmor::ui::ArpSeqPageControls;
    arpSeqControls = std::make_unique<Controls>();
    auto& c = *arpSeqControls;
    auto& page = builtPages[(size_t) arpSeqBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();

    c.noteClipButton.setComponentID ("performance.noteClip.open");
    page.addAndMakeVisible (c.noteClipButton);
    c.melodiesButton.setComponentID ("seq.melodies");
    page.addAndMakeVisible (c.melodiesButton);
    // Both panels are built anew on each click and owned by their call-out.
    c.noteClipButton.onClick = [this]
    {
        velmor::ui::showPanelCallout (arpSeqControls->noteClipButton,
                                      std::make_unique<VelmoraNoteClipPanel> (audioProcessor));
    };
    c.melodiesButton.onClick = [this]
    {
        velmor::ui::showPanelCallout (arpSeqControls->melodiesButton,
                                      std::make_unique<VelmoraMelodyPanel> (audioProcessor));
    };
    c.stepPageBox.setComponentID ("seq.page");
    c.selectionLine.setComponentID ("seq.selection");
    c.selectionLine.setFont (velmor::ui::localisedFont (selectionLineFontHeight, juce::Font::plain));
    c.selectionLine.setJustificationType (juce::Justification::centredLeft);
    page.addAndMakeVisible (c.selectionLine);

    builtPageBackgrounds[(size_t) arpSeqBuiltIndex].setTitles (
        "ARP / CHORD / SEQUENCER",
        "Tempo-synced performance generation, chord memory, pattern workflow and 32-step modulation sequencing.");
    builtPageBackgrounds[(size_t) arpSeqBuiltIndex].repaint();

    // Later children are drawn in front, so the bands lie behind the controls added after this
    // loop. They take no mouse clicks, so a control that they cover still receives its own.
    for (int g = 0; g < seq::numGroupBands; ++g)
    {
        auto& band = c.backdrops[(size_t) g];
        band.setInterceptsMouseClicks (false, false);
        band.setColour (juce::Label::backgroundColourId,
                        getLookAndFeel()
                            .findColour (juce::ResizableWindow::backgroundColourId)
                            .contrasting (1.0f)
                            .withAlpha (seq::groupBandAlpha (g)));
        page.addAndMakeVisible (band);
    }

    // Item ids start at 1 because a JUCE combo box uses 0 for no selection; the page number is the
    // id minus 1.
    c.stepPageBox.addItem ("1 - 16", 1);
    c.stepPageBox.addItem ("17 - 32", 2);
    c.stepPageBox.setSelectedId (1, juce::dontSendNotification);
    page.addAndMakeVisible (c.stepPageBox);
    velmor::ui::setupCaption (page, c.stepPageLabel, "STEP PAGE");
    c.bankBox.setComponentID ("seq.bank");
    for (int b = 1; b <= numPatternBanks; ++b)
        c.bankBox.addItem ("Pattern " + juce::String (b), b);
    c.bankBox.setSelectedId (1, juce::dontSendNotification);
    page.addAndMakeVisible (c.bankBox);
    velmor::ui::setupCaption (page, c.bankLabel, "BANK");

    for (int b = 0; b < Controls::numPatternButtons; ++b)
    {
        auto& button = c.patternButtons[(size_t) b];
        button.setButtonText (patternButtonTexts[(size_t) b]);
        page.addAndMakeVisible (button);
    }
    c.patternButtons[Controls::random].setComponentID ("seq.random");
    c.patternStatus.setComponentID ("seq.patternStatus");
    c.patternStatus.setJustificationType (juce::Justification::centredLeft);
    c.patternStatus.setColour (juce::Label::textColourId, page.findColour (juce::Label::textColourId, true));
    page.addAndMakeVisible (c.patternStatus);

    // The selection moves with the page, so step 5 becomes step 21 and the selected step is always
    // among those shown. With nothing selected in the box the page number is -1, which stepOnPage
    // treats as the first page.
    c.stepPageBox.onChange = [this]
    {
        auto& controls = *arpSeqControls;
        selectedSequencerStep =
            velmor::ui::stepOnPage (selectedSequencerStep, controls.stepPageBox.getSelectedId() - 1);
        refreshArpHoldAvailability();
    };
    // Choosing a bank loads nothing; it only brings the LOAD button up to date for that bank.
    c.bankBox.onChange = [this] { refreshSequencerBankStatus(); };
    c.patternButtons[Controls::copy].onClick = [this]
    {
        audioProcessor.copyPatternToClipboard();
        showPatternStatus ("Copied");
    };
    // The processor reports whether there was a pattern to paste, and the status line tells the
    // two cases apart.
    c.patternButtons[Controls::paste].onClick = [this]
    { showPatternStatus (audioProcessor.pasteSequencerPattern() ? "Pasted" : "Clipboard empty"); };
    c.patternButtons[Controls::clear].onClick = [this]
    {
        audioProcessor.clearSequencerPattern();
        showPatternStatus ("Cleared");
    };
    c.patternButtons[Controls::random].onClick = [this]
    {
        audioProcessor.randomizeSequencerPattern();
        showPatternStatus ("Randomized");
    };
    c.patternButtons[Controls::rotateLeft].onClick = [this]
    {
        audioProcessor.rotateSequencerPattern (-1);
        showPatternStatus ("Rotated left");
    };
    c.patternButtons[Controls::rotateRight].onClick = [this]
    {
        audioProcessor.rotateSequencerPattern (1);
        showPatternStatus ("Rotated right");
    };
    c.patternButtons[Controls::store].onClick = [this]
    {
        const int bank = selectedPatternBank();
        audioProcessor.storeSequencerBank (bank);
        // The bank now holds a pattern, so LOAD can become available at once. Running this before
        // the message also lets it clear an expired text without touching the new one.
        refreshSequencerBankStatus();
        showPatternStatus ("Stored bank " + juce::String (bank + 1));
    };
    c.patternButtons[Controls::load].onClick = [this]
    {
        const int bank = selectedPatternBank();
        // The result is kept so that an empty bank is reported as such; the message counts banks
        // from 1 while the processor call takes an index from 0.
        const bool loaded = audioProcessor.loadSequencerBank (bank);
        refreshSequencerBankStatus();
        showPatternStatus (loaded ? "Loaded bank " + juce::String (bank + 1) : juce::String ("Bank is empty"));
    };

    for (int row = 0; row < Controls::numChoiceRows; ++row)
    {
        const auto& info = choiceRowInfo()[(size_t) row];
        juce::StringArray items;
        for (const auto* item : info.items)
            items.add (item);
        auto& box = c.choiceRows[(size_t) row];
        // The items go in before the attachment is made, so the box already has its entries when
        // it is tied to the parameter.
        velmor::ui::setupChoiceRow (page, box, c.choiceLabels[(size_t) row], info.caption, items);
        box.setComponentID ("performance.generator." + juce::String (info.parameterId));
        c.choiceAttachments[(size_t) row] =
            std::make_unique<velmor::ui::ParameterComboAttachment> (tree, info.parameterId, box);
    }

    for (int k = 0; k < Controls::numKnobs; ++k)
    {
        const auto& info = knobInfo[(size_t) k];
        auto& knob = c.knobs[(size_t) k];
        setupKnob (page, knob, c.knobLabels[(size_t) k], info.caption, info.suffix);
        velmor::ui::resetTrackedSliderAttachment (c.knobAttachments[(size_t) k], tree, info.parameterId, knob);
    }
    c.knobs[0].setTooltip (
        "Tempo for Standalone or when the host supplies no tempo. DAW transport tempo takes precedence.");
    c.knobs[lengthKnob].setComponentID ("seq.length");

    c.holdButton.setComponentID ("performance.generator.arpHoldSingleV14");
    // The attachment passes on the button's toggle state, so without this a click would leave the
    // state, and with it the parameter, unchanged.
    c.holdButton.setClickingTogglesState (true);
    styleQuiet (c.holdButton);
    page.addAndMakeVisible (c.holdButton);
    c.holdAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "arpHoldSingleV14", c.holdButton);

    for (int lane = 0; lane < seq::numLanes; ++lane)
    {
        auto& label = c.laneLabels[(size_t) lane];
        velmor::ui::setupCaption (page, label, velmor::ui::stepLanes()[(size_t) lane].caption);
        label.setJustificationType (juce::Justification::centredRight);
    }

    for (int step = 0; step < seq::numSteps; ++step)
    {
        const juce::String number (step + 1);
        auto& select = c.stepButtons[(size_t) step];
        select.setButtonText (number);
        select.setComponentID ("seq.step." + number + ".select");
        select.setTooltip ("Select step " + number + " for editing. This does not indicate playback position.");
        styleQuiet (select);
        // The step is captured by value, since the loop variable is gone by the time of a click.
        select.onClick = [this, step] { selectSequencerStep (step); };
        page.addAndMakeVisible (select);
        for (int lane = 0; lane < seq::numLanes; ++lane)
        {
            const auto& info = velmor::ui::stepLanes()[(size_t) lane];
            auto& slider = c.stepSlider (lane, step);
            slider.setComponentID ("seq.step." + number + "." + info.idSuffix);
            slider.setTooltip ("Step " + number + " / " + info.caption +
                               ". Drag or type a value; steps outside LENGTH are stored for later use.");
            slider.parameterTree = &tree;
            slider.setWantsKeyboardFocus (true);
            slider.setSliderStyle (juce::Slider::LinearBar);
            slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, stepValueBoxWidth, stepValueBoxHeight);
            // Attachments lie lane by lane: with 32 steps, velocity of the first step is entry 1 *
            // 32 + 0 = 32.
            velmor::ui::resetTrackedSliderAttachment (c.stepAttachments[(size_t) (lane * seq::numSteps + step)],
                                                      tree,
                                                      velmor::ui::stepParameterId (lane, step),
                                                      slider);
            // JUCE's slider attachments install a text function of their own, so this one is set
            // after the attachment, and updateText then replaces the text already shown. Capturing
            // the slider by reference is sound because the function is stored in that same slider.
            slider.textFromValueFunction = [&slider] (double value)
            { return velmor::ui::formatValueForInterval (value, slider.getInterval()); };
            slider.updateText();
            // Starting a drag in any lane selects the step too, so the selection line names the
            // step being edited.
            slider.onDragStart = [this, step] { selectSequencerStep (step); };
            page.addAndMakeVisible (slider);
        }
    }

    c.hint.setText ("DAW transport now locks to PPQ position when available. TEMPO is Standalone/fallback. The 32-step "
                    "sequencer is shown in two 16-step pages; COPY/PASTE/CLEAR/RANDOM/ROTATE and 8 project/preset "
                    "pattern banks are available. MOD writes Macro 8.",
                    juce::dontSendNotification);
    c.hint.setJustificationType (juce::Justification::centred);
    // Added without being made visible, so the hint stays hidden until something shows it.
    page.addChildComponent (c.hint);

    // What each row of the placement table places: a control found by its
    // component id, or by its caption where it has none.
    const auto find = [&c, &page] (const juce::String& key) -> Controls::Placed
    {
        // Rows and knobs are tried before the general search so that a caption yields the control
        // together with its label. The search over the children would return only the label.
        for (int row = 0; row < Controls::numChoiceRows; ++row)
            if (c.choiceLabels[(size_t) row].getText() == key)
                return { &c.choiceRows[(size_t) row], &c.choiceLabels[(size_t) row] };
        for (int k = 0; k < Controls::numKnobs; ++k)
            if (c.knobLabels[(size_t) k].getText() == key || c.knobs[(size_t) k].getComponentID() == key)
                return { &c.knobs[(size_t) k], &c.knobLabels[(size_t) k] };
        // The first child whose id, label text or button text equals the key wins, so these texts
        // need to be distinct on the page.
        for (auto* child : page.getChildren())
        {
            const auto* label = dynamic_cast<juce::Label*> (child);
            const auto* button = dynamic_cast<juce::Button*> (child);
            if (child->getComponentID() == key || (label != nullptr && label->getText() == key) ||
                (button != nullptr && button->getButtonText() == key))
                return { child, nullptr };
        }
        return {};
    };
    // One entry is added for each placement, an empty one if the key matches nothing, so both
    // lists can be walked with the same index.
    for (const auto& placement : seq::placements())
        c.placed.push_back (find (placement.key));

    refreshArpHoldAvailability();
    refreshSequencerBankStatus();
}

// Turns the item id into an index from 0: id 8 gives 7, and id 0, no selection, gives the first
// bank.
int VelmoraAudioProcessorEditor::selectedPatternBank() const
{
    if (arpSeqControls == nullptr)
        return 0;
    return juce::jlimit (0, numPatternBanks - 1, std::max (arpSeqControls->bankBox.getSelectedId(), 1) - 1);
}

// Shared by the step buttons and the sliders' drag start. It only stores the clamped index; the
// refresh then redraws the marks and the selection line from it.
void VelmoraAudioProcessorEditor::selectSequencerStep (int step)
{
    selectedSequencerStep = juce::jlimit (0, velmor::ui::arpseqpage::numSteps - 1, step);
    refreshArpHoldAvailability();
}

void VelmoraAudioProcessorEditor::showPatternStatus (const juce::String& text)
{
    if (arpSeqControls == nullptr)
        return;
    arpSeqControls->patternStatus.setText (text, juce::dontSendNotification);
    // Nothing is timed here: a message set at 10000 ms disappears at the first
    // refreshSequencerBankStatus call from 12000 ms on. A newer message replaces both the text and
    // the deadline.
    patternStatusExpiry = nowMs() + patternStatusMs;
}

void VelmoraAudioProcessorEditor::refreshSequencerBankStatus()
{
    if (arpSeqControls == nullptr)
        return;
    auto& c = *arpSeqControls;
    // Finding a stored bank walks the whole state tree, so LOAD is brought up
    // to date while its page is the current one (switching to the page lays it
    // out, which runs this refresh too).
    if (getCurrentPage() == arpSeqPage)
        c.patternButtons[velmor::ui::ArpSeqPageControls::load].setEnabled (
            audioProcessor.findPatternBank (selectedPatternBank()));
    // Zero means no message is waiting to expire, so the label is cleared once and not again at
    // each refresh.
    if (patternStatusExpiry > 0.0 && patternStatusExpiry <= nowMs())
    {
        c.patternStatus.setText ({}, juce::dontSendNotification);
        patternStatusExpiry = 0.0;
    }
}

// Rebuilds the page's whole visible state from the current parameters, the page box and the
// selected step, so it can be called after any change to them and in any order.
void VelmoraAudioProcessorEditor::refreshArpHoldAvailability()
{
    if (arpSeqControls == nullptr)
        return;
    namespace seq = velmor::ui::arpseqpage;
    auto& c = *arpSeqControls;
    auto& tree = audioProcessor.getParameterTree();
    // The switch is stored as a float, so the middle of its range separates Off from On; a missing
    // parameter counts as Off.
    const bool sequencerOn = rawValue (tree, "seqEnabled", 0.0f) >= 0.5f;

    c.holdButton.setEnabled (!sequencerOn);
    c.holdButton.setTooltip (
        sequencerOn ? "Single Note Hold is available when SEQUENCER is Off."
                    : "Hold one key without retriggering. Adding keys restarts the arpeggio in the selected order.");
    auto& rate = c.choiceRows[(size_t) arpRateRow];
    rate.setEnabled (!sequencerOn);
    c.choiceLabels[(size_t) arpRateRow].setEnabled (!sequencerOn);
    rate.setTooltip (
        sequencerOn ? "SEQ RATE drives the shared clock while SEQUENCER is On. Turn the sequencer Off to use the saved "
                      "ARP rate."
                    : "Arpeggiator clock division. With SEQUENCER On, SEQ RATE drives their shared clock instead.");

    const int length = velmor::ui::sequencerLength (rawValue (tree, "seqLength", 16.0f));
    // Without a selection the item index is -1, which the clamp turns into the first page. Index 1
    // with 16 steps a page gives first = 16 and shows indices 16 to 31.
    const int first = seq::stepsPerPage * juce::jlimit (0, 1, c.stepPageBox.getSelectedItemIndex());
    for (int step = 0; step < seq::numSteps; ++step)
    {
        const bool shown = step >= first && step < first + seq::stepsPerPage;
        const float alpha = step < length ? 1.0f : outsideLengthAlpha;
        auto& select = c.stepButtons[(size_t) step];
        // The controls of both pages exist all the time and only their visibility changes, so
        // hidden sliders stay attached to their parameters.
        select.setVisible (shown);
        select.setAlpha (alpha);
        // No notification is sent, because a click message from here would run
        // selectSequencerStep, which calls this method again.
        select.setToggleState (step == selectedSequencerStep, juce::dontSendNotification);
        select.getProperties().set ("selected", step == selectedSequencerStep);
        select.getProperties().set ("outsideLength", step >= length);
        for (int lane = 0; lane < seq::numLanes; ++lane)
        {
            auto& slider = c.stepSlider (lane, step);
            slider.setVisible (shown);
            slider.setAlpha (alpha);
        }
    }
    c.selectionLine.setText (velmor::ui::sequencerSelectionText (selectedSequencerStep, length),
                             juce::dontSendNotification);
}
