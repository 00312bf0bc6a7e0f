// The MODULATION page's views and its matrix: the route encodings the scoped
// edit writes, the row classification and texts, the bank list; in the editor
// the view switching, the rows bound to the routes of the chosen bank, the
// filters, revealing a route, the source and destination handlers with their
// default depth, a restored state, and a click through the window's peer.

#include "EditorTestSupport.h"
#include "MatrixRouteFixture.h"
#include "PixelProbes.h"

#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationMenus.h"
#include "ui/modulation/ModulationRouteReaders.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <set>

namespace
{
using velmor::ui::MatrixRouteSnapshot;
using velmor::ui::ModulationPageControls;
// Page number handed to showPage; the test that opens the matrix from page 4 and the one that
// starts at page 0 both expect to land here.
constexpr int modulationPage = 3;
// Source numbers as the route readers return them, with 0 for no source. A combo box item has the
// id source + 1, because JUCE keeps id 0 for "nothing selected"; macro3 is therefore picked as
// item 11.
constexpr int macro3 = 10, velocity = 5, modWheel = 6, pitchBend = 22, lfo1 = 1, env2 = 3;
// Synth destination numbers, with 0 for no destination. Their menu items are also one higher, so
// osc2Pitch is item 7, while its text sits at index 6 of the destination list.
constexpr int osc2Pitch = 6, filter1Cutoff = 3;

// The fixture's route() counts routes from 0, but parameter names and row labels count from 1:
// route (3, ...) fills the mod4 parameters and reads as "4 G". Keep the two apart when adding a
// case.
class ModulationMatrixTest : public velmor::test::MatrixRouteFixture
{
protected:
    // Leaves the view at its initial setting, the LFO view, so a test that needs the matrix rows
    // must still call showModulationView (2).
    VelmoraAudioProcessorEditor& open()
    {
        auto& e = openEditor();
        e.showPage (modulationPage);
        return e;
    }
    // Dereferences without a check, so the tests call it after showPage has selected the
    // modulation page.
    ModulationPageControls& controls (VelmoraAudioProcessorEditor& e) { return *e.getModulationPageControls(); }
    // Name of the step that undo would take back next; it shows that a pick or a menu action was
    // recorded under its own title.
    juce::String undoName() { return processor->getUndoManager().getUndoDescription(); }
};

// ---------------------------------------------------------------------------
// The scoped edit's encodings, read back through the readers.

TEST_F (ModulationMatrixTest, SourcesAndDestinationsAreWrittenInTheirVersionedFields)
{
    // The three numbers are the logical choice; fields lists the stored parameters, without the
    // "mod5" prefix, that must hold the given plain values afterwards.
    struct Case
    {
        int source, destination, fx;
        std::vector<std::pair<const char*, float>> fields;
    };
    // The cases run in order on the same route, so many zeros check that the previous encoding was
    // cleared. Destination 46 stores SynthTargetCode 2, and the next case, destination 50, needs
    // that field back at 0 beside SynthTargetWide 50. Reordering the cases would weaken these
    // checks. On the FX side 24 is stored as it is, whereas 25 and 300 are stored one higher, as
    // 26 and 301.
    const std::vector<Case> cases{
        { 36, 0, 0, { { "Source", 0 }, { "SourceV6", 3 }, { "SourceV47", 0 }, { "SourceLorenzZV167", 0 } } },
        { 48, 0, 0, { { "SourceV6", 0 }, { "SourceLorenzZV167", 2 } } },
        { 45, 0, 0, { { "SourceNoteEventV151", 2 } } },
        { 40, 0, 0, { { "SourceV47", 3 } } },
        { 12, 46, 0, { { "Source", 12 }, { "SynthTargetCode", 2 }, { "Destination", 0 }, { "SynthTargetWide", 0 } } },
        { 12, 50, 0, { { "SynthTargetWide", 50 }, { "SynthTargetCode", 0 } } },
        { 12, 1500, 0, { { "SynthTargetV2", 1500 }, { "Destination", 0 } } },
        { 12, 44, 0, { { "Destination", 44 }, { "SynthTargetV2", 0 } } },
        { 12, 0, 300, { { "FxTargetWide", 301 }, { "FxTarget", 0 } } },
        { 12, 0, 24, { { "FxTarget", 24 }, { "FxTargetCode", 0 } } },
        { 12, 0, 25, { { "FxTargetCode", 26 }, { "FxTarget", 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " / " + juce::String (c.destination) + " / " + juce::String (c.fx));
        {
            // The block closes the edit, and with it the open gestures, before the values are read
            // back.
            velmor::ui::ModulationRouteEdit edit (tree());
            edit.writeSource ("mod5", c.source, false);
            edit.write ("mod5Destination", (float) c.destination);
            edit.write ("mod5FxTarget", (float) c.fx);
        }
        // Compares the raw fields first; the readers below then have to combine the same fields
        // into the number that was asked for. A writer and a reader wrong in the same way would
        // pass the second check but not this one.
        for (const auto& [field, value] : c.fields)
            EXPECT_EQ (plain ("mod5" + juce::String (field)), value) << field;
        EXPECT_EQ (velmor::ui::readRouteSource (tree(), "mod5", false), c.source);
        EXPECT_EQ (velmor::ui::readRouteSynthDestination (tree(), "mod5"), c.destination);
        EXPECT_EQ (velmor::ui::readRouteFxDestination (tree(), "mod5"), c.fx);
    }
    // LFO 7 is source 36, the first case. The later cases move the route to other sources, so this
    // also shows that leaving the LFO does not switch it off again.
    EXPECT_EQ (plain ("lfo7EnabledV6"), 1.0f) << "choosing LFO 7 switches it on";
}

TEST_F (ModulationMatrixTest, AnEditBeginsEachGestureOnceAndWritesNothingForTheCurrentValue)
{
    // Counts the gesture calls a host would receive for one parameter. Value changes are ignored,
    // since the test is about how the writes are bracketed.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // reaches the member.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    } gestures;
    auto* amount = tree().getParameter ("mod3Amount");
    ASSERT_NE (amount, nullptr);
    // The listener lives on the stack and the parameter outlives it, so it has to be removed
    // before the test returns. Nothing between here and the removal may leave early, which is why
    // the checks in between are EXPECT and not ASSERT.
    amount->addListener (&gestures);
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        // Two different values in one edit: the first write opens the gesture and the second joins
        // it, so a host sees one movement that ends at 40.
        edit.write ("mod3Amount", 20.0f);
        edit.write ("mod3Amount", 40.0f);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 0) << "the gesture stays open until the edit closes";
    }
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (plain ("mod3Amount"), 40.0f);
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        // The amount is already 40 from the first edit, so there is nothing to write.
        edit.write ("mod3Amount", 40.0f);
        // An id that matches no parameter must be passed over quietly, without stopping the edit.
        edit.write ("noSuchParameter", 1.0f);
    }
    EXPECT_EQ (gestures.begun, 1) << "writing the current value begins no gesture";
    amount->removeListener (&gestures);
}

