/*
 * Draws a row of six equal cells and highlights at most one of them. The two tables pair a cell's
 * position with its caption and with the engine's stage number; litCell searches that pairing
 * backwards, and paint gives the cell it finds the progress fill. The state is written from
 * outside, so a change shows only after a repaint.
 */
#include "ui/modulation/VelmoraEnvelopeActivity.h"

#include "ui/shell/text/TextDrawing.h"

#include <array>

namespace
{
constexpr std::array<const char*, VelmoraEnvelopeActivity::numCells> stageNames{ "DELAY", "ATTACK",  "HOLD",
                                                                                 "DECAY", "SUSTAIN", "RELEASE" };
// Delay comes first on screen but is stage 6 in the engine, so a stage number can't serve as a
// cell index: 6 would lie past the end.
constexpr std::array<int, VelmoraEnvelopeActivity::numCells> cellStages{ 6, 1, 2, 3, 4, 5 };
} // namespace

int VelmoraEnvelopeActivity::stageOfCell (int cell) noexcept
{
    return cell >= 0 && cell < numCells ? cellStages[(size_t) cell] : 0;
}

juce::Rectangle<float> VelmoraEnvelopeActivity::cellArea (juce::Rectangle<float> bounds, int cell) noexcept
{
    // 3 pixels of each cell's share stay empty as a gap: a strip 300 wide gives cells 47 wide, 50
    // apart.
    const float width = bounds.getWidth() / (float) numCells;
    return { bounds.getX() + (float) cell * width, bounds.getY(), width - 3.0f, bounds.getHeight() };
}

int VelmoraEnvelopeActivity::litCell (bool isActive, int stageNumber) noexcept
{
    if (!isActive)
        return -1;
    for (int i = 0; i < numCells; ++i)
        if (cellStages[(size_t) i] == stageNumber)
            return i;
    // Stage 0 and unknown numbers light nothing, even while active.
    return -1;
}

void VelmoraEnvelopeActivity::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    const auto bar = findColour (juce::Slider::thumbColourId);
    g.setFont (juce::Font (9.0f));
    const int lit = litCell (active, stage);
    const auto bounds = getLocalBounds().toFloat();
    for (int i = 0; i < numCells; ++i)
    {
        const auto cell = cellArea (bounds, i);
        const bool isLit = i == lit;
        g.setColour (text.withAlpha (isLit ? 0.12f : 0.04f));
        g.fillRoundedRectangle (cell, 2.0f);
        if (isLit)
        {
            // Clamped so that the fill and its underline stay inside the cell.
            const float p = juce::jlimit (0.0f, 1.0f, progress);
            g.setColour (bar.withAlpha (juce::jlimit (0.0f, 1.0f, 0.17f + 0.12f * level)));
            g.fillRoundedRectangle (cell.withWidth (cell.getWidth() * p), 2.0f);
            g.setColour (bar);
            g.fillRect (cell.getX(), cell.getBottom() - 1.0f, cell.getWidth() * p, 1.0f);
        }
        else
            g.setColour (text.withAlpha (0.36f));
        velmor::ui::drawTranslatedLabel (g, stageNames[(size_t) i], cell.toNearestInt(), juce::Justification::centred);
    }
}

namespace velmor::ui
{
std::unique_ptr<VelmoraEnvelopeActivity> makeEnvelopeActivity()
{
    return std::make_unique<VelmoraEnvelopeActivity>();
}
} // namespace velmor::ui
