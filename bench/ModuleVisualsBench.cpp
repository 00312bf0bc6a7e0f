/*
 * Times how long module visuals take to paint and to pass a refresh in which nothing has changed,
 * and compares the medians with budgets in milliseconds. Each bench builds its own processor, sets
 * the parameters it needs before creating the visual, collects timings through bench::timeRepeated
 * and hands them to reportAgainstBudget. The Registration objects at the end tie each bench to a
 * name.
 */
#include "Bench.h"

#include "engine/EngineDisplaySnapshot.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/shell/editor/ModuleVisualPlacement.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr int repeats = 200;

// Takes a copy, so sorting leaves the caller's timings in order. The vector must not be empty. For
// an even count this is the upper of the two middle values: index 100 of 200.
double median (std::vector<double> millis)
{
    std::sort (millis.begin(), millis.end());
    return millis[millis.size() / 2];
}

void reportAgainstBudget (const char* what, const std::vector<double>& millis, double budgetMs)
{
    bench::report (what, millis);
    const double m = median (millis);
    // A budget of zero means report only, with no verdict; the Atom bench uses this.
    if (budgetMs > 0.0)
        std::printf ("%s median %.3f ms against a budget of %.1f ms: %s\n", what, m, budgetMs,
                     m < budgetMs ? "within budget" : "OVER BUDGET");
}

void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    // The host side of a parameter takes values from 0 to 1, so the plain value is converted
    // first. An unknown id is skipped silently, leaving the default in place.
    if (auto* p = processor.getParameterTree().getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Paints a visual at its place's size into an image, as the editor's paint does. */
std::vector<double> timePaints (VelmoraModuleVisual& visual, int w, int h)
{
    VelmoraLookAndFeel lookAndFeel;
    visual.setLookAndFeel (&lookAndFeel);
    visual.setSize (w, h);
    // Created outside the timed code, so allocation is not measured; every repeat paints over the
    // same image.
    juce::Image target (juce::Image::ARGB, w, h, true);
    auto times = bench::timeRepeated (repeats,
                                      [&]
                                      {
                                          juce::Graphics g (target);
                                          visual.paintEntireComponent (g, false);
                                      });
    // The look and feel is local while the visual belongs to the caller, so it must be detached
    // before this function returns.
    visual.setLookAndFeel (nullptr);
    return times;
}

/** One LFO picture in its MODULATION page cell (310 x 182): a 1024-step preview LFO, the frame and texts. */
void benchLfoPaint()
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "lfo1Wave", 1.0f);
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::lfoWave, 0);
    reportAgainstBudget ("visuals: LFO paint", timePaints (visual, 310, 182), 1.5);
}

/** The motion trajectory with the Atom shape: 513 points of the figure around the base. */
void benchAtomPaint()
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "vectorMotionShapeV86", 1.0f);
    setPlain (processor, "vectorMotionEnabled", 1.0f);
    setPlain (processor, "vectorMotionDepthX", 60.0f);
    setPlain (processor, "vectorMotionDepthY", 60.0f);
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::motionTrajectory, 0);
    reportAgainstBudget ("visuals: Atom motion paint", timePaints (visual, 474, 400), 0.0);
}

/** The editor's refresh pass over its 24 visuals when nothing they show changed:
    a fingerprint each, no repaint. */
void benchUnchangedRefresh()
{
    VelmoraAudioProcessor processor;
    // Declared before the visuals so that it is destroyed after them, as is the processor they
    // refer to.
    juce::Component page;
    std::vector<std::unique_ptr<VelmoraModuleVisual>> visuals;
    for (const auto& slot : velmor::ui::modulevisuals::slots())
    {
        visuals.push_back (std::make_unique<VelmoraModuleVisual> (processor, slot.kind, slot.index));
        page.addAndMakeVisible (*visuals.back());
    }
    const velmor::EngineDisplaySnapshot snapshot{};
    const auto refreshAll = [&]
    {
        for (auto& visual : visuals)
            velmor::ui::refreshLfoPreview (*visual, snapshot, false);
    };
    // An untimed first pass, so that the timed passes meet visuals that have already been given
    // this same snapshot.
    refreshAll();
    reportAgainstBudget ("visuals: refresh of 24 unchanged visuals", bench::timeRepeated (repeats, refreshAll), 0.2);
}

const bench::Registration lfoPaintBench ("visuals: LFO paint", benchLfoPaint);
const bench::Registration atomPaintBench ("visuals: Atom motion paint", benchAtomPaint);
const bench::Registration refreshBench ("visuals: refresh of 24 unchanged visuals", benchUnchangedRefresh);
} // namespace
