// The FX performance panel: its circuit table, the strip's controls against
// the slot's parameters, the hold and its controller, the presets menu's
// answers, the EQ band handles and the panel's place on the FX page.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "ui/fx/AmbientRibbon.h"
#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/FxResponseGraph.h"
#include "ui/fx/SpaceVisual.h"
#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/lookandfeel/ThemePalette.h"

#include <optional>

namespace
{
using Control = FxPerformancePanel::Control;
constexpr int fxPage = 7;
// These numbers go straight to addFxEffect() and into menu ids of the form 1000 + 32 * type, so
// they have to stay equal to the catalogue's type numbers.
constexpr int spaceReverb = 14, pitchHarmony = 16, stereoTools = 17, granularGlitch = 21, spectralFormant = 22,
              parametricEq = 26, dynamicsTools = 27, vectorEffects = 34;

TEST (FxCircuitChoices, EachTypeHasItsItemsAndTheParameterItsSelectorWrites)
{
    // A mode of -1 stands in rows where no particular mode is asked for. Type 35 shows why the
    // mode matters: mode 2 gives the width choices, while mode 3 and -1 both give the band
    // choices.
    struct Case
    {
        int type, mode;
        int count;
        const char* first;
        const char* last;
        const char* suffix;
    };
    const Case cases[] = {
        { 14, -1, 4, "Saved reverb", "Lumen Shimmer", "TankCircuitV42" },
        { 0, -1, 4, "Saved reverb", "Lumen Shimmer", "TankCircuitV42" }, // no circuit: the reverb choices
        { 31, -1, 4, "Saved reverb", "Lumen Shimmer", "TankCircuitV42" },
        { 17, -1, 2, "Saved stereo", "Level", "MixerCircuitV45" },
        { 23, -1, 2, "Chorus / Ensemble", "Stack Unison", "StackUnisonV218" },
        { 25, -1, 3, "Standard flanger", "Lumen flanger / tempo relative", "LumenFlangerV210" },
        { 27, -1, 3, "Saved dynamics", "Parallel bands", "BandsCircuitV43" },
        { 28, -1, 2, "Saved compressor", "Peak range", "PeakCircuitV44" },
        { 34, 0, 8, "1 drive stage", "8 drive stages", "OverdriveStagesV160" },
        { 35, 2, 2, "Stereo width", "Mid/side balance", "TankWidthLawV202" },
        { 35, 3, 2, "Compensated bands", "Parallel bands", "BandsTopologyV74" },
        { 35, -1, 2, "Compensated bands", "Parallel bands", "BandsTopologyV74" },
        { 40, -1, 8, "Below: boost", "Below: expand all", "BelowExpansionV161" },
    };
    for (const auto& c : cases)
    {
        const auto items = velmor::ui::fxCircuitChoices (c.type, c.mode);
        // Stops the test on a wrong count, because the lines below index the first and last items
        // and an empty list has neither.
        ASSERT_EQ (items.size(), c.count) << c.type << " mode " << c.mode;
        EXPECT_EQ (items[0], c.first) << c.type;
        EXPECT_EQ (items[items.size() - 1], c.last) << c.type;
        EXPECT_EQ (velmor::ui::fxCircuitSuffix (c.type, c.mode), c.suffix) << c.type << " mode " << c.mode;
    }
    // The index counts from 0, so [2] is the third item and reads "3 drive stages".
    EXPECT_EQ (velmor::ui::fxCircuitChoices (34, 0)[2], "3 drive stages");
    EXPECT_EQ (velmor::ui::fxCircuitChoices (40, -1)[3], "Below: expand low / mid");
}

TEST (FxLiveRecord, EnergyWeighsOutputOverInputUnderTheMixRoot)
{
    velmor::ui::FxLiveRecord r;
    // A fresh record is already 12 seconds past its last transient and carries no energy, so a
    // picture drawn from it is at rest.
    EXPECT_EQ (r.sinceTransientSeconds, 12.0f);
    EXPECT_EQ (r.energy(), 0.0f);
    r.mix = 0.25f;
    r.inputLevel = 1.0f;
    // The root of a 0.25 mix is 0.5, and the input alone weighs 0.38, which makes 0.19. With the
    // output at 1 as well, the weighted levels come to 1 and the energy to 0.5.
    EXPECT_NEAR (r.energy(), 0.5f * 0.38f, 1e-6f);
    r.outputLevel = 1.0f;
    EXPECT_NEAR (r.energy(), 0.5f, 1e-6f);
}

constexpr int pictureSize = 300;
// The pixel counts compare with this colour exactly, so a drawing that paints this very colour
// over the background counts as no change.
const juce::Colour blank (0xff102030);

/** A square image of the blank colour with a drawing made over its inner area (a 40-pixel margin). */
juce::Image drawnOver (const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
{
    juce::Image image (juce::Image::ARGB, pictureSize, pictureSize, true);
    juce::Graphics g (image);
    g.fillAll (blank);
    // The area runs from 40 to 260 both ways, 220 pixels square. No clip is set here, so a drawing
    // that strays past its area leaves marks in the margin for changedOutside() to find.
    draw (g, juce::Rectangle<float> (40.0f, 40.0f, pictureSize - 80.0f, pictureSize - 80.0f));
    return image;
}

// Right and bottom edges are exclusive, as in juce::Rectangle. Keep the area within the image,
// because coordinates beyond it have no drawn pixel to compare.
int changedInside (const juce::Image& image, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += image.getPixelAt (x, y) != blank ? 1 : 0;
    return changed;
}

/** The pixels drawn outside the inner area: none for a drawing that keeps to its bounds. */
int changedOutside (const juce::Image& image)
{
    // Takes the inner count from the count of the whole picture: 48405 changed pixels in all with
    // 48400 inside leave 5 that spilled over.
    return changedInside (image, { 0, 0, pictureSize, pictureSize }) -
           changedInside (image, { 40, 40, pictureSize - 80, pictureSize - 80 });
}

// Compares pixel by pixel over the size of the first image, so both must have the same size. A
// single differing pixel makes the result false.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// A record of a slot in full play, with a transient a tenth of a second ago so that flash effects
// show. Two records that differ in seconds alone let a test put any change in the picture down to
// time.
velmor::ui::FxLiveRecord playing (float seconds, int visualLevel = 2)
{
    velmor::ui::FxLiveRecord r;
    r.timeSeconds = seconds;
    r.inputLevel = 0.8f;
    r.outputLevel = 0.7f;
    r.transientFlash = 1.0f;
    r.sinceTransientSeconds = 0.1f;
    r.mix = 1.0f;
    r.visualLevel = visualLevel;
    return r;
}

TEST (AmbientRibbon, KeepsToItsAreaMovesWithTimeAndRestsWithAStillRecord)
{
    const auto palette = velmor::ui::themePalette (0);
    const auto a = juce::Colour (0xff40c0ff), b = juce::Colour (0xffff8040);
    // Paints a fresh picture per call with fixed colours, so two results can differ only through
    // the record or the thickness.
    const auto ribbon = [&] (const velmor::ui::FxLiveRecord& r, float thickness = 0.55f)
    {
        return drawnOver ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                          { velmor::ui::drawAmbientRibbon (g, area, palette, a, b, r, thickness, 0.5f); });
    };
    const velmor::ui::FxLiveRecord still;
    const auto rest = ribbon (still);
    EXPECT_EQ (changedOutside (rest), 0);
    EXPECT_GE (changedInside (rest, { 40, 40, 220, 220 }), 220 * 220 - 16)
        << "the card fills all but its round corners";
    EXPECT_TRUE (sameImage (rest, ribbon (still))) << "a still record gives a still backdrop";

    const auto early = ribbon (playing (0.5f)), late = ribbon (playing (2.5f));
    EXPECT_EQ (changedOutside (early), 0) << "the glow and sparks are clipped too";
    EXPECT_FALSE (sameImage (early, late)) << "the ribbons flow with the record's time";
    EXPECT_FALSE (sameImage (early, rest));
    EXPECT_FALSE (sameImage (ribbon (playing (0.5f, 1)), early)) << "level 1 draws three ribbons and no sparks";
    EXPECT_FALSE (sameImage (ribbon (still, 1.0f), rest)) << "thickness widens the ribbons";

    const auto empty = drawnOver (
        [&] (juce::Graphics& g, juce::Rectangle<float> area)
        {
            velmor::ui::drawAmbientRibbon (g, area.withWidth (0.0f), palette, a, b, playing (1.0f), 0.5f, 0.5f);
            velmor::ui::drawAmbientRibbon (g, area.withHeight (0.0f), palette, a, b, playing (1.0f), 0.5f, 0.5f);
            g.setColour (juce::Colours::white);
            g.fillRect (0, 0, 2, 2); // the state is untouched: the fill is not clipped away
        });
    // Four is the 2 x 2 white square alone. More would mean that an area of no width or height was
    // drawn on, fewer that a clip was left behind.
    EXPECT_EQ (changedInside (empty, { 0, 0, pictureSize, pictureSize }), 4);
}

TEST (SpaceVisual, TitlesAndDecaySpans)
{
    struct Case
    {
        int mode;
        bool classic;
        const char* title;
    };
    // Modes outside 0..11 are held at the ends, so -3 is titled like 0 and 40 like 11. The classic
    // flag wins over the mode: mode 2 with it set takes the classic title.
    for (const auto& c : { Case{ 0, false, "ROOM / SPACE" },
                           Case{ 1, false, "HALL / SPACE" },
                           Case{ 11, false, "DISTORTED / SPACE" },
                           Case{ -3, false, "ROOM / SPACE" },
                           Case{ 40, false, "DISTORTED / SPACE" },
                           Case{ 2, true, "CLASSIC / DIFFUSE SPACE" } })
    {
        velmor::ui::SpaceVisualState s;
        s.mode = c.mode;
        s.classic = c.classic;
        EXPECT_EQ (velmor::ui::spaceVisualTitle (s), c.title) << c.mode;
    }
    // The span goes in steps, which allows exact comparison. A decay of 4.2 s fits the 6 s span,
    // one of exactly 6 s already moves on to 10 s, and 30 s gets 30 s.
    for (const auto& [decay, span] :
         { std::pair{ 0.1f, 6.0f }, { 4.2f, 6.0f }, { 6.0f, 10.0f }, { 12.0f, 15.0f }, { 30.0f, 30.0f } })
        EXPECT_EQ (velmor::ui::spaceVisualSpanSeconds (decay), span) << decay;
}

TEST (SpaceVisual, EachSchematicDrawsInsideItsAreaAndFreezeStandsStill)
{
    const auto palette = velmor::ui::themePalette (0);
    const auto visual = [&] (const velmor::ui::SpaceVisualState& s, const velmor::ui::FxLiveRecord& r)
    {
        return drawnOver ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                          { velmor::ui::drawSpaceVisual (g, area, palette, s, r); });
    };
    velmor::ui::SpaceVisualState s;
    s.decaySeconds = 3.0f;
    s.mix = 0.5f;
    // Filled in mode order, so that the index of a picture is its mode number in the comparisons
    // below.
    std::vector<juce::Image> modes;
    for (int m = 0; m < 12; ++m)
    {
        s.mode = m;
        modes.push_back (visual (s, playing (0.8f)));
        EXPECT_EQ (changedOutside (modes.back()), 0) << "mode " << m;
        // More than half of the 48400 inner pixels must change, so a schematic that draws next to
        // nothing fails even though it keeps within its bounds.
        EXPECT_GT (changedInside (modes.back(), { 40, 40, 220, 220 }), 220 * 220 / 2) << "mode " << m;
    }
    // Rooms, hall, plates, spring, cave, rings and the gate lines all differ.
    for (const auto& [m1, m2] :
         { std::pair{ 0, 1 }, { 0, 2 }, { 2, 11 }, { 0, 3 }, { 0, 4 }, { 5, 7 }, { 0, 8 }, { 0, 9 }, { 0, 10 } })
        EXPECT_FALSE (sameImage (modes[(size_t) m1], modes[(size_t) m2])) << m1 << " / " << m2;
    // The state and the record are otherwise those used for modes[11], so the pictures can match
    // exactly.
    s.mode = 14;
    EXPECT_TRUE (sameImage (visual (s, playing (0.8f)), modes[11])) << "a mode above 11 draws as DISTORTED";

