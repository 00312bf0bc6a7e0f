// The source routes in a real window (the FILTERS workspace holds the ROUTING page's rows), as a user meets it: a held note through
// filter 1 at 200 Hz loses its highs; OSC A ROUTE opened with a click sent
// through the window's peer and "Direct" chosen in its menu sends the
// oscillator past the filter, and the highs come back.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/sources/FilterRouteMenu.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int filtersPage = 11; // the source routes live in the FILTERS workspace
constexpr int directItemId = 6;

void clickThroughPeer (juce::Component& window, juce::Point<int> where)
{
    const auto at = where.toFloat();
    velmor::test::sendMouseThroughPeer (window, at, {});
    velmor::test::sendMouseThroughPeer (window, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    velmor::test::sendMouseThroughPeer (window, at, {});
}

void turnMessageLoop (int times)
{
    for (int i = 0; i < times; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** The open menu's window on the desktop, or null. */
juce::Component* openMenuWindow (const juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != &editor && c->isShowing()
                                                && c->getNumChildComponents() >= velmor::ui::numFilterRouteItems)
            return c;
    return nullptr;
}

class RoutingPageSoundTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        turnMessageLoop (2);
        closeEditor();
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::vector<float> render (int numSamples) { return velmor::test::renderMono (*processor, midi, numSamples, blockSize); }

    juce::MidiBuffer midi;
};

TEST_F (RoutingPageSoundTest, DirectPickedInOscARouteMenuBringsTheHighsBack)
{
    // OSC A alone, folded so that it is rich in highs, through filter 1 at 200 Hz.
    for (const auto* id : { "osc2Enabled", "osc3Enabled", "osc4Enabled", "noiseEnabled" })
        setPlain (id, 0.0f);
    setPlain ("osc1Enabled", 1.0f);
    setPlain ("osc1WarpMode", 5.0f);
    setPlain ("osc1WarpAmount", 100.0f);
    setPlain ("subGain", 0.0f);
    setPlain ("filterCutoffHz", 200.0f);
    setPlain ("osc1FilterRoute", 0.0f);
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    auto& e = openEditorOnDesktop();
    e.showPage (filtersPage);
    turnMessageLoop (3);
    auto* menu = dynamic_cast<juce::ComboBox*> (findById ("filter.oscRoute.1"));
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->isShowing());
    ASSERT_EQ (menu->getSelectedId(), 1) << "Filter 1";
    // Sampled in the window: the route menus sit where the FILTERS workspace's table puts them.
    EXPECT_EQ (menu->getBounds(), juce::Rectangle<int> (1180, 408, 174, 26));
    ASSERT_NE (findById ("routing.noiseFilterRoute"), nullptr);
    EXPECT_EQ (findById ("routing.noiseFilterRoute")->getBounds(), juce::Rectangle<int> (1382, 544, 174, 26));

    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    const auto filtered = render (16384);

    clickThroughPeer (e, e.getLocalArea (menu, menu->getLocalBounds()).getCentre());
    juce::Component* window = nullptr;
    for (int i = 0; i < 50 && window == nullptr; ++i)
    {
        turnMessageLoop (1);
        window = openMenuWindow (e);
    }
    ASSERT_NE (window, nullptr) << "the click opens the route menu";
    // The menu opens on the shown item (Filter 1); the keys go to the menu's own
    // window, which takes them whether or not the window manager gave it focus.
    auto* menuPeer = window->getPeer();
    ASSERT_NE (menuPeer, nullptr);
    for (int step = 0; step < directItemId - 1; ++step)
        menuPeer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    menuPeer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    for (int i = 0; i < 50 && menu->getSelectedId() != directItemId; ++i)
        turnMessageLoop (1);
    ASSERT_EQ (menu->getText(), "Direct");
    EXPECT_FLOAT_EQ (processor->getParameterTree().getParameter ("osc1FilterRoute")->convertFrom0to1 (
                         processor->getParameterTree().getParameter ("osc1FilterRoute")->getValue()),
                     3.0f);

    render (4096); // let the route change settle
    const auto direct16k = render (16384);
    const auto before = velmor::test::energyAbove3k (filtered, sampleRate);
    const auto after = velmor::test::energyAbove3k (direct16k, sampleRate);
    ASSERT_GT (after, 0.0) << "OSC A sounds above 3 kHz when it is sent past the filter";
    EXPECT_GT (velmor::test::decibels (after / juce::jmax (before, 1.0e-12)), 20.0)
        << "before " << before << " after " << after;

    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "routing-page", "osc-a-direct");
}
} // namespace
