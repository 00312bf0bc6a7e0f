// The transfer-shape panel of a matrix route's source or via: its choice bound
// to the route, NEW SHAPE and STRAIGHT as one undo step each, the embedded curve
// editor on the shared shape; the route menu's items and their enabling; and the
// panel opened from the menu and used through the window's peer.

#include "MatrixRouteFixture.h"
#include "PixelProbes.h"

#include "ui/modulation/MatrixRouteMenu.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/VelmoraLfoCurveEditor.h"
#include "ui/modulation/VelmoraModulationTransferPanel.h"
#include "ui/shell/editor/ModulationPageControls.h"

namespace
{
// Indices as the route parameters store them. Source and via share one numbering: velocity serves
// as a via below and modWheel as a source, while filter1Cutoff counts in the destination list.
constexpr int modWheel = 6, velocity = 5, filter1Cutoff = 3;

// Adds shape checks to the route fixture. The undo assertions count steps from zero, so a test
// that changes parameters during its setup has to call settleUndo() again before the action it
// measures.
class TransferPanelTest : public velmor::test::MatrixRouteFixture
{
protected:
    void SetUp() override
    {
        MatrixRouteFixture::SetUp();
        settleUndo();
    }
    // True when shape k, counted from 1, is the plain diagonal: two points at (0, 0) and (100,
    // 100) with no bend in between. Coordinates are plain percentages here, unlike the 0..1 points
    // that the curve editor returns.
    bool isStraight (int k)
    {
        const auto p = "modTransfer" + juce::String (k);
        return plain (p + "CountV89") == 2.0f && plain (p + "X1V89") == 0.0f && plain (p + "Y1V89") == 0.0f &&
               plain (p + "X2V89") == 100.0f && plain (p + "Y2V89") == 100.0f && plain (p + "Curve1V89") == 0.0f;
    }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
};

// The panel takes a zero-based route and a flag for the via, so (2, false) is the source side of
// mod3. Combo box ids are the shape number plus one, because JUCE reserves id 0 for "nothing
// selected": shape 4 has id 5, and the standard curve, stored as 0, has id 1.
TEST_F (TransferPanelTest, TheChoiceFollowsTheRouteAndTheEditorFollowsTheChoice)
{
    set ("mod3SourceTransferV89", 4.0f);
    VelmoraModulationTransferPanel panel (tree(), 2, false);
    EXPECT_EQ (panel.getComponentID(), "mod.transfer.panel");
    EXPECT_EQ (panel.getWidth(), 650);
    EXPECT_EQ (panel.getHeight(), 330);
    EXPECT_EQ (panel.getShapeChoice().getNumItems(), 17);
    EXPECT_EQ (panel.getShapeChoice().getItemText (0), "Standard curve");
    EXPECT_EQ (panel.getShapeChoice().getItemText (16), "Shape 16");
    EXPECT_EQ (panel.getShapeChoice().getSelectedId(), 5);
    EXPECT_EQ (panel.getSelectedShape(), 4);
    ASSERT_NE (panel.getCurveEditor(), nullptr);
    EXPECT_EQ (panel.getCurveEditor()->getComponentID(), "mod.transfer.curve");
    EXPECT_EQ (panel.getCurveEditor()->getBounds(), juce::Rectangle<int> (16, 110, 618, 178));
    EXPECT_TRUE (panel.getStraightButton().isEnabled());

    // The editor shows the shared shape's own points.
    shape (4, { { 0, 10 }, { 50, 80 }, { 100, 20 } });
    // The editor works in 0..1 while the parameters hold percentages, so the second point's 80
    // reads back as 0.8.
    const auto points = panel.getCurveEditor()->readPoints();
    ASSERT_EQ (points.size(), 3);
    EXPECT_FLOAT_EQ (points[1].y, 0.8f);

    // A pick writes the route; Standard removes the editor.
    panel.getShapeChoice().setSelectedId (1, juce::sendNotificationSync);
    // The synchronous notification has already run the change handler, so the parameter can be
    // read without turning the message loop. Id 1 minus one gives the stored 0.
    EXPECT_EQ (plain ("mod3SourceTransferV89"), 0.0f);
    EXPECT_EQ (panel.getCurveEditor(), nullptr);
    EXPECT_FALSE (panel.getStraightButton().isEnabled());
    // The route changed elsewhere (undo, the host): the choice follows.
    set ("mod3SourceTransferV89", 7.0f);
    EXPECT_EQ (panel.getShapeChoice().getSelectedId(), 8);
    // Going from no shape to shape 7 has to build the editor again. A pointer taken before the
    // standard curve was picked must not be reused.
    EXPECT_NE (panel.getCurveEditor(), nullptr);
    EXPECT_EQ (plain ("mod3ViaTransferV89"), 0.0f) << "the source panel leaves the via alone";
}

// Shape 1 is taken by mod1's source, 3 by mod9's via and 2 by mod3's own source, so 4 is the
// lowest left. It is loaded with a falling line first; otherwise a missing reset to straight would
// go unseen.
TEST_F (TransferPanelTest, NewShapeTakesTheLowestUnusedShapeAsOneStep)
{
    set ("mod1SourceTransferV89", 1.0f);
    set ("mod9ViaTransferV89", 3.0f);
    set ("mod3SourceTransferV89", 2.0f); // this route's other input
    shape (4, { { 0, 100 }, { 100, 0 } });
    // Drops the preparation from the undo history, so that the canUndo() check at the end counts
    // just the button's own step.
    settleUndo();
    VelmoraModulationTransferPanel panel (tree(), 2, true);
    panel.getNewShapeButton().triggerClick();
    // triggerClick() only posts a message; the click handler runs once the message loop turns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (plain ("mod3ViaTransferV89"), 4.0f) << "shapes 1..3 are used, also by this route's source";
    EXPECT_TRUE (isStraight (4));
    EXPECT_EQ (panel.getShapeChoice().getSelectedId(), 5);
    EXPECT_NE (panel.getCurveEditor(), nullptr) << "the new shape shows at once";
    EXPECT_EQ (undo().getUndoDescription(), "Straight transfer shape");
    // One undo has to revert both the assignment and the reset of the points. If they were
    // separate steps, one of the next two values would still be the new one, or canUndo() would
    // stay true.
    undo().undo();
    EXPECT_EQ (plain ("mod3ViaTransferV89"), 0.0f);
    EXPECT_EQ (plain ("modTransfer4Y1V89"), 100.0f) << "the shape's old points come back in the same step";
    EXPECT_FALSE (undo().canUndo());
}

// With no shape free, the button must change neither the route nor a shape, and must leave no undo
// step. The flat line in shape 5 makes an unwanted reset visible.
TEST_F (TransferPanelTest, WithEveryShapeInUseNewShapeOnlyExplains)
{
    // Uses up all 16 shapes on routes 21 to 36, which leaves mod1, the panel's route, on the
    // standard curve.
    for (int k = 1; k <= 16; ++k)
        set ("mod" + juce::String (20 + k) + "SourceTransferV89", (float) k);
    shape (5, { { 0, 30 }, { 100, 30 } });
    settleUndo();
    VelmoraModulationTransferPanel panel (tree(), 0, false);
    panel.getNewShapeButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (panel.getNewShapeButton().getTooltip(),
               "All 16 shapes are assigned. Select an existing shared shape to edit it.");
    EXPECT_EQ (plain ("mod1SourceTransferV89"), 0.0f);
    EXPECT_NEAR (plain ("modTransfer5Y1V89"), 30.0f, 0.01f);
    EXPECT_FALSE (undo().canUndo());
}

// A shape belongs to all routes that name it. STRAIGHT rewrites the shape's parameters and leaves
// the assignments alone, so mod7's via changes its curve without being touched itself.
TEST_F (TransferPanelTest, StraightResetsTheSharedShapeForEveryRouteAsOneStep)
{
    shape (6, { { 0, 40 }, { 30, 90 }, { 100, 10 } });
    set ("modTransfer6Curve1V89", 0.5f);
    set ("mod2SourceTransferV89", 6.0f);
    set ("mod7ViaTransferV89", 6.0f);
    settleUndo();
    VelmoraModulationTransferPanel panel (tree(), 1, false);
    panel.getStraightButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (isStraight (6));
    EXPECT_EQ (plain ("mod7ViaTransferV89"), 6.0f) << "the other route keeps the shape, now straight";
    EXPECT_EQ (undo().getUndoDescription(), "Straight transfer shape");
    // The point count, the coordinates and the bend must all return together, since they are
    // separate parameters written in one step.
    undo().undo();
    EXPECT_EQ (plain ("modTransfer6CountV89"), 3.0f);
    EXPECT_NEAR (plain ("modTransfer6Y2V89"), 90.0f, 0.01f);
    EXPECT_EQ (plain ("modTransfer6Curve1V89"), 0.5f);

    // On the standard curve STRAIGHT is off and does nothing.
    panel.getShapeChoice().setSelectedId (1, juce::sendNotificationSync);
    // The pick just made wrote a parameter, so the history is settled again; what canUndo()
    // reports afterwards can then come only from the click.
    settleUndo();
    // JUCE drops a triggered click when the button is disabled at the time the message arrives, so
    // the handler is not reached.
    panel.getStraightButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (undo().canUndo());
}

struct MenuEntry
{
    int id;
    bool enabled, ticked;
};

// Flattens a menu into its selectable items in display order and hands the section header back
// through the reference. Separators are skipped, submenus are not entered, and with several
// headers the last one would win.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu, juce::String& header)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            header = item.text;
        else if (!item.isSeparator)
            entries.push_back ({ item.itemID, item.isEnabled, item.isTicked });
    }
    return entries;
}

