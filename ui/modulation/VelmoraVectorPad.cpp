/*
 * Lets the user place a two-axis base position and record, play, scrub and edit a motion route
 * around it. A mouse press is claimed by the timeline, a recording, a point edit or the base, and
 * flags set then direct the drag and release. Finished edits go to the parameter tree as undo
 * transactions, while gestures in progress reach the engine through the path state's live preview
 * values. displayedPath is the working copy for drawing and editing, reread when the published
 * sequence number changes. Code that interrupts a gesture must also end its host gesture and live
 * preview.
 */
#include "ui/modulation/VelmoraVectorPad.h"

#include "engine/modulation/VectorCornerWeights.h"
#include "engine/modulation/VectorMotionShapes.h"
#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/VectorMotionDocument.h"
#include "ui/modulation/VectorPadGeometry.h"
#include "ui/modulation/VectorPadTexts.h"
#include "ui/modulation/VectorPathEditing.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"
#include "ui/shell/visuals/VectorMotionRules.h"

#include <cmath>
#include <utility>

namespace
{
// Switch parameters are read as raw floats, so a value from 0.5 upwards counts as on.
constexpr float switchOn = 0.5f;
// A change of the normalised value smaller than this is not sent to the host, so a mouse that is
// held still during a drag causes no notifications.
constexpr float normalisedTolerance = 1.0e-7f;
constexpr float percent = 100.0f, fromPercent = 0.01f;
// START and END stay at least this fraction of the route apart, which is 1 %.
constexpr float smallestWindow = 0.01f;
constexpr int recordingHz = 60;
// timerCallback ends a take at this length. The Record tooltip quotes the same figure as text, so
// the two have to change together.
constexpr double longestRecordingSeconds = 30.0;
// Presses this far outside the field still count, so a base point lying on an edge can be grabbed
// from either side of it.
constexpr float pressMargin = 10.0f;
constexpr float highestRateHz = 20.0f, lowestRateHz = 0.01f;

// The X / Y / TIME strip: 18 units in from each side, 425..477 down; its top
// 12 units hold the range handles, its bottom 13 the point markers.
constexpr float timelineInset = 18.0f, timelineTop = 425.0f, timelineHeight = 52.0f;
// These are absolute y values derived from the strip: 425 + 12 = 437 and 425 + 52 - 13 = 464. They
// must follow a change of timelineTop or timelineHeight.
constexpr float handleRowBottom = 437.0f, markerRowTop = 464.0f, markerY = 469.0f;
constexpr int tallestWithoutTimeline = 499;
constexpr float pickRadius = 8.0f; // how near a press must come to a marker or range handle
// A handle can be picked up to 18 units away, but a press within 11 units of the base point moves
// the base, so a handle lying over it cannot block it. A timed route with a point already selected
// skips that clearance test.
constexpr float handleRadius = 18.0f, basePointClearance = 11.0f;
// Depth 100 times amount 100 is 10000, which this factor turns into 1.0.
constexpr float motionScale = 1.0e-4f;  // depth % x amount % as a fraction
constexpr float smallestDepth = 0.001f; // below this an axis cannot be dragged
// Compared with the result of effectiveVectorMotionShape(), so these must keep the numbering used
// there.
constexpr int randomSmoothShape = 3, atomShape = 13;

constexpr const char* motionFolderName = "Vector Motion";
constexpr const char* motionFilePattern = "*.vmmotion";

constexpr const char* padTooltip =
    "Left-click anywhere on the XY field to place the white base point, or drag it with the left mouse button. Arm "
    "Record to capture a route instead. Stop finishes recording; Play loops it. Choose Capture and Pauses below the "
    "timeline. Escape cancels a drag or recording.";
constexpr const char* stepsTooltip =
    "Create editable jump points from the current trajectory. Undo restores the previous path.";
constexpr const char* editTooltip =
    "Drag a pad handle to move its position. For recorded steps, drag a timeline marker to change its time, "
    "Shift-click the timeline to insert, or press Delete to remove the selected interior point.";

// Fixed texts for one transport button. The constructor pairs the entries with its button array by
// index, so both must keep the order record, play, stop, clear, edit.
struct ButtonInfo
{
    const char* componentId;
    const char* tooltip;
};
constexpr std::array<ButtonInfo, 5> buttonInfo{ {
    { "routing.vector.record",
      "Arm Record, then click or drag on the pad. Recording continues across releases and pauses until Stop (30 "
      "seconds maximum). Continuous joins gestures; Points + gestures jumps to each clicked anchor and records its "
      "drag. Escape cancels." },
    { "routing.vector.play",
      "Play the recorded route. Smooth Return joins the held position to its beginning and closes each loop." },
    { "routing.vector.stop", "Stop playback and hold the current position. Play returns smoothly to the beginning." },
    { "routing.vector.clear",
      "Clear the recorded route and stop its motion. Undo restores the recording and its previous playback state." },
    { "routing.vector.edit", "" },
} };

// A two-way choice bound to a parameter; items[0] gets combo id 1 and items[1] id 2. The capture
// entry has to stay first, because refreshRecordingState locks modeBoxes[0] during a take.
struct ModeInfo
{
    const char* caption;
    const char* parameterId;
    const char* componentId;
    const char* items[2];
    const char* tooltip;
};
constexpr std::array<ModeInfo, 2> modeInfo{ {
    { "CAPTURE",
      "vectorMotionCaptureV87",
      "routing.vector.capture",
      { "Continuous", "Points + gestures" },
      "Continuous joins successive gestures. Points + gestures jumps to each clicked anchor, then follows its drag. "
      "Both record across releases until Stop." },
    { "PAUSES",
      "vectorMotionPausesV87",
      "routing.vector.pauses",
      { "Keep pauses", "Skip pauses" },
      "Keep pauses preserves captured timing. Skip pauses removes stationary gaps without erasing them; isolated "
      "points use even 125 ms pulses at the captured rate. Rate scales the result; Sync fits it into the selected "
      "musical cycle." },
} };

// One end of the selected fragment, with limits in percent. The index in the table doubles as the
// handle number used by the range methods: 0 is START, 1 is END.
struct RangeInfo
{
    const char* caption;
    const char* parameterId;
    const char* componentId;
    double minimum, maximum;
    const char* tooltip;
};
// The slider ranges overlap from 1 to 99, so they do not keep START before END by themselves;
// setRangeValue checks each value against the other end.
constexpr std::array<RangeInfo, 2> rangeInfo{ {
    { "START",
      "vectorMotionStart",
      "routing.vector.start",
      0.0,
      99.0,
      "Start of the selected recording fragment. Drag the S handle on X/Y Time or enter a percentage." },
    { "END",
      "vectorMotionEnd",
      "routing.vector.end",
      1.0,
      100.0,
      "End of the selected recording fragment. At least 1% of the captured gesture is retained." },
} };

/** Flush, a named transaction and a parameter batch around one pad edit; the
    scope's end closes the batch, flushes again and closes the transaction. */
class PadEdit
{
public:
    PadEdit (VelmoraAudioProcessor& p, const juce::String& name)
        : processor (p)
    {
        // Called for its side effect: copyState() flushes pending parameter values into the tree,
        // so earlier changes are not swept into the transaction that begins next.
        juce::ignoreUnused (processor.getParameterTree().copyState());
        processor.getUndoManager().beginNewTransaction (name);
        processor.beginParameterBatch();
    }
    ~PadEdit()
    {
        // The batch closes before the flush, so that its values are in the tree when the
        // transaction ends. The unnamed transaction begun last keeps later changes out of this
        // undo step.
        processor.endParameterBatch();
        juce::ignoreUnused (processor.getParameterTree().copyState());
        processor.getUndoManager().beginNewTransaction();
    }
    // A copy would run the destructor a second time and close a batch that it never opened.
    PadEdit (const PadEdit&) = delete;
    PadEdit& operator= (const PadEdit&) = delete;

private:
    VelmoraAudioProcessor& processor;
};

} // namespace

