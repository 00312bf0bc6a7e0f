// The FX page: the chain column and its rows, the page actions and notices,
// the type menus and names, the effect editor binding, and the page's view of
// a restored state; under the virtual display, clicks through the window's
// peer that select, bypass and so change the sound.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxRack.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/fx/SpaceVisual.h"
#include "ui/fx/VelmoraFxSlotRow.h"
#include "ui/fx/VelmoraImpulseDesignPanel.h"
#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"

#include <functional>
#include <limits>
#include <optional>
#include <set>

namespace
{
using velmor::ui::FxPageControls;
// The index that open() passes to showPage. The translation walk fetches the page component by the
// same index, so one constant keeps both on the same page.
constexpr int fxPage = 7;
// Type numbers as getFxSlotType returns them. They also go into itemId, which is how a literal id
// further down can be read: 1449 is 1000 + 32 * 14 + 1, so type 14 with variant 1.
constexpr int spaceReverb = 14, characterDelay = 15, ensemble = 23, toneFilter = 33, vectorSet = 34;

// Packs a type and a variant into one menu id, with room for 32 variants per type. A variant of 32
// or more would run into the next type: itemId (14, 32) and itemId (15, 0) are both 1480. Ids
// below 1000 are outside this scheme and stand for a plain type number, as the decoding cases
// show.
int itemId (int type, int variant)
{
    return 1000 + 32 * type + variant;
}

/** Every item of a menu and its submenus, with the submenu names leading to it. */
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
    juce::StringArray path;
};
// Walks the menu depth first, so the output keeps the order in which a user reads the items. The
// submenu test comes first, so a submenu is entered but never recorded as an entry itself. Items
// with id 0, such as section headers and separators, are skipped because they cannot be chosen.
void collect (const juce::PopupMenu& menu, juce::StringArray path, std::vector<MenuEntry>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            // The copy keeps this submenu's name out of the paths of the items that follow it on
            // the same level.
            auto deeper = path;
            deeper.add (item.text);
            collect (*item.subMenu, deeper, out);
        }
        else if (item.itemID != 0)
            out.push_back ({ item.itemID, item.text, item.isTicked, path });
    }
}
// Flattens a menu into a list that owns its texts and paths. Keep the result in a named variable
// while using findEntry, which returns a pointer into it.
std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    collect (menu, {}, out);
    return out;
}
// Returns the first entry with this id, or null if there is none. The pointer refers to an element
// of the list, so it is valid only while that vector lives and is not changed; passing a temporary
// list would leave it dangling after the statement.
const MenuEntry* findEntry (const std::vector<MenuEntry>& list, int id)
{
    for (const auto& e : list)
        if (e.id == id)
            return &e;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Pure rules.

TEST (FxTypeNames, NamesFamiliesAndColours)
{
    struct Case
    {
        int type, variant;
        const char* name;
        const char* family;
        int colour;
    };
    // A variant of -1 means that no variant is given. Type 57 lies past the last type, 56, and
    // reads as empty just like type 0. The family can depend on the variant: type 23 is Modulation
    // at variant 0 but Pitch at variant 6. Type 34 even changes its name with the variant, while
    // Space Reverb keeps the type's name.
    const Case cases[] = {
        { 0, -1, "Empty", "FX", 0 },
        { 57, -1, "Empty", "FX", 0 },
        { 12, -1, "Kettrix", "Distortion", 2 },
        { 13, -1, "Duskel", "Distortion", 2 },
        { 11, -1, "Quorrel", "Modulation", 0 },
        { spaceReverb, 1, "Space Reverb", "Reverb", 9 },
        { ensemble, 6, "Stack Unison", "Pitch", 3 },
        { ensemble, 0, "Chorus / Ensemble", "Modulation", 0 },
        { vectorSet, -1, "Vector Effects", "Engine Sets", 0 },
        { vectorSet, 0, "Saturation", "Distortion", 2 },
        { vectorSet, 99, "Three-Band Transfer", "Dynamics", 6 }, // the last mode, the family of variant 6
        { 35, 20, "Bucket Chorus", "Modulation", 0 },
        { 36, -1, "Stereo Spread", "Stereo", 8 },
        { 55, -1, "State Variable Filter", "Filter", 5 },
        { 20, -1, "Lo-Fi", "Lo-Fi", 2 },
        { 26, -1, "4-Band Parametric EQ", "EQ", 5 },
        { 56, 0, "Vocoder", "Spectral", 7 },
    };
    for (const auto& c : cases)
    {
        // The trace adds the type and variant to a failure, as the three checks below print only
        // the texts or numbers that differ.
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.variant));
        EXPECT_EQ (velmor::ui::fxTypeDisplayName (c.type, c.variant), c.name);
        EXPECT_EQ (velmor::ui::fxFamilyName (c.type, c.variant), c.family);
        EXPECT_EQ (velmor::ui::fxFamilyColourIndex (c.type, c.variant), c.colour);
    }
}

TEST (FxTypeNames, DecodesMenuItemIds)
{
    struct Case
    {
        int id, type, variant;
    };
    // Ids under 1000 are taken as type numbers, and 0 and 999 give no type. Larger ids are
    // unpacked: 1742 - 1000 = 742 = 23 * 32 + 6. A variant past the type's last one rejects the
    // whole id instead of being clamped, so 14/11 decodes and 14/12 gives type 0 with variant -1.
    // Type 13 has no variants, so its packed form is rejected although the plain id 13 is an
    // effect.
    const Case cases[] = {
        { 0, 0, -1 },
        { 999, 0, -1 },
        { 11, 11, -1 },
        { 12, 12, -1 },
        { 32, 32, -1 },
        { 1742, 23, 6 },
        { itemId (23, 7), 0, -1 },
        { itemId (14, 12), 0, -1 },
        { itemId (14, 11), 14, 11 },
        { 1449, 14, 1 },
        { 2088, 34, 0 },
        { itemId (13, 0), 0, -1 },
        { itemId (57, 0), 0, -1 },
        { 1489, 15, 9 },
    };
    for (const auto& c : cases)
    {
        const auto choice = velmor::ui::decodeFxMenuItemId (c.id);
        EXPECT_EQ (choice.type, c.type) << c.id;
        EXPECT_EQ (choice.variant, c.variant) << c.id;
    }
}

TEST (FxTypeNames, TypeMenuGroupsEveryTypeByFamilyAndTicksTheCurrentOne)
{
    // Type 0 with variant -1 says that there is no current effect, which is why no entry may be
    // ticked below.
    const auto add = velmor::ui::buildFxTypeMenu ("ADD EFFECT", 0, -1);
    // The iterator is read directly here because collect drops items with id 0, and the header
    // would be lost in the flattened list.
    juce::PopupMenu::MenuItemIterator first (add);
    ASSERT_TRUE (first.next());
    EXPECT_TRUE (first.getItem().isSectionHeader);
    EXPECT_EQ (first.getItem().text, "ADD EFFECT");
    const auto all = entries (add);
    for (const auto& e : all)
        EXPECT_FALSE (e.ticked) << e.text;
    // Family submenus come in the fixed order.
    juce::StringArray families;
    // Families are gathered in order of first appearance, so the comparison covers their order as
    // well as their names. StringArray gives an empty string for an index out of range, so an
    // effect placed directly in the top menu would add an empty family and fail the comparison.
    for (const auto& e : all)
        if (!families.contains (e.path[0]))
            families.add (e.path[0]);
    EXPECT_EQ (families, velmor::ui::fxFamilies());

    // The lookup takes any item id, and the checks below use it for the delay, pitch and
    // compressor entries too.
    const auto reverb = [&] (int id) { return findEntry (all, id); };
    ASSERT_NE (reverb (1448), nullptr);
    EXPECT_EQ (reverb (1448)->path, juce::StringArray ({ "Reverb", "Space Reverb" }));
    EXPECT_EQ (reverb (1448)->text, "Room");
    ASSERT_NE (reverb (32), nullptr);
    EXPECT_EQ (reverb (32)->path, juce::StringArray ({ "Reverb" }));
    // 2122 is 1000 + 32 * 35 + 2. The modes of type 35 are filed by their own family, so this one
    // sits directly under Reverb while variant 20 of the same type belongs to Modulation.
    ASSERT_NE (reverb (2122), nullptr) << "Diffusion Tank: one mode of type 35 filed under Reverb";
    EXPECT_EQ (reverb (2122)->path, juce::StringArray ({ "Reverb" }));
    ASSERT_NE (reverb (1742), nullptr);
    EXPECT_EQ (reverb (1742)->path, juce::StringArray ({ "Pitch" }));
    ASSERT_NE (reverb (2089), nullptr);
    EXPECT_EQ (reverb (2089)->path, juce::StringArray ({ "Delay" })) << "Stereo Delay, type 34 mode 1";
    // 2376 is type 43 with variant 0. With a single mode there is no submenu to open, so the
    // packed id sits on the item itself.
    ASSERT_NE (reverb (2376), nullptr);
    EXPECT_EQ (reverb (2376)->text, "Peak Compressor") << "a one-mode type is an item of its family";
    // Every item decodes to a selectable type and variant.
    for (const auto& e : all)
        EXPECT_GE (velmor::ui::decodeFxMenuItemId (e.id).type, 11) << e.id;

    // With type 14 and variant 1 as the current choice, exactly the entry 1000 + 448 + 1 = 1449
    // may be ticked. The comparison runs over the whole list, so a second tick on another reverb
    // mode fails as well.
    const auto replace = entries (velmor::ui::buildFxTypeMenu ("REPLACE Space Reverb", spaceReverb, 1));
    for (const auto& e : replace)
        EXPECT_EQ (e.ticked, e.id == 1449) << e.id;
    // The tick follows the type and variant, not the title. The title names the type as a whole,
    // yet the ticked entry is variant 6, which the menu files under Pitch.
    const auto stack = entries (velmor::ui::buildFxTypeMenu ("REPLACE Chorus / Ensemble", ensemble, 6));
    for (const auto& e : stack)
        EXPECT_EQ (e.ticked, e.id == 1742) << e.id;
}

