#include "standalone/VelmoraActivityWindow.h"

#include "standalone/ActivityStopEvent.h"
#include "standalone/X11ActivityWindow.h"
#include "ui/shell/text/LanguagePreference.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
/** The process-wide state: the model the running window shows, its stop event
    and its thread. Created on first use, stopped at program exit. */
struct ActivityState
{
    ~ActivityState() { stopWindow(); }

    void stopWindow()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (thread.joinable())
        {
            stopping = true;
            stopEvent->signal();
            thread.join();
            stopping = false;
        }
        stopEvent.reset();
        model = {}; // its pictures are needed no more
    }

    std::mutex lock;
    VelmoraActivityWindow::ActivityModel model;
    std::unique_ptr<velmor::standalone::ActivityStopEvent> stopEvent;
    std::thread thread;
    std::function<void()> beforeShow;
    std::atomic<int> shown{ 0 };
    std::atomic<bool> stopping{ false }; ///< read without the lock, which stop holds while it waits
};

ActivityState& state()
{
    static ActivityState instance;
    return instance;
}
} // namespace

void VelmoraActivityWindow::start()
{
    if (isRunning())
        return;
    start (velmor::standalone::buildActivityModel (velmor::ui::currentLanguageCode()));
}

void VelmoraActivityWindow::start (ActivityModel model)
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    if (s.thread.joinable())
        return; // a second start is ignored
    s.model = std::move (model);
    auto event = std::make_unique<velmor::standalone::ActivityStopEvent>();
    if (!event->isValid())
        return;
    s.stopEvent = std::move (event);

    velmor::standalone::ActivityWindowCallbacks callbacks;
    callbacks.beforeShow = s.beforeShow;
    callbacks.shown = [&s] { ++s.shown; };
    try
    {
        s.thread = std::thread ([&s, callbacks]
                                { velmor::standalone::runX11ActivityWindow (s.model, *s.stopEvent, callbacks); });
    }
    catch (const std::system_error&)
    {
        s.stopEvent.reset(); // no thread: start-up goes on without the window
    }
}

void VelmoraActivityWindow::stop()
{
    state().stopWindow();
}

bool VelmoraActivityWindow::isRunning()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.thread.joinable();
}

int VelmoraActivityWindow::windowsShown()
{
    return state().shown.load();
}

void VelmoraActivityWindow::setBeforeShowHook (std::function<void()> hook)
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    s.beforeShow = std::move (hook);
}

bool VelmoraActivityWindow::stopRequested()
{
    return state().stopping.load();
}