VelmoraVectorPad::VelmoraVectorPad (VelmoraAudioProcessor& p)
    : processor (p)
    , parameters (p.getParameterTree())
{
    setComponentID ("routing.vector.pad");
    setTitle ("Vector position and recorded motion");
    setWantsKeyboardFocus (true);
    setTooltip (padTooltip);

    std::array<juce::TextButton*, 5> buttons{ &recordButton, &playButton, &stopButton, &clearButton, &editButton };
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setComponentID (buttonInfo[i].componentId);
        // An entry without text leaves the tooltip alone here; the edit button gets its tooltip
        // from refreshRecordingState, because its meaning changes with the mode.
        if (*buttonInfo[i].tooltip != 0)
            buttons[i]->setTooltip (buttonInfo[i].tooltip);
        addAndMakeVisible (*buttons[i]);
    }
    recordButton.onClick = [this] { toggleRecord(); };
    playButton.onClick = [this] { playRoute(); };
    stopButton.onClick = [this]
    {
        // Stop has two meanings: during a take it stores what was captured, otherwise it halts
        // playback.
        if (recording)
            finishRecording();
        else
        {
            stopMotionRoute();
            refreshRecordingState();
        }
    };
    clearButton.onClick = [this] { clearRoute(); };
    editButton.onClick = [this] { toggleEdit(); };

    for (size_t i = 0; i < modeInfo.size(); ++i)
    {
        auto& box = modeBoxes[i];
        // Both entries exist before the attachment binds the box to its parameter, so the current
        // value has an item to select.
        box.addItem (modeInfo[i].items[0], 1);
        box.addItem (modeInfo[i].items[1], 2);
        box.setComponentID (modeInfo[i].componentId);
        box.setTooltip (modeInfo[i].tooltip);
        addAndMakeVisible (box);
        modeAttachments[i] =
            std::make_unique<velmor::ui::ParameterComboAttachment> (parameters, modeInfo[i].parameterId, box);
        modeLabels[i].setText (modeInfo[i].caption, juce::dontSendNotification);
        modeLabels[i].setFont (velmor::ui::localisedFont (9.0f, juce::Font::bold));
        modeLabels[i].setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (modeLabels[i]);
    }
    for (size_t i = 0; i < rangeInfo.size(); ++i)
    {
        auto& slider = rangeSliders[i];
        const auto handle = (int) i;
        slider.setName (rangeInfo[i].parameterId);
        slider.setComponentID (rangeInfo[i].componentId);
        slider.setTooltip (rangeInfo[i].tooltip);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (rangeInfo[i].minimum, rangeInfo[i].maximum, 0.1);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
        slider.setTextBoxIsEditable (true);
        slider.setTextValueSuffix (" %");
        // Drag start and end bracket the value changes, so a whole drag is one host gesture and
        // one undo step.
        slider.onDragStart = [this, handle] { beginRangeEdit (handle); };
        slider.onDragEnd = [this] { endRangeEdit(); };
        // The flag marks updates made by syncRangeSliders, which must not be written back as user
        // edits. The slider works in percent and setRangeValue in fractions, so 25 arrives as
        // 0.25.
        slider.onValueChange = [this, handle]
        {
            if (!updatingRangeSliders)
                setRangeValue (handle, (float) rangeSliders[(size_t) handle].getValue() * fromPercent);
        };
        addAndMakeVisible (slider);
        rangeLabels[i].setText (rangeInfo[i].caption, juce::dontSendNotification);
        rangeLabels[i].setFont (velmor::ui::localisedFont (9.0f, juce::Font::bold));
        addAndMakeVisible (rangeLabels[i]);
    }
    // The route is loaded before the refresh, which reads displayedPath to choose button texts and
    // enabled states.
    rereadPath();
    refreshRecordingState();
}

// Closes what may still be open, so that no host gesture or live preview outlasts the pad. Range
// and base drags keep the value they reached, while step edits and an unfinished take are dropped.
// The processor must still exist at this point.
VelmoraVectorPad::~VelmoraVectorPad()
{
    stopTimer();
    endRangeEdit();
    discardStepEdits();
    if (scrubbing)
        clearLivePreview();
    stopRecording();
    endPositionDrag (false);
}

