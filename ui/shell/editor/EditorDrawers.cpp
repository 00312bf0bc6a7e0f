#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/presets/VelmoraPresetGeneratorPanel.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/text/LocalisedFont.h"

// The three drawers over the page area: the preset browser, the save-user-preset
// form and the compare / mutate drawer. At most one of them is open at a time.

void VelmoraAudioProcessorEditor::setupDrawers()
{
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
    browserHideButton.onClick = [this] { parkPresetBrowser(); };
    browserDrawer.addAndMakeVisible (browserHideButton);
    buildDrawer (compareDrawer,
                 compareDrawerBackground,
                 compareDrawerTitle,
                 "drawer.compare",
                 "COMPARE A/B + CONTROLLED RANDOM / MUTATE",
                 compareCloseButton);
    compareCloseButton.setComponentID ("compare.close");
    saveNameEditor.setComponentID ("preset.save.name");
    saveDrawer.addAndMakeVisible (saveNameEditor);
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

void VelmoraAudioProcessorEditor::forgetManagedPreset()
{
    managedPresetId.clear();
    managingPreset = false;
}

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
    saveNameEditor.grabKeyboardFocus();
    saveNameEditor.selectAll();
}

void VelmoraAudioProcessorEditor::setPresetBrowserVisible (bool shouldShow)
{
    if (shouldShow)
    {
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
    browserParked = false;
    if (presetGeneratorPanel != nullptr)
        presetGeneratorPanel->setVisible (false);
    browserDrawer.setVisible (false);
}

void VelmoraAudioProcessorEditor::parkPresetBrowser()
{
    browserParked = true;
    browserDrawer.setVisible (false);
}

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
