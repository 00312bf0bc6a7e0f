#pragma once

// JUCE's stand-alone holder header expects the modules it uses to be included first.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** Shows the processor's "Audio/MIDI Settings" dialog (VelmoraAudioSettingsContent),
    sized to its rows, launched asynchronously. Message thread. */
void showVelmoraAudioSettingsDialog (juce::StandalonePluginHolder& holder);

/** The stand-alone program's main window: JUCE's stand-alone plug-in holder
    (processor, devices, saved state) with the editor as content and the usual
    Options menu in the title bar, whose first item opens our settings dialog.
    Message thread. */
class VelmoraStandaloneWindow : public juce::DocumentWindow
{
public:
    VelmoraStandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);
    ~VelmoraStandaloneWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *holder; }

    void closeButtonPressed() override;
    void resized() override;

private:
    class EditorContent;
    void showOptionsMenu();
    void handleMenuResult (int result);
    void updateContent();
    void resetToDefaultState();
    juce::Rectangle<int> initialBounds() const;

    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::TextButton optionsButton{ "Options" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraStandaloneWindow)
};
