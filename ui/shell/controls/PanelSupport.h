#pragma once

#include "engine/modulation/VectorMotionPath.h"
#include "presets/PresetBrowserQuery.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VelmoraAudioProcessor;

namespace velmor
{
struct MidiLearnState;
struct SceneState;
} // namespace velmor

namespace velmor::ui
{
/** Turns a panel's parameter changes, from any thread, into one refresh on the
    message thread per burst: parameterChanged only triggers the async update.
    Registers for the ids it is given and removes itself on destruction. */
class CoalescedParameterRefresh : private juce::AudioProcessorValueTreeState::Listener, private juce::AsyncUpdater
{
public:
    CoalescedParameterRefresh (juce::AudioProcessorValueTreeState& parameters, std::function<void()> refresh);
    ~CoalescedParameterRefresh() override;

    /** Listens to these ids from now on, in place of any before. */
    void watch (const juce::StringArray& parameterIds);
    /** Runs a pending refresh now (tests and teardown). */
    void flush() { handleUpdateNowIfNeeded(); }

private:
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;
    void stopWatching();

    juce::AudioProcessorValueTreeState& state;
    std::function<void()> onRefresh;
    juce::StringArray watched;
};

/** The covering component that MIDI learn lays over a bound control. */
class VelmoraMidiLearnOverlay : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Assign = std::function<void (VelmoraMidiLearnOverlay&)>;

    juce::Component::SafePointer<juce::Component> target;
    velmor::MidiLearnState* learnState = nullptr;
    Assign assign;
    juce::String parameterId;
    /** The assigned controller number; -2 for none. */
    int assignedController = -2;
    bool learning = false;

    void mouseUp (const juce::MouseEvent& event) override;
    /** Return or Space click it too. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Waiting, assigned or unassigned, drawn only with the instrument's look. */
    void paint (juce::Graphics& g) override;
};

/** A learn overlay for a control: no parameter id yet, no controller, not learning,
    wanting keyboard focus, titled "MIDI controller assignment". Its creator sets its
    id and places it over the control. */
std::unique_ptr<VelmoraMidiLearnOverlay>
makeMidiLearnOverlay (juce::Component& target, velmor::MidiLearnState* learnState, VelmoraMidiLearnOverlay::Assign assign);

/** The source previews' one-thread worker pool, shared by every holder; made
    again on the next request after its last holder let it go. Any thread. */
std::shared_ptr<juce::ThreadPool> sourcePreviewWorkers();

/** The sort key of entry `entry` of a refreshed preset query: the row of the
    preset browser's list model that shows the entry's preset id, or the model's
    row count when no row shows it (also for an index outside the entries). The
    model is asked through indexOfPreset (a negative result for a preset it does
    not list) and getNumRows. Message thread. */
template <typename ListModel>
int presetListPositionKey (ListModel& model, const std::vector<velmor::PresetBrowserItem>& entries, size_t entry)
{
    const int rows = model.getNumRows();
    if (entry >= entries.size())
        return rows;
    const int row = model.indexOfPreset (juce::String::fromUTF8 (entries[entry].id.c_str()));
    return row >= 0 ? row : rows;
}

/** The entries' indices in the order the list showed their presets, those it did
    not show after them, ties kept in entry order (an insertion sort: the lists are short). */
template <typename ListModel>
std::vector<size_t> orderByPresetListPosition (ListModel& model, const std::vector<velmor::PresetBrowserItem>& entries)
{
    std::vector<size_t> order;
    std::vector<int> keys;
    order.reserve (entries.size());
    keys.reserve (entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int key = presetListPositionKey (model, entries, i);
        size_t at = order.size();
        while (at > 0 && keys[at - 1] > key)
            --at;
        order.insert (order.begin() + (std::ptrdiff_t) at, i);
        keys.insert (keys.begin() + (std::ptrdiff_t) at, key);
    }
    return order;
}

/** The vector motion a motion document stores: the path (recorded shape only),
    the 22 motion parameter values (start and end normalised, in percent) and the shape. */
struct VectorMotionSnapshot
{
    static constexpr int numValues = 22;
    velmor::VectorMotionPath path{};
    std::array<float, numValues> values{};
    int shape = 4;
};

/** The motion parameter ids in the order of VectorMotionSnapshot::values. */
const std::array<const char*, VectorMotionSnapshot::numValues>& vectorMotionSnapshotIds();

VectorMotionSnapshot captureVectorMotion (VelmoraAudioProcessor& processor);

/** Puts the built-in starting point of factory scene map `factory` (1..4; any
    other number changes nothing) into a scene evaluation record: its custom
    entries, the custom bank with relative controls and global sculpt on and
    manual pitch off, the standard corners for the custom scene and for the
    scene in force, the position (x, y) for the custom scene and the pad, and
    the depth for the selection, the custom scene and the pad. x, y and depth
    are fractions (the parameters "sceneFactory" + n + "X" / "Y" / "Depth"
    divided by 100). Reads the processor's start-up table; any thread. */
void initSceneFrameFromTable (velmor::SceneState& record, int factory, float x, float y, float depth);
} // namespace velmor::ui
