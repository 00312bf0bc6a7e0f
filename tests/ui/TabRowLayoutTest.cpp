// The tab rows of every page (the source, perform, vector and modulation view
// rows, the CHARACTER page's own view buttons and the MODULATION page's view
// buttons) as they lie on screen: at every UI scale, in every way a page can be
// reached, no visible tab overlaps another visible button, and every visible tab
// lies whole inside the editor. A tab drawn over another leaves fragments of the
// lower caption between the upper row's buttons. Screenshots of each page are kept.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/shell/editor/EditorScale.h"

#include <functional>
#include <vector>

namespace
{
constexpr const char* artefacts = "tab-rows";

/** The five scale steps, and fit factors between and beyond them (a 1920 x 1200
    display fits the editor at about 1.13). */
constexpr std::array<float, 9> scales{ 0.75f, 0.9f, 1.0f, 1.25f, 1.5f, 0.6f, 1.13f, 1.19f, 1.37f };

struct NavigationCase
{
    const char* name;
    std::function<void (VelmoraAudioProcessorEditor&)> reach;
};

const std::vector<NavigationCase>& navigationCases()
{
    static const std::vector<NavigationCase> cases{
        { "home", [] (auto& e) { e.showPage (0); } },
        { "homeVector", [] (auto& e) { e.showVectorView (true); } },
        { "tableLibrary", [] (auto& e) { e.showSourceView (1, false); } },
        { "instruments", [] (auto& e) { e.showSourceView (6, false); } },
        { "synth", [] (auto& e) { e.showPage (2); } },
        { "modulation", [] (auto& e) { e.showPage (3); } },
        { "mseg", [] (auto& e) { e.showPage (4); } },
        { "routing", [] (auto& e) { e.showVectorView (false); } },
        { "engineDetails", [] (auto& e) { e.showSourceView (0, false); } },
        { "fmOperators", [] (auto& e) { e.showSourceView (2, false); } },
        { "oscillatorOverview", [] (auto& e) { e.showSourceView (5, false); } },
        { "characterFromSelector", [] (auto& e) { e.showPage (6); } },
        { "characterToneView0",
          [] (auto& e)
          {
              e.showPage (6);
              e.setToneView (0);
          } },
        { "characterToneView1",
          [] (auto& e)
          {
              e.showPage (6);
              e.setToneView (1);
          } },
        { "characterToneView4",
          [] (auto& e)
          {
              e.showPage (6);
              e.setToneView (4);
          } },
        { "fxRack", [] (auto& e) { e.showPage (7); } },
        { "performance", [] (auto& e) { e.showPage (8); } },
        { "arpSeq", [] (auto& e) { e.showPage (9); } },
        { "output", [] (auto& e) { e.showPage (10); } },
        { "filters", [] (auto& e) { e.showFilterFocus (1); } },
        { "unison", [] (auto& e) { e.showSourceView (3, false); } },
        { "sourceSetup", [] (auto& e) { e.showSourceView (4, false); } },
        { "voiceKeyboard", [] (auto& e) { e.showPage (13); } },
    };
    return cases;
}

/** The component id prefixes of the buttons that switch a page's view. */
bool isTab (const juce::Component& c)
{
    const auto id = c.getComponentID();
    for (const auto* prefix :
         { "source.view.", "perform.view.", "vector.view.", "mod.mseg.", "tone.view.", "mod.view." })
        if (id.startsWith (prefix))
            return true;
    return false;
}

struct PlacedButton
{
    juce::String id;
    juce::String text;
    juce::Rectangle<float> bounds; // in the editor's own (scaled) pixels
    bool tab;
};

void collectButtons (juce::Component& c, juce::Component& editor, std::vector<PlacedButton>& out)
{
    if (!velmor::test::isVisibleBelow (c, editor))
        return;
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        out.push_back ({ button->getComponentID(),
                         button->getButtonText(),
                         editor.getLocalArea (button, button->getLocalBounds().toFloat()),
                         isTab (*button) });
    for (auto* child : c.getChildren())
        collectButtons (*child, editor, out);
}

/** Overlap of more than a hair: neighbours that only touch do not count. */
bool overlaps (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    const auto common = a.getIntersection (b);
    return common.getWidth() > 0.01f && common.getHeight() > 0.01f;
}

class TabRowLayoutTest : public velmor::test::EditorFixture, public ::testing::WithParamInterface<size_t>
{
};

TEST_P (TabRowLayoutTest, TabsNeverOverlapOtherButtonsAtAnyScale)
{
    const auto& navigation = navigationCases()[GetParam()];
    auto& e = openEditorOnDesktop();
    for (const auto scale : scales)
    {
        e.applyEditorScale (scale);
        navigation.reach (e);
        ASSERT_NEAR (e.getAppliedScale(), scale, 1.0e-4f) << navigation.name;

        std::vector<PlacedButton> buttons;
        collectButtons (e, e, buttons);
        const auto editorArea = e.getLocalBounds().toFloat().expanded (0.5f);
        int tabs = 0;
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const auto& a = buttons[i];
            if (!a.tab)
                continue;
            ++tabs;
            EXPECT_TRUE (editorArea.contains (a.bounds))
                << navigation.name << " at " << scale << ": " << a.id << " reaches outside the editor";
            for (size_t j = 0; j < buttons.size(); ++j)
            {
                const auto& b = buttons[j];
                if (j == i || (b.tab && j < i))
                    continue;
                EXPECT_FALSE (overlaps (a.bounds, b.bounds))
                    << navigation.name << " at " << scale << ": \"" << a.text << "\" (" << a.id << ") "
                    << a.bounds.toString() << " overlaps \"" << b.text << "\" (" << b.id << ") " << b.bounds.toString();
            }
        }
        juce::ignoreUnused (tabs);
    }
    e.applyEditorScale (1.0f);
    navigation.reach (e);
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), artefacts, navigation.name);
}

INSTANTIATE_TEST_SUITE_P (EveryWayToAPage,
                          TabRowLayoutTest,
                          ::testing::Range<size_t> (0, navigationCases().size()),
                          [] (const auto& info) { return std::string (navigationCases()[info.param].name); });

using velmor::test::EditorFixture;

/** The SOURCES row is the one set of view tabs on the pages it shows on: each of
    its six offered tabs is visible on page 1, 6 and 12, side by side in its order. */
TEST_F (EditorFixture, SourceTabsShowSideBySideOnEverySourcesPage)
{
    auto& e = openEditorOnDesktop();
    static constexpr std::array<const char*, 6> order{ "source.view.engine", "source.view.fm",
                                                       "source.view.unison", "source.view.layers",
                                                       "source.view.table",  "source.view.instruments" };
    for (const int view : { 1, 0, 2, 3, 4, 6 })
    {
        e.showSourceView (view, false);
        float previousRight = -1.0f;
        for (const auto* id : order)
        {
            auto* tab = findById (id);
            ASSERT_NE (tab, nullptr) << id;
            EXPECT_TRUE (velmor::test::isVisibleBelow (*tab, e)) << "view " << view << ": " << id;
            const auto bounds = e.getLocalArea (tab, tab->getLocalBounds().toFloat());
            EXPECT_GT (bounds.getX(), previousRight) << "view " << view << ": " << id;
            previousRight = bounds.getRight();
        }
        auto* overview = findById ("source.view.overview");
        ASSERT_NE (overview, nullptr);
        EXPECT_FALSE (velmor::test::isVisibleBelow (*overview, e)) << "view " << view;
    }
}
} // namespace
