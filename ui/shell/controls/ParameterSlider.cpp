#include "ui/shell/controls/ParameterSlider.h"

namespace velmor::ui
{
namespace
{
constexpr int valueBoxWidth = 72;
constexpr int valueBoxHeight = 16;
} // namespace

ParameterSlider::ParameterSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
}

void ParameterSlider::setUnitSuffix (const juce::String& suffix)
{
    setTextValueSuffix (suffix);
}
} // namespace velmor::ui
