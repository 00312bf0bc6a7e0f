// The FX performance panel's picture: the card in the effect family's
// colours and the view its type and circuit choose.

#include "ui/fx/FxPerformancePanel.h"

#include "fx/algorithms/FiveBandEq.h"
#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/AmbientRibbon.h"
#include "ui/fx/FxPerformanceRules.h"
#include "ui/fx/FxResponseGraph.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/fx/GlowDot.h"
#include "ui/fx/SpaceVisual.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/TextDrawing.h"

#include <algorithm>
#include <cmath>
#include <complex>

using namespace velmor::ui::fxperformance;

namespace
{
// The curve is drawn as 320 segments. The loop includes both ends, so eqResponseDb runs 321 times
// in one paint.
constexpr int eqCurvePoints = 320;
constexpr int legacyReverb = 5;

// Rounds to whole pixels first, then insets by r on every side. The sizes stop at 0: a width of 20
// with r = 12 would come to -4 and becomes an empty rectangle instead.
juce::Rectangle<int> reduced (juce::Rectangle<float> area, int r)
{
    const auto a = area.toNearestInt();
    return { a.getX() + r, a.getY() + r, juce::jmax (0, a.getWidth() - 2 * r), juce::jmax (0, a.getHeight() - 2 * r) };
}
} // namespace

// Works out the colours and the live record, draws the card, then hands over to the first view
// whose test matches. The order of the tests matters because some conditions overlap. A type that
// matches none of them gets the general response graph, as does a chorus ensemble with its stack
// unison switch off.
void FxPerformancePanel::paint (juce::Graphics& g)
{
    // The component may run under a look and feel of another class, in which case palette 0 stands
    // in.
    const auto* lnf = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : velmor::ui::themePalette (0);
    const int t = shownType;
    const int variant = velmor::ui::readFxSlotVariant (processor.getParameterTree(), slot, t);
    const auto accent = velmor::ui::paletteAccentColour (palette, velmor::ui::fxFamilyColourIndex (t, variant));
    PictureColours colours;
    colours.primary = velmor::ui::fxPicturePrimary (accent);
    colours.secondary = velmor::ui::fxPictureSecondary (colours.primary, palette.colours[11]);
    colours.outline = palette.colours[5];
    colours.label = palette.colours[8];
    // At visual quality 0 the record keeps its defaults: levels and mix at 0 and the transient
    // time at its idle 12 seconds. Its energy is then 0, so the picture rests whatever the slot
    // plays.
    if (processor.getUiVisualQuality() != 0)
        colours.record = live;

    // The picture takes what lies below the control strip. A panel 200 pixels high leaves 165, and
    // one shorter than pictureTop leaves a height of 0 rather than a negative one. The area starts
    // at x = 0, which paintEqualiser relies on.
    const juce::Rectangle<float> area (
        0.0f, (float) pictureTop, (float) getWidth(), (float) juce::jmax (0, getHeight() - pictureTop));
    velmor::ui::drawPanelCard (g, area, palette, colours.primary, false, false);

    if (t == chorusEnsemble && slotParameterValue ("StackUnisonV218") >= 0.5f)
        paintStackUnison (g, area, colours);
    else if (t >= firstEngineSet && t <= lastEngineSet)
        paintEngineSet (g, area, colours);
    else if (usesMixerCircuit())
        paintStereoLevel (g, area, colours);
    else if (usesBandsCircuit())
        paintBands (g, area, colours);
    else if (t == spaceReverb && slotParameterValue ("TankCircuitV42") < 0.5f &&
             truncatedIs (effectiveSlotValue ("SpaceMode"), shimmerMode))
        velmor::ui::drawFxResponseGraph (g, area, palette, t, *this, colours.record, processor.getTempoBpm());
    else if (t == legacyReverb || t == spaceReverb)
        velmor::ui::drawSpaceVisual (g, area, palette, spaceVisualState(), colours.record);
    else if (t == parametricEq)
    {
        // The trims can take the width or height of a very small area below zero, so both are
        // clamped to 0 where the rectangle is passed on.
        const auto backdrop =
            area.withTrimmedLeft (2.0f).withTrimmedRight (2.0f).withTrimmedTop (4.0f).withTrimmedBottom (4.0f);
        velmor::ui::drawAmbientRibbon (g,
                                       backdrop.withWidth (std::max (0.0f, backdrop.getWidth()))
                                           .withHeight (std::max (0.0f, backdrop.getHeight())),
                                       palette,
                                       colours.primary,
                                       colours.secondary,
                                       colours.record,
                                       0.55f,
                                       0.5f);
        // Comes after the ribbon so that the curve and the band handles lie over it.
        paintEqualiser (g, area, colours);
    }
    else
        velmor::ui::drawFxResponseGraph (g, area, palette, t, *this, colours.record, processor.getTempoBpm());
}