// Returns the value in the parameter's own units, so percentages come back as 0 to 100. An unknown
// id gives 0, which reads as off for a switch.
float VelmoraVectorPad::parameterValue (const juce::String& id) const
{
    const auto* raw = parameters.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

// The value is in the parameter's own units, not normalised: callers pass 100 for full depth and 1
// for a switch that is on.
void VelmoraVectorPad::writePlain (const juce::String& id, float value)
{
    velmor::ui::setPlainIfMoved (parameters, id, value);
}

// Gives the base as a fraction per axis, with 50 % becoming 0.5. The ids are looked up on each
// call, so a change of the pair in use is followed at once.
juce::Point<float> VelmoraVectorPad::readBasePosition() const
{
    // The lookup wants a mutable tree, hence the cast in a const method; this method writes
    // nothing through it.
    auto& tree = const_cast<juce::AudioProcessorValueTreeState&> (parameters);
    const auto ids = velmor::ui::vectorPositionParameterIds (tree);
    return { parameterValue (ids.first) * fromPercent, parameterValue (ids.second) * fromPercent };
}

// The selected fragment as fractions of the route: START 25 and END 75 are handed over as 0.25 and
// 0.75.
velmor::VectorMotionWindow VelmoraVectorPad::motionWindow() const
{
    return velmor::vectorMotionWindow (parameterValue ("vectorMotionStart") * fromPercent,
                                       parameterValue ("vectorMotionEnd") * fromPercent);
}

juce::Rectangle<float> VelmoraVectorPad::padBounds() const noexcept
{
    return velmor::ui::vectorPadField (getWidth(), getHeight());
}

// Replaces the working copy and notes which publication it belongs to. Uncommitted point edits
// live in displayedPath and are lost here, so an edit in progress must be discarded or committed
// first.
void VelmoraVectorPad::rereadPath()
{
    auto& state = processor.getVectorMotionPathState();
    displayedPath = state.readPath();
    displayedPathSequence = state.publicationSequence();
}

// A different sequence number means the route was published again since it was last read, so a
// take or point edit that began on the old copy is dropped before the new one is loaded.
void VelmoraVectorPad::refreshFromProcessor()
{
    if (processor.getVectorMotionPathState().publicationSequence() != displayedPathSequence)
    {
        stopRecording();
        // This has to precede rereadPath: it copies editBackup into displayedPath, and in the
        // other order the old backup would overwrite the route just loaded.
        discardStepEdits();
        rereadPath();
    }
    refreshRecordingState();
    repaint();
}

// Derives texts, enabled states and slider positions from the parameters, the route and the
// recording flags. It can also end edit mode and drop a point edit, so calling it does more than
// update the display.
void VelmoraVectorPad::refreshRecordingState()
{
    const bool routeRecorded = hasRoute() && parameterValue ("vectorMotionRecorded") >= switchOn;
    const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
    const bool playing = parameterValue ("vectorMotionRecorded") >= switchOn &&
                         parameterValue ("vectorMotionPathPlay") >= switchOn &&
                         parameterValue ("vectorMotionEnabled") >= switchOn;
    // With the recorded shape switched off there is no route in use to edit. Testing the parameter
    // here ends editing however the switch was changed, not just through the pad's own buttons.
    if (parameterValue ("vectorMotionRecorded") < switchOn)
    {
        discardStepEdits();
        editMode = false;
    }

    // startRecording reads the capture mode once and hands it to the recorder, so the choice is
    // locked from arming until the take ends.
    modeBoxes[0].setEnabled (!recordArmed && !recording);
    modeLabels[0].setEnabled (!recordArmed && !recording);
    syncRangeSliders();
    for (size_t i = 0; i < rangeSliders.size(); ++i)
    {
        rangeSliders[i].setEnabled (routeRecorded && !recording);
        rangeLabels[i].setEnabled (routeRecorded && !recording);
    }
    recordButton.setButtonText (recording ? "RECORDING" : (recordArmed ? "REC ARMED" : "RECORD"));
    recordButton.setToggleState (recordArmed || recording, juce::dontSendNotification);
    // Play is offered for a route even if the recorded shape is switched off, because playRoute
    // switches it on again.
    playButton.setEnabled (hasRoute() && !playing && !recording);
    playButton.setToggleState (playing, juce::dontSendNotification);
    stopButton.setEnabled (playing || recording);

    // In steps mode the Edit button first generates points if there is no route, shown as NEW
    // STEPS, or if the recorded route has no times, shown as EDIT STEPS. A timed route is edited
    // as it is, and the text is EDIT.
    const bool steps = stepsMode && (!hasRoute() || (routeRecorded && !displayedPath.hasTimes));
    editButton.setButtonText (steps ? (routeRecorded ? "EDIT STEPS" : "NEW STEPS") : "EDIT");
    editButton.setTooltip (steps ? stepsTooltip : editTooltip);
    editButton.setEnabled ((routeRecorded || steps) && !recording);
    editButton.setToggleState (editMode, juce::dontSendNotification);
    clearButton.setEnabled (hasRoute() || recording || recordArmed);
}

void VelmoraVectorPad::playRoute()
{
    // The stored route is tested, not displayedPath, which may hold a point edit that has not been
    // committed.
    const auto stored = processor.getVectorMotionPathState().readPath();
    if (!stored.isUsable())
        return;
    discardStepEdits();
    if (std::exchange (scrubbing, false))
        clearLivePreview();
    // An unfinished take is thrown away here; storing it would need finishRecording.
    stopRecording();
    {
        const PadEdit edit (processor, "Play Vector route");
        // The counter is raised before the switches are written, so the request to restart is
        // already in place when playback turns on.
        processor.getVectorMotionPathState().restartRequest.fetch_add (1);
        writePlain ("vectorMotionRecorded", 1.0f);
        writePlain ("vectorMotionEnabled", 1.0f);
        writePlain ("vectorMotionPathPlay", 1.0f);
    }
    refreshRecordingState();
}

void VelmoraVectorPad::stopMotionRoute()
{
    juce::ignoreUnused (parameters.copyState());
    processor.getUndoManager().beginNewTransaction ("Stop Vector route");
    // Just this switch is cleared. Recorded and enabled stay on, so the route remains the chosen
    // motion and Play can take it up again.
    writePlain ("vectorMotionPathPlay", 0.0f);
    juce::ignoreUnused (parameters.copyState());
    processor.getUndoManager().beginNewTransaction();
    refreshRecordingState();
}

void VelmoraVectorPad::clearRoute()
{
    endRangeEdit();
    discardStepEdits();
    if (std::exchange (scrubbing, false))
        clearLivePreview();
    stopRecording();
    editMode = false;
    // With fewer than two stored points there is no route to remove, so Clear then just disarms
    // and adds no undo step.
    if (processor.getVectorMotionPathState().readPath().count >= 2)
    {
        const bool wasRecorded = parameterValue ("vectorMotionRecorded") >= switchOn;
        const PadEdit edit (processor, "Clear Vector route");
        velmor::storeVectorMotionPath (
            parameters.state, velmor::VectorMotionPath::clear(), &processor.getUndoManager());
        // Motion is turned off if it was following the recorded route. A generated shape does not
        // depend on the cleared path and keeps its switches.
        if (wasRecorded)
        {
            writePlain ("vectorMotionPathPlay", 0.0f);
            writePlain ("vectorMotionEnabled", 0.0f);
        }
    }
    rereadPath();
    refreshRecordingState();
    repaint();
}

// Moves between three states: idle becomes armed, armed becomes idle, and a running take is
// finished and stored. Arming captures nothing yet; the take starts with the next press on the
// pad, in mouseDown.
void VelmoraVectorPad::toggleRecord()
{
    discardStepEdits();
    editMode = false;
    if (recording)
    {
        finishRecording();
        return;
    }
    rereadPath();
    recordArmed = !recordArmed;
    refreshRecordingState();
    repaint();
}

void VelmoraVectorPad::toggleEdit()
{
    discardStepEdits();
    // An untimed route in steps mode is replaced by generated steps before editing starts. The
    // replacement is an undo step of its own, so the former route can be brought back.
    if (!editMode && parameterValue ("vectorMotionInterpolationV84") >= switchOn && !displayedPath.hasTimes)
        createEditableSteps();
    editMode = !editMode;
    // mouseDown tests for a running or armed take before edit mode, so either one would capture
    // the presses meant for the point handles.
    if (editMode)
        stopRecording();
    refreshRecordingState();
    repaint();
}

// Builds the steps from the displayed route, or from an empty path and the shape in use if there
// is none. A route brings its own duration; without one the current motion cycle supplies it.
void VelmoraVectorPad::createEditableSteps()
{
    const auto steps = velmor::ui::vectorMotionStepsFor (parameterValue ("vectorMotionStepsV84"));
    const auto duration = hasRoute() ? (double) displayedPath.duration : motionCycleSeconds();
    const auto path = velmor::ui::makeEditableSteps (hasRoute() ? displayedPath : velmor::VectorMotionPath::clear(),
                                                     steps,
                                                     (float) duration,
                                                     processor.effectiveVectorMotionShape());
    {
        const PadEdit edit (processor, "Create editable Vector steps");
        velmor::storeVectorMotionPath (parameters.state, path, &processor.getUndoManager());
        writePlain ("vectorMotionRecorded", 1.0f);
        // Path play is switched off, so playback does not run on through the steps while their
        // points are being moved.
        writePlain ("vectorMotionPathPlay", 0.0f);
        writePlain ("vectorMotionEnabled", 1.0f);
    }
    // Runs after the edit scope has closed. It also updates displayedPathSequence; without that,
    // refreshFromProcessor would take the pad's own store for a foreign change.
    rereadPath();
}

// Puts back the copy taken when the edit began and releases the live preview. With no edit in
// progress it merely clears the selection, so callers need not test first.
void VelmoraVectorPad::discardStepEdits()
{
    if (stepEditActive)
    {
        displayedPath = editBackup;
        stepEditActive = timeMarkerDrag = false;
        clearLivePreview();
    }
    selectedPoint = -1;
}

void VelmoraVectorPad::commitStepEdit()
{
    if (!stepEditActive)
        return;
    stepEditActive = timeMarkerDrag = false;
    clearLivePreview();
    // A press that ends where it started stores nothing and leaves no undo step.
    if (displayedPath.sameAs (editBackup))
    {
        refreshRecordingState();
        repaint();
        return;
    }
    {
        const PadEdit edit (processor, "Edit Vector path point");
        velmor::storeVectorMotionPath (parameters.state, displayedPath, &processor.getUndoManager());
    }
    // Playback continues from the edited point.
    const auto n = displayedPath.count;
    // Untimed points are evenly spaced: index 3 in a route of 9 points lies at 3 / 8 = 0.375. The
    // jmax calls keep the clamp range valid and the divisor above zero for very short paths.
    const auto index = juce::jlimit (0, juce::jmax (n - 1, 0), selectedPoint);
    const auto t =
        displayedPath.hasTimes ? displayedPath.times[(size_t) index] : (float) index / (float) juce::jmax (n - 1, 1);
    const auto phase = timelinePhase (t);
    auto& state = processor.getVectorMotionPathState();
    // The position is stored before the counter is raised, so a reader that sees the new request
    // also finds the position that belongs to it.
    state.seekPosition.store (juce::jlimit (0.0f, 1.0f, phase));
    state.seekRequest.fetch_add (1);
    // Marks the route just stored as already displayed; otherwise the next refreshFromProcessor
    // would reload it and drop the selected point.
    displayedPathSequence = state.publicationSequence();
    refreshRecordingState();
    repaint();
}

velmor::VectorMotionTransform VelmoraVectorPad::transformSettings() const
{
    velmor::VectorMotionTransform t;
    // Steps mode jumps from point to point, so smoothing is forced to 0 there whatever its
    // parameter holds.
    t.smooth = parameterValue ("vectorMotionInterpolationV84") >= switchOn
                   ? 0.0f
                   : parameterValue ("vectorMotionSmooth") * fromPercent;
    t.rotation = parameterValue ("vectorMotionRotate");
    t.flipX = parameterValue ("vectorMotionFlipX") >= switchOn;
    t.flipY = parameterValue ("vectorMotionFlipY") >= switchOn;
    return t;
}

// Scales a route point by depth and amount and adds it to the base. With depth 50, amount 100 and
// x = 0.4 the offset is 50 * 0.4 * 0.01 = 0.2. The last argument of applyModulationOffset selects
// mirrored edges (1) or clamped ones (0).
juce::Point<float> VelmoraVectorPad::motionPointToPad (velmor::VectorMotionPoint point) const
{
    const auto base = readBasePosition();
    const auto amount = parameterValue ("vectorMotionAmount") * motionScale;
    const auto edges = parameterValue ("vectorMotionBoundary") >= switchOn ? 1 : 0;
    return { velmor::applyModulationOffset (base.x, parameterValue ("vectorMotionDepthX") * point.x * amount, edges),
             velmor::applyModulationOffset (base.y, parameterValue ("vectorMotionDepthY") * point.y * amount, edges) };
}

juce::Point<float> VelmoraVectorPad::shownPointPixel (int index) const
{
    return shownPixelOf (displayedPath.transformedPoints (transformSettings()), index);
}

// Takes a path that has already been transformed, so a loop over its points transforms the route
// once and not once per point. An index outside the path gives the origin.
juce::Point<float> VelmoraVectorPad::shownPixelOf (const velmor::VectorMotionPath& shown, int index) const
{
    if (index < 0 || index >= shown.count)
        return {};
    return velmor::ui::vectorPadPixel (padBounds(), motionPointToPad (shown.point (index)));
}

// Returns the closest handle less than handleRadius away, or -1. The limit shrinks with each hit,
// so overlapping handles resolve to the nearer one, and to the first in the list on a tie. The
// index list is built the same way as in paint, so what can be picked matches what is drawn.
int VelmoraVectorPad::hitTestHandle (juce::Point<float> pixel) const
{
    const auto window = motionWindow();
    const auto shown = displayedPath.transformedPoints (transformSettings());
    int found = -1;
    float nearest = handleRadius;
    for (const auto index : velmor::ui::vectorPathHandleIndices (displayedPath, window.start, window.end))
        if (const auto d = shownPixelOf (shown, index).getDistanceFrom (pixel); d < nearest)
        {
            nearest = d;
            found = index;
        }
    return found;
}

// Runs the display calculation backwards: pixel to pad coordinate, minus the base, divided by
// depth times amount, then the rotation and flips undone. Each call starts again from editBackup,
// so the deformations of one drag do not add up.
void VelmoraVectorPad::dragPointHandle (juce::Point<float> pixel)
{
    if (selectedPoint < 0 || selectedPoint >= editBackup.count)
        return;
    const auto base = readBasePosition();
    const auto transform = transformSettings();
    const auto shownBefore = editBackup.transformedPoints (transform).point (selectedPoint);
    auto g = shownBefore.x, h = shownBefore.y;
    const auto amount = parameterValue ("vectorMotionAmount") * motionScale;
    const bool mirror = parameterValue ("vectorMotionBoundary") >= switchOn;
    const auto field = padBounds();
    // Each axis follows the mouse through the fold (or clamp) the pad shows;
    // an axis without depth stays where it is.
    if (const auto ux = parameterValue ("vectorMotionDepthX") * amount; ux > smallestDepth && field.getWidth() > 0.0f)
    {
        const auto c =
            velmor::ui::unfoldPadCoordinate ((pixel.x - field.getX()) / field.getWidth(), g * ux + base.x, mirror);
        // With base 0.5 and ux 0.5, a pad coordinate of 0.75 gives (0.75 - 0.5) / 0.5 = 0.5. The
        // smallestDepth test above keeps this division away from zero.
        g = (c - base.x) / ux;
    }
    if (const auto uy = parameterValue ("vectorMotionDepthY") * amount; uy > smallestDepth && field.getHeight() > 0.0f)
    {
        // Pad values grow upwards while pixels grow downwards, so this axis is measured from the
        // bottom of the field.
        const auto c = velmor::ui::unfoldPadCoordinate (
            (field.getBottom() - pixel.y) / field.getHeight(), h * uy + base.y, mirror);
        h = (c - base.y) / uy;
    }
    const auto target =
        velmor::ui::undoDisplayTransform ({ g, h }, transform.rotation, transform.flipX, transform.flipY);
    if (editBackup.hasTimes)
    {
        displayedPath = editBackup;
        velmor::ui::moveTimedPointPosition (displayedPath, editBackup, selectedPoint, target);
    }
    else
    {
        // The radius passed on is a sixteenth of the intervals, and at least 1: a route of 257
        // points gets 256 / 16 = 16, one of 9 points gets 1.
        const auto radius = juce::jmax (1, (editBackup.count - 1) / 16);
        displayedPath = velmor::ui::deformMotionPath (editBackup, selectedPoint, target, transform.smooth, radius);
    }
    previewSelectedPoint();
    repaint();
}

void VelmoraVectorPad::setLivePosition (std::optional<juce::Point<float>> position)
{
    // Clamped before the comparison, so positions that end up on the same spot cause no repaint: x
    // = 1.2 and then x = 1.5 both become 1.0.
    if (position.has_value())
        position = juce::Point<float> (juce::jlimit (0.0f, 1.0f, position->x), juce::jlimit (0.0f, 1.0f, position->y));
    if (position == livePosition)
        return;
    livePosition = position;
    if (isShowing())
        repaint();
}

void VelmoraVectorPad::setLivePreview (velmor::VectorMotionPoint point)
{
    // The engine scales the point by the depths and amount itself.
    auto& state = processor.getVectorMotionPathState();
    state.liveX.store (point.x);
    state.liveY.store (point.y);
    // The flag is written last and with release order, so a reader that acquires it as true also
    // sees the two coordinates stored before it.
    state.live.store (true, std::memory_order_release);
}

// While the flag stays set, the last previewed point remains published, so a gesture that previews
// has to end with this call.
void VelmoraVectorPad::clearLivePreview()
{
    auto& state = processor.getVectorMotionPathState();
    state.liveX.store (0.0f);
    state.liveY.store (0.0f);
    state.live.store (false, std::memory_order_release);
}

// Previews the point after smoothing, rotation and flips, so what is previewed is the position the
// pad draws and not the stored one.
void VelmoraVectorPad::previewSelectedPoint()
{
    const auto shown = displayedPath.transformedPoints (transformSettings());
    if (selectedPoint >= 0 && selectedPoint < shown.count)
        setLivePreview (shown.point (selectedPoint));
}

// Turns a place on the strip into the playback phase that a seek needs. The strip follows the time
// of the recording, while the phase also depends on window, direction, playback mode, return glide
// and skipped pauses, so the two can differ.
float VelmoraVectorPad::timelinePhase (float t) const
{
    const auto window = motionWindow();
    const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
    const bool skipPauses = parameterValue ("vectorMotionPausesV87") >= switchOn && hasRoute();
    return velmor::ui::phaseForTimelinePosition (
        t,
        window.start,
        window.end,
        parameterValue ("vectorMotionDirection") >= switchOn,
        juce::jlimit (0, 2, (int) std::trunc (parameterValue ("vectorMotionPlayback"))),
        stepsMode ? 0.0f : parameterValue ("vectorMotionReturn") * fromPercent,
        skipPauses ? &displayedPath : nullptr,
        stepsMode);
}

double VelmoraVectorPad::motionCycleSeconds() const
{
    const bool synced = parameterValue ("vectorMotionRateMode") >= switchOn;
    auto seconds = velmor::ui::vectorMotionCycleSeconds (synced,
                                                         parameterValue ("vectorMotionRateHz"),
                                                         parameterValue ("vectorMotionSyncRate"),
                                                         processor.getTempoBpm());
    // A free-running cycle shrinks with the pauses taken out: if a 4 s window is 3 s long without
    // them, a 2 s cycle becomes 2 * 3 / 4 = 1.5 s. A synced cycle keeps its length.
    if (!synced && parameterValue ("vectorMotionPausesV87") >= switchOn && hasRoute() &&
        parameterValue ("vectorMotionRecorded") >= switchOn)
    {
        const auto window = motionWindow();
        const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
        const auto windowed = displayedPath.windowed (window.start, window.end, stepsMode);
        // An unusable or zero-length window leaves the cycle as it was, which also keeps the
        // division below valid.
        if (windowed.isUsable() && windowed.duration > 0.0f)
            seconds *= (double) windowed.skipPauses (stepsMode).duration / (double) windowed.duration;
    }
    return seconds;
}

// Previews the stored route at the place under the mouse, prepared with the current window,
// transform and pause settings. scrubPhase is kept because mouseUp seeks to it when the scrub
// ends.
void VelmoraVectorPad::scrubTimeline (float x)
{
    const auto t = timelinePosition (x);
    scrubPosition = t;
    const auto window = motionWindow();
    const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
    const bool reverse = parameterValue ("vectorMotionDirection") >= switchOn;
    // Truncated and held to 0 to 2, so a raw value of 1.9 counts as mode 1 and an out-of-range one
    // cannot reach the path code.
    const auto mode = juce::jlimit (0, 2, (int) std::trunc (parameterValue ("vectorMotionPlayback")));
    const auto returnShare = stepsMode ? 0.0f : parameterValue ("vectorMotionReturn") * fromPercent;
    scrubPhase = timelinePhase (t);
    const auto prepared = velmor::ui::preparedMotionPath (processor.getVectorMotionPathState().readPath(),
                                                          transformSettings(),
                                                          window.start,
                                                          window.end,
                                                          stepsMode,
                                                          parameterValue ("vectorMotionPausesV87") >= switchOn);
    setLivePreview (
        prepared.smoothedPositionAt (scrubPhase,
                                     returnShare,
                                     mode,
                                     reverse,
                                     stepsMode,
                                     velmor::ui::vectorMotionStepsFor (parameterValue ("vectorMotionStepsV84"))));
    repaint();
}

// A component too low for the strip gets an empty rectangle. That stops the painting, and since an
// empty rectangle contains no point, it stops timeline presses too.
juce::Rectangle<float> VelmoraVectorPad::timelineBounds() const noexcept
{
    if (getHeight() <= tallestWithoutTimeline)
        return {};
    return { timelineInset, timelineTop, juce::jmax ((float) getWidth() - 2.0f * timelineInset, 0.0f), timelineHeight };
}

// At width 300 the strip is 300 - 36 = 264 wide, so x = 150 gives 132 / 264 = 0.5. Places beyond
// the ends give 0 or 1, which lets a drag leave the strip, and a component too narrow for a strip
// gives 0.
float VelmoraVectorPad::timelinePosition (float x) const noexcept
{
    const auto width = (float) getWidth() - 2.0f * timelineInset;
    return width > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - timelineInset) / width) : 0.0f;
}