    s.mode = 2;
    EXPECT_FALSE (sameImage (visual (s, playing (0.8f)), visual (s, playing (2.0f)))) << "the plates vibrate with time";
    // Frozen, the status reads FROZEN and the decay lies flat: the picture changes at the same moment.
    const auto moving = visual (s, playing (2.0f));
    // The record keeps the same time of 2.0 s as the picture before, which leaves the frozen flag
    // as the only cause of a difference.
    s.frozen = true;
    EXPECT_FALSE (sameImage (visual (s, playing (2.0f)), moving));
    EXPECT_EQ (changedOutside (visual (s, playing (2.0f))), 0);

    // The legacy reverb's own title and footer.
    s.frozen = false;
    // Frozen is already cleared and the mode is set before the reference picture is taken, so that
    // turning classic on is the single change compared.
    s.mode = 0;
    const auto room = visual (s, playing (0.8f));
    s.classic = true;
    EXPECT_FALSE (sameImage (visual (s, playing (0.8f)), room));
}

// Holds one panel and the slot it shows. Tests call panelOn() first, because id() and set() depend
// on the slot and the panel that it fills in.
class FxPerformancePanelTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        // The panel was built on a reference to the processor, so it goes first, before the editor
        // is closed and the base fixture tears down.
        panel.reset();
        closeEditor();
        EditorFixture::TearDown();
    }

    /** A panel on the slot of a new effect of the type, 1047 x 300 like the page gives it. */
    FxPerformancePanel& panelOn (int type, int variant = 0)
    {
        // A negative slot means that the effect could not be added. A function returning a
        // reference cannot use ASSERT, so the failure is only recorded, and jmax() below turns -1
        // into 0 to let the call finish.
        slot = processor->addFxEffect (type, variant);
        EXPECT_GE (slot, 0) << "type " << type;
        // Assigning here destroys any panel from an earlier call, so references returned before
        // are dead from this point on.
        panel = std::make_unique<FxPerformancePanel> (*processor);
        panel->setSize (1047, 300);
        panel->selectSlot (juce::jmax (0, slot));
        return *panel;
    }
    // Uses the current value of slot, so an id built before panelOn() names the wrong slot. An id
    // kept in a variable goes on naming the old slot after the panel moves on.
    juce::String id (const juce::String& suffix) const { return velmor::fxSlotId (slot, suffix); }
    // Gives the value in the parameter's own units, such as Hz or dB, instead of the host's 0..1.
    // An unknown id reads as -1 and does not crash.
    float plain (const juce::String& parameterId)
    {
        auto* p = processor->getParameterTree().getParameter (parameterId);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
    }
    // Takes a value in the parameter's own units and refreshes the panel at once, so callers can
    // check the strip on the next line. A panel must exist. A failed ASSERT leaves this helper
    // only, and the calling test runs on.
    void set (const juce::String& parameterId, float value)
    {
        auto* p = processor->getParameterTree().getParameter (parameterId);
        ASSERT_NE (p, nullptr) << parameterId;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        panel->refresh();
    }
    bool shown (Control c) { return panel->control (c).isVisible(); }
    // Button::triggerClick() posts a message and does not click on the spot, so its effect shows
    // only after the loop has run. Three turns of 10 ms give the posted work time to arrive.
    static void turnLoop (int times = 3)
    {
        for (int i = 0; i < times; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    juce::String text (Control c) { return panel->button (c).getButtonText(); }

    // Builds a left button event in the panel's own coordinates. The press position is set to the
    // current one even for a drag, so the offset from the drag start reads zero and handlers under
    // test must go by position.
    juce::MouseEvent mouseAt (juce::Point<float> at, bool dragged = false)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source,      at,   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 1.0f,        0.0f, 0.0f,
                 0.0f,        0.0f, panel.get(),
                 panel.get(), now,  at,
                 now,         1,    dragged };
    }

    std::unique_ptr<FxPerformancePanel> panel;
    // Stays -1 until panelOn() adds an effect. The page tests below add effects through the editor
    // and leave it so.
    int slot = -1;
};

