// The phase shape, unison spread, step sequence and macro pictures, and the
// drawing helpers the other pictures share.

#include "engine/sources/PhaseWarp.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/visuals/ModuleVisualDrawing.h"
#include "ui/shell/visuals/SmallPictureRules.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <array>
#include <cmath>

namespace velmor::ui::visuals
{
namespace
{
using P = ThemePalette;
// Passed on as the lower limit when text has to shrink to fit its box.
constexpr float minimumTextScale = 0.72f;
constexpr int referenceWavePoints = 256;
// The share of the plot height a full swing takes on each side of the centre line: in a plot 100
// high, a sample of 1 lies 36 above it.
constexpr float waveHeightShare = 0.36f;

ParameterReader readerOf (const VelmoraModuleVisual& visual)
{
    // The visual is captured by reference, so the reader must not outlive it. The callers here
    // pass the reader straight into a rule function and keep just the geometry it returns.
    return [&visual] (const juce::String& id) { return visual.parameterValue (id); };
}

juce::Colour macroColour (const ThemePalette& palette, const VelmoraModuleVisual& visual, int macro)
{
    // Two lookups in a row: the processor gives the macro's colour index, which is turned into a
    // palette slot and then into the colour of the current theme.
    return palette.colour ((P::Slot) smallpictures::macroColourSlot (visual.getProcessor().macroColour (macro)));
}

/** One cycle of the oscillator's reference wave, its phase warped or not. */
std::array<float, referenceWavePoints> referenceWave (const VelmoraModuleVisual& visual, int oscillator, bool warped)
{
    // Parameter names count oscillators from 1 while the index counts from 0, so oscillator 2
    // reads the osc3 parameters.
    const auto prefix = "osc" + juce::String (oscillator + 1);
    const float mode = visual.parameterValue (prefix + "WarpMode");
    const float amount = visual.parameterValue (prefix + "WarpAmount") / 100.0f;
    // A mode that is not finite falls back to 0 before the cast, and the clamp keeps the code
    // passed to warpPhase within 0 to 5.
    const int code = std::isfinite (mode) ? juce::jlimit (0, 5, (int) mode) : 0;
    std::array<float, referenceWavePoints> wave{};
    for (int k = 0; k < referenceWavePoints; ++k)
    {
        const double phase = (double) k / referenceWavePoints;
        // The warp moves the phase and leaves the sine itself alone. Without it, k = 64 has phase
        // 0.25 and gives the peak value 1; with it, the same k shows the sine at whichever phase
        // warpPhase returns.
        const double shown = warped ? velmor::warpPhase (phase, code, std::isfinite (amount) ? amount : 0.0f) : phase;
        wave[(size_t) k] = (float) std::sin (juce::MathConstants<double>::twoPi * shown);
    }
    return wave;
}
} // namespace

void drawPlotGrid (juce::Graphics& g, const ThemePalette& palette, juce::Rectangle<float> area)
{
    g.setColour (palette.colour (P::outline).withAlpha (0.35f));
    // Seven lines cut the width into eight equal columns; the fourth marks the centre. The two
    // outer edges get no line.
    for (int i = 1; i <= 7; ++i)
        g.drawVerticalLine ((int) (area.getX() + (float) i * area.getWidth() / 8.0f), area.getY(), area.getBottom());
    g.drawHorizontalLine ((int) (area.getY() + area.getHeight() / 2.0f), area.getX(), area.getRight());
}

void drawFitted (juce::Graphics& g,
                 const juce::String& text,
                 juce::Rectangle<float> area,
                 juce::Colour colour,
                 float height,
                 bool bold,
                 juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (localisedFont (height, bold ? juce::Font::bold : juce::Font::plain));
    // The text goes through the translating helper on a single line. Text the user has written
    // must take another path, as macro names do in drawMacroLevels.
    drawTranslatedFittedText (g, text, area.toNearestInt(), justification, 1, minimumTextScale);
}

// The third oscillator takes accent1 and the fourth accent2, not the numeric order of the accents.
// The vector picture colours its anchors A to D in the same order, so a change here belongs in
// anchorColours as well.
juce::Colour oscillatorColour (const ThemePalette& palette, int oscillator)
{
    static constexpr std::array<P::Slot, 4> slots{ P::accent, P::accent4, P::accent1, P::accent2 };
    return palette.colour (slots[(size_t) juce::jlimit (0, 3, oscillator)]);
}

void drawPhaseShape (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    const int oscillator = juce::jlimit (0, 3, visual.getUnitIndex());
    // The title is limited to the area's height, so the plot below it cannot get a negative
    // height; an area 12 high is all title.
    const float th = juce::jmin (a.getHeight(), 18.0f);
    const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + oscillator));
    drawBoldText (g, a.withHeight (th), "PHASE SHAPE  /  " + letter, palette.colour (P::textMuted), 9.0f);
    const juce::Rectangle<float> plot{ a.getX(), a.getY() + th, a.getWidth(), a.getHeight() - th };
    drawPlotGrid (g, palette, plot);
    const float c = plot.getCentreY();
    const auto pathOf = [&] (const std::array<float, referenceWavePoints>& wave)
    {
        juce::Path path;
        for (int k = 0; k < referenceWavePoints; ++k)
        {
            // Dividing by one less than the number of points puts the last sample exactly on the
            // right edge, although its phase is 255/256. Positive samples are subtracted because y
            // grows downwards.
            const juce::Point<float> p{ plot.getX() + (float) k * plot.getWidth() / (referenceWavePoints - 1),
                                        c - plot.getHeight() * wave[(size_t) k] * waveHeightShare };
            k == 0 ? path.startNewSubPath (p) : path.lineTo (p);
        }
        return path;
    };
    g.setColour (palette.colour (P::textMuted).withAlpha (0.4f));
    // The unwarped wave is drawn first and faintly, so the warped one lies on top and can be
    // compared with it.
    g.strokePath (pathOf (referenceWave (visual, oscillator, false)), juce::PathStrokeType (1.0f));
    strokeWithGlow (g, pathOf (referenceWave (visual, oscillator, true)), oscillatorColour (palette, oscillator), 1.6f);
}

