/*
 * Checks the frame around the editor's pages and two services it drives. One group looks controls
 * up by component id and compares bounds, visibility and captions; another feeds drag callbacks
 * straight into the editor to see which descriptions it takes as modulation sources. The recovery
 * tests call saveRecoveryState on files under a scoped root and follow the pending quit, which a
 * save arms and a refusal disarms. The last test clicks undo and redo and expects the processor's
 * loaded impulse to follow the restored state.
 */
#include "EditorTestSupport.h"

#include "fx/rack/VelmoraImportedImpulse.h"
#include "ui/shell/editor/RecoveryState.h"

namespace
{
using velmor::test::EditorFixture;

TEST_F (EditorFixture, ChromeControlsCarryTheirIdsAndSitWhereTheLayoutSays)
{
    openEditor();
    struct Expected
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const Expected expected[] = {
        { "chrome.logo", { 14, 8, 188, 42 } },      { "chrome.oled", { 214, 7, 336, 46 } },
        { "chrome.preset", { 598, 5, 260, 49 } },   { "preset.browse", { 904, 15, 60, 30 } },
        { "preset.save", { 1020, 15, 46, 30 } },    { "history.undo", { 1078, 15, 52, 30 } },
        { "history.redo", { 1136, 15, 52, 30 } },   { "history.compare", { 1194, 15, 64, 30 } },
        { "chrome.options", { 1266, 15, 68, 30 } }, { "chrome.outputMeter", { 1398, 7, 182, 46 } },
        { "chrome.scale", { 1490, 976, 90, 22 } },  { "performance.open", { 452, 976, 238, 22 } },
        { "updates.open", { 20, 976, 152, 22 } },   { "global.latch", { 1140, 976, 86, 22 } },
        { "midi.learn", { 1232, 976, 86, 22 } },    { "midi.clear", { 1324, 976, 86, 22 } },
        { "nav.detail", { 326, 67, 868, 26 } },
    };
    for (const auto& e : expected)
    {
        auto* component = findById (e.id);
        ASSERT_NE (component, nullptr) << e.id;
        // getBounds is relative to the parent, so moving a control into another parent can fail
        // here even if it stays put on screen.
        EXPECT_EQ (component->getBounds(), e.bounds) << e.id;
    }
    auto* selector = findById ("nav.editors");
    ASSERT_NE (selector, nullptr);
    EXPECT_FALSE (selector->isVisible());
}

TEST_F (EditorFixture, UpdatesButtonNamesTheProgramVersion)
{
    openEditor();
    auto* button = findAs<juce::Button> ("updates.open");
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getButtonText().startsWith ("v"));
    EXPECT_TRUE (button->getButtonText().endsWith (" / UPDATES"));
}

TEST_F (EditorFixture, ModulationSourceDragsAreRecognisedByTheirPrefix)
{
    auto& e = openEditor();
    // The callbacks are called directly, with no mouse and a null source component; only the
    // description differs between the cases.
    const auto drag = [&e] (const juce::String& description) { e.dragOperationStarted ({ description, nullptr, {} }); };
    drag ("velmor-mod-source:12");
    EXPECT_TRUE (e.isModulationDragInProgress());
    EXPECT_EQ (e.getDraggedModulationSource(), 12);
    e.dragOperationEnded ({ {}, nullptr, {} });
    EXPECT_FALSE (e.isModulationDragInProgress());

    // The prefix alone starts a drag, while the number is taken only when it is in range. 0 and 49
    // are not, so the 12 from the earlier drag stays, which also shows that ending a drag doesn't
    // reset it.
    for (const auto* outOfRange : { "velmor-mod-source:0", "velmor-mod-source:49" })
    {
        drag (outOfRange);
        EXPECT_TRUE (e.isModulationDragInProgress()) << outOfRange;
        EXPECT_EQ (e.getDraggedModulationSource(), 12) << outOfRange;
        e.dragOperationEnded ({ {}, nullptr, {} });
    }
    drag ("something else");
    EXPECT_FALSE (e.isModulationDragInProgress());
}

