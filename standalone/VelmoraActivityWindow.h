#pragma once

#include "standalone/ActivityModel.h"

#include <functional>

/** The small window that tells the user the stand-alone program is starting,
    shown for the duration of the application's initialise step. JUCE's message
    thread is busy initialising then, so the window runs on a thread of its own
    with its own display connection (X11ActivityWindow). One window per process
    at a time; start and stop are called from one thread (the message thread),
    which shares only a stop event with the window thread. Every failure is
    silent: the program starts the same with or without the window. */
class VelmoraActivityWindow
{
public:
    using ActivityModel = velmor::standalone::ActivityModel;

    /** Builds the model for the current interface language and starts the window
        thread. A second start while a window thread exists is ignored. */
    static void start();
    /** As start, with a model the caller built. */
    static void start (ActivityModel model);

    /** Signals the stop event and waits until the window thread has destroyed
        its window. Returns at once when nothing was started; may be called twice. */
    static void stop();

    /** True while a window thread exists (between start and stop). */
    static bool isRunning();
    /** How many windows were mapped in this process so far. */
    static int windowsShown();

    /** Runs on the window thread just before its window would be shown; tests
        use it to hold the thread there. Set it while no window thread exists. */
    static void setBeforeShowHook (std::function<void()> hook);
    /** True once stop has signalled the running window thread. */
    static bool stopRequested();
};