void drawUnisonSpread (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    const float th = juce::jmin (a.getHeight(), 20.0f);
    drawBoldText (g, a.withHeight (th), "UNISON SPREAD  /  RANDOM RANGE", palette.colour (P::textSecondary), 9.0f);
    const juce::Rectangle<float> plot{ a.getX(), a.getY() + th, a.getWidth(), a.getHeight() - th };
    drawPlotGrid (g, palette, plot);
    // The voices are laid out in the plot without the title, so their centre falls on the
    // horizontal grid line.
    for (const auto& voice : smallpictures::unisonVoices (readerOf (visual), plot))
    {
        // The blend follows the voice's place in the spread: 0 gives accent, 1 gives accent1, and
        // a single voice at 0.5 gets the colour halfway between.
        const auto colour = palette.colour (P::accent).interpolatedWith (palette.colour (P::accent1), voice.blend);
        g.setColour (colour.withAlpha (0.12f));
        // The halo values are radii, so they are doubled for the ellipse's box. The halo goes down
        // before the dot, which would otherwise be tinted by it.
        g.fillEllipse (juce::Rectangle<float> (2.0f * voice.haloRadiusX, 2.0f * voice.haloRadiusY).withCentre (voice.centre));
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (voice.centre));
    }
}

void drawStepSequence (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    for (const auto& step : smallpictures::stepBars (readerOf (visual), a))
    {
        // Steps beyond the sequence length start from the muted colour, then go through the same
        // blend by position as the others.
        const auto base = palette.colour (step.inSequence ? P::accent : P::textMuted);
        const auto colour = base.interpolatedWith (palette.colour (P::accent1), step.blend);
        g.setColour (colour.withAlpha (0.35f));
        g.fillRoundedRectangle (step.bar, 1.5f);
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (step.pitchDot));
    }
}

void drawMacroCards (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    for (int i = 0; i < smallpictures::numMacros; ++i)
    {
        // Two rows of four cards at a fixed size; the area supplies the origin but does not scale
        // them. Index 5 is column 1, row 1, so it lands 270 right and 271 down. The whole grid
        // reaches 970 across and 491 down from the origin. i / 4 has to stay an integer division
        // to give the row.
        const juce::Rectangle<float> card{ a.getX() + 30.0f + (float) (i % 4) * 240.0f, a.getY() + 46.0f + (float) (i / 4) * 225.0f,
                                           220.0f, 220.0f };
        const auto colour = macroColour (palette, visual, i);
        drawPanelCard (g, card, palette, colour, false, false);
        // Numbers are padded to two digits, so the first card reads 01.
        drawFitted (g, juce::String (i + 1).paddedLeft ('0', 2), { card.getX() + 10.0f, card.getY() + 10.0f, 30.0f, 20.0f },
                    colour.withAlpha (0.65f), 10.0f, true, juce::Justification::centredLeft);
    }
}

void drawMacroLevels (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    const float th = juce::jmin (a.getHeight(), 25.0f);
    drawBoldText (g, a.withHeight (th), "MACRO LEVELS", palette.colour (P::textSecondary), 10.0f);
    // The title height used for drawing is passed on here, so the first row starts right below the
    // title; both have to change together.
    const auto rows = smallpictures::macroRows (readerOf (visual), a, th);
    // The row index is also the macro index, used for name and colour, so macroRows has to keep
    // its order.
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto colour = macroColour (palette, visual, i);
        // A macro's name is the user's own text: drawn as written, never translated.
        g.setColour (colour);
        g.setFont (localisedFont (10.0f, juce::Font::bold));
        drawScaledFittedText (g, visual.getProcessor().macroName (i), row.name.toNearestInt(), juce::Justification::centredLeft, 1, minimumTextScale);
        // The faint track goes down first at full width, and the stronger level bar then covers
        // its left part.
        g.setColour (colour.withAlpha (0.1f));
        g.fillRoundedRectangle (row.track, 2.0f);
        g.setColour (colour.withAlpha (0.75f));
        g.fillRoundedRectangle (row.level, 2.0f);
    }
}
} // namespace velmor::ui::visuals
