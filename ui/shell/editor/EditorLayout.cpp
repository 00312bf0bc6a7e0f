/*
 * Lays the editor out in fixed design units and fits it to the screen with a single scale on the
 * content host. A scale choice is stored by setEditorScale or setFitToScreen, refreshEditorScale
 * turns that choice and the display's free area into a factor, and applyEditorScale resizes the
 * editor with it. The resize leads back to resized, which runs the whole layout again. Layout code
 * therefore works in design units throughout, and appliedScale is the one value that links the two
 * halves.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/VelmoraMidiXYPanel.h"
#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"
#include "ui/services/VelmoraDiagnosticsPanel.h"
#include "ui/services/VelmoraUpdateNotice.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/editor/EditorScale.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/editor/PlacementCells.h"
#include "ui/sources/VelmoraFilterRoutingPanel.h"

#include <cmath>

namespace
{
// One rectangle of the content host, tied to a component by its ID. The IDs are set in the setup
// methods, so renaming one there without changing it here leaves that control without bounds.
struct Placement
{
    const char* componentId;
    int x, y, w, h;
};

// Chrome of the content host, in design units.
constexpr std::array<Placement, 27> chromePlacements{ {
    { "chrome.logo", 14, 8, 188, 42 },          { "chrome.oled", 214, 7, 336, 46 },
    { "nav.detail", 326, 67, 868, 26 },         { "preset.previous", 566, 14, 26, 31 },
    { "preset.next", 864, 14, 26, 31 },         { "chrome.preset", 598, 5, 260, 49 },
    { "preset.browse", 904, 15, 60, 30 },       { "preset.init", 970, 15, 44, 30 },
    { "preset.save", 1020, 15, 46, 30 },        { "history.undo", 1078, 15, 52, 30 },
    { "history.redo", 1136, 15, 52, 30 },       { "history.compare", 1194, 15, 64, 30 },
    { "chrome.options", 1266, 15, 68, 30 },     { "chrome.master", 1344, 4, 43, 54 },
    { "chrome.outputMeter", 1398, 7, 182, 46 }, { "chrome.scale", 1490, 976, 90, 22 },
    { "preset.status", 184, 977, 256, 20 },     { "performance.open", 452, 976, 238, 22 },
    { "updates.open", 20, 976, 152, 22 },       { "quickMod.unassign", 1026, 976, 76, 22 },
    { "global.latch", 1140, 976, 86, 22 },      { "midi.learn", 1232, 976, 86, 22 },
    { "midi.clear", 1324, 976, 86, 22 },        { "nav.editors", 0, 0, 0, 0 },
    { "quickMod.caption", 700, 977, 78, 20 },   { "quickMod.source", 780, 976, 158, 22 },
    { "quickMod.assign", 944, 976, 76, 22 },
} };

// Starts below the 60-unit header and ends at 60 + 915 = 975, one unit above the footer row at
// 976.
const juce::Rectangle<int> pageArea{ 0, 60, 1600, 915 };

} // namespace

// The full layout pass, also run directly after page and view changes, not just after a size
// change. Positions do not depend on the editor's real size, so a pass can be repeated at any
// time.
void VelmoraAudioProcessorEditor::resized()
{
    contentHost.setBounds (0, 0, velmor::ui::designWidth, velmor::ui::designHeight);
    // Children keep their design coordinates at each scale; the transform alone maps them to the
    // editor's pixels.
    contentHost.setTransform (juce::AffineTransform::scale (appliedScale));
    layoutChrome();

    // The panels are created in setupChrome, so a pass that runs earlier finds null pointers here
    // and skips them.
    const auto placeCallout = [] (juce::Component* panel, int x, int y, int w, int h)
    {
        if (panel != nullptr)
            panel->setBounds (x, y, w, h);
    };
    placeCallout (updatesPanel.get(), 420, 120, 760, 592);
    placeCallout (updateNotice.get(), 510, 240, 580, 190);
    placeCallout (performanceOptionsPanel.get(), 455, 95, 690, 435);
    placeCallout (diagnosticsPanel.get(), 470, 150, 660, 450);
    placeCallout (midiXyPanel.get(), 480, 180, 640, 420);
    placeCallout (filterRoutingPanel.get(), 1040, 160, 520, 566);

    pageTabs.setBounds (pageArea);
    for (int page = 0; page < pageTabs.getNumTabs(); ++page)
        if (auto* content = pageTabs.getTabContentComponent (page))
        {
            // Sizes each tab's page, not only the one on show, so the page layouts below have a
            // final area to work with. Page backgrounds are found by type and stretched over the
            // page.
            content->setSize (pageArea.getWidth(), pageArea.getHeight());
            for (auto* child : content->getChildren())
                if (dynamic_cast<VelmoraPageBackground*> (child) != nullptr)
                    child->setBounds (content->getLocalBounds());
        }

    layoutDrawers();
    layoutSynthPage();
    layoutRoutingPage();
    layoutCharacterPage();
    refreshToneView();
    layoutFxPage();
    layoutPerformancePage();
    layoutArpSeqPage();
    layoutModulationPage();
    layoutModuleVisuals();
    layoutDirectWorkspaces();
}

void VelmoraAudioProcessorEditor::layoutChrome()
{
    // findChildWithID looks only at direct children of the content host. An entry with width 0,
    // such as nav.editors, is skipped and keeps the bounds it had.
    for (const auto& placement : chromePlacements)
        if (placement.w > 0)
            if (auto* component = contentHost.findChildWithID (placement.componentId))
                component->setBounds (placement.x, placement.y, placement.w, placement.h);

    // Needs the loop above to have sized the bar. The width is shared by the page buttons and two
    // arrows: with nine buttons, 868 / 11 gives 78, so the row ends at 858 and 10 units stay empty
    // on the right.
    const auto& navBounds = navigationBar.getLocalBounds();
    const int buttonWidth = navBounds.getWidth() / (velmor::ui::numNavigationButtons + 2);
    previousPageButton.setBounds (0, 0, buttonWidth, navBounds.getHeight());
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
        navigationButtons[(size_t) i].setBounds ((i + 1) * buttonWidth, 0, buttonWidth, navBounds.getHeight());
    nextPageButton.setBounds (
        (velmor::ui::numNavigationButtons + 1) * buttonWidth, 0, buttonWidth, navBounds.getHeight());
}

void VelmoraAudioProcessorEditor::layoutDrawers()
{
    layoutSaveForm();
    browserDrawer.setBounds (0, 60, 760, 915);
    browserDrawerBackground.setBounds (browserDrawer.getLocalBounds());
    browserDrawerTitle.setBounds (20, 18, 400, 28);
    browserCloseButton.setBounds (600, 860, 130, 36);
    browserHideButton.setBounds (460, 860, 130, 36);
    compareDrawer.setBounds (330, 215, 940, 480);
    compareDrawerBackground.setBounds (0, 0, 940, 480);
    compareDrawerTitle.setBounds (20, 18, 600, 28);
    compareCloseButton.setBounds (786, 414, 130, 36);
}

// The base class goes first, so the refresh measures the editor and the screen with the host's new
// factor in force.
void VelmoraAudioProcessorEditor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    refreshEditorScale();
}

// Snaps the request to the nearest listed step and leaves fit mode. Both settings are written with
// a null undo manager, so a change of scale does not become an undo step.
void VelmoraAudioProcessorEditor::setEditorScale (float factor)
{
    chosenScale = velmor::ui::scaleSteps[(size_t) velmor::ui::nearestScaleStep (factor)];
    fitToScreen = false;
    auto& state = audioProcessor.getParameterTree().state;
    state.setProperty (velmor::ui::settings::fitToScreen, false, nullptr);
    state.setProperty (velmor::ui::settings::scale, chosenScale, nullptr);
    refreshEditorScale();
}

// chosenScale is kept and stored as well, so the last manual step is still known while the editor
// follows the screen.
void VelmoraAudioProcessorEditor::setFitToScreen()
{
    fitToScreen = true;
    auto& state = audioProcessor.getParameterTree().state;
    state.setProperty (velmor::ui::settings::scale, chosenScale, nullptr);
    state.setProperty (velmor::ui::settings::fitToScreen, true, nullptr);
    refreshEditorScale();
}

// Settles the menu and the real factor from the stored choice and the current display. It never
// changes chosenScale or fitToScreen, so a step that is too large for this display comes back on a
// larger one.
void VelmoraAudioProcessorEditor::refreshEditorScale()
{
    using namespace velmor::ui;
    const auto area = availableEditorArea (false);
    if (area.x <= 0 || area.y <= 0)
    {
        applyEditorScale (chosenScale);
        return;
    }

    // Offer the steps that fit the display, then the fit entry.
    bool menuMatches = true;
    // A step's item ID is its index plus 1, because a combo box uses 0 for no selection. The list
    // is rebuilt only when the steps it offers differ from those that fit, and the rebuild keeps
    // the selected ID if it is still listed.
    for (int i = 0; i < numScaleSteps; ++i)
    {
        const bool present = scaleSelector.indexOfItemId (i + 1) >= 0;
        menuMatches = menuMatches && (present == scaleFitsArea (scaleSteps[(size_t) i], area.x, area.y));
    }
    if (!menuMatches || scaleSelector.getNumItems() == 0)
    {
        const auto remembered = scaleSelector.getSelectedId();
        scaleSelector.clear (juce::dontSendNotification);
        bool anyStep = false;
        for (int i = 0; i < numScaleSteps; ++i)
            if (scaleFitsArea (scaleSteps[(size_t) i], area.x, area.y))
            {
                scaleSelector.addItem (juce::String (std::lround (100.0f * scaleSteps[(size_t) i])) + "%", i + 1);
                anyStep = true;
            }
        if (anyStep)
            scaleSelector.addSeparator();
        scaleSelector.addItem ("FIT TO SCREEN", fitMenuItemId);
        scaleSelector.setSelectedId (scaleSelector.indexOfItemId (remembered) >= 0 ? remembered : fitMenuItemId,
                                     juce::dontSendNotification);
    }

    const auto bound = availableEditorArea (true);
    const auto fit = fitFactorForArea (bound.x, bound.y);
    const bool supported = scaleFitsArea (chosenScale, area.x, area.y);
    // A chosen step that does not fit falls back to the fit factor, but never above the choice.
    // With a choice of 1.25 and a fit of 0.9, the editor runs at 0.9 and the menu selects the
    // entry that reads FIT 90%.
    const auto effective = fitToScreen ? fit : (supported ? chosenScale : juce::jmin (fit, chosenScale));
    scaleSelector.changeItemText (fitMenuItemId, "FIT " + juce::String (std::lround (100.0f * fit)) + "%");
    scaleSelector.setSelectedId ((fitToScreen || !supported) ? fitMenuItemId : nearestScaleStep (chosenScale) + 1,
                                 juce::dontSendNotification);
    applyEditorScale (effective);
}

void VelmoraAudioProcessorEditor::applyEditorScale (float factor)
{
    if (!std::isfinite (factor) || factor <= 0.0f)
        return;
    const auto w = (int) std::nearbyint (velmor::ui::designWidth * factor);
    const auto h = (int) std::nearbyint (velmor::ui::designHeight * factor);
    const auto dw = getWidth() - w;
    const auto dh = getHeight() - h;
    // Skips the work when nothing would change. The editor may be up to 2 pixels larger than the
    // target but not smaller: a target width of 1280 accepts 1280 to 1282, while 1279 is resized.
    if (std::abs (appliedScale - factor) < 0.0005f && dw >= 0 && dw <= 2 && dh >= 0 && dh <= 2)
        return;
    // Must be set before setSize, which calls resized when the size changes, and resized reads
    // this value. The explicit call to resized covers a new factor that rounds to the same size,
    // where setSize does nothing.
    appliedScale = factor;
    setSize (w, h);
    resized();
    repaint();
}

// Returns the room for the editor in its own units: the display's user area, less the window
// frame, divided by the desktop scale. An empty point means that no display was found, which
// refreshEditorScale tests for.
juce::Point<int> VelmoraAudioProcessorEditor::availableEditorArea (bool) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto screenBounds = getScreenBounds();
    const auto* display = displays.getDisplayForRect (screenBounds);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};

    int frameWidth = 16, frameHeight = 32;
    // Once the editor sits in a real window, the frame is measured instead of assumed, plus 2
    // spare pixels. A window 1616 wide around an editor 1600 wide gives 18.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->getPeer() != nullptr)
    {
        frameWidth = juce::jmax (0, top->getScreenBounds().getWidth() - screenBounds.getWidth()) + 2;
        frameHeight = juce::jmax (0, top->getScreenBounds().getHeight() - screenBounds.getHeight()) + 2;
    }
    const auto userArea = display->userArea;
    const auto width = (double) (userArea.getWidth() - frameWidth);
    const auto height = (double) (userArea.getHeight() - frameHeight);
    const auto scaleX = juce::jmax (0.001, (double) getDesktopScaleFactor());
    // Anything below 2, negative values included, becomes 1, so a tiny display can never look like
    // the empty point that stands for no display.
    const auto floorAtOne = [] (double v) { return (int) std::floor (v) < 2 ? 1 : (int) std::floor (v); };
    return { floorAtOne (width / scaleX), floorAtOne (height / scaleX) };
}

namespace velmor::ui
{
// Both rectangles come from one cell, so the knob and its label must share a parent for them to
// line up.
void placeLabelledKnob (juce::Component& knob, juce::Component& label, juce::Rectangle<int> cell)
{
    const auto rects = labelledKnobRects (cell);
    label.setBounds (rects.label);
    knob.setBounds (rects.control);
}

void placeLabelledControl (juce::Component& control, juce::Component& label, juce::Rectangle<int> cell)
{
    const auto rects = labelledControlRects (cell);
    label.setBounds (rects.label);
    control.setBounds (rects.control);
}
} // namespace velmor::ui
