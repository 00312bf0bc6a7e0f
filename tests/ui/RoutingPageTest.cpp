// The ROUTING page: its knobs and rows are bound to their parameters, the
// RESPONSE, QUALITY, SHAPE, flip and playback handlers write what they should
// (each edit one named undo step, an unchanged pick none), the layout puts each
// control where the page's table says, and a route picked with the mouse in the
// real window changes the rendered sound.

#include "EditorTestSupport.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "ui/modulation/VectorPadGeometry.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/RoutingPageTables.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
namespace rp = velmor::ui::routingpage;
using velmor::test::EditorFixture;

// Indices as showPage and getPageComponent take them. RoutingPageSoundTest.cpp holds the FILTERS
// index again as its filtersPage, so a change in the page order has to reach both.
constexpr int routingPage = 5;
constexpr int filtersWorkspace = 11, voiceWorkspace = 13;

using velmor::test::findByTitle;

// ---------------------------------------------------------------------------
// Pure rules

struct ResponseCase
{
    // The combo box's item id, counted from 1. Ids outside the list, such as 0, -3 and 10, are
    // part of the cases because nothing may be written for them.
    int itemId;
    // Chooses the target parameter: true writes filter2Mode, false writes filter2ResponseV2.
    bool legacy;
    const char* parameterId; // null: nothing written
    int value;
};

class ResponseWrite : public ::testing::TestWithParam<ResponseCase>
{
};

// The check for null comes first and returns, because a pick that writes nothing has no parameter
// name to compare and its value is of no interest.
TEST_P (ResponseWrite, WritesTheResponseChoiceOrTheLegacyMode)
{
    const auto c = GetParam();
    const auto write = rp::responseWriteFor (c.itemId, c.legacy);
    if (c.parameterId == nullptr)
    {
        EXPECT_EQ (write.parameterId, nullptr);
        return;
    }
    ASSERT_NE (write.parameterId, nullptr);
    EXPECT_STREQ (write.parameterId, c.parameterId);
    EXPECT_EQ (write.value, c.value);
}

// Item ids and stored values do not run in parallel. Items 1 to 3 keep their number, Bypass sits
// fourth in the list but is stored as 9, and the items after it are stored one lower than their
// id, so Notch, item 5, becomes 4. The legacy cases store the id less one: item 4 becomes mode 3.
INSTANTIATE_TEST_SUITE_P (EveryItem,
                          ResponseWrite,
                          ::testing::Values (ResponseCase{ 1, false, "filter2ResponseV2", 1 },
                                             ResponseCase{ 2, false, "filter2ResponseV2", 2 },
                                             ResponseCase{ 3, false, "filter2ResponseV2", 3 },
                                             ResponseCase{ 4, false, "filter2ResponseV2", 9 }, // Bypass
                                             ResponseCase{ 5, false, "filter2ResponseV2", 4 }, // Notch
                                             ResponseCase{ 6, false, "filter2ResponseV2", 5 },
                                             ResponseCase{ 7, false, "filter2ResponseV2", 6 },
                                             ResponseCase{ 8, false, "filter2ResponseV2", 7 },
                                             ResponseCase{ 9, false, "filter2ResponseV2", 8 },
                                             ResponseCase{ 1, true, "filter2Mode", 0 },
                                             ResponseCase{ 4, true, "filter2Mode", 3 }, // legacy Bypass
                                             ResponseCase{ 0, false, nullptr, 0 },
                                             ResponseCase{ 10, true, nullptr, 0 },
                                             ResponseCase{ -3, false, nullptr, 0 }));

struct ShapeCase
{
    int shapeId;
    // The values expected for the shape parameters and the recorded flag. A -1 means that the
    // parameter is left as it is, which is how a pick can keep the older choices;
    // ShapePickIsOneNamedUndoStepAndAnUnchangedPickNone shows this on the page.
    int shapeV86, shape, shapeV84, recorded;
};

class ShapeWrite : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (ShapeWrite, WritesTheShapeParametersOfEachGeneration)
{
    const auto c = GetParam();
    const auto w = rp::shapeWriteFor (c.shapeId);
    EXPECT_EQ (w.shapeV86, c.shapeV86);
    EXPECT_EQ (w.shape, c.shape);
    EXPECT_EQ (w.shapeV84, c.shapeV84);
    EXPECT_EQ (w.recorded, c.recorded);
}

