/*
 * Finds which two parameters hold the vector base position and converts between pad positions and
 * pixels. vectorPadField computes the drawing area from the pad's size, and the two conversions
 * take that rectangle, so both must be given the same one to undo each other. Pixel y grows
 * downwards while pad y grows upwards, so both measure y from the bottom edge.
 */
#include "ui/modulation/VectorPadGeometry.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int tallestLayout = 368, headerHeight = 28, footerHeight = 55;
constexpr int controlsBelowField = 24, fieldGap = 14, fieldTop = 19;
constexpr float fieldX = 30.0f, fieldMargin = 36.0f, sideMargin = 24.0f;
constexpr int customSceneBank = 3, lastHomeSceneBank = 2;

float raw (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    // An absent parameter reads as 0, which is the same as its switch being off.
    const auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace

std::pair<juce::String, juce::String> vectorPositionParameterIds (juce::AudioProcessorValueTreeState& parameters)
{
    if (const auto map = (int) std::trunc (raw (parameters, "sceneFactoryMap")); map != 0)
    {
        const auto prefix = "sceneFactory" + juce::String (map);
        return { prefix + "X", prefix + "Y" };
    }
    if (raw (parameters, "sceneOwnXY") < 0.5f)
        return { "vectorX", "vectorY" };
    // A homeSceneBank of 1.9 gives bank 1 and one of 7 is limited to 2, so bank 3 is reached only
    // through sceneCustomEnabled.
    const auto bank = raw (parameters, "sceneCustomEnabled") >= 0.5f
                          ? customSceneBank
                          : juce::jlimit (0, lastHomeSceneBank, (int) std::trunc (raw (parameters, "homeSceneBank")));
    const auto prefix = "scenePosition" + juce::String (bank);
    return { prefix + "X", prefix + "Y" };
}

juce::Rectangle<float> vectorPadField (int width, int height) noexcept
{
    // Space goes to the header first, then the footer, and the field gets what is left. At height
    // 368 that is 344 - 28 - 55 - 14 = 247, and a taller pad adds nothing; at 150 it is 29.
    const auto content = juce::jmax (juce::jmin (height, tallestLayout) - controlsBelowField, 0);
    const auto header = juce::jmin (content, headerHeight);
    const auto rest = content - header;
    const auto footer = juce::jmin (rest, footerHeight);
    const auto fieldWidth = juce::jmax (juce::jmax ((float) width - sideMargin, 0.0f) - fieldMargin, 0.0f);
    const auto fieldHeight = (float) juce::jmax (rest - footer - fieldGap, 0);
    return { fieldX, (float) (header + fieldTop), fieldWidth, fieldHeight };
}

juce::Point<float> vectorPadPixel (juce::Rectangle<float> field, juce::Point<float> position) noexcept
{
    return { field.getX() + field.getWidth() * position.x, field.getBottom() - field.getHeight() * position.y };
}

juce::Point<float> vectorPadPosition (juce::Rectangle<float> field, juce::Point<float> pixel) noexcept
{
    // A collapsed field counts as one pixel wide or high, which avoids dividing by zero.
    const auto w = juce::jmax (field.getWidth(), 1.0f), h = juce::jmax (field.getHeight(), 1.0f);
    return { juce::jlimit (0.0f, 1.0f, (pixel.x - field.getX()) / w),
             juce::jlimit (0.0f, 1.0f, (field.getBottom() - pixel.y) / h) };
}
} // namespace velmor::ui
