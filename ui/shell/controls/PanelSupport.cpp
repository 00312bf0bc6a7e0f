/*
 * Gives editor panels shared support code: a refresh that gathers parameter changes, the overlay
 * that starts a MIDI assignment, a worker pool for previews, and functions that capture motion
 * settings or fill a scene record. A parameter change only posts an update, and the panel's
 * callback runs later on the message thread. The motion capture walks the id table and the value
 * array with the same index, so the table's order is part of what a snapshot means. The scene
 * function writes only to the record it is given.
 */
#include "ui/shell/controls/PanelSupport.h"

#include "engine/modulation/SceneState.h"
#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <atomic>

namespace velmor::ui
{
namespace
{
/** The custom scene's bank number, the one the built-in starting points fill. */
constexpr int customSceneBank = 3;
} // namespace

// Nothing is listened to until watch is called.
CoalescedParameterRefresh::CoalescedParameterRefresh (juce::AudioProcessorValueTreeState& parameters, std::function<void()> refresh)
    : state (parameters),
      onRefresh (std::move (refresh))
{
}

CoalescedParameterRefresh::~CoalescedParameterRefresh()
{
    // Listeners go first: a change arriving after the cancel could otherwise post a new update for
    // an object that is being destroyed.
    stopWatching();
    cancelPendingUpdate();
}

void CoalescedParameterRefresh::watch (const juce::StringArray& parameterIds)
{
    // Must run while watched still holds the old ids, since the next line overwrites the only
    // record of what was registered.
    stopWatching();
    watched = parameterIds;
    for (const auto& id : watched)
        state.addParameterListener (id, this);
}

void CoalescedParameterRefresh::stopWatching()
{
    for (const auto& id : watched)
        state.removeParameterListener (id, this);
    watched.clear();
}

void CoalescedParameterRefresh::parameterChanged (const juce::String&, float)
{
    // The new value is dropped, so the callback has to read current values itself. Ten changes
    // before the message thread gets to them give one refresh.
    triggerAsyncUpdate();
}

void CoalescedParameterRefresh::handleAsyncUpdate()
{
    if (onRefresh)
        onRefresh();
}

void VelmoraMidiLearnOverlay::mouseUp (const juce::MouseEvent& event)
{
    // Releasing after a drag is not a click and assigns nothing.
    if (assign && !event.mouseWasDraggedSinceMouseDown())
        assign (*this);
}

bool VelmoraMidiLearnOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey)
        return false;
    if (assign)
        assign (*this);
    // The key counts as handled even without an assign callback, so Return and Space do not travel
    // on to parent components.
    return true;
}

void VelmoraMidiLearnOverlay::paint (juce::Graphics& g)
{
    const auto* look = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    if (look == nullptr)
        return;
    const auto& palette = look->getPalette();
    // Learning wins over an existing assignment. Controller 0 counts as assigned, because the test
    // is for zero or more.
    const auto colour = learning                  ? palette.colour (ThemePalette::accent3)
                        : assignedController >= 0 ? palette.colour (ThemePalette::accent)
                                                  : palette.colour (ThemePalette::outlineAccent);
    auto area = getLocalBounds().toFloat();
    // One pixel comes off each side, so 40 x 20 becomes 38 x 18 and the outline, reaching 0.75
    // pixels beyond its path, stays inside the bounds. The zero floor prevents a negative size.
    area = area.withSizeKeepingCentre (juce::jmax (0.0f, area.getWidth() - 2.0f),
                                       juce::jmax (0.0f, area.getHeight() - 2.0f));
    g.setColour (colour.withAlpha (0.1f));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (colour.withAlpha (0.85f));
    g.drawRoundedRectangle (area, 5.0f, 1.5f);
}

std::unique_ptr<VelmoraMidiLearnOverlay>
makeMidiLearnOverlay (juce::Component& target, velmor::MidiLearnState* learnState, VelmoraMidiLearnOverlay::Assign assign)
{
    auto overlay = std::make_unique<VelmoraMidiLearnOverlay>();
    // The safe pointer turns null when the control is deleted; learnState is a plain pointer that
    // the overlay does not own.
    overlay->target = &target;
    overlay->learnState = learnState;
    overlay->assign = std::move (assign);
    overlay->parameterId = {};
    overlay->assignedController = -2;
    overlay->learning = false;
    overlay->setWantsKeyboardFocus (true);
    overlay->setTitle ("MIDI controller assignment");
    return overlay;
}