// The sampled ids fall into bands. Orbit and Random Smooth go to shape as id less one, so 4 gives
// 3. Square, Triangle and Zigzag go to shapeV84 as id less five, so 13 gives 8, with shape left
// alone. Atom sets shapeV86, which the other valid shapes here reset to 0 so that it no longer
// applies. Ids 0 and 15, just outside the list, leave all four alone.
INSTANTIATE_TEST_SUITE_P (Shapes,
                          ShapeWrite,
                          ::testing::Values (ShapeCase{ 1, 0, 0, 0, 0 },    // Orbit
                                             ShapeCase{ 4, 0, 3, 0, 0 },    // Random Smooth
                                             ShapeCase{ 5, 0, -1, -1, 1 },  // Recorded
                                             ShapeCase{ 6, 0, -1, 1, 0 },   // Square
                                             ShapeCase{ 7, 0, -1, 2, 0 },   // Triangle
                                             ShapeCase{ 13, 0, -1, 8, 0 },  // Zigzag
                                             ShapeCase{ 14, 1, -1, -1, 0 }, // Atom
                                             ShapeCase{ 0, -1, -1, -1, -1 },
                                             ShapeCase{ 15, -1, -1, -1, -1 }));

TEST (RoutingTables, EveryControlHasItsCaptionAndIdOnce)
{
    juce::StringArray captions, ids;
    for (const auto& k : rp::knobs())
    {
        captions.add (k.caption);
        // An empty string, not a null pointer, stands for a knob without an id. Such entries are
        // left out, since two of them would count as a duplicate below.
        if (*k.componentId != 0)
            ids.add (k.componentId);
    }
    EXPECT_EQ (rp::knobs().size(), 22u);
    EXPECT_EQ (rp::choiceRows().size(), 18u);
    for (const auto& r : rp::choiceRows())
        if (*r.componentId != 0)
            ids.add (r.componentId);
    for (const auto& r : rp::vectorRows())
        ids.add (r.componentId);
    for (const auto& t : rp::pathTools())
        ids.add (t.componentId);
    auto unique = ids;
    // The false asks for a comparison that respects case, so ids that differ only in case count as
    // different.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size()) << ids.joinIntoString (", ");
    EXPECT_EQ (rp::rowItems (rp::shapeRow).size(), 14);
    EXPECT_EQ (rp::rowItems (rp::shapeRow)[13], "Atom");
    EXPECT_EQ (rp::rowItems (rp::responseRow).size(), 9);
    EXPECT_EQ (rp::rowItems (11).size(), 9) << "SYNC RATE";
    // The rows are numbered 0 to 17, so -1 and 18 are the nearest indices outside the table. Both
    // must give an empty list and not read past its ends.
    EXPECT_TRUE (rp::rowItems (-1).isEmpty());
    EXPECT_TRUE (rp::rowItems (18).isEmpty());
}

// ---------------------------------------------------------------------------
// The page in the editor

class RoutingPageTest : public EditorFixture
{
protected:
    // The base fixture has to be set up before the editor is opened, and the ROUTING page is shown
    // before its component is fetched. The tests use page without checking it again, so a null one
    // ends the setup here.
    void SetUp() override
    {
        EditorFixture::SetUp();
        auto& e = openEditor();
        e.showPage (routingPage);
        page = e.getPageComponent (routingPage);
        ASSERT_NE (page, nullptr);
    }

    /** The page's rows, and those the FILTERS and VOICE / KEYBOARD workspaces took from it. */
    std::array<juce::Component*, 3> homes()
    {
        // The pages are fetched anew on each call. ROUTING comes first, so a caption or id found
        // there wins over the same one in a workspace.
        auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
        return { page, e.getPageComponent (filtersWorkspace), e.getPageComponent (voiceWorkspace) };
    }

    /** The ROUTING page's row of that caption (not FILTERS' rows of filters 3 + 4, which share captions). */
    juce::ComboBox& row (const char* caption)
    {
        // Looks only at direct children and wants the exact title. The result is a reference, so a
        // missing row cannot be returned as null; it throws instead, and the test fails with the
        // caption in the message.
        for (auto* home : homes())
            for (auto* child : home->getChildren())
                if (auto* box = dynamic_cast<juce::ComboBox*> (child);
                    box != nullptr && box->getTitle() == caption && !box->getComponentID().startsWith ("filter34"))
                    return *box;
        throw std::runtime_error (std::string ("no row ") + caption);
    }

    juce::Component& byId (const juce::String& id)
    {
        // Unlike row(), this goes by component id and finds controls of whatever type, so callers
        // cast the result. A reference cast to the wrong type throws std::bad_cast, which also
        // fails the test.
        for (auto* home : homes())
            if (auto* c = velmor::test::findComponentById (*home, id))
                return *c;
        throw std::runtime_error ("no component " + id.toStdString());
    }

