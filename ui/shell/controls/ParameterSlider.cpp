/*
 * Reshapes the input that juce::Slider receives and leaves the value arithmetic to it. Rotary
 * drags run on a virtual pointer that follows the real one at full or reduced speed, while wheel
 * deltas are scaled on a copy. JUCE reports the edges of a drag through startedDragging and
 * stoppedDragging, which sync the tree and set the flag that valueChanged checks. Between those
 * edges, a value that disagrees with the parameter goes to onUserValueChange.
 */
#include "ui/shell/controls/ParameterSlider.h"

#include <cmath>
#include <limits>

namespace velmor::ui
{
namespace
{
constexpr int valueBoxWidth = 72;
constexpr int valueBoxHeight = 16;

/** Equal within the float epsilon (relative) or the smallest normal float (absolute). */
bool nearlyEqual (float a, float b)
{
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

bool isArrowKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey ||
           code == juce::KeyPress::downKey;
}
} // namespace

ParameterSlider::ParameterSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
}

ParameterSlider::~ParameterSlider() = default;

void ParameterSlider::setUnitSuffix (const juce::String& suffix)
{
    setTextValueSuffix (suffix);
}

juce::MouseEvent ParameterSlider::withPosition (const juce::MouseEvent& event, juce::Point<float> position) const
{
    return event.withNewPosition (position);
}

void ParameterSlider::mouseDown (const juce::MouseEvent& event)
{
    // Latched at the press, so mouseDrag and mouseUp treat the whole gesture alike; set before the
    // base call, which can start the drag.
    rotaryDrag = isRotary();
    lastPointerPosition = virtualPointerPosition = event.position;
    juce::Slider::mouseDown (event);
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!rotaryDrag)
    {
        juce::Slider::mouseDrag (event);
        return;
    }
    // Only the movement since the last event is scaled, so pressing or releasing
    // Shift mid-drag changes the speed from there on without a jump.
    const auto scale = event.mods.isShiftDown() ? fineFactor : 1.0f;
    // With Shift, 50 pixels move the virtual pointer 5; after Shift is released, 10 more take it
    // to 15, where scaling the whole distance would leap to 60.
    virtualPointerPosition += (event.position - lastPointerPosition) * scale;
    lastPointerPosition = event.position;
    juce::Slider::mouseDrag (withPosition (event, virtualPointerPosition));
}

void ParameterSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (rotaryDrag ? withPosition (event, virtualPointerPosition) : event);
    rotaryDrag = false;
}

void ParameterSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!event.mods.isShiftDown())
    {
        juce::Slider::mouseWheelMove (event, wheel);
        return;
    }
    auto fine = wheel;
    fine.deltaX *= fineFactor;
    fine.deltaY *= fineFactor;
    juce::Slider::mouseWheelMove (event, fine);
}

bool ParameterSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (!isArrowKey (key) || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return juce::Slider::keyPressed (key);
    // Returns before the gesture opens, so a disabled slider sends no drag notifications and the
    // key stays unconsumed.
    if (!isEnabled())
        return false;
    // The step is wrapped in drag notifications, so an attachment makes it one gesture.
    const juce::Slider::ScopedDragNotification gesture (*this);
    return juce::Slider::keyPressed (key);
}

void ParameterSlider::startedDragging()
{
    // The sync runs while the flag is down, here and in stoppedDragging, so a slider change it
    // caused would not reach onUserValueChange as the user's.
    syncTree();
    dragging = true;
}

void ParameterSlider::stoppedDragging()
{
    dragging = false;
    syncTree();
}

void ParameterSlider::syncTree()
{
    if (parameterTree == nullptr)
        return;
    const auto id = getName();
    if (syncTreeOnGesture && !onUserValueChange)
    {
        if (const auto* raw = parameterTree->getRawParameterValue (id))
        {
            auto treeValue = parameterTree->getParameterAsValue (id);
            const auto current = raw->load();
            if (!nearlyEqual ((float) treeValue.getValue(), current))
                treeValue = current;
            return;
        }
    }
    // Copying the state makes the tree flush every current parameter value into it.
    juce::ignoreUnused (parameterTree->copyState());
}

void ParameterSlider::valueChanged()
{
    juce::Slider::valueChanged();
    // Arrow steps pass the drag test too, because their scoped notification calls startedDragging.
    if (!dragging || !onUserValueChange || parameterTree == nullptr)
        return;
    auto* parameter = parameterTree->getParameter (getName());
    if (parameter == nullptr)
        return;
    // The parameter holds a 0..1 value, so it is converted to plain units first; when the two
    // already agree, the panel has nothing to write.
    if (!nearlyEqual ((float) getValue(), parameter->convertFrom0to1 (parameter->getValue())))
        onUserValueChange();
}
} // namespace velmor::ui
