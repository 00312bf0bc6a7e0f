// The CHARACTER page: its model menus select a filter model as one undo step
// through the processor's model selection (never through a parameter
// attachment), its rows and knobs are bound to their parameters, and its layout
// puts each control where the page's table says, in tone view 0 only.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/shell/controls/ParameterSlider.h"
#include "ui/shell/editor/CharacterPageTables.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <vector>

namespace
{
namespace cp = velmor::ui::characterpage;
using velmor::test::EditorFixture;

constexpr int characterPage = 6;

using velmor::test::findByTitle;

// Opens the editor on the CHARACTER page in tone view 0 before each test and finds controls by
// their title. Tests that need another view or model change it themselves, starting from this
// state.
class CharacterPageTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        auto& e = openEditor();
        e.showPage (characterPage);
        e.setToneView (0);
        page = e.getPageComponent (characterPage);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may
        // dereference page without checking it again.
        ASSERT_NE (page, nullptr);
    }

    // Throws instead of asserting because the ASSERT macros only work in functions returning void,
    // and a reference leaves no way to report a missing control. By default GoogleTest turns the
    // exception into a failure of the running test.
    juce::ComboBox& row (const char* caption)
    {
        auto* box = findByTitle<juce::ComboBox> (*page, caption);
        if (box == nullptr)
            throw std::runtime_error (std::string ("no row ") + caption);
        return *box;
    }
    // A menu and a knob can share a caption: "OSC C WARP" is looked up as both in these tests. The
    // component type passed to findByTitle tells them apart, so row and knob can't be merged into
    // one untyped lookup.
    juce::Slider& knob (const char* caption)
    {
        auto* slider = findByTitle<juce::Slider> (*page, caption);
        if (slider == nullptr)
            throw std::runtime_error (std::string ("no knob ") + caption);
        return *slider;
    }

    juce::Component* page = nullptr;
};

// Pairs a menu item with the model it must select. Item ids start at 1 because a juce::ComboBox
// uses 0 for no selection, while filters and models count from 0. The id is neither the model
// number nor the place in the menu: OTA 12 has id 1 and model 2, but stands seventh in the list.
struct ModelPick
{
    int filter;
    int itemId;
    int model;
};

class ModelRowPick : public CharacterPageTest, public ::testing::WithParamInterface<ModelPick>
{
};

TEST_P (ModelRowPick, SelectsItsModelAsOneUndoStep)
{
    const auto pick = GetParam();
    auto& box = row (pick.filter == 0 ? "F1 MODEL" : "F2 MODEL");
    auto& undo = processor->getUndoManager();
    // Start from another model so that every pick is a change.
    processor->selectFilterModel (pick.filter, pick.model == 1 ? 4 : 1);
    // The box has to show the starting model first, because setSelectedId sends no change when the
    // id is already selected. If it still showed Clean / Multi, the pick of id 2 would do nothing
    // and the model would stay at 1.
    dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).refreshFilterResponseControls();
    // Drops the step made by the starting selection. What is in the history afterwards comes from
    // the pick alone, so an empty history after one undo means the pick was a single step.
    undo.clearUndoHistory();
    // This is model 4 when the pick is model 1, and model 1 otherwise, so Ladder is picked coming
    // from State Variable.
    const auto before = processor->getEffectiveFilterModel (pick.filter);

    box.setSelectedId (pick.itemId, juce::sendNotificationSync);

    EXPECT_EQ (processor->getEffectiveFilterModel (pick.filter), pick.model);
    EXPECT_EQ (processor->getEffectiveFilterModel (1 - pick.filter), 0) << "the other filter is left alone";
    EXPECT_EQ (undo.getUndoDescription(), "Select filter circuit");
    EXPECT_EQ (box.getSelectedId(), pick.itemId) << "the row shows the effective model";
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (processor->getEffectiveFilterModel (pick.filter), before) << "one step holds the whole pick";
    EXPECT_FALSE (undo.canUndo());
}

INSTANTIATE_TEST_SUITE_P (ModelMenu,
                          ModelRowPick,
                          ::testing::Values (ModelPick{ 1, 1, 2 },   // OTA 12
                                             ModelPick{ 1, 6, 3 },   // Comb
                                             ModelPick{ 1, 12, 11 }, // Prism
                                             ModelPick{ 0, 2, 0 },   // Clean / Multi
                                             ModelPick{ 0, 3, 1 },   // Ladder
                                             ModelPick{ 0, 4, 4 },   // State Variable
                                             ModelPick{ 0, 5, 5 },   // Formant
                                             ModelPick{ 0, 7, 6 },   // Voltage LP
                                             ModelPick{ 0, 8, 7 },   // first filter circuit
                                             ModelPick{ 1, 11, 10 }));

