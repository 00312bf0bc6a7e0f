// The module visuals in the real editor on the desktop, as a user meets them:
// dragging OSC A's warp amount and UNISON CURVE through the window's peer
// changes the ink of the phase-shape and unison pictures within one timer
// tick, and the warp is heard. Keeps screenshots of the pages with visuals
// and of the signal-flow and FX chain pictures alone.

#include "../EditorTestSupport.h"
#include "../PixelProbes.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int characterPage = 6;

// Each turn runs the JUCE message loop for about 10 ms, so queued window messages and async
// callbacks get delivered while the test itself occupies the message thread.
void turnMessageLoop (int times)
{
    for (int i = 0; i < times; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** A vertical drag of the mouse through the window's peer, in steps. */
void dragThroughPeer (juce::Component& window, juce::Point<float> from, float upwards)
{
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    // The pointer arrives with no button held before the press at the same spot, so the press is a
    // separate change of button state.
    velmor::test::sendMouseThroughPeer (window, from, {});
    velmor::test::sendMouseThroughPeer (window, from, held);
    constexpr int steps = 12;
    // Moves are spread over twelve events: for 150 pixels each is 12.5 apart, and the last (i =
    // 12) already stands at the full distance. The minus is there because y grows downwards.
    for (int i = 1; i <= steps; ++i)
        velmor::test::sendMouseThroughPeer (window, from.translated (0.0f, -upwards * (float) i / steps), held);
    // The release happens where the last move ended, so it adds no travel of its own.
    velmor::test::sendMouseThroughPeer (window, from.translated (0.0f, -upwards), {});
}

// Scale 1 gives one image pixel per component pixel, so pixel counts do not depend on the
// display's scaling.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Counts pixels that differ at all, with no tolerance. Images of different size count as wholly
// different, which also keeps the loops from reading outside the smaller one.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

class ModuleVisualsWindowTest : public velmor::test::EditorFixture
{
protected:
    // Pending messages are delivered while the editor still exists. The editor then closes before
    // the processor it shows releases its resources, and the base class finishes last.
    void TearDown() override
    {
        turnMessageLoop (2);
        closeEditor();
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    // Takes the value in the parameter's own units and normalises it for the host call. An unknown
    // id fails the test, but the assertion leaves this helper alone, and the calling test body
    // carries on.
    void setPlain (const char* id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // The id must exist, because the pointer is used unchecked. The ids read here were set through
    // setPlain earlier in the same test.
    float plain (const char* id) const
    {
        auto* p = processor->getParameterTree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // The lengths used below are whole numbers of blocks: 4096 samples are 16 blocks of 256, and
    // 16384 are 64.
    std::vector<float> render (int numSamples) { return velmor::test::renderMono (*processor, midi, numSamples, blockSize); }

    /** Drags a knob up by 150 pixels through the peer and checks that the visual's
        picture changes on the very next timer tick. */
    void expectDragChangesVisualInOneTick (VelmoraAudioProcessorEditor& e, juce::Component& knob, VelmoraModuleVisual& visual, const char* parameter)
    {
        // This tick absorbs earlier changes, so the picture and fingerprint taken next form a
        // settled baseline. Calling it by hand also keeps the number of ticks under the test's
        // control.
        e.timerCallback();
        const auto before = snapshotOf (visual);
        const auto fingerprint = visual.stateFingerprint;
        const float valueBefore = plain (parameter);
        // The knob's centre is converted to editor coordinates, because the events enter at the
        // window and not at the knob.
        dragThroughPeer (e, e.getLocalArea (&knob, knob.getLocalBounds()).getCentre().toFloat(), 150.0f);
        // Without real movement of the parameter, the checks on the picture below would prove
        // nothing.
        ASSERT_GT (plain (parameter), valueBefore + 10.0f) << parameter << " moved by the drag";
        // An unchanged fingerprint here ties the later change to the single tick that follows, not
        // to the drag itself.
        EXPECT_EQ (visual.stateFingerprint, fingerprint) << "nothing refreshes the visual before the tick";
        e.timerCallback();
        EXPECT_NE (visual.stateFingerprint, fingerprint) << "one tick takes the change";
        EXPECT_GT (differingPixels (before, snapshotOf (visual)), 50) << visual.getComponentID();
    }

    juce::MidiBuffer midi;
};

// Sound settings are made first, then the processor is prepared and the editor opened. The
// unwarped sound is rendered before the warp drag and the folded one after it, so the drag is what
// separates the two recordings.
TEST_F (ModuleVisualsWindowTest, WarpAndUnisonDragsRedrawTheirPicturesAndTheWarpIsHeard)
{
    // The other sources are turned off, and the sub's gain is set to 0 below, so the spectrum
    // compared later is that of oscillator 1.
    for (const auto* id : { "osc2Enabled", "osc3Enabled", "osc4Enabled", "noiseEnabled" })
        setPlain (id, 0.0f);
    setPlain ("osc1Enabled", 1.0f);
    setPlain ("osc1WarpMode", 5.0f); // Fold
    setPlain ("osc1WarpAmount", 0.0f);
    setPlain ("subGain", 0.0f);
    // A wide open cutoff lets through the highs that the energy comparison measures.
    setPlain ("filterCutoffHz", 20000.0f);
    // Four voices are needed for the curve to show: it moves inner voices and leaves the outermost
    // ones in place, so two voices would give the same picture at any curve.
    setPlain ("unisonVoices", 4.0f);
    setPlain ("stereoSpread", 100.0f);
    setPlain ("detuneCents", 40.0f);
    setPlain ("unisonCurve", 0.0f);
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    auto& e = openEditorOnDesktop();
    e.showPage (characterPage);
    e.setToneView (0);
    turnMessageLoop (3);
    auto* shape = findAs<VelmoraModuleVisual> ("detail.visual.3.0");
    auto* unison = findAs<VelmoraModuleVisual> ("detail.visual.4.0");
    auto* warpKnob = findAs<juce::Slider> ("tone.warp.amount.0");
    auto* curveKnob = velmor::test::findByTitle<juce::Slider> (*e.getPageComponent (characterPage), "UNISON CURVE");
    ASSERT_NE (shape, nullptr);
    ASSERT_NE (unison, nullptr);
    ASSERT_NE (warpKnob, nullptr);
    ASSERT_NE (curveKnob, nullptr);
    // isShowing also requires the parents to be visible, which a component's own visible flag does
    // not tell.
    ASSERT_TRUE (shape->isShowing());
    ASSERT_TRUE (unison->isShowing());

    // Note 57 is 220 Hz, so its partials above 3 kHz start at the 14th (3080 Hz). Energy up there
    // is a good measure of what folding adds.
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    // The first 4096 samples, about 85 ms, are thrown away to keep the note's onset out of the
    // baseline.
    render (4096);
    const auto plainWave = render (16384);

    expectDragChangesVisualInOneTick (e, *warpKnob, *shape, "osc1WarpAmount");
    render (4096); // the warp amount settles
    // The length must match the baseline's, since the two energies are compared directly.
    const auto folded = render (16384);
    const auto before = velmor::test::energyAbove3k (plainWave, sampleRate);
    const auto after = velmor::test::energyAbove3k (folded, sampleRate);
    // The floor of 1.0e-12 keeps the division finite should the plain wave have no energy above 3
    // kHz.
    EXPECT_GT (velmor::test::decibels (after / juce::jmax (before, 1.0e-12)), 6.0)
        << "the fold adds highs: before " << before << " after " << after;

    expectDragChangesVisualInOneTick (e, *curveKnob, *unison, "unisonCurve");

    e.timerCallback();
    velmor::test::keepArtefact (snapshotOf (e), "module-visuals", "character");
}

TEST_F (ModuleVisualsWindowTest, PagesWithVisualsAreKeptAsScreenshots)
{
    auto& e = openEditorOnDesktop();
    auto& state = processor->getParameterTree().state;
    // The layout is redone before the tick, so the visuals refresh at their final size, and the
    // message loop turns before the picture is taken.
    const auto keepPage = [&] (int page, const juce::String& name)
    {
        e.showPage (page);
        e.resized();
        e.timerCallback();
        turnMessageLoop (2);
        velmor::test::keepArtefact (snapshotOf (e), "module-visuals", name);
    };
    keepPage (3, "modulation-lfo-1-4");
    for (int slot : { 10, 11, 12, 13 })
        EXPECT_TRUE (e.getModuleVisual (slot)->isVisible());
    EXPECT_FALSE (e.getModuleVisual (20)->isVisible());
    // The page property counts from 0, so 1 selects LFOs 5 to 8. Slots 10 to 13 then give way to
    // 20 to 23, and one slot of the hidden group is checked on either page.
    state.setProperty ("uiLfoPage", 1, nullptr);
    keepPage (3, "modulation-lfo-5-8");
    EXPECT_FALSE (e.getModuleVisual (10)->isVisible());
    for (int slot : { 20, 21, 22, 23 })
        EXPECT_TRUE (e.getModuleVisual (slot)->isVisible());
    keepPage (8, "performance");
    keepPage (9, "arp-seq");
    // These steps are written out instead of using keepPage because the tone view has to be chosen
    // between showing the page and laying it out.
    e.showPage (6);
    e.setToneView (0);
    e.resized();
    e.timerCallback();
    turnMessageLoop (2);
    velmor::test::keepArtefact (snapshotOf (e), "module-visuals", "character");
    for (int slot = 3; slot <= 7; ++slot)
        EXPECT_TRUE (e.getModuleVisual (slot)->isVisible()) << "tone view 0 shows the warp and unison pictures";
}

// The visuals are built without an editor or parent here, so each needs its look and feel and size
// set by hand before it can be drawn.
TEST_F (ModuleVisualsWindowTest, SignalFlowAndFxChainPicturesAlone)
{
    VelmoraLookAndFeel lookAndFeel;
    const auto keep = [&] (int kind, int w, int h, const juce::String& name)
    {
        VelmoraModuleVisual visual (*processor, kind, 0);
        visual.setLookAndFeel (&lookAndFeel);
        visual.setSize (w, h);
        velmor::test::keepArtefact (snapshotOf (visual), "module-visuals", name);
        // The look and feel is detached before the visual goes out of scope. It is declared
        // outside the lambda and so outlives the visuals that borrow it.
        visual.setLookAndFeel (nullptr);
    };
    // A negative result means the effect was not added. The chain needs at least two effects for
    // the branch change further down.
    for (const int type : { 36, 12, 44 })
        ASSERT_GE (processor->addFxEffect (type, 0), 0);
    setPlain ("filterRouting", 1.0f);
    // The heights 640 and 120 lie on either side of the limit for the full layout, which starts
    // above 350.
    keep (2, 1050, 640, "signal-flow-full-linear");
    keep (2, 1050, 120, "signal-flow-compact");
    keep (10, 930, 270, "fx-chain-linear");
    processor->setFxRoutingMode (1);
    // Parallel routing alone does not fill the second branch, so the effect at chain position 1 is
    // moved there first.
    processor->setFxSlotBranch (processor->getActiveFxSlotAt (1), 1);
    keep (2, 1050, 640, "signal-flow-full-parallel");
    keep (10, 930, 270, "fx-chain-parallel");
}
} // namespace