TEST_F (FxPerformancePanelTest, AnEmptySlotKeepsOnlyTheSnapshotPairPresetsAndMatch)
{
    // Built by hand, since panelOn() would add an effect and the slot has to stay empty here.
    panel = std::make_unique<FxPerformancePanel> (*processor);
    panel->setSize (1047, 300);
    panel->selectSlot (3);
    EXPECT_EQ (panel->getComponentID(), "fx.performance");
    EXPECT_EQ (panel->getSlot(), 3);
    for (auto c : { Control::circuit,
                    Control::quality,
                    Control::root,
                    Control::scale,
                    Control::hold,
                    Control::latch,
                    Control::midiCc })
        EXPECT_FALSE (shown (c)) << (int) c;
    for (auto c : { Control::storeA, Control::recallB, Control::presets, Control::match })
        EXPECT_TRUE (shown (c)) << (int) c;
    EXPECT_FALSE (panel->control (Control::recallB).isEnabled()) << "no snapshot stored yet";
    EXPECT_EQ (panel->getDraggedBand(), -1);
    panel->selectSlot (40);
    EXPECT_EQ (panel->getSlot(), 15) << "slots outside 0..15 are held at the ends";
}

TEST_F (FxPerformancePanelTest, StoreAAndABSwapTheSlotWithItsSnapshot)
{
    auto& p = panelOn (spaceReverb);
    const auto decay = id ("SpaceP1");
    // Read before storing, as the stored value is what the recall must bring back.
    const float before = plain (decay);
    panel->button (Control::storeA).triggerClick();
    turnLoop();
    // The click itself has been handled by now; refreshing brings the recall button's enabled
    // state up to date.
    panel->refresh();
    EXPECT_TRUE (p.control (Control::recallB).isEnabled());
    set (decay, before + 1.0f);
    panel->button (Control::recallB).triggerClick();
    turnLoop();
    EXPECT_FLOAT_EQ (plain (decay), before) << "A / B brings the stored settings back";
}

TEST_F (FxPerformancePanelTest, TheSpaceReverbCircuitsWriteTheirSwitchesAndShowTheirItem)
{
    auto& p = panelOn (spaceReverb);
    int layoutChanges = 0;
    // Counts the panel's requests for a new layout. The total at the end shows that picks ask for
    // one and that silent selections and refreshes do not.
    p.onLayoutChange = [&layoutChanges] { ++layoutChanges; };
    auto& circuit = p.comboBox (Control::circuit);
    ASSERT_TRUE (shown (Control::circuit));
    ASSERT_EQ (circuit.getNumItems(), 4);
    EXPECT_EQ (circuit.getSelectedId(), 1) << "a new reverb plays its saved circuit";

    struct Case
    {
        int item;
        float tank, widthLaw, shimmerLaw;
    };
    // Starting with item 4 makes the first pick a real change: the box shows item 1, and a
    // ComboBox sends no notification when the shown id is picked again. Item 3 sets the tank and
    // its width law, item 2 the tank alone, and item 1 clears all three switches.
    for (const auto& c : { Case{ 4, 0, 0, 1 }, Case{ 3, 1, 1, 0 }, Case{ 2, 1, 0, 0 }, Case{ 1, 0, 0, 0 } })
    {
        circuit.setSelectedId (c.item, juce::sendNotificationSync); // as a user's pick
        EXPECT_EQ (plain (id ("TankCircuitV42")), c.tank) << c.item;
        EXPECT_EQ (plain (id ("TankWidthLawV202")), c.widthLaw) << c.item;
        EXPECT_EQ (plain (id ("ShimmerWidthLawV224")), c.shimmerLaw) << c.item;
        if (c.item == 4)
        {
            EXPECT_EQ ((int) plain (id ("SpaceMode")), 6) << "Lumen Shimmer plays the Shimmer mode";
        }
        // Empties the box without a notification, so refresh() has to work out the item from the
        // stored parameters and cannot pass on the old selection.
        circuit.setSelectedId (0, juce::dontSendNotification);
        p.refresh();
        EXPECT_EQ (circuit.getSelectedId(), c.item) << "the stored switches read back as the item";
    }
    // One request for each of the four picks.
    EXPECT_EQ (layoutChanges, 4);
}

TEST_F (FxPerformancePanelTest, BandAndDriveCircuitsWriteTheirOwnValues)
{
    auto& p = panelOn (dynamicsTools);
    // Item 3 is picked before item 2 so that the topology switch is on and has to be cleared: item
    // 2 shares the circuit switch and differs in the topology alone.
    p.comboBox (Control::circuit).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (plain (id ("BandsCircuitV43")), 1.0f);
    EXPECT_EQ (plain (id ("BandsTopologyV74")), 1.0f);
    p.comboBox (Control::circuit).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (plain (id ("BandsCircuitV43")), 1.0f);
    EXPECT_EQ (plain (id ("BandsTopologyV74")), 0.0f);
    p.refresh();
    EXPECT_EQ (p.comboBox (Control::circuit).getSelectedId(), 2);

    // The reference p is dead after this line; the second half works through v.
    panel.reset();
    auto& v = panelOn (vectorEffects, 0);
    // These two values sit on either side of the step: 3/16 still hides the drive stages and 4/16
    // brings them up.
    set (id ("VectorSetP2"), 3.0f / 16.0f);
    EXPECT_FALSE (shown (Control::circuit)) << "the drive stages belong to the fourth saturation model only";
    set (id ("VectorSetP2"), 4.0f / 16.0f);
    ASSERT_TRUE (shown (Control::circuit));
    ASSERT_EQ (v.comboBox (Control::circuit).getNumItems(), 8);
    v.comboBox (Control::circuit).setSelectedId (3, juce::sendNotificationSync);
    // Unlike the band circuits, the parameter takes the item id unchanged, so item 3 stores 3 and
    // not 2.
    EXPECT_EQ (plain (id ("OverdriveStagesV160")), 3.0f) << "the drive stage count is the item itself";
    v.refresh();
    EXPECT_EQ (v.comboBox (Control::circuit).getSelectedId(), 3);
}