// Builds the menu from a hand-filled snapshot, so no processor or editor is involved. Items 1, 3,
// 4 and 5 need a source, 2 follows the clipboard alone, and 6 and 7 need a via.
TEST (MatrixRouteMenu, ItemsAreEnabledByWhatTheRouteHolds)
{
    struct Case
    {
        const char* name;
        int source, via, destination;
        float inverted;
        bool clipboard;
        std::array<bool, 8> enabled; // by item id 1..7 (index 0 unused)
    };
    // The last case has no destination and still enables everything, which shows that a source is
    // enough to count as a used route.
    const std::array<Case, 4> cases{ {
        { "an empty route", 0, 0, 0, 0.0f, false, { false, false, false, false, false, false, false, false } },
        { "an empty route and a copy", 0, 0, 0, 0.0f, true, { false, false, true, false, false, false, false, false } },
        { "a route without via",
          modWheel,
          0,
          filter1Cutoff,
          0.0f,
          false,
          { false, true, false, true, true, true, false, false } },
        { "a route with an inverted via",
          modWheel,
          velocity,
          0,
          1.0f,
          true,
          { false, true, true, true, true, true, true, true } },
    } };
    for (const auto& c : cases)
    {
        velmor::ui::MatrixRouteSnapshot s;
        s.valid = true;
        s.source = c.source;
        s.via = c.via;
        s.synthDestination = c.destination;
        s.viaInverted = c.inverted;
        juce::String header;
        // The route index is zero-based and the header counts from one, so 11 gives "MOD 12".
        const auto entries = entriesOf (velmor::ui::buildMatrixRouteMenu (11, s, c.clipboard), header);
        EXPECT_EQ (header, "MOD 12") << c.name;
        std::vector<int> order;
        for (const auto& e : entries)
        {
            order.push_back (e.id);
            EXPECT_EQ (e.enabled, c.enabled[(size_t) e.id]) << c.name << ", item " << e.id;
            EXPECT_EQ (e.ticked, e.id == 7 && c.inverted >= 0.5f) << c.name << ", item " << e.id;
        }
        // Item 4 is displayed last although its id is not the highest; ids and positions must not
        // be confused when an item is added.
        EXPECT_EQ (order, (std::vector<int>{ 1, 2, 3, 5, 6, 7, 4 })) << c.name;
    }
}

