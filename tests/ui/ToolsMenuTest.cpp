/*
 * Drives the editor through the item ids of its tools menu and checks what they change. Tests open
 * an editor from the fixture, pass an id straight to handleToolsMenuResult without showing a menu,
 * then read the effect back from the editor, from the processor's state or from a file in the
 * preferences folder. Others build the menu and inspect its items, with findSubMenu locating a
 * nested menu by its text. The processor outlives a closed editor, but a reference from openEditor
 * does not, so an editor needed after closeEditor must be opened anew.
 */
#include "EditorTestSupport.h"

#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"

namespace
{
using velmor::test::EditorFixture;
namespace s = velmor::ui::settings;
namespace prefs = velmor::ui::preferences;

TEST_F (EditorFixture, SkinItemsStoreAndApplyTheSkin)
{
    auto& e = openEditor();
    // Skin ids start at 90, so this id, 103, selects skin 13.
    e.handleToolsMenuResult (90 + 13);
    EXPECT_EQ (e.getCurrentSkin(), 13);
    EXPECT_EQ (processor->getUiSkin(), 13);
    // The reference e must not be used from here on. The next editor can know the skin only from
    // what outlived this one.
    closeEditor();
    EXPECT_EQ (openEditor().getCurrentSkin(), 13) << "a new editor restores the stored skin";
}

TEST_F (EditorFixture, VisualFeedbackItemsStoreTheQualityAndReportIt)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (20);
    EXPECT_EQ (e.getVisualQuality(), 0);
    EXPECT_EQ (processor->getUiVisualQuality(), 0);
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
    // The timer takes whole milliseconds, so the division is an integer one: 30 frames a second
    // gives 33 ms.
    EXPECT_EQ (e.getTimerInterval(), 1000 / 30);
    e.handleToolsMenuResult (700);
    EXPECT_EQ ((int) processor->getParameterTree().state.getProperty (s::visualFps), 0);
}

TEST_F (EditorFixture, TextSizeItemsWriteThePreferenceFile)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (583);
    EXPECT_EQ (velmor::ui::textSizePercentage(), 130);
    EXPECT_EQ (e.getStatusText(), "Text size: 130%");
    const auto file = prefs::preferencesFolder().getChildFile ("text-size.json");
    // Asserted, because the parse below has nothing to read without the file. The percentage is
    // read from disk, so a change kept only in memory would not pass.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ ((int) juce::JSON::parse (file)["percentage"], 130);
    e.handleToolsMenuResult (571);
    EXPECT_EQ (velmor::ui::textSizePercentage(), 120);
    e.handleToolsMenuResult (572);
    EXPECT_EQ (velmor::ui::textSizePercentage(), 100);
}

TEST_F (EditorFixture, TextScalingKeepsTheFirstSeenHeight)
{
    auto& e = openEditor();
    auto* name = findAs<juce::TextEditor> ("preset.save.name");
    ASSERT_NE (name, nullptr);
    // Taken before the first scaling. Each size has to be worked out from this height: scaling the
    // current height instead would leave the field at 1.3 times nominal after the return to 100
    // percent.
    const auto nominal = name->getFont().getHeight();
    e.handleToolsMenuResult (583);
    EXPECT_NEAR (name->getFont().getHeight(), nominal * 1.3f, 0.01f);
    e.handleToolsMenuResult (580);
    EXPECT_NEAR (name->getFont().getHeight(), nominal, 0.01f);
}

TEST_F (EditorFixture, TooltipItemTogglesTheStoredSwitch)
{
    auto& e = openEditor();
    // One id serves both directions, so sending it twice must bring the switch back to on.
    e.handleToolsMenuResult (34);
    EXPECT_FALSE (s::readFlag (processor->getParameterTree().state, s::tooltipsEnabled, true));
    e.handleToolsMenuResult (34);
    EXPECT_TRUE (s::readFlag (processor->getParameterTree().state, s::tooltipsEnabled, true));
}

TEST_F (EditorFixture, FitItemEntersFitModeAndKeepsTheManualStep)
{
    auto& e = openEditor();
    // A manual step other than full size is set first, so the last check can show that fit mode
    // does not overwrite it.
    e.setEditorScale (0.75f);
    e.handleToolsMenuResult (1102);
    EXPECT_TRUE (e.isFitToScreen());
    const auto& state = processor->getParameterTree().state;
    EXPECT_TRUE ((bool) state.getProperty (s::fitToScreen));
    EXPECT_FLOAT_EQ ((float) state.getProperty (s::scale), 0.75f);
}

