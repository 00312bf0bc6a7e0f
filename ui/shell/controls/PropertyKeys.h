#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** Component properties that bound controls carry and the look and feel reads
    when it draws them. A missing key reads as its default. */
namespace property
{
/** int: which accent colour the control is drawn in (0 the main accent, 1..9 the others). */
inline const juce::Identifier accentRole{ "accentRole" };
/** bool, on a slider with a text box: its text box is drawn as a value readout. */
inline const juce::Identifier valueReadout{ "velmorValueReadout" };
/** double, on a slider: the value to show instead of its own (the effective value). */
inline const juce::Identifier effectiveValue{ "velmorEffectiveValue" };
/** String, on a combo box: the text of the effectively selected item. */
inline const juce::Identifier effectiveChoiceText{ "velmorEffectiveChoiceText" };
/** bool, on a slider: shown as its text box only, no track or knob. */
inline const juce::Identifier numericOnly{ "velmorNumericOnly" };
/** double 0..1, on a slider: the position of its effective (modulated) value. */
inline const juce::Identifier effectivePosition{ "velmorEffectivePosition" };
/** double 0..1, on a slider: the live modulation position, used without an effective position. */
inline const juce::Identifier modLivePosition{ "velmorModLivePosition" };
/** doubles 0..1, on a knob: the ends of its modulation range, both or neither. */
inline const juce::Identifier modRangeMin{ "velmorModRangeMin" };
inline const juce::Identifier modRangeMax{ "velmorModRangeMax" };
/** bool, on a disabled knob: drawn live (accent and arcs), as a read-only modulation target. */
inline const juce::Identifier allowReadOnlyModTarget{ "allowReadOnlyModTarget" };
/** bool, on a knob of an effect editor: face, colours and track tinted towards its accent. */
inline const juce::Identifier fxEditorTint{ "fxEditorTint" };
} // namespace property
} // namespace velmor::ui