// ---------------------------------------------------------------------------
// Classification and row texts.

MatrixRouteSnapshot snapshot (int source, int via, int destination, int fx, float enabled, float amount)
{
    // Fields not set here keep their defaults. The macro range case relies on this and fills in
    // the range fields itself.
    MatrixRouteSnapshot s;
    s.valid = true;
    s.source = source;
    s.via = via;
    s.synthDestination = destination;
    s.fxDestination = fx;
    s.enabled = enabled;
    s.amount = amount;
    return s;
}

// Runs the classification and the text step together, because the badge, the status line and the
// two colour flags all derive from the kind that classifyMatrixRoute returns.
TEST (MatrixRouteRules, BadgesStatusLinesAndColours)
{
    struct Case
    {
        const char* what;
        int source, via, destination, fx;
        float enabled, amount;
        const char* number;
        const char* status;
        bool warning, accent;
    };
    // One scope entry per source number from 0 to 48. A zero means global and a one means per
    // voice, so setting index 1 below makes LFO 1 per voice.
    const std::array<int, 49> global{};
    std::array<int, 49> polyLfo1{};
    polyLfo1[1] = 1;
    // A route that lacks one end comes first and gets "--" whatever its depth. The two warnings
    // set the warning flag and no accent; the working routes, G and P, set the accent. Bypassed
    // and zero-depth routes set neither. An amount of 0.0005 already counts as zero, while -50
    // does not, so the depth is judged by its size and not its sign.
    const std::vector<Case> cases{
        { "no source", 0, 0, filter1Cutoff, 0, 1, 50, "12 --", "Choose Source and Destination", false, false },
        { "no destination", modWheel, 0, 0, 0, 1, 50, "12 --", "Choose Source and Destination", false, false },
        { "poly source to FX",
          velocity,
          0,
          0,
          7,
          1,
          50,
          "12 !",
          "Conflict: target needs Global Source / Via",
          true,
          false },
        { "pitch bend to pitch",
          pitchBend,
          0,
          osc2Pitch,
          0,
          1,
          50,
          "12 P",
          "Warning: extra Pitch Bend contribution",
          true,
          false },
        { "bypassed", modWheel, 0, filter1Cutoff, 0, 0, 50, "12 OFF", "Bypassed", false, false },
        { "zero depth", modWheel, 0, filter1Cutoff, 0, 1, 0.0005f, "12 0", "Zero depth", false, false },
        { "global", modWheel, 0, filter1Cutoff, 0, 1, 50, "12 G", "Global", false, true },
        { "poly through the via", modWheel, env2, filter1Cutoff, 0, 1, -50, "12 P", "Poly / Via ENV 2", false, true },
        { "global to FX", modWheel, 0, 0, 7, 1, 50, "12 G", "Global", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto s = snapshot (c.source, c.via, c.destination, c.fx, c.enabled, c.amount);
        const auto kind = velmor::ui::classifyMatrixRoute (s, global);
        // The route index counts from 0, so 11 gives the "12" that the expected badges begin with.
        const auto texts = velmor::ui::matrixRowTexts (11, s, kind);
        EXPECT_EQ (texts.number, c.number);
        EXPECT_EQ (texts.status, c.status);
        EXPECT_EQ (texts.warning, c.warning);
        EXPECT_EQ (texts.accent, c.accent);
    }

    // An LFO follows its own Scope setting.
    auto lfo = snapshot (lfo1, 0, filter1Cutoff, 0, 1, 30);
    // The same route is classified twice with only the scope array changed, so the differing
    // results can come from nothing else.
    EXPECT_FALSE (velmor::ui::classifyMatrixRoute (lfo, global).perVoice);
    EXPECT_TRUE (velmor::ui::classifyMatrixRoute (lfo, polyLfo1).perVoice);
    // Moves the per-voice LFO from a synth destination to an FX one. Velocity in the same place is
    // a conflict in the table above, so LFOs are an exception to that rule.
    lfo.synthDestination = 0;
    lfo.fxDestination = 3;
    EXPECT_FALSE (velmor::ui::classifyMatrixRoute (lfo, polyLfo1).conflict)
        << "an FX target takes the LFO as a global source";

    // A macro in range mode is judged by its range, not its amount.
    auto macro = snapshot (macro3, 0, filter1Cutoff, 0, 1, 60);
    macro.macroRange = true;
    // The amount of 60 would count as depth, but the range is still at its defaults and spans
    // nothing, so the route is at zero depth.
    EXPECT_TRUE (velmor::ui::classifyMatrixRoute (macro, global).zero);
    // Opening the upper end to 0.5 gives the range a span, and the route becomes active without a
    // change to the amount.
    macro.macroMaximum = 0.5f;
    const auto kind = velmor::ui::classifyMatrixRoute (macro, global);
    EXPECT_FALSE (kind.zero);
    EXPECT_EQ (velmor::ui::matrixRowTexts (0, macro, kind).status, "Global / Macro Min-Max");
}

// A bank holds eight list positions and the last one may be shorter: 20 matches give 1 - 8, 9 - 16
// and 17 - 20. Zero and negative counts still give one item, so the combo box has a text to show.
TEST (MatrixRouteRules, BankItemsCountListPositions)
{
    struct Case
    {
        int count;
        juce::StringArray items;
    };
    const std::vector<Case> cases{
        { 0, { "NO MATCHES" } },
        { 3, { "1 - 3" } },
        { 8, { "1 - 8" } },
        { 20, { "1 - 8", "9 - 16", "17 - 20" } },
        { 64, { "1 - 8", "9 - 16", "17 - 24", "25 - 32", "33 - 40", "41 - 48", "49 - 56", "57 - 64" } },
        { -4, { "NO MATCHES" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::ui::matrixBankItems (c.count), c.items) << c.count;
}

TEST (MatrixRouteRules, MenusHoldTheSourcesAndEveryDestination)
{
    const auto& order = velmor::ui::matrixSourceMenuOrder();
    // A set drops repeats, so its size is the number of distinct sources.
    std::set<int> seen (order.begin(), order.end());
    EXPECT_EQ (seen.size(), 49u) << "every source once";
    // With 49 distinct sources and 48 as the largest, the numbers from 0 to 48 are covered without
    // a gap, as long as none is negative.
    EXPECT_EQ (*seen.rbegin(), 48) << "the custom XY lanes are not offered";
    EXPECT_EQ (order[1], 18) << "ENV 1 leads the envelopes";
    // This is a plain TEST without the fixture, so it makes its own processor; the destination
    // names are built from its parameter tree.
    VelmoraAudioProcessor processor;
    const auto texts = velmor::ui::matrixDestinationItemTexts (processor.getParameterTree());
    ASSERT_EQ (texts.size(), velmor::ui::numDestinationItems);
    EXPECT_EQ (texts[0], "None");
    // The index is the destination number itself, the same 6 as osc2Pitch.
    EXPECT_EQ (texts[6], "OSC2 Pitch");
    EXPECT_EQ (texts[1], "OSC1 WT Pos") << "the classic names, not the table's";
    EXPECT_EQ (texts[44], "Filter Balance");
    EXPECT_EQ (texts[47], "Filter2 Cutoff Spread");
    // The two constants are item ids, which start at 1, while the string array starts at 0; hence
    // the minus one here and on the next line.
    EXPECT_TRUE (texts[velmor::ui::firstFxDestinationItem - 1].startsWith ("FX Slot 1"));
    EXPECT_TRUE (texts[velmor::ui::numDestinationItems - 1].startsWith ("FX Slot 16"));
}

/** The submenu titles that lead to item id in a menu, joined by " > "; "?" when it is absent. */
juce::String pathOf (const juce::PopupMenu& menu, int id, const juce::String& path = {})
{
    // The iterator stays on one level by default, so the function descends into submenus itself
    // and can build the path on the way. Item 12 of the destination test is reached through "FX"
    // and then "Slot 12", which gives "FX > Slot 12".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            const auto found = pathOf (*item.subMenu, id, path.isEmpty() ? item.text : path + " > " + item.text);
            // A miss in one submenu must not end the search, because the item may be in a later
            // one.
            if (found != "?")
                return found;
        }
        else if (item.itemID == id)
            return path;
    }
    // An item at the top level returns an empty path, so absence needs a text of its own.
    return "?";
}

TEST (ModulationMenus, SourcesGoIntoTheirFamilies)
{
    juce::ComboBox combo;
    // Fills the combo box flat, as source + 1, before grouping; the grouping then works on items
    // that already exist.
    for (const int source : velmor::ui::matrixSourceMenuOrder())
        combo.addItem (velmor::ui::matrixSourceName (source), source + 1);
    velmor::ui::groupSourceMenu (combo);
    struct Case
    {
        int source;
        const char* path;
    };
    // The pairs are chosen from distant numbers: 1 and 37 must both end up under LFO, and 18 and
    // 30 both under ENV. Source 0 has to stay at the top level, outside the families.
    for (const auto& c : { Case{ 0, "" },
                           Case{ 1, "LFO" },
                           Case{ 37, "LFO" },
                           Case{ 18, "ENV" },
                           Case{ 30, "ENV" },
                           Case{ 42, "MSEG" },
                           Case{ 10, "Macros" },
                           Case{ 19, "Note / keyboard" },
                           Case{ 21, "Note / keyboard" },
                           Case{ 26, "Vector" },
                           Case{ 22, "MIDI / expression" },
                           Case{ 47, "MIDI / expression" },
                           Case{ 44, "MIDI / expression" } })
        EXPECT_EQ (pathOf (*combo.getRootMenu(), c.source + 1), c.path) << c.source;
    // The combo box counts through its submenus but leaves out the submenu titles, so the total
    // stays at 49.
    EXPECT_EQ (combo.getNumItems(), 49) << "every item is kept";
    combo.setSelectedId (macro3 + 1, juce::dontSendNotification);
    EXPECT_EQ (combo.getText(), "Macro 3") << "a pick inside a submenu reads as in the flat list";

    // A menu whose single item belongs to no family must stay flat and gain no submenu.
    juce::ComboBox only;
    only.addItem ("ALL SOURCES", 1);
    velmor::ui::groupSourceMenu (only);
    EXPECT_EQ (only.getRootMenu()->getNumItems(), 1);
    EXPECT_EQ (pathOf (*only.getRootMenu(), 1), "");
}

TEST (ModulationMenus, DestinationsGoByTheirNamesAndFxSlots)
{
    juce::ComboBox combo;
    // Each pair is an item text and the submenu it must land in; ids follow the list order from 1.
    // "Filter1 Env Amount" goes under ENV although it also names a filter, so the envelope test
    // has to win over the filter test. Slot numbers outside 1 to 16 are pulled to the nearest end:
    // 0 joins Slot 1 and 40 joins Slot 16.
    const std::vector<std::pair<const char*, const char*>> items{
        { "None", "" },
        { "OSC1 Pitch", "Oscillators / unison" },
        { "Unison Detune", "Oscillators / unison" },
        { "Filter1 Env Amount", "ENV" },
        { "LFO 3 Rate", "LFO" },
        { "Filter2 Cutoff", "Filters" },
        { "Vector Morph", "Vector" },
        { "Sample Start", "Amp / sub / noise" },
        { "Noise Level", "Amp / sub / noise" },
        { "FM Amount", "Other" },
        { "Ring Amount", "Other" },
        { "FX Slot 12 Mix", "FX > Slot 12" },
        { "FX Slot 1 Input", "FX > Slot 1" },
        { "FX Slot 0 Odd", "FX > Slot 1" },
        { "FX Slot 40 Odd", "FX > Slot 16" },
    };
    for (size_t i = 0; i < items.size(); ++i)
        combo.addItem (items[i].first, (int) i + 1);
    // Item 10 is "FM Amount". It is disabled before the grouping, which has to carry the flag
    // along when it moves the item.
    combo.setItemEnabled (10, false);
    velmor::ui::groupDestinationMenu (combo);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ (pathOf (*combo.getRootMenu(), (int) i + 1), items[i].second) << items[i].first;
    EXPECT_FALSE (combo.isItemEnabled (10)) << "a disabled item stays disabled in its submenu";
    // The neighbour, "Noise Level", shows that the disabled flag did not spread.
    EXPECT_TRUE (combo.isItemEnabled (9));

    // The FX submenu lists only the slots that hold items, in slot order.
    juce::StringArray slots;
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
        if (it.getItem().text == "FX")
            for (juce::PopupMenu::MenuItemIterator slot (*it.getItem().subMenu); slot.next();)
                slots.add (slot.getItem().text);
    // Four FX items share three submenus, since slots 0 and 1 fall together. Slot 1 comes first
    // although Slot 12 was added before it.
    EXPECT_EQ (slots, juce::StringArray ({ "Slot 1", "Slot 12", "Slot 16" }));

    // Grouping again (the items rebuilt in place) gives the same menu.
    velmor::ui::groupDestinationMenu (combo);
    // The path is the same as after the first grouping; wrapping the existing submenus once more
    // would make it longer.
    EXPECT_EQ (pathOf (*combo.getRootMenu(), 12), "FX > Slot 12");
    EXPECT_EQ (combo.getNumItems(), (int) items.size());
}

// ---------------------------------------------------------------------------
// In the editor.

TEST_F (ModulationMatrixTest, ViewsSwitchWithTheirTitlesAndTheLfoPageSwitcher)
{
    auto& e = open();
    auto& c = controls (e);
    auto* page = e.getPageComponent (modulationPage);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (e.getModulationView(), 0) << "a new editor opens on the LFO view";

    // asked is the number handed to showModulationView and shown is the view that must result.
    // Numbers outside 0 to 2 are clamped, so 7 gives the matrix and -1 the LFO view.
    struct Case
    {
        int asked, shown;
        const char* subtitle;
    };
    const std::vector<Case> cases{ { 7, 2, "Assign modulation sources to sound parameters. 64 routes available." },
                                   { -1, 0, "Shape LFOs. Draw custom shapes in MSEG." },
                                   { 1, 1, "ENV 1 / AMP | ENV 2 | ENV 3 | ENV 4" },
                                   { 2, 2, "Assign modulation sources to sound parameters. 64 routes available." } };
    for (const auto& k : cases)
    {
        e.showModulationView (k.asked);
        EXPECT_EQ (e.getModulationView(), k.shown) << k.asked;
        for (int v = 0; v < 3; ++v)
        {
            // The three views and their buttons are checked together, so a view left visible
            // beneath another, or two lit buttons, would fail.
            EXPECT_EQ (c.views[(size_t) v].isVisible(), v == k.shown) << k.asked;
            EXPECT_EQ (c.viewButtons[(size_t) v].getToggleState(), v == k.shown) << k.asked;
        }
        EXPECT_EQ (c.lfoPageLabel.isVisible(), k.shown == 0);
        // The background is the page's first child, which JUCE paints behind its siblings. The
        // subtitle is read from there, so inserting another component at index 0 would break this
        // lookup.
        const auto* background = dynamic_cast<VelmoraPageBackground*> (page->getChildComponent (0));
        ASSERT_NE (background, nullptr);
        EXPECT_EQ (background->getSubtitle(), k.subtitle) << k.asked;
    }

    // Both switcher buttons flip the LFO page, stored in the state, and the visuals follow.
    e.showModulationView (0);
    EXPECT_EQ (c.lfoPageLabel.getText(), "1 / 2  |  LFO 1 - 4");
    // LFO indices count from 0 here: 0 belongs to the first page, LFO 1 - 4, and 4 to the second.
    // A visual that cannot be found counts as not visible.
    const auto lfoVisible = [&] (int lfo)
    {
        auto* visual =
            findById ("detail.visual." + juce::String (VelmoraModuleVisual::lfoWave) + "." + juce::String (lfo));
        return visual != nullptr && velmor::test::isVisibleBelow (*visual, *page);
    };
    EXPECT_TRUE (lfoVisible (0));
    EXPECT_FALSE (lfoVisible (4));
    // Taken before the click, so that the comparison below shows whether the page change added an
    // undo action.
    const int steps = processor->getUndoManager().getNumActionsInCurrentTransaction();
    c.lfoPrevious.triggerClick();
    // triggerClick posts its click as a message, so the loop has to run briefly before the result
    // can be read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Going back from the first page wraps to the last. The property counts from 0, so 1 stands
    // for the page labelled "2 / 2".
    EXPECT_EQ ((int) tree().state.getProperty ("uiLfoPage"), 1);
    EXPECT_EQ (c.lfoPageLabel.getText(), "2 / 2  |  LFO 5 - 8");
    EXPECT_FALSE (lfoVisible (0));
    EXPECT_TRUE (lfoVisible (4));
    EXPECT_EQ (processor->getUndoManager().getNumActionsInCurrentTransaction(), steps)
        << "the page is not an undo step";
    // The stored LFO page is still the second one, so hiding has to come from the view and not
    // from the page number.
    e.showModulationView (2);
    EXPECT_FALSE (lfoVisible (4)) << "the LFO visuals belong to the LFO view";

    // The four envelope visuals (ENV 2 to 4 and ENV 1 / AMP) show in the ENV view, in their cards.
    const auto envelopeVisible = [&] (int envelope)
    {
        auto* visual = findById ("detail.visual." + juce::String (VelmoraModuleVisual::envelopeHost) + "." +
                                 juce::String (envelope));
        // Visibility alone would not be enough: the visual must also sit directly in the ENV view
        // and have been given a size, since a component with empty bounds can be visible without
        // showing anything.
        return visual != nullptr && visual->getParentComponent() == &c.views[1] &&
               velmor::test::isVisibleBelow (*visual, *page) && !visual->getBounds().isEmpty();
    };
    for (int v = 1; v <= 3; ++v)
        EXPECT_FALSE (envelopeVisible (v)) << v;
    e.showModulationView (1);
    for (int v = 1; v <= 3; ++v)
        EXPECT_TRUE (envelopeVisible (v)) << v;
    EXPECT_FALSE (lfoVisible (4));
}

TEST_F (ModulationMatrixTest, TheNavigationRowsMatrixButtonOpensTheMatrixView)
{
    auto& e = openEditor();
    // Starts on another page, so the button has to change both the page and the view. Switching
    // just the view would leave the MSEG page in front.
    e.showPage (4);
    auto* matrix = findAs<juce::Button> ("mod.mseg.2"); // the MSEG page's row: LFO, ENV, MOD MATRIX, MSEG
    ASSERT_NE (matrix, nullptr);
    matrix->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (e.getCurrentPage(), modulationPage);
    EXPECT_EQ (e.getModulationView(), 2);
}

TEST_F (ModulationMatrixTest, RowsShowTheirBanksRoutesAndMoveTheirParameters)
{
    for (int r = 0; r < 20; ++r)
        route (r * 3, modWheel, filter1Cutoff, 10.0f + (float) r);
    auto& e = open();
    auto& c = controls (e);
    e.showModulationView (2);
    EXPECT_EQ (c.bank.getNumItems(), 8) << "all 64 routes show without a filter";
    c.viewFilter.setSelectedId (2, juce::sendNotificationSync); // ASSIGNED
    // From here on banks count the 20 matches and not the 64 routes, so there are three banks
    // instead of eight.
    ASSERT_EQ (c.visibleRoutes.size(), 20u);
    ASSERT_EQ (c.bank.getNumItems(), 3);
    EXPECT_EQ (c.bank.getItemText (0), "1 - 8");
    EXPECT_EQ (c.bank.getItemText (2), "17 - 20");
    EXPECT_EQ (c.currentBank, 0);
    // The second match is route index 3, so its row reads 4 and not 2.
    EXPECT_EQ (c.rows[1].number.getText(), "4 G") << "a row keeps its route's own number";
    EXPECT_TRUE (c.bankPrevious.isEnabled());

    c.bankPrevious.triggerClick(); // wraps from the first bank to the last
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (c.currentBank, 2);
    // Bank item ids start at 1, so bank 2 is item 3.
    EXPECT_EQ (c.bank.getSelectedId(), 3);
    // The last bank covers positions 17 to 20, so its first four rows are in use and the other
    // four are hidden.
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (c.rows[(size_t) m].source.isVisible(), m < 4) << m;
    // Row 3 of bank 2 is list index 2 * 8 + 3 = 19. That match is route index 57, labelled 58,
    // with the amount 10 + 19 = 29.
    EXPECT_EQ (c.rows[3].number.getText(), "58 G");
    EXPECT_EQ (c.rows[3].source.getSelectedId(), modWheel + 1);
    EXPECT_EQ (c.rows[3].destination.getSelectedId(), filter1Cutoff + 1);
    EXPECT_EQ (c.status.getText(), "ACTIVE 20   G 20   P 0   VALID");

    // A row's depth moves its route's Amount, and back.
    auto& amount = c.rows[3].amount;
    EXPECT_FLOAT_EQ ((float) amount.getValue(), 29.0f);
    // The synchronous notification runs the slider's callback before setValue returns, so the
    // parameter can be read at once.
    amount.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("mod58Amount"), -40.0f, 0.01f);
    amount.setValue (29.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("mod58Amount"), 29.0f, 0.01f);
    c.rows[3].enabled.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (plain ("mod58Enabled"), 0.0f);
    // The toggle above writes the parameter; the badge and the status text are read after an
    // explicit refresh of the rows.
    e.refreshModulationMatrixRows();
    EXPECT_EQ (c.rows[3].number.getText(), "58 OFF");
    EXPECT_EQ (c.rows[3].status.getText(), "Bypassed");

    // A filter change returns to the first bank; an empty result shows the message.
    c.sourceFilter.setSelectedId (lfo1 + 1, juce::sendNotificationSync);
    EXPECT_EQ (c.currentBank, 0);
    EXPECT_TRUE (c.visibleRoutes.empty());
    EXPECT_EQ (c.bank.getItemText (0), "NO MATCHES");
    EXPECT_TRUE (c.empty.isVisible());
    EXPECT_FALSE (c.bankNext.isEnabled());
    for (const auto& row : c.rows)
        EXPECT_FALSE (row.source.isVisible());

    // DETAILS swaps the status line for the second line of controls.
    c.sourceFilter.setSelectedId (1, juce::sendNotificationSync);
    c.details.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (c.rows[0].via.isVisible());
    EXPECT_FALSE (c.rows[0].status.isVisible());
    // The second line of controls needs room, so rows stand 72 pixels apart while the details are
    // open.
    EXPECT_EQ (c.rows[1].source.getY() - c.rows[0].source.getY(), 72);
    EXPECT_EQ (c.headers[ModulationPageControls::polarityHeader].getText(), "POLARITY");
}