// Checks the two mapping functions without an editor. They fail with different values: -1 for no
// model, because 0 is a real model, and 0 for no item, because that is what a combo box takes as
// no selection.
TEST (CharacterModelMenu, IdsOutsideTheMenuSelectNothingAndUnknownModelsShowNothing)
{
    for (const int id : { 0, -1, 13, 100 })
        EXPECT_EQ (cp::modelForItemId (id), -1) << id;
    for (const int model : { -1, 12, 40 })
        EXPECT_EQ (cp::itemIdForModel (model), 0) << model;
    // The round trip also shows that no two models share an item: if they did, one of them would
    // come back as the other.
    for (int model = 0; model < 12; ++model)
        EXPECT_EQ (cp::modelForItemId (cp::itemIdForModel (model)), model) << model;
}

TEST_F (CharacterPageTest, ModelRowsOfferTwelveModelsInMenuOrderAndNoLegacyItem)
{
    const juce::StringArray expected{ "Clean / Multi", "Ladder",   "State Variable", "Formant", "Comb",    "Voltage LP",
                                      "OTA 12",        "Palisade", "Contour",        "Cinder",  "Compass", "Prism" };
    for (const auto* caption : { "F1 MODEL", "F2 MODEL" })
    {
        auto& box = row (caption);
        ASSERT_EQ (box.getNumItems(), 12) << caption;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), expected[i]) << caption << " " << i;
            EXPECT_FALSE (box.getItemText (i).containsIgnoreCase ("legacy"));
        }
        EXPECT_EQ (box.getTooltip(),
                   "Choose the filter model. Saved models retain their sound until you select a new model.");
    }
}

// Selecting through the processor stands for a change made away from the page, and
// refreshFilterResponseControls brings the row and the enabled states up to date. Model 11 must
// appear as item 12, and the vowel controls must be off for it and on for model 5, Formant.
TEST_F (CharacterPageTest, ModelRowsFollowAModelSetElsewhere)
{
    processor->selectFilterModel (0, 11);
    dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).refreshFilterResponseControls();
    EXPECT_EQ (row ("F1 MODEL").getSelectedId(), 12) << "Prism";
    EXPECT_TRUE (row ("F1 DRIVE").isEnabled());
    EXPECT_FALSE (row ("F1 VOWEL A").isEnabled()) << "vowels only act on the Formant model";
    processor->selectFilterModel (0, 5);
    dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).refreshFilterResponseControls();
    EXPECT_TRUE (row ("F1 VOWEL A").isEnabled());
    EXPECT_TRUE (knob ("F1 VOWEL MORPH").isEnabled());
}

struct BoundRow
{
    const char* caption;
    const char* parameterId;
    int itemCount;
};

TEST_F (CharacterPageTest, ChoiceRowsWriteTheirParameters)
{
    static constexpr std::array<BoundRow, 14> rows{ {
        { "F1 RESPONSE", "filter1ResponseV2", 10 },
        { "F1 SLOPE", "filter1SlopeV2", 2 },
        { "F1 DRIVE", "filter1DriveStyle", 4 },
        { "F1 VOWEL A", "filter1VowelA", 5 },
        { "F1 VOWEL B", "filter1VowelB", 5 },
        { "F2 RESPONSE", "filter2ResponseV2", 10 },
        { "F2 SLOPE", "filter2SlopeV2", 2 },
        { "F2 DRIVE", "filter2DriveStyle", 4 },
        { "F2 VOWEL A", "filter2VowelA", 5 },
        { "F2 VOWEL B", "filter2VowelB", 5 },
        { "OSC A WARP", "osc1WarpMode", 6 },
        { "OSC B WARP", "osc2WarpMode", 6 },
        { "OSC C WARP", "osc3WarpMode", 6 },
        { "OSC D WARP", "osc4WarpMode", 6 },
    } };
    auto& tree = processor->getParameterTree();
    for (const auto& r : rows)
    {
        auto& box = row (r.caption);
        EXPECT_EQ (box.getNumItems(), r.itemCount) << r.caption;
        auto* parameter = tree.getParameter (r.parameterId);
        ASSERT_NE (parameter, nullptr) << r.parameterId;
        // Picks the last item, the one that shows up a menu and a parameter range of different
        // lengths. For a RESPONSE row that is index 9 of 10, and a parameter ending at 8 could not
        // hold it.
        box.setSelectedItemIndex (r.itemCount - 1, juce::sendNotificationSync);
        EXPECT_EQ (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())), r.itemCount - 1) << r.caption;
    }
}