TEST (FxTypeNames, PresetMenuOffersImpulsesCharactersAndNamedVariations)
{
    const auto all = entries (velmor::ui::buildFxPresetMenu());
    // 2024 is itemId (32, 0), the convolution reverb, so adding 8 picks its variant 8. In the
    // preset menu these variants are impulses.
    const auto* hall = findEntry (all, 2024 + 8);
    ASSERT_NE (hall, nullptr);
    EXPECT_EQ (hall->text, "Concert Hall");
    EXPECT_EQ (hall->path, juce::StringArray ({ "Reverb", "Convolution Reverb" }));
    const auto* steel = findEntry (all, itemId (12, 2));
    ASSERT_NE (steel, nullptr);
    EXPECT_EQ (steel->text, "Steel Attack");
    // Named variations use the same 32-per-type layout on a base of 11000. Here the id is 11000 +
    // 1088 = 12088, which cannot be confused with 2088, the id of the same effect in the type
    // menu.
    const auto* saturation = findEntry (all, 11000 + 32 * vectorSet);
    ASSERT_NE (saturation, nullptr);
    EXPECT_TRUE (saturation->text.startsWith ("Saturation / ")) << saturation->text;
    EXPECT_EQ (saturation->path, juce::StringArray ({ "Distortion", "Saturation" }));
    EXPECT_EQ (findEntry (all, 1742), nullptr) << "the stack-unison circuit has no preset";
}

TEST (FxSlotRow, ParsesOnlyItsOwnDragDescriptions)
{
    struct Case
    {
        const char* text;
        int slot;
    };
    // The number must be plain decimal digits for a slot from 0 to 15. Leading zeros are accepted,
    // but a sign, a space or a trailing letter rejects the whole text. The twenty-digit case must
    // be refused too, and not wrap round to some slot that happens to be valid.
    const Case cases[] = {
        { "velmor-fx-slot:0", 0 },
        { "velmor-fx-slot:15", 15 },
        { "velmor-fx-slot:007", 7 },
        { "velmor-fx-slot:16", -1 },
        { "velmor-fx-slot:", -1 },
        { "velmor-fx-slot:1a", -1 },
        { "velmor-fx-slot:-1", -1 },
        { "velmor-fx-slot: 3", -1 },
        { "other:3", -1 },
        { "velmor-fx-slot:99999999999999999999", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::ui::parseFxSlotDragDescription (juce::var (c.text)), c.slot) << c.text;
    // The round trip ties the parser to the function that writes the description, so the prefix
    // cannot be changed on one side only.
    EXPECT_EQ (velmor::ui::parseFxSlotDragDescription (velmor::ui::fxSlotDragDescription (9)), 9);
}

TEST (FxRackRules, ChainSummaryByRoutingMode)
{
    struct Case
    {
        int mode;
        std::vector<int> branches;
        const char* text;
    };
    // Branches are listed by chain position, with 0 for A, 1 for B and 2 for POST, and the text
    // counts positions from 01. Mode 0 has one main line, so A and B both run in it: { 0, 1, 2, 0
    // } puts 01, 02 and 04 in line and 03 after it. Mode 1 splits them: { 1, 0, 2 } gives A the
    // second effect, B the first and POST the third.
    const Case cases[] = {
        { 0, {}, "IN > DRY\nPOST: DRY > OUT" },           { 1, {}, "A: DRY  B: DRY\nPOST: DRY" },
        { 2, {}, "A: DRY  B: DRY\nPOST: DRY" },           { 0, { 0, 1, 2, 0 }, "IN > 01 > 02 > 04\nPOST: 03 > OUT" },
        { 1, { 0, 0 }, "A: 01 > 02  B: DRY\nPOST: DRY" }, { 1, { 1, 0, 2 }, "A: 02  B: 01\nPOST: 03" },
        { 0, { 7 }, "IN > DRY\nPOST: 01 > OUT" }, // an out-of-range branch reads as POST
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::ui::fxChainSummary (c.mode, c.branches), c.text);
}

TEST (FxRackRules, StatusLine)
{
    // Position -1 means that nothing is in the chain, and the name passed with it is ignored.
    EXPECT_EQ (velmor::ui::fxRackStatusLine (-1, "x", 0, 0), "EMPTY FX CHAIN - USE + ADD EFFECT");
    const juce::String tail ("    |    Drag a row to reorder. REPLACE changes its effect.");
    EXPECT_EQ (velmor::ui::fxRackStatusLine (0, "Space Reverb", 0, 0), "POSITION 1  /  Space Reverb" + tail);
    // Positions are counted from 0 in the call and from 1 in the text, so 2 becomes POSITION 3.
    // The last argument is the branch: 2 adds BRANCH POST, while the case above, with branch 0,
    // names no branch.
    EXPECT_EQ (velmor::ui::fxRackStatusLine (2, "Lo-Fi", 0, 2), "POSITION 3  /  Lo-Fi  /  BRANCH POST" + tail);
    EXPECT_EQ (velmor::ui::fxRackStatusLine (1, "Lo-Fi", 1, 1), "POSITION 2  /  Lo-Fi  /  BRANCH B" + tail);
}

TEST (FxRackRules, EditorBanks)
{
    // The arguments are type, mode and whether the TONE bank is wanted instead of DETAIL. The
    // indices count from 0 and give the order of the dials, which need not be ascending: the delay
    // shows control 3 before control 2.
    const auto delay = velmor::ui::fxEditorBankParameters (characterDelay, 0, false);
    ASSERT_EQ (delay.count, 10);
    EXPECT_EQ (delay.indices[2], 3);
    EXPECT_EQ (delay.indices[3], 2);
    EXPECT_FALSE (delay.primary[0]);
    // A count of 0 means that the mode has no such bank. It depends on the mode and not only on
    // the type, as mode 4 of the same type has ten controls starting at index 12.
    EXPECT_EQ (velmor::ui::fxEditorBankParameters (16, 0, false).count, 0);
    const auto detune = velmor::ui::fxEditorBankParameters (16, 4, false);
    ASSERT_EQ (detune.count, 10);
    EXPECT_EQ (detune.indices[0], 12);
    // An index refers to the detail controls unless its primary flag is set. Index 16 is therefore
    // the parameter ending in D17, and index 8 with the flag set is the one ending in P9. The bank
    // button test finds the same two at the ends of the TONE bank.
    const auto ducked = velmor::ui::fxEditorBankParameters (spaceReverb, 10, true);
    ASSERT_EQ (ducked.count, 6);
    EXPECT_EQ (ducked.indices[0], 16);
    EXPECT_EQ (ducked.indices[5], 8);
    EXPECT_TRUE (ducked.primary[5]);
    const auto shimmer = velmor::ui::fxEditorBankParameters (spaceReverb, 6, true);
    ASSERT_EQ (shimmer.count, 1);
    EXPECT_TRUE (shimmer.primary[0]);
    EXPECT_EQ (velmor::ui::fxEditorBankParameters (spaceReverb, 6, false).count, 0);
    EXPECT_EQ (velmor::ui::fxEditorBankParameters (spaceReverb, 0, false).count, 16);
}

// ---------------------------------------------------------------------------
// In the editor.

class FxRackPageTest : public velmor::test::EditorFixture
{
protected:
    // The editor has to go first: a JUCE editor refers to its processor, so it must be destroyed
    // while the processor still exists.
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }

    // Opens the editor and brings the FX page to the front, which the tests need before they reach
    // for the page's controls.
    VelmoraAudioProcessorEditor& open()
    {
        auto& e = openEditor();
        e.showPage (fxPage);
        return e;
    }
    FxPageControls& controls (VelmoraAudioProcessorEditor& e) { return *e.getFxPageControls(); }
    // Returns a parameter in its own units instead of the normalised 0 to 1. An unknown id gives
    // -1, so a misspelt id fails a comparison with 0 or 1 instead of passing for a switch that is
    // off.
    float plain (const juce::String& id)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
    }
    juce::String noticeText (VelmoraAudioProcessorEditor& e) { return controls (e).notice.getText(); }
    juce::String undoName() { return processor->getUndoManager().getUndoDescription(); }
    // Adds through the same entry point that receives a menu result and returns the selected slot,
    // or -1 if the number of active effects did not grow. It relies on an add selecting the new
    // slot, so ASSERT_EQ (addEffect (...), 1) checks both that the effect went in and that it is
    // now selected.
    int addEffect (VelmoraAudioProcessorEditor& e, int id)
    {
        const int before = processor->countActiveFxSlots();
        e.applyFxAddEffectResult (id, false);
        return processor->countActiveFxSlots() > before ? e.getSelectedFxSlot() : -1;
    }
    // Runs the message loop for about 10 ms per turn. It is needed after triggerClick, which only
    // posts the click: without a turn the button's handler would not have run when the next check
    // is made.
    static void turnMessageLoop (int times)
    {
        for (int i = 0; i < times; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
};

TEST_F (FxRackPageTest, AnEmptyRackShowsNoRowsAndDisablesTheSlotActions)
{
    auto& e = open();
    auto& c = controls (e);
    EXPECT_EQ (c.summary.getText(), "IN > DRY\nPOST: DRY > OUT");
    EXPECT_EQ (noticeText (e), "EMPTY FX CHAIN - USE + ADD EFFECT");
    for (const auto& row : c.rows)
        EXPECT_FALSE (row->isVisible());
    for (const auto& action : c.slotActions)
        EXPECT_FALSE (action.isEnabled()) << action.getButtonText();
    EXPECT_FALSE (c.clearRack.isEnabled());
    EXPECT_TRUE (c.addEffect.isEnabled());
    EXPECT_FALSE (findById ("fx.signalFlow")->isVisible());
    for (const auto& dial : c.dials)
        EXPECT_FALSE (dial.isVisible());
    EXPECT_FALSE (c.mixLaw.isVisible());
    EXPECT_FALSE (c.mode.isVisible());
    // Combo ids are the routing mode plus one, because JUCE uses id 0 for no selection. Mode 0 is
    // therefore id 1.
    EXPECT_EQ (c.routing.getSelectedId(), 1);
    EXPECT_FALSE (c.parallelMix.isVisible());
}

TEST_F (FxRackPageTest, AddingAnEffectShowsItsRowKnobsAndEditor)
{
    auto& e = open();
    auto& c = controls (e);
    const int slot = addEffect (e, 1449); // Space Reverb, Hall
    ASSERT_EQ (slot, 0);
    EXPECT_EQ (processor->getFxSlotType (0), spaceReverb);
    EXPECT_EQ (noticeText (e), "ADDED EFFECT TO SLOT 1");
    auto& row = *c.rows[0];
    EXPECT_TRUE (row.isVisible());
    EXPECT_EQ (row.getButtonText(), "01  Space Reverb");
    EXPECT_TRUE (row.getToggleState());
    // The position counts from 0 while the row's text counts from 1, hence 0 here beside the "01"
    // above.
    EXPECT_EQ (row.rackPosition, 0);
    // The accent is the family colour index, and 9 is the value that the naming rules give for
    // Reverb.
    EXPECT_EQ ((int) row.getProperties()["accentRole"], 9);
    EXPECT_EQ (row.getProperties()["fxFamily"].toString(), "Reverb");
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 419, 50));
    EXPECT_EQ (c.powerButtons[0].getButtonText(), "ON");
    EXPECT_EQ (c.powerButtons[0].getTooltip(), "Space Reverb: on. Click to bypass.");
    EXPECT_TRUE (c.branchBoxes[0].isVisible());
    EXPECT_EQ (c.branchBoxes[0].getBounds(), juce::Rectangle<int> (208, 8, 78, 34));
    EXPECT_EQ (c.summary.getText(), "IN > 01\nPOST: DRY > OUT");
    EXPECT_TRUE (findById ("fx.signalFlow")->isVisible());
    EXPECT_TRUE (c.slotActions[FxPageControls::copy].isEnabled());
    // A lone effect is both first and last in the chain, so neither move is possible.
    EXPECT_FALSE (c.slotActions[FxPageControls::moveEarlier].isEnabled());
    EXPECT_FALSE (c.slotActions[FxPageControls::moveLater].isEnabled());

    // Only the selected slot's WET IN / WET OUT / MIX show, and they are bound.
    for (int s = 0; s < 16; ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (c.slotKnob (s, k).isVisible(), s == 0) << s << "/" << k;
    // The second argument picks the knob in the order WET IN, WET OUT, MIX, so 2 is MIX.
    auto& mix = c.slotKnob (0, 2);
    const double before = mix.getValue();
    // The synchronous notification makes the attachment write the parameter inside this call, so
    // it can be read at once without turning the message loop.
    mix.setValue (37.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("fxSlot1Mix"), 37.0f, 0.01f);
    // Putting the old value back checks that the knob also drives the parameter in the other
    // direction.
    mix.setValue (before, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("fxSlot1Mix"), (float) before, 0.01f);

    // The effect editor: the mode combo on Hall, the main bank on SpaceP1.., MIX law shown.
    EXPECT_TRUE (c.mode.isVisible());
    // The combo id is the mode plus one, so Hall, variant 1, shows as id 2. The twelve items agree
    // with the decoder, which accepts variants 0 to 11 for this type.
    EXPECT_EQ (c.mode.getSelectedId(), 2);
    EXPECT_EQ (c.mode.getNumItems(), 12);
    EXPECT_TRUE (c.mixLaw.isVisible());
    // Dials beyond dialCount stay in the array but are hidden, so index 8 is the last one to use
    // here and index 9 must not show.
    EXPECT_EQ (c.dialCount, 9);
    EXPECT_TRUE (c.dials[8].isVisible());
    EXPECT_FALSE (c.dials[9].isVisible());
    auto& dial = c.dials[0];
    const double dialBefore = dial.getValue();
    dial.setValue (dial.getMinimum(), juce::sendNotificationSync);
    EXPECT_NEAR (plain ("fxSlot1SpaceP1"), (float) dial.getMinimum(), 1.0e-3f);
    dial.setValue (dialBefore, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("fxSlot1SpaceP1"), (float) dialBefore, 1.0e-3f);
    // Detail control 22 is bound at the end of the main bank, so the dial's index alone does not
    // tell which parameter it drives. The velmorParameterId property does.
    EXPECT_EQ (c.dialLabels[8].getText(), "HIGH CUT") << "the main bank ends with detail control 22";
}