TEST_F (ModulationMatrixTest, RevealingAFilteredRouteResetsTheFiltersAndFindsItsBank)
{
    route (3, modWheel, filter1Cutoff, 20);
    route (50, macro3, filter1Cutoff, 20);
    auto& e = open();
    auto& c = controls (e);
    // The filter hides route 50, whose source is a macro, so revealing it cannot succeed without
    // changing the filters.
    c.sourceFilter.setSelectedId (modWheel + 1, juce::sendNotificationSync);
    ASSERT_EQ (c.visibleRoutes, std::vector<int> ({ 3 }));
    e.revealMatrixRoute (50, true);
    EXPECT_EQ (e.getModulationView(), 2);
    EXPECT_EQ (c.sourceFilter.getSelectedId(), 1);
    EXPECT_EQ (c.viewFilter.getSelectedId(), 1);
    // With the filters reset the list index equals the route index: 50 / 8 gives bank 6 and the
    // remainder 2 gives the row, which is labelled 51.
    EXPECT_EQ (c.currentBank, 6);
    EXPECT_EQ (c.rows[2].number.getText(), "51 G");

    // Without the switch the view stays, and a route already listed keeps the filters.
    e.showModulationView (0);
    // Filter ASSIGNED lists routes 3 and 50, so route 3 is at the front of the list, in bank 0.
    c.viewFilter.setSelectedId (2, juce::sendNotificationSync);
    e.revealMatrixRoute (3, false);
    EXPECT_EQ (e.getModulationView(), 0);
    EXPECT_EQ (c.viewFilter.getSelectedId(), 2);
    EXPECT_EQ (c.currentBank, 0);
    e.revealMatrixRoute (99, false); // no such route: the first bank
    EXPECT_EQ (c.currentBank, 0);
}

