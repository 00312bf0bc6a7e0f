// The editor and the processor together, as a user meets them: knobs on the
// SYNTH page turned with the mouse change the rendered sound the way their
// captions say, and a key clicked on the page's keyboard is heard and stops
// after its release.

#include "EditorTestSupport.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int synthPage = 2;
// The slot numbers are the last part of the knobs' component ids, so slot 19 is found as
// detail.synth.control.19.
constexpr int filterCutoffSlot = 19;
constexpr int sourceALevelSlot = 10;
constexpr int sourceBLevelSlot = 16;
constexpr int masterSlot = 29;
constexpr int heldNote = 45; // A2, 110 Hz: a rich spectrum under a few kHz
// About 0.17 s at 48 kHz, which puts the DFT bins 5.86 Hz apart.
constexpr int analysisLength = 8192;
constexpr double highBandHz = 3000.0;
// This is 100 dB below an RMS of 1, so tiny numerical remains still count as silence.
constexpr double silentRms = 1.0e-5;

using velmor::test::decibels;
using velmor::test::rms;

/** Energy of the Hann-windowed signal in the DFT bins from lowHz up to highHz. */
double bandEnergy (const std::vector<float>& x, double lowHz, double highHz)
{
    const auto n = x.size();
    // The window fades both ends to zero. Without it, the strong low partials would leak across
    // the spectrum and hide a fall in the high band.
    std::vector<double> windowed (n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) (n - 1)));

    // For 8192 samples, 3000 Hz is bin 512 and 20000 Hz falls at 3413.3, so the band ends at bin
    // 3413. The upper end never passes n / 2, the highest frequency the samples can hold.
    const auto firstBin = (size_t) std::ceil (lowHz * (double) n / sampleRate);
    const auto lastBin = std::min (n / 2, (size_t) std::floor (highHz * (double) n / sampleRate));
    double energy = 0.0;
    // Bin 0 is left out, so a constant offset does not count as energy.
    for (size_t bin = std::max<size_t> (firstBin, 1); bin <= lastBin; ++bin)
    {
        double re = 0.0, im = 0.0;
        const double step = 2.0 * std::numbers::pi * (double) bin / (double) n;
        for (size_t i = 0; i < n; ++i)
        {
            re += windowed[i] * std::cos (step * (double) i);
            im -= windowed[i] * std::sin (step * (double) i);
        }
        // The sum is not normalised by the length, so results can be compared only between signals
        // with the same number of samples.
        energy += re * re + im * im;
    }
    return energy;
}

/** A left-button mouse event on a component, in its own coordinates. */
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both the receiver and the origin of the event, so the position needs no
    // conversion. The last argument marks the event as a drag once the position differs from the
    // press point.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition,
                             now,
                             1,
                             position != downPosition);
}