// Fills one state from whichever of three parameter sets the slot uses, turning percentages into
// fractions. The legacy and tank branches return early and leave the fields they don't set, such
// as frozen and duck, at the state's own defaults.
velmor::ui::SpaceVisualState FxPerformancePanel::spaceVisualState() const
{
    velmor::ui::SpaceVisualState s;
    const auto v = [this] (const char* suffix) { return effectiveSlotValue (suffix); };
    s.mix = v ("Mix") / 100.0f;
    if (shownType == legacyReverb)
    {
        // A comb loop of 1640 samples at 44.1 kHz whose feedback grows with the size.
        s.classic = true;
        s.size = v ("ReverbSize") / 100.0f;
        // The time for the loop to fall by 60 dB: ln 0.001 times the loop length, divided by the
        // log of the feedback. Size 0.5 gives a feedback of 0.815 and about 1.26 s; sizes 0 and 1
        // give about 0.67 s and 5.0 s. Feedback stays below 1 over that range, so both logs are
        // negative and the time is positive.
        s.decaySeconds = std::log (0.001f) * 0.037188208616780044f / std::log (0.68f + 0.27f * s.size);
        s.damping = v ("ReverbDamping") / 100.0f;
        s.dampingHz = 7500.0f;
        s.diffusion = 0.7f;
        s.width = v ("ReverbWidth") / 100.0f;
        s.preDelayMs = processor.getReverbPreDelayMs (slot);
        return s;
    }
    if (usesTankCircuit())
    {
        const float decay = v ("TankDecayV42");
        s.mode = 2;
        // The same 60 dB formula, with a loop of size x 0.27 s and decay / 100 as its gain. Size 1
        // and decay 50 give about 2.7 s. A decay under 0.01 takes a fixed 0.1 s, and the floor of
        // 0.001 keeps the log finite.
        s.decaySeconds = decay < 0.01f ? 0.1f
                                       : v ("TankSizeV42") * 0.27f * std::log (0.001f) /
                                             std::log (std::max (decay / 100.0f, 0.001f));
        s.size = v ("TankSizeV42") / 1.9f;
        s.damping = v ("TankDampingV42") / 100.0f;
        s.dampingHz = v ("TankHighCutV42");
        s.diffusion = 0.75f;
        s.width = v ("TankWidthV42") / 100.0f;
        s.preDelayMs = v ("TankPredelayV42");
        s.lowCutHz = v ("TankLowCutV42");
        return s;
    }
    // A frequency in Hz, used twice: unchanged as dampingHz, and as a fraction for damping. 2 kHz
    // gives 1 - ln 10 / ln 90, about 0.49.
    const float damping = v ("SpaceP3");
    s.mode = (int) v ("SpaceMode");
    s.frozen = v ("SpaceP7") > 0.5f;
    s.decaySeconds = v ("SpaceP1");
    s.size = v ("SpaceP2") / 100.0f;
    // 200 Hz damps fully, 18 kHz (200 x 90) and above not at all, on a log scale.
    s.damping = 1.0f - juce::jlimit (0.0f, 1.0f, std::log (std::max (damping, 200.0f) / 200.0f) / std::log (90.0f));
    s.dampingHz = damping;
    s.diffusion = v ("SpaceP4") / 100.0f;
    s.width = v ("SpaceP5") / 100.0f;
    s.preDelayMs = v ("SpaceP6");
    s.lowCutHz = v ("SpaceP8");
    s.duck = v ("SpaceP9") / 100.0f;
    return s;
}

