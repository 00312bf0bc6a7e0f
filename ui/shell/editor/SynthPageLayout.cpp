#include "ui/shell/editor/SynthPageLayout.h"

#include "ui/modulation/VelmoraFixedVelocityControl.h"
#include "ui/modulation/VelmoraLatchKeyboard.h"
#include "ui/shell/editor/DirectWorkspaceLayout.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
#include "ui/sources/VelmoraNoiseSelector.h"
#include "ui/sources/VelmoraSceneCutoffButton.h"

namespace velmor::ui::synthpage
{
std::vector<PageSection> sections (int oscillatorPair, int filter, int envelope)
{
    const bool secondPair = oscillatorPair == 1;
    return {
        { { 20, 70, 770, 230 }, secondPair ? "OSC C" : "OSC A", {}, 0, true },
        { { 810, 70, 770, 230 }, secondPair ? "OSC D" : "OSC B", "OSCILLATOR SOURCE", 0, true },
        { { 20, 310, 500, 210 }, "UNISON / STEREO", "SHARED OSCILLATOR STACK", 1, false },
        { { 530, 310, 360, 210 }, "SUB / NOISE", "FOUNDATION LAYERS", 2, false },
        { { 900, 310, 680, 210 }, filter == 1 ? "FILTER 2" : "FILTER 1", {}, 0, false },
        { { 20, 530, 930, 235 }, "ENVELOPE " + juce::String (juce::jlimit (0, 3, envelope) + 1), {}, 1, false },
        { { 960, 530, 620, 235 }, "VOICE / OUTPUT", "MODE / GLIDE / MASTER", 2, false },
    };
}
} // namespace velmor::ui::synthpage

namespace
{
constexpr int synthBuiltIndex = 0;

/** A knob slot of the page and its knob cell. */
struct KnobCell
{
    int slot;
    int x, y, w, h;
};

// Every knob slot of the page's knob table (SynthPageBindings) and its knob cell:
// the two oscillator groups, the unison row, sub and noise levels, the filter
// row, GLIDE and MASTER, and the envelope's two rows (DELAY, BASE LEVEL and
// LOOP SPEED are knobs of their own, placed below).
constexpr std::array<KnobCell, velmor::ui::synthpage::numKnobs> knobCells{ {
    { 0, 294, 113, 161, 88 },    { 1, 455, 113, 161, 88 },    { 7, 616, 113, 161, 88 },    { 8, 294, 201, 161, 88 },
    { 9, 455, 201, 161, 88 },    { 10, 616, 201, 161, 88 },   { 11, 1084, 113, 161, 88 },  { 12, 1245, 113, 161, 88 },
    { 13, 1406, 113, 161, 88 },  { 14, 1084, 201, 161, 88 },  { 15, 1245, 201, 161, 88 },  { 16, 1406, 201, 161, 88 },
    { 2, 31, 354, 95, 150 },     { 3, 126, 354, 95, 150 },    { 4, 221, 354, 95, 150 },    { 5, 316, 354, 95, 150 },
    { 6, 411, 354, 95, 150 },    { 17, 552, 433, 140, 83 },   { 18, 726, 433, 140, 83 },   { 19, 1066, 356, 100, 150 },
    { 20, 1166, 356, 100, 150 }, { 21, 1266, 356, 100, 150 }, { 22, 1366, 356, 100, 150 }, { 34, 1466, 356, 100, 150 },
    { 28, 1286, 578, 132, 160 }, { 29, 1426, 578, 132, 160 }, { 23, 431, 572, 101, 88 },   { 30, 532, 572, 101, 88 },
    { 24, 633, 572, 101, 88 },   { 25, 734, 572, 101, 88 },   { 26, 835, 572, 101, 88 },   { 31, 330, 665, 86, 82 },
    { 32, 416, 665, 86, 82 },    { 33, 502, 665, 86, 82 },    { 27, 674, 665, 86, 82 },
} };

/** Choice rows (SynthPageBindings order: sub wave, sub octave, filter response,
    voice mode, retrigger, envelope retrigger) and their control cells. */
struct RowCell
{
    int row;
    juce::Rectangle<int> cell;
};
const std::array<RowCell, velmor::ui::synthpage::numChoiceRows> rowCells{ {
    { 0, { 544, 345, 156, 46 } },
    { 1, { 544, 388, 156, 46 } },
    { 2, { 912, 358, 142, 100 } },
    { 3, { 974, 578, 140, 92 } },
    { 4, { 1120, 578, 150, 92 } },
    { 5, { 846, 672, 86, 72 } },
} };

// The keyboard row spans the page less a 20-unit margin on each side.
constexpr int keyboardMargin = 20;
constexpr int keyboardStatusX = 220;
} // namespace

