#pragma once

#include "engine/modulation/VectorMotionPath.h"
#include "ui/modulation/VectorMotionRecorder.h"
#include "ui/shell/controls/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class VelmoraAudioProcessor;

/** The XY pad of the VECTOR / ROUTING page. It shows and drags the vector base
    position (through the parameters the scene setup chooses), records a motion
    route from the mouse and stores it as the processor's vector motion path,
    plays, stops and clears that route, sets its START / END window, and moves
    whole motions through the clipboard and .vmmotion files.

    Owned by the editor; everything runs on the message thread. Every change is
    one named step of the processor's undo manager. Its timer runs only while a
    recording is taken. */
class VelmoraVectorPad : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit VelmoraVectorPad (VelmoraAudioProcessor& processor);
    ~VelmoraVectorPad() override;

    /** 0 copies the motion to the clipboard, 1 pastes one, 2 saves it to a file
        the user chooses, 3 loads one from a file. */
    void exchangeMotion (int kind);

    /** Button texts, toggles and enablement from the motion state. */
    void refreshRecordingState();

    /** The editor's periodic refresh: re-reads the stored path when another
        writer replaced it (a recording in progress is dropped), then refreshes
        the buttons and repaints. */
    void refreshFromProcessor();

    /** The position the engine plays (0..1 each), while the editor's display
        snapshot is live; none otherwise. Repaints when it moved. Message thread. */
    void setLivePosition (std::optional<juce::Point<float>> position);
    std::optional<juce::Point<float>> getLivePosition() const noexcept { return livePosition; }

    /** Stops a playing route ("Stop Vector route"). */
    void stopMotionRoute();

    /** True while the pad's copy of the path holds 2..256 points. */
    bool hasRoute() const noexcept { return displayedPath.isUsable(); }
    const velmor::VectorMotionPath& getDisplayedPath() const noexcept { return displayedPath; }
    bool isRecording() const noexcept { return recording; }
    bool isEditMode() const noexcept { return editMode; }
    bool isScrubbing() const noexcept { return scrubbing; }
    /** The path point selected for editing, -1 for none. */
    int getSelectedPoint() const noexcept { return selectedPoint; }
    bool isRecordArmed() const noexcept { return recordArmed; }
    juce::File getLastMotionFile() const { return lastMotionFile; }

    /** The XY field in the pad's coordinates. */
    juce::Rectangle<float> padBounds() const noexcept;

    /** Where point `index` of the route shows on the pad (transformed, scaled
        by the depths and amount around the base, folded or clamped), in pixels. */
    juce::Point<float> shownPointPixel (int index) const;

    /** The X / Y / TIME strip under the pad's buttons (empty on a pad lower than 500). */
    juce::Rectangle<float> timelineBounds() const noexcept;

    /** The capture of the recording in progress (or the last one). */
    const velmor::ui::VectorMotionRecorder& getRecorder() const noexcept { return recorder; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;

    float parameterValue (const juce::String& id) const;
    void writePlain (const juce::String& id, float value);
    juce::Point<float> readBasePosition() const;
    /** The START / END window of the route, at least 1 % wide. */
    velmor::VectorMotionWindow motionWindow() const;

    void playRoute();
    void clearRoute();
    void toggleRecord();
    void toggleEdit();
    /** EDIT in steps mode on a route without point times: editable steps as one undo step. */
    void createEditableSteps();
    /** Stores the edited path as one undo step and seeks playback to the edited point. */
    void commitStepEdit();
    /** Puts the path back as it was before the point edit in progress. */
    void discardStepEdits();
    /** A left press on the timeline strip; false when it is not one. */
    bool pressTimeline (const juce::MouseEvent& event);
    /** Position along the strip (0..1) of a pixel column. */
    float timelinePosition (float x) const noexcept;
    void paintMotionTimeline (juce::Graphics& g);
    /** Smoothing, rotation and flips the route is shown and played with. */
    velmor::VectorMotionTransform transformSettings() const;
    /** Point `index` of an already transformed route as a pad pixel. */
    juce::Point<float> shownPixelOf (const velmor::VectorMotionPath& shown, int index) const;
    /** A motion point (-1..1 around the base) as a pad position (0..1). */
    juce::Point<float> motionPointToPad (velmor::VectorMotionPoint point) const;
    /** The edit handle nearest a press within 18 pixels, -1 for none. */
    int hitTestHandle (juce::Point<float> pixel) const;
    /** Moves the selected point (and what moves with it) under the mouse. */
    void dragPointHandle (juce::Point<float> pixel);
    /** Lets the engine play a motion point (as the route shows it) in place of the route. */
    void setLivePreview (velmor::VectorMotionPoint point);
    void clearLivePreview();
    /** The selected point, as the route shows it, previewed live. */
    void previewSelectedPoint();
    /** The playback phase of a timeline position under the motion settings. */
    float timelinePhase (float t) const;
    /** Seconds of one motion cycle; a free rate on a recorded route that skips
        pauses plays them shorter by the time the pauses took. */
    double motionCycleSeconds() const;
    /** Moves the scrub playhead to a pixel column and previews the route there. */
    void scrubTimeline (float x);
    void startRecording (juce::Point<float> pixel);
    /** The pen's offset from the recording's base position under a pixel. */
    juce::Point<float> penOffsetAt (juce::Point<float> pixel) const noexcept;
    double recordingElapsedSeconds() const noexcept;
    void finishRecording();
    void stopRecording();
    void rereadPath();

    void beginPositionDrag (juce::Point<float> pixel);
    void dragBasePosition (juce::Point<float> pixel);
    void endPositionDrag (bool cancel);

    void beginRangeEdit (int handle);
    void setRangeValue (int handle, float value);
    void endRangeEdit();
    void syncRangeSliders();

    void writeMotionFile (const juce::File& chosen, const juce::String& text);
    void readMotionFile (const juce::File& chosen);
    void showWarning (const juce::String& message);

    VelmoraAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    juce::TextButton recordButton{ "RECORD" }, playButton{ "PLAY" }, stopButton{ "STOP" }, clearButton{ "CLEAR" },
        editButton{ "EDIT" };
    std::array<juce::Slider, 2> rangeSliders;
    std::array<juce::Label, 2> rangeLabels;
    std::array<juce::ComboBox, 2> modeBoxes;
    std::array<juce::Label, 2> modeLabels;
    std::array<std::unique_ptr<velmor::ui::ParameterComboAttachment>, 2> modeAttachments;

    bool updatingRangeSliders = false;
    int activeRangeHandle = -1;
    float rangeValueAtEditStart = 0.0f;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastMotionFile;
    bool editMode = false;
    bool stepEditActive = false, timeMarkerDrag = false;
    int selectedPoint = -1;
    int draggedRangeHandle = -1;
    bool scrubbing = false;
    float scrubPhase = 0.0f;
    float scrubPosition = 0.0f;
    std::optional<juce::Point<float>> livePosition;
    velmor::VectorMotionPath editBackup = velmor::VectorMotionPath::clear();

    bool recordArmed = false, recording = false, draggingBase = false;
    velmor::ui::VectorMotionRecorder recorder;
    double recordStartMs = 0.0;
    juce::Point<float> recordBase{ 0.5f, 0.5f };
    juce::Point<float> penOffset;
    std::array<juce::String, 2> positionIds;
    std::array<float, 2> positionAtDragStart{};

    velmor::VectorMotionPath displayedPath = velmor::VectorMotionPath::clear();
    uint64_t displayedPathSequence = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraVectorPad)
};
