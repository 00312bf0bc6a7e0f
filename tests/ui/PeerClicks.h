#pragma once

#include "EditorTestSupport.h"

namespace velmor::test
{
/** A left click at the centre of a component, sent through its window's peer as
    the window system sends one (move, press, release), then a few turns of the
    message loop for what the click posted. */
inline void clickThroughPeer (juce::Component& window, juce::Component& target)
{
    const auto at = window.getLocalArea (&target, target.getLocalBounds()).getCentre().toFloat();
    for (const auto buttons :
         { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        sendMouseThroughPeer (window, at, buttons);
        juce::Thread::sleep (5);
    }
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace velmor::test
