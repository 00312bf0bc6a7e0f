#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** The boolean properties that choose how the look and feel draws a button
    (missing reads false), and the colour hint of source controls. */
namespace styleProperty
{
/** No body: only a wash and an outline while hovered or focused; no text. */
inline const juce::Identifier transparent{ "transparent" };
/** A low-contrast body and a faint outline. */
inline const juce::Identifier quiet{ "quiet" };
/** Window-chrome buttons: drawn like quiet ones. */
inline const juce::Identifier chromeControl{ "chromeControl" };
/** The main action of a group: accent body, stronger outline, accent bar. */
inline const juce::Identifier primaryAction{ "primaryAction" };
/** An action that removes something: drawn in the destructive accent, never animated. */
inline const juce::Identifier destructiveAction{ "destructiveAction" };
/** A power switch: a power symbol instead of the text. */
inline const juce::Identifier power{ "power" };
/** A row of the effects rack: status dots and an ON / OFF label. */
inline const juce::Identifier fxRow{ "fxRow" };
/** A row of a sound source: status dots and accent-tinted text. */
inline const juce::Identifier sourceRow{ "sourceRow" };
/** float 0..1 on a source control: its colour is taken from the spectrum ramp at this position. */
inline const juce::Identifier sourceSpectrumPosition{ "sourceSpectrumPosition" };
} // namespace styleProperty

/** Button roles that panels give their buttons. */
enum ButtonRole
{
    plainButton = 0,
    quietButton = 1,
    primaryButton = 2,
    primaryChromeButton = 3,
    destructiveButton = 4,
    quietChromeButton = 5
};

/** Sets the four style properties of a role on a button, each true or false;
    roles outside 1..5 clear all four. Message thread. */
void setButtonRole (juce::Button& button, int role);

/** The interface font of a text role (0 small print, 1 and 2 captions, 5..8
    headings, anything else body text) in the given JUCE style flags. Not scaled
    by the text-size preference. Message thread. */
juce::Font fontForTextRole (int role, int styleFlags);

} // namespace velmor::ui