TEST_F (EditorFixture, MenuResultAfterTheEditorIsGoneDoesNothing)
{
    // A SafePointer turns null when its component is deleted. An asynchronous menu can deliver its
    // result after the editor has closed, so the callback has to get null here and not a dangling
    // editor.
    juce::Component::SafePointer<juce::Component> pointer (&openEditor());
    closeEditor();
    EXPECT_EQ (velmor::ui::editorFromSafePointer (pointer), nullptr);
}

TEST_F (EditorFixture, UnknownIdsChangeNothing)
{
    auto& e = openEditor();
    const auto skin = e.getCurrentSkin();
    // 0 is what a JUCE menu returns when it is dismissed, 105 is 90 + 15 and so one past the last
    // skin, and 599 lies just below the first locale id, 600.
    for (int id : { 0, 7, 105, 599, 99999 })
        e.handleToolsMenuResult (id);
    EXPECT_EQ (e.getCurrentSkin(), skin);
    EXPECT_EQ (e.getCurrentPage(), 0);
}
} // namespace

namespace
{
using velmor::test::EditorFixture;

TEST_F (EditorFixture, EngineQualityItemsSetTheOverride)
{
    auto& e = openEditor();
    e.handleToolsMenuResult (43);
    // The override is a number, not the menu id: 43 stores 2, and 40 stores -1, which leaves the
    // choice to the preset.
    EXPECT_EQ (processor->getEngineQualityOverride(), 2);
    EXPECT_EQ (e.getStatusText(), "QUALITY OVERRIDE: HIGH 4x");
    e.handleToolsMenuResult (40);
    EXPECT_EQ (processor->getEngineQualityOverride(), -1);
    EXPECT_EQ (e.getStatusText(), "QUALITY: FOLLOW PRESET");
}

TEST_F (EditorFixture, VectorAtmosphereItemsFlipTheirBit)
{
    auto& e = openEditor();
    const auto before = processor->getUiVectorAtmosphere();
    e.handleToolsMenuResult (31);
    // The item flips the bit of value 2 and leaves the others alone. Comparing with the earlier
    // value makes the test independent of the starting state.
    EXPECT_EQ (processor->getUiVectorAtmosphere(), before ^ 2);
    e.handleToolsMenuResult (31);
    EXPECT_EQ (processor->getUiVectorAtmosphere(), before);
}

TEST_F (EditorFixture, TitleBarToggleWritesItsPreferenceFile)
{
    auto& e = openEditor();
    const auto file = velmor::ui::preferences::preferencesFolder().getChildFile ("standalone-title-bar.txt");
    EXPECT_FALSE (e.isTitleBarShown());
    e.toggleStandaloneTitleBar();
    // The word is the whole content of the file, so even a trailing line break would fail the
    // comparison.
    EXPECT_EQ (file.loadFileAsString(), "shown");
    e.toggleStandaloneTitleBar();
    EXPECT_EQ (file.loadFileAsString(), "hidden");
}

TEST_F (EditorFixture, TooltipsOffSilencesValueBubblesOnlyWhereAsked)
{
    auto& e = openEditor();
    // The cast gives null both for a missing component and for one that is not a slider; the
    // assertion below covers either case.
    auto* knob = dynamic_cast<juce::Slider*> (
        velmor::test::findComponentById (*e.getPageComponent (2), "detail.synth.control.0"));
    auto* plain = dynamic_cast<juce::Slider*> (
        velmor::test::findComponentById (*e.getPageComponent (2), "detail.synth.control.1"));
    ASSERT_TRUE (knob != nullptr && plain != nullptr);
    // Marks just one of the two sliders, and does so before the item is used, so the other can
    // show that unmarked sliders are left alone.
    knob->getProperties().set ("velmorDragValuePopup", true);
    e.handleToolsMenuResult (34);
    EXPECT_FALSE ((bool) knob->getProperties()["velmorValuePopupEnabled"]);
    // An absent property also reads as false, so absence has to be checked with contains.
    EXPECT_FALSE (plain->getProperties().contains ("velmorValuePopupEnabled"));
    e.handleToolsMenuResult (34);
    EXPECT_TRUE ((bool) knob->getProperties()["velmorValuePopupEnabled"]);
}

/** The submenu of a menu with this text, or null. */
const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    // Searches depth first, testing an item's own text before the items inside it. The result
    // points into the menu, which owns its submenus, so it is valid only while that menu lives.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        if (item.subMenu == nullptr)
            continue;
        // Items without a submenu were skipped above, so a plain item with the same text cannot
        // match.
        if (item.text == text)
            return item.subMenu.get();
        if (const auto* found = findSubMenu (*item.subMenu, text))
            return found;
    }
    return nullptr;
}