// Returns true if the press belongs to the strip, so mouseDown goes no further. Tried in turn are
// inserting a point, picking a marker, grabbing a range handle and scrubbing; scrubbing must stay
// last, as it accepts whatever the others left. During a take, or without a recorded route in use,
// the press is passed on.
bool VelmoraVectorPad::pressTimeline (const juce::MouseEvent& e)
{
    const auto strip = timelineBounds();
    const bool routeRecorded = hasRoute() && parameterValue ("vectorMotionRecorded") >= switchOn;
    if (!strip.contains (e.position) || !routeRecorded || recording)
        return false;
    grabKeyboardFocus();
    const auto t = timelinePosition (e.position.x);
    if (editMode && displayedPath.hasTimes)
    {
        if (e.mods.isShiftDown())
        {
            // insertTimedPoint changes displayedPath in place, so the copy has to be made first.
            // It becomes the backup if a point was added, and the commit then stores the new route
            // at once instead of waiting for the release.
            const auto before = displayedPath;
            int index = -1;
            if (velmor::ui::insertTimedPoint (
                    displayedPath, t, parameterValue ("vectorMotionInterpolationV84") >= switchOn, index))
            {
                editBackup = before;
                stepEditActive = true;
                selectedPoint = index;
                commitStepEdit();
            }
            repaint();
            return true;
        }
        // The pick distance is converted to a fraction of the strip: 8 units on a strip 264 wide
        // are about 0.03.
        if (e.position.y >= markerRowTop)
            if (const auto marker = velmor::ui::nearestTimedPoint (displayedPath, t, pickRadius / strip.getWidth());
                marker >= 0)
            {
                // End points can be selected but keep their times.
                selectedPoint = marker;
                if (marker > 0 && marker < displayedPath.count - 1)
                {
                    // The copy is taken before the first movement, so that Escape can give the
                    // marker its old time back.
                    editBackup = displayedPath;
                    stepEditActive = timeMarkerDrag = true;
                    previewSelectedPoint();
                }
                repaint();
                return true;
            }
    }
    if (e.position.y < handleRowBottom)
    {
        const auto window = motionWindow();
        const auto toStart = std::abs (e.position.x - (strip.getX() + strip.getWidth() * window.start));
        const auto toEnd = std::abs (e.position.x - (strip.getX() + strip.getWidth() * window.end));
        if (juce::jmin (toStart, toEnd) <= pickRadius)
        {
            // If both handles are equally near, START is taken.
            const int handle = toEnd < toStart ? 1 : 0;
            // The gesture is opened before the first value is set; otherwise setRangeValue would
            // open and close one, with its own undo step, for each movement of this drag.
            beginRangeEdit (handle);
            draggedRangeHandle = handle;
            setRangeValue (handle, t);
            return true;
        }
    }
    scrubbing = true;
    scrubTimeline (e.position.x);
    return true;
}

