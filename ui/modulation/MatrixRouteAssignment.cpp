/*
 * Links a source to a destination in one user action: it checks the scope, finds a route,
 * validates the outcome and then writes the parameters as one undo step. Each refusal comes before
 * the first write. A route that already makes the link keeps its depth, via and shaping and is
 * switched on, while a newly taken one has its via and shaping reset. Afterwards the row is
 * revealed, the route is remembered in the editor's properties and the stored depth is reported.
 */
#include "ui/modulation/MatrixRouteAssignment.h"

#include "parameters/FxModulationDestinations.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRouteReaders.h"
#include "ui/modulation/ModulationRouteScope.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
#include "ui/shell/text/Translation.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int firstMacroSource = 8, lastMacroSource = 15;
/** The depth a new route starts with when it has none, in percent. */
constexpr float firstDepthPercent = 85.0f;
constexpr float zeroAmount = 0.001f;
/** The partial levels of oscillators 1..4, 64 each. */
constexpr int firstPartialLevel = 663, lastPartialLevel = 918, partialsPerOscillator = 64;

/** The route that links (s, d, f) already, else the first empty one, else -1. */
int findRouteFor (juce::AudioProcessorValueTreeState& tree, int s, int d, int f, bool& reused)
{
    // Holds the first empty route while the search goes on, because a later route may already make
    // the link. If route 0 is empty and route 2 matches, the result is 2.
    int free = -1;
    for (int r = 0; r < numMatrixRoutes; ++r)
    {
        const auto prefix = "mod" + juce::String (r + 1);
        // A route that lacks one of its three end parameters can be neither matched nor taken.
        if (tree.getParameter (prefix + "Source") == nullptr || tree.getParameter (prefix + "Destination") == nullptr ||
            tree.getParameter (prefix + "FxTarget") == nullptr)
            continue;
        const int source = readRouteSource (tree, prefix, false);
        const int synth = readRouteSynthDestination (tree, prefix);
        const int fx = readRouteFxDestination (tree, prefix);
        // Via and the enabled state are not compared, so a bypassed route with the same ends is
        // reused too.
        if (source == s && synth == d && fx == f)
        {
            reused = true;
            return r;
        }
        if (free < 0 && source == 0 && synth == 0 && fx == 0)
            free = r;
    }
    reused = false;
    return free;
}

// The exists flag tells a missing parameter from one that holds 0.
float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool& exists)
{
    const auto* value = tree.getRawParameterValue (id);
    exists = value != nullptr;
    return exists ? value->load() : 0.0f;
}

juce::String percentText (float percent, bool sign)
{
    return (sign && percent >= 0.0f ? "+" : "") + juce::String (percent, 1) + "%";
}
} // namespace

