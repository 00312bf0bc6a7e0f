/*
 * Draws the meter from the state it owns, which outside code fills through getState; nothing here
 * measures audio. Bars, ticks, peak markers and scale labels all turn dB into pixels through
 * meterPosition, which keeps them lined up. A click and the clearing keys share one path that
 * resets the overload state and repaints, which also takes the readout back from "OVER" to a
 * level.
 */
#include "ui/shell/drawing/VelmoraStereoOutputMeter.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
// Colour stops along the scale: -12.5 dB, -1 dB, 0 dB and +0.1 dB.
constexpr float stopAt12_5Db = 0.72f;
// The stops fit a linear scale from -60 to +6 dB: -1 dB lies at 59 / 66 = 0.893939 and 0 dB at 60
// / 66 = 0.909091. They are fractions of the bar's width, so they match the fill only while
// meterPosition uses the same scale.
constexpr float stopAtMinus1Db = 0.893939f;
constexpr float stopAt0Db = 0.909091f;
constexpr float stopAbove0Db = 0.910606f;

constexpr int tallBarSegmentPitch = 10;
constexpr int shortBarSegmentPitch = 4;
constexpr float tallBarHeight = 10.0f;
} // namespace

// The gradient spans the whole bar, not the filled part, so a given level keeps its colour however
// far the bar is filled.
void drawMeterBar (juce::Graphics& g, juce::Rectangle<float> bar, float levelDb, const ThemePalette& palette)
{
    const auto& stops = palette.decorColours;
    juce::ColourGradient fill (stops[0], bar.getX(), bar.getY(), stops[3], bar.getRight(), bar.getY(), false);
    fill.addColour (stopAt12_5Db, stops[1]);
    fill.addColour (stopAtMinus1Db, stops[2]);
    // The same colour at -1 dB and 0 dB makes a flat band between them; the next stop, 0.1 dB
    // higher, then turns it into the overload colour almost at once.
    fill.addColour (stopAt0Db, stops[2]);
    fill.addColour (stopAbove0Db, stops[3]);
    g.setGradientFill (fill);

    const float filled = bar.getWidth() * meterPosition (levelDb);
    if (!palette.decorFlag)
    {
        g.fillRect (bar.withWidth (std::max (filled, 0.0f)));
        return;
    }
    const auto pitch = (float) (bar.getHeight() > tallBarHeight ? tallBarSegmentPitch : shortBarSegmentPitch);
    // Each segment is one pixel shorter than the pitch, which leaves the gap. The last one is cut
    // at the level: with pitch 4 and 25 pixels filled, segments start at 0, 4 and so on to 24, and
    // the one at 24 is 1 pixel wide.
    for (float offset = 0.0f; offset < filled; offset += pitch)
        g.fillRect (bar.getX() + offset, bar.getY(), std::min (filled - offset, pitch - 1.0f), bar.getHeight());
}
} // namespace velmor::ui

namespace
{
constexpr float labelFontHeight = 9.0f;
constexpr std::array<float, 6> tickLevelsDb{ -48.0f, -36.0f, -24.0f, -12.0f, -6.0f, 0.0f };
constexpr std::array<float, 4> scaleLabelsDb{ -48.0f, -24.0f, -12.0f, 0.0f };
} // namespace

VelmoraStereoOutputMeter::VelmoraStereoOutputMeter()
{
    setComponentID ("chrome.outputMeter");
    setTitle ("Stereo output sample peak meter");
    setTooltip ("Left and right output after Master. Click to clear overload indicators.");
    setWantsKeyboardFocus (true);
}

juce::String VelmoraStereoOutputMeter::getReadoutText() const
{
    // An overload wins over the number until it is cleared, even if the level has dropped since.
    if (state.anyOverload())
        return "OVER";
    return velmor::ui::meterReadoutText (state, velmor::ui::loudestReadoutChannel (state), false);
}

void VelmoraStereoOutputMeter::clearOverload()
{
    state.clearOverload();
    repaint();
}

