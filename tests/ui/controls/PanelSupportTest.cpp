// The panels' shared support: coalesced refreshes, learn overlays, the preview
// worker pool, the vector motion snapshot and the built-in scene starting points.

#include "ui/shell/controls/PanelSupport.h"
#include "engine/modulation/SceneState.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Takes plain units and sends no gesture. A failed ASSERT leaves just this helper, not the calling
// test, and needs the void return type.
void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

TEST (PanelSupport, FiftyChangesInOneLoopTurnGiveOneRefresh)
{
    VelmoraAudioProcessor processor;
    int refreshes = 0;
    // The callback counts by reference, so the counter is declared before the object that calls
    // it.
    velmor::ui::CoalescedParameterRefresh refresh (processor.getParameterTree(), [&] { ++refreshes; });
    refresh.watch ({ "attackMs", "decayMs" });
    // Even turns write attackMs with 10, 12 up to 58 and odd turns write decayMs with 11, 13 up to
    // 59. Successive writes to a parameter differ, so the single refresh comes from merging and
    // not from repeated equal values.
    for (int i = 0; i < 50; ++i)
        setPlain (processor, i % 2 == 0 ? "attackMs" : "decayMs", 10.0f + (float) i);
    EXPECT_EQ (refreshes, 0) << "parameterChanged only schedules";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (refreshes, 1);
    // The count is carried on from above, so a refresh for an unwatched id would show as 2.
    setPlain (processor, "releaseMs", 900.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (refreshes, 1) << "ids it does not watch change nothing";
}

TEST (PanelSupport, PreviewWorkersAreSharedAndMadeAgainAfterTheLastHolder)
{
    // Both holders are kept alive together; sharing lasts as long as at least one of them does.
    auto first = velmor::ui::sourcePreviewWorkers();
    auto second = velmor::ui::sourcePreviewWorkers();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->getNumThreads(), 1);
    // A weak pointer watches the pool without keeping it alive. Comparing addresses would not do,
    // since a new pool may be placed where the old one was.
    const std::weak_ptr<juce::ThreadPool> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (old.expired()) << "the pool goes with its last holder";
    // The accessor must not hand out the expired pool; it builds a new one when no holder is left.
    auto again = velmor::ui::sourcePreviewWorkers();
    EXPECT_NE (again, nullptr);
}

TEST (PanelSupport, LearnOverlayStartsWithoutAController)
{
    // Declared before the overlay, so the control outlives the overlay that points at it.
    juce::Slider control;
    int assigned = 0;
    auto overlay = velmor::ui::makeMidiLearnOverlay (control, nullptr, [&] (velmor::ui::VelmoraMidiLearnOverlay&) { ++assigned; });
    EXPECT_EQ (overlay->target.getComponent(), &control);
    EXPECT_EQ (overlay->assignedController, -2);
    EXPECT_FALSE (overlay->learning);
    EXPECT_TRUE (overlay->parameterId.isEmpty());
    EXPECT_TRUE (overlay->getWantsKeyboardFocus());
    EXPECT_EQ (overlay->getTitle(), "MIDI controller assignment");
}

/** A list model that shows these preset ids, one a row. */
struct ShownPresets
{
    // A preset's place in this vector is its row number.
    std::vector<juce::String> rows;
    int getNumRows() { return (int) rows.size(); }
    // Gives the row from 0, or -1 for a preset that is not shown.
    int indexOfPreset (const juce::String& id) const
    {
        const auto found = std::find (rows.begin(), rows.end(), id);
        return found == rows.end() ? -1 : (int) (found - rows.begin());
    }
};

// Sets just the id of an item and leaves the other fields at their defaults, since the ordering
// under test goes by id.
std::vector<velmor::PresetBrowserItem> presets (std::initializer_list<const char*> ids)
{
    std::vector<velmor::PresetBrowserItem> items;
    for (const auto* id : ids)
        items.push_back ({ .id = id });
    return items;
}

