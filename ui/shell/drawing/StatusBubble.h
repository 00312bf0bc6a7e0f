#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** A small status bubble (the wavetable browser shows one): kind, title, text
    and an icon parsed from SVG path data. It animates on a 16 ms timer while
    shown on screen with its animate flag on. Its paint belongs to the browser's
    display. Message thread. */
class StatusBubble : public juce::Component, private juce::Timer
{
public:
    bool shown = false;
    char kind = 0;
    bool animate = false;
    juce::String title, text;
    const char* iconSource = nullptr; ///< compared by address
    juce::Path iconPath;

    using juce::Timer::isTimerRunning;

    /** How often the bubble asked to be repainted by its setter. */
    int getRepaintRequests() const noexcept { return repaintRequests; }
    void requestRepaint()
    {
        ++repaintRequests;
        repaint();
    }
    void startAnimation() { startTimer (animationIntervalMs); }
    void stopAnimation() { stopTimer(); }

    static constexpr int animationIntervalMs = 16;

private:
    void timerCallback() override { repaint(); }
    int repaintRequests = 0;
};

/** Sets the bubble's content and shows it; the same content twice does nothing
    the second time. Message thread. */
void showStatusBubble (
    StatusBubble& bubble, char kind, const juce::String& title, const juce::String& text, const char* iconSource);
} // namespace velmor::ui