TEST_F (ModulationMatrixTest, DestinationPicksWriteTheTargetAndAFirstDefaultDepth)
{
    auto& e = open();
    auto& c = controls (e);
    e.showModulationView (2);
    // Route 1: a macro source with no destination and no depth.
    {
        // Writes the source alone and closes the edit before the rows are bound again; going
        // through the row's source box would run the pick handler instead.
        velmor::ui::ModulationRouteEdit edit (tree());
        edit.writeSource ("mod1", macro3, false);
    }
    e.refreshModulationMatrixBank();
    auto& destination = c.rows[0].destination;
    // The first FX item stands for FX destination 1, so nine further on is destination 10.
    destination.setSelectedId (velmor::ui::firstFxDestinationItem + 9, juce::sendNotificationSync); // FX destination 10
    EXPECT_EQ (plain ("mod1Destination"), 0.0f);
    EXPECT_EQ (plain ("mod1FxTarget"), 10.0f);
    EXPECT_EQ (plain ("mod1Amount"), 85.0f) << "the first destination of a sourced route gets a depth";
    // A macro source also gets a range of 0 to 0.85, the default depth of 85 percent written as a
    // fraction. The snapshot counts routes from 0, so 0 is mod1.
    const auto range = processor->modRouteSnapshot (0);
    EXPECT_TRUE (range.rangeEnabled);
    EXPECT_FLOAT_EQ (range.rangeMin, 0.0f);
    EXPECT_FLOAT_EQ (range.rangeMax, 0.85f);
    EXPECT_EQ (undoName(), "Change modulation destination");

    // A second pick keeps the depth; a synth destination clears the FX one.
    set ("mod1Amount", 30.0f);
    destination.setSelectedId (1 + osc2Pitch, juce::sendNotificationSync);
    EXPECT_EQ (plain ("mod1Destination"), (float) osc2Pitch);
    EXPECT_EQ (plain ("mod1FxTarget"), 0.0f);
    EXPECT_EQ (plain ("mod1Amount"), 30.0f);

    // One pick is one step: undo brings the FX destination back.
    processor->getUndoManager().undo();
    // The pick wrote two fields, the new synth target and the cleared FX one. Both have to return
    // in a single undo; taking back one of them would leave the route with two targets or none.
    EXPECT_EQ (plain ("mod1FxTarget"), 10.0f);
    EXPECT_EQ (plain ("mod1Destination"), 0.0f);

    // "None" never sets a depth; a route without a source gets none either.
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        // Gives the route a source, so that the missing depth below is due to "None" and not to a
        // missing source.
        edit.writeSource ("mod2", modWheel, false);
    }
    e.refreshModulationMatrixBank();
    c.rows[1].destination.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("mod2Amount"), 0.0f);
    // Row 2 has no source. The destination is stored, but the depth stays at 0 until a source is
    // picked as well.
    c.rows[2].destination.setSelectedId (1 + filter1Cutoff, juce::sendNotificationSync);
    EXPECT_EQ (plain ("mod3Destination"), (float) filter1Cutoff);
    EXPECT_EQ (plain ("mod3Amount"), 0.0f);
}