TEST_F (CharacterPageTest, WarpKnobsCarryTheirIdsAndOtherKnobsNone)
{
    auto& tree = processor->getParameterTree();
    // Component ids count sources from 0 and parameters from 1: tone.warp.amount.0 belongs to
    // osc1WarpAmount.
    for (int source = 0; source < 4; ++source)
    {
        const auto id = "tone.warp.amount." + juce::String (source);
        auto* warp = findAs<juce::Slider> (id);
        ASSERT_NE (warp, nullptr) << id;
        auto* parameter = tree.getParameter ("osc" + juce::String (source + 1) + "WarpAmount");
        ASSERT_NE (parameter, nullptr);
        warp->setValue (warp->getMaximum(), juce::sendNotificationSync);
        EXPECT_NEAR (parameter->getValue(), 1.0f, 1.0e-4f) << id;
    }
    for (const auto* caption : { "F1 VOWEL MORPH",
                                 "F1 FORMANT SHIFT",
                                 "F2 VOWEL MORPH",
                                 "F2 FORMANT SHIFT",
                                 "UNISON CURVE",
                                 "RANDOM DETUNE",
                                 "RANDOM PAN" })
        EXPECT_TRUE (knob (caption).getComponentID().isEmpty()) << caption;
}

TEST_F (CharacterPageTest, ControlsShowOnlyInToneViewZeroWithTheUnisonNoteLaidOut)
{
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    auto* note = [&]() -> juce::Label*
    {
        for (auto* child : page->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child);
                label != nullptr && label->getText().startsWith ("Unison Field:"))
                return label;
        return nullptr;
    }();
    ASSERT_NE (note, nullptr);
    EXPECT_TRUE (note->isVisible());
    EXPECT_EQ (note->getBounds(), juce::Rectangle<int> (1140, 842, 405, 36));
    EXPECT_TRUE (velmor::test::isVisibleBelow (row ("F2 MODEL"), *page));
    EXPECT_EQ (e.getPageBackground (characterPage)->getSections().size(), 4u);

    e.setToneView (3);
    // isVisible reads the label's own flag, not its parents', so the note has to be hidden itself
    // when the view changes.
    EXPECT_FALSE (note->isVisible());
    EXPECT_FALSE (velmor::test::isVisibleBelow (row ("F2 MODEL"), *page));
    EXPECT_FALSE (velmor::test::isVisibleBelow (knob ("RANDOM PAN"), *page));
    EXPECT_TRUE (e.getPageBackground (characterPage)->getSections().empty());
}

struct PlacedControl
{
    const char* caption;
    bool isKnob;
    juce::Rectangle<int> cell; // the rectangle itself for menus, the cell for knobs and warp menus
    bool cellPlaced;
};

TEST_F (CharacterPageTest, ControlsSitWhereThePageTableSays)
{
    static const std::vector<PlacedControl> placed{
        { "F1 MODEL", false, { 38, 172, 165, 28 }, false },
        { "F1 DRIVE", false, { 593, 172, 165, 28 }, false },
        { "F1 VOWEL A", false, { 40, 252, 116, 28 }, false },
        { "F2 RESPONSE", false, { 1023, 172, 165, 28 }, false },
        { "F2 VOWEL B", false, { 978, 252, 116, 28 }, false },
        { "OSC A WARP", false, { 40, 380, 330, 98 }, true },
        { "OSC D WARP", false, { 1180, 380, 330, 98 }, true },
        { "F1 VOWEL MORPH", true, { 320, 222, 200, 86 }, true },
        { "F2 FORMANT SHIFT", true, { 1330, 222, 200, 86 }, true },
        { "OSC C WARP", true, { 800, 478, 125, 160 }, true },
        { "RANDOM PAN", true, { 792, 716, 250, 155 }, true },
    };
    for (const auto& p : placed)
    {
        juce::Component& control = p.isKnob ? static_cast<juce::Component&> (knob (p.caption))
                                            : static_cast<juce::Component&> (row (p.caption));
        if (!p.cellPlaced)
        {
            EXPECT_EQ (control.getBounds(), p.cell) << p.caption;
            continue;
        }
        // Two throwaway components go through the placement helper, so the expected bounds follow
        // from the cell and the helper, and a change of its margins needs no new numbers here.
        juce::Component expected, caption;
        if (p.isKnob)
            velmor::ui::placeLabelledKnob (expected, caption, p.cell);
        else
            velmor::ui::placeLabelledControl (expected, caption, p.cell);
        EXPECT_EQ (control.getBounds(), expected.getBounds()) << p.caption;
        EXPECT_TRUE (p.cell.contains (control.getBounds())) << p.caption;
    }
}