int assignModulationRoute (VelmoraAudioProcessorEditor& editor, int s, int d, int f, double nowMs)
{
    // Returns without a status message, unlike the refusals below.
    if (s < 1 || s > 48 || (d == 0 && f == 0))
        return -1;
    auto& processor = editor.getProcessor();
    auto& tree = processor.getParameterTree();
    const auto blocked = [&] (const juce::String& text)
    {
        showModulationStatus (editor, text, true, nowMs);
        return -1;
    };

    // Via is taken as 0 here because the route is not known yet. A reused route keeps its via,
    // which can change the scope, so the full snapshot is validated again further down.
    const bool perVoice = editor.routeRunsPerVoice (s, 0, d, f);
    const bool compatible =
        f != 0 ? isFxModDestinationAvailable (f, perVoice) : editor.isDestinationScopeCompatible (d, perVoice);
    if (!compatible)
        return blocked (f != 0 || lfoIndexOfDestination (d) < 0
                            ? translateText ("ROUTE BLOCKED: use a Global source for a shared target, or set the "
                                             "destination LFO to Poly on MOD.")
                            : translateText ("ROUTE BLOCKED") + " / " + lfoScopeHint (d));

    bool reused = false;
    const int r = findRouteFor (tree, s, d, f, reused);
    if (r < 0)
        return blocked (translateText ("MATRIX FULL: remove or reuse a route before assigning."));

    // The snapshot describes the route as it will be after the writes, with the slot's other
    // settings kept. Via is cleared for a new route because the write below clears it as well.
    auto snapshot = readMatrixRoute (tree, r);
    snapshot.source = s;
    snapshot.synthDestination = d;
    snapshot.fxDestination = f;
    if (!reused)
        snapshot.via = 0;
    juce::String reason;
    if (!editor.validateModulationRoute (snapshot, reason))
        return blocked (translateWithArgs ("ROUTE BLOCKED: %1", { reason }));

    const auto prefix = "mod" + juce::String (r + 1);
    {
        // The inner block matters: the edit's destructor flushes the values to the tree and ends
        // the gestures before the editor is refreshed.
        ModulationRouteEdit edit (tree);
        // copyState moves pending parameter values into the tree, so it has to come before
        // beginNewTransaction; the other way round, undoing the assignment would also undo those
        // changes.
        juce::ignoreUnused (tree.copyState()); // earlier changes stay out of this step
        processor.getUndoManager().beginNewTransaction ("Assign modulation route");
        // Destination 730 gives (730 - 663) / 64 = 1, the second oscillator; the range check keeps
        // the index within 0..3.
        if (f == 0 && d >= firstPartialLevel && d <= lastPartialLevel)
            processor.resetOvertoneCopy ((d - firstPartialLevel) / partialsPerOscillator, nullptr);
        // The route is off while its fields change one at a time, so that a mix of old and new
        // ends is never marked as enabled. The last write of the block switches it on.
        edit.write (prefix + "Enabled", 0.0f);
        edit.writeSource (prefix, s, false);
        edit.write (prefix + "Destination", (float) d);
        edit.write (prefix + "FxTarget", (float) f);
        if (!reused)
        {
            // A new route starts plain: nothing of an earlier use of its slot is kept.
            bool hasAmount = false;
            float amount = plainValue (tree, prefix + "Amount", hasAmount);
            // A depth that is practically zero would leave the new route without effect, so it
            // becomes 85 percent; a larger one, such as -40, stays.
            if (!hasAmount || std::abs (amount) < zeroAmount)
            {
                edit.write (prefix + "Amount", firstDepthPercent);
                amount = firstDepthPercent;
            }
            edit.writeSource (prefix, 0, true);
            for (const auto* field : { "Polarity",
                                       "CurveMode",
                                       "Curve",
                                       "SmoothingMs",
                                       "SourceCurveV2",
                                       "ViaCurveV2",
                                       "SourceTransferV89",
                                       "ViaTransferV89",
                                       "ViaInvertedV90" })
                edit.write (prefix + field, 0.0f);
            // Macro sources carry their depth as a range in fractions, so 85 percent becomes
            // 0..0.85.
            if (s >= firstMacroSource && s <= lastMacroSource)
                processor.setModulationRoute (r, 0.0f, (hasAmount ? amount : firstDepthPercent) / 100.0f, true);
            else
                processor.clearModRoute (r);
        }
        edit.write (prefix + "Enabled", 1.0f);
    }

    editor.revealMatrixRoute (r, false);
    editor.getProperties().set (lastAssignedRouteProperty, r);
    editor.refreshModulationRangeIndicators();
    const auto label = f != 0 ? juce::String (juce::CharPointer_UTF8 (fxModDestinationName (f).data()))
                              : editor.modDestinationLabel (d);
    // Read back after the writes, so the message shows what is stored. A reused macro route may
    // have a range of its own.
    const auto range = processor.modRouteSnapshot (r);
    bool hasAmount = false;
    const auto depth =
        s >= firstMacroSource && s <= lastMacroSource && range.rangeEnabled
            ? percentText (range.rangeMin * 100.0f, false) + ".." + percentText (range.rangeMax * 100.0f, false)
            : percentText (plainValue (tree, prefix + "Amount", hasAmount), true);
    showModulationStatus (editor,
                          translateWithArgs ("MOD %1", { juce::String (r + 1) }) + ": " + matrixSourceName (s) +
                              " -> " + label + "  " + depth,
                          false,
                          nowMs);
    return r;
}
} // namespace velmor::ui
