/*
 * Shows the selected slot's levels as three captioned bars, redrawn from a copy of the rack
 * meters. refresh gathers the meters, type and family colour from the processor and passes them to
 * update, which stores them and asks for a repaint; paint then works from the stored copy alone.
 * The third row switches between gain reduction and rack output, and its caption, number and bar
 * scale all follow showsGainReduction, so they cannot disagree.
 */
#include "ui/fx/VelmoraFxTelemetryPanel.h"

#include "engine/SynthEngine.h"
#include "fx/rack/FxRack.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cornerRadius = 7.0f;
constexpr int padX = 12, padY = 7;
constexpr int titleHeight = 18;
constexpr int labelWidth = 30, valueWidth = 51;
constexpr int barGap = 6;    ///< between the bar and the value column
constexpr int barHeight = 5; ///< the bar's height in a row taller than it
constexpr float reductionSpanDb = 24.0f;
constexpr float levelCeilingDb = 6.0f;
/** Levels at or below this read as silence. */
constexpr float silentBelowDb = -71.95f;
} // namespace

VelmoraFxTelemetryPanel::VelmoraFxTelemetryPanel()
{
    setComponentID ("fx.telemetry");
    // Clicks on the panel pass through to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

void VelmoraFxTelemetryPanel::update (const velmor::FxRackMeterLevels& meters, int slot, int type, int colourIndex)
{
    for (size_t i = 0; i < slotLevels.size(); ++i)
        slotLevels[i] = { meters.inputDb[i], meters.outputDb[i], meters.reductionDb[i] };
    rackLevels = { meters.branchADb, meters.branchBDb, meters.outputDbRack };
    selectedSlot = juce::jlimit (0, numSlots - 1, slot);
    effectType = type;
    familyColourIndex = colourIndex;
    repaint();
}

void VelmoraFxTelemetryPanel::refresh (VelmoraAudioProcessor& processor, int slot)
{
    velmor::FxRackMeterLevels meters;
    processor.getEngine().getActiveFxRack().getMeterLevels (meters);
    // Clamped before the lookups, because update's own clamp would come too late for them: slot 20
    // must fetch the type and variant of slot 15, the slot whose levels are then shown.
    const int shown = juce::jlimit (0, numSlots - 1, slot);
    const int type = processor.getFxSlotType (shown);
    const int variant = velmor::ui::readFxSlotVariant (processor.getParameterTree(), shown, type);
    update (meters, shown, type, velmor::ui::fxFamilyColourIndex (type, variant));
}

bool VelmoraFxTelemetryPanel::showsGainReduction (int type) noexcept
{
    return type == 9 || type == 10 || type == 13 || (type >= 27 && type <= 29);
}

juce::String VelmoraFxTelemetryPanel::valueText (float valueDb, bool reduction)
{
    // The negated test also sends a NaN level to "-inf dB". A level of -71.9 prints as it is,
    // while -71.96, which would round to the floor's -72.0, counts as silence. A reduction of 0
    // prints "0.0 dB".
    if (!reduction && !(valueDb > silentBelowDb))
        return "-inf dB";
    return juce::String (valueDb, 1) + " dB";
}

float VelmoraFxTelemetryPanel::barFraction (float valueDb, bool reduction) noexcept
{
    // std::clamp would let a NaN through into the bar's width. An infinite value of either sign
    // also gives an empty bar.
    if (!std::isfinite (valueDb))
        return 0.0f;
    // A reduction of 12 dB fills 12 / 24 = 0.5. A level of -33 dB fills (-33 + 72) / 78 = 0.5, and
    // 0 dB about 0.92, which leaves room for overshoot up to +6 dB.
    const float f = reduction ? valueDb / reductionSpanDb : (valueDb - floorDb) / (levelCeilingDb - floorDb);
    return std::clamp (f, 0.0f, 1.0f);
}

VelmoraFxTelemetryPanel::Levels VelmoraFxTelemetryPanel::getShownLevels() const noexcept
{
    return { rowValue (0), rowValue (1), rowValue (2) };
}

float VelmoraFxTelemetryPanel::rowValue (int row) const noexcept
{
    const auto& s = slotLevels[(size_t) selectedSlot];
    if (row == 0)
        return s.inputDb;
    if (row == 1)
        return s.outputDb;
    // The rack output does not depend on the selected slot; the reduction does.
    return showsGainReduction (effectType) ? s.reductionDb : rackLevels[2];
}

juce::String VelmoraFxTelemetryPanel::rowLabel (int row) const
{
    if (row == 0)
        return "IN";
    if (row == 1)
        return "OUT";
    return showsGainReduction (effectType) ? "GR" : "RACK";
}

juce::String VelmoraFxTelemetryPanel::rowValueText (int row) const
{
    return valueText (rowValue (row), row == 2 && showsGainReduction (effectType));
}

void VelmoraFxTelemetryPanel::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    juce::Colour accent = findColour (juce::Slider::thumbColourId);
    // Under any other look and feel the slider thumb colour stays, and the family colour index has
    // no effect.
    if (auto* look = dynamic_cast<VelmoraLookAndFeel*> (&getLookAndFeel()))
        accent = velmor::ui::paletteAccentColour (look->getPalette(), familyColourIndex);

    const int x0 = 0, y0 = 0, w = getWidth(), h = getHeight();
    g.setColour (text.withAlpha (0.1f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    g.setColour (text.withAlpha (0.22f));
    g.drawRoundedRectangle (
        juce::Rectangle<float> (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0)),
        cornerRadius,
        1.0f);

    const int iw = std::max (w - 2 * padX, 0);
    const int ih = std::max (h - 2 * padY, 0);
    const int th = std::min (ih, titleHeight);
    g.setColour (text.withAlpha (0.72f));
    g.setFont (velmor::ui::localisedFont (11.0f, juce::Font::bold));
    velmor::ui::drawTranslatedLabel (
        g, "SIGNAL / LEVEL", { x0 + padX, y0 + padY, iw, th }, juce::Justification::centredLeft);

    int ry = y0 + 11 + th;
    int remaining = std::max (ih - th - 8, 0);
    // At a height of 100, ih is 86, the title takes 18 and 8 more are held back, leaving 60: three
    // rows of 20. The minimum of 1 keeps the row height positive in a box too small for rows.
    const int rh = std::max (remaining / numRows, 1);
    const int lw = std::min (iw, labelWidth);
    const int vw = std::min (iw - lw, valueWidth);
    const int vx = x0 + padX + iw - vw;
    // Both branches give the label's right end plus 3 px, since the label column shrinks to iw
    // when iw is below 30.
    const int bx = iw < labelWidth ? x0 + iw + 15 : x0 + padX + labelWidth + 3;
    // At a width of 220, iw is 196 and the bar gets 196 - 30 - 51 - 6 = 109 px, from x 45 to 154.
    // The value column starts at 157, so the 6 px split into 3 on either side.
    const int bw = std::max (iw - lw - vw - barGap, 0);
    const int ins = std::max ((rh - barHeight) / 2, 0);

    for (int row = 0; row < numRows; ++row)
    {
        // Rows take only what is left: with 1 px remaining, the first row gets it and the other
        // two have height 0.
        const int rowHeight = std::min (remaining, rh);
        const bool reduction = row == 2 && showsGainReduction (effectType);
        const float value = rowValue (row);

        g.setColour (text.withAlpha (0.68f));
        g.setFont (velmor::ui::localisedFont (10.0f, juce::Font::bold));
        velmor::ui::drawTranslatedLabel (
            g, rowLabel (row), { x0 + padX, ry, lw, rowHeight }, juce::Justification::centredLeft);

        g.setColour (text.withAlpha (0.86f));
        g.setFont (velmor::ui::localisedFont (10.0f));
        // Numbers are not catalogue texts: drawn as they are, in the scaled size.
        velmor::ui::drawScaledFittedText (
            g, valueText (value, reduction), { vx, ry, vw, rowHeight }, juce::Justification::centredRight, 1, 0.72f);

        const juce::Rectangle<float> well (
            (float) bx, (float) (ry + ins), (float) bw, (float) std::max (rowHeight - 2 * ins, 0));
        g.setColour (text.withAlpha (0.1f));
        g.fillRoundedRectangle (well, 2.0f);
        g.setColour (accent.withAlpha (0.8f));
        g.fillRoundedRectangle (well.withWidth (barFraction (value, reduction) * (float) bw), 2.0f);

        ry += rowHeight;
        remaining -= rowHeight;
    }
}
