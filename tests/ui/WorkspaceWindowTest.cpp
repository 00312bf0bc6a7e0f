// The direct workspaces in a real window, as a user meets them: the page
// buttons clicked through the window's peer open FILTERS, SOURCE SETUP and
// VOICE / KEYBOARD and return home; the keyboard group and QUALITY move with
// them; a key clicked on the VOICE page's keyboard sounds at its pitch in the
// audio rendered through processBlock; and keys typed through the peer into the
// save form's name arrive trimmed.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/modulation/VelmoraLatchKeyboard.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int clickedNote = 57; // A3, 220 Hz

// One turn is 10 ms of message dispatching, so three turns give about 30 ms in which posted
// messages and timers can run. Without it the test would look at the window before asynchronous
// work had landed.
void turnMessageLoop (int times)
{
    for (int i = 0; i < times; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

class WorkspaceWindowTest : public velmor::test::EditorFixture
{
protected:
    // The editor goes first, while the processor it displays is still prepared. The base fixture's
    // own teardown comes last.
    void TearDown() override
    {
        closeEditor();
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    // The mouse helper is given positions relative to the editor, so a nested control's bounds are
    // mapped up to the editor before the centre is taken.
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    // The first event moves the pointer there with no button held and the second puts the left
    // button down, so the press begins on a component the pointer is already over.
    void press (juce::Point<float> at)
    {
        velmor::test::sendMouseThroughPeer (*editor, at, {});
        velmor::test::sendMouseThroughPeer (*editor, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }
    void release (juce::Point<float> at) { velmor::test::sendMouseThroughPeer (*editor, at, {}); }
    // The centre is worked out once, before the press. Press and release therefore land on the
    // same spot even if the click moves the control to another page.
    void click (juce::Component& c)
    {
        const auto at = centreOf (c);
        press (at);
        release (at);
        turnMessageLoop (2);
    }
    // A fatal assertion in a helper leaves only the helper, and the test goes on. That is why a
    // page check or another assertion follows the navigation clicks in the test body. isShowing
    // also demands that the parents are visible, so a control on a hidden page is refused.
    void clickId (const char* id)
    {
        auto* c = findById (id);
        ASSERT_NE (c, nullptr) << id;
        ASSERT_TRUE (c->isShowing()) << id;
        click (*c);
    }
    void keep (const char* name)
    {
        velmor::test::keepArtefact (editor->createComponentSnapshot (editor->getLocalBounds()), "workspaces", name);
    }

    // The test adds no events to the shared midi buffer, so a note heard in the output has to come
    // from the on-screen keyboard.
    std::vector<float> render (int numSamples) { return velmor::test::renderMono (*processor, midi, numSamples, blockSize); }

    juce::MidiBuffer midi;
};

TEST_F (WorkspaceWindowTest, PagesKeyboardAndSaveFormThroughTheWindow)
{
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    auto& e = openEditorOnDesktop();
    turnMessageLoop (3);
    auto* synth = e.getPageComponent (2);
    // These pointers are looked up once, while the group sits on the SYNTH page, and then kept.
    // The later parent checks thus prove that the same components are moved between pages, not
    // that similar ones exist there.
    auto* keyboard = dynamic_cast<VelmoraLatchKeyboard*> (synth->findChildWithID ("synth.keyboard"));
    auto* latch = synth->findChildWithID ("synth.keyboard.latch");
    ASSERT_TRUE (keyboard != nullptr && latch != nullptr);
    auto* quality = e.getPageComponent (13)->findChildWithID ("routing.engineQuality");
    ASSERT_NE (quality, nullptr);

    clickId ("nav.detail.11");
    ASSERT_EQ (e.getCurrentPage(), 11) << "FILTERS";
    EXPECT_EQ (keyboard->getParentComponent(), e.getPageComponent (11));
    // FILTERS takes the keyboard over as a child but keeps it hidden, so parent and visibility are
    // checked separately.
    EXPECT_FALSE (keyboard->isVisible());
    ASSERT_TRUE (findById ("filter.oscRoute.1") != nullptr && findById ("filter.oscRoute.1")->isShowing());
    keep ("filters");

    clickId ("nav.detail.6");
    clickId ("source.view.layers");
    ASSERT_EQ (e.getCurrentPage(), 12) << "SOURCE SETUP, layers view";
    EXPECT_EQ (quality->getParentComponent(), e.getPageComponent (12));
    EXPECT_TRUE (quality->isShowing()) << "QUALITY shares the layers view";
    // The x position tells the two layouts apart: 1302 in the layers view, 270 once QUALITY is
    // back on its own page.
    EXPECT_EQ (quality->getX(), 1302);
    EXPECT_FALSE (keyboard->isVisible());
    keep ("source-setup-layers");

    clickId ("nav.detail.8");
    clickId ("perform.view.voice");
    ASSERT_EQ (e.getCurrentPage(), 13) << "VOICE / KEYBOARD";
    EXPECT_EQ (keyboard->getParentComponent(), e.getPageComponent (13));
    ASSERT_TRUE (keyboard->isShowing());
    EXPECT_TRUE (latch->isShowing());
    EXPECT_EQ (quality->getParentComponent(), e.getPageComponent (13));
    EXPECT_TRUE (quality->isShowing());
    keep ("voice");

    // A key of the VOICE page's keyboard, pressed through the peer, sounds at its pitch.
    const auto keyArea = keyboard->getRectangleForKey (clickedNote);
    ASSERT_TRUE (keyboard->getLocalBounds().toFloat().intersects (keyArea)) << "A3 is on the keyboard";
    // The point lies 6 pixels above the key's lower edge. A3 is a white key, and the black keys
    // beside it cover only its upper part, so a press this low cannot hit a neighbour.
    const auto keyCentre = editor->getLocalPoint (keyboard, keyArea.getCentre().withY (keyArea.getBottom() - 6.0f));
    render (blockSize);
    press (keyCentre);
    turnMessageLoop (1);
    // The mask 0xffff covers all 16 MIDI channels, so the check doesn't depend on the channel the
    // keyboard plays on.
    ASSERT_TRUE (processor->getKeyboardState().isNoteOnForChannels (0xffff, clickedNote));
    render (8192); // the attack
    const auto held = render (8192);
    ASSERT_GT (velmor::test::rms (held), 1.0e-3) << "the key is heard";
    // For note 57 the exponent is (57 - 69) / 12 = -1, which gives 220 Hz. The search runs from
    // 176 to 264 Hz, and the 1 % tolerance is 2.2 Hz, while the neighbouring semitones lie more
    // than 12 Hz away.
    const double expectedHz = 440.0 * std::pow (2.0, (clickedNote - 69) / 12.0);
    EXPECT_NEAR (velmor::test::strongestHz (held, sampleRate, 0.8 * expectedHz, 1.2 * expectedHz, 0.5),
                 expectedHz,
                 0.01 * expectedHz);
    release (keyCentre);
    turnMessageLoop (1);
    EXPECT_FALSE (processor->getKeyboardState().isNoteOnForChannels (0xffff, clickedNote));

    clickId ("nav.detail.0");
    ASSERT_EQ (e.getCurrentPage(), 0) << "HOME";
    EXPECT_EQ (keyboard->getParentComponent(), synth) << "the keyboard group is back on the SYNTH page";
    // isVisible reads only the component's own flag. isShowing would also depend on the SYNTH
    // page, which is not the current page here.
    EXPECT_TRUE (keyboard->isVisible());
    EXPECT_TRUE (latch->isVisible());
    EXPECT_EQ (quality->getParentComponent(), e.getPageComponent (13)) << "QUALITY is at home in VOICE";
    EXPECT_EQ (quality->getX(), 270);

    // Keys typed through the peer into the save form's name.
    clickId ("preset.save");
    auto* name = findAs<juce::TextEditor> ("preset.save.name");
    ASSERT_NE (name, nullptr);
    ASSERT_TRUE (name->isShowing()) << "SAVE opens the form";
    click (*name);
    // Selecting the present text makes the first typed key replace it, so the comparison below
    // holds whatever name the form opened with.
    name->selectAll();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    for (const auto ch : juce::String ("  Night  Pad   "))
        peer->handleKeyPress (juce::KeyPress (ch == ' ' ? juce::KeyPress::spaceKey : (int) ch, {}, ch));
    turnMessageLoop (2);
    ASSERT_EQ (name->getText(), "  Night  Pad   ") << "the keys reach the name field";
    VelmoraPresetManager::PresetEntry entry;
    e.readSavePresetForm (entry);
    // The field keeps the two leading and three trailing spaces. Reading the form drops those but
    // leaves the double space between the words.
    EXPECT_EQ (entry.name, "Night  Pad");
    keep ("save-form");
}
} // namespace
