#include "standalone/VelmoraAudioSettingsContent.h"
#include "standalone/VelmoraStandaloneWindow.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros would change its names.
#include <X11/Xlib.h>

namespace
{
/** The settings dialog the window opened, if one is on the desktop. */
juce::DialogWindow* findSettingsDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (dynamic_cast<VelmoraAudioSettingsContent*> (dialog->getContentComponent()) != nullptr)
                return dialog;
    return nullptr;
}

/** In a stand-alone program JUCE installs an X error handler that ignores
    errors; a test binary is no stand-alone program, so Xlib's default handler
    would end the process at the first error JUCE's desktop window causes on a
    display without a window manager (a property asked for by an atom only a
    window manager makes). Do here what the program does. */
void ignoreXErrorsAsTheProgramDoes()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

TEST (StandaloneWindow, HoldsTheEditorAndOpensTheSettingsWithTheTempoRow)
{
    ignoreXErrorsAsTheProgramDoes();
    VelmoraStandaloneWindow window ("Velmora", juce::Colours::black, nullptr);
    window.setVisible (true);
    EXPECT_EQ (window.getName(), "Velmora");
    auto* processor = window.getPluginHolder().processor.get();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_NE (processor->getActiveEditor(), nullptr);
    EXPECT_TRUE (processor->getActiveEditor()->isShowing());

    showVelmoraAudioSettingsDialog (window.getPluginHolder());
    auto* dialog = findSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    auto* content = dynamic_cast<VelmoraAudioSettingsContent*> (dialog->getContentComponent());
    ASSERT_TRUE (content->hasTempoRow());
    // The dialog fits itself around the content's recommended size; the Tempo row takes the bottom strip.
    EXPECT_EQ (content->getRecommendedHeight(),
               content->getDeviceSelector().getHeight() + VelmoraAudioSettingsContent::tempoRowHeight);
    EXPECT_EQ (content->getTempoSlider().getBottom(), content->getHeight() - 6);

    // The row edits the processor the window holds.
    content->getTempoSlider().setValue (150.0, juce::sendNotificationSync);
    auto* tempo = findTempoParameter (*processor);
    EXPECT_NEAR (tempo->convertFrom0to1 (tempo->getValue()), 150.0, 1.0e-3);
    delete dialog;
}
} // namespace