TEST_F (FxRackPageTest, BankButtonsSwitchTheDialsBetweenMainDetailAndTone)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, itemId (spaceReverb, 10)), 0); // Ducked: DETAIL and TONE banks
    EXPECT_TRUE (c.bankButtons[0].isVisible());
    EXPECT_TRUE (c.bankButtons[1].isVisible());
    EXPECT_TRUE (c.bankButtons[2].isVisible());
    EXPECT_TRUE (c.bankButtons[0].getToggleState());

    // The click is posted and handled on the next turn of the message loop, which is why a turn
    // follows each click here.
    c.bankButtons[1].triggerClick();
    turnMessageLoop (1);
    EXPECT_TRUE (c.detailView);
    EXPECT_FALSE (c.toneView);
    EXPECT_TRUE (c.bankButtons[1].getToggleState());
    EXPECT_EQ (c.dialCount, 16);
    EXPECT_EQ (c.dials[0].getProperties()["velmorParameterId"].toString(), "fxSlot1SpaceD1");

    c.bankButtons[2].triggerClick();
    turnMessageLoop (1);
    // The two flags are not exclusive. The TONE bank is shown when both are set, so code that
    // needs to know whether DETAIL is showing has to look at toneView as well.
    EXPECT_TRUE (c.detailView) << "TONE sets DETAIL too";
    EXPECT_TRUE (c.toneView);
    EXPECT_EQ (c.dialCount, 6);
    // Index 16 of the TONE bank becomes D17, as parameter ids count from 1 while bank indices
    // count from 0.
    EXPECT_EQ (c.dials[0].getProperties()["velmorParameterId"].toString(), "fxSlot1SpaceD17");
    EXPECT_EQ (c.dials[5].getProperties()["velmorParameterId"].toString(), "fxSlot1SpaceP9");

    c.bankButtons[0].triggerClick();
    turnMessageLoop (1);
    EXPECT_FALSE (c.detailView);
    EXPECT_FALSE (c.toneView);
    EXPECT_EQ (c.dials[0].getProperties()["velmorParameterId"].toString(), "fxSlot1SpaceP1");

    // A pass with nothing changed keeps the bindings.
    auto* attachment = c.dialAttachments[0].get();
    // The pointer was taken before this pass. If the page rebuilt its bindings on each refresh,
    // the dial would hold a new attachment object and the comparison would show it.
    e.refreshFxRackPage();
    EXPECT_EQ (c.dialAttachments[0].get(), attachment);

    // Another type clears the TONE view it cannot show.
    c.bankButtons[2].triggerClick();
    turnMessageLoop (1);
    ASSERT_TRUE (c.toneView);
    // Adding selects the new slot 1, so the effect editor moves from the reverb to the delay while
    // both view flags are still set. The delay has no TONE bank, so only that flag may be cleared.
    ASSERT_EQ (addEffect (e, itemId (characterDelay, 0)), 1);
    EXPECT_FALSE (c.toneView);
    EXPECT_TRUE (c.detailView) << "the delay has a DETAIL bank, which now shows";
    EXPECT_FALSE (c.bankButtons[2].isVisible());
    // The prefix has moved on to fxSlot2: ids count slots from 1, so slot index 1 is written as 2.
    EXPECT_EQ (c.dials[0].getProperties()["velmorParameterId"].toString(), "fxSlot2EchoD1");
}

TEST_F (FxRackPageTest, PowerTogglesAreUndoStepsWithTheirNotices)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, 1448), 0);
    // The click takes the whole route from the button to the parameter, the notice, the undo step
    // and the row's look, and the checks below follow in that order.
    c.powerButtons[0].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (plain ("fxSlot1Enabled"), 0.0f);
    EXPECT_EQ (noticeText (e), "SPACE REVERB BYPASSED");
    EXPECT_EQ (undoName(), "Toggle FX power");
    EXPECT_EQ (c.powerButtons[0].getButtonText(), "OFF");
    EXPECT_FALSE (c.rows[0]->effectOn);
    EXPECT_EQ (c.powerButtons[0].getTooltip(), "Space Reverb: bypassed. Click to enable.");
    c.powerButtons[0].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (plain ("fxSlot1Enabled"), 1.0f);
    EXPECT_EQ (noticeText (e), "SPACE REVERB ON");
    // The last click went from 0 to 1, so one undo must give 0 and the next 1. If the two clicks
    // shared a step, the first undo would already return to 1 and the check would fail.
    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("fxSlot1Enabled"), 0.0f) << "each toggle is its own step";
    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("fxSlot1Enabled"), 1.0f);
}

TEST_F (FxRackPageTest, DropsAndMovesReorderTheChain)
{
    auto& e = open();
    // Chain A, B, C, D in slots 0..3.
    for (int t : { 1448, 1480, 2056, 1640 })
        ASSERT_GE (addEffect (e, t), 0);
    // Writes the slot numbers in chain order as one string of digits, so "1203" means slot 1 plays
    // first and slot 3 last. It can be read only because the slots used here are below 10;
    // two-digit slots would run together.
    const auto order = [this]
    {
        juce::String text;
        for (int p = 0; p < processor->countActiveFxSlots(); ++p)
            text << processor->getActiveFxSlotAt (p);
        return text;
    };
    ASSERT_EQ (order(), "0123");
    struct Case
    {
        int moved, target;
        bool after;
        const char* result;
    };
    // Each case starts from the order that the one before it left, so they cannot be rearranged.
    // The first takes 0 out of 0123, leaving 123, and puts it after 2, which gives 1203. The
    // second takes 3 out, leaving 120, and puts it before 0, which gives 1230.
    const Case cases[] = {
        { 0, 2, true, "1203" },  // A on the lower half of C: B, C, A, D
        { 3, 0, false, "1230" }, // D on the upper half of A, now third: D takes A's place
        { 2, 2, true, "1230" },  // onto itself: nothing
        { 1, 2, false, "1230" }, // B above C, where it already is: nothing
    };
    for (const auto& c : cases)
    {
        e.dropFxSlotOnRow (c.moved, c.target, c.after);
        EXPECT_EQ (order(), c.result) << c.moved << " on " << c.target;
    }
    // The cases above left the order 1230. Clearing and adding again puts the four effects back
    // into slots 0 to 3 in order.
    processor->clearFxRack();
    for (int t : { 1448, 1480, 2056, 1640 })
        ASSERT_GE (addEffect (e, t), 0);
    e.dropFxSlotOnRow (1, 0, true); // B on the lower half of A: where it is
    EXPECT_EQ (order(), "0123");
    // Taking 3 out of 0123 leaves 012, and putting it before 1 gives 0312.
    e.dropFxSlotOnRow (3, 1, false); // D on the upper half of B: A, D, B, C
    EXPECT_EQ (order(), "0312");
    EXPECT_EQ (e.getSelectedFxSlot(), 3) << "the moved effect becomes the selected slot";
    EXPECT_EQ (noticeText (e), "FX ORDER UPDATED");
    EXPECT_EQ (undoName(), "Reorder FX chain");
    e.dropFxSlotOnRow (7, 1, false); // an empty slot
    // The first of these two drops names a moved slot with no effect, the second a target that is
    // not in the chain. Both must be ignored, so the order below is unchanged.
    e.dropFxSlotOnRow (0, 9, false); // onto a slot not in the chain
    EXPECT_EQ (order(), "0312");

    // A move past the end clamps to the last position; the ends disable their buttons.
    e.selectFxSlot (0);
    // Slot 0 leaves the front of 0312 and ends behind slot 2, which gives 3120. It is then the
    // last effect, so moving it later is disabled and moving it earlier is allowed.
    e.moveFxSlot (0, 99);
    EXPECT_EQ (order(), "3120");
    EXPECT_FALSE (controls (e).slotActions[FxPageControls::moveLater].isEnabled());
    EXPECT_TRUE (controls (e).slotActions[FxPageControls::moveEarlier].isEnabled());
    e.selectFxSlot (3);
    EXPECT_FALSE (controls (e).slotActions[FxPageControls::moveEarlier].isEnabled());
    // Slot 3 is first in 3120, and one step later it changes places with slot 1, which gives 1320.
    controls (e).slotActions[FxPageControls::moveLater].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (order(), "1320");

    // One effect: nothing moves and no notice is posted.
    processor->clearFxRack();
    ASSERT_EQ (addEffect (e, 1448), 0);
    // Ends the notice that the add has just posted. Without this it would still cover the status
    // line, and the check below could not tell whether the move posted a notice of its own.
    controls (e).noticeExpiryMs = 0.0;
    e.moveFxSlot (0, 1);
    e.refreshFxRackPage();
    EXPECT_TRUE (noticeText (e).startsWith ("POSITION 1"));
}