void FxPerformancePanel::paintStackUnison (juce::Graphics& g, juce::Rectangle<float> a, const PictureColours& colours)
{
    const auto primary = colours.primary;
    // Rounded rather than truncated, then held to 1..8 so that at least one line is drawn.
    const int voices = juce::jlimit (1, 8, (int) std::lround (effectiveSlotValue ("StackUnisonP1V218")));
    const float detune = effectiveSlotValue ("StackUnisonP2V218");
    g.setColour (primary);
    const float cx = a.getCentreX(), cy = a.getCentreY();
    for (int i = 0; i < voices; ++i)
    {
        // Spreads the voices evenly over -1..1: four voices stand at -1, -1/3, 1/3 and 1. A single
        // voice goes to the centre, since the formula would divide by zero.
        const float s = voices == 1 ? 0.0f : 2.0f * (float) i / (float) (voices - 1) - 1.0f;
        // The offset grows with both detune and picture width. With a width of 500 and a detune of
        // 25 the outer voices stand 50 pixels from the centre.
        const float x = cx + a.getWidth() * s * 0.004f * detune;
        g.drawLine (x, cy - 20.0f, x, cy + 20.0f, 2.0f);
    }
    g.setFont (12.0f);
    g.drawText ("STACK UNISON / SUM OF VOICES", reduced (a, 12), juce::Justification::centredTop, true);
}

void FxPerformancePanel::paintEngineSet (juce::Graphics& g, juce::Rectangle<float> a, const PictureColours& colours)
{
    const auto primary = colours.primary, label = colours.label;
    const auto& info = velmor::getFxTypeInfo (shownType);
    // The parameter's suffix is built from the type's catalogue key, so a key and its mode
    // parameter must be renamed together.
    const int mode = (int) slotParameterValue (juce::String (info.key) + "Mode");
    const auto descriptor = velmor::describeEngineSetFx (shownType, mode);
    g.setColour (primary);
    g.setFont (25.0f);
    g.drawText (descriptor.modelName, a.toNearestInt(), juce::Justification::centred, true);
    g.setColour (label);
    g.setFont (12.0f);
    g.drawText (info.displayName, reduced (a, 12), juce::Justification::centredTop, true);
}

void FxPerformancePanel::paintStereoLevel (juce::Graphics& g, juce::Rectangle<float> a, const PictureColours& colours)
{
    const auto primary = colours.primary, label = colours.label;
    const float level = juce::jlimit (0.0f, 1.0f, effectiveSlotValue ("MixerLevelV45") / 100.0f);
    // An exponential taper from -70 dB just above zero to +12 dB at full level; 0.5 reads -10.05
    // dB. Zero is caught first because the formula would print -70 dB there instead of MUTE.
    const juce::String text =
        level <= 0.0f ? juce::String ("MUTE")
                      : juce::String (82.0 * std::expm1 (-2.0 * level) / std::expm1 (-2.0) - 70.0, 2) + " dB";
    g.setColour (primary);
    g.setFont (26.0f);
    velmor::ui::drawTranslatedLabel (g, text, a.toNearestInt(), juce::Justification::centred);
    g.setColour (label);
    g.setFont (12.0f);
    velmor::ui::drawTranslatedLabel (g, "STEREO LEVEL", reduced (a, 10), juce::Justification::centredTop);
}