TEST_F (EditorFixture, LanguageMenuListsTheSystemChoiceAndEveryLocaleInCatalogueOrder)
{
    auto& e = openEditor();
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("sv", false));
    // Kept in a local variable because languages and items point into it.
    const auto menu = e.buildToolsMenu();
    // The heading is looked up in English although the language is Swedish, so the built menu has
    // to carry it untranslated.
    const auto* languages = findSubMenu (menu, "Language");
    ASSERT_NE (languages, nullptr);

    std::vector<const juce::PopupMenu::Item*> items;
    for (juce::PopupMenu::MenuItemIterator it (*languages); it.next();)
        if (!it.getItem().isSeparator)
            items.push_back (&it.getItem());
    const auto& locales = velmor::ui::getLocaleCatalogue().locales;
    // The extra entry is the system choice. Asserted, because the loop reads items[j + 1] for each
    // locale.
    ASSERT_EQ (items.size(), locales.size() + 1);
    EXPECT_EQ (items[0]->itemID, 590);
    EXPECT_EQ (items[0]->text, "Use system language");
    EXPECT_FALSE (items[0]->isTicked);
    for (size_t j = 0; j < locales.size(); ++j)
    {
        EXPECT_EQ (items[j + 1]->itemID, 600 + (int) j);
        EXPECT_EQ (items[j + 1]->text, locales[j].name);
        // Checked for each locale, so a second tick fails as surely as a missing one.
        EXPECT_EQ (items[j + 1]->isTicked, locales[j].code == "sv") << locales[j].code;
    }
}

TEST_F (EditorFixture, LanguageItemsSwitchAndSaveTheLanguage)
{
    auto& e = openEditor();
    const auto& locales = velmor::ui::getLocaleCatalogue().locales;
    const auto before = velmor::ui::languageRevision();
    // Locale ids are 600 plus the index in the catalogue. With ten locales this would be 609, the
    // last one, and the later id without the - 1 would be 610, one past the end.
    e.handleToolsMenuResult (600 + (int) locales.size() - 1);
    EXPECT_EQ (velmor::ui::currentLanguageCode(), locales.back().code);
    EXPECT_GT (velmor::ui::languageRevision(), before);
    EXPECT_EQ (e.getStatusText(), "Language changed");
    const auto file = prefs::preferencesFolder().getChildFile ("language.json");
    EXPECT_EQ (juce::JSON::parse (file)["language"].toString(), locales.back().code);

    e.handleToolsMenuResult (600 + (int) locales.size());
    EXPECT_EQ (velmor::ui::currentLanguageCode(), locales.back().code) << "an id past the locales does nothing";
    e.handleToolsMenuResult (590);
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "system");
}

TEST_F (EditorFixture, HelpItemReadsPolishOnlyUnderPolish)
{
    auto& e = openEditor();
    const auto helpText = [&e]
    {
        // Built anew on each call so that it reflects the language just set. The text is returned
        // by value, because the menu is gone once the lambda returns.
        const auto menu = e.buildToolsMenu();
        for (juce::PopupMenu::MenuItemIterator it (*findSubMenu (menu, "Help and updates")); it.next();)
            if (it.getItem().itemID == 83)
                return it.getItem().text;
        return juce::String();
    };
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("pl", false));
    EXPECT_EQ (helpText(), "Pomoc / diagnostyka");
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("de", false));
    EXPECT_EQ (helpText(), "Help / diagnostics");
}

TEST_F (EditorFixture, OpenEditorRelocalisesWhenAnotherChangesTheLanguage)
{
    // The timer's refresh of shared state runs while the editor is on screen.
    auto& e = openEditorOnDesktop();
    auto* browse = findAs<juce::Button> ("preset.browse");
    ASSERT_NE (browse, nullptr);
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("it", false)); // as another editor of the process would
    // Called directly, so the test does not have to wait for the timer.
    e.timerCallback();
    EXPECT_EQ (browse->getTitle(), velmor::ui::translateText ("BROWSE"));
    // Without this check, an untranslated title would pass as well if translateText gave back its
    // input.
    EXPECT_NE (browse->getTitle(), "BROWSE");
}
} // namespace