TEST_F (FxRackPageTest, PageActionsCallTheRackOperations)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, 1448), 0);
    // Reads the notice's current text colour, so that the alert for an empty clipboard can be told
    // from an ordinary notice without naming either colour.
    const auto colourOf = [&c] { return c.notice.findColour (juce::Label::textColourId); };

    c.slotActions[FxPageControls::paste].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (noticeText (e), "FX CLIPBOARD EMPTY");
    const auto alertColour = colourOf();

    // A value set by hand gives the later paste something to prove: finding 25 in slot 2 shows
    // that the settings were copied along with the type.
    c.slotKnob (0, 2).setValue (25.0, juce::sendNotificationSync);
    // Taken after the knob change and just before COPY, so a step recorded by COPY itself would
    // show as a different name.
    const auto undoBefore = undoName();
    c.slotActions[FxPageControls::copy].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (noticeText (e), "COPIED SLOT 1");
    EXPECT_NE (colourOf(), alertColour);
    EXPECT_EQ (undoName(), undoBefore) << "COPY records no step";

    // Adding Lo-Fi selects slot 1, which makes it the target of the paste. The paste then has to
    // replace its type and not only its values.
    ASSERT_EQ (addEffect (e, 1640), 1);
    c.slotActions[FxPageControls::paste].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (noticeText (e), "PASTED INTO SLOT 2");
    EXPECT_EQ (processor->getFxSlotType (1), spaceReverb);
    EXPECT_NEAR (plain ("fxSlot2Mix"), 25.0f, 0.01f);

    c.slotActions[FxPageControls::resetSlot].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (noticeText (e), "RESET SLOT PARAMETERS");
    EXPECT_EQ (undoName(), "Reset FX slot parameters");

    // The selected slot 1 is the one removed, which leaves the selection on an empty slot unless
    // the page moves it to an effect that is still there.
    c.slotActions[FxPageControls::remove].triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (noticeText (e), "REMOVED SLOT PROCESSOR");
    EXPECT_EQ (processor->countActiveFxSlots(), 1);
    EXPECT_EQ (e.getSelectedFxSlot(), 0) << "the selection moves onto the first effect";

    c.clearRack.triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (noticeText (e), "RACK CLEARED");
    EXPECT_EQ (processor->countActiveFxSlots(), 0);

    // The notice gives way to the status line after 3000 ms.
    double now = 1000.0;
    // The lambda reads now by reference, so adding to the variable moves the page's time forward
    // and the expiry can be checked without waiting three seconds.
    e.setMillisecondClock ([&now] { return now; });
    ASSERT_EQ (addEffect (e, 1448), 0);
    // The notice is posted at 1000 and this brings the clock to 3999, an age of 2999 ms, so it
    // must still show. The two milliseconds added below make the age 3001 and the status line must
    // take over.
    now += 2999.0;
    e.refreshFxRackPage();
    EXPECT_EQ (noticeText (e), "ADDED EFFECT TO SLOT 1");
    now += 2.0;
    e.refreshFxRackPage();
    EXPECT_TRUE (noticeText (e).startsWith ("POSITION 1  /  Space Reverb"));
}

TEST_F (FxRackPageTest, AFullRackRefusesToAdd)
{
    auto& e = open();
    for (int i = 0; i < 16; ++i)
        ASSERT_GE (processor->addFxEffect (20, 0), 0);
    // The sixteen effects were added on the processor and not through the page, so the page is
    // refreshed before its button is checked.
    e.refreshFxRackPage();
    EXPECT_FALSE (controls (e).addEffect.isEnabled());
    // Called directly because the button is disabled. The method has to refuse by itself, as it
    // can be reached by other means than the button.
    e.showFxAddEffectMenu (false);
    EXPECT_EQ (noticeText (e), "FX RACK FULL - REMOVE A PROCESSOR FIRST");
    // Stands for a menu choice that arrives when the rack has no room. The result handler makes
    // its own check, so the count stays at 16 and the same notice appears.
    e.applyFxAddEffectResult (1448, false);
    EXPECT_EQ (processor->countActiveFxSlots(), 16);
    EXPECT_EQ (noticeText (e), "FX RACK FULL - REMOVE A PROCESSOR FIRST");
}

TEST_F (FxRackPageTest, DismissedMenusChangeNothing)
{
    // The popup menus open as real windows here, so the editor is put on the desktop instead of
    // being kept off screen.
    auto& e = openEditorOnDesktop();
    e.showPage (fxPage);
    ASSERT_EQ (addEffect (e, 1448), 0);
    const auto undo = undoName();
    for (const bool preset : { false, true })
    {
        // The menu is asynchronous. The first turns let it open, the dismissal reports whether a
        // menu was there to close, and the turns after it let the empty result reach the page
        // before anything is checked.
        e.showFxAddEffectMenu (preset);
        turnMessageLoop (2);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu opened";
        turnMessageLoop (3);
    }
    e.showFxReplaceMenu (0);
    turnMessageLoop (2);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the replace menu opened";
    turnMessageLoop (3);
    EXPECT_EQ (processor->countActiveFxSlots(), 1);
    EXPECT_EQ (processor->getFxSlotType (0), spaceReverb);
    EXPECT_EQ (undoName(), undo);
    // After the menu calls above were all dismissed, a true result from the dismissal below could
    // come only from this call.
    e.showFxReplaceMenu (5); // an empty slot opens no menu
    turnMessageLoop (2);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (FxRackPageTest, PresetItemsApplyTheirStartingPoint)
{
    auto& e = open();
    e.applyFxAddEffectResult (2024 + 8, true); // Concert Hall
    ASSERT_EQ (processor->getFxSlotType (0), 32);
    // The preset decides both the type and the impulse: id 2032 is type 32 with variant 8, and the
    // slot then holds the matching factory impulse id.
    EXPECT_EQ (processor->getFxSlotImpulseId (0), "factory:ir:v1:concert-hall");
    auto& c = controls (e);
    EXPECT_TRUE (c.impulseControls[FxPageControls::chooseImpulse].isVisible());
    EXPECT_EQ (c.impulseControls[FxPageControls::chooseImpulse].getButtonText(), processor->describeFxSlotImpulse (0));
    EXPECT_FALSE (c.mode.isVisible()) << "the convolution reverb has no mode";
    // A dismissed JUCE menu reports 0, which must do nothing in the preset form too. 999 is below
    // the packed range and is not a type number, so it decodes to type 0.
    e.applyFxAddEffectResult (0, true);
    e.applyFxAddEffectResult (999, false);
    EXPECT_EQ (processor->countActiveFxSlots(), 1) << "a dismissed menu or an unknown id adds nothing";

    // Selecting another type hides the impulse row; selecting the convolution slot again shows it.
    ASSERT_EQ (addEffect (e, 1448), 1);
    EXPECT_FALSE (c.impulseControls[FxPageControls::chooseImpulse].isVisible());
    e.selectFxSlot (0);
    EXPECT_TRUE (c.impulseControls[FxPageControls::chooseImpulse].isVisible());
}

TEST_F (FxRackPageTest, ReplaceWritesTheVariantAsTheRulesSay)
{
    auto& e = open();
    ASSERT_EQ (addEffect (e, itemId (characterDelay, 0)), 0); // Tape
    e.applyFxReplaceResult (0, itemId (characterDelay, 9));   // Diffuse Taps
    // Mode 9 is not written into the mode parameter's own range but shows as value 2 of a separate
    // EchoVariant parameter. While that is set, the mode combo is disabled; going back to Tape
    // writes 0 to both parameters and enables it again.
    EXPECT_EQ (plain ("fxSlot1EchoVariant"), 2.0f);
    EXPECT_EQ (undoName(), "Change FX variant");
    // The notice uses the type's name although a mode was chosen, so it reads the same for each
    // mode of the delay.
    EXPECT_EQ (noticeText (e), "REPLACED WITH Character Delay");
    EXPECT_FALSE (controls (e).mode.isEnabled()) << "the mode combo waits for Character Modes";
    e.applyFxReplaceResult (0, itemId (characterDelay, 0)); // back to Tape
    EXPECT_EQ (plain ("fxSlot1EchoVariant"), 0.0f);
    EXPECT_EQ (plain ("fxSlot1EchoMode"), 0.0f);
    EXPECT_TRUE (controls (e).mode.isEnabled());

    // The current choice changes nothing and records no step.
    const int steps = processor->getUndoManager().getNumActionsInCurrentTransaction();
    // The name alone is not enough, since a needless write could join the current step under the
    // same name. The number of actions in the step is therefore compared too.
    const auto name = undoName();
    e.applyFxReplaceResult (0, itemId (characterDelay, 0));
    EXPECT_EQ (undoName(), name);
    EXPECT_EQ (processor->getUndoManager().getNumActionsInCurrentTransaction(), steps);

    // Another type: its own step, then the notice names the type, not the mode.
    e.applyFxReplaceResult (0, 2088); // Vector Effects, Saturation
    EXPECT_EQ (processor->getFxSlotType (0), vectorSet);
    EXPECT_EQ (noticeText (e), "REPLACED WITH Vector Effects");

    // The stack-unison circuit and back.
    ASSERT_EQ (addEffect (e, itemId (ensemble, 2)), 1);
    // 1742 is variant 6 of type 23. It is kept in a switch parameter of its own, and
    // readFxSlotMode turns that switch back into mode 6, which in turn gives the row its name.
    e.applyFxReplaceResult (1, 1742);
    EXPECT_EQ (plain ("fxSlot2StackUnisonV218"), 1.0f);
    EXPECT_EQ (velmor::ui::readFxSlotMode (processor->getParameterTree(), 1, ensemble), 6);
    EXPECT_EQ (controls (e).rows[1]->getButtonText(), "02  Stack Unison");
    // The slot was added with mode 2, so this change has two writes to make: the switch goes off
    // and the mode goes to 0. They must share one step, or the single undo below would bring back
    // only half of the earlier state.
    e.applyFxReplaceResult (1, itemId (ensemble, 0));
    EXPECT_EQ (plain ("fxSlot2StackUnisonV218"), 0.0f);
    EXPECT_EQ (plain ("fxSlot2EnsembleMode"), 0.0f);
    EXPECT_EQ (undoName(), "Change FX variant");
    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("fxSlot2StackUnisonV218"), 1.0f) << "both writes were one step";

    // An emptied slot ignores a late menu result.
    processor->removeFxSlot (1);
    // A replace menu can outlive the effect it was opened for. The result is checked against the
    // slot as it is now, so the emptied slot does not get a new effect.
    e.applyFxReplaceResult (1, 1448);
    EXPECT_EQ (processor->getFxSlotType (1), 0);
}

