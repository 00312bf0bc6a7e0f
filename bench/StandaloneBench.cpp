#include "Bench.h"

#include "standalone/ActivityFramePainter.h"
#include "standalone/VelmoraActivityWindow.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace
{
constexpr int frameRepeats = 200;
constexpr int startStopRepeats = 20;
constexpr double frameSeconds = 0.04; // the window's tick

/** One frame of the start-up window at 100 % and 200 %, the message already averaged to size. */
void benchActivityFrame()
{
    const auto model = velmor::standalone::buildActivityModel ("en");
    for (const int scale : { 1, 2 })
    {
        velmor::standalone::ActivityFramePainter painter (model);
        juce::Image frame (juce::Image::ARGB, 440 * scale, 216 * scale, false, juce::SoftwareImageType());
        painter.paint (frame, velmor::standalone::activityStillFrameSeconds);
        double t = velmor::standalone::activityStillFrameSeconds;
        bench::report ("standalone: activity frame at " + std::to_string (100 * scale) + " %",
                       bench::timeRepeated (frameRepeats,
                                            [&]
                                            {
                                                t += frameSeconds;
                                                painter.paint (frame, t);
                                            }));
    }
}

/** What the start-up window adds to the program's initialise step: building the
    model (wordmark and message), starting the window thread and stopping it. */
void benchActivityStartStop()
{
    const bool display = std::getenv ("DISPLAY") != nullptr;
    bench::report ("standalone: activity model build",
                   bench::timeRepeated (startStopRepeats,
                                        [] { juce::ignoreUnused (velmor::standalone::buildActivityModel ("en")); }));
    bench::report (std::string ("standalone: activity start + stop") + (display ? " (display)" : " (no display)"),
                   bench::timeRepeated (startStopRepeats,
                                        []
                                        {
                                            VelmoraActivityWindow::start();
                                            VelmoraActivityWindow::stop();
                                        }));
}

const bench::Registration activityFrameBench ("standalone/activityFrame", benchActivityFrame);
const bench::Registration activityStartStopBench ("standalone/activityStartStop", benchActivityStartStop);
} // namespace
