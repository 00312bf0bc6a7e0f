/*
 * Brackets the window-creating step with showing and closing the start-up window, passing an
 * exception on afterwards.
 */
#include "standalone/StartupSequence.h"

namespace velmor::standalone
{
void runStartupSteps (const StartupSteps& steps)
{
    steps.showActivity();
    try
    {
        steps.createWindows();
    }
    catch (...)
    {
        steps.closeActivity();
        throw;
    }
    steps.closeActivity();
}
} // namespace velmor::standalone
