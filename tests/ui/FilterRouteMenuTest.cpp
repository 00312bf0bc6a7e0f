// A source's route menu: what each pick writes into the source's three route
// parameters (and what filters 3 and 4 taking the main sum refuses), which item
// stored values show, broken values from a restored state included, and the
// undo step a pick makes.

#include "ui/sources/FilterRouteMenu.h"
#include "EditorTestSupport.h"

#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using velmor::ui::FilterRouteWrite;

// One row gives a picked item, whether filters 3 and 4 take the main sum, and the three values to
// write. A value of -1 means that the parameter is left alone.
struct WriteCase
{
    int itemId;
    bool mainSum;
    int filterRoute, sourceFilter, bothFilters34;
};

class RouteWrite : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P (RouteWrite, WritesTheSourcesRouteParameters)
{
    // Only the mapping from item to values is tested here, with no processor involved. The
    // RouteMenu tests below check that the values reach the parameters.
    const auto c = GetParam();
    const auto write = velmor::ui::filterRouteWriteFor (c.itemId, c.mainSum);
    EXPECT_EQ (write.filterRoute, c.filterRoute);
    EXPECT_EQ (write.sourceFilter, c.sourceFilter);
    EXPECT_EQ (write.bothFilters34, c.bothFilters34);
}

// Items 1, 2, 5 and 6 also write zeros to the other two parameters, because those outrank the main
// route when the menu is shown. If a stored source filter of 2 survived a pick of item 1, the menu
// would go on showing item 4.
INSTANTIATE_TEST_SUITE_P (
    EveryItem,
    RouteWrite,
    ::testing::Values (WriteCase{ 1, false, 0, 0, 0 },
                       WriteCase{ 2, false, 1, 0, 0 },
                       WriteCase{ 3, false, -1, 1, 0 },
                       WriteCase{ 4, false, -1, 2, 0 },
                       WriteCase{ 5, false, 2, 0, 0 },
                       WriteCase{ 6, false, 3, 0, 0 },
                       WriteCase{ 7, false, -1, -1, 1 },
                       // Filters 3 and 4 on the main sum: only FilterRoute is written, their items are refused.
                       WriteCase{ 1, true, 0, -1, -1 },
                       WriteCase{ 5, true, 2, -1, -1 },
                       WriteCase{ 6, true, 3, -1, -1 },
                       WriteCase{ 3, true, -1, -1, -1 },
                       WriteCase{ 7, true, -1, -1, -1 },
                       // Ids outside the menu.
                       WriteCase{ 0, false, -1, -1, -1 },
                       WriteCase{ 8, false, -1, -1, -1 },
                       WriteCase{ -2, true, -1, -1, -1 }));

TEST (RouteShown, StoredValuesShowTheirItemAndBrokenOnesAValidOne)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float route, sourceFilter, both34;
        bool mainSum;
        int item;
    };
    // Off the main sum, the both-filters flag outranks the source filter, which outranks the
    // route: 0, 2, 1 shows item 7. Out-of-range values are held to the nearest valid one, so route
    // 7 acts as 3 and shows item 6, and source filter 9 acts as 2 and shows item 4. NaN acts as 0.
    for (const auto c : { Case{ 0, 0, 0, false, 1 },
                          Case{ 1, 0, 0, false, 2 },
                          Case{ 2, 0, 0, false, 5 },
                          Case{ 3, 0, 0, false, 6 },
                          Case{ 0, 1, 0, false, 3 },
                          Case{ 0, 2, 0, false, 4 },
                          Case{ 0, 2, 1, false, 7 },
                          Case{ 3, 2, 1, true, 6 } /* the main sum shows FilterRoute */,
                          Case{ 7, 0, 0, false, 6 },
                          Case{ -4, 0, 0, false, 1 },
                          Case{ nan, nan, nan, false, 1 },
                          Case{ inf, 9, 0, false, 4 },
                          Case{ nan, 0, 0, true, 1 } })
    {
        const auto item = velmor::ui::filterRouteItemFor (c.route, c.sourceFilter, c.both34, c.mainSum);
        EXPECT_EQ (item, c.item) << c.route << " " << c.sourceFilter << " " << c.both34 << " " << c.mainSum;
    }
}

class RouteMenu : public ::testing::Test
{
protected:
    void SetUp() override { velmor::ui::bindFilterInput (processor, menu, "osc1"); }

    int plain (const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        // The stored value is normalised, so it is converted back and rounded to absorb float
        // error. An unknown id gives -1, which matches none of the values the tests expect.
        return p != nullptr ? juce::roundToInt (p->convertFrom0to1 (p->getValue())) : -1;
    }
    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Members are built in this order and destroyed in reverse. JUCE is thus running before the
    // processor and the menu exist, and the menu goes before the processor it is bound to.
    juce::ScopedJuceInitialiser_GUI gui;
    VelmoraAudioProcessor processor;
    juce::ComboBox menu;
};