// Goes the whole way from the menu action to the panel with real mouse events. They enter at the
// window's peer, so a control covered by another component or placed outside the call-out would
// not receive them.
TEST_F (TransferPanelTest, UnderTheDisplayTheMenuOpensThePanelAndItsControlsTakeClicks)
{
    route (0, modWheel, filter1Cutoff, 50.0f);
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        // The true flag writes the via, so mod1 has both inputs and its via item applies.
        edit.writeSource ("mod1", velocity, true);
    }
    auto& e = openEditorOnDesktop();
    e.showPage (3);
    e.showModulationView (2);
    // Runs the item's action directly instead of picking it from an open popup; the loop turn
    // after it lets the call-out appear.
    velmor::ui::runMatrixRouteMenuItem (e, 0, velmor::ui::viaTransferItem, juce::Time::getMillisecondCounterHiRes());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto* panel = dynamic_cast<VelmoraModulationTransferPanel*> (findById ("mod.transfer.panel"));
    ASSERT_NE (panel, nullptr) << "the via item opens the panel in a call-out";
    ASSERT_TRUE (panel->isShowing());

    const auto click = [&] (juce::Component& target, juce::Point<int> inTarget)
    { clickThroughPeer (e, target, inTarget); };
    auto& newShape = panel->getNewShapeButton();
    click (newShape, newShape.getLocalBounds().getCentre());
    EXPECT_EQ (plain ("mod1ViaTransferV89"), 1.0f);
    EXPECT_EQ (plain ("mod1SourceTransferV89"), 0.0f);
    // Fetched only now: the via was on the standard curve before NEW SHAPE, and there is no curve
    // editor in that state.
    auto* curve = panel->getCurveEditor();
    ASSERT_NE (curve, nullptr);
    ASSERT_TRUE (curve->isShowing());
    // A click in the middle of the curve adds a third point to the shared shape.
    click (*curve, curve->getLocalBounds().getCentre());
    // The new shape starts with two points, so the click makes three. The added point becomes
    // number 2, between the ends, hence X2 near 50; the tolerance allows for the editor's margins
    // and whole pixels.
    EXPECT_EQ (plain ("modTransfer1CountV89"), 3.0f);
    EXPECT_NEAR (plain ("modTransfer1X2V89"), 50.0f, 3.0f);
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "modulation", "transferPanel");
    e.refreshModulationMatrixRows();
    EXPECT_TRUE (e.getModulationPageControls()->rows[0].status.getText().contains ("Via shape 1"));
}
} // namespace
