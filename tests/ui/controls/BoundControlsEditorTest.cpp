// The bound controls in the real editor, in a window on the virtual display with
// a held note rendering: the header's MASTER dial dragged through the window's
// peer lowers the output by the dB its readout shows, a value typed into its
// readout is one gesture, and a panel opened from a SYNTH knob lives inside the
// editor as a modal call-out that quick-modulation controls reach through.
// Screenshots are kept.

#include "../EditorTestSupport.h"
#include "../PixelProbes.h"

#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/controls/ValueFormatting.h"
#include "ui/shell/controls/VelmoraDial.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int synthPage = 2;
constexpr int heldNote = 45;
// At 48 kHz this is about 171 ms, the stretch of sound whose level is measured.
constexpr int analysisLength = 8192;
constexpr const char* artefacts = "bound-controls";
// A call-out ignores dismissal clicks in its first 200 ms.
constexpr int calloutSettleMs = 300;

using velmor::test::decibels;
using velmor::test::rms;

/** Counts the host gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorListener
{
    // The index is the parameter's position in the processor, which is also what the gesture
    // callbacks report.
    explicit GestureCounter (int index)
        : parameterIndex (index)
    {
    }
    // Value changes are ignored on purpose: one drag may send many of them, while the tests count
    // only where a gesture begins and ends.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        began += index == parameterIndex ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ended += index == parameterIndex ? 1 : 0;
    }
    int parameterIndex;
    // Beginnings and ends are counted apart, so a gesture that is opened but not closed shows as
    // unequal numbers.
    int began = 0, ended = 0;
};

/** A panel that shows itself plainly in screenshots. */
struct TestPanel : juce::Component
{
    TestPanel() { setSize (220, 120); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkslateblue);
        g.setColour (juce::Colours::white);
        g.drawText ("TEST PANEL", getLocalBounds(), juce::Justification::centred);
    }
};

class BoundControlsEditorTest : public velmor::test::EditorFixture
{
protected:
    // The processor is prepared before the editor opens. The counter is attached after the SYNTH
    // page is shown, so it starts at zero for what the test itself does.
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (4096);
        auto& e = openEditorOnDesktop();
        e.showPage (synthPage);
        auto* master = processor->getParameterTree().getParameter ("masterGain");
        ASSERT_NE (master, nullptr);
        counter = std::make_unique<GestureCounter> (master->getParameterIndex());
        processor->addListener (counter.get());
        wait (30);
    }

    // The processor holds only a plain pointer to the counter, so the listener is removed before
    // anything is torn down and before the fixture frees the counter.
    void TearDown() override
    {
        processor->removeListener (counter.get());
        closeEditor();
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    // Casting to a reference throws if the editor is of another type, so the tests need no null
    // check.
    VelmoraAudioProcessorEditor& theEditor() { return dynamic_cast<VelmoraAudioProcessorEditor&> (*editor); }

    // A fatal assertion cannot be used in a function that returns a value. Throwing ends the test
    // as well, and GoogleTest reports it as a failure.
    VelmoraDial& masterDial()
    {
        auto* dial = findAs<VelmoraDial> ("chrome.master");
        if (dial == nullptr)
            throw std::runtime_error ("no MASTER dial");
        return *dial;
    }

    juce::Point<float> centreInEditor (juce::Component& c)
    {
        return theEditor().getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre();
    }

    void mouse (juce::Point<float> where, juce::ModifierKeys buttons)
    {
        velmor::test::sendMouseThroughPeer (theEditor(), where, buttons);
    }

    // The pointer arrives without a button, presses, then releases at the same point. The message
    // loop runs afterwards so the click's effects are there when the call returns.
    void click (juce::Point<float> where)
    {
        mouse (where, {});
        mouse (where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        mouse (where, {});
        wait (30);
    }

    // The character is passed both as key code and as text, since a text editor inserts the text
    // character.
    void typeThroughPeer (const juce::String& text)
    {
        auto* peer = theEditor().getPeer();
        ASSERT_NE (peer, nullptr);
        for (auto c : text)
            peer->handleKeyPress (juce::KeyPress (c, juce::ModifierKeys(), c));
    }

    // This keeps dispatching messages for the given time and does not merely sleep, so timers and
    // asynchronous callbacks fire during the wait.
    static void wait (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // The parameter stores a normalised value from 0 to 1. Converting it gives the dB figure that
    // the readout is compared with.
    float masterGain()
    {
        auto* parameter = processor->getParameterTree().getParameter ("masterGain");
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // Only the last 8192 samples are kept, which leaves the note's start and any gain smoothing
    // out of the measurement. The render must be at least that long, or the first iterator would
    // lie before the beginning of the buffer.
    std::vector<float> renderAndKeepTail (int numSamples)
    {
        const auto out = velmor::test::renderMono (*processor, midi, numSamples, blockSize);
        return { out.end() - analysisLength, out.end() };
    }

    // No note-off is ever queued, so the note keeps sounding through the later renders and two
    // levels of the same note can be compared.
    void startHeldNote() { midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) 100), 0); }

    juce::Image screenshot() { return theEditor().createComponentSnapshot (theEditor().getLocalBounds()); }

    juce::MidiBuffer midi;
    std::unique_ptr<GestureCounter> counter;
};

