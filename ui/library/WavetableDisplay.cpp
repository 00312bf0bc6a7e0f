/*
 * Draws a waveform as a single line, with a caption, on a framed background. Each paint() pulls
 * the wave and the caption from the owner's callbacks and keeps no copy, so new data shows only
 * after a repaint. Without a wave provider the frame stays empty and the caption is left out too.
 */
#include "ui/library/WavetableDisplay.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

WavetableDisplay::WavetableDisplay (BankProvider provider)
    : bankProvider (std::move (provider))
{
    setInterceptsMouseClicks (false, false);
}

void WavetableDisplay::paint (juce::Graphics& g)
{
    using P = velmor::ui::ThemePalette;
    const auto palette = velmor::ui::paletteFor (*this);
    g.fillAll (palette.colour (P::well));
    g.setColour (palette.colour (P::outline));
    g.drawRect (getLocalBounds(), 1);
    if (referenceWaveProvider == nullptr)
        return;

    const auto wave = referenceWaveProvider();
    const auto area = getLocalBounds().reduced (4).toFloat();
    juce::Path path;
    for (size_t i = 0; i < wave.size(); ++i)
    {
        // Dividing by size - 1 puts sample 0 on the left edge and sample 255 on the right edge.
        const auto x = area.getX() + area.getWidth() * (float) i / (float) (wave.size() - 1);
        // Screen y grows downwards, hence the minus. A sample of +1 lands 45% of the height above
        // the centre, leaving a 5% margin.
        const auto y = area.getCentreY() - 0.45f * area.getHeight() * juce::jlimit (-1.0f, 1.0f, wave[i]);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (palette.colour (P::accent));
    g.strokePath (path, juce::PathStrokeType (1.5f));
    g.setColour (palette.colour (P::textSecondary));
    g.setFont (velmor::ui::localisedFont (10.0f));
    velmor::ui::drawTranslatedLabel (
        g, currentCaption(), getLocalBounds().reduced (6, 2), juce::Justification::topLeft);
}