std::shared_ptr<juce::ThreadPool> sourcePreviewWorkers()
{
    static juce::SpinLock lock;
    // Held weakly, so this static does not keep the worker thread alive once the callers have let
    // go.
    static std::weak_ptr<juce::ThreadPool> shared;
    // Covers both the look-up and the creation, so two threads asking at once get the same pool.
    const juce::SpinLock::ScopedLockType hold (lock);
    if (auto pool = shared.lock())
        return pool;
    auto pool = std::make_shared<juce::ThreadPool> (1);
    shared = pool;
    return pool;
}

const std::array<const char*, VectorMotionSnapshot::numValues>& vectorMotionSnapshotIds()
{
    // captureVectorMotion relies on the start being at index 16 and the end at 17; moving an entry
    // means changing those constants too.
    static constexpr std::array<const char*, VectorMotionSnapshot::numValues> ids{
        "vectorMotionRateHz",    "vectorMotionRateMode",         "vectorMotionSyncRate",  "vectorMotionPhaseDegrees",
        "vectorMotionRetrigger", "vectorMotionDirection",        "vectorMotionDepthX",    "vectorMotionDepthY",
        "vectorMotionReturn",    "vectorMotionSmooth",           "vectorMotionRotate",    "vectorMotionFlipX",
        "vectorMotionFlipY",     "vectorMotionPlayback",         "vectorMotionAmount",    "vectorMotionBoundary",
        "vectorMotionStart",     "vectorMotionEnd",              "vectorMotionInterpolationV84", "vectorMotionStepsV84",
        "vectorMotionCaptureV87", "vectorMotionPausesV87",
    };
    return ids;
}

VectorMotionSnapshot captureVectorMotion (VelmoraAudioProcessor& processor)
{
    constexpr int recordedShape = 4;
    constexpr int startIndex = 16, endIndex = 17;
    VectorMotionSnapshot snapshot;
    snapshot.path = velmor::VectorMotionPath::clear();
    snapshot.shape = processor.effectiveVectorMotionShape();
    if (snapshot.shape == recordedShape)
        snapshot.path = processor.getVectorMotionPathState().readPath();
    auto& tree = processor.getParameterTree();
    const auto& ids = vectorMotionSnapshotIds();
    // An id the tree does not know leaves its own slot at 0 and does not shift the others.
    for (size_t i = 0; i < ids.size(); ++i)
        if (const auto* raw = tree.getRawParameterValue (ids[i]))
            snapshot.values[i] = raw->load();
    // The window works in fractions and the snapshot in percent: a stored 25 goes in as 0.25, and
    // a resulting start of 0.25 is written back as 25.
    const auto window = velmor::vectorMotionWindow (snapshot.values[startIndex] * 0.01f, snapshot.values[endIndex] * 0.01f);
    snapshot.values[startIndex] = window.start * 100.0f;
    snapshot.values[endIndex] = window.end * 100.0f;
    return snapshot;
}
void initSceneFrameFromTable (velmor::SceneState& record, int factory, float x, float y, float depth)
{
    // Factory numbers count from 1, so 1 reads table entry 0. A number outside the table returns
    // before the first write.
    const auto& starts = VelmoraAudioProcessor::builtInSceneStarts();
    if (factory < 1 || factory > (int) starts.size())
        return;
    const auto& start = starts[(size_t) factory - 1];
    auto& setup = record.setup;
    // The record holds eight custom entries: all of the starting point's.
    for (size_t e = 0; e < setup.customEntries.size(); ++e)
        setup.customEntries[e] = start.customEntries[e];
    setup.bank = customSceneBank;
    setup.customRelativeControls = true;
    setup.globalSculpt = true;
    setup.manualCustomPitch = false;
    setup.sceneAnchors[(size_t) customSceneBank] = velmor::VectorCornerLayout{};
    setup.activeAnchors = velmor::VectorCornerLayout{};
    setup.scenePosition[(size_t) customSceneBank] = { x, y };
    record.vectorX = x;
    record.vectorY = y;
    setup.selectedDepth = depth;
    setup.sceneDepth[(size_t) customSceneBank] = depth;
    record.vectorAmount = depth;
}
} // namespace velmor::ui