// Samples are stored as offsets from the base, not as pad positions: a pen at 0.8 over a base of
// 0.5 gives 0.3. The same route can therefore be played around another base later.
juce::Point<float> VelmoraVectorPad::penOffsetAt (juce::Point<float> pixel) const noexcept
{
    return velmor::ui::vectorPadPosition (padBounds(), pixel) - recordBase;
}

// Read from the clock and not counted in timer ticks, so late timer calls do not distort the
// timing of a take.
double VelmoraVectorPad::recordingElapsedSeconds() const noexcept
{
    return (juce::Time::getMillisecondCounterHiRes() - recordStartMs) * 0.001;
}

void VelmoraVectorPad::startRecording (juce::Point<float> pixel)
{
    // The base is fixed before penOffsetAt is used, because that subtracts it. A base parameter
    // that moves during the take then does not bend the route.
    recordBase = readBasePosition();
    const bool pointsAndGestures = parameterValue ("vectorMotionCaptureV87") >= switchOn;
    recording = true;
    recordArmed = false;
    recordStartMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (recordingHz);
    penOffset = penOffsetAt (pixel);
    recorder.start (pointsAndGestures, penOffset.x, penOffset.y);
    setLivePreview ({ penOffset.x, penOffset.y });
    refreshRecordingState();
    repaint();
}

void VelmoraVectorPad::timerCallback()
{
    if (!recording)
        return;
    const auto elapsed = recordingElapsedSeconds();
    // Mouse events stop while the pen rests or is lifted, so the timer reports the time that
    // passes in between to the recorder.
    recorder.appendHold ((float) elapsed);
    if (elapsed >= longestRecordingSeconds || recorder.isFull())
        finishRecording();
    repaint();
}

void VelmoraVectorPad::finishRecording()
{
    if (!recording)
        return;
    stopTimer();
    const auto path = recorder.buildPath (recordingElapsedSeconds());
    const bool pointsAndGestures = recorder.isPointsAndGestures();
    // The path was built above because stopRecording stores nothing: it just resets the flags, the
    // timer and the live preview.
    stopRecording();
    // A take without a usable path leaves the former route in place and adds no undo step.
    if (!path.isUsable())
        return;
    {
        const PadEdit edit (processor, "Record Vector route");
        velmor::storeVectorMotionPath (parameters.state, path, &processor.getUndoManager());
        writePlain ("vectorMotionRecorded", 1.0f);
        writePlain ("vectorMotionPathPlay", 0.0f);
        writePlain ("vectorMotionEnabled", 1.0f);
        // The samples are plain offsets, so full depth and amount without a transform play them
        // back as drawn: 0.3 * 100 * 100 * 0.0001 = 0.3. END at 100 and START at 0 select the
        // whole take.
        for (const auto* id : { "vectorMotionDepthX", "vectorMotionDepthY", "vectorMotionAmount", "vectorMotionEnd" })
            writePlain (id, percent);
        for (const auto* id : { "vectorMotionPhaseDegrees",
                                "vectorMotionSmooth",
                                "vectorMotionRotate",
                                "vectorMotionFlipX",
                                "vectorMotionFlipY",
                                "vectorMotionStart" })
            writePlain (id, 0.0f);
        // Jumps between clicked points need no return glide; the rate below
        // is read after this, so such a recording plays at its own speed.
        if (pointsAndGestures)
            writePlain ("vectorMotionReturn", 0.0f);
        // Tempo sync is switched off so that the rate written below takes effect.
        writePlain ("vectorMotionRateMode", 0.0f);
        const auto mode = juce::jlimit (0, 2, (int) std::trunc (parameterValue ("vectorMotionPlayback")));
        const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
        // The share of a cycle used by one pass of the route: half in mode 1, the whole cycle in
        // mode 2 or steps mode, otherwise what the return glide leaves. A 4 s take with a 20 %
        // return gives 0.8 / 4 = 0.2 Hz, a cycle of 5 s of which the route takes 4.
        const auto factor =
            mode == 1 ? 0.5f
                      : (mode == 2 || stepsMode ? 1.0f : 1.0f - parameterValue ("vectorMotionReturn") * fromPercent);
        // At factor 1, a take of 0.02 s would ask for 50 Hz and is held at 20; one that asks for
        // less than 0.01 Hz is raised to that.
        writePlain ("vectorMotionRateHz", juce::jlimit (lowestRateHz, highestRateHz, factor / path.duration));
    }
    rereadPath();
    refreshRecordingState();
    repaint();
}

// Abandons a take without storing it and disarms the pad as well. finishRecording calls it after
// building the path; elsewhere it serves as a cancel.
void VelmoraVectorPad::stopRecording()
{
    stopTimer();
    // Cleared just for a running take, since at other times the preview may belong to a scrub or a
    // point edit.
    if (recording)
        clearLivePreview();
    recordArmed = recording = false;
    refreshRecordingState();
    repaint();
}

void VelmoraVectorPad::beginPositionDrag (juce::Point<float> pixel)
{
    const auto ids = velmor::ui::vectorPositionParameterIds (parameters);
    // The ids are kept for the whole drag. If the pair in use changes meanwhile, the end of the
    // gesture and a cancel still reach the parameters that were begun.
    positionIds = { ids.first, ids.second };
    for (size_t i = 0; i < positionIds.size(); ++i)
        positionAtDragStart[i] = parameterValue (positionIds[i]);
    juce::ignoreUnused (parameters.copyState());
    processor.getUndoManager().beginNewTransaction ("Move Vector position");
    draggingBase = true;
    // The gestures open before the first value is written, so the host can treat the complete drag
    // as one touch of each parameter.
    for (const auto& id : positionIds)
        if (auto* parameter = parameters.getParameter (id))
            parameter->beginChangeGesture();
    dragBasePosition (pixel);
}

void VelmoraVectorPad::dragBasePosition (juce::Point<float> pixel)
{
    const auto position = velmor::ui::vectorPadPosition (padBounds(), pixel);
    const VelmoraAudioProcessor::ScopedParameterBatch batch (processor);
    const std::array<float, 2> values{ position.x * percent, position.y * percent };
    for (size_t i = 0; i < positionIds.size(); ++i)
        if (auto* parameter = parameters.getParameter (positionIds[i]))
        {
            const auto normalised = parameter->convertTo0to1 (values[i]);
            if (std::abs (normalised - parameter->getValue()) >= normalisedTolerance)
                parameter->setValueNotifyingHost (normalised);
        }
    repaint();
}

// Does nothing without a base drag, so mouseUp, Escape, hiding and the destructor can call it
// without testing. A cancel writes the starting values back while the gestures are still open,
// which keeps the return part of the same drag.
void VelmoraVectorPad::endPositionDrag (bool cancel)
{
    if (!draggingBase)
        return;
    if (cancel)
        for (size_t i = 0; i < positionIds.size(); ++i)
            if (auto* parameter = parameters.getParameter (positionIds[i]))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (positionAtDragStart[i]));
    // Flushes the final position into the tree while this drag's transaction is still current.
    juce::ignoreUnused (parameters.copyState());
    for (const auto& id : positionIds)
        if (auto* parameter = parameters.getParameter (id))
            parameter->endChangeGesture();
    processor.getUndoManager().beginNewTransaction();
    draggingBase = false;
}

// Opens a host gesture and an undo step for one handle. A repeated call for the same handle
// changes nothing, and a call for the other handle closes the first edit before it begins.
void VelmoraVectorPad::beginRangeEdit (int handle)
{
    if (handle == activeRangeHandle)
        return;
    endRangeEdit();
    juce::ignoreUnused (parameters.copyState());
    processor.getUndoManager().beginNewTransaction ("Set Vector path range");
    activeRangeHandle = handle;
    const auto window = processor.vectorMotionWindowSettings();
    // Kept as a fraction, the unit in which Escape hands it back to setRangeValue.
    rangeValueAtEditStart = handle == 0 ? window.start : window.end;
    if (auto* parameter = parameters.getParameter (rangeInfo[(size_t) handle].parameterId))
        parameter->beginChangeGesture();
}

void VelmoraVectorPad::setRangeValue (int handle, float value)
{
    // A call outside a range drag opens an edit of its own and closes it again below, so it still
    // forms a complete gesture with one undo step.
    const bool temporary = activeRangeHandle < 0;
    if (temporary)
        beginRangeEdit (handle);
    const auto window = motionWindow();
    // The other end of the window is the limit: with START at 0.40, END cannot go below 0.41, and
    // with END at 0.60, START cannot go above 0.59.
    if (handle == 1)
        value = value < window.start + smallestWindow ? window.start + smallestWindow : juce::jmin (value, 1.0f);
    else
        value = value < 0.0f ? 0.0f : juce::jmin (value, window.end - smallestWindow);
    {
        const VelmoraAudioProcessor::ScopedParameterBatch batch (processor);
        if (auto* parameter = parameters.getParameter (rangeInfo[(size_t) handle].parameterId))
        {
            const auto normalised = parameter->convertTo0to1 (value * percent);
            if (std::abs (normalised - parameter->getValue()) >= normalisedTolerance)
                parameter->setValueNotifyingHost (normalised);
        }
    }
    // The slider may still show the value that was asked for, so the accepted one is written back
    // to it.
    syncRangeSliders();
    if (temporary)
        endRangeEdit();
    repaint();
}

void VelmoraVectorPad::endRangeEdit()
{
    if (activeRangeHandle < 0)
        return;
    juce::ignoreUnused (parameters.copyState());
    if (auto* parameter = parameters.getParameter (rangeInfo[(size_t) activeRangeHandle].parameterId))
        parameter->endChangeGesture();
    processor.getUndoManager().beginNewTransaction();
    // The handle number is needed above to find the parameter, so it is reset last. From here on
    // setRangeValue treats a change as a separate edit.
    activeRangeHandle = -1;
}