TEST_F (ModulationMatrixTest, SourcePicksGoThroughTheRowAsOneStep)
{
    // The reverse of the destination test: the route has a target but no source and no depth, so
    // it is the source pick that completes it and brings the default depth.
    route (0, 0, filter1Cutoff, 0.0f);
    auto& e = open();
    auto& c = controls (e);
    e.showModulationView (2);
    auto& source = c.rows[0].source;
    source.setSelectedId (macro3 + 1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("mod1Source"), (float) macro3);
    EXPECT_EQ (plain ("mod1Amount"), 85.0f);
    EXPECT_TRUE (processor->modRouteSnapshot (0).rangeEnabled);
    EXPECT_EQ (undoName(), "Change modulation source");
    EXPECT_EQ (c.rows[0].number.getText(), "1 G") << "the rows are refreshed after the pick";

    // A route that already had a source changes only its source.
    source.setSelectedId (36 + 1, juce::sendNotificationSync); // LFO 7
    // Source 36 does not go into the Source field. That field is cleared and SourceV6 holds 3, as
    // in the first encoding test, and the box must still read the pair back as item 37.
    EXPECT_EQ (plain ("mod1Source"), 0.0f);
    EXPECT_EQ (plain ("mod1SourceV6"), 3.0f);
    EXPECT_EQ (plain ("mod1Amount"), 85.0f);
    EXPECT_EQ (source.getSelectedId(), 37);
    processor->getUndoManager().undo();
    // Source and SourceV6 belong to one step, so one undo restores the macro and clears the other
    // field.
    EXPECT_EQ (plain ("mod1Source"), (float) macro3);
    EXPECT_EQ (plain ("mod1SourceV6"), 0.0f);

    c.rows[0].via.setSelectedId (env2 + 1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("mod1Via"), (float) env2);
    EXPECT_EQ (undoName(), "Change modulation via");
    // The macro alone is global, as the "1 G" above shows; the envelope in the via is what turns
    // the badge to P.
    EXPECT_EQ (c.rows[0].number.getText(), "1 P") << "a per-voice via makes the route per voice";
}

