#pragma once

#include "standalone/ActivityModel.h"
#include "standalone/ActivityStopEvent.h"

#include <functional>

namespace velmor::standalone
{
/** The X11 window class (both WM_CLASS strings) of the start-up window. */
constexpr const char* activityWindowClass = "ZEQA.Native.Activity";

/** What the window thread reports back to the state that started it. */
struct ActivityWindowCallbacks
{
    /** Runs on the window thread once the window exists, just before it would be shown. */
    std::function<void()> beforeShow;
    /** Runs on the window thread when the window was mapped. */
    std::function<void()> shown;
};

/** The window loop of the start-up window, run on a thread of its own: opens a
    display connection of its own, creates an override-redirect window that
    takes no focus (440 x 216 scaled by the display's DPI, centred on the primary
    monitor's work area, WM_CLASS "ZEQA.Native.Activity", titled with the message), shows it
    unless the stop event is already signalled, paints a frame every 40 ms and
    returns once the event is signalled, with the window destroyed and the
    connection closed. Without $DISPLAY, a display that cannot be opened or has
    no 24-bit true-colour visual, or any X error on the connection, it returns
    quietly without a window. */
void runX11ActivityWindow (const ActivityModel& model,
                           const ActivityStopEvent& stop,
                           const ActivityWindowCallbacks& callbacks);

/** The pixel size of the design at a DPI (96 is 100 %), rounded like a multiply-divide. Pure. */
int activityPixelsAtDpi (int designUnits, int dpi);
} // namespace velmor::standalone