void VelmoraVectorPad::syncRangeSliders()
{
    const auto window = motionWindow();
    // Set for both updates and put back at the end of the scope, so slider callbacks in between do
    // not reach setRangeValue.
    const juce::ScopedValueSetter<bool> updating (updatingRangeSliders, true);
    rangeSliders[0].setValue (window.start * percent, juce::dontSendNotification);
    rangeSliders[1].setValue (window.end * percent, juce::dontSendNotification);
}

// The argument picks the exchange: 0 copies to the clipboard, 1 pastes from it, 2 saves a file and
// 3 loads one. Other values return without exchanging anything. A running or armed take is dropped
// first in each case.
void VelmoraVectorPad::exchangeMotion (int kind)
{
    stopRecording();
    const auto document = velmor::ui::captureVectorMotionDocument (processor);
    // A document of shape 4 needs a usable path; without one, copying and saving return silently
    // instead of passing on an empty motion.
    const bool emptyRecording = document.shape == 4 && !document.path.isUsable();
    if (kind == 0)
    {
        if (!emptyRecording)
            juce::SystemClipboard::copyTextToClipboard (velmor::ui::writeVectorMotionDocument (document));
        return;
    }
    if (kind == 1)
    {
        // The clipboard is read into a separate document and applied after reading has succeeded,
        // so text that is not a motion leads to the warning and is not applied.
        velmor::ui::VectorMotionDocument read;
        juce::String error;
        if (velmor::ui::readVectorMotionDocument (
                juce::SystemClipboard::getTextFromClipboard(), processor, read, error))
            velmor::ui::applyVectorMotionDocument (processor, read);
        else
            showWarning (error);
        return;
    }
    if (kind != 2 && kind != 3)
        return;
    const bool saving = kind == 2;
    if (saving && emptyRecording)
        return;
    const auto folder = VelmoraPresetManager::getPresetsFolder().getSiblingFile (motionFolderName);
    // The folder is created for a save alone; a load can open the dialog without it.
    if (saving && !folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        showWarning ("Cannot create the Vector Motion folder.");
        return;
    }
    const auto initial = lastMotionFile != juce::File() ? lastMotionFile : folder.getChildFile ("Motion.vmmotion");
    // Held in a member because launchAsync returns before the user has chosen, and the chooser has
    // to stay alive until its callback has run.
    fileChooser = std::make_unique<juce::FileChooser> (
        velmor::ui::translateText (saving ? "Save Vector motion" : "Load Vector motion"), initial, motionFilePattern);
    const auto flags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                    juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // Written out before the dialog opens, so the file receives the motion as it was when saving
    // began, even if parameters move while the dialog is up.
    const auto text = velmor::ui::writeVectorMotionDocument (document);
    fileChooser->launchAsync (
        flags,
        [safe = juce::Component::SafePointer<VelmoraVectorPad> (this), saving, text] (const juce::FileChooser& chooser)
        {
            const auto chosen = chooser.getResult();
            // The SafePointer turns null if the pad is deleted while the dialog is open, and a
            // cancelled dialog yields an empty File.
            if (safe == nullptr || chosen == juce::File())
                return;
            if (saving)
                safe->writeMotionFile (chosen, text);
            else
                safe->readMotionFile (chosen);
        });
}

void VelmoraVectorPad::writeMotionFile (const juce::File& chosen, const juce::String& text)
{
    // Filled in by the save. This file, not the chosen one, becomes the starting place of the next
    // dialog; a failed save leaves the former one.
    juce::File written;
    if (const auto error = velmor::ui::saveVectorMotionFile (chosen, text, written); error.isNotEmpty())
        showWarning (error);
    else
        lastMotionFile = written;
}

void VelmoraVectorPad::readMotionFile (const juce::File& chosen)
{
    juce::String text, error = velmor::ui::loadVectorMotionFile (chosen, text);
    velmor::ui::VectorMotionDocument read;
    // A load error skips the parsing, so the user sees why the file could not be read and not a
    // complaint about its missing content.
    if (error.isEmpty() && velmor::ui::readVectorMotionDocument (text, processor, read, error))
    {
        velmor::ui::applyVectorMotionDocument (processor, read);
        lastMotionFile = chosen;
        return;
    }
    showWarning (error);
}

void VelmoraVectorPad::showWarning (const juce::String& message)
{
    // Opens asynchronously, so the caller carries on at once; with a single button there is no
    // answer to wait for, hence the null callback.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (velmor::ui::translateText ("Vector Motion"))
                                      .withMessage (velmor::ui::translateText (message))
                                      .withButton (velmor::ui::translateText ("OK"))
                                      .withAssociatedComponent (this),
                                  nullptr);
}

void VelmoraVectorPad::resized()
{
    const auto w = getWidth();
    // The button row lies 34 units above the bottom of the component, but not lower than 368 - 34
    // = 334. At a height of 300 it lies at 266.
    const auto row = juce::jmin (getHeight(), 368) - 34;
    recordButton.setBounds (12, row, 104, 24);
    playButton.setBounds (122, row, 64, 24);
    stopButton.setBounds (192, row, 64, 24);
    clearButton.setBounds (268, row, 76, 24);
    editButton.setBounds (w - 110, row, 98, 24);
    // At width 300 the mode columns are 138 wide and the range columns 132. Their rows have fixed
    // y positions, 370 and 484, so a lower component does not show them.
    const auto modeColumn = (w - 24) / 2, rangeColumn = (w - 36) / 2;
    for (int i = 0; i < 2; ++i)
    {
        modeLabels[(size_t) i].setBounds (12 + i * modeColumn, 370, 54, 24);
        modeBoxes[(size_t) i].setBounds (68 + i * modeColumn, 370, modeColumn - 64, 24);
        rangeLabels[(size_t) i].setBounds (18 + i * rangeColumn, 484, 42, 22);
        rangeSliders[(size_t) i].setBounds (60 + i * rangeColumn, 484, rangeColumn - 50, 22);
    }
}

