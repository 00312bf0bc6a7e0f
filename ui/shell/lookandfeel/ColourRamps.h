#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{

/** The spectrum ramp: eight colour stops from teal (0) through blue and violet to
    amber (1). Below 0 it is the first stop, above 1 the last. Pure; any thread. */
juce::Colour spectrumColour (float position);

/** The default skin's animated accent at a position 0..1 across a control and an
    animation phase in seconds. Without spectrum it blends blue into violet over
    0.04..0.96 of the position, swaying by 0.018 over 48 seconds; with spectrum it
    runs the spectrum ramp along the position, travelling once in 42 seconds. Pure. */
juce::Colour animatedAccentColour (float position, double phase, bool spectrum);

/** The eight-colour cycle at a phase in seconds: a closed loop of a light cyan and
    seven spectrum stops, eased from one to the next, once round in 42 seconds. Pure. */
juce::Colour accentCycleColour (double phase);

/** The animated accent across the unit square, left to right: nine opaque stops
    of animatedAccentColour at k / 8 for one phase. Pure. */
juce::ColourGradient accentGradientForPhase (double phase);

} // namespace velmor::ui