TEST_F (FxRackPageTest, RoutingAndBranchCombosWriteTheRack)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, 1448), 0);
    ASSERT_EQ (addEffect (e, 1640), 1);
    // Id 2 selects mode 1, one less than the id. The notification is synchronous, so the
    // processor, the notice and the visible controls can be checked straight away.
    c.routing.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->getFxRoutingMode(), 1);
    EXPECT_EQ (noticeText (e), "PARALLEL A/B ROUTING");
    EXPECT_TRUE (c.parallelMix.isVisible());
    EXPECT_EQ (c.parallelMix.getBounds().getX() >= 270, true);
    EXPECT_EQ (c.summary.getText(), "A: 01 > 02  B: DRY\nPOST: DRY");
    // Branch boxes also use the value plus one: id 2 is branch 1, which is B. Moving the second
    // effect there changes the summary from "A: 01 > 02" to "A: 01  B: 02".
    c.branchBoxes[1].setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->getFxSlotBranch (1), 1);
    EXPECT_EQ (noticeText (e), "LO-FI / BRANCH B");
    EXPECT_EQ (undoName(), "Change FX branch");
    EXPECT_EQ (c.summary.getText(), "A: 01  B: 02\nPOST: DRY");
    // Id 3 is mode 2. It swaps the single parallel mix knob for the bus knobs, so the two kinds of
    // control are not shown together.
    c.routing.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (noticeText (e), "LINEAR ROUTING") << "SEND / RETURN reads as the other text";
    for (auto& knob : c.busKnobs)
        EXPECT_TRUE (knob.isVisible());
    EXPECT_FALSE (c.parallelMix.isVisible());
    EXPECT_TRUE (c.rows[1]->getTooltip().endsWith (" Branch assignment stays with the effect."));
}

TEST_F (FxRackPageTest, ARestoredStateShowsTheProcessorsRack)
{
    juce::MemoryBlock state;
    {
        // Builds a rack in which slot and position differ: Lo-Fi is in slot 0 and the delay in
        // slot 1, but the delay is moved to the front. The rack is then saved and cleared, so the
        // editor opens on an empty one and whatever it shows later must come from the restored
        // state.
        processor->addFxEffect (20, 0);
        const int delay = processor->addFxEffect (characterDelay, 3);
        processor->setFxRoutingMode (1);
        processor->setFxSlotBranch (delay, 2);
        processor->reorderFxChain (delay, 0);
        processor->getStateInformation (state);
        processor->clearFxRack();
        processor->setFxRoutingMode (0);
    }
    auto& e = open();
    auto& c = controls (e);
    EXPECT_FALSE (c.rows[0]->isVisible());
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // The timer callback is called by hand, so the editor takes notice of the restored state
    // without the test having to wait for a real tick.
    e.timerCallback();
    e.refreshFxRackPage();
    EXPECT_EQ (c.routing.getSelectedId(), 2);
    // The array of rows is indexed by slot, while the number in the text is the chain position.
    // The delay in slot 1 therefore reads "01" and Lo-Fi in slot 0 reads "02".
    EXPECT_EQ (c.rows[1]->getButtonText(), "01  Character Delay");
    EXPECT_EQ (c.rows[0]->getButtonText(), "02  Lo-Fi");
    EXPECT_EQ (c.branchBoxes[1].getSelectedId(), 3);
    // Lo-Fi, second in the chain, is on branch A, and the delay, first in the chain, was given
    // branch 2, so POST lists 01 although it is the first position.
    EXPECT_EQ (c.summary.getText(), "A: 02  B: DRY\nPOST: 01");
    EXPECT_EQ (c.rows[1]->getY(), 0) << "rows are stacked in rack order";
    // Rows are 50 high with a gap of 6, so the second position starts at 56 and the third at 112.
    EXPECT_EQ (c.rows[0]->getY(), 56);
}

TEST_F (FxRackPageTest, EngineSetModeGoesThroughTheProcessorsModeSelection)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, 2088), 0); // Vector Effects, Saturation
    EXPECT_TRUE (c.mode.isVisible());
    EXPECT_FALSE (c.mixLaw.isVisible()) << "engine sets have no mix law";
    c.mode.setSelectedId (4, juce::sendNotificationSync); // Resonant Filter
    // Combo id 4 is mode 3. It is read back through the slot's parameters and not from the combo,
    // which shows that the choice reached the processor.
    EXPECT_EQ (velmor::ui::readFxSlotMode (processor->getParameterTree(), 0, vectorSet), 3);
    // The step is named by the processor's own mode selection. A plain parameter write from the
    // combo would not give a name that starts with "Select ".
    EXPECT_TRUE (undoName().startsWith ("Select ")) << undoName();
    e.refreshFxRackPage();
    // For type 34 the row shows the mode's name, so it changes with the combo while the type in
    // the slot stays the same.
    EXPECT_EQ (c.rows[0]->getButtonText(), "01  Resonant Filter");
    ASSERT_GT (c.dialCount, 0);
    EXPECT_EQ (c.dials[0].getProperties()["velmorParameterId"].toString(), "fxSlot1VectorSetP1");
    EXPECT_TRUE (c.dials[0].getTextFromValue (c.dials[0].getValue()).isNotEmpty());
}

TEST_F (FxRackPageTest, BrandedEffectsBindTheirOwnControls)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, 12), 0); // Kettrix
    EXPECT_EQ (c.modeCaption.getText(), "QUALITY");
    EXPECT_EQ (c.optionCount, 1);
    EXPECT_EQ (c.optionCaptions[0].getText(), "KEEP LOW");
    EXPECT_EQ (c.dialCount, 4);
    EXPECT_EQ (c.dialLabels[2].getText(), "ATTACK");
    // These effects have parameters named after the effect, unlike the numbered P and D parameters
    // of the other types, so the binding is checked by its full id.
    EXPECT_EQ (c.dials[0].getProperties()["velmorParameterId"].toString(), "fxSlot1KettrixMetal");
    // The option combos also use the value plus one. Id 2 writes 1 and id 1 writes 0.
    c.options[0].setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (plain ("fxSlot1KettrixKeepLow"), 1.0f);
    c.options[0].setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("fxSlot1KettrixKeepLow"), 0.0f);
}

TEST_F (FxRackPageTest, TempoSyncDisablesDivisionWhileFree)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, itemId (characterDelay, 0)), 0);
    ASSERT_GE (c.optionCount, 2);
    EXPECT_EQ (c.optionCaptions[0].getText(), "CLOCK");
    // Id 1 of CLOCK is the free setting and id 2 follows the tempo. One of the time dial and the
    // division is always without effect, so the page enables just the one that counts: free leaves
    // the dial on, tempo leaves the division on.
    c.options[0].setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (c.options[1].isEnabled());
    EXPECT_TRUE (c.dials[0].isEnabled());
    c.options[0].setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (c.options[1].isEnabled());
    EXPECT_FALSE (c.dials[0].isEnabled()) << "the time dial gives way to the division";
}

TEST_F (FxRackPageTest, TheShimmerLayoutRemapsItsDialsAndOptions)
{
    auto& e = open();
    auto& c = controls (e);
    ASSERT_EQ (addEffect (e, itemId (spaceReverb, 6)), 0); // Shimmer
    EXPECT_EQ (c.dialCount, 16);
    EXPECT_EQ (c.optionCount, 3);
    EXPECT_EQ (c.optionCaptions[2].getText(), "PITCH PATH");
    struct Case
    {
        int dial;
        const char* parameter;
    };
    // In this mode the dials do not follow the parameter numbers. Dial 7 takes detail control 22,
    // and the HOLD control, parameter 7, moves to dial 8. A label or tooltip looked up by dial
    // index and not by the bound parameter would end up on the wrong control.
    const Case cases[] = { { 5, "fxSlot1SpaceP6" }, { 6, "fxSlot1SpaceP8" },  { 7, "fxSlot1SpaceD22" },
                           { 8, "fxSlot1SpaceP7" }, { 9, "fxSlot1SpaceP10" }, { 15, "fxSlot1SpaceP16" } };
    for (const auto& k : cases)
        EXPECT_EQ (c.dials[(size_t) k.dial].getProperties()["velmorParameterId"].toString(), k.parameter) << k.dial;
    EXPECT_EQ (c.dialLabels[8].getText(), "HOLD 150 ms");
    EXPECT_TRUE (c.dials[8].getTooltip().startsWith ("Capture the next 150 ms")) << c.dials[8].getTooltip();
    EXPECT_TRUE (c.dials[7].getTooltip().startsWith ("Low-pass cutoff of the complete wet")) << c.dials[7].getTooltip();
    // Agrees with the bank rules, where mode 6 has no DETAIL controls and a single TONE control,
    // so only the third button has something to show.
    EXPECT_FALSE (c.bankButtons[1].isVisible()) << "the Shimmer mode has no DETAIL bank";
    EXPECT_TRUE (c.bankButtons[2].isVisible());
}

/** Every text that the rules do not keep as it is has a translation, or a
    numbered pattern, in every locale but English. */
