/*
 * Builds the drawers from one shared recipe, lays out the save form by key, and copies its fields
 * into a preset entry. The show and hide methods close each other's drawers: an opening call makes
 * only hiding calls, and a hiding call opens nothing, so the mutual calls end after one step. Two
 * pieces of state outlive a call. browserParked marks a browser that is hidden but not closed, and
 * managedPresetId with managingPreset marks a save form that is tied to an existing preset. Hide a
 * drawer through its own method, because that is where its part of this state is reset.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/presets/VelmoraPresetGeneratorPanel.h"
#include "ui/shell/editor/SavePresetForm.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/text/LocalisedFont.h"

#include <map>

// The three drawers over the page area: the preset browser, the save-user-preset
// form and the compare / mutate drawer. At most one of them is open at a time.

void VelmoraAudioProcessorEditor::setupDrawers()
{
    // The background is added before the title and close button, so those paint over it; a control
    // added to a drawer later also lies above the background. The drawer itself joins the editor
    // through addChildComponent, which leaves it hidden until one of the show methods runs.
    const auto buildDrawer = [this] (juce::Component& drawer,
                                     VelmoraDrawerBackground& background,
                                     juce::Label& titleLabel,
                                     const char* id,
                                     const char* title,
                                     juce::TextButton& closeButton)
    {
        static constexpr float drawerTitleHeight = 15.0f;
        drawer.setComponentID (id);
        drawer.addAndMakeVisible (background);
        titleLabel.setText (title, juce::dontSendNotification);
        titleLabel.setFont (velmor::ui::localisedFont (drawerTitleHeight, juce::Font::bold));
        titleLabel.setInterceptsMouseClicks (false, false);
        drawer.addAndMakeVisible (titleLabel);
        // The closure outlives this call, but drawer refers to a member of the editor, so
        // comparing addresses still works at click time. Going through the three methods instead
        // of hiding the drawer directly also resets the managed preset, the compare button's
        // toggle or the parked flag.
        closeButton.onClick = [this, &drawer]
        {
            if (&drawer == &saveDrawer)
                setSaveDrawerVisible (false);
            else if (&drawer == &compareDrawer)
                setCompareDrawerVisible (false);
            else
                setPresetBrowserVisible (false);
        };
        drawer.addAndMakeVisible (closeButton);
        addChildComponent (drawer);
    };
    buildDrawer (
        saveDrawer, saveDrawerBackground, saveDrawerTitle, "preset.save.drawer", "SAVE USER PRESET", saveCloseButton);
    buildDrawer (browserDrawer,
                 browserDrawerBackground,
                 browserDrawerTitle,
                 "preset.browser",
                 "PRESET BROWSER",
                 browserCloseButton);
    browserDrawerBackground.setGlow (true);
    browserHideButton.setComponentID ("preset.browser.hide");
    browserHideButton.setTooltip ("Hide the browser and continue auditioning. Open Browse to return.");
    // Hiding parks the browser, while its close button ends the session. After parking, the next
    // opening skips the wavetable rescan and a page change leaves the parked flag alone.
    browserHideButton.onClick = [this] { parkPresetBrowser(); };
    browserDrawer.addAndMakeVisible (browserHideButton);
    buildDrawer (compareDrawer,
                 compareDrawerBackground,
                 compareDrawerTitle,
                 "drawer.compare",
                 "COMPARE A/B + CONTROLLED RANDOM / MUTATE",
                 compareCloseButton);
    compareCloseButton.setComponentID ("compare.close");
    // Runs after the save drawer has been built, so the form's fields are stacked above the
    // drawer's background.
    setupSaveForm();
    saveCommitButton.setComponentID ("preset.save.commit");
    // Saving belongs to the preset manager; the drawer reports its status line.
    saveCommitButton.setTooltip ("Save sound + metadata, or update metadata when managing an existing user preset.");
    saveCommitButton.onClick = [this] { commitSavePreset(); };
    velmor::ui::setButtonRole (saveCommitButton, velmor::ui::primaryButton);
    velmor::ui::setButtonRole (saveCloseButton, velmor::ui::quietButton);
    saveDrawer.addAndMakeVisible (saveCommitButton);
    // Enabled by the status refresh for deletable user presets only.
    velmor::ui::setButtonRole (deleteUserPresetButton, velmor::ui::destructiveButton);
    deleteUserPresetButton.setEnabled (false);
    saveDrawer.addAndMakeVisible (deleteUserPresetButton);
}

// Gives the save form's widgets their IDs, limits and defaults. The position of a label, text
// field or slider in its array is its identity: readSavePresetForm copies by the same index and
// layoutSaveForm names the same positions, so reordering one array means changing all three
// methods.
void VelmoraAudioProcessorEditor::setupSaveForm()
{
    namespace form = velmor::ui::savepresetform;
    saveDrawerBackground.setInterceptsMouseClicks (false, false);
    for (size_t i = 0; i < saveFieldLabels.size(); ++i)
    {
        saveFieldLabels[i].setText (form::labelTexts[i], juce::dontSendNotification);
        saveDrawer.addAndMakeVisible (saveFieldLabels[i]);
    }
    saveNameEditor.setComponentID ("preset.save.name");
    saveNameEditor.setInputRestrictions (form::nameLimit);
    saveDrawer.addAndMakeVisible (saveNameEditor);
    saveTypeMenu.setComponentID ("preset.save.type");
    saveDrawer.addAndMakeVisible (saveTypeMenu);
    // The order must match textFieldLimits and the map in layoutSaveForm: index 0 is the author, 1
    // the bank, and so on to 5, the description.
    static constexpr std::array<const char*, form::numTextFields> fieldIds{
        "preset.save.author", "preset.save.bank", "preset.save.character",
        "preset.save.genre",  "preset.save.tags", "preset.save.description"
    };
    for (size_t i = 0; i < saveTextFields.size(); ++i)
    {
        auto& field = saveTextFields[i];
        field.setComponentID (fieldIds[i]);
        field.setInputRestrictions (form::textFieldLimits[i]);
        saveDrawer.addAndMakeVisible (field);
    }
    // Relies on the description being the last text field. It is the one field that wraps and
    // takes line breaks, so Return adds a line here.
    auto& description = saveTextFields.back();
    description.setMultiLine (true, true);
    description.setReturnKeyStartsNewLine (true);
    description.setScrollbarsShown (true);
    static constexpr std::array<const char*, form::numSliders> sliderIds{ "preset.save.brightness",
                                                                          "preset.save.motion",
                                                                          "preset.save.cpu" };
    static constexpr int valueBoxWidth = 42, valueBoxHeight = 24;
    for (size_t i = 0; i < saveSliders.size(); ++i)
    {
        auto& slider = saveSliders[i];
        slider.setComponentID (sliderIds[i]);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (0.0, 100.0, 1.0);
        // Starts at the middle of the 0 to 100 range, without telling listeners, since nobody has
        // edited the value yet.
        slider.setValue (50.0, juce::dontSendNotification);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
        slider.setTextBoxIsEditable (true);
        saveDrawer.addAndMakeVisible (slider);
    }
    saveMpeToggle.setComponentID ("preset.save.mpe");
    saveDrawer.addAndMakeVisible (saveMpeToggle);
    saveDependencyText.setJustificationType (juce::Justification::topLeft);
    // The label may squeeze its text to 72 percent of its normal width to fit before it has to cut
    // it short.
    saveDependencyText.setMinimumHorizontalScale (0.72f);
    saveDependencyText.setInterceptsMouseClicks (false, false);
    saveDrawer.addAndMakeVisible (saveDependencyText);
}

// Gathers the widgets' current contents into plain form values and lets readForm turn them into an
// entry. The result is assigned over entry as a whole, so a caller must set any fields of its own
// after this call, not before.
void VelmoraAudioProcessorEditor::readSavePresetForm (VelmoraPresetManager::PresetEntry& entry) const
{
    namespace form = velmor::ui::savepresetform;
    form::FormValues values;
    values.name = saveNameEditor.getText();
    values.typeText = saveTypeMenu.getText();
    for (size_t i = 0; i < saveTextFields.size(); ++i)
        values.texts[i] = saveTextFields[i].getText();
    for (size_t i = 0; i < saveSliders.size(); ++i)
        values.sliders[i] = saveSliders[i].getValue();
    values.mpe = saveMpeToggle.getToggleState();
    // The bank IDs have no widget in the form; they are asked of the processor, one for each
    // source index.
    for (int source = 0; source < (int) values.bankIds.size(); ++source)
        values.bankIds[(size_t) source] = audioProcessor.getSourceBankId (source);
    entry = form::readForm (values);
}

// Joins two tables by key: the placements give a rectangle for each key, and the map gives the
// component. A placement whose key is not in the map is skipped, and a component without a
// placement keeps the bounds it had.
void VelmoraAudioProcessorEditor::layoutSaveForm()
{
    namespace form = velmor::ui::savepresetform;
    saveDrawer.setBounds (form::drawerBounds());
    saveDrawerBackground.setBounds (saveDrawer.getLocalBounds());
    std::map<juce::String, juce::Component*> byKey{
        { "title", &saveDrawerTitle },         { "name", &saveNameEditor },
        { "type", &saveTypeMenu },             { "author", &saveTextFields[0] },
        { "bank", &saveTextFields[1] },        { "character", &saveTextFields[2] },
        { "genre", &saveTextFields[3] },       { "tags", &saveTextFields[4] },
        { "description", &saveTextFields[5] }, { "brightness", &saveSliders[0] },
        { "motion", &saveSliders[1] },         { "cpu", &saveSliders[2] },
        { "mpeToggle", &saveMpeToggle },       { "dependencies", &saveDependencyText },
        { "delete", &deleteUserPresetButton }, { "commit", &saveCommitButton },
        { "close", &saveCloseButton },
    };
    // Labels are keyed by their own text. Assignment through the index operator replaces an
    // existing entry, so a label text must not equal one of the lower-case keys above, or the
    // label would take that field's rectangle and the field would get none.
    for (size_t i = 0; i < saveFieldLabels.size(); ++i)
        byKey[form::labelTexts[i]] = &saveFieldLabels[i];
    for (const auto& placement : form::placements())
        if (const auto found = byKey.find (placement.key); found != byKey.end())
            found->second->setBounds (placement.bounds);
}

// Clears the ID and the flag together so that they cannot disagree. Closing the save drawer ends
// here, and the header's SAVE button calls it before it opens the drawer.
void VelmoraAudioProcessorEditor::forgetManagedPreset()
{
    managedPresetId.clear();
    managingPreset = false;
}

// Hiding also forgets the managed preset. Showing leaves it alone, so a caller that wants the form
// tied to an existing preset can set that state first and then open the drawer.
void VelmoraAudioProcessorEditor::setSaveDrawerVisible (bool shouldShow)
{
    if (!shouldShow)
    {
        saveDrawer.setVisible (false);
        forgetManagedPreset();
        return;
    }
    setPresetBrowserVisible (false);
    compareButton.setToggleState (false, juce::dontSendNotification);
    compareDrawer.setVisible (false);
    saveDrawer.setVisible (true);
    saveDrawer.toFront (false);
    // Comes after the drawer is made visible, because a component that is not showing cannot take
    // the keyboard focus. Selecting the whole name lets the first keystroke replace it.
    saveNameEditor.grabKeyboardFocus();
    saveNameEditor.selectAll();
}

void VelmoraAudioProcessorEditor::setPresetBrowserVisible (bool shouldShow)
{
    if (shouldShow)
    {
        // Read before the flag is reset. A parked browser comes back without closing the other
        // drawers, which is enough because opening either of them goes through the hiding branch
        // below and clears the flag. The wavetable rescan is skipped as well.
        const bool wasParked = browserParked;
        browserParked = false;
        if (!wasParked)
        {
            setSaveDrawerVisible (false);
            compareButton.setToggleState (false, juce::dontSendNotification);
            compareDrawer.setVisible (false);
            audioProcessor.getWavetableLibrary().rescan();
        }
        browserDrawer.setVisible (true);
        browserDrawer.toFront (false);
        return;
    }
    // A real close clears the flag, so the next opening takes the full path with the rescan, and
    // it hides the generator panel too.
    browserParked = false;
    if (presetGeneratorPanel != nullptr)
        presetGeneratorPanel->setVisible (false);
    browserDrawer.setVisible (false);
}

// Only hides the drawer; the generator panel keeps its own visibility, so the browser returns as
// it was left.
void VelmoraAudioProcessorEditor::parkPresetBrowser()
{
    browserParked = true;
    browserDrawer.setVisible (false);
}

// Sets the button's toggle for both directions first, since the header button's click handler asks
// only for the drawer's visibility. Opening drops any managed preset, through the save drawer's
// hiding branch.
void VelmoraAudioProcessorEditor::setCompareDrawerVisible (bool shouldShow)
{
    compareButton.setToggleState (shouldShow, juce::dontSendNotification);
    if (!shouldShow)
    {
        compareDrawer.setVisible (false);
        return;
    }
    setSaveDrawerVisible (false);
    setPresetBrowserVisible (false);
    compareDrawer.setVisible (true);
    compareDrawer.toFront (false);
}

void VelmoraAudioProcessorEditor::commitSavePreset()
{
    // Saving belongs to the preset manager; until its save entry point is in place
    // the drawer stays open and the header shows the manager's current status.
    auto& manager = audioProcessor.getPresetManager();
    refreshPresetHeader (false);
    showHeaderStatus (manager.getStatus(), true);
}
