#pragma once

#include <functional>

namespace velmor::standalone
{
/** The three steps of the program's initialise step. */
struct StartupSteps
{
    std::function<void()> showActivity;  ///< show the start-up window
    std::function<void()> createWindows; ///< create the processor and the main window, and show it
    std::function<void()> closeActivity; ///< close the start-up window
};

/** Runs the steps in order. When creating the windows throws, the start-up
    window is closed before the exception leaves, so that it never outlives the
    initialise step. */
void runStartupSteps (const StartupSteps& steps);
} // namespace velmor::standalone