TEST (PanelSupport, ARefreshKeepsTheListsOrderAndPutsNewPresetsLast)
{
    ShownPresets list{ { "pad", "bass", "lead" } };
    // Two entries, at 1 and 4, are unknown to the list; the other three are shown in a different
    // order from the list's rows.
    const auto entries = presets ({ "lead", "new1", "pad", "bass", "new2" });
    struct Case
    {
        size_t entry;
        int key;
    };
    // A shown preset's key is its row, so "lead" at entry 0 gives 2 and "pad" at entry 2 gives 0.
    // A preset without a row gets the row count, 3, which sorts it behind the shown ones. An entry
    // index past the end, such as 9, gets 3 as well.
    for (const auto& c : { Case{ 0, 2 }, Case{ 1, 3 }, Case{ 2, 0 }, Case{ 3, 1 }, Case{ 4, 3 }, Case{ 9, 3 } })
        EXPECT_EQ (velmor::ui::presetListPositionKey (list, entries, c.entry), c.key) << c.entry;
    // Sorting by the keys 2, 3, 0, 1, 3 gives entries 2, 3, 0, then 1 and 4. Those two have equal
    // keys, so the sort has to be stable to keep them in entry order.
    EXPECT_EQ (velmor::ui::orderByPresetListPosition (list, entries), (std::vector<size_t>{ 2, 3, 0, 1, 4 }))
        << "shown presets first in their rows' order, the rest after them in entry order";

    // With no rows no preset has a place, so the entries come back in the order they were given.
    ShownPresets empty;
    EXPECT_EQ (velmor::ui::orderByPresetListPosition (empty, entries), (std::vector<size_t>{ 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (velmor::ui::orderByPresetListPosition (list, {}).empty());
}

TEST (PanelSupport, CapturedMotionOfAGeneratedShapeHasNoPathButItsValues)
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "vectorMotionShapeV86", 1.0f);
    setPlain (processor, "vectorMotionDepthX", 40.0f);
    // Start and end are set to the same value, and the snapshot still keeps them apart: 99 for the
    // start and 100 for the end.
    setPlain (processor, "vectorMotionStart", 100.0f);
    setPlain (processor, "vectorMotionEnd", 100.0f);
    const auto snapshot = velmor::ui::captureVectorMotion (processor);
    EXPECT_EQ (snapshot.shape, 13);
    // The path stays empty for this shape, while the values are still captured.
    EXPECT_EQ (snapshot.path.count, 0);
    EXPECT_FLOAT_EQ (snapshot.values[6], 40.0f) << "vectorMotionDepthX";
    EXPECT_NEAR (snapshot.values[16], 99.0f, 1.0e-3f) << "the start stays a step below the end";
    EXPECT_NEAR (snapshot.values[17], 100.0f, 1.0e-3f);
}
/** A scene record with something other than the starting points' values in
    every field the starting points write. */
velmor::SceneState markedSceneRecord()
{
    velmor::SceneState record;
    // Reset comes first, because it would otherwise wipe the marks set below.
    record.reset();
    auto& setup = record.setup;
    for (auto& entry : setup.customEntries)
        entry = { 58, { 0.9f, 0.8f, 0.7f, 0.6f }, 3, 0 };
    // The tests expect bank 3 and the opposite of these four settings after a successful fill, so
    // a field that was not written shows up.
    setup.bank = 1;
    setup.customRelativeControls = false;
    setup.globalSculpt = false;
    setup.manualCustomPitch = true;
    for (auto& anchors : setup.sceneAnchors)
        anchors.points.fill (0.25f);
    setup.activeAnchors.points.fill (0.25f);
    for (auto& position : setup.scenePosition)
        position = { 0.1f, 0.2f };
    // The tests fill with position 0.7 and 0.4 and depth 0.9, so 0.1, 0.2 and 0.3 cannot be
    // mistaken for written values.
    setup.sceneDepth.fill (0.3f);
    setup.selectedDepth = 0.3f;
    record.vectorX = 0.1f;
    record.vectorY = 0.2f;
    record.vectorAmount = 0.3f;
    return record;
}

// Compares the target, corners, curve and lane of the entries. Exact comparison of the floats is
// right here because the values are expected to be copied, not calculated.
bool sameEntries (const velmor::SceneSetup& a, const velmor::SceneSetup& b)
{
    for (size_t e = 0; e < a.customEntries.size(); ++e)
    {
        const auto &x = a.customEntries[e], &y = b.customEntries[e];
        if (x.target != y.target || x.corners != y.corners || x.curve != y.curve || x.lane != y.lane)
            return false;
    }
    return true;
}

/** Every field the starting points write, compared. */
bool sameSceneFields (const velmor::SceneState& a, const velmor::SceneState& b)
{
    const auto &s = a.setup, &t = b.setup;
    bool anchors = s.activeAnchors.points == t.activeAnchors.points;
    bool positions = true;
    // One index walks both the anchors and the positions, so there must be a position for each set
    // of anchors.
    for (size_t k = 0; k < s.sceneAnchors.size(); ++k)
    {
        anchors = anchors && s.sceneAnchors[k].points == t.sceneAnchors[k].points;
        positions =
            positions && s.scenePosition[k].x == t.scenePosition[k].x && s.scenePosition[k].y == t.scenePosition[k].y;
    }
    // A field that the starting points come to write has to be added here and in
    // markedSceneRecord(), or the test that nothing changes would miss it.
    return sameEntries (s, t) && s.bank == t.bank && s.customRelativeControls == t.customRelativeControls &&
           s.globalSculpt == t.globalSculpt && s.manualCustomPitch == t.manualCustomPitch && anchors && positions &&
           s.sceneDepth == t.sceneDepth && s.selectedDepth == t.selectedDepth && a.vectorX == b.vectorX &&
           a.vectorY == b.vectorY && a.vectorAmount == b.vectorAmount;
}

TEST (PanelSupport, SceneMapsOutsideTheFactoryTableChangeNothing)
{
    // The maps are numbered 1 to 4, so 0 and 5 are the nearest numbers outside on either side,
    // with -1 and 99 further off.
    for (const int factory : { 0, 5, -1, 99 })
    {
        auto record = markedSceneRecord();
        velmor::ui::initSceneFrameFromTable (record, factory, 0.7f, 0.4f, 0.9f);
        // A fresh marked record is the reference, so writing even one of the compared fields fails
        // the check.
        EXPECT_TRUE (sameSceneFields (record, markedSceneRecord())) << factory;
    }
}

TEST (PanelSupport, FactorySceneMapsFillTheCustomSceneFromTheStartUpTable)
{
    const auto& starts = VelmoraAudioProcessor::builtInSceneStarts();
    // Map numbers count from 1 and the table from 0: map 1 is checked against starts[0] and map 4
    // against starts[3].
    for (int factory = 1; factory <= 4; ++factory)
    {
        auto record = markedSceneRecord();
        velmor::ui::initSceneFrameFromTable (record, factory, 0.7f, 0.4f, 0.9f);
        const auto& setup = record.setup;
        EXPECT_TRUE (sameEntries (setup, starts[(size_t) factory - 1])) << factory;
        EXPECT_EQ (setup.bank, 3) << "the custom scene";
        EXPECT_TRUE (setup.customRelativeControls);
        EXPECT_TRUE (setup.globalSculpt);
        EXPECT_FALSE (setup.manualCustomPitch);
        // A default-constructed layout holds the standard corners, which both the custom scene and
        // the active anchors take on.
        const velmor::VectorCornerLayout standard{};
        EXPECT_EQ (setup.sceneAnchors[3].points, standard.points);
        EXPECT_EQ (setup.activeAnchors.points, standard.points);
        EXPECT_EQ (setup.sceneAnchors[0].points, markedSceneRecord().setup.sceneAnchors[0].points)
            << "other scenes keep theirs";
        // The custom scene is bank 3, so its position sits at index 3. The same pair also has to
        // reach vectorX and vectorY, or the record and its scene would disagree.
        EXPECT_FLOAT_EQ (setup.scenePosition[3].x, 0.7f);
        EXPECT_FLOAT_EQ (setup.scenePosition[3].y, 0.4f);
        EXPECT_FLOAT_EQ (setup.scenePosition[1].x, 0.1f) << "other scenes keep their positions";
        EXPECT_FLOAT_EQ (record.vectorX, 0.7f);
        EXPECT_FLOAT_EQ (record.vectorY, 0.4f);
        // The depth is stored in three places, the selected depth, scene 3's depth and
        // vectorAmount, and they have to agree at 0.9.
        EXPECT_FLOAT_EQ (setup.selectedDepth, 0.9f);
        EXPECT_FLOAT_EQ (setup.sceneDepth[3], 0.9f);
        EXPECT_FLOAT_EQ (setup.sceneDepth[2], 0.3f);
        EXPECT_FLOAT_EQ (record.vectorAmount, 0.9f);
    }
    // If the tables were equal, the loop above could not tell whether the right one was used. This
    // compares the first two.
    EXPECT_FALSE (sameEntries (starts[0], starts[1])) << "the four maps differ";
}
} // namespace