// Plots output level against input level for three bands, computing the curves here from the
// slot's controls. No audio or live record goes into them.
void FxPerformancePanel::paintBands (juce::Graphics& g, juce::Rectangle<float> a, const PictureColours& colours)
{
    const auto primary = colours.primary, secondary = colours.secondary, frame = colours.outline, label = colours.label;
    const auto p = [this] (int k) { return effectiveSlotValue ("BandsP" + juce::String (k) + "V43"); };
    const float amount = p (16), input = p (21), output = p (22), knee = p (25);
    const float mix = effectiveSlotValue ("Mix");
    const bool topology = slotParameterValue ("BandsTopologyV74") >= 0.5f;
    // Amount and mix are both percentages, so the factor brings their product to 0..1: 50 and 100
    // give 0.5. It scales the input, output and band gains alike, so at 0 each curve is the plain
    // line where output equals input.
    const float k = amount * mix * 0.0001f;
    // The 56 pixels are four gaps of 14: one at each side and two between the columns.
    const float columnWidth = (a.getWidth() - 56.0f) / 3.0f;
    const float columnTop = a.getY() + 27.0f, columnHeight = a.getHeight() - 54.0f;
    // Gives how far a level counts as past its threshold, with a quadratic bend across the knee.
    // For a knee of 6, u = -3 gives 0, u = 0 gives 0.75 and u = 3 gives 3, so the pieces meet
    // without a step. A knee near zero is handled first to avoid dividing by it.
    const auto kneeOf = [knee] (float u)
    {
        if (knee < 0.000001f)
            return std::max (u, 0.0f);
        if (u <= -knee / 2.0f)
            return 0.0f;
        if (u >= knee / 2.0f)
            return u;
        return (u + knee / 2.0f) * (u + knee / 2.0f) / (2.0f * knee);
    };
    // A ratio of 100 or more counts as infinite: its slope of 0 holds the level at the threshold.
    const auto reciprocal = [] (float ratio) { return ratio >= 100.0f ? 0.0f : 1.0f / ratio; };
    static const std::array<const char*, 3> names{ "LOW", "MID", "HIGH" };

    for (int i = 0; i < 3; ++i)
    {
        // Parameters 1 to 15 hold five values per band: low starts at 1, mid at 6 and high at 11.
        const int b = 5 * i;
        const float below = p (b + 1), above = p (b + 2), upRatio = p (b + 3), downRatio = p (b + 4), out = p (b + 5);
        // The middle band has no switch. A band switched off still has its curve drawn, but
        // faintly.
        const bool enabled = i == 1 || (i == 0 ? p (23) >= 0.5f : p (24) >= 0.5f);
        const auto colour = primary.interpolatedWith (secondary, (float) i * 0.5f).withAlpha (enabled ? 1.0f : 0.3f);
        const float left = a.getX() + 14.0f + (float) i * (columnWidth + 14.0f);
        const juce::Rectangle<float> column (left, columnTop, columnWidth, columnHeight);
        g.setColour (frame.withAlpha (0.4f));
        g.drawRect (column, 1.0f);

        juce::Path curve;
        for (int j = 0; j <= 160; ++j)
        {
            // Steps of half a dB from -80 to 0. The input gain shifts the level being processed
            // but not x, which follows j alone.
            const float in = -80.0f + (float) j / 2.0f + input * k;
            // The thresholds are compared with a level 20 dB below the plotted one, so a threshold
            // of -30 acts from -10 on the curve.
            float v = in - 20.0f;
            if (topology)
                v = std::max (v, -100.0f);
            // With no knee, a level 12 dB over the upper threshold at ratio 4 gives (0.25 - 1) x
            // 12 = -9 dB, to which the band's output gain is added. The next line mirrors this: 20
            // dB under the lower threshold at ratio 2 gives +10 dB.
            const float down = (reciprocal (downRatio) - 1.0f) * kneeOf (v - above) + out;
            const float up = (1.0f - reciprocal (upRatio)) * kneeOf (below - v);
            // With the topology switch on, the upward part is capped by itself after scaling,
            // before it joins the downward part. Both forms are then held to -80..60 dB.
            const float gain =
                juce::jlimit (-80.0f, 60.0f, topology ? down * k + std::min (up * k, 36.15f) : (down + up) * k);
            const float level = in + gain + output * k;
            const float x = left + columnWidth * (float) j / 160.0f;
            // The vertical axis spans 104 dB, from -80 at the bottom to +24 at the top, so 0 dB
            // sits about 77% of the way up. Levels outside stay on the column's edge.
            const float y = column.getBottom() - columnHeight * juce::jlimit (0.0f, 1.0f, (level + 80.0f) / 104.0f);
            if (j == 0)
                curve.startNewSubPath (x, y);
            else
                curve.lineTo (x, y);
        }
        g.setColour (colour);
        g.strokePath (curve, juce::PathStrokeType (1.8f));
        g.setFont (12.0f);
        velmor::ui::drawTranslatedLabel (g,
                                         names[(size_t) i],
                                         { (int) left, (int) (a.getY() + 4.0f), (int) columnWidth, 20 },
                                         juce::Justification::centred);
    }
    g.setColour (label);
    g.setFont (12.0f);
    velmor::ui::drawTranslatedLabel (
        g,
        "INPUT / OUTPUT dB     -80 to 0     |     Below: upward dynamics     Above: downward dynamics",
        a.toNearestInt(),
        juce::Justification::centredBottom);
}