TEST_F (FxPerformancePanelTest, HoldLastsWhileHeldAndLatchTurnsItOnAndOff)
{
    auto& p = panelOn (spaceReverb);
    auto& hold = p.button (Control::hold);
    ASSERT_EQ (p.holdParameterSuffix(), "SpaceP7");
    EXPECT_EQ (text (Control::hold), "FREEZE");
    // Kept in a variable because the last step moves the panel on and still has to read the slot
    // it left.
    const auto freeze = id ("SpaceP7");

    // setState() tells the button's listeners at once, unlike triggerClick(), so the press and
    // release checks need no turn of the message loop.
    hold.setState (juce::Button::buttonDown);
    EXPECT_EQ (plain (freeze), 1.0f);
    hold.setState (juce::Button::buttonNormal);
    EXPECT_EQ (plain (freeze), 0.0f) << "without LATCH the hold ends on release";

    p.button (Control::latch).triggerClick();
    turnLoop();
    EXPECT_EQ (plain (id ("HoldLatch")), 1.0f);
    // Two full presses: the first leaves the freeze on after its release, the second turns it off.
    // The value is read after the release, so a release that ended the hold would fail the first
    // round.
    for (const float expected : { 1.0f, 0.0f })
    {
        hold.setState (juce::Button::buttonDown);
        hold.setState (juce::Button::buttonNormal);
        EXPECT_EQ (plain (freeze), expected) << "with LATCH each press flips the hold";
    }

    // A slot change while HOLD is down releases the shown slot's hold.
    p.button (Control::latch).triggerClick();
    turnLoop();
    hold.setState (juce::Button::buttonDown);
    ASSERT_EQ (plain (freeze), 1.0f);
    // The button is still down here, so no release would ever reach the slot that was left.
    // Without this rule its reverb would stay frozen.
    p.selectSlot (slot + 1);
    EXPECT_EQ (plain (freeze), 0.0f);
}

TEST_F (FxPerformancePanelTest, HoldTextsFollowTheTypeModeAndCircuit)
{
    auto& p = panelOn (spaceReverb);
    // Mode 6 is tried first without the tank and then with it, which shows that the circuit
    // overrides the mode: the same mode loses its hold and its quality choice once the tank is on.
    set (id ("SpaceMode"), 6.0f);
    EXPECT_EQ (text (Control::hold), "HOLD 150 ms");
    EXPECT_TRUE (p.button (Control::hold).getTooltip().startsWith ("Capture the next 150 ms"));
    EXPECT_TRUE (p.control (Control::quality).isEnabled());
    set (id ("TankCircuitV42"), 1.0f);
    for (auto c : { Control::hold, Control::latch, Control::midiCc })
        EXPECT_FALSE (shown (c)) << "the tank has no hold";
    EXPECT_FALSE (p.control (Control::quality).isEnabled());
    EXPECT_EQ (p.comboBox (Control::quality).getTooltip(),
               "This mode uses a fixed processing path; its saved quality choice is retained.");

    panel.reset();
    panelOn (spectralFormant);
    EXPECT_EQ (text (Control::hold), "FREEZE");
    EXPECT_TRUE (shown (Control::hold));
    set (id ("SpectralMode"), 1.0f);
    EXPECT_FALSE (shown (Control::hold)) << "Formant Shift has nothing to hold";

    panel.reset();
    panelOn (granularGlitch);
    EXPECT_EQ (panel->holdParameterSuffix(), "BufferP6");
    EXPECT_EQ (text (Control::hold), "HOLD");
    // Goes to STUTTER and on to a mode that reads HOLD again, so the text has to be worked out
    // afresh on each refresh.
    set (id ("BufferMode"), 1.0f);
    EXPECT_EQ (text (Control::hold), "STUTTER");
    set (id ("BufferMode"), 2.0f);
    EXPECT_EQ (text (Control::hold), "HOLD");
}

TEST_F (FxPerformancePanelTest, TheHoldControllerStoresTheControllerPlusOne)
{
    auto& p = panelOn (spaceReverb);
    EXPECT_EQ (text (Control::midiCc), "MIDI: OFF");
    // The menu answers run from 0 for dismissed and 1 for off to 2..129 for controllers 0..127.
    // The parameter stores the answer less one: 2 stores 1 and shows "CC 0", 129 stores 128 and
    // shows "CC 127".
    p.handleHoldControllerChoice (2);
    EXPECT_EQ (plain (id ("HoldCc")), 1.0f);
    p.refresh();
    EXPECT_EQ (text (Control::midiCc), "CC 0");
    p.handleHoldControllerChoice (129);
    p.refresh();
    EXPECT_EQ (text (Control::midiCc), "CC 127");
    p.handleHoldControllerChoice (0); // dismissed
    // Still the value of the previous pick. Storing the dismissal in the same way as a pick would
    // have overwritten it.
    EXPECT_EQ (plain (id ("HoldCc")), 128.0f);
    p.handleHoldControllerChoice (1);
    p.refresh();
    EXPECT_EQ (plain (id ("HoldCc")), 0.0f);
    EXPECT_EQ (text (Control::midiCc), "MIDI: OFF");
}

TEST_F (FxPerformancePanelTest, TheHarmoniserRootAndScaleAndTheStripLayout)
{
    auto& p = panelOn (pitchHarmony);
    EXPECT_TRUE (shown (Control::root));
    EXPECT_FALSE (p.control (Control::root).isEnabled()) << "only Diatonic Harmony takes a key";
    set (id ("PitchMode"), 2.0f);
    ASSERT_TRUE (p.control (Control::root).isEnabled());
    // ComboBox ids count from 1 because 0 means nothing selected, while the parameters count from
    // 0: id 3 stores 2, and id 6 of the scale box stores 5.
    p.comboBox (Control::root).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (plain (id ("PitchP5")), 2.0f) << "D";
    p.comboBox (Control::scale).setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (plain (id ("PitchP6")), 5.0f) << "Major Pentatonic";
    EXPECT_EQ (p.control (Control::root).getBounds(), juce::Rectangle<int> (215, 0, 80, 28));
    EXPECT_EQ (p.control (Control::scale).getBounds(), juce::Rectangle<int> (302, 0, 195, 28));

    struct Case
    {
        int width, circuitWidth;
    };
    // The expected widths fit the panel width less 810, held to 120..235: 1000 gives 190, 1047
    // would give 237 and stops at 235, and 900 would give 90 and is raised to 120.
    for (const auto& c : { Case{ 900, 120 }, Case{ 1047, 235 }, Case{ 1100, 235 }, Case{ 1000, 190 } })
    {
        p.setSize (c.width, 300);
        EXPECT_EQ (p.control (Control::circuit).getBounds(), juce::Rectangle<int> (515, 0, c.circuitWidth, 28));
        // These three hang on the right edge. At 1047 they start at 758, 860 and 962, and the last
        // one ends exactly at 1047.
        EXPECT_EQ (p.control (Control::match).getBounds(), juce::Rectangle<int> (c.width - 289, 0, 95, 28));
        EXPECT_EQ (p.control (Control::presets).getBounds(), juce::Rectangle<int> (c.width - 187, 0, 95, 28));
        EXPECT_EQ (p.control (Control::quality).getBounds(), juce::Rectangle<int> (c.width - 85, 0, 85, 28));
    }
    // The left group does not move with the width: the last size set above is 1000, and the
    // buttons still start 101 apart, 95 wide with a gap of 6.
    for (auto [c, x] : { std::pair{ Control::storeA, 0 },
                         { Control::recallB, 101 },
                         { Control::hold, 202 },
                         { Control::latch, 303 },
                         { Control::midiCc, 404 } })
        EXPECT_EQ (p.control (c).getBounds(), juce::Rectangle<int> (x, 0, 95, 28));
}

TEST_F (FxPerformancePanelTest, MatchSetsTheRackLevelMatchAndFollowsIt)
{
    auto& p = panelOn (stereoTools);
    auto& match = p.button (Control::match);
    match.triggerClick();
    turnLoop();
    // This id is passed bare, without fxSlotId(), because the match belongs to the whole rack and
    // not to a slot.
    EXPECT_EQ (plain ("fxLevelMatch"), 1.0f);
    match.triggerClick();
    turnLoop();
    EXPECT_EQ (plain ("fxLevelMatch"), 0.0f);
    set ("fxLevelMatch", 1.0f);
    EXPECT_TRUE (match.getToggleState()) << "the strip follows a change made elsewhere";
}

