#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** Component properties that steer how a component's text is translated and drawn. */
namespace textProperty
{
/** bool: the component's text is literal (a name, a value) and is shown untranslated. */
inline const juce::Identifier literalText{ "velmorLiteralText" };
/** String: the English placeholder of a text editor, shown translated while it is empty. */
inline const juce::Identifier placeholder{ "velmorPlaceholder" };
/** int: the placeholder's colour as 32-bit ARGB. */
inline const juce::Identifier placeholderColour{ "velmorPlaceholderColour" };
/** bool: the text editor keeps its own font when the language changes (Latin-only input). */
inline const juce::Identifier fixedLatinInput{ "velmorFixedLatinInput" };
/** bool: the label keeps its justification when right-to-left text is active. */
inline const juce::Identifier fixedTextAlignment{ "velmorFixedTextAlignment" };
} // namespace textProperty
} // namespace velmor::ui