void VelmoraStereoOutputMeter::mouseDown (const juce::MouseEvent&)
{
    clearOverload();
}

bool VelmoraStereoOutputMeter::keyPressed (const juce::KeyPress& key)
{
    // Mouse buttons are ignored, but Shift, Ctrl, Alt or Command makes the key not plain; it is
    // then left for the parent to handle.
    const bool plain = key.getModifiers().withoutMouseButtons() == juce::ModifierKeys();
    if (plain && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey))
    {
        clearOverload();
        return true;
    }
    return false;
}

void VelmoraStereoOutputMeter::paint (juce::Graphics& g)
{
    using P = velmor::ui::ThemePalette;
    auto* lookAndFeel = dynamic_cast<VelmoraLookAndFeel*> (&getLookAndFeel());
    if (lookAndFeel == nullptr)
        return;
    const auto& palette = lookAndFeel->getPalette();
    const int w = getWidth();
    const float barLength = (float) (w - barInset);
    // Shared by ticks, peak markers and labels. In a meter 230 wide the bars run from 18 to 218,
    // which leaves room for the overload light at 223 to 227.
    const auto xAt = [barLength] (float dB) { return (float) barStartX + barLength * velmor::ui::meterPosition (dB); };

    g.setFont (velmor::ui::localisedFont (labelFontHeight));
    g.setColour (palette.colour (P::textSecondary));
    velmor::ui::drawTranslatedLabel (g, "OUTPUT / dBFS", { 2, 0, 100, 12 }, juce::Justification::centredLeft);

    g.setColour (state.anyOverload() ? palette.decorColours[3] : palette.colour (P::textSecondary));
    velmor::ui::drawTranslatedLabel (g, getReadoutText(), { w - 55, 0, 51, 12 }, juce::Justification::centredRight);

    for (int c = 0; c < 2; ++c)
    {
        const int y = c == 0 ? leftRowY : rightRowY;
        const juce::Rectangle<float> bar ((float) barStartX, (float) y, barLength, (float) barHeight);

        g.setColour (palette.colour (P::textSecondary));
        velmor::ui::drawTranslatedLabel (g, c == 0 ? "L" : "R", { 2, y - 3, 12, 12 }, juce::Justification::centred);

        g.setColour (palette.colour (P::well));
        g.fillRoundedRectangle (bar, 1.0f);
        velmor::ui::drawMeterBar (g, bar, state.level[(size_t) c], palette);

        for (auto dB : tickLevelsDb)
        {
            // The other ticks take the track's own colour, so they hardly show on the empty track
            // and look like notches in the filled part; only 0 dB stands out on both.
            g.setColour (dB == 0.0f ? palette.colour (P::textSecondary).withAlpha (0.7f)
                                    : palette.colour (P::well).withAlpha (0.75f));
            g.drawVerticalLine ((int) xAt (dB), (float) y, (float) (y + barHeight));
        }

        const float peak = state.peak[(size_t) c];
        // A peak resting at the floor gets no marker, so a silent channel shows a bare track.
        if (peak > velmor::ui::OutputMeterState::floorDb)
        {
            g.setColour (peak > 0.0f ? palette.decorColours[3] : palette.colour (P::text).withAlpha (0.85f));
            g.fillRect (xAt (peak) - 1.0f, (float) (y - 1), 1.5f, 8.0f);
        }

        g.setColour (state.clip[(size_t) c] ? palette.decorColours[3] : palette.colour (P::outline));
        g.fillRoundedRectangle ({ (float) (w - 7), (float) y, 4.0f, (float) barHeight }, 1.0f);
    }

    g.setColour (palette.colour (P::textMuted));
    // Each box is 22 pixels wide and starts 11 to the left of its level, which centres the number
    // under the tick.
    for (auto dB : scaleLabelsDb)
        velmor::ui::drawTranslatedLabel (
            g, juce::String ((int) dB), { (int) xAt (dB) - 11, 34, 22, 11 }, juce::Justification::centred);
}
