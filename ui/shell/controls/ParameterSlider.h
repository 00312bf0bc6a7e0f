#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmor::ui
{
/** The knob and fader of every page and panel: a juce::Slider with Shift for ten
    times finer rotary drags and wheel steps (no jump when Shift changes mid-drag),
    arrow-key steps wrapped as one change gesture, an optional callback through
    which a panel writes the parameter itself during a drag, and a sync of the
    parameter tree at each gesture's edges. The parameter is named by the slider's
    component name (whoever binds it sets the name to the id).
    Message thread only. */
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    /** Called during a drag whenever the slider and its parameter disagree, for a
        panel that writes the parameter through its own edit operations. */
    std::function<void()> onUserValueChange;
    /** The tree that holds the slider's parameter; null leaves the gesture edges alone. */
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    /** At a gesture edge, write the parameter's value into its tree value (through
        the undo manager) rather than flushing the whole tree. */
    bool syncTreeOnGesture = false;

    /** Sets the value suffix (" %", " ms" ...; empty for a plain count). */
    void setUnitSuffix (const juce::String& suffix);

    /** The factor Shift applies to rotary drags and wheel steps. */
    static constexpr float fineFactor = 0.1f;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

private:
    void syncTree();
    juce::MouseEvent withPosition (const juce::MouseEvent& event, juce::Point<float> position) const;

    bool dragging = false;
    bool rotaryDrag = false;
    juce::Point<float> lastPointerPosition, virtualPointerPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
} // namespace velmor::ui