void expectEveryLocaleTranslates (const std::set<juce::String>& texts)
{
    // The return type has to be void because GoogleTest's ASSERT macros leave the function with a
    // plain return. A failed assertion therefore ends this helper but not the test that called it.
    const auto& catalogue = velmor::ui::LocaleCatalogue::instance();
    for (const auto& locale : catalogue.locales)
    {
        // English is skipped because the texts to look up are themselves the English ones.
        if (locale.code == "en")
            continue;
        const auto* table = catalogue.tableFor (locale.code);
        ASSERT_NE (table, nullptr) << locale.code;
        // Missing texts are gathered for the whole locale, so one failure lists them together
        // instead of stopping at the first. A text without a Latin letter, such as a bare number
        // or sign, does not count as missing.
        juce::StringArray missing;
        for (const auto& text : texts)
            if (!velmor::ui::isKeptUntranslated (catalogue, text) &&
                velmor::ui::lookUpTranslation (*table, text).isEmpty() &&
                velmor::ui::lookUpNumberedTranslation (*table, text).isEmpty() &&
                text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                missing.add (text);
        EXPECT_TRUE (missing.isEmpty()) << locale.code << ":\n" << missing.joinIntoString ("\n");
    }
}

TEST_F (FxRackPageTest, ThePagesOwnTextsTranslateInEveryLocale)
{
    // Effect, mode and impulse names and the catalogue's own control names and
    // descriptions are shown as written; everything the page itself says is translated.
    std::set<juce::String> kept;
    // Builds the set of names that are shown as written. For types 11 to 13 only the display name
    // is taken; from 14 on the description, mode names and control names from the catalogue are
    // added.
    for (int type = 11; type <= 56; ++type)
    {
        kept.insert (velmor::ui::fxTypeDisplayName (type, -1));
        if (type < 14)
            continue;
        const auto& info = velmor::getFxTypeInfo (type);
        kept.insert (info.description);
        for (int m = 0; m < info.modeCount; ++m)
            kept.insert (info.modeNames[(size_t) m]);
        for (const auto& spec : info.controls)
            kept.insert (spec.name);
        for (const auto& spec : velmor::getFxTypeControlTable (type).rows)
            kept.insert (spec.name);
        // A type without modes still has controls to describe, so at least mode 0 is asked for.
        for (int m = 0; m < juce::jmax (1, info.modeCount); ++m)
            for (const auto& row : velmor::describeEngineSetFx (type, m).rows)
                kept.insert (row.name);
    }
    for (const char* name : { "Warm", "Razor", "Prism", "Velvet", "Furnace" })
        kept.insert (name);

    auto& e = open();
    auto& c = controls (e);
    std::set<juce::String> texts;
    // Drops blank texts, the names gathered above and descriptions that carry one of the two fixed
    // phrases. What remains is wording of the page itself, which needs a translation.
    const auto add = [&texts, &kept] (const juce::String& text)
    {
        if (text.trim().isNotEmpty() && kept.count (text) == 0 && !text.contains (" - independent control") &&
            !text.contains (" - additional control"))
            texts.insert (text);
    };
    // Reads the page's direct children only and does not ask whether they are visible. The casts
    // are separate tests and not alternatives, because a button can also carry a tooltip and both
    // texts are wanted. The set removes the repeats from calling this many times.
    const auto collect = [&]
    {
        for (auto* child : e.getPageComponent (fxPage)->getChildren())
        {
            if (child == &c.notice || child == &c.summary || child == &c.chainViewport)
                continue; // the rack's own state, not fixed texts
            if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child))
                add (tip->getTooltip());
            if (auto* button = dynamic_cast<juce::Button*> (child))
                add (button->getButtonText());
            if (auto* label = dynamic_cast<juce::Label*> (child))
                add (label->getText());
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                for (int i = 0; i < box->getNumItems(); ++i)
                    add (box->getItemText (i));
        }
        // The replace buttons and branch menus belong to the rows inside the viewport, which the
        // walk above skips, so their tooltips are read here for each of the 16 slots.
        for (int s = 0; s < 16; ++s)
            for (auto* part :
                 std::initializer_list<juce::Component*>{ &c.replaceButtons[(size_t) s], &c.branchBoxes[(size_t) s] })
                if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (part))
                    add (tip->getTooltip());
    };
    collect();
    // Sets a slot's switch parameter to its full normalised value. The id must exist for that
    // type, as the result of the lookup is used directly.
    const auto turnOn = [this] (int slot, const char* suffix)
    { processor->getParameterTree().getParameter (velmor::fxSlotId (slot, suffix))->setValueNotifyingHost (1.0f); };
    // The effects are chosen for the different layouts they give the page. They are added one
    // after another and never removed, so the list has to stay within the 16 slots; it uses 13.
    for (int id : { 1448,
                    11,
                    12,
                    13,
                    itemId (characterDelay, 0),
                    itemId (19, 0),
                    itemId (26, 0),
                    itemId (27, 0),
                    itemId (17, 0),
                    itemId (28, 0),
                    itemId (spaceReverb, 6),
                    2024,
                    itemId (ensemble, 0) })
    {
        const int slot = addEffect (e, id);
        ASSERT_GE (slot, 0) << id;
        collect();
        // These types have a switch that exchanges their controls for another set, so their texts
        // have to be read with the switch off and on. The others give null and are read once.
        const char* circuit = id == itemId (19, 0)         ? "DriveCircuitV38"
                              : id == itemId (26, 0)       ? "ContourEQV39"
                              : id == itemId (27, 0)       ? "BandsCircuitV43"
                              : id == itemId (17, 0)       ? "MixerCircuitV45"
                              : id == itemId (28, 0)       ? "PeakCircuitV44"
                              : id == itemId (ensemble, 0) ? "StackUnisonV218"
                                                           : nullptr;
        if (circuit != nullptr)
        {
            turnOn (slot, circuit);
            e.refreshFxRackPage();
            collect();
            // The DETAIL bank brings its own labels and tooltips, so they are collected with the
            // bank open. The click on the first button afterwards returns to the main bank, so the
            // next effect in the list starts from there.
            c.bankButtons[1].triggerClick();
            turnMessageLoop (1);
            collect();
            c.bankButtons[0].triggerClick();
            turnMessageLoop (1);
        }
    }
    // Guards against a walk that finds next to nothing, which would let the translation check pass
    // without having tested the page.
    ASSERT_GT (texts.size(), 60u) << "the walk found too few texts";

    expectEveryLocaleTranslates (texts);
}

// ---------------------------------------------------------------------------
// In a window, through its peer.

class FxRackWindowTest : public FxRackPageTest
{
protected:
    /** A click at a point of the component, its centre by default. */
    void clickThroughPeer (juce::Component& c, std::optional<juce::Point<int>> local = {})
    {
        const auto point = local.value_or (c.getLocalBounds().getCentre());
        // Mouse events are sent in the editor's coordinates, so the point inside the component is
        // converted first.
        const auto at = editor->getLocalPoint (&c, point).toFloat();
        // A click is three events: a move with no button so that the component is under the mouse,
        // a press, and a release. The short sleep keeps the events apart in time, and the message
        // loop turns afterwards so that the click's effects have happened when the method returns.
        for (const auto buttons : { juce::ModifierKeys(),
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::ModifierKeys() })
        {
            velmor::test::sendMouseThroughPeer (*editor, at, buttons);
            juce::Thread::sleep (10);
        }
        turnMessageLoop (3);
    }
    // Plays note 57 for half a second, 24000 samples at 48 kHz, and returns the energy above 3
    // kHz. It then renders a further second with the notes off, so the tail of this note does not
    // leak into the next measurement. The processor must already be prepared at 48000 Hz with
    // blocks of 256.
    double highEnergy()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 0);
        const auto signal = velmor::test::renderMono (*processor, midi, 48000 / 2, 256);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        velmor::test::renderMono (*processor, off, 48000, 256);
        return velmor::test::energyAbove3k (signal, 48000.0);
    }
};

TEST_F (FxRackWindowTest, APowerClickThroughThePeerBypassesTheFilterAndBringsTheHighsBack)
{
    auto& e = openEditorOnDesktop();
    e.showPage (fxPage);
    auto& c = controls (e);
    processor->prepareToPlay (48000.0, 256);
    ASSERT_EQ (addEffect (e, itemId (toneFilter, 1)), 0); // LP 24
    ASSERT_EQ (addEffect (e, 1640), 1);                   // Lo-Fi, to select by a click
    // Puts the low-pass filter's first control at the bottom of its range, so that the filtered
    // note has very little above 3 kHz and the bypass makes a clear difference.
    processor->getParameterTree().getParameter ("fxSlot1ToneFilterP1")->setValueNotifyingHost (0.0f);
    turnMessageLoop (2);

    // Slot 1 was added last and is selected, so the click has a selection to change. The branch
    // menu starts at x = 208, which leaves x = 150 on the row itself.
    clickThroughPeer (*c.rows[0], juce::Point<int> (150, 25)); // between the name and the branch menu
    EXPECT_EQ (e.getSelectedFxSlot(), 0) << "a click on the first row selects its slot";
    EXPECT_TRUE (c.slotKnob (0, 2).isShowing());
    EXPECT_FALSE (c.slotKnob (1, 2).isVisible());
    // Lo-Fi was there only to be deselected. It is removed before the measurements so that the
    // difference between them comes from the filter alone.
    processor->removeFxSlot (1);
    e.refreshFxRackPage();
    turnMessageLoop (2);

    const double filtered = highEnergy();
    clickThroughPeer (c.powerButtons[0]);
    EXPECT_EQ (plain ("fxSlot1Enabled"), 0.0f);
    const double bypassed = highEnergy();
    // The lower limit keeps the division valid when the filtered note has no energy at all above 3
    // kHz. The highs have to rise by more than 20 dB, so a small difference between the two
    // renders is not enough to pass.
    EXPECT_GT (velmor::test::decibels (bypassed / juce::jmax (1.0e-12, filtered)), 20.0)
        << filtered << " -> " << bypassed;
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "fx-rack", "bypassed");
}
TEST_F (FxRackWindowTest, ARowDraggedThroughThePeerMovesItsEffectBehindAnother)
{
    auto& e = openEditorOnDesktop();
    e.showPage (fxPage);
    auto& c = controls (e);
    for (int id : { 1448, 1640, 2056 })
        ASSERT_GE (addEffect (e, id), 0);
    turnMessageLoop (2);
    auto& first = *c.rows[0];
    auto& last = *c.rows[2];
    ASSERT_TRUE (first.isShowing());
    ASSERT_TRUE (last.isShowing());
    const auto from = editor->getLocalPoint (&first, juce::Point<int> (150, 20)).toFloat();
    // Rows are 50 high, so y = 40 is in the lower half of the last row and asks for a place behind
    // it. A point in the upper half would ask for the place in front.
    const auto to = editor->getLocalPoint (&last, juce::Point<int> (150, 40)).toFloat(); // its lower half
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    // The first event moves the mouse over the row with no button down, so the press that follows
    // lands on a component already under the pointer.
    velmor::test::sendMouseThroughPeer (*editor, from, {});
    juce::Thread::sleep (10);
    velmor::test::sendMouseThroughPeer (*editor, from, down);
    juce::Thread::sleep (10);
    turnMessageLoop (1);
    // The way is covered in twelve equal moves with the button held, as a drag begins only after
    // some movement. The loop turns after each so that the drag can start and the rows can follow
    // it. Step 6 is half way, and step 12 lands exactly on the target.
    for (int step = 1; step <= 12; ++step)
    {
        velmor::test::sendMouseThroughPeer (*editor, from + (to - from) * ((float) step / 12.0f), down);
        juce::Thread::sleep (15);
        turnMessageLoop (1);
    }
    // Checked before the release, since the drop clears the hover marks again, as the check after
    // it confirms.
    EXPECT_TRUE (first.hasDragStarted());
    EXPECT_TRUE (last.isDropHover());
    EXPECT_TRUE (last.isDropAfter());
    // An event without a button at the same point is the release, and it performs the drop. The
    // turns after it let the new order reach the rows.
    velmor::test::sendMouseThroughPeer (*editor, to, {});
    juce::Thread::sleep (10);
    turnMessageLoop (4);
    juce::String order;
    for (int p = 0; p < processor->countActiveFxSlots(); ++p)
        order << processor->getActiveFxSlotAt (p);
    // Taking 0 out of 012 and putting it behind 2 gives 120. The moved row is then third, at 2 *
    // (50 + 6) = 112.
    EXPECT_EQ (order, "120") << "the first effect now follows the third";
    EXPECT_FALSE (last.isDropHover());
    EXPECT_EQ (c.rows[0]->getY(), 112) << "the rows are laid out in the new order";
}
} // namespace