    float plain (const char* id)
    {
        // Gives the parameter's value in its own units, not the normalised 0 to 1. An unknown id
        // gives -12345, which matches none of the numbers the tests expect.
        auto* p = processor->getParameterTree().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -12345.0f;
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        // A failed ASSERT leaves only this helper. The calling test runs on with the failure
        // already recorded.
        ASSERT_NE (p, nullptr) << id;
        // The host side works with normalised values, so the plain value is converted first. The
        // value tree is not necessarily up to date afterwards, which is why tests that count undo
        // steps call copyState before they clear the history.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** The undo history's step count after the tree's pending values are flushed. */
    int undoSteps()
    {
        // Called for its side effect: it writes the pending parameter values into the tree, where
        // the undo manager sees them. Without it a change just made could be missing from the
        // count.
        processor->getParameterTree().copyState();
        // A transaction that is still open and holds actions gives -1, which equals no expected
        // count. A result of 1 therefore says two things: there is one step, and the handler has
        // closed it, so that a later edit cannot join it.
        return processor->getUndoManager().getNumActionsInCurrentTransaction() > 0
                   ? -1
                   : (int) processor->getUndoManager().getUndoDescriptions().size();
    }

    VelmoraAudioProcessorEditor& editorRef() { return dynamic_cast<VelmoraAudioProcessorEditor&> (*editor); }

    /** A recorded path in force, so that the path tools that shape it are enabled. */
    void holdRecordedPath()
    {
        // Three points are in force, but only points 1 and 2 are set here; point 0 stays as
        // clear() leaves it. The path is stored before the recorded flag goes on, and the controls
        // are refreshed last so that they see both.
        auto path = velmor::VectorMotionPath::clear();
        path.count = 3;
        path.setPoint (1, { 0.2f, 0.1f });
        path.setPoint (2, { -0.2f, 0.3f });
        velmor::storeVectorMotionPath (processor->getParameterTree().state, path, nullptr);
        auto* recorded = processor->getParameterTree().getParameter ("vectorMotionRecorded");
        recorded->setValueNotifyingHost (1.0f);
        editorRef().refreshVectorMotionControls();
    }

    juce::Component* page = nullptr;
};

TEST_F (RoutingPageTest, KnobsAreBoundWithTheirIdsAndTooltips)
{
    // Both the knob and its expected parameter come from the same table, so this finds a knob that
    // is not bound as its entry says, but not an entry that is itself mixed up.
    // EachKnobWithATooltipCarriesItsOwn spells out its expectations for that reason.
    for (const auto& info : rp::knobs())
    {
        auto* knob = findByTitle<juce::Slider> (*page, info.caption);
        // CUTOFF and friends appear once on this page (filter 2).
        ASSERT_NE (knob, nullptr) << info.caption;
        if (*info.componentId != 0)
            EXPECT_EQ (knob->getComponentID(), info.componentId) << info.caption;
        EXPECT_EQ (knob->getTooltip(), juce::String (info.tooltip)) << info.caption;
        // VECTOR X and Y move the position the scene setup holds it in.
        const auto position = velmor::ui::vectorPositionParameterIds (processor->getParameterTree());
        // Only these two captions do not take their parameter id from the table. Their ids are
        // asked for from the current parameter tree, because they depend on its state.
        const auto caption = juce::String (info.caption);
        const auto id = caption == "VECTOR X"
                            ? position.first
                            : (caption == "VECTOR Y" ? position.second : juce::String (info.parameterId));
        auto* parameter = processor->getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Moving the knob moves its parameter.
        const auto range = knob->getRange();
        // The synchronous notification lets the bound parameter follow before the next line reads
        // it. The slider may snap the requested value to its step, so the parameter is compared
        // with what the knob then holds. On a range of 0 to 100 the request is 70 and the
        // tolerance 0.1.
        knob->setValue (range.getStart() + 0.7 * range.getLength(), juce::sendNotificationSync);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), knob->getValue(), 1.0e-3 * range.getLength())
            << info.caption;
    }
    EXPECT_TRUE (
        dynamic_cast<juce::Slider&> (byId ("routing.stereo.0")).getTooltip().startsWith ("Opposing filter pan"));
    EXPECT_TRUE (
        findByTitle<juce::Slider> (*page, "MOTION AMOUNT")->getTooltip().startsWith ("Scale both motion axes"));
    auto* smooth = findByTitle<juce::Slider> (*page, "SMOOTH");
    EXPECT_EQ (smooth->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (smooth->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (smooth->isTextBoxEditable());
}

TEST_F (RoutingPageTest, EachKnobWithATooltipCarriesItsOwn)
{
    // The expected ids and tooltips are written out here and not read from rp::knobs(), so two
    // entries swapped in that table make this test fail.
    struct Owned
    {
        const char* caption;
        const char* componentId; // empty: none
        const char* parameterId;
        const char* tooltipStart;
    };
    // A swapped pair (F1 L/R and F2 L/R, SMOOTH and ROTATE) reads as plausible on screen.
    static constexpr std::array<Owned, 8> owned{ {
        { "BALANCE", "", "filterBalance", "Filter branch balance." },
        { "F1 / F2 PAN", "routing.stereo.0", "filterStereoSpread", "Opposing filter pan" },
        { "F1 L/R", "routing.stereo.1", "filter1CutoffSpread", "Filter 1 cutoff separation" },
        { "F2 L/R", "routing.stereo.2", "filter2CutoffSpread", "Filter 2 cutoff separation" },
        { "RETURN", "routing.vector.return", "vectorMotionReturn", "Smooth Return joins Stop to Play" },
        { "SMOOTH", "routing.vector.smooth", "vectorMotionSmooth", "Smooth the recorded route" },
        { "ROTATE", "routing.vector.rotate", "vectorMotionRotate", "Rotate the recorded route" },
        { "MOTION AMOUNT", "routing.vector.amount", "vectorMotionAmount", "Scale both motion axes" },
    } };
    for (const auto& o : owned)
    {
        auto* knob = findByTitle<juce::Slider> (*page, o.caption);
        ASSERT_NE (knob, nullptr) << o.caption;
        EXPECT_EQ (knob->getComponentID(), juce::String (o.componentId)) << o.caption;
        EXPECT_TRUE (knob->getTooltip().startsWith (o.tooltipStart)) << o.caption << ": " << knob->getTooltip();
        auto* parameter = processor->getParameterTree().getParameter (o.parameterId);
        ASSERT_NE (parameter, nullptr) << o.parameterId;
        // Going to the minimum first makes the move to the maximum a real change. A slider sends
        // nothing when its value stays the same, so a knob already at its maximum would otherwise
        // prove nothing about its binding.
        knob->setValue (knob->getMinimum(), juce::sendNotificationSync);
        knob->setValue (knob->getMaximum(), juce::sendNotificationSync);
        // Read as a normalised value, so the top of the range is 1 whatever units the parameter
        // has.
        EXPECT_NEAR (parameter->getValue(), 1.0f, 1.0e-4f) << o.caption << " moves " << o.parameterId;
    }
}

TEST_F (RoutingPageTest, AttachedRowsFollowTheirParametersBothWays)
{
    for (const auto& info : rp::choiceRows())
    {
        // Rows with another binding write through handlers of their own, and their item index need
        // not equal the stored value. The route, response, quality and shape tests cover those.
        if (info.binding != rp::RowBinding::attachment)
            continue;
        auto& box = row (info.caption);
        const auto count = box.getNumItems();
        ASSERT_GE (count, 2) << info.caption;
        // The last item shows that the whole list fits the parameter's range: with three items the
        // index is 2 and the parameter must read 2. The way back then starts from a value other
        // than 0, so a box that ignores its parameter is noticed.
        box.setSelectedItemIndex (count - 1, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain (info.key), (float) (count - 1)) << info.caption;
        setPlain (info.key, 0.0f);
        // Gives an update that is queued on the message thread the chance to reach the box before
        // it is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_EQ (box.getSelectedItemIndex(), 0) << info.caption;
    }
    for (const auto& info : rp::vectorRows())
    {
        auto& box = dynamic_cast<juce::ComboBox&> (byId (info.componentId));
        EXPECT_EQ (box.getTooltip(), juce::String (info.tooltip));
        box.setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain (info.parameterId), 1.0f) << info.caption;
    }
}

