#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class VelmoraStandaloneWindow;
namespace juce
{
class StandalonePluginHolder;
}

/** The stand-alone program: JUCE's stand-alone behaviour (settings file, one
    main window titled with the product name, state saved on quit) with the
    start-up window shown while initialise creates the processor and the main
    window. Message thread. */
class VelmoraStandaloneApp : public juce::JUCEApplication
{
public:
    VelmoraStandaloneApp();
    ~VelmoraStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void createWindows();
    juce::StandalonePluginHolder* currentHolder() const;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<VelmoraStandaloneWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> windowlessHolder;
};
