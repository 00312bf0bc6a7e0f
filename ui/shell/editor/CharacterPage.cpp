/*
 * Builds, refreshes and lays out the editor's filter character, oscillator warp and unison
 * controls. Setup walks the tables of CharacterPageTables and uses a row's index for its menu,
 * caption and attachment alike, so table order decides which control is which. A model choice goes
 * to the processor first, and the refresh then reads the resulting filter state back into the
 * menus. Layout places the controls by the same indices and sets the section backgrounds for tone
 * view 0. Setup has to run before a refresh can show anything, because it fills the menus.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/editor/CharacterPageTables.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/sources/FilterResponseGather.h"
#include "ui/sources/FilterResponseMenus.h"

namespace
{
namespace cp = velmor::ui::characterpage;
// Slot of this page in both builtPages and builtPageBackgrounds.
constexpr int characterBuiltIndex = 3;

// The CHARACTER page's five view buttons, in page coordinates.
constexpr int toneViewRowX = 20, toneViewRowY = 70, toneViewPitch = 158, toneViewWidth = 150, toneViewHeight = 28;

// Sections of tone view 0, in page coordinates.
const juce::Rectangle<int> filter1Section{ 20, 110, 760, 210 };
// Has the same width as filter 1's section, so filterCharacterRow gives both filters equal
// columns.
const juce::Rectangle<int> filter2Section{ 820, 110, 760, 210 };
const juce::Rectangle<int> warpSection{ 20, 330, 1560, 330 };
const juce::Rectangle<int> unisonSection{ 20, 670, 1560, 220 };
// Lies to the right of the third unison knob cell, which ends at 72 + 360 * 2 + 250 = 1042, and
// inside the unison section, which ends at y 890.
const juce::Rectangle<int> unisonNoteArea{ 1140, 842, 405, 36 };
// The four warp columns and the three unison knobs, one pitch apart.
constexpr int warpColumnX = 40, warpColumnPitch = 380;
constexpr int unisonKnobX = 72, unisonKnobPitch = 360;

constexpr const char* modelTooltip =
    "Choose the filter model. Saved models retain their sound until you select a new model.";
constexpr const char* responseTooltip =
    "Response is validated against the selected model: Clean supports LP/HP/BP/Notch/Peak; Ladder LP; State "
    "Variable LP/HP/BP/Notch; Formant Vowel Morph; Comb +/-.";
constexpr const char* unisonNoteText =
    "Unison Field: pitch vertically, stereo horizontally. Halos show the configured random range.";

} // namespace

namespace velmor::ui::characterpage
{
FilterRowPlacement filterCharacterRow (juce::Rectangle<int> section) noexcept
{
    FilterRowPlacement p;
    // For a 760 wide section the column is (760 - 20) / 4 = 185 and the menu 165. With x = 20 the
    // menus start at 38, 223, 408 and 593, and the last ends at 758, inside the section's right
    // edge of 780.
    const int column = (section.getWidth() - 20) / 4;
    const int menuWidth = column > 20 ? column - 20 : 0;
    const int x = section.getX(), y = section.getY();
    for (int i = 0; i < 4; ++i)
    {
        p.labels[(size_t) i] = { x + 18 + column * i, y + 40, menuWidth, 18 };
        p.menus[(size_t) i] = { x + 18 + column * i, y + 62, menuWidth, 28 };
    }
    // The vowel menus and the knob cells have fixed sizes and do not shrink with the section. The
    // second vowel menu ends at x + 274, clear of the first knob cell at x + 300.
    for (int v = 0; v < 2; ++v)
    {
        p.labels[(size_t) (4 + v)] = { x + 20 + 138 * v, y + 120, 116, 18 };
        p.menus[(size_t) (4 + v)] = { x + 20 + 138 * v, y + 142, 116, 28 };
    }
    p.knobCells[0] = { x + 300, y + 112, 200, 86 };
    p.knobCells[1] = { x + 510, y + 112, 200, 86 };
    return p;
}
} // namespace velmor::ui::characterpage

void VelmoraAudioProcessorEditor::setupKnob (juce::Component& parent,
                                             velmor::ui::ParameterSlider& knob,
                                             juce::Label& caption,
                                             const juce::String& text,
                                             const juce::String& suffix)
{
    velmor::ui::setupPageKnob (parent, audioProcessor.getParameterTree(), knob, caption, text, suffix);
}

void VelmoraAudioProcessorEditor::setupCharacterPage()
{
    auto& page = builtPages[(size_t) characterBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();
    builtPageBackgrounds[(size_t) characterBuiltIndex].setTitles (
        "TONE / CHARACTER", "Choose filter character, shape each oscillator and adjust unison variation.");

    for (int row = 0; row < cp::numChoiceRows; ++row)
    {
        const auto& info = cp::choiceRows()[(size_t) row];
        auto& box = characterChoiceRows[(size_t) row];
        velmor::ui::setupChoiceRow (page, box, characterChoiceLabels[(size_t) row], info.caption, {});
        // Model rows have no parameter id to attach to. They keep their caption here and get their
        // items and callback in the next loop.
        if (info.list == 0)
            continue;
        // Item ids count from 1 in list order, so the order of the texts is part of the mapping.
        // The box is filled before its attachment is made.
        box.addItemList (cp::listItems (info.list), 1);
        characterChoiceAttachments[(size_t) row] =
            std::make_unique<velmor::ui::ParameterComboAttachment> (tree, info.parameterId, box);
    }
    for (size_t filter = 0; filter < cp::modelRows.size(); ++filter)
    {
        auto& box = characterChoiceRows[(size_t) cp::modelRows[filter]];
        // Adds each item with its own id instead of numbering by position, because the menu order
        // differs from the id order: "OTA 12" stands seventh but has id 1.
        for (const auto& item : cp::modelItems())
            box.addItem (item.text, item.itemId);
        // Captures the filter index by value, since the callback runs long after the loop variable
        // is gone.
        box.onChange = [this, filter] { handleModelRowChange ((int) filter); };
        box.setTooltip (modelTooltip);
        // The response row directly follows its model row, at the offset cp::responseRow.
        characterChoiceRows[(size_t) cp::modelRows[filter] + 1].setTooltip (responseTooltip);
    }

    for (int k = 0; k < cp::numKnobs; ++k)
    {
        const auto& info = cp::knobs()[(size_t) k];
        auto& knob = characterKnobs[(size_t) k];
        setupKnob (page, knob, characterKnobLabels[(size_t) k], info.caption, info.suffix);
        velmor::ui::resetTrackedSliderAttachment (characterKnobAttachments[(size_t) k], tree, info.parameterId, knob);
    }
    for (int source = 0; source < 4; ++source)
    {
        // Source 2, for example, takes choice row 14 and knob 6, both captioned "OSC C WARP". Its
        // component id counts from 0, while the parameter ids count from 1.
        const auto row = (size_t) (cp::firstWarpRow + source);
        const auto knob = (size_t) (cp::firstWarpKnob + source);
        characterKnobs[knob].setComponentID ("tone.warp.amount." + juce::String (source));
        // Holds pointers to the same controls as the character arrays, not copies, so a change
        // through either route shows in both.
        warpControls[(size_t) source] = {
            &characterChoiceRows[row], &characterChoiceLabels[row], &characterKnobs[knob], &characterKnobLabels[knob]
        };
    }

    unisonFieldNote.setText (unisonNoteText, juce::dontSendNotification);
    unisonFieldNote.setJustificationType (juce::Justification::centred);
    unisonFieldNote.setColour (juce::Label::textColourId,
                               lookAndFeel.getPalette().colour (velmor::ui::ThemePalette::textSecondary));
    // Added without being made visible; the layout and visibility functions decide when it shows.
    page.addChildComponent (unisonFieldNote);
    // Comes last because selecting and enabling items by id needs the menus to be filled already.
    refreshFilterResponseControls();
}

void VelmoraAudioProcessorEditor::handleModelRowChange (int filter)
{
    const auto& box = characterChoiceRows[(size_t) cp::modelRows[(size_t) juce::jlimit (0, 1, filter)]];
    const auto model = cp::modelForItemId (box.getSelectedId());
    // A box with nothing selected reports id 0, which maps to -1, so clearing the menu leaves the
    // filter's model alone.
    if (model < 0)
        return;
    audioProcessor.selectFilterModel (filter, model);
    // Runs after the processor has taken the model, so that the other rows are worked out from the
    // new model and not the old one.
    refreshFilterResponseControls();
}

void VelmoraAudioProcessorEditor::refreshFilterResponseControls()
{
    // The model rows show each filter's effective model, whatever generation of
    // model parameters the sound set it with. Every other row follows what the
    // filter's resolved setting lets act: the responses its model, kernel and
    // options offer, the slope, the drive styles and the vowel controls.
    auto& tree = audioProcessor.getParameterTree();
    for (size_t filter = 0; filter < cp::modelRows.size(); ++filter)
    {
        const auto inputs = velmor::ui::gatherFilterResponseInputs (audioProcessor, (int) filter);
        const auto model = audioProcessor.getEffectiveFilterModel ((int) filter);
        const auto firstRow = (size_t) cp::modelRows[filter];
        // Sends no notification. Otherwise the box's onChange would call handleModelRowChange,
        // which selects the model again and comes back here.
        characterChoiceRows[firstRow].setSelectedId (cp::itemIdForModel (model), juce::dontSendNotification);

        auto& response = characterChoiceRows[firstRow + cp::responseRow];
        for (int code = 0; code < velmor::filterResponseCount; ++code)
            response.setItemEnabled (velmor::ui::fullResponseItemFor (code), inputs.isResponseAvailable (code));
        const auto* responseChoice = tree.getRawParameterValue ("filter" + juce::String (filter + 1) + "ResponseV2");
        // A stored value of 0 means the model picks its own response, and a parameter that cannot
        // be found is treated the same way. The menu then shows item 1, "Model default", instead
        // of the response that results from it.
        const bool modelDefault = responseChoice == nullptr || (int) responseChoice->load() == 0;
        velmor::ui::showObservedChoice (
            response, modelDefault ? 1 : velmor::ui::fullResponseItemFor (inputs.response), {});

        auto& slope = characterChoiceRows[firstRow + cp::slopeRow];
        const bool slopeSelectable = velmor::ui::isSlopeSelectable (inputs);
        slope.setEnabled (slopeSelectable);
        characterChoiceLabels[firstRow + cp::slopeRow].setEnabled (slopeSelectable);
        // A slope the user cannot choose still shows the one in use: item 2 is "24 dB/oct", item 1
        // "12 dB/oct". A selectable slope is left as it stands, since its attachment ties it to
        // the parameter.
        if (!slopeSelectable)
            velmor::ui::showObservedChoice (slope, inputs.steepSlope ? 2 : 1, {});

        const bool vowels = velmor::ui::areVowelControlsActive (inputs);
        for (const auto row : { firstRow + cp::vowelARow, firstRow + cp::vowelBRow })
        {
            characterChoiceRows[row].setEnabled (vowels);
            characterChoiceLabels[row].setEnabled (vowels);
        }
        // Each filter owns two neighbouring knobs at the start of the knob table: 0 and 1 for
        // filter 1, 2 and 3 for filter 2.
        for (const auto knob : { 2 * filter, 2 * filter + 1 })
        {
            characterKnobs[knob].setEnabled (vowels);
            characterKnobLabels[knob].setEnabled (vowels);
        }
        const bool drives = velmor::ui::areDriveStylesActive (inputs);
        characterChoiceRows[firstRow + cp::driveRow].setEnabled (drives);
        characterChoiceLabels[firstRow + cp::driveRow].setEnabled (drives);
    }
    refreshFilter2ResponseControls();
}

void VelmoraAudioProcessorEditor::setCharacterControlsVisible (bool shouldShow)
{
    for (auto& box : characterChoiceRows)
        box.setVisible (shouldShow);
    for (auto& label : characterChoiceLabels)
        label.setVisible (shouldShow);
    for (auto& knob : characterKnobs)
        knob.setVisible (shouldShow);
    for (auto& label : characterKnobLabels)
        label.setVisible (shouldShow);
    // The note has zero width until a layout has given it bounds, so showing the page before that
    // keeps it hidden.
    unisonFieldNote.setVisible (shouldShow && unisonFieldNote.getWidth() > 0);
}

void VelmoraAudioProcessorEditor::layoutCharacterPage()
{
    for (int i = 0; i < (int) toneViewButtons.size(); ++i)
        toneViewButtons[(size_t) i].setBounds (
            toneViewRowX + toneViewPitch * i, toneViewRowY, toneViewWidth, toneViewHeight);

    // Replaces the section backgrounds just for tone view 0. The control bounds below are set
    // whichever view is chosen, so they are in place when the view changes.
    if (toneView == 0)
        builtPageBackgrounds[(size_t) characterBuiltIndex].setSections ({
            { filter1Section, "FILTER 1 CHARACTER", "MODEL / DRIVE TOPOLOGY", 0, false },
            { filter2Section, "FILTER 2 CHARACTER", "MODEL / DRIVE TOPOLOGY", 1, false },
            { warpSection, "OSCILLATOR WARP", "INDEPENDENT A / B / C / D PHASE-DOMAIN SHAPING", 2, true },
            { unisonSection, "UNISON CHARACTER", "CURVE / RANDOM DETUNE / RANDOM PAN", 0, false },
        });

    layoutFilterCharacterRow (filter1Section, 0, 0);
    // Filter 2's choice rows start at 6 and its knobs at 2, which must agree with cp::modelRows
    // and the knob table.
    layoutFilterCharacterRow (filter2Section, 6, 2);
    for (int source = 0; source < 4; ++source)
    {
        // The columns start at 40, 420, 800 and 1180. The last menu cell ends at 1510, inside the
        // section's right edge of 1580.
        const auto x = warpColumnX + warpColumnPitch * source;
        const auto row = (size_t) (cp::firstWarpRow + source);
        const auto knob = (size_t) (cp::firstWarpKnob + source);
        velmor::ui::placeLabelledControl (characterChoiceRows[row], characterChoiceLabels[row], { x, 380, 330, 98 });
        velmor::ui::placeLabelledKnob (characterKnobs[knob], characterKnobLabels[knob], { x, 478, 125, 160 });
    }
    for (int k = 0; k < 3; ++k)
    {
        const auto knob = (size_t) (cp::firstUnisonKnob + k);
        velmor::ui::placeLabelledKnob (
            characterKnobs[knob], characterKnobLabels[knob], { unisonKnobX + unisonKnobPitch * k, 716, 250, 155 });
    }
    unisonFieldNote.setBounds (unisonNoteArea);
    // Shown as the tone view's refresh, which follows in the pass, shows it.
    unisonFieldNote.setVisible (toneView == 0);
}

void VelmoraAudioProcessorEditor::layoutFilterCharacterRow (juce::Rectangle<int> section,
                                                            int firstChoice,
                                                            int firstKnob)
{
    const auto placement = cp::filterCharacterRow (section);
    // Placement slots 0 to 5 follow the table's order of model, response, slope, drive, vowel A
    // and vowel B, so one offset serves both captions and menus.
    for (int i = 0; i < 6; ++i)
    {
        characterChoiceLabels[(size_t) (firstChoice + i)].setBounds (placement.labels[(size_t) i]);
        characterChoiceRows[(size_t) (firstChoice + i)].setBounds (placement.menus[(size_t) i]);
    }
    for (int k = 0; k < 2; ++k)
        velmor::ui::placeLabelledKnob (characterKnobs[(size_t) (firstKnob + k)],
                                       characterKnobLabels[(size_t) (firstKnob + k)],
                                       placement.knobCells[(size_t) k]);
}