// Keeps a prepared processor and an open editor on the SYNTH page. A test acts on the page's own
// controls with mouse events and then renders, so what it measures has passed through the control,
// the parameter or keyboard state, and the engine. Notes added to midi wait there until the next
// render.
class EditorSoundTest : public velmor::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The layout, no inputs and two outputs, is set before prepareToPlay, so that the
        // processor is prepared for it.
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (4096);
        openEditor().showPage (synthPage);
    }

    void TearDown() override
    {
        // The editor closes first, while the processor it works on is still prepared.
        closeEditor();
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    juce::Component& page()
    {
        return *dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).getPageComponent (synthPage);
    }

    juce::Slider& knob (int slot)
    {
        auto* slider = dynamic_cast<juce::Slider*> (
            velmor::test::findComponentById (page(), "detail.synth.control." + juce::String (slot)));
        // ASSERT macros cannot be used in a function that returns a reference. The exception ends
        // the test with a message naming the slot, before a null pointer is used.
        if (slider == nullptr)
            throw std::runtime_error ("no knob in slot " + std::to_string (slot));
        return *slider;
    }

    juce::MidiKeyboardComponent& keyboard()
    {
        auto* found =
            dynamic_cast<juce::MidiKeyboardComponent*> (velmor::test::findComponentById (page(), "synth.keyboard"));
        if (found == nullptr)
            throw std::runtime_error ("no keyboard on the page");
        return *found;
    }

    float parameterValue (const juce::String& id)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        // An unknown id gives a number far from any value expected here, so the caller's
        // comparison fails.
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -12345.0f;
    }

    /** Drags a knob from its centre by dx, dy pixels and lets go, as a user does. */
    void dragKnob (juce::Slider& slider, float dx, float dy)
    {
        // Screen y grows downwards, so a negative dx and a positive dy drag left and down.
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        const auto end = start + juce::Point<float> (dx, dy);
        slider.mouseDown (mouseEventAt (slider, start, start));
        // Ten equal moves lead to the end point: a drag of -70 goes 7 pixels at a time. The press
        // point stays the same throughout, as it does in a real drag.
        for (int step = 1; step <= 10; ++step)
            slider.mouseDrag (mouseEventAt (slider, start + (end - start) * ((float) step / 10.0f), start));
        slider.mouseUp (mouseEventAt (slider, end, start));
    }

    /** Renders whole blocks, sending the pending MIDI with the first; returns the mono sum. */
    std::vector<float> render (int numSamples)
    {
        return velmor::test::renderMono (*processor, midi, numSamples, blockSize);
    }

    /** The last analysisLength samples of a render of numSamples. */
    std::vector<float> renderAndKeepTail (int numSamples)
    {
        const auto all = render (numSamples);
        // numSamples must be at least analysisLength, or the start would lie before the buffer.
        // Keeping the end leaves out the note's attack and the time a knob change needs to settle.
        return { all.end() - analysisLength, all.end() };
    }

    // No note-off is queued, so the note goes on through all later renders and can be measured
    // before and after a knob moves.
    void startHeldNote() { midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) 100), 0); }

    juce::MidiBuffer midi;
};

TEST_F (EditorSoundTest, CutoffKnobTurnedDownTakesTheHighsOutOfAHeldNote)
{
    startHeldNote();
    const auto open = renderAndKeepTail ((int) sampleRate);
    const auto openHigh = bandEnergy (open, highBandHz, 20000.0);
    const auto openLow = bandEnergy (open, 60.0, 250.0);
    // The reference must hold real sound, or the ratios below would compare noise or divide by
    // zero.
    ASSERT_GT (rms (open), 1.0e-3) << "the held note sounds before the knob moves";
    ASSERT_GT (openHigh, 0.0);

    auto& cutoff = knob (filterCutoffSlot);
    const auto before = cutoff.getValue();
    dragKnob (cutoff, -70.0f, 70.0f);
    const auto turnedTo = cutoff.getValue();
    ASSERT_LT (turnedTo, 500.0) << "the drag turns the cutoff well down from " << before;
    // The parameter must have followed the knob to within 1 %, which ties the change in sound to
    // the control on the page.
    EXPECT_NEAR (parameterValue ("filterCutoffHz"), turnedTo, 0.01 * turnedTo);

    // Half a second is 24000 samples; the first 15808, about 0.33 s, pass before the part that is
    // measured.
    const auto closed = renderAndKeepTail ((int) sampleRate / 2);
    const auto closedHigh = bandEnergy (closed, highBandHz, 20000.0);
    const auto closedLow = bandEnergy (closed, 60.0, 250.0);
    // These are energies, so decibels are 10 * log10: -30 dB leaves less than a thousandth of the
    // highs. The low band, 60 to 250 Hz, holds the note's 110 Hz and its octave and may lose up to
    // 6 dB.
    EXPECT_LT (10.0 * std::log10 (closedHigh / openHigh), -30.0) << "energy above " << highBandHz << " Hz";
    EXPECT_GT (10.0 * std::log10 (closedLow / openLow), -6.0) << "the fundamental still passes";
}

struct LevelKnobCase
{
    const char* label;
    int slot;
    const char* parameterId;
    bool exactDb; // whether the output falls by exactly the knob's change
    float dragPx; // how far the drag goes left and down; the source levels' travel is
                  // linear in 10^(dB / 40), so they need a longer drag for the same fall
};

class EditorLevelKnobTest : public EditorSoundTest, public ::testing::WithParamInterface<LevelKnobCase>
{
};