TEST_F (RoutingPageTest, RouteRowsAreSourceRouteMenus)
{
    struct Route
    {
        const char* id;
        const char* prefix;
    };
    for (const auto r : { Route{ "filter.oscRoute.1", "osc1" },
                          Route{ "filter.oscRoute.4", "osc4" },
                          Route{ "routing.subFilterRoute", "sub" },
                          Route{ "routing.noiseFilterRoute", "noise" } })
    {
        auto& box = dynamic_cast<juce::ComboBox&> (byId (r.id));
        ASSERT_EQ (box.getNumItems(), 7) << r.id;
        // Index 5 is the sixth item, which has item id 6. Picking it stores 3, so for these menus
        // neither the index nor the id can be used as the parameter's value.
        EXPECT_EQ (box.getItemText (5), "Direct");
        auto& undo = processor->getUndoManager();
        // The history is emptied for each menu, so the description read below cannot come from the
        // menu before it.
        undo.clearUndoHistory();
        box.setSelectedId (6, juce::sendNotificationSync);
        // The joined string is a temporary that lives to the end of the full expression, long
        // enough for plain to use the pointer into it.
        EXPECT_FLOAT_EQ (plain ((juce::String (r.prefix) + "FilterRoute").toRawUTF8()), 3.0f) << r.id;
        EXPECT_EQ (undo.getUndoDescription(), "Route source to filters");
    }
    EXPECT_TRUE (
        dynamic_cast<juce::ComboBox&> (byId ("routing.noiseFilterRoute")).getTooltip().startsWith ("Route the source"));
}