TEST (FxTelemetryPanel, ReadoutsAndBarSharesFollowTheMeterConvention)
{
    using Panel = VelmoraFxTelemetryPanel;
    struct Case
    {
        float db;
        bool reduction;
        const char* text;
        float share;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Levels fill a bar that runs from -72 to 6 dB, a span of 78, so -33 dB gives 39 / 78 = 0.5.
    // Gain reduction runs from 0 to 24 dB, so 12 dB gives 0.5. Above the top the bar stops at 1
    // while the text still tells the real value. A level that rounds to -72.0, such as -71.96,
    // already reads as -inf although its bar is not quite empty, and NaN reads as silence.
    const Case cases[] = {
        { -72.0f, false, "-inf dB", 0.0f },
        { -71.96f, false, "-inf dB", 0.04f / 78.0f },
        { -71.9f, false, "-71.9 dB", 0.1f / 78.0f },
        { -33.0f, false, "-33.0 dB", 0.5f },
        { 6.0f, false, "6.0 dB", 1.0f },
        { 10.0f, false, "10.0 dB", 1.0f },
        { 0.0f, true, "0.0 dB", 0.0f },
        { 12.0f, true, "12.0 dB", 0.5f },
        { 30.0f, true, "30.0 dB", 1.0f },
        { nan, false, "-inf dB", 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Panel::valueText (c.db, c.reduction), c.text) << c.db;
        EXPECT_NEAR (Panel::barFraction (c.db, c.reduction), c.share, 1.0e-5f) << c.db << " " << c.reduction;
    }
    // Goes through the type numbers from empty to the last one, so a type that wrongly gains or
    // loses the reduction row is caught as well as the six that have it.
    for (int type = 0; type <= 56; ++type)
    {
        const bool dynamics = type == 9 || type == 10 || type == 13 || type == 27 || type == 28 || type == 29;
        EXPECT_EQ (Panel::showsGainReduction (type), dynamics) << type;
    }
}

TEST (FxTelemetryPanel, TheThirdRowShowsReductionForDynamicsElseTheRack)
{
    VelmoraFxTelemetryPanel panel;
    EXPECT_EQ (panel.getComponentID(), "fx.telemetry");
    // Both start as true, so the check below fails if the call leaves either of them as it was.
    bool clicks = true, childClicks = true;
    panel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "display only";
    EXPECT_EQ (panel.rowValueText (0), "-inf dB") << "nothing measured yet";
    EXPECT_EQ (panel.rowValueText (2), "-inf dB");

    // Slots 3 and 15 get levels that differ from each other and from the rest, so a panel that
    // reads the wrong slot shows a wrong number.
    velmor::FxRackMeterLevels meters;
    meters.inputDb.fill (-72.0f);
    meters.outputDb.fill (-72.0f);
    meters.inputDb[3] = -10.0f;
    meters.outputDb[3] = -20.5f;
    meters.reductionDb[3] = 6.0f;
    meters.inputDb[15] = -3.0f;
    meters.outputDbRack = -5.0f;

    panel.update (meters, 3, 28, 2);
    EXPECT_EQ (panel.getSelectedSlot(), 3);
    EXPECT_EQ (panel.getFamilyColourIndex(), 2);
    // Labels and values alternate, so row r has its label at 2 * r and its value at 2 * r + 1.
    const juce::String compressor[] = { "IN", "-10.0 dB", "OUT", "-20.5 dB", "GR", "6.0 dB" };
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ (panel.rowLabel (row), compressor[2 * row]);
        EXPECT_EQ (panel.rowValueText (row), compressor[2 * row + 1]);
    }

    // The same slot and levels with type 0: only the third row changes, from the slot's reduction
    // to the output level of the whole rack.
    panel.update (meters, 3, 0, 0);
    EXPECT_EQ (panel.rowLabel (2), "RACK");
    EXPECT_EQ (panel.rowValueText (2), "-5.0 dB");

    // Slot 40 is beyond the 16 slots and becomes 15, so the first row must show the -3 dB stored
    // there.
    panel.update (meters, 40, 0, 0);
    EXPECT_EQ (panel.getSelectedSlot(), 15) << "the slot is clamped to the rack";
    EXPECT_EQ (panel.rowValueText (0), "-3.0 dB");

    // The bars draw what the rows hold: a full input bar changes the picture;
    // a box too small for its columns still paints.
    auto picture = [&panel] (int w, int h)
    {
        panel.setSize (w, h);
        return panel.createComponentSnapshot (panel.getLocalBounds(), false);
    };
    // Slot 15 is still at -3 dB, so its IN bar fills (72 - 3) / 78, about 0.88 of its width. After
    // the level drops to -72 dB the bar is empty, and the two pictures are compared pixel by
    // pixel.
    const auto loud = picture (260, 110);
    meters.inputDb[15] = -72.0f;
    panel.update (meters, 15, 0, 0);
    const auto quiet = picture (260, 110);
    int differing = 0;
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 260; ++x)
            differing += loud.getPixelAt (x, y) != quiet.getPixelAt (x, y) ? 1 : 0;
    // The threshold asks for more than a few stray pixels out of the 28600 that are compared.
    EXPECT_GT (differing, 100) << "the IN bar's fill is drawn from the level";
    EXPECT_TRUE (picture (20, 12).isValid());
}

TEST_F (FxRackWindowTest, TheLevelBoxShowsANotePlayedThroughASlotAndFallsToSilence)
{
    auto& e = openEditorOnDesktop();
    e.showPage (fxPage);
    auto& c = controls (e);
    processor->prepareToPlay (48000.0, 256);
    ASSERT_EQ (addEffect (e, itemId (toneFilter, 1)), 0); // LP 24
    turnMessageLoop (2);

    auto* box = findById ("fx.telemetry");
    ASSERT_EQ (box, &c.telemetry);
    EXPECT_TRUE (c.telemetry.isShowing());
    EXPECT_EQ (c.telemetry.getBounds(), juce::Rectangle<int> (1296, 220, 260, 110));
    EXPECT_EQ (c.telemetry.rowValueText (0), "-inf dB");

    // Turns the message loop until the condition holds, for at most 100 turns of about 10 ms. The
    // box is updated from that loop and not by the render, so its levels lag behind the audio. The
    // condition is tested once more at the end, which makes a timeout return false.
    auto tickUntil = [&] (std::function<bool()> done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            turnMessageLoop (1);
        return done();
    };

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 0);
    // The half second is rendered at once, without the message loop running, so the box can show
    // the note only on the turns that follow.
    velmor::test::renderMono (*processor, midi, 48000 / 2, 256);
    EXPECT_TRUE (tickUntil ([&] { return c.telemetry.getShownLevels().inputDb > -40.0f; }))
        << "IN " << c.telemetry.getShownLevels().inputDb;
    EXPECT_GT (c.telemetry.getShownLevels().outputDb, -60.0f);
    EXPECT_NE (c.telemetry.rowValueText (1), "-inf dB");
    EXPECT_EQ (c.telemetry.rowLabel (2), "RACK");
    EXPECT_GT (c.telemetry.getShownLevels().thirdDb, -60.0f) << "the rack's output carries the note";
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "fx-rack", "telemetry");

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    // Eight seconds with the notes off give the sound time to die away before the box is expected
    // to fall back to its lowest reading.
    velmor::test::renderMono (*processor, off, 48000 * 8, 256);
    EXPECT_TRUE (tickUntil ([&] { return c.telemetry.rowValueText (0) == "-inf dB"; }))
        << "IN " << c.telemetry.getShownLevels().inputDb;
    EXPECT_EQ (c.telemetry.rowValueText (1), "-inf dB");
    EXPECT_EQ (c.telemetry.rowValueText (2), "-inf dB");
}