TEST_F (FxPerformancePanelTest, ABandHandleDragWritesFrequencyAndGainWithinTheirBounds)
{
    auto& p = panelOn (parametricEq);
    const float h = 300.0f, w = 1047.0f;
    // Bands count from 0 here, so band 1 is the second one, with its frequency in ParamEQP4 and
    // its gain in ParamEQP5.
    const auto handle = p.eqBandPoint (1);
    EXPECT_GT (handle.y, 35.0f);

    // The strip never grabs, even over a handle's column.
    p.mouseDown (mouseAt ({ handle.x, 30.0f }));
    // At y = 30 the press is above the plot, which starts at 35, so it must miss although its x is
    // that of the handle.
    EXPECT_EQ (p.getDraggedBand(), -1);
    // Far from every handle: nothing to drag.
    p.mouseDown (mouseAt ({ 3.0f, h - 2.0f }));
    EXPECT_EQ (p.getDraggedBand(), -1);

    p.mouseDown (mouseAt (handle));
    ASSERT_EQ (p.getDraggedBand(), 1);
    // The drag asks for up to +-24 dB; the band's own range has the last word.
    const auto gainRange = processor->getParameterTree().getParameter (id ("ParamEQP5"))->getNormalisableRange();
    // Keeps the expected gain within the parameter's range, so the table can name the full 24 dB
    // of the plot even if the parameter stops earlier.
    const auto heldGain = [&gainRange] (float db) { return juce::jlimit (gainRange.start, gainRange.end, db); };
    struct Case
    {
        juce::Point<float> at;
        float hz, db;
    };
    // Across the width the frequency runs from 20 to 20000 Hz in equal ratios, so a third of the
    // way is 20 * 1000^(1/3) = 200 Hz. Gain falls from +24 dB at y = 35 to -24 dB at the bottom,
    // with 0 dB halfway at 167.5. Points beyond the panel are held at its edges.
    for (const auto& c : { Case{ { 0.0f, 35.0f }, 20.0f, 24.0f },
                           Case{ { w, h }, 20000.0f, -24.0f },
                           Case{ { w * 2.0f, -100.0f }, 20000.0f, 24.0f },
                           Case{ { w / 3.0f, (h + 35.0f) / 2.0f }, 200.0f, 0.0f } })
    {
        p.mouseDrag (mouseAt (c.at, true));
        EXPECT_NEAR (plain (id ("ParamEQP4")), c.hz, c.hz * 0.01f) << c.at.toString();
        EXPECT_NEAR (plain (id ("ParamEQP5")), heldGain (c.db), 0.05f) << c.at.toString();
    }
    p.mouseUp (mouseAt ({ w / 3.0f, (h + 35.0f) / 2.0f }));
    EXPECT_EQ (p.getDraggedBand(), -1);
    // Taken after the release. The drag below aims at 20 Hz, far from this value, so any write
    // would show.
    const float kept = plain (id ("ParamEQP4"));
    p.mouseDrag (mouseAt ({ 0.0f, 35.0f }, true));
    EXPECT_EQ (plain (id ("ParamEQP4")), kept) << "a drag after the release writes nothing";
}

TEST_F (FxPerformancePanelTest, ABypassedBandCannotBeGrabbedUnlessTheContourCircuitIsOn)
{
    auto& p = panelOn (parametricEq);
    set (id ("ParamEQMode"), 2.0f); // Bypass Band 2
    const auto handle = p.eqBandPoint (1);
    p.mouseDown (mouseAt (handle));
    // Asks only that band 1 is not taken, which leaves room for a neighbouring handle to catch the
    // press. The mouseUp() below ends such a drag before the wheel is tried.
    EXPECT_NE (p.getDraggedBand(), 1);
    p.mouseUp (mouseAt (handle));
    const float q = plain (id ("ParamEQP6"));
    p.mouseWheelMove (mouseAt (handle), juce::MouseWheelDetails{ 0.0f, 0.1f, false, false, false });
    EXPECT_EQ (plain (id ("ParamEQP6")), q) << "the wheel leaves a bypassed band alone";

    // The mode still bypasses band 2. It is the contour circuit alone that makes the band take the
    // wheel again.
    set (id ("ContourEQV39"), 1.0f);
    EXPECT_TRUE (p.usesContourEQ());
    // The first number is the band and the second the field, both from 0. Band 1 field 2 is 3 * 1
    // + 2 + 1 = ParamEQP6, its Q, whereas band 4 has contour parameters of its own.
    EXPECT_EQ (p.bandParameterSuffix (4, 0), "ContourEQFrequencyV39");
    EXPECT_EQ (p.bandParameterSuffix (1, 2), "ParamEQP6");
    // The handle is looked up again because the curve design has changed since the earlier point
    // was taken.
    p.mouseWheelMove (mouseAt (p.eqBandPoint (1)), juce::MouseWheelDetails{ 0.0f, 0.1f, false, false, false });
    EXPECT_GT (plain (id ("ParamEQP6")), q) << "with the contour circuit every band takes the wheel";
}

TEST_F (FxPerformancePanelTest, TheEqualiserCurveSumsTheBandsThatAreOn)
{
    auto& p = panelOn (parametricEq);
    constexpr double rate = 48000.0;
    // Band 1 alone: +6 dB at 1 kHz; the other bands flat.
    for (int band = 0; band < 4; ++band)
    {
        // Each band takes three numbers in a row, so the gains are 2, 5, 8 and 11. The on switches
        // follow at 13 to 16.
        set (id ("ParamEQP" + juce::String (3 * band + 2)), 0.0f);
        set (id ("ParamEQP" + juce::String (13 + band)), 1.0f);
    }
    set (id ("ParamEQP1"), 1000.0f);
    set (id ("ParamEQP2"), 6.0f);
    set (id ("ParamEQP3"), 1.0f);
    EXPECT_NEAR (p.eqResponseDb (1000.0f, rate), 6.0f, 0.05f);
    EXPECT_NEAR (p.eqResponseDb (20.0f, rate), 0.0f, 0.1f) << "a peak leaves the far ends alone";

    // The Q of this band is not set: at its own centre frequency a peak reaches its full gain at
    // any width, so 6 + 6 = 12 dB holds.
    set (id ("ParamEQP4"), 1000.0f);
    set (id ("ParamEQP5"), 6.0f);
    EXPECT_NEAR (p.eqResponseDb (1000.0f, rate), 12.0f, 0.1f) << "two bands add";
    set (id ("ParamEQMode"), 2.0f);
    EXPECT_NEAR (p.eqResponseDb (1000.0f, rate), 6.0f, 0.05f) << "Bypass Band 2 leaves band 2 out";
    set (id ("ParamEQMode"), 0.0f);
    set (id ("ParamEQP16"), 0.0f);
    // Band 4 was flat, so switching it off changes nothing. Taking out band 1 leaves the 6 dB of
    // band 2, which is active again since the mode went back to 0.
    set (id ("ParamEQP13"), 0.0f);
    EXPECT_NEAR (p.eqResponseDb (1000.0f, rate), 6.0f, 0.05f) << "a band switched off drops out";

    // The contour design at scale 0 is flat whatever its bands hold.
    set (id ("ContourEQV39"), 1.0f);
    // Flat here cannot come from empty bands, because the earlier steps left gains in them.
    set (id ("ContourEQScaleV39"), 0.0f);
    for (const float hz : { 20.0f, 1000.0f, 15000.0f })
        EXPECT_NEAR (p.eqResponseDb (hz, rate), 0.0f, 0.01f) << hz;

    // The picture draws the bypassed band's handle dim: the two pictures differ.
    set (id ("ContourEQV39"), 0.0f);
    const auto all = p.createComponentSnapshot (p.getLocalBounds());
    set (id ("ParamEQMode"), 2.0f);
    const auto bypassed = p.createComponentSnapshot (p.getLocalBounds());
    const auto handle = p.eqBandPoint (1).toInt();
    EXPECT_NE (all.getPixelAt (handle.x, handle.y).toString(), bypassed.getPixelAt (handle.x, handle.y).toString());
}