// Paints from back to front: field and grid, scene anchors, route or generated shape, the running
// take, the base, the current position, then texts and timeline. Later parts cover earlier ones,
// so the order decides what stays visible.
void VelmoraVectorPad::paint (juce::Graphics& g)
{
    const auto field = padBounds();
    if (field.isEmpty())
        return;
    const auto& lf = getLookAndFeel();
    const auto text = lf.findColour (juce::Label::textColourId);
    g.setColour (lf.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (field, 6.0f);
    g.setColour (text.withAlpha (0.18f));
    for (int i = 1; i < 4; ++i)
    {
        const auto x = field.getX() + field.getWidth() * (float) i / 4.0f;
        const auto y = field.getY() + field.getHeight() * (float) i / 4.0f;
        g.drawVerticalLine ((int) x, field.getY(), field.getBottom());
        g.drawHorizontalLine ((int) y, field.getX(), field.getRight());
    }
    const auto base = readBasePosition();
    // The samples of a take are offsets from recordBase, so the drawing uses that base too and the
    // trail stays in place if the parameters move.
    const auto shownBase = recording ? recordBase : base;

    // The scene anchors A..D, each tied to the base by a faint line: the
    // corners under a factory scene map, else the active bank's anchors.
    {
        const velmor::ui::ParameterReader read = [this] (const juce::String& id) { return parameterValue (id); };
        auto corners = velmor::ui::vectorpicture::anchors (read, velmor::ui::vectorpicture::anchorBank (read));
        // Pad y grows upwards, so A and B become the top corners and C and D the bottom ones.
        if (parameterValue ("sceneFactoryMap") > 0.0f)
            corners = { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f } } };
        static constexpr std::array<juce::uint32, 4> cornerColours{ 0xff4fc3f7, 0xffba68c8, 0xffffb74d, 0xff81c784 };
        const auto basePixel = velmor::ui::vectorPadPixel (field, shownBase);
        g.setFont (velmor::ui::localisedFont (9.0f, juce::Font::bold));
        for (size_t i = 0; i < corners.size(); ++i)
        {
            const auto anchor = velmor::ui::vectorPadPixel (
                field, { juce::jlimit (0.0f, 1.0f, corners[i].x), juce::jlimit (0.0f, 1.0f, corners[i].y) });
            const auto colour = juce::Colour (cornerColours[i]);
            g.setColour (colour.withAlpha (0.25f));
            g.drawLine ({ anchor, basePixel }, 1.0f);
            g.setColour (colour);
            g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (anchor));
            g.drawFittedText (juce::String::charToString ((juce::juce_wchar) ('A' + i)),
                              juce::Rectangle<float> (anchor.x - 6.0f, anchor.y - 14.0f, 22.0f, 12.0f).toNearestInt(),
                              juce::Justification::centredLeft,
                              1,
                              0.72f);
        }
    }

    const bool recordedRoute = hasRoute() && parameterValue ("vectorMotionRecorded") >= switchOn;
    if (recordedRoute && !recording)
    {
        // The stored route as it plays: transformed, scaled by the depths and
        // amount, a jump starting a new stroke.
        const auto shown = displayedPath.transformedPoints (transformSettings());
        juce::Path route;
        for (int i = 0; i < displayedPath.count; ++i)
        {
            const auto pixel = shownPixelOf (shown, i);
            if (i == 0 || (displayedPath.marks (i) & velmor::VectorMotionPath::jumpMark) != 0)
                route.startNewSubPath (pixel);
            else
                route.lineTo (pixel);
        }
        g.setColour (text.withAlpha (0.7f));
        g.strokePath (route, juce::PathStrokeType (1.5f));

        if (editMode)
        {
            const auto window = motionWindow();
            const auto accent = lf.findColour (juce::Slider::thumbColourId);
            for (const auto index : velmor::ui::vectorPathHandleIndices (displayedPath, window.start, window.end))
            {
                const auto handle = juce::Rectangle<float> (8.0f, 8.0f).withCentre (shownPixelOf (shown, index));
                g.setColour (accent);
                g.fillEllipse (handle);
                g.setColour (text);
                g.drawEllipse (handle, index == selectedPoint ? 2.0f : 1.15f);
            }
        }
    }
    else if (!recording)
    {
        // No recorded route: the generated shape the motion follows around the
        // base (Random Smooth: the area it can reach), bright while motion is on.
        const auto shape = processor.effectiveVectorMotionShape();
        const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
        juce::Path outline;
        if (shape == randomSmoothShape)
        {
            // Halved in the same way as the shape points below: at full depth and amount the area
            // reaches 0.5 to each side of the base.
            const auto amount = parameterValue ("vectorMotionAmount") * motionScale * 0.5f;
            const auto reachX = parameterValue ("vectorMotionDepthX") * amount;
            const auto reachY = parameterValue ("vectorMotionDepthY") * amount;
            const auto corner = [&] (float dx, float dy)
            {
                return velmor::ui::vectorPadPixel (
                    field, { juce::jlimit (0.0f, 1.0f, base.x + dx), juce::jlimit (0.0f, 1.0f, base.y + dy) });
            };
            // The positive y offset belongs to the first, upper left corner, because pad y grows
            // upwards and pixel y downwards.
            outline.addRectangle (juce::Rectangle<float> (corner (-reachX, reachY), corner (reachX, -reachY)));
        }
        else
        {
            // Steps mode draws dots at the step positions. A curve is drawn as straight segments
            // instead, twice as many for the atom shape.
            const int n = stepsMode ? velmor::ui::vectorMotionStepsFor (parameterValue ("vectorMotionStepsV84"))
                                    : (shape == atomShape ? 512 : 256);
            for (int j = 0; j <= n; ++j)
            {
                const auto p = velmor::vectorMotionShapePoint (shape, (double) j / (double) n);
                // Halving puts a shape coordinate of 1, at full depth and amount, 0.5 away from
                // the base before the edges fold or clamp it.
                const auto pixel = velmor::ui::vectorPadPixel (field, motionPointToPad ({ p.x * 0.5f, p.y * 0.5f }));
                if (stepsMode)
                    outline.addEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (pixel));
                else if (j == 0)
                    outline.startNewSubPath (pixel);
                else
                    outline.lineTo (pixel);
            }
        }
        g.setColour (text.withAlpha (parameterValue ("vectorMotionEnabled") >= switchOn ? 0.85f : 0.3f));
        if (stepsMode && shape != randomSmoothShape)
            g.fillPath (outline);
        else
            g.strokePath (outline, juce::PathStrokeType (1.6f));
    }
    if (recording && !recorder.getSamples().empty())
    {
        // The capture as taken: a jump starts a new stroke, and each clicked
        // anchor gets a dot and its number.
        juce::Path trail;
        int anchor = 0;
        const auto& samples = recorder.getSamples();
        g.setColour (juce::Colours::red.withAlpha (0.8f));
        g.setFont (velmor::ui::localisedFont (10.0f, juce::Font::bold));
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto& sample = samples[i];
            const auto pixel = velmor::ui::vectorPadPixel (field, recordBase + juce::Point<float> (sample.x, sample.y));
            if (i == 0 || (sample.flags & velmor::ui::VectorMotionRecorder::jumpBit) != 0)
                trail.startNewSubPath (pixel);
            else
                trail.lineTo (pixel);
            if ((sample.flags & velmor::ui::VectorMotionRecorder::anchorBit) != 0)
            {
                g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (pixel));
                g.drawText (juce::String (++anchor),
                            juce::Rectangle<float> (pixel.x + 5.0f, pixel.y - 16.0f, 25.0f, 14.0f),
                            juce::Justification::centredLeft,
                            false);
            }
        }
        g.strokePath (trail, juce::PathStrokeType (1.5f));
    }
    const auto point = velmor::ui::vectorPadPixel (field, shownBase);
    g.setColour (juce::Colours::white);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (point));

    // Where the sound is now: the pen while recording, else what the engine plays.
    std::optional<juce::Point<float>> playing;
    if (recording)
        playing = recordBase + penOffset;
    else
        playing = livePosition;
    if (playing.has_value())
    {
        const juce::Point<float> clamped (juce::jlimit (0.0f, 1.0f, playing->x), juce::jlimit (0.0f, 1.0f, playing->y));
        g.setColour (lf.findColour (juce::Slider::thumbColourId));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (velmor::ui::vectorPadPixel (field, clamped)));
    }

    // Title and status strip, then the base readout under the field.
    velmor::ui::VectorPadTextState state;
    state.recording = recording;
    state.recordingPointsAndGestures = recorder.isPointsAndGestures();
    state.armed = recordArmed;
    // While armed, the parameter decides, because the recorder is given the new mode when the take
    // starts and until then still reports the earlier one.
    state.armedPointsAndGestures = parameterValue ("vectorMotionCaptureV87") >= switchOn;
    state.elapsedSeconds = recording ? recordingElapsedSeconds() : 0.0;
    state.pointEdit = stepEditActive;
    state.editMode = editMode;
    state.recordedShape = parameterValue ("vectorMotionRecorded") >= switchOn;
    state.hasRoute = hasRoute();
    state.pathPlay = parameterValue ("vectorMotionPathPlay") >= switchOn;
    state.motionEnabled = parameterValue ("vectorMotionEnabled") >= switchOn;
    const juce::Rectangle<int> strip (12, 7, getWidth() - 24, 20);
    g.setColour (recording ? juce::Colours::red : text);
    g.setFont (velmor::ui::localisedFont (10.0f, juce::Font::bold));
    velmor::ui::drawTranslatedLabel (g, velmor::ui::vectorPadTitle (state), strip, juce::Justification::centredLeft);
    g.setColour (text.withAlpha (0.8f));
    g.setFont (velmor::ui::localisedFont (9.0f));
    velmor::ui::drawTranslatedLabel (g, velmor::ui::vectorPadStatus (state), strip, juce::Justification::centredRight);

    g.setColour (text);
    g.setFont (velmor::ui::localisedFont (9.0f, juce::Font::bold));
    velmor::ui::drawScaledFittedText (g,
                                      velmor::ui::translateText ("BASE") + "  X " +
                                          juce::String (shownBase.x * percent, 1) + "%   Y " +
                                          juce::String (shownBase.y * percent, 1) + "%",
                                      field.withY (field.getBottom() + 14.0f).withHeight (15.0f).toNearestInt(),
                                      juce::Justification::centredLeft,
                                      1,
                                      1.0f);
    paintMotionTimeline (g);
}

void VelmoraVectorPad::paintMotionTimeline (juce::Graphics& g)
{
    const auto strip = timelineBounds();
    if (strip.isEmpty())
        return;
    const auto& lf = getLookAndFeel();
    const auto text = lf.findColour (juce::Label::textColourId);
    const auto accent = lf.findColour (juce::Slider::thumbColourId);
    g.setColour (lf.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (strip);

    const bool timed = hasRoute() && displayedPath.hasTimes;
    g.setColour (text);
    g.setFont (velmor::ui::localisedFont (10.0f, juce::Font::bold));
    velmor::ui::drawTranslatedLabel (
        g, velmor::ui::vectorTimelineCaption (editMode, timed), { 12, 402, 390, 16 }, juce::Justification::centredLeft);
    const bool recordedRoute = hasRoute() && parameterValue ("vectorMotionRecorded") >= switchOn;
    // The cycle is the length as played, which rate, sync and skipped pauses can make different
    // from the captured duration shown beside it.
    const auto cycle = motionCycleSeconds();
    const auto readout =
        (recordedRoute ? velmor::ui::translateText ("CAPTURE") + " " + juce::String (displayedPath.duration, 2) + "s / "
                       : juce::String()) +
        velmor::ui::translateText ("CYCLE") + " " + juce::String (cycle, 2) + "s";
    g.setFont (velmor::ui::localisedFont (9.0f, juce::Font::bold));
    velmor::ui::drawScaledFittedText (
        g, readout, { getWidth() - 245, 402, 232, 16 }, juce::Justification::centredRight, 1, 1.0f);

    const auto window = motionWindow();
    // The inverse of timelinePosition, so markers and handles are drawn where a press will find
    // them: on a strip 264 wide starting at 18, t = 0.5 lies at 150.
    const auto xAt = [&strip] (float t) { return strip.getX() + strip.getWidth() * t; };
    g.setColour (text.withAlpha (0.07f));
    g.fillRect (juce::Rectangle<float> (
        xAt (window.start), strip.getY(), strip.getWidth() * (window.end - window.start), strip.getHeight()));

    const bool routeRecorded = recordedRoute;
    if (routeRecorded)
    {
        // The route's X (solid) and Y (dashed) over its time, as the pad shows them.
        const auto shown = displayedPath.transformedPoints (transformSettings());
        const bool stepsMode = parameterValue ("vectorMotionInterpolationV84") >= switchOn;
        const auto steps = velmor::ui::vectorMotionStepsFor (parameterValue ("vectorMotionStepsV84"));
        juce::Path laneX, laneY;
        constexpr int laneSamples = 256;
        // The lanes are sampled at 257 even times and not joined point to point, which leaves
        // uneven point times and the jumps of steps mode to positionAt.
        for (int j = 0; j <= laneSamples; ++j)
        {
            const auto c = (float) j / (float) laneSamples;
            const auto p = motionPointToPad (shown.positionAt (c, false, stepsMode, steps));
            const juce::Point<float> x (xAt (c), strip.getBottom() - p.x * strip.getHeight());
            const juce::Point<float> y (xAt (c), strip.getBottom() - p.y * strip.getHeight());
            if (j == 0)
            {
                laneX.startNewSubPath (x);
                laneY.startNewSubPath (y);
            }
            else
            {
                laneX.lineTo (x);
                laneY.lineTo (y);
            }
        }
        g.setColour (accent);
        g.strokePath (laneX, juce::PathStrokeType (1.2f));
        juce::Path dashed;
        const float dashes[] = { 4.0f, 2.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, laneY, dashes, 2);
        g.setColour (text.withAlpha (0.7f));
        // createDashedStroke yields the outline of the dashes, so it is filled and not stroked
        // again.
        g.fillPath (dashed);
    }
    // Markers stand for times that can be dragged, so a route without times gets none.
    if (routeRecorded && displayedPath.hasTimes)
        for (int i = 0; i < displayedPath.count; ++i)
        {
            const bool selected = i == selectedPoint;
            g.setColour (selected ? accent : text.withAlpha (editMode ? 0.9f : 0.5f));
            g.fillEllipse (
                juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ xAt (displayedPath.times[(size_t) i]), markerY }));
        }

    // The playhead follows a scrub; the property tells where it stands.
    const auto playhead = scrubbing ? scrubPosition : 0.0f;
    getProperties().set ("timeline.phase", playhead);
    if (scrubbing)
    {
        g.setColour (accent.withAlpha (0.7f));
        g.drawVerticalLine ((int) xAt (playhead), strip.getY(), strip.getBottom());
    }

    for (const auto t : { window.start, window.end })
    {
        g.setColour (accent);
        g.drawVerticalLine ((int) xAt (t), strip.getY(), strip.getBottom());
        g.fillRect (juce::Rectangle<float> (xAt (t) - 3.0f, strip.getY(), 6.0f, 7.0f));
    }
}