TEST_F (BoundControlsEditorTest, TheHeaderMasterIsADialOfItsOwnSize)
{
    auto& dial = masterDial();
    EXPECT_EQ (dial.maxDialDiameter, 36);
    EXPECT_EQ (dial.getCaption(), "MASTER");
    EXPECT_EQ (dial.getSlider().getName(), "masterGain");
    EXPECT_LE (dial.getSlider().getWidth(), 36);
    EXPECT_TRUE (dial.isShowing());
}

TEST_F (BoundControlsEditorTest, ADragOnTheMasterDialLowersTheOutputByTheDbItsReadoutShows)
{
    startHeldNote();
    const auto loud = renderAndKeepTail ((int) sampleRate);
    // This level is the divisor further down, so silence has to be ruled out before the ratio
    // means anything.
    ASSERT_GT (rms (loud), 1.0e-3);
    auto& dial = masterDial();
    const auto before = masterGain();
    ASSERT_EQ (dial.getReadoutText(), velmor::ui::formatParameterValue (before, 0.01, "dB", true));

    // The grab point is fixed before the drag, and the moves are offsets from it.
    const auto grab = centreInEditor (dial.getSlider());
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    mouse (grab, {});
    mouse (grab, held);
    // Twelve moves of 4 pixels make a 48-pixel drag downwards, in steps as a hand would make it.
    // The release that follows is at the same 48 pixels, so it adds no travel of its own.
    for (int dy = 4; dy <= 48; dy += 4)
        mouse (grab.translated (0.0f, (float) dy), held);
    mouse (grab.translated (0.0f, 48.0f), {});
    wait (30);
    velmor::test::keepArtefact (screenshot(), artefacts, "master-after-drag");

    const auto readout = dial.getReadoutText();
    ASSERT_TRUE (readout.endsWith (" dB")) << readout;
    // The number is whatever stands before the first space, so "-18.5 dB" would give -18.5.
    const auto shownDb = readout.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    // A drop of more than 10 dB is required, so the 0.5 dB tolerance of the level check below
    // cannot hide a drag that did nothing.
    ASSERT_LT (shownDb, before - 10.0) << "the drag turns the master well down: " << readout;
    EXPECT_NEAR (shownDb, masterGain(), 0.05);
    EXPECT_EQ (counter->began, 1) << "one drag, one gesture";
    EXPECT_EQ (counter->ended, 1);

    // Half a second is rendered and the last 8192 samples kept, which gives the new gain about a
    // third of a second to settle.
    const auto quiet = renderAndKeepTail ((int) sampleRate / 2);
    // A ratio of levels in dB equals the difference of the two settings. Going from -6 to -20 dB,
    // for example, the output must fall by 14 dB.
    EXPECT_NEAR (decibels (rms (quiet) / rms (loud)), shownDb - before, 0.5)
        << "the output falls by the dB the readout shows";
}