TEST_F (FxPerformancePanelTest, TheReverbsFillTheSpaceVisualFromTheirControls)
{
    auto& space = panelOn (spaceReverb);
    set (id ("TankCircuitV42"), 0.0f);
    set (id ("SpaceMode"), 1.0f);
    // Damping falls with the logarithm of the frequency from 1 at 200 Hz to 0 at 18000 Hz, which
    // is 90 times as much. Anything lower counts as 200, so 100 Hz gives 1 too, and about 1897 Hz
    // lies halfway at 0.5.
    for (const auto& [hz, damping] : { std::pair{ 100.0f, 1.0f }, { 200.0f, 1.0f }, { 18000.0f, 0.0f } })
    {
        const auto* p = processor->getParameterTree().getParameter (id ("SpaceP3"));
        ASSERT_NE (p, nullptr);
        set (id ("SpaceP3"), hz);
        const float actual = plain (id ("SpaceP3")); // the control's own bounds may hold the value in
        const float expected =
            1.0f - juce::jlimit (0.0f, 1.0f, std::log (std::max (actual, 200.0f) / 200.0f) / std::log (90.0f));
        EXPECT_NEAR (space.spaceVisualState().damping, expected, 1e-4f) << hz;
        // The fixed number from the table holds only if the control accepted the frequency
        // unchanged; otherwise the formula check above stands alone.
        if (std::abs (actual - hz) < 0.5f)
            EXPECT_NEAR (space.spaceVisualState().damping, damping, 1e-4f) << hz;
    }
    auto s = space.spaceVisualState();
    EXPECT_FALSE (s.classic);
    EXPECT_EQ (s.mode, 1);
    const auto hall = space.createComponentSnapshot (space.getLocalBounds());

    set (id ("SpaceMode"), 6.0f);
    const auto shimmer = space.createComponentSnapshot (space.getLocalBounds());
    // Shimmer without the tank is the response graph's picture, not the visual's title row.
    const juce::Point<int> title (30, FxPerformancePanel::pictureTop + 20);
    EXPECT_NE (hall.getPixelAt (title.x, title.y), shimmer.getPixelAt (title.x, title.y));
    // Two different pictures can share a background colour at some spot, so three of the five
    // scattered points are enough.
    int differing = 0;
    for (const auto& at : { juce::Point<int> (100, 150), { 300, 200 }, { 700, 150 }, { 900, 250 }, { 40, 280 } })
        differing += hall.getPixelAt (at.x, at.y) != shimmer.getPixelAt (at.x, at.y) ? 1 : 0;
    EXPECT_GE (differing, 3);

    // The tank circuit draws the plate whatever the mode holds, from its own controls.
    set (id ("TankCircuitV42"), 1.0f);
    // Zero is the edge case for the tail: a decay time worked out from it has no finite answer
    // without a floor, and the state must report 0.1 s.
    set (id ("TankDecayV42"), 0.0f);
    s = space.spaceVisualState();
    EXPECT_EQ (s.mode, 2);
    EXPECT_FLOAT_EQ (s.decaySeconds, 0.1f) << "a tank decay below 0.01 % is the shortest tail";
    EXPECT_FLOAT_EQ (s.diffusion, 0.75f);
    const auto tankShimmer = space.createComponentSnapshot (space.getLocalBounds());
    set (id ("SpaceMode"), 0.0f);
    const auto tankRoom = space.createComponentSnapshot (space.getLocalBounds());
    EXPECT_TRUE (sameImage (tankShimmer, tankRoom));
    // Guards the equality above: the tank's picture must also differ from the one shimmer gave
    // without the tank, so the two did not match merely because the switch had no effect.
    EXPECT_FALSE (sameImage (tankRoom, shimmer));
}

TEST_F (FxPerformancePanelTest, TheResponseGraphKeepsToItsAreaAndMovesOnlyWithTheRecord)
{
    const auto palette = velmor::ui::themePalette (0);
    for (const int type : { pitchHarmony, granularGlitch, spectralFormant, 31 })
    {
        auto& p = panelOn (type);
        // Repaints with the same type and panel, so the record is the sole input that changes
        // between calls.
        const auto graph = [&] (const velmor::ui::FxLiveRecord& r)
        {
            return drawnOver ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                              { velmor::ui::drawFxResponseGraph (g, area, palette, type, p, r, 120.0); });
        };
        const velmor::ui::FxLiveRecord still;
        const auto rest = graph (still);
        EXPECT_EQ (changedOutside (rest), 0) << type;
        // The plot (16 in, below the title band) holds the ribbon's card and the grid.
        EXPECT_GE (changedInside (rest, { 56, 71, 188, 140 }), 188 * 140 - 16) << type;
        EXPECT_TRUE (sameImage (rest, graph (still))) << type;
        const auto moving = graph (playing (1.5f));
        EXPECT_EQ (changedOutside (moving), 0) << type;
        EXPECT_FALSE (sameImage (moving, rest)) << type;
        EXPECT_FALSE (sameImage (moving, graph (playing (3.0f)))) << type;
        // Frees the slot before the next type is added, so the rack holds one effect at a time.
        // The panel goes on showing the emptied slot until panelOn() replaces it.
        processor->removeFxSlot (slot);
    }
    // Too small a plot draws nothing.
    auto& p = panelOn (pitchHarmony);
    // The same call with the area cut to a height of 62, which leaves too little below the title
    // band. Nothing may appear, not even the card or the title.
    const auto tiny = drawnOver (
        [&] (juce::Graphics& g, juce::Rectangle<float> area)
        { velmor::ui::drawFxResponseGraph (g, area.withHeight (62.0f), palette, pitchHarmony, p, playing (1.0f), 120.0); });
    EXPECT_EQ (changedInside (tiny, { 0, 0, pictureSize, pictureSize }), 0);
}

TEST_F (FxPerformancePanelTest, TheResponseGraphNamesTheSlotsModeHeldToTheCatalogue)
{
    auto& pitch = panelOn (pitchHarmony);
    const auto& info = velmor::getFxTypeInfo (pitchHarmony);
    const auto mode = id (juce::String (info.key) + "Mode");
    set (mode, 1.0f);
    EXPECT_EQ (velmor::ui::fxResponseGraphVariant (pitchHarmony, pitch), 1);
    // The last mode is modeCount - 1, as modes count from 0. Reading the count from the catalogue
    // keeps the check right when modes are added.
    set (mode, (float) info.modeCount - 1.0f);
    EXPECT_EQ (velmor::ui::fxResponseGraphVariant (pitchHarmony, pitch), info.modeCount - 1);
    EXPECT_EQ (velmor::ui::fxResponseGraphVariant (0, pitch), 0) << "below type 14 there is no mode";

    // This replaces the panel that pitch refers to, so pitch must not be used from here on.
    auto& echo = panelOn (15);
    // The echo's variants do not map one to one: 0 stays 0, while 1 and 2 are shown as entries 8
    // and 9.
    for (const auto& [variant, shown] : { std::pair{ 0.0f, 0 }, { 1.0f, 8 }, { 2.0f, 9 } })
    {
        if (auto* v = processor->getParameterTree().getParameter (id ("EchoVariant")))
        {
            v->setValueNotifyingHost (v->convertTo0to1 (variant));
            // The parameter may round or limit the request, so the mapping is checked only where
            // the value read back is the one asked for.
            if (std::abs (plain (id ("EchoVariant")) - variant) < 0.01f)
                EXPECT_EQ (velmor::ui::fxResponseGraphVariant (15, echo), shown) << variant;
        }
    }
}