// Gives the gesture one owner, tried in this order: timeline, running take, armed take, point
// edit, base. The flags set here are what mouseDrag and mouseUp go by.
void VelmoraVectorPad::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
        return;
    if (pressTimeline (e))
        return;
    const auto pixel = e.position;
    if (!padBounds().expanded (pressMargin).contains (pixel))
        return;
    grabKeyboardFocus();
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    if (recording)
    {
        penOffset = penOffsetAt (pixel);
        recorder.press ((float) recordingElapsedSeconds(), penOffset.x, penOffset.y);
        setLivePreview ({ penOffset.x, penOffset.y });
        // Finishing clears the recording flag, so the rest of this drag and its release add
        // nothing more.
        if (recorder.isFull())
            finishRecording();
    }
    else if (recordArmed)
        startRecording (pixel);
    else if (editMode && hasRoute() && parameterValue ("vectorMotionRecorded") >= switchOn &&
             [&]
             {
                 // A timed path keeps its selected point under edit; otherwise
                 // a handle must be under the press, clear of the base point.
                 if (displayedPath.hasTimes && selectedPoint >= 0)
                     return true;
                 const auto basePixel = velmor::ui::vectorPadPixel (padBounds(), readBasePosition());
                 return pixel.getDistanceFrom (basePixel) > basePointClearance && hitTestHandle (pixel) >= 0;
             }())
    {
        const auto handle = hitTestHandle (pixel);
        if (handle >= 0)
            selectedPoint = handle;
        // Must be taken before the first movement: dragPointHandle calculates from it, a cancel
        // restores it, and the commit compares against it.
        editBackup = displayedPath;
        stepEditActive = true;
        timeMarkerDrag = false;
        // No handle under the press can happen here for a timed route with a point selected, and
        // that point then moves to the press. A press on a handle just selects and previews it, so
        // a plain click does not shift the point.
        if (handle < 0)
            dragPointHandle (pixel);
        else
            previewSelectedPoint();
        repaint();
    }
    else
        beginPositionDrag (pixel);
}

void VelmoraVectorPad::mouseDrag (const juce::MouseEvent& e)
{
    // The flags are tested in a fixed order. The marker drag has to come before the plain point
    // edit, because stepEditActive is set for both.
    if (draggedRangeHandle >= 0)
        setRangeValue (draggedRangeHandle, timelinePosition (e.position.x));
    else if (scrubbing)
        scrubTimeline (e.position.x);
    else if (stepEditActive && timeMarkerDrag)
        velmor::ui::moveTimedPoint (displayedPath, selectedPoint, timelinePosition (e.position.x));
    else if (stepEditActive)
        dragPointHandle (e.position);
    else if (recording)
    {
        penOffset = penOffsetAt (e.position);
        recorder.addPenMove ((float) recordingElapsedSeconds(), penOffset.x, penOffset.y);
        setLivePreview ({ penOffset.x, penOffset.y });
        if (recorder.isFull())
            finishRecording();
    }
    else if (draggingBase)
        dragBasePosition (e.position);
    repaint();
}

void VelmoraVectorPad::mouseUp (const juce::MouseEvent& e)
{
    if (draggedRangeHandle >= 0)
    {
        // The release position is applied before the edit closes, so it belongs to the same undo
        // step as the drag.
        setRangeValue (draggedRangeHandle, timelinePosition (e.position.x));
        endRangeEdit();
        draggedRangeHandle = -1;
    }
    else if (scrubbing)
    {
        // Playback carries on from where the scrub let go.
        scrubTimeline (e.position.x);
        auto& state = processor.getVectorMotionPathState();
        state.seekPosition.store (juce::jlimit (0.0f, 1.0f, scrubPhase));
        state.seekRequest.fetch_add (1);
        // The seek is posted before the preview is released, so the place to carry on from is
        // already known when playback takes over again.
        clearLivePreview();
        scrubbing = false;
    }
    else if (stepEditActive)
        commitStepEdit();
    else if (recording)
    {
        // Letting go of the button does not end the take; it runs on across gestures until, for
        // example, Stop, the time limit or a full recorder.
        penOffset = penOffsetAt (e.position);
        recorder.release ((float) recordingElapsedSeconds(), penOffset.x, penOffset.y);
        setLivePreview ({ penOffset.x, penOffset.y });
    }
    else
        endPositionDrag (false);
    // Puts the hover cursor back after the dragging hand that mouseDown set.
    mouseMove (e);
}

void VelmoraVectorPad::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (padBounds().expanded (pressMargin).contains (e.position) ? juce::MouseCursor::CrosshairCursor
                                                                             : juce::MouseCursor::NormalCursor);
}

void VelmoraVectorPad::mouseExit (const juce::MouseEvent&)
{
    if (!draggingBase && !recording)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool VelmoraVectorPad::keyPressed (const juce::KeyPress& key)
{
    // Escape cancels whatever is in progress, and it is consumed even if nothing was. Unlike
    // hiding the pad, it also returns range and base drags to their starting values.
    if (key == juce::KeyPress::escapeKey)
    {
        if (activeRangeHandle >= 0)
        {
            // The old value is written while the range edit is still open, so the return falls
            // into the same gesture and transaction.
            const auto handle = activeRangeHandle;
            setRangeValue (handle, rangeValueAtEditStart);
            endRangeEdit();
            draggedRangeHandle = -1;
        }
        discardStepEdits();
        if (std::exchange (scrubbing, false))
            clearLivePreview();
        stopRecording();
        endPositionDrag (true);
        return true;
    }
    if (key == juce::KeyPress::deleteKey)
    {
        // The end points cannot be removed: in a route of 5 points, indices 1 to 3 qualify. In the
        // other cases false passes the key on.
        const auto removed = selectedPoint;
        if (!editMode || !displayedPath.hasTimes || removed <= 0 || removed >= displayedPath.count - 1)
            return false;
        // Deleting uses the backup and commit of a point drag, so it gets an undo step and a
        // playback seek in the same way.
        editBackup = displayedPath;
        stepEditActive = true;
        velmor::ui::deleteTimedPoint (displayedPath, removed);
        // After the removal the old index names the following point, so the selection moves to the
        // one before; removed is at least 1, which keeps this from going negative.
        selectedPoint = removed - 1;
        commitStepEdit();
        return true;
    }
    // Space toggles playback if there is a route; without one the key is passed on.
    if (key == juce::KeyPress::spaceKey && hasRoute())
    {
        const bool playing = parameterValue ("vectorMotionRecorded") >= switchOn &&
                             parameterValue ("vectorMotionPathPlay") >= switchOn &&
                             parameterValue ("vectorMotionEnabled") >= switchOn;
        if (playing)
            stopMotionRoute();
        else
            playRoute();
        return true;
    }
    return false;
}

void VelmoraVectorPad::visibilityChanged()
{
    if (isVisible())
        return;
    // Hiding ends open gestures as the destructor does: range and base drags keep what they
    // reached, while point edits and an unfinished take are dropped.
    endRangeEdit();
    discardStepEdits();
    if (std::exchange (scrubbing, false))
        clearLivePreview();
    stopRecording();
    endPositionDrag (false);
}
