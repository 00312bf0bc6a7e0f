#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** What the vector pad's title and status lines report. Plain values read
    from the pad and its motion parameters. */
struct VectorPadTextState
{
    bool recording = false;
    bool recordingPointsAndGestures = false; ///< the capture mode latched for the recording in progress
    bool armed = false;
    bool armedPointsAndGestures = false; ///< the capture mode chosen now ("vectorMotionCaptureV87")
    double elapsedSeconds = 0.0;
    bool pointEdit = false; ///< a point is being dragged
    bool editMode = false;
    bool recordedShape = false; ///< "vectorMotionRecorded"
    bool hasRoute = false;
    bool pathPlay = false;      ///< "vectorMotionPathPlay"
    bool motionEnabled = false; ///< "vectorMotionEnabled"
};

/** The title strip: what a recording in progress or an armed record asks
    for, else "VECTOR POSITION / MOTION". English, translated when drawn. */
juce::String vectorPadTitle (const VectorPadTextState& state);

/** The status at the right of the title: the recording's seconds, the edit in
    progress, the recorded route's state or what the base does. */
juce::String vectorPadStatus (const VectorPadTextState& state);

/** The timeline's caption; in edit mode on a timed route it tells how to edit. */
juce::String vectorTimelineCaption (bool editMode, bool timedRoute);
} // namespace velmor::ui