TEST_F (FxRackWindowTest, TheDesignCallOutShowsTheSlotsSettingsAndAppliesThemAsOneStep)
{
    auto& e = openEditorOnDesktop();
    const int slot = processor->addFxEffect (32, 0); // convolution reverb
    ASSERT_GE (slot, 0);
    e.showPage (fxPage);
    e.selectFxSlot (slot);
    turnMessageLoop (2);
    auto& design = controls (e).impulseControls[FxPageControls::design];
    ASSERT_EQ (design.getComponentID(), "fx.impulse.design.open");

    // Calls the button's handler directly, then lets the call-out appear before looking for its
    // panel by id. The result is null if no panel opened. Inside this test the name hides the
    // fixture's open().
    auto open = [&]
    {
        design.onClick();
        turnMessageLoop (2);
        return findAs<VelmoraImpulseDesignPanel> ("fx.impulse.design");
    };
    auto* panel = open();
    ASSERT_NE (panel, nullptr) << "DESIGN opens the call-out";
    EXPECT_EQ (panel->getSlot(), slot);
    EXPECT_EQ (panel->getWidth(), 610);
    EXPECT_EQ (panel->getHeight(), 355);
    EXPECT_FALSE (panel->getExtendedButton().getToggleState()) << "a slot never designed";
    EXPECT_FALSE (panel->getMinimumPhaseButton().getToggleState());
    // A slot that was never designed opens at the neutral settings: full size, which is 100 %, and
    // no decay.
    EXPECT_DOUBLE_EQ (panel->getSizeKnob().getValue(), 100.0);
    EXPECT_DOUBLE_EQ (panel->getDecayKnob().getValue(), 0.0);
    EXPECT_EQ (panel->getSizeKnob().getComponentID(), "fx.impulse.design.size");
    // The knob is skewed so that 100 % sits at the middle of its travel. The decay knob has 1 s
    // there, although its range goes up to 32 s.
    EXPECT_NEAR (panel->getSizeKnob().proportionOfLengthToValue (0.5), 100.0, 0.01) << "100 % at mid travel";
    EXPECT_NEAR (panel->getDecayKnob().proportionOfLengthToValue (0.5), 1.0, 0.001);
    panel->getDecayKnob().setValue (40.0);
    EXPECT_DOUBLE_EQ (panel->getDecayKnob().getValue(), 32.0) << "no decay above 32 s";
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "fx-rack", "impulse-design");

    // Without EXTENDED DESIGN a size above 100 % is stored as the source length.
    const auto before = processor->getFxSlotImpulseDesign (slot);
    // EXTENDED DESIGN is off here, so the 400 % can be set on the knob but is stored as 100 % on
    // APPLY. Reading the stored design before that shows that moving the knobs alone writes
    // nothing.
    panel->getSizeKnob().setValue (400.0);
    panel->getDecayKnob().setValue (0.0);
    EXPECT_DOUBLE_EQ (processor->getFxSlotImpulseDesign (slot).sizePercent, before.sizePercent)
        << "nothing is written before APPLY";
    panel->getApplyButton().onClick();
    EXPECT_EQ (panel->getApplyButton().getButtonText(), "APPLIED");
    EXPECT_EQ (undoName(), "Edit impulse design");
    EXPECT_DOUBLE_EQ (processor->getFxSlotImpulseDesign (slot).sizePercent, 100.0);
    panel->getSizeKnob().setValue (200.0);
    EXPECT_EQ (panel->getApplyButton().getButtonText(), "APPLIED") << "later changes keep APPLIED";

    // The panel is destroyed along with the call-out, so the pointer must not be used after these
    // turns. That is why panel is set again from open() below.
    panel->getCloseButton().onClick();
    turnMessageLoop (3);
    EXPECT_EQ (findById ("fx.impulse.design"), nullptr) << "X closes the call-out with its panel";

    panel = open();
    ASSERT_NE (panel, nullptr);
    EXPECT_DOUBLE_EQ (panel->getSizeKnob().getValue(), 100.0);
    panel->getExtendedButton().setToggleState (true, juce::sendNotification);
    panel->getMinimumPhaseButton().setToggleState (true, juce::sendNotification);
    panel->getSizeKnob().setValue (1000.0);
    panel->getDecayKnob().setValue (2.5);
    // Calls the panel's own apply instead of the button's handler. With EXTENDED DESIGN on, the
    // 1000 % has to be kept this time, as the reopened panel shows.
    panel->apply();
    panel->getCloseButton().onClick();
    turnMessageLoop (3);

    // A new panel has only the stored design to read from, so these checks cover the way from the
    // knobs to the slot and back.
    panel = open();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->getExtendedButton().getToggleState());
    EXPECT_TRUE (panel->getMinimumPhaseButton().getToggleState());
    EXPECT_NEAR (panel->getSizeKnob().getValue(), 1000.0, 0.01);
    EXPECT_NEAR (panel->getDecayKnob().getValue(), 2.5, 1.0e-6);
    panel->getCloseButton().onClick();
    turnMessageLoop (3);

    // A stored plain scale below the knob's range opens at its minimum; undo
    // takes a whole APPLY back.
    processor->getUndoManager().undo();
    // The second APPLY changed both switches, the size and the decay. One undo has to return to
    // the state after the first APPLY, with 100 % and the design switched off.
    EXPECT_DOUBLE_EQ (processor->getFxSlotImpulseDesign (slot).sizePercent, 100.0);
    EXPECT_FALSE (processor->getFxSlotImpulseDesign (slot).designEnabled);
    // Writes the stored scale straight into the state tree, past the panel's limits and without an
    // undo step. The property name counts slots from 1. A scale of 0.05 is 5 %, below the knob's
    // minimum, so the panel has to open at 10 %.
    processor->getParameterTree()
        .state.getOrCreateChildWithName ("FxRackState", nullptr)
        .setProperty ("impulseScale" + juce::String (slot + 1), 0.05, nullptr);
    panel = open();
    ASSERT_NE (panel, nullptr);
    EXPECT_DOUBLE_EQ (panel->getSizeKnob().getValue(), 10.0);
}

TEST_F (FxRackPageTest, TheLevelBoxAndDesignCallOutTextsTranslateInEveryLocale)
{
    const int slot = processor->addFxEffect (32, 0);
    ASSERT_GE (slot, 0);
    std::set<juce::String> texts;
    // The observer receives the texts that go through the translation, so they can be gathered
    // from painting alone. It holds a reference to the local set and has to be removed before the
    // set goes out of scope.
    velmor::ui::setTranslationObserverForTesting ([&texts] (const juce::String& t) { texts.insert (t); });
    VelmoraImpulseDesignPanel design (*processor, slot);
    // The picture itself is not used. Taking it makes the panel paint, and painting is what sends
    // the drawn texts to the observer.
    design.createComponentSnapshot (design.getLocalBounds());
    VelmoraFxTelemetryPanel box;
    box.setSize (260, 110);
    velmor::FxRackMeterLevels meters;
    // Type 0 gives the third row its RACK label and type 28 its GR label, so both wordings are
    // drawn.
    for (const int type : { 0, 28 })
    {
        box.update (meters, 0, type, 0);
        box.createComponentSnapshot (box.getLocalBounds());
    }
    velmor::ui::setTranslationObserverForTesting (nullptr);
    for (juce::Button* button : { (juce::Button*) &design.getExtendedButton(),
                                  (juce::Button*) &design.getMinimumPhaseButton(),
                                  (juce::Button*) &design.getApplyButton() })
        texts.insert (button->getButtonText());
    // The button takes this text only after an APPLY, which does not happen here, so it is added
    // by hand.
    texts.insert ("APPLIED");
    texts.insert (design.getDecayKnob().getTooltip());
    // Shows that the observer did receive the drawn texts. If they were drawn without going
    // through the translation, the set would lack them and the locale check would pass over them
    // unnoticed.
    for (const char* expected : { "SIGNAL / LEVEL", "IN", "OUT", "GR", "RACK", "IMPULSE / DESIGN", "SIZE" })
        EXPECT_EQ (texts.count (expected), 1u) << expected << " is drawn through the translation";

    expectEveryLocaleTranslates (texts);
}

TEST_F (FxRackPageTest, ThePerformancePanelsTextsTranslateInEveryLocale)
{
    std::set<juce::String> texts;
    velmor::ui::setTranslationObserverForTesting ([&texts] (const juce::String& t) { texts.insert (t); });
    using Control = FxPerformancePanel::Control;
    for (const int type : { 14, 16, 17, 21, 22, 23, 25, 26, 27, 28, 31, 35, 40 })
    {
        const int slot = processor->addFxEffect (type, 0);
        ASSERT_GE (slot, 0) << type;
        FxPerformancePanel panel (*processor);
        panel.setSize (1047, 300);
        panel.selectSlot (slot);
        // Both switches are tried for each type. A type without the parameter gets null from the
        // lookup and is left as it is.
        for (const char* circuitSwitch : { "MixerCircuitV45", "BandsCircuitV43" })
            if (auto* p = processor->getParameterTree().getParameter (velmor::fxSlotId (slot, circuitSwitch)))
                p->setValueNotifyingHost (1.0f);
        // Follows the switch changes, so that the panel takes up the new controls before its texts
        // are painted and read.
        panel.refresh();
        panel.createComponentSnapshot (panel.getLocalBounds());
        // The items of a combo are not drawn while its list is closed, so they are read from the
        // combo and not left to the observer.
        for (auto c : { Control::root, Control::scale, Control::quality, Control::circuit })
        {
            auto& combo = panel.comboBox (c);
            for (int i = 0; i < combo.getNumItems(); ++i)
                texts.insert (combo.getItemText (i));
            texts.insert (combo.getTooltip());
        }
        for (auto c : { Control::hold,
                        Control::latch,
                        Control::midiCc,
                        Control::storeA,
                        Control::recallB,
                        Control::presets,
                        Control::match })
        {
            texts.insert (panel.button (c).getButtonText());
            texts.insert (panel.button (c).getTooltip());
        }
        // The slot is emptied before the next type is added, so each one is shown alone in the
        // rack.
        processor->removeFxSlot (slot);
    }
    // The reverb picture's titles for every mode, frozen, and the legacy reverb's own rows.
    {
        juce::Image image (juce::Image::ARGB, 600, 300, true);
        juce::Graphics g (image);
        velmor::ui::SpaceVisualState state;
        // Passes 0 to 11 draw the twelve modes as they are. Pass 12 draws mode 0 frozen and pass
        // 13 draws mode 1 as the classic reverb, because the remainder brings both back into the
        // range of modes.
        for (int mode = 0; mode < 14; ++mode)
        {
            state.mode = mode % 12;
            state.frozen = mode == 12;
            state.classic = mode == 13;
            velmor::ui::drawSpaceVisual (g, { 0.0f, 0.0f, 600.0f, 300.0f }, velmor::ui::themePalette (0), state, {});
        }
    }
    velmor::ui::setTranslationObserverForTesting (nullptr);
    // The menus, dialogs and the message are made on demand; their texts are listed here.
    for (const char* shownLater : { "Factory racks",
                                    "Ambient Send",
                                    "Drive + POST Master",
                                    "Parallel Texture",
                                    "Save effect...",
                                    "Load effect...",
                                    "Save rack...",
                                    "Load rack...",
                                    "Save Velmora FX preset",
                                    "Load Velmora FX preset",
                                    "FX preset",
                                    "The preset could not be saved or loaded. Check the file and its format.",
                                    "MIDI: OFF",
                                    "STUTTER",
                                    "FREEZE",
                                    "HOLD 150 ms",
                                    "Capture the next 150 ms of input, then repeat it through Shimmer. Latch keeps "
                                    "Hold engaged; the original control and MIDI mapping are retained." })
        texts.insert (shownLater);
    // These texts are drawn and not set on a control, so only the observer can deliver them.
    // Checking for each one shows that the pictures were painted and that their wording went
    // through the translation.
    for (const char* drawn : { "STEREO LEVEL",
                               "LOW",
                               "MID",
                               "HALL / SPACE",
                               "CONTROL RESPONSE",
                               "CLASSIC / DIFFUSE SPACE",
                               "FROZEN",
                               "TAIL ~",
                               "DUCK",
                               "Lumen flanger / tempo relative",
                               "Below: expand all",
                               "20 Hz                 drag: frequency / gain     wheel: Q                 20 kHz" })
        EXPECT_EQ (texts.count (drawn), 1u) << drawn;
    expectEveryLocaleTranslates (texts);
}