TEST_F (FxPerformancePanelTest, ACircuitPickAndABandDragAreOneUndoStepEach)
{
    auto& p = panelOn (spaceReverb);
    auto& undo = processor->getUndoManager();
    // Item 4 changes the mode along with the switches, so the mode before the pick is needed to
    // show that the undo covers both.
    const float mode = plain (id ("SpaceMode"));
    p.comboBox (Control::circuit).setSelectedId (4, juce::sendNotificationSync);
    ASSERT_EQ (plain (id ("ShimmerWidthLawV224")), 1.0f);
    EXPECT_EQ (undo.getUndoDescription(), "Change FX circuit");
    undo.undo();
    EXPECT_EQ (plain (id ("ShimmerWidthLawV224")), 0.0f);
    EXPECT_EQ (plain (id ("SpaceMode")), mode) << "one undo takes every switch of the pick back";

    panel.reset();
    auto& eq = panelOn (parametricEq);
    const float hz = plain (id ("ParamEQP1")), db = plain (id ("ParamEQP2"));
    const auto handle = eq.eqBandPoint (0);
    eq.mouseDown (mouseAt (handle));
    ASSERT_EQ (eq.getDraggedBand(), 0);
    // Several moves in one drag, each writing frequency and gain. Were they separate steps, a
    // single undo would go back only to the position at 500.
    for (const float x : { 300.0f, 500.0f, 700.0f })
        eq.mouseDrag (mouseAt ({ x, 60.0f }, true));
    eq.mouseUp (mouseAt ({ 700.0f, 60.0f }));
    // Without a real change the undo check below would pass even if the drag had written nothing.
    ASSERT_NE (plain (id ("ParamEQP1")), hz);
    EXPECT_EQ (undo.getUndoDescription(), "Edit EQ band");
    undo.undo();
    // Near and not equal, because the value passes through the 0..1 form and back on its way.
    EXPECT_NEAR (plain (id ("ParamEQP1")), hz, hz * 0.001f) << "the whole drag goes back at once";
    EXPECT_NEAR (plain (id ("ParamEQP2")), db, 0.01f);
}

TEST_F (FxPerformancePanelTest, PresetsMenuAnswersApplyStartingPointsRacksAndFiles)
{
    velmor::test::tolerateXErrorsOnce(); // the failure message opens a window
    auto& p = panelOn (spaceReverb);
    // The id is 1000 + 32 * type + entry, here 1000 + 448 + 3 = 1451. That leaves each type 32
    // entries before it would run into the next.
    p.handlePresetChoice (1000 + 32 * spaceReverb + 3);
    EXPECT_EQ ((int) plain (id ("SpaceMode")), 3) << "a starting point of the slot's own type";

    // The file is deleted when this object goes out of scope, so the test leaves nothing on disk.
    const juce::TemporaryFile effectFile (".vmfx");
    const auto preset = processor->createFxPreset (slot, false);
    // The first flag picks saving over loading and the second a rack over a single effect. The
    // last load below uses false for both, to read an effect back.
    ASSERT_TRUE (p.completePresetFile (true, false, slot, preset, effectFile.getFile()));
    const auto written = effectFile.getFile().loadFileAsString();
    EXPECT_TRUE (written.startsWith ("<?xml"));
    EXPECT_TRUE (written.contains ("\r\n")) << "preset files keep CR LF line ends";

    // Moves away from the saved mode 3, so that a load that goes through shows as a 3 and a
    // refused one leaves the 5.
    set (id ("SpaceMode"), 5.0f);
    EXPECT_FALSE (p.completePresetFile (false, true, slot, {}, effectFile.getFile()))
        << "an effect file chosen with Load rack is refused";
    EXPECT_EQ ((int) plain (id ("SpaceMode")), 5) << "and changes nothing";
    EXPECT_TRUE (p.completePresetFile (false, false, slot, {}, effectFile.getFile()));
    EXPECT_EQ ((int) plain (id ("SpaceMode")), 3);

    const int before = processor->countActiveFxSlots();
    p.handlePresetChoice (0);
    p.handlePresetChoice (5);
    EXPECT_EQ (processor->countActiveFxSlots(), before) << "dismissed and unknown items do nothing";
    p.handlePresetChoice (20);
    EXPECT_GT (processor->countActiveFxSlots(), 0) << "Ambient Send fills the rack";
    // The message of the refused load appears only once the loop has run, so it is counted after
    // this.
    turnLoop();
    EXPECT_GE (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1)
        << "the refused load showed its message";
    // Closes the message before the fixture is torn down; the turn of the loop lets the cancelled
    // window finish.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    turnLoop();
}

class FxPerformancePageTest : public FxPerformancePanelTest
{
protected:
    // Dereferences without a check, so the editor must have its FX page controls by the time this
    // is called.
    velmor::ui::FxPageControls& controls (VelmoraAudioProcessorEditor& e) { return *e.getFxPageControls(); }
    /** The editor in a window on the FX page with one effect of the type, its panel showing. */
    FxPerformancePanel& showOnDesktop (int type)
    {
        // A real window is needed because isShowing() is true only for a component whose parents
        // are all visible up to a window on the desktop. The tests that feed the live record
        // assert it.
        auto& e = openEditorOnDesktop();
        e.showPage (fxPage);
        // The same numbering as in the presets menu: 1000 + 32 * type, with entry 0.
        e.applyFxAddEffectResult (1000 + 32 * type, false);
        e.refreshFxRackPage();
        e.resized();
        turnLoop();
        auto& shown = *controls (e).performance;
        EXPECT_TRUE (shown.isShowing());
        return shown;
    }
    // Casting to a reference throws if the editor is of another type, so a mismatch ends the test
    // here and not through a null pointer.
    VelmoraAudioProcessorEditor& shownEditor() { return dynamic_cast<VelmoraAudioProcessorEditor&> (*editor); }
};

TEST_F (FxPerformancePageTest, ThePanelFollowsTheSelectedSlotBelowTheEffectEditor)
{
    auto& e = openEditor();
    e.showPage (fxPage);
    auto& c = controls (e);
    ASSERT_NE (c.performance, nullptr);
    EXPECT_FALSE (c.performance->isVisible()) << "an empty rack has no performance view";

    e.applyFxAddEffectResult (1000 + 32 * spaceReverb, false);
    e.applyFxAddEffectResult (1000 + 32 * parametricEq, false);
    // Selects explicitly, since two effects were just added and the checks below are about slot 0.
    e.selectFxSlot (0);
    e.refreshFxRackPage();
    e.resized();
    ASSERT_TRUE (c.performance->isVisible());
    EXPECT_EQ (c.performance->getSlot(), 0);
    EXPECT_EQ (c.performance->getShownType(), spaceReverb);
    const auto bounds = c.performance->getBounds();
    EXPECT_EQ (bounds.getX(), 509);
    EXPECT_EQ (bounds.getWidth(), 1047);
    // The top is only bounded, while the bottom is fixed at 813. The panel is therefore at most
    // 263 high on the page, less than the 300 the tests above give it.
    EXPECT_GE (bounds.getY(), 550);
    EXPECT_EQ (bounds.getBottom(), 813);

    e.selectFxSlot (1);
    e.refreshFxRackPage();
    EXPECT_EQ (c.performance->getSlot(), 1);
    EXPECT_EQ (c.performance->getShownType(), parametricEq);
    EXPECT_FALSE (c.performance->control (Control::hold).isVisible());
}