TEST_F (EditorFixture, PluginBuildHasNoStandaloneWindowOrTitleStrip)
{
    auto& e = openEditor();
    EXPECT_EQ (e.findStandaloneWindow(), nullptr);
    EXPECT_EQ (findById ("standalone.window.drag"), nullptr);
}

class RecoveryStateTest : public ::testing::Test
{
protected:
    velmor::test::ScopedPreferenceRoot root;
    // Initialised from root, so it has to be declared after it.
    juce::File target = root.getRoot().getChildFile ("Updates/Recovery/Before-update.velmora-state");
    velmor::ui::PendingInstallerQuit pending;
};

TEST_F (RecoveryStateTest, WritesTheWholeBlockAndArmsTheQuit)
{
    const juce::MemoryBlock data ("state block", 11);
    ASSERT_TRUE (velmor::ui::saveRecoveryState (pending, true, data, target, 3));
    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_EQ (read, data);
    EXPECT_TRUE (pending.armed);
    EXPECT_EQ (pending.launchCount, 3);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary left";
}

TEST_F (RecoveryStateTest, RefusesWhenNotAllowedOrEmptyAndKeepsTheOldFile)
{
    ASSERT_TRUE (velmor::ui::saveRecoveryState (pending, true, juce::MemoryBlock ("old", 3), target, 1));
    EXPECT_FALSE (velmor::ui::saveRecoveryState (pending, false, juce::MemoryBlock ("new", 3), target, 2));
    // pending is armed by the first save, so finding it unarmed here shows that a refusal clears
    // it and doesn't just leave it alone.
    EXPECT_FALSE (pending.armed);
    EXPECT_FALSE (velmor::ui::saveRecoveryState (pending, true, {}, target, 2));
    EXPECT_EQ (target.loadFileAsString(), "old");
}

TEST_F (RecoveryStateTest, FailsWhenTheFolderCannotBeMade)
{
    // A plain file where the folder should be.
    const auto blocker = root.getRoot().getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (velmor::ui::saveRecoveryState (
        pending, true, juce::MemoryBlock ("data", 4), blocker.getChildFile ("state"), 1));
    EXPECT_FALSE (pending.armed);
}
} // namespace

namespace
{
using velmor::test::EditorFixture;

// Undo and redo change "FxRackState" under the processor: the buttons bring
// the impulse the slot plays back in line with what the state now names.
TEST_F (EditorFixture, UndoAndRedoButtonsBringTheSlotImpulseBackInLine)
{
    auto* typeCode = processor->getParameterTree().getParameter ("fxSlot1TypeCode");
    typeCode->setValueNotifyingHost (typeCode->convertTo0to1 (33.0f)); // Convolution Reverb
    juce::String error;
    // Two selections give undo an earlier impulse to return to and redo a later one to bring back.
    ASSERT_TRUE (processor->selectImpulseResponse (0, "factory:ir:v1:close-booth", error)) << error;
    ASSERT_TRUE (processor->selectImpulseResponse (0, "factory:ir:v1:live-room", error)) << error;

    openEditor();
    auto* undo = findAs<juce::Button> ("history.undo");
    auto* redo = findAs<juce::Button> ("history.redo");
    ASSERT_NE (undo, nullptr);
    ASSERT_NE (redo, nullptr);

    undo->onClick();
    EXPECT_EQ (processor->describeFxSlotImpulse (0), "Close Booth");
    // The partition count is read from the slot's impulse, so it catches a changed name over old
    // audio data. Integer division gives 14015 / 1024 = 13 here and 43151 / 1024 = 42 after redo.
    // Taking 1 off first matters for exact multiples: 2048 would give 1, not 2.
    EXPECT_EQ (processor->getSlotImpulse (0)->getTailPartitionCount(), (14016 - 1) / 1024);

    redo->onClick();
    EXPECT_EQ (processor->describeFxSlotImpulse (0), "Live Room");
    EXPECT_EQ (processor->getSlotImpulse (0)->getTailPartitionCount(), (43152 - 1) / 1024);
}
} // namespace