// Evaluates the filters' transfer functions at one frequency, without running audio. The sample
// rate must be above zero, since it divides the frequency; paintEqualiser supplies a fallback.
float FxPerformancePanel::eqResponseDb (float hz, double sampleRate) const
{
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
    const auto z2 = z1 * z1;
    // Magnitude of one second-order section at this frequency. The floor under the denominator
    // prevents a division by zero.
    const auto magnitude = [&z1, &z2] (double b0, double b1, double b2, double a0, double a1, double a2)
    { return std::abs (b0 + b1 * z1 + b2 * z2) / std::max (std::abs (a0 + a1 * z1 + a2 * z2), 1.0e-20); };
    // Parameters 1 to 12 hold frequency, gain and Q for four bands in turn, and 13 onwards hold
    // their switches.
    const auto band = [this] (int p) { return effectiveSlotValue ("ParamEQP" + juce::String (p)); };

    if (slotParameterValue ("ContourEQV39") >= 0.5f)
    {
        std::array<float, velmor::FiveBandEq::kBandValues> values{};
        for (int p = 0; p < 12; ++p)
            values[(size_t) p] = band (p + 1);
        // The fifth band has parameters of its own and fills the last three places, in the same
        // frequency, gain, Q order.
        values[12] = effectiveSlotValue ("ContourEQFrequencyV39");
        values[13] = effectiveSlotValue ("ContourEQGainV39");
        values[14] = effectiveSlotValue ("ContourEQQV39");
        velmor::FiveBandEq eq;
        velmor::designFiveBandEq (eq, sampleRate, values, effectiveSlotValue ("ContourEQScaleV39") / 100.0f);
        double product = 1.0;
        // The sections run in series, so their magnitudes multiply and are converted to dB once at
        // the end. They carry no a0, hence the 1.0 in its place. The floor of 1.0e-9 limits the
        // result to -180 dB.
        for (const auto& s : eq.sections)
            product *= magnitude (s.b0, s.b1, s.b2, 1.0, s.a1, s.a2);
        return (float) (20.0 * std::log10 (std::max (product, 1.0e-9)));
    }

    const int mode = (int) effectiveSlotValue ("ParamEQMode");
    double db = 0.0;
    for (int j = 0; j < numEqBands; ++j)
    {
        // Mode m takes band m out of the response, counting from 1, so mode 0 leaves out none.
        if (band (13 + j) < 0.5f || mode == j + 1)
            continue;
        // The peaking section of the audio-EQ cookbook.
        const double f = std::min ((double) band (3 * j + 1), 0.45 * sampleRate);
        // Divided by 40, not 20, because the section applies this factor twice at its centre: +6
        // dB gives 1.41, whose square is about 2.
        const double a = std::pow (10.0, band (3 * j + 2) / 40.0);
        const double w0 = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        // The floor on Q avoids dividing by zero.
        const double alpha = std::sin (w0) / (2.0 * std::max ((double) band (3 * j + 3), 0.1));
        const double cosW0 = std::cos (w0);
        // Bands in series add in dB, so skipping one equals a flat response from it.
        db += 20.0 *
              std::log10 (std::max (
                  magnitude (
                      1.0 + alpha * a, -2.0 * cosW0, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW0, 1.0 - alpha / a),
                  1.0e-9));
    }
    return (float) db;
}