TEST_F (ModulationMatrixTest, ARestoredStateShowsTheProcessorsRoutes)
{
    juce::MemoryBlock state;
    route (9, pitchBend, osc2Pitch, 40.0f);
    // The state is saved while the route exists, and the route is cleared afterwards, so that
    // restoring it really changes something.
    processor->getStateInformation (state);
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        edit.writeSource ("mod10", 0, false);
        edit.write ("mod10Destination", 0.0f);
    }
    auto& e = openEditorOnDesktop(); // the timer runs only while the editor shows
    e.showPage (modulationPage);
    e.showModulationView (2);
    auto& c = controls (e);
    // Set before the restore: the list has to fill without the filter being touched again, so the
    // editor must notice the change by itself.
    c.viewFilter.setSelectedId (3, juce::sendNotificationSync); // WARNINGS
    EXPECT_TRUE (c.visibleRoutes.empty());
    // Goes straight to the processor, as a host does when it loads a project; no control in the
    // editor is involved.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (plain ("mod10Source"), (float) pitchBend);
    ASSERT_EQ (plain ("mod10Destination"), (float) osc2Pitch);
    // Waits long enough for the slower part of the timer callback to be due; without the wait the
    // direct call below could skip it.
    juce::Thread::sleep (130);
    e.timerCallback(); // its slower block notices the changed list
    ASSERT_EQ (c.visibleRoutes, std::vector<int> ({ 9 })) << "pitch bend on pitch is listed as a warning";
    EXPECT_EQ (c.rows[0].source.getSelectedId(), pitchBend + 1);
    EXPECT_EQ (c.rows[0].destination.getSelectedId(), osc2Pitch + 1);
    EXPECT_EQ (c.rows[0].status.getText(), "Warning: extra Pitch Bend contribution");
    // The warning count takes the place of the VALID text that a list without warnings shows.
    EXPECT_EQ (c.status.getText(), "ACTIVE 1   G 0   P 1   WARN 1");
}