TEST_P (EditorLevelKnobTest, LevelKnobTurnedDownLowersTheHeldNote)
{
    startHeldNote();
    const auto loud = renderAndKeepTail ((int) sampleRate);
    ASSERT_GT (rms (loud), 1.0e-3);

    auto& level = knob (GetParam().slot);
    // The knob's name is its parameter id, so a slot number that has come to mean another knob is
    // caught before the drag.
    ASSERT_EQ (level.getName(), GetParam().parameterId);
    const auto before = level.getValue();
    dragKnob (level, -GetParam().dragPx, GetParam().dragPx);
    const auto turnedTo = level.getValue();
    ASSERT_LT (turnedTo, before - 20.0) << "the drag turns the level down by more than 20 dB";
    EXPECT_NEAR (parameterValue (GetParam().parameterId), turnedTo, 0.01);

    const auto quiet = renderAndKeepTail ((int) sampleRate / 2);
    // A source level changes one part of the mix, so a fall of more than 1 dB is enough. The
    // master scales the whole output, so its case is also checked against the knob's own change,
    // to within 0.5 dB.
    EXPECT_LT (decibels (rms (quiet) / rms (loud)), -1.0);
    if (GetParam().exactDb)
    {
        EXPECT_NEAR (decibels (rms (quiet) / rms (loud)), turnedTo - before, 0.5)
            << "the output falls by the dB the knob shows";
    }
}