TEST_F (BoundControlsEditorTest, MinusSixTypedInTheReadoutSetsMinusSixDbInOneGesture)
{
    startHeldNote();
    const auto atStart = renderAndKeepTail ((int) sampleRate);
    const auto before = masterGain();
    // If the master already stood near -6 dB, the value check would pass even when the typing had
    // no effect.
    ASSERT_GT (std::abs (before + 6.0f), 1.0f) << "the sound starts away from -6 dB";
    auto& dial = masterDial();

    click (centreInEditor (dial.getValueEditor()));
    auto* textEditor = dial.getValueEditor().getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr) << "a click on the readout opens its editor";
    ASSERT_TRUE (textEditor->hasKeyboardFocus (false));
    EXPECT_EQ (textEditor->getText(), velmor::ui::formatValueForInterval (before, 0.01));
    // The test selects nothing itself, so the typed characters have to replace the old number.
    // Added to it, they would not give -6.
    typeThroughPeer ("-6");
    velmor::test::keepArtefact (screenshot(), artefacts, "master-typing");
    theEditor().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    wait (30);

    EXPECT_EQ (dial.getValueEditor().getCurrentTextEditor(), nullptr) << "Return closes the editor";
    EXPECT_NEAR (masterGain(), -6.0f, 1.0e-3f);
    EXPECT_EQ (counter->began, 1);
    EXPECT_EQ (counter->ended, 1);
    // The readout drops decimals that are zero, so it shows "-6 dB" although values are formatted
    // to 0.01.
    EXPECT_EQ (dial.getReadoutText(), "-6 dB");

    const auto atMinusSix = renderAndKeepTail ((int) sampleRate / 2);
    // The expected change depends on the starting value: from -10 dB the output would have to rise
    // by 4 dB.
    EXPECT_NEAR (decibels (rms (atMinusSix) / rms (atStart)), -6.0 - before, 0.5);
}

TEST_F (BoundControlsEditorTest, APanelFromASynthKnobOpensInsideTheEditorAndTakesQuickModulationClicks)
{
    auto& e = theEditor();
    auto* page = e.getPageComponent (synthPage);
    auto* knob = findAs<juce::Slider> ("detail.synth.control.19");
    auto* farKnob = findAs<juce::Slider> ("detail.synth.control.0");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (farKnob, nullptr);
    ASSERT_TRUE (knob->isShowing());

    // A quick-modulation control below the knob rows.
    int quickClicks = 0;
    juce::TextButton quick ("QUICK");
    quick.setComponentID ("quickMod.test");
    quick.onClick = [&quickClicks] { ++quickClicks; };
    // The button is placed clear of the knobs, so the click at its centre cannot land on one of
    // them.
    quick.setBounds (1450, 880, 100, 24);
    page->addAndMakeVisible (quick);

    auto& host = dynamic_cast<velmor::ui::inspector::Host&> (e.getContentHost());
    auto& box = velmor::ui::showPanelCallout (*knob, std::make_unique<TestPanel>());
    // The clicks are sent through the editor's own window. As a child of the host the call-out
    // receives them there, which a separate desktop window would not.
    EXPECT_EQ (box.getParentComponent(), &host) << "inside the editor, not on the desktop";
    EXPECT_FALSE (box.isOnDesktop());
    EXPECT_TRUE (box.isShowing());
    EXPECT_TRUE (e.getLocalBounds().contains (e.getLocalArea (&box, box.getLocalBounds())));
    // The wait outlasts the 200 ms in which dismissal clicks are ignored. Otherwise the click on
    // the far knob could be swallowed and the call-out would stay open.
    wait (calloutSettleMs);
    velmor::test::keepArtefact (screenshot(), artefacts, "callout-open");

    click (centreInEditor (quick));
    EXPECT_EQ (quickClicks, 1) << "a quick-modulation control works through the modal call-out";
    EXPECT_TRUE (box.isVisible()) << "and leaves it open";

    // The value is noted before the click, so the test can show that the dismissing click did not
    // also turn the knob.
    const auto farValue = farKnob->getValue();
    click (centreInEditor (*farKnob));
    wait (50);
    // The call-out has been deleted by now and the reference box must not be used any more, so the
    // host is asked for its count instead.
    EXPECT_EQ (host.getNumCallouts(), 0) << "another click closes and deletes the call-out";
    EXPECT_DOUBLE_EQ (farKnob->getValue(), farValue) << "without reaching the control";
    velmor::test::keepArtefact (screenshot(), artefacts, "callout-closed");
    // The button is a local of this test while the page belongs to the editor, so it is taken off
    // the page before it goes out of scope.
    page->removeChildComponent (&quick);
}
} // namespace
