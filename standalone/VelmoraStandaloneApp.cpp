/*
 * Runs the program from its settings to its shutdown. Start-up creates either the main window or,
 * where there is no display, a bare plug-in holder, so at most one of the two exists. Quitting
 * saves the state through whichever it is, and shutdown destroys it before the settings are
 * written.
 */
#include "standalone/VelmoraStandaloneApp.h"

#include "standalone/StartupSequence.h"
#include "standalone/VelmoraActivityWindow.h"
#include "standalone/VelmoraStandaloneWindow.h"

namespace
{
/** How long a quit request waits for open modal dialogs to close before it asks again. */
constexpr int quitRetryMs = 100;
} // namespace

VelmoraStandaloneApp::VelmoraStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

// Defined here, where VelmoraStandaloneWindow is a complete type, as its unique_ptr needs for
// deletion.
VelmoraStandaloneApp::~VelmoraStandaloneApp() = default;

const juce::String VelmoraStandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String VelmoraStandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void VelmoraStandaloneApp::createWindows()
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        // False leaves the settings owned by appProperties.
        windowlessHolder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false);
        return;
    }
    mainWindow = std::make_unique<VelmoraStandaloneWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings());
    mainWindow->setVisible (true);
}

void VelmoraStandaloneApp::initialise (const juce::String&)
{
    velmor::standalone::runStartupSteps (
        { [] { VelmoraActivityWindow::start(); }, [this] { createWindows(); }, [] { VelmoraActivityWindow::stop(); } });
}

void VelmoraStandaloneApp::shutdown()
{
    // The window's destructor stores its position in the settings, so it must run before
    // saveIfNeeded.
    mainWindow = nullptr;
    windowlessHolder = nullptr;
    appProperties.saveIfNeeded();
}

juce::StandalonePluginHolder* VelmoraStandaloneApp::currentHolder() const
{
    if (mainWindow != nullptr)
        return &mainWindow->getPluginHolder();
    return windowlessHolder.get();
}

void VelmoraStandaloneApp::systemRequestedQuit()
{
    if (auto* holder = currentHolder())
        holder->savePluginState();

    // Cancelled dialogs close later, through the message loop, so the whole request is repeated
    // until none is open. The application is looked up again because it may be gone when the delay
    // ends.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMs,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }
    quit();
}