TEST_F (FxPerformancePageTest, ACircuitPickedInTheWindowRebuildsTheSlotEditor)
{
    auto& panel = showOnDesktop (spaceReverb);
    auto& e = shownEditor();
    auto& c = controls (e);

    // MATCH clicked through the window's peer.
    auto& match = panel.button (Control::match);
    // The event is sent through the editor's window, so the button's centre is turned into the
    // editor's coordinates first.
    const auto at = e.getLocalPoint (&match, match.getLocalBounds().getCentre()).toFloat();
    // Three events make one click: a move without buttons, a press, and a release. The first puts
    // the pointer over the button before it is pressed.
    for (const auto buttons :
         { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        velmor::test::sendMouseThroughPeer (e, at, buttons);
        juce::Thread::sleep (10);
    }
    turnLoop();
    EXPECT_EQ (plain ("fxLevelMatch"), 1.0f);

    // Copied before the pick, because the member itself changes when the slot editor is rebuilt.
    const auto before = c.layoutKey;
    panel.comboBox (Control::circuit).setSelectedId (2, juce::sendNotificationSync);
    turnLoop();
    // Names slot 0 directly. The effect came in through the editor and not through panelOn(), so
    // id() has no valid slot to work with.
    EXPECT_EQ (plain (velmor::fxSlotId (0, "TankCircuitV42")), 1.0f);
    EXPECT_NE (c.layoutKey, before) << "the tank circuit gets its own slot editor layout";
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "fx-rack", "performance");
}
TEST_F (FxPerformancePageTest, TheLiveRecordFollowsTheSlotsLevelsWhileVisualFeedbackIsOn)
{
    auto& p = showOnDesktop (parametricEq);
    ASSERT_TRUE (p.isShowing());
    const int s = p.getSlot();
    // A reference to the panel's own record, so each check below sees the latest update without
    // fetching it again.
    const auto& live = p.getLiveRecord();
    // The editor's own ticks feed the record too; start from a rested one.
    p.updateLiveRecord (s, -72.0f, -72.0f, true, 0, 1.0);

    // The levels, the visual level of 2 and the time would all alter the record, so the 0 that
    // remains shows that the slot is compared first.
    p.updateLiveRecord (s + 1, -10.0f, -10.0f, true, 2, 1000.0);
    EXPECT_EQ (live.visualLevel, 0) << "another slot's levels change nothing";

    p.updateLiveRecord (s, -10.0f, -20.0f, true, 2, 1000.0);
    EXPECT_EQ (live.visualLevel, 2);
    EXPECT_EQ (live.sinceTransientSeconds, 0.0f) << "a jump from silence is a transient";
    EXPECT_FLOAT_EQ (live.transientFlash, 1.0f);
    EXPECT_FLOAT_EQ (live.mix, 1.0f);
    double now = 1000.0;
    // Fifty steps of 20 ms make one second. The clock is given in milliseconds and the record
    // counts in seconds.
    for (int tick = 0; tick < 50; ++tick)
        p.updateLiveRecord (s, -10.0f, -20.0f, true, 2, now += 20.0);
    // The 0.001 is the step counted for the very first update, which had no earlier tick to
    // measure from.
    EXPECT_NEAR (live.timeSeconds, 0.001f + 50 * 0.02f, 1e-3f);
    // Meters map from -62 dB at 0 to 0 dB at 1, so -10 dB is 52 / 62, about 0.84, and -20 dB is 42
    // / 62, about 0.68. One second is long enough for the smoothing to come that close.
    EXPECT_NEAR (live.inputLevel, 52.0f / 62.0f, 0.01f) << "the followers settle on the meters";
    EXPECT_NEAR (live.outputLevel, 42.0f / 62.0f, 0.02f);
    EXPECT_NEAR (live.sinceTransientSeconds, 50 * 0.02f, 1e-3f) << "a steady level is no new transient";

    // The glow follows the energy; at visual quality 0 the picture rests whatever the record holds.
    const auto glowing = p.createComponentSnapshot (p.getLocalBounds());
    // Only the quality setting changes between the two pictures. The record is not updated, so the
    // missing glow comes from the setting.
    processor->setUiVisualQuality (0);
    const auto still = p.createComponentSnapshot (p.getLocalBounds());
    processor->setUiVisualQuality (2);
    const auto handle = p.eqBandPoint (0).toInt() + juce::Point<int> (9, 0); // inside the glow, beside the dot
    EXPECT_NE (glowing.getPixelAt (handle.x, handle.y).toString(), still.getPixelAt (handle.x, handle.y).toString());

    // A jump of 1000 ms is no normal tick. The time falls from about 1 s back to 0.07 s, so the
    // gap is neither added to the old time nor counted in full.
    p.updateLiveRecord (s, -10.0f, -20.0f, true, 2, now += 1000.0);
    EXPECT_NEAR (live.timeSeconds, 0.07f, 1e-4f) << "after a gap the record starts afresh with the longest step";

    processor->getParameterTree().getParameter (velmor::fxSlotId (s, "Enabled"))->setValueNotifyingHost (0.0f);
    // The tick is an ordinary 20 ms after the last one, so the reset below comes from the switched
    // off slot and not from another gap.
    p.updateLiveRecord (s, -10.0f, -20.0f, true, 2, now += 20.0);
    EXPECT_EQ (live.visualLevel, 0) << "a bypassed slot's picture rests";
    EXPECT_EQ (live.timeSeconds, 0.0f);
    // The same 12 seconds as in a newly made record, so no flash or spark from before the bypass
    // carries over.
    EXPECT_EQ (live.sinceTransientSeconds, 12.0f);
}
TEST_F (FxPerformancePageTest, TheSpaceVisualMovesWithTheRecordAndRestsAtVisualQualityZero)
{
    auto& p = showOnDesktop (spaceReverb);
    ASSERT_TRUE (p.isShowing());
    const int s = p.getSlot();
    // With the tank on, the picture would ignore the mode set below, so the tank is switched off
    // first.
    processor->getParameterTree().getParameter (velmor::fxSlotId (s, "TankCircuitV42"))->setValueNotifyingHost (0.0f);
    auto* mode = processor->getParameterTree().getParameter (velmor::fxSlotId (s, "SpaceMode"));
    mode->setValueNotifyingHost (mode->convertTo0to1 (2.0f)); // the plates move most
    processor->setUiVisualQuality (2);
    double now = 1000.0;
    // Keeps now by reference, so the clock runs on across calls. Steps of 20 ms stay below the gap
    // that would start the record afresh.
    const auto advance = [&] (int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick)
            p.updateLiveRecord (s, -10.0f, -14.0f, true, 2, now += 20.0);
    };
    // Starts from silence, so the first tick of the loop rises to -10 dB.
    p.updateLiveRecord (s, -72.0f, -72.0f, true, 2, now);
    advance (20);
    const auto first = p.createComponentSnapshot (p.getLocalBounds());
    advance (40);
    const auto second = p.createComponentSnapshot (p.getLocalBounds());
    EXPECT_FALSE (sameImage (first, second)) << "the picture moves while the slot plays";

    processor->setUiVisualQuality (0);
    const auto stillFirst = p.createComponentSnapshot (p.getLocalBounds());
    advance (40);
    // Another 40 ticks lie between the two still pictures, 0.8 s that would have moved them at
    // quality 2.
    const auto stillSecond = p.createComponentSnapshot (p.getLocalBounds());
    processor->setUiVisualQuality (2);
    // The loops add up to 100 ticks, about 2 s. The visual level passed to updateLiveRecord()
    // stays 2 throughout, so the quality setting alone holds the picture.
    EXPECT_GT (p.getLiveRecord().timeSeconds, 1.0f) << "the record runs on; only the picture rests";
    EXPECT_TRUE (sameImage (stillFirst, stillSecond)) << "at visual quality 0 the picture holds still";
    EXPECT_FALSE (sameImage (stillSecond, second));
}
} // namespace