TEST_F (RoutingPageTest, ResponsePicksWriteTheModelsResponseChoice)
{
    auto& box = dynamic_cast<juce::ComboBox&> (byId ("routing.filter2.response"));
    ASSERT_EQ (box.getNumItems(), 9);
    // Filters are counted from 0 here, so 1 is filter 2. The refresh has to follow the model
    // change, because the responses on offer depend on the model.
    processor->selectFilterModel (1, 0); // Clean / Multi: every plain response
    editorRef().refreshFilter2ResponseControls();
    box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("filter2ResponseV2"), 4.0f) << "Notch";
    EXPECT_EQ (box.getSelectedId(), 5);
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("filter2ResponseV2"), 9.0f) << "Bypass";
    EXPECT_EQ (box.getSelectedId(), 4) << "the box shows the response filter 2 now plays";
}

TEST_F (RoutingPageTest, ALegacyFiltersBypassWritesItsMode)
{
    // The default sound's filter 2 still plays its first-generation mode.
    setPlain ("filter2ModelV2", 0.0f);
    // Mode 0 differs from the expected 3, so the pick of Bypass has to write something for the
    // test to pass.
    setPlain ("filter2Mode", 0.0f);
    editorRef().refreshFilter2ResponseControls();
    // The newer response parameter is noted before the pick. A legacy filter must take the choice
    // in filter2Mode alone and leave this one untouched.
    const auto before = plain ("filter2ResponseV2");
    auto& box = dynamic_cast<juce::ComboBox&> (byId ("routing.filter2.response"));
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("filter2Mode"), 3.0f);
    EXPECT_FLOAT_EQ (plain ("filter2ResponseV2"), before);
}

TEST_F (RoutingPageTest, AResponseTheModelDoesNotOfferWritesNothing)
{
    setPlain ("filter2ModelV2", 0.0f);
    // Mode 1 is shown as item id 2, HP, and that is the item the box must return to after the
    // refused pick.
    setPlain ("filter2Mode", 1.0f);
    editorRef().refreshFilter2ResponseControls();
    const auto mode = plain ("filter2Mode");
    const auto response = plain ("filter2ResponseV2");
    auto& box = dynamic_cast<juce::ComboBox&> (byId ("routing.filter2.response"));
    box.getProperties().set (velmor::ui::property::observedChoice, 2);
    box.setSelectedId (9, juce::sendNotificationSync); // Comb -: a legacy filter has only LP, HP, BP, Bypass
    EXPECT_FLOAT_EQ (plain ("filter2Mode"), mode);
    EXPECT_FLOAT_EQ (plain ("filter2ResponseV2"), response);
    EXPECT_EQ (box.getSelectedId(), 2) << "the box goes back to the response filter 2 plays (HP)";
    // Ids outside the list are ignored.
    box.setSelectedId (0, juce::sendNotificationSync);
    // Id 0 is what a combo box reports when nothing is selected. It must not be turned into mode
    // -1 or into the first response.
    EXPECT_FLOAT_EQ (plain ("filter2Mode"), mode);
}

TEST_F (RoutingPageTest, QualityCaptionSaysWhoOwnsTheVoiceQuality)
{
    auto& caption = dynamic_cast<juce::Label&> (byId ("routing.engineQuality.label"));
    auto& box = dynamic_cast<juce::ComboBox&> (byId ("routing.engineQuality"));
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    // An override of -1 means that there is none, so the preset's quality applies. The row does
    // not follow a change made on the processor by itself here; the refresh brings its caption and
    // selection up to date.
    processor->setEngineQualityOverride (-1);
    e.refreshVoiceQualityRow();
    EXPECT_EQ (caption.getText(), "VOICE QUALITY / PRESET");
    // Item ids are one above the stored quality, both for the preset and for the override: item 3
    // writes 2 here, and further down item 2 sets the override to 1.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("qualityMode"), 2.0f) << "without an override the preset's quality is written";
    EXPECT_EQ (box.getSelectedId(), 3);

    processor->setEngineQualityOverride (0);
    e.refreshVoiceQualityRow();
    EXPECT_EQ (caption.getText(), "VOICE QUALITY / OVERRIDE");
    EXPECT_TRUE (box.getTooltip().startsWith ("Voice oversampling override"));
    EXPECT_EQ (box.getSelectedId(), 1) << "the override's ECO is what plays";
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->getEngineQualityOverride(), 1) << "the pick changes the override";
    // Still 2 from the pick made before the override was set, so the two places to write cannot
    // have been mixed up.
    EXPECT_FLOAT_EQ (plain ("qualityMode"), 2.0f) << "and leaves the preset's quality alone";
    processor->setEngineQualityOverride (-1);
}

