// The header meter and status line in a real editor window: notes rendered
// through processBlock between message-loop turns, the meter read back from
// the pixels it draws.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "presets/VelmoraPresetManager.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double tickSeconds = 0.05;

class OutputMeterWindow : public velmor::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        auto& e = openEditorOnDesktop();
        e.setMillisecondClock ([this] { return clockMs; });
        meter = &e.getOutputMeter();
        turn();
    }

    VelmoraAudioProcessorEditor& ed() { return dynamic_cast<VelmoraAudioProcessorEditor&> (*editor); }

    void turn() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

    /** Renders one tick's worth of blocks, returns their largest output sample
        magnitude, advances the clock and lets the editor tick. */
    float renderTick (juce::MidiBuffer& midi)
    {
        float peak = 0.0f;
        const int blocks = (int) std::lround (tickSeconds * sampleRate / blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                peak = std::max (peak, buffer.getMagnitude (c, 0, blockSize));
        }
        clockMs += 1000.0 * blocks * blockSize / sampleRate;
        ed().timerCallback();
        turn();
        return peak;
    }

    /** The inked length of a bar row, from the meter's own pixels: the columns
        from the bar's start up to the first one showing the empty track. */
    int inkedLength (const juce::Image& image, int rowY) const
    {
        const auto track = dynamic_cast<VelmoraLookAndFeel&> (meter->getLookAndFeel())
                               .getPalette()
                               .colour (velmor::ui::ThemePalette::well);
        const int y = rowY + VelmoraStereoOutputMeter::barHeight / 2;
        const int start = VelmoraStereoOutputMeter::barStartX;
        const int end = start + meter->getWidth() - VelmoraStereoOutputMeter::barInset;
        for (int x = start; x < end; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const int distance = std::abs (p.getRed() - track.getRed()) + std::abs (p.getGreen() - track.getGreen()) +
                                 std::abs (p.getBlue() - track.getBlue());
            if (distance <= 6)
                return x - start;
        }
        return end - start;
    }

    double expectedLength (float levelDb) const
    {
        return (meter->getWidth() - VelmoraStereoOutputMeter::barInset) *
               std::clamp ((levelDb + 60.0) / 66.0, 0.0, 1.0);
    }

    juce::Image meterImage() const { return meter->createComponentSnapshot (meter->getLocalBounds(), true, 1.0f); }

    double clockMs = 50000.0;
    VelmoraStereoOutputMeter* meter = nullptr;
};

TEST_F (OutputMeterWindow, ASteadyNoteFillsTheBarToItsPeakAndTheReadoutShowsIt)
{
    // A short release, so that after note-off the bar's own fall is what shows.
    auto* release = processor->getParameterTree().getParameter ("releaseMs");
    ASSERT_NE (release, nullptr);
    release->setValueNotifyingHost (0.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    float steady = 0.0f;
    // About two seconds: the attack is over, and the ticks from 19 on are those
    // whose peaks the one-second hold can still show at the end.
    for (int t = 0; t < 40; ++t)
    {
        const float peak = renderTick (midi);
        if (t >= 19)
            steady = std::max (steady, peak);
    }
    ASSERT_GT (steady, 0.01f) << "the note sounds";
    const float steadyDb = 20.0f * std::log10 (steady);
    const auto& state = meter->getState();

    EXPECT_NEAR (state.peak[0], steadyDb, 0.1f);
    EXPECT_EQ (meter->getReadoutText(), juce::String (juce::jmax (state.peak[0], state.peak[1]), 1));
    EXPECT_NEAR (meter->getReadoutText().getFloatValue(), steadyDb, 0.15f);
    const auto held = meterImage();
    velmor::test::keepArtefact (held, "output-meter", "steady-note");
    EXPECT_NEAR (inkedLength (held, VelmoraStereoOutputMeter::leftRowY), expectedLength (state.level[0]), 2.0);
    EXPECT_NEAR (inkedLength (held, VelmoraStereoOutputMeter::leftRowY), expectedLength (steadyDb), 4.0);

    // After note-off the signal is gone within a few milliseconds; the bar falls at 24 dB/s.
    midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
    renderTick (midi); // the block with the note-off still carries the note's first samples
    const float startLevel = state.level[0];
    const int ticks = 9;
    for (int t = 0; t < ticks; ++t)
        renderTick (midi);
    const double tickLength = std::lround (tickSeconds * sampleRate / blockSize) * blockSize / sampleRate;
    EXPECT_NEAR (state.level[0], std::max (startLevel - 24.0f * (float) (ticks * tickLength), -60.0f), 0.05f);
    const auto falling = meterImage();
    velmor::test::keepArtefact (falling, "output-meter", "half-second-after-note-off");
    EXPECT_NEAR (inkedLength (falling, VelmoraStereoOutputMeter::leftRowY), expectedLength (state.level[0]), 2.0);
    EXPECT_LT (inkedLength (falling, VelmoraStereoOutputMeter::leftRowY),
               inkedLength (held, VelmoraStereoOutputMeter::leftRowY) - 20);
}

TEST_F (OutputMeterWindow, AnOverloadPeakLightsOverUntilAClickThroughTheWindow)
{
    processor->raiseOutputPeaks (1.01f, 0.2f);
    juce::MidiBuffer midi;
    renderTick (midi);
    EXPECT_EQ (meter->getReadoutText(), "OVER");
    const auto lit = meterImage();
    velmor::test::keepArtefact (lit, "output-meter", "overload");
    const auto& palette = dynamic_cast<VelmoraLookAndFeel&> (meter->getLookAndFeel()).getPalette();
    EXPECT_EQ (lit.getPixelAt (meter->getWidth() - 5, VelmoraStereoOutputMeter::leftRowY + 3), palette.decorColours[3]);

    // The overload stays lit through silence.
    for (int t = 0; t < 30; ++t)
        renderTick (midi);
    EXPECT_EQ (meter->getReadoutText(), "OVER");

    const auto where = ed().getLocalArea (meter, meter->getLocalBounds()).getCentre().toFloat();
    velmor::test::sendMouseThroughPeer (ed(), where, juce::ModifierKeys::leftButtonModifier);
    velmor::test::sendMouseThroughPeer (ed(), where, juce::ModifierKeys());
    turn();
    EXPECT_FALSE (meter->getState().anyOverload());
    EXPECT_NE (meter->getReadoutText(), "OVER");
    EXPECT_EQ (meterImage().getPixelAt (meter->getWidth() - 5, VelmoraStereoOutputMeter::leftRowY + 3),
               palette.colour (velmor::ui::ThemePalette::outline));
}

TEST_F (OutputMeterWindow, AToolsMenuMessageShowsThreeSecondsThenThePresetName)
{
    const auto name = processor->getPresetManager().getDisplayName();
    ed().handleToolsMenuResult (583); // text size 130 %
    EXPECT_EQ (ed().getStatusText(), "Text size: 130%");
    juce::MidiBuffer midi;
    for (int t = 0; t < 59; ++t) // 59 ticks of 48 ms: 2.83 s
        renderTick (midi);
    EXPECT_EQ (ed().getStatusText(), "Text size: 130%");
    velmor::test::keepArtefact (
        ed().createComponentSnapshot (ed().getLocalBounds(), true, 1.0f), "output-meter", "status-message");
    for (int t = 0; t < 8; ++t) // past the expiry and one slow block (every 125 ms) after it
        renderTick (midi);
    EXPECT_EQ (ed().getStatusText(), name);
}
} // namespace
