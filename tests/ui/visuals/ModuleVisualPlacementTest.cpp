// Where the layout pass puts the module visuals of the SYNTH, CHARACTER and
// MODULATION pages, sampled by slot on the editor and read in page coordinates
// (the MODULATION visuals sit in the page's view containers), and which of them
// the pass shows.

#include "../EditorTestSupport.h"

#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
using R = juce::Rectangle<int>;
using velmor::test::EditorFixture;
constexpr int synthPage = 2, modulationPage = 3, routingPage = 5, characterPage = 6;
constexpr int lfoView = 0, envelopeView = 1;

struct VisualPlace
{
    const char* name;
    int page;
    int view;    // the MODULATION view, or the CHARACTER tone view; -1 none
    int lfoPage; // the MODULATION page's LFO page
    int slot;
    R bounds;
};

class ModuleVisualPlacement : public EditorFixture, public ::testing::WithParamInterface<VisualPlace>
{
};

TEST_P (ModuleVisualPlacement, SitsAtItsPagesRectangleAndShows)
{
    const auto c = GetParam();
    auto& e = openEditor();
    processor->getParameterTree().state.setProperty ("uiLfoPage", c.lfoPage, nullptr);
    e.showPage (c.page);
    if (c.page == modulationPage)
        e.showModulationView (c.view);
    else if (c.page == characterPage)
        e.setToneView (c.view);
    e.resized();

    auto* page = e.getPageComponent (c.page);
    auto* visual = e.getModuleVisual (c.slot);
    ASSERT_NE (page, nullptr);
    ASSERT_NE (visual, nullptr) << c.name;
    ASSERT_TRUE (page->isParentOf (visual)) << c.name;
    EXPECT_EQ (page->getLocalArea (visual->getParentComponent(), visual->getBounds()), c.bounds) << c.name;
    EXPECT_TRUE (velmor::test::isVisibleBelow (*visual, *page)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    SoundPages,
    ModuleVisualPlacement,
    ::testing::Values (VisualPlace{ "synthEnvelope", synthPage, -1, 0, 15, { 34, 574, 282, 172 } },
                       // The warp shapes of OSC A to D step by 380; the unison picture sits in its own cell.
                       VisualPlace{ "warpA", characterPage, 0, 0, 3, { 182, 482, 190, 145 } },
                       VisualPlace{ "warpB", characterPage, 0, 0, 4, { 562, 482, 190, 145 } },
                       VisualPlace{ "warpD", characterPage, 0, 0, 6, { 1322, 482, 190, 145 } },
                       VisualPlace{ "unison", characterPage, 0, 0, 7, { 1128, 720, 420, 115 } },
                       // LFO pictures: right column for odd LFOs, lower row for the third and fourth of a page.
                       VisualPlace{ "lfo1", modulationPage, lfoView, 0, 10, { 34, 154, 310, 182 } },
                       VisualPlace{ "lfo2", modulationPage, lfoView, 0, 11, { 824, 154, 310, 182 } },
                       VisualPlace{ "lfo3", modulationPage, lfoView, 0, 12, { 34, 524, 310, 182 } },
                       VisualPlace{ "lfo4", modulationPage, lfoView, 0, 13, { 824, 524, 310, 182 } },
                       VisualPlace{ "lfo5", modulationPage, lfoView, 1, 20, { 34, 154, 310, 182 } },
                       VisualPlace{ "lfo8", modulationPage, lfoView, 1, 23, { 824, 524, 310, 182 } },
                       // Envelope pictures: 14 in from the panel's left, 44 down, 28 narrower, 132 high.
                       VisualPlace{ "env1Amp", modulationPage, envelopeView, 0, 19, { 34, 154, 742, 132 } },
                       VisualPlace{ "env2", modulationPage, envelopeView, 0, 16, { 824, 154, 742, 132 } },
                       VisualPlace{ "env3", modulationPage, envelopeView, 0, 17, { 34, 554, 742, 132 } },
                       VisualPlace{ "env4", modulationPage, envelopeView, 0, 18, { 824, 554, 742, 132 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorFixture, VisualsOutsideTheShownViewStayHidden)
{
    auto& e = openEditor();
    const auto shown = [&] (int page, int slot)
    { return velmor::test::isVisibleBelow (*e.getModuleVisual (slot), *e.getPageComponent (page)); };

    e.showPage (characterPage);
    e.setToneView (3);
    e.resized();
    for (int slot = 3; slot <= 7; ++slot)
        EXPECT_FALSE (shown (characterPage, slot)) << "CHARACTER shows its pictures in tone view 0 only: " << slot;

    e.showPage (modulationPage);
    e.showModulationView (lfoView);
    e.resized();
    for (int slot = 20; slot <= 23; ++slot)
        EXPECT_FALSE (shown (modulationPage, slot)) << "LFO 5 to 8 wait for their LFO page: " << slot;

    // Both vector pictures of the ROUTING page are hidden on every pass, and the
    // signal flow gives way to the vector-motion workspace.
    e.showPage (routingPage);
    e.resized();
    for (int slot = 0; slot <= 2; ++slot)
        EXPECT_FALSE (shown (routingPage, slot)) << slot;
}
} // namespace
