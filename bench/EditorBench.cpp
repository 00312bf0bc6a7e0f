#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/drawing/VelmoraOledDisplay.h"
#include "ui/shell/editor/EditorScale.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
#include "ui/shell/text/PreferenceStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

double millisSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr &&
           juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** A host installs an X error handler before it opens plug-in windows; without one,
    Xlib ends the process on the first harmless error (an atom that a virtual
    display without a window manager does not know). */
int ignoreXError (void*, void*)
{
    return 0;
}

void installXErrorHandlerLikeAHost()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
            set (ignoreXError);
}

/** Keeps the bench's preference files out of the user's folder. */
struct TemporaryPreferences
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-bench-" + juce::Uuid().toString());
    TemporaryPreferences() { velmor::ui::preferences::setRootOverride (root); }
    ~TemporaryPreferences()
    {
        velmor::ui::preferences::setRootOverride ({});
        root.deleteRecursively();
    }
};

/** Opens the editor on the desktop and paints it once completely. */
double openAndPaintOnce (VelmoraAudioProcessor& processor)
{
    const auto start = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The window's own repaint is asynchronous on X11; the first complete paint
    // of the editor is rendered here synchronously instead.
    const auto firstFrame = editor->createComponentSnapshot (editor->getLocalBounds());
    juce::ignoreUnused (firstFrame);
    const auto elapsed = millisSince (start);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return elapsed;
}

void benchEditor()
{
    if (!hasDisplay())
    {
        std::printf ("editor bench skipped: no display (run it under xvfb-run -a)\n");
        return;
    }
    const TemporaryPreferences preferences;
    VelmoraAudioProcessor processor;
    installXErrorHandlerLikeAHost();

    std::vector<double> openTimes;
    for (int i = 0; i < 5; ++i)
        openTimes.push_back (openAndPaintOnce (processor));
    bench::report ("editor: createEditor to first paint", openTimes);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& typed = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    typed.showPage (2);
    // Frames at 240 Hz with a moving output level, so that the meter, its
    // tooltip and the header display change on every frame; the slow block
    // comes every 125 ms of that clock, as in use.
    double clockMs = 1.0e6;
    typed.setMillisecondClock ([&clockMs] { return clockMs; });
    float level = 0.1f;
    const auto frame = [&] (double stepMs)
    {
        level = level > 0.9f ? 0.1f : level * 1.07f;
        processor.raiseOutputPeaks (level, level * 0.8f);
        clockMs += stepMs;
        typed.timerCallback();
    };
    bench::report ("editor: timer frame (readouts)", bench::timeRepeated (480, [&] { frame (1000.0 / 240.0); }));
    bench::report ("editor: timer frame with the slow block", bench::timeRepeated (100, [&] { frame (125.0); }));
    // The FX page's refresh runs in every slow block, whatever page shows; with a
    // chain of eight effects it names, tints and places every row and rebinds
    // nothing. Eight slots of seven types, one of them on the FX page.
    for (const int type : { 14, 15, 19, 20, 23, 26, 33, 34 })
        processor.addFxEffect (type, 0);
    typed.refreshFxRackPage();
    bench::report ("editor: FX page refresh, 8 effects", bench::timeRepeated (200, [&] { typed.refreshFxRackPage(); }));
    bench::report ("editor: timer frame with the slow block, 8 effects",
                   bench::timeRepeated (100, [&] { frame (125.0); }));
    typed.showPage (7);
    bench::report ("editor: FX page refresh, 8 effects, FX page showing",
                   bench::timeRepeated (200, [&] { typed.refreshFxRackPage(); }));
    processor.clearFxRack();
    typed.showPage (2);
    typed.refreshFxRackPage();
    // The matrix view's rows are re-read in every slow block (all 64 routes, for the
    // counts); a bank refresh rebinds the eight rows, as a filter or bank change does.
    bench::report ("editor: modulation matrix rows refresh",
                   bench::timeRepeated (200, [&] { typed.refreshModulationMatrixRows(); }));
    bench::report ("editor: modulation matrix bank refresh",
                   bench::timeRepeated (100, [&] { typed.refreshModulationMatrixBank(); }));
    // The LFO controls no attachment drives are set in every slow block; the four
    // envelopes' enablement is refreshed in every frame.
    if (auto* page = typed.getModulationPageControls(); page != nullptr && page->generators != nullptr)
    {
        auto& generators = *page->generators;
        auto& tree = processor.getParameterTree();
        bench::report ("editor: modulation LFO controls sync",
                       bench::timeRepeated (200, [&] { velmor::ui::syncLfoControls (generators, tree); }));
        bench::report ("editor: modulation envelope controls refresh",
                       bench::timeRepeated (480, [&] { velmor::ui::refreshEnvelopeControls (generators, tree); }));
    }
    // The default skin also repaints every visible control when the accent steps (every 50 ms).
    typed.applySkin (8);
    bench::report ("editor: timer frame (readouts, skin 8)",
                   bench::timeRepeated (480, [&] { frame (1000.0 / 240.0); }));
    typed.applySkin (0);
    typed.setMillisecondClock ({});
    // The skins differ in what they draw (a light skin, segmented meters, knob styles), so the
    // paint is measured in the default skin and in one table skin with decorations.
    for (const int skin : { 0, 8, 13 })
    {
        typed.applySkin (skin);
        bench::report ("editor: full paint of the SYNTH page (skin " + std::to_string (skin) + ")",
                       bench::timeRepeated (20, [&] { editor->createComponentSnapshot (editor->getLocalBounds()); }));
    }
    processor.editorBeingDeleted (editor.get());
}

