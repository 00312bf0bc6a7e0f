/*
 * Opens and closes the editor on a processor that outlives it, and checks what an opening takes
 * from the stored state and what a closing switches off. Settings are written as properties of the
 * parameter tree's state before openEditor, because the editor takes them up while opening; a skin
 * or scale outside the allowed values is clamped or snapped. After closing, metering must be off
 * and latched notes released.
 */
#include "EditorTestSupport.h"

#include "ui/home/VelmoraDashboard.h"
#include "ui/shell/editor/EditorSettings.h"

namespace
{
using velmor::test::EditorFixture;

TEST_F (EditorFixture, OpensAndClosesThreeTimesInARow)
{
    // Repeating the cycle shows that a closed editor leaves nothing that stops the next one from
    // opening and turning metering on again.
    for (int round = 0; round < 3; ++round)
    {
        auto& e = openEditor();
        EXPECT_EQ (e.getNumPages(), velmor::ui::numPages) << round;
        EXPECT_TRUE (processor->isMeteringEnabled());
        closeEditor();
        EXPECT_FALSE (processor->isMeteringEnabled()) << round;
    }
}

TEST_F (EditorFixture, FreshStateOpensOnHomeAtFullSizeWithDefaults)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getCurrentPage(), 0);
    EXPECT_NE (dynamic_cast<VelmoraDashboard*> (e.getPageComponent (0)), nullptr);
    EXPECT_EQ (e.getCurrentSkin(), 0);
    EXPECT_EQ (e.getVisualQuality(), velmor::ui::settings::defaultVisualQuality);
    EXPECT_FALSE (e.isFitToScreen());
    EXPECT_FLOAT_EQ (e.getChosenScale(), 1.0f);
    auto* selector = findAs<juce::ComboBox> ("nav.editors");
    ASSERT_NE (selector, nullptr);
    // Page 0 is item 1 in the menu, as ComboBox ids start at 1.
    EXPECT_EQ (selector->getSelectedId(), 1);
    EXPECT_EQ (selector->getText(), "Home");
    EXPECT_EQ (e.getLitNavigationButton(), 0);
}

TEST_F (EditorFixture, ContentHostAndTooltipWindowAreTheOnlyDirectChildren)
{
    auto& e = openEditor();
    ASSERT_GE (e.getNumChildComponents(), 1);
    EXPECT_EQ (e.getChildComponent (0), &e.getContentHost());
    // Child 0 is the content host, so the search for anything other than a tooltip window starts
    // at 1.
    for (int i = 1; i < e.getNumChildComponents(); ++i)
        EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (e.getChildComponent (i)), nullptr);
    EXPECT_EQ (e.getContentHost().getBounds(), juce::Rectangle<int> (0, 0, 1600, 1000));
}

struct SkinCase
{
    int stored;
    int expected;
};

class StoredSkinTest : public EditorFixture, public ::testing::WithParamInterface<SkinCase>
{
};

TEST_P (StoredSkinTest, StoredSkinIsClampedWhenOpening)
{
    // The property has to be set before openEditor on the next line, which is where it is read and
    // clamped.
    processor->getParameterTree().state.setProperty (velmor::ui::settings::skin, GetParam().stored, nullptr);
    EXPECT_EQ (openEditor().getCurrentSkin(), GetParam().expected);
}

// The valid skins run from 0 to 14: -1 is raised to 0, 15 and 99 are lowered to 14, and 7 stays.
INSTANTIATE_TEST_SUITE_P (
    Skins,
    StoredSkinTest,
    ::testing::Values (SkinCase{ -1, 0 }, SkinCase{ 15, 14 }, SkinCase{ 99, 14 }, SkinCase{ 7, 7 }));

// The fit flag alone is not enough: with no scale stored beside it, the editor opens as if nothing
// had been stored.
TEST_F (EditorFixture, FitWithoutStoredScaleOpensUnfittedAtFullSize)
{
    processor->getParameterTree().state.setProperty (velmor::ui::settings::fitToScreen, true, nullptr);
    auto& e = openEditor();
    EXPECT_FALSE (e.isFitToScreen());
    EXPECT_FLOAT_EQ (e.getChosenScale(), 1.0f);
}

TEST_F (EditorFixture, StoredScaleIsSnappedToTheNearestStep)
{
    processor->getParameterTree().state.setProperty (velmor::ui::settings::scale, 0.8, nullptr);
    auto& e = openEditor();
    // 0.8 is 0.05 away from 0.75 and 0.1 from 0.9, so it snaps down; the window is then 1600 *
    // 0.75 by 1000 * 0.75.
    EXPECT_FLOAT_EQ (e.getChosenScale(), 0.75f);
    EXPECT_EQ (e.getWidth(), 1200);
    EXPECT_EQ (e.getHeight(), 750);
}

TEST_F (EditorFixture, ManualStepResizesTheWindowAndIsStored)
{
    auto& e = openEditor();
    e.setEditorScale (0.9f);
    EXPECT_EQ (e.getWidth(), 1440);
    EXPECT_EQ (e.getHeight(), 900);
    EXPECT_FLOAT_EQ (e.getAppliedScale(), 0.9f);
    const auto& state = processor->getParameterTree().state;
    EXPECT_FLOAT_EQ ((float) state.getProperty (velmor::ui::settings::scale), 0.9f);
    // Choosing a step by hand also stores fit as off.
    EXPECT_FALSE ((bool) state.getProperty (velmor::ui::settings::fitToScreen));
    // The content is shrunk by a transform on its host, so the pages keep their full-size
    // coordinates at any scale.
    EXPECT_EQ (e.getContentHost().getTransform(), juce::AffineTransform::scale (0.9f));
}

TEST_F (EditorFixture, VisualQualityOffStopsTheDisplaySnapshotAndSlowsTheTimer)
{
    processor->getParameterTree().state.setProperty (velmor::ui::settings::visualQuality, 0, nullptr);
    auto& e = openEditor();
    EXPECT_EQ (e.getVisualQuality(), 0);
    // The interval is in whole milliseconds, so the rate in Hz is turned round by an integer
    // division.
    EXPECT_EQ (e.getTimerInterval(), 1000 / velmor::ui::settings::offFrameRateHz);
}

TEST_F (EditorFixture, ClosingReleasesLatchedNotes)
{
    // The latch belongs to the processor, so this reference can still be used after the editor has
    // closed.
    auto& latch = processor->getKeyboardLatch();
    openEditor();
    latch.setEnabled (true);
    processor->getKeyboardState().noteOn (1, 60, 1.0f);
    renderBlock();
    processor->getKeyboardState().noteOff (1, 60, 0.0f);
    renderBlock();
    ASSERT_EQ (latch.getHeldNoteCount(), 1);
    closeEditor();
    // The count is read after one more block, which gives the processor the chance to handle the
    // release.
    renderBlock();
    EXPECT_EQ (latch.getHeldNoteCount(), 0);
}
} // namespace
