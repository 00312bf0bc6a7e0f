/*
 * Chooses the pad's title, status and timeline caption from plain state values, where the order of
 * the tests sets which state wins when several are true.
 */
#include "ui/modulation/VectorPadTexts.h"

namespace velmor::ui
{
juce::String vectorPadTitle (const VectorPadTextState& state)
{
    if (state.recording)
        return state.recordingPointsAndGestures ? "POINTS + GESTURES / STOP TO FINISH"
                                                : "CONTINUOUS RECORD / STOP TO FINISH";
    if (state.armed)
        return state.armedPointsAndGestures ? "RECORD ARMED / CLICK FIRST POSITION" : "RECORD ARMED / DRAW ON THE PAD";
    return "VECTOR POSITION / MOTION";
}

juce::String vectorPadStatus (const VectorPadTextState& state)
{
    // Elapsed time has one decimal, so 3.14 reads "3.1 s", and it hides any edit state while
    // recording.
    if (state.recording)
        return juce::String (state.elapsedSeconds, 1) + " s";
    if (state.pointEdit)
        return "EDIT POINT";
    if (state.editMode)
        return "EDIT POINTS";
    if (state.recordedShape)
    {
        // Tested before pathPlay, so a missing route is reported even with play switched on.
        if (!state.hasRoute)
            return "NO RECORDING";
        return state.pathPlay ? "RECORDED / PLAY" : "RECORDED / STOP";
    }
    return state.motionEnabled ? "BASE + MOTION" : "BASE POSITION";
}

juce::String vectorTimelineCaption (bool editMode, bool timedRoute)
{
    return editMode && timedRoute ? "X / Y / TIME   |   SHIFT-CLICK TO ADD   |   DRAG MARKER TO MOVE"
                                  : "X / Y  /  TIME";
}
} // namespace velmor::ui
