// The stand-alone wrapper asks for the application object through this
// function when JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP is set.
#include "standalone/VelmoraStandaloneApp.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VelmoraStandaloneApp();
}
