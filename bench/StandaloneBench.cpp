#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"
#include "standalone/ActivityFramePainter.h"
#include "standalone/VelmoraActivityWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <memory>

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
    // The first build in a process also opens the interface typeface, which the
    // editor opens next in the same initialise step when the start-up window does not.
    bench::report ("standalone: activity model build, first in the process",
                   bench::timeRepeated (1, [] { juce::ignoreUnused (velmor::standalone::buildActivityModel ("en")); }));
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

/** What the program's initialise step does, the processor and the editor's first
    frame, with or without the start-up window around it. Each is meant to run
    first in a process of its own (give its full name as the filter), so that
    both open the interface typefaces once. */
void benchInitialise (bool withActivityWindow)
{
    const auto started = std::chrono::steady_clock::now();
    if (withActivityWindow)
        VelmoraActivityWindow::start();
    {
        VelmoraAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));
        processor.editorBeingDeleted (editor.get());
    }
    if (withActivityWindow)
        VelmoraActivityWindow::stop();
    const double elapsed =
        std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
    bench::report (std::string ("standalone: processor and editor frame, ") +
                       (withActivityWindow ? "with" : "without") + " the start-up window",
                   { elapsed });
}

const bench::Registration activityFrameBench ("standalone/activityFrame", benchActivityFrame);
const bench::Registration activityStartStopBench ("standalone/activityStartStop", benchActivityStartStop);
const bench::Registration initialiseWithBench ("standalone/initialiseWithActivity", [] { benchInitialise (true); });
const bench::Registration initialiseWithoutBench ("standalone/initialiseWithoutActivity",
                                                  [] { benchInitialise (false); });
} // namespace