TEST_F (RoutingPageTest, ShapePickIsOneNamedUndoStepAndAnUnchangedPickNone)
{
    auto& box = dynamic_cast<juce::ComboBox&> (byId ("routing.vector.shape"));
    auto& undo = processor->getUndoManager();
    // The starting values differ from what the picks write, so a value that is kept can be told
    // from one that is written. The recorded flag starts on, because a drawn shape has to switch
    // it off.
    setPlain ("vectorMotionShape", 2.0f);
    setPlain ("vectorMotionShapeV84", 3.0f);
    setPlain ("vectorMotionRecorded", 1.0f);
    // Puts the three values above into the tree before the history is cleared. Left pending, they
    // would be written during the first pick and be undone together with it.
    processor->getParameterTree().copyState();
    undo.clearUndoHistory();

    box.setSelectedId (14, juce::sendNotificationSync); // Atom
    EXPECT_FLOAT_EQ (plain ("vectorMotionShapeV86"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionRecorded"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionShape"), 2.0f) << "kept";
    EXPECT_FLOAT_EQ (plain ("vectorMotionShapeV84"), 3.0f) << "kept";
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (undo.getUndoDescription(), "Select Vector Motion shape");

    box.setSelectedId (7, juce::sendNotificationSync); // Triangle
    EXPECT_FLOAT_EQ (plain ("vectorMotionShapeV84"), 2.0f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionShapeV86"), 0.0f);
    EXPECT_EQ (undoSteps(), 2);

    // Picking Triangle again changes nothing: the empty transaction leaves no step.
    box.setSelectedId (1, juce::dontSendNotification);
    // The box was first moved to item 1 without a notification. A combo box reports only a change
    // of selection, so choosing 7 while 7 is shown would never reach the handler.
    box.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (undoSteps(), 2);

    // One undo puts all of Atom's values back.
    undo.undo();
    // The first undo takes Triangle back to Atom, this second one takes Atom back to the start:
    // V86 returns to 0, the recorded flag to 1 and V84 to 3. Atom wrote more than one parameter,
    // and all of them come back in a single step.
    undo.undo();
    EXPECT_FLOAT_EQ (plain ("vectorMotionShapeV86"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionRecorded"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionShapeV84"), 3.0f);
}

TEST_F (RoutingPageTest, FlipXTwiceRestoresItInTwoSteps)
{
    // The flip button works only while a recorded path is in force, and a disabled button ignores
    // triggerClick.
    holdRecordedPath();
    auto& flip = dynamic_cast<juce::Button&> (byId ("routing.vector.flipX"));
    auto& undo = processor->getUndoManager();
    const auto first = plain ("vectorMotionFlipX");
    const auto flipY = plain ("vectorMotionFlipY");
    processor->getParameterTree().copyState();
    undo.clearUndoHistory();
    flip.triggerClick();
    // triggerClick posts a message and returns at once, so the loop has to run before the
    // parameter is read. Without this both clicks could still be waiting.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // The expected value is worked out from the one found at the start, so the test does not
    // depend on the default.
    EXPECT_FLOAT_EQ (plain ("vectorMotionFlipX"), first < 0.5f ? 1.0f : 0.0f);
    flip.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_FLOAT_EQ (plain ("vectorMotionFlipX"), first);
    EXPECT_FLOAT_EQ (plain ("vectorMotionFlipY"), flipY);
    // Two flips cancel each other in the sound but must stay two steps. A single undo then leads
    // back to the flipped state, not to the start.
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (undo.getUndoDescription(), "Flip Vector path");
    undo.undo();
    EXPECT_FLOAT_EQ (plain ("vectorMotionFlipX"), first < 0.5f ? 1.0f : 0.0f);
}

TEST_F (RoutingPageTest, PlaybackButtonsSetTheModeAsOneStep)
{
    holdRecordedPath();
    auto& undo = processor->getUndoManager();
    // Each mode after the first differs from the one just set, so the button has to write a change
    // every time.
    for (int mode : { 2, 1, 0 })
    {
        auto& button = dynamic_cast<juce::Button&> (byId ("routing.vector.mode." + juce::String (mode)));
        processor->getParameterTree().copyState();
        undo.clearUndoHistory();
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_FLOAT_EQ (plain ("vectorMotionPlayback"), (float) mode);
        EXPECT_EQ (undo.getUndoDescription(), "Vector path playback mode");
    }
}

TEST_F (RoutingPageTest, ABrokenRestoredShapeOrRouteShowsAValidItemOrNone)
{
    // copyState gives a copy, so the live parameters keep their values until replaceState puts the
    // altered tree in place.
    auto state = processor->getParameterTree().copyState();
    for (auto child : state)
        if (child.getProperty ("id").toString() == "filterRouting")
            child.setProperty ("value", 7.0, nullptr);
        else if (child.getProperty ("id").toString() == "osc1FilterRoute")
            child.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    processor->getParameterTree().replaceState (state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    e.refreshFilter2ResponseControls();
    const auto& routing = row ("FILTER ROUTING");
    // Id 0 means that no item is selected, which is allowed for this row. The route menu below has
    // to show one of its seven items even though its parameter was restored as NaN.
    EXPECT_TRUE (routing.getSelectedId() == 0 || (routing.getSelectedId() >= 1 && routing.getSelectedId() <= 3));
    const auto& osc = dynamic_cast<juce::ComboBox&> (byId ("filter.oscRoute.1"));
    EXPECT_GE (osc.getSelectedId(), 1);
    EXPECT_LE (osc.getSelectedId(), 7);
}

/** One parameter of a restored state holding a value no item stands for. */
struct BrokenValue
{
    const char* parameterId;
    double value;
    // A text with a dot is taken as a component id and one without as a caption, so a caption that
    // has a dot in it could not be used here.
    const char* rowId; // the row that shows it: its component id, or its caption
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test next to the one the fixture already has.
class BrokenRestoredValue : public RoutingPageTest, public ::testing::WithParamInterface<BrokenValue>
{
};

TEST_P (BrokenRestoredValue, ShowsAValidItemOrNoneAndTheRowStillWorks)
{
    const auto c = GetParam();
    auto state = processor->getParameterTree().copyState();
    // Guards against a misspelt or renamed id. Without it nothing would be broken and the case
    // would pass for no reason.
    bool found = false;
    for (auto child : state)
        if (child.getProperty ("id").toString() == c.parameterId)
        {
            // The child is a handle to a node of the copied tree, so setting the property changes
            // the copy itself although the loop variable is taken by value.
            child.setProperty ("value", c.value, nullptr);
            found = true;
        }
    ASSERT_TRUE (found) << c.parameterId;
    processor->getParameterTree().replaceState (state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    auto& e = editorRef();
    e.refreshFilter2ResponseControls();
    // Both refreshes run for every case, since the broken parameter may belong to the response row
    // or to the shape row.
    e.refreshVectorMotionControls();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Rows without an id of their own go by their caption.
    auto& box =
        juce::String (c.rowId).containsChar ('.') ? dynamic_cast<juce::ComboBox&> (byId (c.rowId)) : row (c.rowId);
    // Both the id and the text are checked, because a combo box can show a text that belongs to
    // none of its items while its selected id is 0.
    const auto shown = box.getSelectedId();
    if (shown != 0)
        EXPECT_GE (box.indexOfItemId (shown), 0) << c.parameterId << " shows id " << shown;
    const auto text = box.getText();
    bool textIsAnItem = text.isEmpty();
    for (int i = 0; i < box.getNumItems() && !textIsAnItem; ++i)
        textIsAnItem = box.getItemText (i) == text;
    EXPECT_TRUE (textIsAnItem) << c.parameterId << " shows \"" << text << "\"";

    // The row still takes a pick of its first item afterwards.
    box.setSelectedId (box.getItemId (0), juce::sendNotificationSync);
    // The refresh makes the boxes follow the parameters again. The pick survives it only if it
    // replaced the broken value, so a selection that merely looks right is found out.
    e.refreshFilter2ResponseControls();
    e.refreshVectorMotionControls();
    EXPECT_EQ (box.getSelectedId(), box.getItemId (0)) << c.parameterId;
}

constexpr auto brokenNan = std::numeric_limits<double>::quiet_NaN();

// The values lie below the range, above it, far above it, or are NaN. NaN needs cases of its own
// because every ordered comparison with it is false, so a test such as "below 0 or above the
// maximum" lets it through. The shape row reads three parameters, and each is broken in turn while
// the other two stay valid.
INSTANTIATE_TEST_SUITE_P (RouteResponseAndShape,
                          BrokenRestoredValue,
                          ::testing::Values (BrokenValue{ "filterRouting", 7.0, "FILTER ROUTING" },
                                             BrokenValue{ "filterRouting", brokenNan, "FILTER ROUTING" },
                                             BrokenValue{ "osc1FilterRoute", 7.0, "filter.oscRoute.1" },
                                             BrokenValue{ "osc2SourceFilter", brokenNan, "filter.oscRoute.2" },
                                             BrokenValue{ "noiseFilterRoute", -3.0, "routing.noiseFilterRoute" },
                                             BrokenValue{ "filter2ResponseV2", 42.0, "routing.filter2.response" },
                                             BrokenValue{ "filter2ResponseV2", brokenNan, "routing.filter2.response" },
                                             BrokenValue{ "filter2Mode", brokenNan, "routing.filter2.response" },
                                             BrokenValue{ "filter2Mode", 7.0, "routing.filter2.response" },
                                             BrokenValue{ "vectorMotionShape", 99.0, "routing.vector.shape" },
                                             BrokenValue{ "vectorMotionShape", brokenNan, "routing.vector.shape" },
                                             BrokenValue{ "vectorMotionShapeV84", 1.0e9, "routing.vector.shape" },
                                             BrokenValue{ "vectorMotionShapeV84", brokenNan, "routing.vector.shape" },
                                             BrokenValue{ "vectorMotionShapeV86", -7.0, "routing.vector.shape" }));

struct BoundsCase
{
    const char* id;
    // Relative to the control's parent, as getBounds gives them, not to the window. A control that
    // moves to another parent may need new numbers even if it looks unmoved.
    juce::Rectangle<int> bounds;
};

class RoutingBounds : public RoutingPageTest, public ::testing::WithParamInterface<BoundsCase>
{
};

TEST_P (RoutingBounds, SampledRectanglesMatchTheTable)
{
    const auto c = GetParam();
    // Runs the layout pass directly, so the result does not depend on whether the window has been
    // resized since it was opened.
    editor->resized();
    EXPECT_EQ (byId (c.id).getBounds(), c.bounds) << c.id;
}

// The route menus form a grid: columns 202 apart (1180 and 1382) and rows 68 apart (408, 476,
// 544), each menu 174 wide. RoutingPageSoundTest.cpp repeats the rectangles of oscillator 1 and
// noise, so a change to this grid has to be made there too.
INSTANTIATE_TEST_SUITE_P (
    Page,
    RoutingBounds,
    // After the whole layout pass: the route rows sit in the FILTERS workspace and
    // the path tools where the vector-motion workspace puts them.
    ::testing::Values (BoundsCase{ "routing.filter2.response", { 42, 146, 144, 28 } },
                       BoundsCase{ "routing.filter2.response.label", { 42, 124, 144, 18 } },
                       BoundsCase{ "filter.oscRoute.1", { 1180, 408, 174, 26 } },
                       BoundsCase{ "filter.oscRoute.2", { 1382, 408, 174, 26 } },
                       BoundsCase{ "filter.oscRoute.3", { 1180, 476, 174, 26 } },
                       BoundsCase{ "routing.noiseFilterRoute", { 1382, 544, 174, 26 } },
                       BoundsCase{ "routing.vector.tools.label", { 708, 633, 830, 20 } },
                       BoundsCase{ "routing.vector.smooth", { 708, 687, 400, 24 } },
                       BoundsCase{ "routing.vector.rotate", { 1133, 687, 400, 24 } },
                       BoundsCase{ "routing.vector.flipY", { 154, 739, 110, 28 } },
                       BoundsCase{ "routing.vector.mode.2", { 550, 739, 116, 28 } },
                       BoundsCase{ "routing.vector.file.3", { 1366, 739, 166, 28 } }));

// These call the cell formulas without an editor, so they show the table's own places, not where a
// workspace later moves a control. The motion cells run three to a row, 342 apart and 65 down:
// index 5 is row 1, column 2, so x is 530 + 2 * 342 = 1214 and y is 378 + 65 = 443. The vector
// knobs run five to a row: index 8 is column 3, so x is 530 + 3 * 205 = 1145.
TEST (RoutingCells, FormulasGiveTheTablesRectangles)
{
    EXPECT_EQ (rp::engineCell (4), juce::Rectangle<int> (1460, 112, 98, 88));
    EXPECT_EQ (rp::motionCell (0), juce::Rectangle<int> (530, 378, 332, 58));
    EXPECT_EQ (rp::motionCell (5), juce::Rectangle<int> (1214, 443, 332, 58));
    EXPECT_EQ (rp::vectorKnobCell (4), juce::Rectangle<int> (1350, 495, 195, 78));
    EXPECT_EQ (rp::vectorKnobCell (8), juce::Rectangle<int> (1145, 573, 195, 78));
    EXPECT_EQ (rp::routeCell (4).label, juce::Rectangle<int> (556, 246, 198, 18));
    EXPECT_EQ (rp::pathToolBounds (0), juce::Rectangle<int> (538, 717, 70, 22));
    EXPECT_EQ (rp::pathToolBounds (5), juce::Rectangle<int> (1250, 717, 70, 22));
}

TEST_F (RoutingPageTest, PathToolsCaptionIsShownByTheLayout)
{
    auto& label = dynamic_cast<juce::Label&> (byId ("routing.vector.tools.label"));
    EXPECT_EQ (label.getText(), "PATH TOOLS / RECORDED");
    editor->resized();
    // isVisible reads the label's own flag and takes no account of its parents, so the check holds
    // without a window on the desktop.
    EXPECT_TRUE (label.isVisible());
}
} // namespace