// The labels become part of the test names, which GoogleTest builds from letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (
    Knobs,
    EditorLevelKnobTest,
    ::testing::Values (LevelKnobCase{ "SourceA", sourceALevelSlot, "oscillatorGain", false, 80.0f },
                       LevelKnobCase{ "SourceB", sourceBLevelSlot, "osc2Gain", false, 80.0f },
                       LevelKnobCase{ "Master", masterSlot, "masterGain", true, 40.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (EditorSoundTest, ClickedKeyIsHeardAtItsPitchAndStopsAfterRelease)
{
    // A host puts the editor on screen in a window of its own before anyone clicks it.
    velmor::test::tolerateXErrorsOnce();
    // Being on the desktop and visible is what makes the editor's children count as showing, which
    // is checked below.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& keys = keyboard();
    ASSERT_TRUE (keys.isShowing());
    ASSERT_FALSE (keys.getBounds().isEmpty());

    // The first C a full octave above the lowest visible key: a white key in view.
    int note = keys.getLowestVisibleKey() + 12;
    // If the lowest key is 41, the search starts at 53 and stops at 60.
    while (note % 12 != 0)
        ++note;
    const auto keyArea = keys.getRectangleForKey (note);
    // Black keys cover the upper part of the white ones, so the press goes 80 % of the way down,
    // where the white key is alone. The check through getNoteAndVelocityAtPosition confirms it.
    const juce::Point<float> press (keyArea.getCentreX(), keyArea.getY() + 0.8f * keyArea.getHeight());
    ASSERT_TRUE (keys.getLocalBounds().toFloat().contains (press));
    ASSERT_EQ (keys.getNoteAndVelocityAtPosition (press).note, note);

    EXPECT_LT (rms (render (blockSize * 8)), silentRms) << "silent before the click";

    keys.mouseDown (mouseEventAt (keys, press, press));
    // The mask 0xffff covers all 16 MIDI channels, so the test does not depend on the channel the
    // keyboard plays on.
    ASSERT_TRUE (processor->getKeyboardState().isNoteOnForChannels (0xffff, note));
    const auto held = renderAndKeepTail ((int) sampleRate);
    const auto expectedHz = juce::MidiMessage::getMidiNoteInHertz (note);
    EXPECT_GT (rms (held), 1.0e-3) << "the clicked key is heard";
    // The search covers 20 % either side of the expected pitch, but the peak must lie within 1 %,
    // much less than the 6 % of a semitone.
    EXPECT_NEAR (velmor::test::strongestHz (held, sampleRate, 0.8 * expectedHz, 1.2 * expectedHz, 0.5), expectedHz, 0.01 * expectedHz);

    keys.mouseUp (mouseEventAt (keys, press, press));
    EXPECT_FALSE (processor->getKeyboardState().isNoteOnForChannels (0xffff, note));
    const auto releaseMs = parameterValue ("releaseMs");
    const auto releaseSamples = (int) (sampleRate * releaseMs / 1000.0);
    // The extra second after the release is what the last span below reads; it ends at releaseMs +
    // 1000.
    const auto afterRelease = render (releaseSamples + (int) sampleRate);
    // Cuts a stretch given in milliseconds after the mouse-up out of the rendered samples. Its end
    // must not pass the end of the render.
    const auto span = [&afterRelease] (double fromMs, double toMs)
    {
        const auto first = (long) (fromMs * sampleRate / 1000.0);
        const auto last = (long) (toMs * sampleRate / 1000.0);
        return std::vector<float> (afterRelease.begin() + first, afterRelease.begin() + last);
    };
    // The release fades the note rather than cutting it, then leaves silence.
    EXPECT_GT (rms (span (0.0, 0.1 * releaseMs)), 0.5 * rms (held))
        << "the release fades the note instead of cutting it";
    // With a release of 200 ms this compares 120 to 140 ms with the first 20 ms: the note must go
    // on falling, not hold its level.
    EXPECT_LT (rms (span (0.6 * releaseMs, 0.7 * releaseMs)), rms (span (0.0, 0.1 * releaseMs)));
    // The silence check starts 50 ms after the nominal end, which leaves room for a small
    // remainder.
    EXPECT_LT (rms (span (releaseMs + 50.0, releaseMs + 1000.0)), silentRms)
        << "the sound stops after its " << releaseMs << " ms release";
}

TEST_F (EditorSoundTest, LatchedKeySoundsAfterMouseUpAndASecondClickStopsIt)
{
    velmor::test::tolerateXErrorsOnce();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* latchButton = dynamic_cast<juce::Button*> (velmor::test::findComponentById (page(), "synth.keyboard.latch"));
    ASSERT_NE (latchButton, nullptr);
    latchButton->triggerClick();
    // triggerClick posts the click as a message, so the message loop has to run before the latch
    // can be on.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (processor->getKeyboardLatch().isEnabled()) << "LATCH is on";

    auto& keys = keyboard();
    int note = keys.getLowestVisibleKey() + 12;
    // With a lowest key of 41 the search starts at 53 and stops at 55, since 55 % 12 is 7.
    while (note % 12 != 7) // a G, a white key in view
        ++note;
    const auto keyArea = keys.getRectangleForKey (note);
    const juce::Point<float> press (keyArea.getCentreX(), keyArea.getY() + 0.8f * keyArea.getHeight());
    ASSERT_EQ (keys.getNoteAndVelocityAtPosition (press).note, note);

    keys.mouseDown (mouseEventAt (keys, press, press));
    // Press and release both happen before a block is rendered, so the note sounds only if the
    // latch keeps it in spite of the release.
    keys.mouseUp (mouseEventAt (keys, press, press));
    const auto held = renderAndKeepTail ((int) sampleRate);
    const auto expectedHz = juce::MidiMessage::getMidiNoteInHertz (note);
    EXPECT_GT (rms (held), 1.0e-3) << "the clicked key still sounds after mouse-up";
    EXPECT_NEAR (velmor::test::strongestHz (held, sampleRate, 0.8 * expectedHz, 1.2 * expectedHz, 0.5), expectedHz, 0.01 * expectedHz);
    EXPECT_TRUE (processor->getKeyboardState().isNoteOnForChannels (0xffff, note)) << "the key stays down on screen";

    // A whole second click on the same key: the latched note must end, and the key must come up on
    // screen.
    keys.mouseDown (mouseEventAt (keys, press, press));
    keys.mouseUp (mouseEventAt (keys, press, press));
    EXPECT_FALSE (processor->getKeyboardState().isNoteOnForChannels (0xffff, note));
    const auto releaseMs = parameterValue ("releaseMs");
    const auto after = render ((int) (sampleRate * releaseMs / 1000.0) + (int) sampleRate);
    // The render lasts a second longer than the release, so its last 8192 samples lie well after
    // the fade.
    const std::vector<float> tail (after.end() - analysisLength, after.end());
    EXPECT_LT (rms (tail), silentRms) << "the second click stops the note";
}
} // namespace