void FxPerformancePanel::paintEqualiser (juce::Graphics& g, juce::Rectangle<float> a, const PictureColours& colours)
{
    const auto primary = colours.primary, secondary = colours.secondary, grid = colours.outline, label = colours.label;
    {
        // Limits the clip to this block, so steep curves and handles near the edge can't spill
        // over the strip, while the hint text below is drawn with the earlier state restored.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (a.getSmallestIntegerContainer());

        g.setColour (grid.withAlpha (0.36f));
        for (int i = 1; i <= 3; ++i)
        {
            // Lines at the quarter heights, cut to whole pixels. The middle one marks 0 dB and the
            // others half the plot range above and below.
            const auto y = (float) (int) (a.getY() + a.getHeight() * (float) i / 4.0f);
            g.drawLine (0.0f, y, a.getWidth(), y, 1.0f);
        }

        // The processor may report no rate before playback is prepared, and the response needs one
        // to divide by.
        const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
        juce::Path curve;
        for (int k = 0; k <= eqCurvePoints; ++k)
        {
            const float share = (float) k / (float) eqCurvePoints;
            // Equal distances are equal frequency ratios, so the middle of the picture is the
            // geometric mean of its two ends.
            const float hz = lowestHz * std::pow (decadesSpan, share);
            // 0 dB lies at mid-height, and plus or minus plotRangeDb reaches the top or bottom
            // edge.
            const float y =
                a.getY() + a.getHeight() / 2.0f - eqResponseDb (hz, rate) * a.getHeight() / (2.0f * plotRangeDb);
            if (k == 0)
                curve.startNewSubPath (a.getWidth() * share, y);
            else
                curve.lineTo (a.getWidth() * share, y);
        }
        // Until the shared curve plot exists: the curve over a light fill down to the picture's floor.
        auto filled = curve;
        // The fill closes a copy down to the bottom corners. The original path stays open, so its
        // stroke shows no lines along the sides or floor.
        filled.lineTo (a.getWidth(), a.getBottom());
        filled.lineTo (0.0f, a.getBottom());
        filled.closeSubPath();
        g.setColour (secondary.withAlpha (0.16f));
        g.fillPath (filled);
        g.setColour (primary);
        g.strokePath (curve, juce::PathStrokeType (1.8f));

        const bool contour = usesContourEQ();
        const int n = bandCount();
        const float energy = colours.record.energy();
        for (int k = 0; k < n; ++k)
        {
            const auto p = eqBandPoint (k);
            // Runs from the primary colour at the first band to the secondary at the last. The
            // division needs bandCount to be at least 2.
            const auto colour = primary.interpolatedWith (secondary, (float) k / (float) (n - 1));
            // With the contour circuit the mode bypasses nothing. Otherwise the bypassed band
            // loses its glow and its dot fades, but the handle stays visible.
            const bool active = contour || !truncatedIs (slotParameterValue ("ParamEQMode"), k + 1);
            if (active)
                velmor::ui::drawGlowDot (
                    g, p, 8.0f + 7.0f * energy, colour, juce::jlimit (0.0f, 1.0f, 0.34f + 0.38f * energy));
            const auto dot = colour.interpolatedWith (juce::Colours::white, 0.25f).withAlpha (active ? 1.0f : 0.3f);
            g.setColour (dot);
            g.fillEllipse (p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f);
            velmor::ui::drawTranslatedLabel (g,
                                             juce::String (k + 1),
                                             { (int) (p.x + 8.0f), (int) (p.y - 10.0f), 22, 20 },
                                             juce::Justification::centredLeft);
        }
    }
    g.setColour (label);
    velmor::ui::drawTranslatedLabel (g,
                                     "20 Hz                 drag: frequency / gain     wheel: Q                 20 kHz",
                                     a.toNearestInt(),
                                     juce::Justification::centredBottom);
}
