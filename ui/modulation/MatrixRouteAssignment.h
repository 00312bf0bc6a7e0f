#pragma once

#include <juce_core/juce_core.h>

class VelmoraAudioProcessorEditor;

/** Writes a source onto a destination as a matrix route: the route that already
    links them is reused, else the first empty route is taken; what the scope
    rules refuse and a full matrix are reported instead. Message thread. */
namespace velmor::ui
{
/** Source 1..48 onto synth destination d or FX destination f (one non-zero) as
    one "Assign modulation route" step; the outcome shows in the matrix status and
    the header for 3000 ms from nowMs. Returns the route written, or -1 when
    nothing was written. */
int assignModulationRoute (VelmoraAudioProcessorEditor& editor, int source, int d, int f, double nowMs);

/** The editor property that names the route assigned last (0..63). */
inline const juce::Identifier lastAssignedRouteProperty{ "quickMod.lastAssignedRoute" };
} // namespace velmor::ui