TEST_F (ModulationMatrixTest, UnderTheDisplayAPeerClickBypassesARoute)
{
    route (0, modWheel, filter1Cutoff, 50.0f);
    auto& e = openEditorOnDesktop();
    e.showPage (modulationPage);
    auto& c = controls (e);
    // Sends the click through the window to the middle of the target, so hit testing takes part. A
    // component lying over the button would catch the click, which calling triggerClick would not
    // reveal.
    const auto click = [&] (juce::Component& target)
    { clickThroughPeer (e, target, target.getLocalBounds().getCentre()); };
    click (c.viewButtons[2]);
    ASSERT_EQ (e.getModulationView(), 2);
    // isShowing needs visible parents and a window as well as the component's own flag, so it
    // makes sure that the next click has something to hit.
    ASSERT_TRUE (c.rows[0].enabled.isShowing());
    EXPECT_TRUE (c.rows[0].enabled.getToggleState());
    click (c.rows[0].enabled);
    EXPECT_EQ (plain ("mod1Enabled"), 0.0f);
    // The picture is taken between the two clicks, while the route is bypassed.
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "modulation", "matrix");
    click (c.rows[0].enabled);
    EXPECT_EQ (plain ("mod1Enabled"), 1.0f);
}
} // namespace

namespace
{
// Runs the items of a row's menu directly by number, without opening the popup. The base class is
// reused for its fixture and helpers.
class MatrixRouteActionTest : public ModulationMatrixTest
{
protected:
    // The route counts from 0, so acting on 4 concerns the parameters and messages of MOD 5. The
    // current time is passed along with the action.
    void act (VelmoraAudioProcessorEditor& e, int route, int item)
    {
        velmor::ui::runMatrixRouteMenuItem (e, route, item, juce::Time::getMillisecondCounterHiRes());
    }
    // Item ids of the route menu. They have to match what runMatrixRouteMenuItem expects, as an
    // unknown number does nothing.
    static constexpr int copy = 1, paste = 2, duplicate = 3, remove = 4, invert = 7;
};

TEST_F (MatrixRouteActionTest, APasteReusesASlotHoldingTheSameShapeAndIsOneStep)
{
    route (4, modWheel, filter1Cutoff, 35.0f);
    shape (3, { { 0, 0 }, { 100, 50 } });
    // Transfer slots count from 1 and 0 means that the route uses none, so after an undo the field
    // returns to 0.
    set ("mod5SourceTransferV89", 3);
    auto& e = open();
    auto& c = controls (e);
    act (e, 4, copy);
    EXPECT_EQ (c.status.getText(), "COPIED MOD 5");
    act (e, 8, paste);
    EXPECT_EQ (c.status.getText(), "PASTED -> MOD 9");
    EXPECT_EQ (plain ("mod9Source"), (float) modWheel);
    EXPECT_EQ (plain ("mod9Destination"), (float) filter1Cutoff);
    EXPECT_EQ (plain ("mod9Amount"), 35.0f);
    EXPECT_EQ (plain ("mod9Enabled"), 1.0f);
    EXPECT_EQ (plain ("mod9SourceTransferV89"), 3.0f) << "slot 3 still holds the copied shape";
    EXPECT_EQ (undoName(), "Paste modulation route");
    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("mod9Source"), 0.0f);
    EXPECT_EQ (plain ("mod9SourceTransferV89"), 0.0f);

    // A changed slot 3: the copy goes into the lowest slot no other route uses.
    shape (3, { { 0, 100 }, { 100, 0 } });
    act (e, 8, paste);
    EXPECT_EQ (plain ("mod9SourceTransferV89"), 1.0f);
    EXPECT_EQ (plain ("modTransfer1CountV89"), 2.0f);
    // The value 50 is the second point of the copied shape; the changed slot 3 has 0 there. So the
    // points came from the clipboard and not from the slot.
    EXPECT_EQ (plain ("modTransfer1Y2V89"), 50.0f);
    EXPECT_EQ (plain ("modTransfer3Y1V89"), 100.0f) << "slot 3 is left alone";
}

TEST_F (MatrixRouteActionTest, BlockedPastesWriteNothingAndSayWhy)
{
    auto& e = open();
    auto& c = controls (e);
    // Nothing has been copied yet. A paste from the empty clipboard has to stop before the first
    // write, since writing blank data would switch the route off.
    act (e, 2, paste);
    EXPECT_EQ (c.status.getText(), "PASTE BLOCKED: Route data is unavailable.");
    EXPECT_EQ (plain ("mod3Enabled"), 1.0f) << "the route was not switched off";

    // Every slot in use by another route, with shapes that differ from the copied one.
    for (int k = 1; k <= 16; ++k)
    {
        // The first point's height is k, which makes the shapes differ from each other. Routes 21
        // to 36 hold the slots, outside the routes used for copying and pasting.
        shape (k, { { 0, (float) k }, { 100, 0 } });
        set ("mod" + juce::String (20 + k) + "SourceTransferV89", (float) k);
    }
    route (0, modWheel, filter1Cutoff, 20.0f);
    act (e, 0, copy);
    // Changes the clipboard directly: it now asks for a transfer shape with one point, while the
    // stored shapes have two. No slot matches and none is free, so the paste has nowhere to put
    // it.
    c.clipboard.sourceTransfer = 5;
    c.clipboard.sourceShape.count = 1; // matches no stored shape
    act (e, 1, paste);
    EXPECT_EQ (c.status.getText(), "PASTE BLOCKED: all 16 transfer shapes are in use.");
    // The source is not written either, so the route is not left half pasted.
    EXPECT_EQ (plain ("mod2Source"), 0.0f);
    // A refresh normally writes the route counts into the same line, so it must leave a recent
    // message alone.
    e.refreshModulationMatrixRows();
    EXPECT_EQ (c.status.getText(), "PASTE BLOCKED: all 16 transfer shapes are in use.") << "it stays on screen";
}