TEST_F (RouteMenu, OffersSevenItemsAndAPickIsOneNamedUndoStep)
{
    ASSERT_EQ (menu.getNumItems(), 7);
    // getItemText takes a position counted from 0, not an id: position 5 is the item with id 6,
    // picked below.
    EXPECT_EQ (menu.getItemText (5), "Direct");
    auto& undo = processor.getUndoManager();
    // The history is emptied so that the undo calls at the end can only take back the two picks
    // made here.
    undo.clearUndoHistory();
    const auto before = plain ("osc1FilterRoute");

    // Synchronous notification runs the menu's listeners before the call returns, so the
    // parameters can be read on the next line.
    menu.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (plain ("osc1FilterRoute"), 3);
    EXPECT_EQ (undo.getUndoDescription(), "Route source to filters");

    menu.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (plain ("osc1SourceFilter"), 2);
    EXPECT_EQ (plain ("osc1BothFilters34"), 0);
    EXPECT_EQ (plain ("osc1FilterRoute"), 3) << "a filter 3 / 4 pick keeps the main route";

    // This pick wrote two parameters, and one undo takes it back. The second undo then reverts the
    // earlier pick, which shows that the two were not merged into one step.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (plain ("osc1SourceFilter"), 0);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (plain ("osc1FilterRoute"), before);
}

TEST_F (RouteMenu, FiltersThreeAndFourOnTheMainSumRefuseTheirItems)
{
    setPlain ("filter34Input", 1.0f);
    // The menu is synced by hand after the parameter changes, so its enabled items match the new
    // input before they are checked.
    velmor::ui::syncFilterRouteCombo (processor, menu, "osc1");
    for (const int id : { 3, 4, 7 })
        EXPECT_FALSE (menu.isItemEnabled (id)) << id;
    EXPECT_TRUE (menu.isItemEnabled (6));
    const auto shown = menu.getSelectedId();
    // Disabling an item stops the user from choosing it, but setSelectedId still selects it. The
    // refusal must therefore also hold in the code that handles the pick.
    menu.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (plain ("osc1BothFilters34"), 0) << "nothing is written";
    EXPECT_EQ (menu.getSelectedId(), shown) << "the menu goes back to the route";
}

TEST_F (RouteMenu, ABrokenRestoredRouteShowsAValidItem)
{
    auto state = processor.getParameterTree().copyState();
    // A ValueTree is a handle to shared data, so setting a property through the by-value loop
    // variable changes the copied state itself.
    for (auto param : state)
        if (param.getProperty ("id").toString() == "osc1FilterRoute")
            param.setProperty ("value", "nan", nullptr);
        else if (param.getProperty ("id").toString() == "osc1SourceFilter")
            param.setProperty ("value", 7, nullptr);
    processor.getParameterTree().replaceState (state);
    velmor::ui::syncFilterRouteCombo (processor, menu, "osc1");
    // Only the range is checked: 1 to 7 are the menu's ids, and 0 would mean that nothing is
    // selected.
    EXPECT_GE (menu.getSelectedId(), 1);
    EXPECT_LE (menu.getSelectedId(), 7);
}
} // namespace

namespace
{
using velmor::test::energyAbove3k;

/** A held note of the noise source alone through filter 1 at 200 Hz: choosing
    "Direct" in the noise source's route menu sends it past the filter, and the
    highs come back. */
TEST (RouteMenuSound, DirectBringsTheHighsBack)
{
    // Declared first so that JUCE is running before the processor and the combo box are built and
    // until both are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    VelmoraAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const auto setPlain = [&tree] (const char* id, float value)
    {
        auto* p = tree.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    for (const auto* id : { "osc1Enabled", "osc2Enabled", "osc3Enabled", "osc4Enabled" })
        setPlain (id, 0.0f);
    setPlain ("noiseEnabled", 1.0f);
    setPlain ("noiseGain", 0.0f);
    setPlain ("filterCutoffHz", 200.0f);
    setPlain ("noiseFilterRoute", 0.0f);
    // The channel layout, no inputs and two outputs, is set before prepareToPlay so that the
    // processor prepares for the layout it will render.
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::ComboBox menu;
    // The menu is bound after the route parameter is set, so it should open on the item for route
    // 0, which the next line confirms.
    velmor::ui::bindFilterInput (processor, menu, "noise");
    ASSERT_EQ (menu.getSelectedId(), 1) << "Filter 1";

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
    // 16384 samples are 64 blocks, about 0.34 seconds at 48 kHz. The direct render below uses the
    // same length, so the two energies can be compared.
    const auto filtered = velmor::test::renderMono (processor, midi, 16384, blockSize);
    menu.setSelectedId (6, juce::sendNotificationSync);
    ASSERT_EQ (menu.getText(), "Direct");
    // These 4096 samples are 16 blocks, about 85 ms, and the result is thrown away so that the
    // changeover does not count towards the direct measurement.
    velmor::test::renderMono (processor, midi, 4096, blockSize); // let the route change settle
    const auto direct = velmor::test::renderMono (processor, midi, 16384, blockSize);

    const auto before = energyAbove3k (filtered, sampleRate);
    const auto after = energyAbove3k (direct, sampleRate);
    ASSERT_GT (after, 0.0) << "the noise sounds above 3 kHz when it is sent past the filter";
    // The floor of 1.0e-12 keeps the division valid if the filtered render has no energy at all
    // above 3 kHz.
    EXPECT_GT (velmor::test::decibels (after / juce::jmax (before, 1.0e-12)), 20.0)
        << "before " << before << " after " << after;
    processor.releaseResources();
}
} // namespace
