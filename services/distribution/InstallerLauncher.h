#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services::distribution
{

/** Hands a file to the desktop's opener ("xdg-open"), started with an argument list (the file's
    path as its one argument), never through a shell. True when the opener ran and reported
    success, or is still running after 10 s (openers that stay in the foreground with the program
    they started). Found on PATH. Any thread except the audio and message threads: it waits. */
bool openWithSystemOpener (const juce::File& file);

} // namespace velmor::services::distribution