/** One layout pass is one call of the editor's resized: every page's rectangles,
    the chrome, the drawers and the view rows, whichever page is showing. The
    passes are taken on every page in turn (the page change itself is not timed);
    a pass must stay under 3 ms, as it runs on each scale change and page change. */
void benchLayoutPass()
{
    if (!hasDisplay())
    {
        std::printf ("editor layout bench skipped: no display (run it under xvfb-run -a)\n");
        return;
    }
    constexpr double budgetMs = 3.0;
    constexpr int rounds = 20;
    const TemporaryPreferences preferences;
    VelmoraAudioProcessor processor;
    installXErrorHandlerLikeAHost();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& typed = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::vector<double> passes;
    double slowestPageMedian = 0.0;
    int slowestPage = 0;
    for (int page = 0; page < typed.getNumPages(); ++page)
    {
        typed.showPage (page);
        auto pagePasses = bench::timeRepeated (rounds, [&] { typed.resized(); });
        passes.insert (passes.end(), pagePasses.begin(), pagePasses.end());
        std::sort (pagePasses.begin(), pagePasses.end());
        if (pagePasses[pagePasses.size() / 2] > slowestPageMedian)
        {
            slowestPageMedian = pagePasses[pagePasses.size() / 2];
            slowestPage = page;
        }
    }
    bench::report ("editor: layout pass", passes);
    std::printf ("editor: layout pass, slowest page %d median %.3f ms against a budget of %.0f ms: %s\n",
                 slowestPage,
                 slowestPageMedian,
                 budgetMs,
                 slowestPageMedian < budgetMs ? "within budget" : "OVER BUDGET");
    // A scale change resizes the editor's window, then lays the editor out again;
    // most of its time is the window system's resize, not the layout pass.
    int step = 0;
    bench::report ("editor: scale change (window resize and layout)",
                   bench::timeRepeated (rounds * 5,
                                        [&]
                                        {
                                            step = (step + 1) % velmor::ui::numScaleSteps;
                                            typed.applyEditorScale (velmor::ui::scaleSteps[(size_t) step]);
                                        }));
    processor.editorBeingDeleted (editor.get());
}

/** The header display alone: a paint that reuses its half-size image, and one whose
    phase moved so the image is drawn again. */
void benchOledPaint()
{
    VelmoraLookAndFeel lookAndFeel;
    VelmoraOledDisplay display;
    display.setLookAndFeel (&lookAndFeel);
    display.setSize (336, 46); // its place in the header
    display.setLevel (0.6f);
    juce::Image target (juce::Image::ARGB, 336, 46, true);
    const auto paintOnce = [&]
    {
        juce::Graphics g (target);
        display.paintEntireComponent (g, false);
    };
    paintOnce();
    bench::report ("drawing: OLED paint (cache hit)", bench::timeRepeated (200, paintOnce));
    float phase = 0.0f;
    bench::report ("drawing: OLED paint (redraw)",
                   bench::timeRepeated (200,
                                        [&]
                                        {
                                            phase += 1.0f / 60.0f;
                                            display.setPhase (phase);
                                            paintOnce();
                                        }));
    display.setLookAndFeel (nullptr);
}

const bench::Registration editorBench ("editor/open-and-frame", benchEditor);
const bench::Registration layoutBench ("editor: layout pass", benchLayoutPass);
const bench::Registration oledBench ("drawing/oled-paint", benchOledPaint);
} // namespace