void VelmoraAudioProcessorEditor::layoutSynthPage()
{
    auto& page = builtPages[(size_t) synthBuiltIndex];
    builtPageBackgrounds[(size_t) synthBuiltIndex].setSections (
        velmor::ui::synthpage::sections (visibleOscillatorPair, focusedFilter, selectedEnvelope));

    sourceEnginesButton.setBounds (472, 75, 140, 24);
    oscillatorPairBox.setBounds (622, 75, 154, 24);
    oscillatorPreviews[0].setBounds (32, 112, 250, 172);
    oscillatorPreviews[1].setBounds (822, 112, 250, 172);

    for (const auto& c : knobCells)
        velmor::ui::placeLabelledKnob (
            synthKnobs[(size_t) c.slot], synthKnobLabels[(size_t) c.slot], { c.x, c.y, c.w, c.h });
    velmor::ui::placeLabelledKnob (envelopeDelayKnob, envelopeDelayLabel, { 330, 572, 101, 88 });
    velmor::ui::placeLabelledKnob (baseLevelKnob, baseLevelLabel, { 588, 665, 86, 82 });
    velmor::ui::placeLabelledKnob (loopSpeedKnob, loopSpeedLabel, { 760, 665, 86, 82 });

    for (const auto& r : rowCells)
        velmor::ui::placeLabelledControl (synthChoiceRows[(size_t) r.row], synthChoiceLabels[(size_t) r.row], r.cell);
    synthChoiceLabels[0].setText ("SUB WAVE", juce::dontSendNotification);
    synthChoiceLabels[1].setText ("SUB OCTAVE", juce::dontSendNotification);

    noiseCaption.setBounds (714, 350, 160, 16);
    if (noiseSelector != nullptr)
        noiseSelector->setBounds (714, 370, 160, 27);

    filterSummary.setBounds (1032, 315, 190, 24);
    if (sceneCutoffButton != nullptr)
        sceneCutoffButton->setBounds (1236, 315, 82, 24);
    openFilterButton.setBounds (1326, 315, 96, 24);
    filterBox.setBounds (1432, 315, 134, 24);

    envelopeModeBox.setBounds (190, 537, 116, 22);
    envelopeBox.setBounds (666, 536, 190, 24);
    envelopeLoopButton.setBounds (868, 537, 68, 22);
    if (fixedVelocityControl != nullptr)
        fixedVelocityControl->setBounds (974, 680, 296, 28);

    // On VOICE / KEYBOARD the keyboard group is in its workspace, which places it
    // at the end of the pass; placing it here as well would move it twice.
    const bool workspacePlacesKeyboard = getCurrentPage() == velmor::ui::workspaces::voicePage &&
                                         filterCircuitPanel != nullptr && instrumentSetupPanels[0] != nullptr &&
                                         instrumentSetupPanels[1] != nullptr;
    if (workspacePlacesKeyboard)
        return;
    const auto width = page.getWidth() > 0 ? page.getWidth() : 1600;
    if (keyboard != nullptr)
        keyboard->setBounds (keyboardMargin, 780, width - 2 * keyboardMargin, 90);
    keyboardLatchButton.setBounds (20, 880, 84, 26);
    keyboardReleaseButton.setBounds (112, 880, 96, 26);
    keyboardStatus.setBounds (keyboardStatusX, 880, width - keyboardStatusX - keyboardMargin, 26);
}
