#include "EditorTestSupport.h"

#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/text/PreferenceStore.h"

namespace
{
using velmor::test::EditorFixture;
namespace s = velmor::ui::settings;
namespace prefs = velmor::ui::preferences;

TEST_F (EditorFixture, SkinItemsStoreAndApplyTheSkin)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (90 + 13);
    EXPECT_EQ (e.getCurrentSkin(), 13);
    EXPECT_EQ (s::readSkin (processor->getParameterTree().state), 13);
    closeEditor();
    EXPECT_EQ (openEditor().getCurrentSkin(), 13) << "a new editor restores the stored skin";
}

TEST_F (EditorFixture, VisualFeedbackItemsStoreTheQualityAndReportIt)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (20);
    EXPECT_EQ (e.getVisualQuality(), 0);
    EXPECT_EQ (s::readVisualQuality (processor->getParameterTree().state), 0);
    EXPECT_EQ (e.getStatusText(), "VISUAL FEEDBACK OFF");
    EXPECT_EQ (e.getTimerInterval(), 1000 / s::offFrameRateHz);
    e.handleToolsMenuResult (23);
    EXPECT_EQ (e.getStatusText(), "VISUAL FEEDBACK: ULTRA");
}

TEST_F (EditorFixture, FrameRateItemsStoreTheRateAndRestartTheTimer)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (702); // 30 FPS
    EXPECT_EQ ((int) processor->getParameterTree().state.getProperty (s::visualFps), 30);
    EXPECT_EQ (e.getTimerInterval(), 1000 / 30);
    e.handleToolsMenuResult (700);
    EXPECT_EQ ((int) processor->getParameterTree().state.getProperty (s::visualFps), 0);
}

TEST_F (EditorFixture, TextSizeItemsWriteThePreferenceFile)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (583);
    EXPECT_EQ (prefs::textSizePercentage(), 130);
    EXPECT_EQ (e.getStatusText(), "Text size: 130%");
    const auto file = prefs::preferencesFolder().getChildFile ("text-size.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ ((int) juce::JSON::parse (file)["percentage"], 130);
    e.handleToolsMenuResult (571);
    EXPECT_EQ (prefs::textSizePercentage(), 120);
    e.handleToolsMenuResult (572);
    EXPECT_EQ (prefs::textSizePercentage(), 100);
}

TEST_F (EditorFixture, TextScalingKeepsTheFirstSeenHeight)
{
    auto& e = openEditor();
    auto* name = findAs<juce::TextEditor> ("preset.save.name");
    ASSERT_NE (name, nullptr);
    const auto nominal = name->getFont().getHeight();
    e.handleToolsMenuResult (583);
    EXPECT_NEAR (name->getFont().getHeight(), nominal * 1.3f, 0.01f);
    e.handleToolsMenuResult (580);
    EXPECT_NEAR (name->getFont().getHeight(), nominal, 0.01f);
}

TEST_F (EditorFixture, TooltipItemTogglesTheStoredSwitch)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (34);
    EXPECT_FALSE (s::readFlag (processor->getParameterTree().state, s::tooltipsEnabled, true));
    e.handleToolsMenuResult (34);
    EXPECT_TRUE (s::readFlag (processor->getParameterTree().state, s::tooltipsEnabled, true));
}

TEST_F (EditorFixture, FitItemEntersFitModeAndKeepsTheManualStep)
{
    auto& e = openEditor();
    e.setEditorScale (0.75f);
    e.handleToolsMenuResult (1102);
    EXPECT_TRUE (e.isFitToScreen());
    const auto& state = processor->getParameterTree().state;
    EXPECT_TRUE ((bool) state.getProperty (s::fitToScreen));
    EXPECT_FLOAT_EQ ((float) state.getProperty (s::scale), 0.75f);
}

TEST_F (EditorFixture, MenuResultAfterTheEditorIsGoneDoesNothing)
{
    juce::Component::SafePointer<juce::Component> pointer (&openEditor());
    closeEditor();
    EXPECT_EQ (velmor::ui::editorFromSafePointer (pointer), nullptr);
}

TEST_F (EditorFixture, UnknownIdsChangeNothing)
{
    auto& e = openEditor();
    const auto skin = e.getCurrentSkin();
    for (int id : { 0, 7, 105, 599, 99999 })
        e.handleToolsMenuResult (id);
    EXPECT_EQ (e.getCurrentSkin(), skin);
    EXPECT_EQ (e.getCurrentPage(), 0);
}
} // namespace