TEST (CharacterFilterRow, NarrowColumnsGiveZeroWidthMenusNeverNegative)
{
    struct Case
    {
        int sectionWidth;
        int menuWidth;
    };
    // The expected widths fit (sectionWidth - 100) / 4, held at 0: 760 gives 660 / 4 = 165, 104
    // gives 1, and 60 would give -10 but has to come out as 0. A section of 100 is the exact point
    // where nothing is left.
    for (const auto c : { Case{ 760, 165 }, Case{ 104, 1 }, Case{ 100, 0 }, Case{ 60, 0 }, Case{ 0, 0 } })
    {
        const auto placement = cp::filterCharacterRow ({ 20, 110, c.sectionWidth, 210 });
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (placement.menus[(size_t) i].getWidth(), c.menuWidth) << c.sectionWidth << " column " << i;
            EXPECT_EQ (placement.labels[(size_t) i].getWidth(), c.menuWidth) << c.sectionWidth << " column " << i;
        }
        // The vowel menu at index 4 comes after the four columns and is 116 wide even in a section
        // of width 0, so it may reach past the section.
        EXPECT_EQ (placement.menus[4].getWidth(), 116) << "the vowel menus keep their width";
    }
}

/** The page in a window on the virtual display, with a held note rendering
    through filter 1 at 200 Hz: F1 MODEL set to Comb makes filter 1's effective
    model the comb (3) and brings the highs back, and the page is kept as a
    screenshot. */
TEST_F (EditorFixture, CombPickedOnTheShownPageIsFilterOnesModel)
{
    auto* cutoff = processor->getParameterTree().getParameter ("filterCutoffHz");
    ASSERT_NE (cutoff, nullptr);
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (200.0f));
    processor->setPlayConfigDetails (0, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    auto& e = openEditorOnDesktop();
    e.showPage (characterPage);
    e.setToneView (0);
    auto* box = findByTitle<juce::ComboBox> (*e.getPageComponent (characterPage), "F1 MODEL");
    ASSERT_NE (box, nullptr);
    // isShowing needs a real window as well as visible parents, which is why this test opens the
    // editor on the desktop.
    ASSERT_TRUE (box->isShowing());
    // Sampled in the window: the row and the first warp picture sit where the page's table puts them.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (38, 172, 165, 28));
    ASSERT_NE (e.getModuleVisual (3), nullptr);
    EXPECT_EQ (e.getModuleVisual (3)->getBounds(), juce::Rectangle<int> (182, 482, 190, 145));

    juce::MidiBuffer midi;
    // No note-off is added, so the note is still held in the second render. At standard tuning
    // note 57 is 220 Hz, and what it has above 3 kHz are its harmonics from the fourteenth, 3080
    // Hz, upwards.
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    const auto before = velmor::test::renderMono (*processor, midi, 4096, 256);
    box->setSelectedId (6, juce::sendNotificationSync);
    const auto after = velmor::test::renderMono (*processor, midi, 4096, 256);

    EXPECT_EQ (processor->getEffectiveFilterModel (0), 3);
    EXPECT_EQ (box->getText(), "Comb");
    // Rules out silence: with no sound before the pick, the ratio below would be huge and prove
    // nothing about the filter. The floor of 1.0e-12 there only keeps the divisor above zero.
    EXPECT_GT (velmor::test::rms (before), 0.0);
    EXPECT_GT (velmor::test::rms (after), 0.0) << "the held note still sounds through the comb";
    const auto lowPassed = velmor::test::energyAbove3k (before, 48000.0);
    const auto combed = velmor::test::energyAbove3k (after, 48000.0);
    // Filter 1 at 200 Hz as a low pass took the highs away; the comb passes them.
    EXPECT_GT (velmor::test::decibels (combed / juce::jmax (lowPassed, 1.0e-12)), 20.0)
        << "before " << lowPassed << " after " << combed;
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "character-page", "tone-view-0-comb");
    processor->releaseResources();
}
} // namespace
