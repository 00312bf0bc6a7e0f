/*
 * Hosts the plug-in's editor in a window and connects the Options menu to the plug-in holder. The
 * holder owns the processor and EditorContent owns the editor made by it, so a teardown stops
 * playback and deletes the content before the processor goes. Sizes travel from the editor through
 * EditorContent to the window and, when the window is resized, back again. The window position is
 * kept in the holder's settings between runs.
 */
#include "standalone/VelmoraStandaloneWindow.h"

#include "standalone/VelmoraAudioSettingsContent.h"

namespace
{
constexpr int dialogStartWidth = 500, dialogStartHeight = 550;
constexpr int optionsButtonX = 8, optionsButtonY = 6, optionsButtonWidth = 60, optionsButtonMargin = 8;
constexpr int unsetPosition = -100; // no saved window position yet

enum MenuItem
{
    // Starts at 1 because a popup menu reports 0 when it is dismissed without a choice.
    audioSettings = 1,
    saveState,
    loadState,
    resetState
};

/** The channel counts the dialog offers: the holder's first configuration, overridden by the buses' defaults. */
std::pair<int, int> dialogChannelCounts (juce::StandalonePluginHolder& holder)
{
    int inputs = 0, outputs = 0;
    if (holder.channelConfiguration.size() > 0)
    {
        const auto& first = holder.channelConfiguration.getReference (0);
        inputs = juce::jmax (0, (int) first.numIns);
        outputs = juce::jmax (0, (int) first.numOuts);
    }
    // The first bus, where there is one, replaces the configured count: one configured input and a
    // stereo default layout give 2. Without a bus the configured count, or 0, stays.
    if (auto* bus = holder.processor->getBus (true, 0))
        inputs = juce::jmax (0, bus->getDefaultLayout().size());
    if (auto* bus = holder.processor->getBus (false, 0))
        outputs = juce::jmax (0, bus->getDefaultLayout().size());
    return { inputs, outputs };
}
} // namespace

void showVelmoraAudioSettingsDialog (juce::StandalonePluginHolder& holder)
{
    const auto [inputs, outputs] = dialogChannelCounts (holder);
    auto content = std::make_unique<VelmoraAudioSettingsContent> (holder.processor.get(),
                                                                  holder.deviceManager,
                                                                  inputs,
                                                                  outputs,
                                                                  holder.getProcessorHasPotentialFeedbackLoop(),
                                                                  holder.shouldMuteInput);
    // The first size gives the selector a width to lay out its rows in; only then is its height
    // known, and the second call keeps the width of 500 and fits the height.
    content->setSize (dialogStartWidth, dialogStartHeight);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions options;
    // Ownership passes to the options here, so the content is reached through options.content from
    // now on.
    options.content.setOwned (content.release());
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.dialogBackgroundColour =
        options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

/** Holds the processor's editor and follows its size. */
class VelmoraStandaloneWindow::EditorContent : public juce::Component, private juce::ComponentListener
{
public:
    explicit EditorContent (juce::AudioProcessor& processor)
    {
        if (processor.hasEditor())
            editor.reset (processor.createEditorIfNeeded());
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
            setSize (editor->getWidth(), editor->getHeight());
        }
    }

    ~EditorContent() override
    {
        // The processor is told while the editor still exists; the unique_ptr deletes it after
        // this body.
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            if (auto* processor = editor->getAudioProcessor())
                processor->editorBeingDeleted (editor.get());
        }
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void resized() override
    {
        if (editor != nullptr)
            editor->setBounds (getLocalBounds());
    }

private:
    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        // An editor that resizes itself resizes this component, whose resized sets the same bounds
        // back; an unchanged size sends no further notice, so the exchange ends.
        if (wasResized && &component == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

VelmoraStandaloneWindow::VelmoraStandaloneWindow (const juce::String& title,
                                                  juce::Colour background,
                                                  juce::PropertySet* settings)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };

    // The holder comes first because updateContent needs its processor, and initialBounds needs
    // the window size that the content brings.
    holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
    updateContent();
    setBoundsConstrained (initialBounds());
}

VelmoraStandaloneWindow::~VelmoraStandaloneWindow()
{
    if (auto* props = holder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }
    // The editor must go while its processor still exists, hence content before holder.
    holder->stopPlaying();
    clearContentComponent();
    holder = nullptr;
}

juce::Rectangle<int> VelmoraStandaloneWindow::initialBounds() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const int width = getWidth(), height = getHeight();
    if (auto* props = holder->settings.get())
    {
        // -100 in either coordinate counts as not saved, and the window is then centred.
        const int x = props->getIntValue ("windowX", unsetPosition), y = props->getIntValue ("windowY", unsetPosition);
        if (x != unsetPosition && y != unsetPosition)
            if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
            {
                // Keeps the window inside the display: on an area from 0 to 1920 with a width of
                // 800, a saved x of 1500 becomes 1120. A window wider than the area is put at its
                // left edge, as jmax keeps the upper limit from falling below the lower one.
                const auto limits = display->userArea;
                return { juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - width), x),
                         juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - height), y),
                         width,
                         height };
            }
    }
    const auto* primary = displays.getPrimaryDisplay();
    // With no primary display the fallback area equals the window's size, which puts the window at
    // 0, 0.
    const auto area = primary != nullptr ? primary->userArea : juce::Rectangle<int> (0, 0, width, height);
    return { area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height };
}

void VelmoraStandaloneWindow::updateContent()
{
    auto* content = new EditorContent (*holder->processor);
    // Replaces and deletes any previous content, and resizes the window to fit the new one.
    setContentOwned (content, true);
    if (auto* editor = content->getEditor())
        setResizable (editor->isResizable(), false);
}

void VelmoraStandaloneWindow::resetToDefaultState()
{
    // The editor is deleted before its processor, the stored state of the old one is dropped, and
    // playback resumes only once the new processor and its content exist.
    holder->stopPlaying();
    clearContentComponent();
    holder->deletePlugin();
    if (auto* props = holder->settings.get())
        props->removeValue ("filterState");
    holder->createPlugin();
    updateContent();
    holder->startPlaying();
}

void VelmoraStandaloneWindow::closeButtonPressed()
{
    holder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void VelmoraStandaloneWindow::resized()
{
    // The base class lays out its own parts first. A title bar of 26 then gives the options button
    // a height of 18.
    juce::DocumentWindow::resized();
    optionsButton.setBounds (
        optionsButtonX, optionsButtonY, optionsButtonWidth, getTitleBarHeight() - optionsButtonMargin);
}

void VelmoraStandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));
    // The menu answers later, when the window may be gone; the safe pointer is then null.
    juce::Component::SafePointer<VelmoraStandaloneWindow> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                        [safe] (int result)
                        {
                            if (safe != nullptr && result != 0)
                                safe->handleMenuResult (result);
                        });
}

void VelmoraStandaloneWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettings:
            showVelmoraAudioSettingsDialog (*holder);
            break;
        case saveState:
            holder->askUserToSaveState();
            break;
        case loadState:
            holder->askUserToLoadState();
            break;
        case resetState:
            resetToDefaultState();
            break;
        default:
            break;
    }
}