TEST_F (MatrixRouteActionTest, DuplicateRemoveAndInvertVia)
{
    route (4, macro3, filter1Cutoff, 60.0f);
    auto& e = open();
    auto& c = controls (e);
    // Sets a range other than the default for the macro route, to see whether the copy carries it
    // over or gets a new one.
    processor->setModulationRoute (4, 0.1f, 0.7f, true);
    // The source route is index 4, and index 0 is the lowest empty one, so the copy goes in front
    // of the original.
    act (e, 4, duplicate);
    EXPECT_EQ (c.status.getText(), "DUPLICATED -> MOD 1") << "the first route without source or destination";
    EXPECT_EQ (plain ("mod1Source"), (float) macro3);
    EXPECT_FLOAT_EQ (processor->modRouteSnapshot (0).rangeMax, 0.7f);
    // The test never selected the matrix view itself, so the switch comes from the action.
    EXPECT_EQ (e.getModulationView(), 2) << "the copy is revealed in the matrix";
    EXPECT_EQ (c.rows[0].number.getText(), "1 G");

    act (e, 4, remove);
    EXPECT_EQ (c.status.getText(), "REMOVED MOD 5");
    EXPECT_EQ (e.getStatusText(), "REMOVED MOD 5") << "the header says it too";
    EXPECT_EQ (plain ("mod5Source"), 0.0f);
    EXPECT_EQ (plain ("mod5Amount"), 0.0f);
    EXPECT_EQ (undoName(), "Remove modulation route");

    act (e, 0, invert);
    EXPECT_EQ (plain ("mod1ViaInvertedV90"), 1.0f);
    EXPECT_EQ (undoName(), "Invert Via");
    // Invert is a toggle: a second run restores the value.
    act (e, 0, invert);
    EXPECT_EQ (plain ("mod1ViaInvertedV90"), 0.0f);

    // With every other route holding a source or a destination there is nowhere to go.
    for (int r = 1; r < 64; ++r)
        set ("mod" + juce::String (r + 1) + "Destination", (float) filter1Cutoff);
    act (e, 0, duplicate);
    EXPECT_EQ (c.status.getText(), "DUPLICATE BLOCKED: ALL 64 ROUTES ARE OCCUPIED");
    // An unknown item must leave the earlier message in place, so the status text serves as the
    // sign that nothing ran.
    act (e, 0, 99); // not an item: nothing
    EXPECT_EQ (c.status.getText(), "DUPLICATE BLOCKED: ALL 64 ROUTES ARE OCCUPIED");
}
} // namespace

namespace
{
// German puts the number in a different place: "COPIED MOD 5" becomes "MOD 5 KOPIERT". The
// translation has to lift the number out of the text and set it back in, since the catalogue text
// cannot simply be put in front. "CC 74" has a number too but must pass through unchanged, and the
// 64 in the blocked message belongs to its fixed wording.
TEST (MatrixRouteTexts, NumberedStatusesTranslateWithTheirRouteNumbers)
{
    struct Case
    {
        const char* english;
        const char* german;
    };
    const auto& catalogue = velmor::ui::LocaleCatalogue::instance();
    for (const auto& c : { Case{ "COPIED MOD 5", "MOD 5 KOPIERT" },
                           Case{ "PASTED -> MOD 9", "EINGEFÜGT -> MOD 9" },
                           Case{ "DUPLICATED -> MOD 64", "DUPLIZIERT -> MOD 64" },
                           Case{ "REMOVED MOD 12", "MOD 12 ENTFERNT" },
                           Case{ "CC 74", "CC 74" },
                           Case{ "DUPLICATE BLOCKED: ALL 64 ROUTES ARE OCCUPIED",
                                 "DUPLIZIEREN BLOCKIERT: ALLE 64 ROUTEN SIND BELEGT" } })
        EXPECT_EQ (velmor::ui::translateTextIn (catalogue, "de", c.english), juce::String::fromUTF8 (c.german))
            << c.english;
}
} // namespace

namespace
{
TEST_F (ModulationMatrixTest, TheToolsMenuAndTheMacroShortcutOpenTheMatrixView)
{
    route (20, 8, filter1Cutoff, 50.0f); // Macro 1, the macro the page selects first
    auto& e = openEditor();
    e.showPage (0);
    // Passes the menu's result directly, so no popup has to be opened. The editor is on page 0 at
    // this point, so the command must change the page as well as the view.
    e.handleToolsMenuResult (5); // Open full modulation matrix
    EXPECT_EQ (e.getCurrentPage(), modulationPage);
    EXPECT_EQ (e.getModulationView(), 2);

    auto& c = controls (e);
    // The route's source is Macro 1, so a filter on the mod wheel hides it and the shortcut has to
    // clear the filter to show it.
    c.sourceFilter.setSelectedId (modWheel + 1, juce::sendNotificationSync); // hides route 21
    // Moves away from the matrix view before leaving the page; otherwise the later check could
    // pass without the shortcut doing anything.
    e.showModulationView (0);
    e.showPage (8);
    // Brings the macro panel up to date, so that it has the assignment selected which the button
    // is to reveal.
    e.refreshMacroPanel (true);
    ASSERT_NE (e.getMacroControls(), nullptr);
    e.getMacroControls()->showMatrixButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (e.getCurrentPage(), modulationPage);
    EXPECT_EQ (e.getModulationView(), 2);
    EXPECT_EQ (c.sourceFilter.getSelectedId(), 1) << "the selected assignment is revealed";
    // Without a filter, route index 20 is in bank 20 / 8 = 2 at row 4, and its label is 21.
    EXPECT_EQ (c.currentBank, 2);
    EXPECT_EQ (c.rows[4].number.getText(), "21 G");
}
} // namespace
