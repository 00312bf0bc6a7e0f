#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** Component property that page builders set on a fully bound knob: the id of its
    parameter, kept apart from the binding key below (which an attachment removes). */
inline const juce::Identifier parameterIdProperty{ "parameterId" };

/** Component properties that bound controls carry and the look and feel, the
    widgets and the effective-state refresh read. A missing key reads as its
    default; a removed key is deleted, not set to false. */
namespace property
{
// Binding: the nine keys an unregistered binding removes (see unregisterBinding).
/** String: id of the parameter the control edits. */
inline const juce::Identifier parameterId{ "velmorParameterId" };
/** double, on a slider: the value to show instead of its own (the effective value). */
inline const juce::Identifier effectiveValue{ "velmorEffectiveValue" };
/** double 0..1, on a slider: the position of its effective (modulated) value. */
inline const juce::Identifier effectivePosition{ "velmorEffectivePosition" };
/** double 0..1, on a slider: the live modulation position, used without an effective position. */
inline const juce::Identifier modLivePosition{ "velmorModLivePosition" };
/** String, on a combo box: the text of the effectively selected item. */
inline const juce::Identifier effectiveChoiceText{ "velmorEffectiveChoiceText" };
/** bool: the active scene owns the value (the refresh disables the control). */
inline const juce::Identifier sceneLocked{ "velmorSceneLocked" };
/** bool, on a combo box: item ids are stable ids (choice + 1 and auxiliary offsets), not positions. */
inline const juce::Identifier choiceUsesStableIds{ "velmorChoiceUsesStableIds" };
/** String: the auxiliary extra-source parameter folded into an id-mapped combo. */
inline const juce::Identifier extraSourceId{ "velmorExtraSourceId" };
/** String: the auxiliary expanded-source parameter folded into an id-mapped combo. */
inline const juce::Identifier expandedSourceId{ "velmorExpandedSourceId" };

// Kept when a binding goes.
/** String: the auxiliary note-event source parameter of an id-mapped combo. */
inline const juce::Identifier noteEventSourceId{ "velmorNoteEventSourceId" };
/** String: the auxiliary Lorenz-Z source parameter of an id-mapped combo. */
inline const juce::Identifier lorenzZSourceId{ "velmorLorenzZSourceId" };
/** String: the legacy amount parameter a generator level slider falls back to. */
inline const juce::Identifier generatorLevelFallback{ "velmorGeneratorLevelFallback" };
/** int: item id of a combo box last shown or confirmed. */
inline const juce::Identifier observedChoice{ "velmorObservedChoice" };
/** String: the text of that item. */
inline const juce::Identifier observedChoiceText{ "velmorObservedChoiceText" };
/** bool, on a slider: it uses the precision-travel mapping. */
inline const juce::Identifier precisionTravel{ "velmorPrecisionTravel" };
/** object: stored parameter values by id, on the component that hosts the frame. */
inline const juce::Identifier staticFrame{ "velmorStaticFrame" };
/** object: effective parameter values by id. */
inline const juce::Identifier effectiveFrame{ "velmorEffectiveFrame" };
/** object: values applied by the active scene. */
inline const juce::Identifier appliedSceneFrame{ "velmorAppliedSceneFrame" };
/** object: values of a scene takeover. */
inline const juce::Identifier sceneTakeoverFrame{ "velmorSceneTakeoverFrame" };
/** doubles 0..1, on a knob: the ends of its modulation range, both or neither. */
inline const juce::Identifier modRangeMin{ "velmorModRangeMin" };
inline const juce::Identifier modRangeMax{ "velmorModRangeMax" };
/** int: number of modulation routes that target the control. */
inline const juce::Identifier modRouteCount{ "velmorModRouteCount" };
/** String: modulation target id to use instead of the parameter id. */
inline const juce::Identifier modulationParameterId{ "velmorModulationParameterId" };
/** bool: whether the current configuration enables the control (restored when a scene lock ends). */
inline const juce::Identifier contextEnabled{ "velmorContextEnabled" };
/** bool: show the stored parameter value instead of the frame value. */
inline const juce::Identifier displayStoredValue{ "velmorDisplayStoredValue" };
/** bool, on a slider: its drag popup follows the tooltips preference. */
inline const juce::Identifier dragValuePopup{ "velmorDragValuePopup" };
/** bool, on a slider: the current state of its drag popup. */
inline const juce::Identifier valuePopupEnabled{ "velmorValuePopupEnabled" };
/** bool, on a slider with a text box: its text box is drawn as a value readout. */
inline const juce::Identifier valueReadout{ "velmorValueReadout" };
/** bool, on a slider: shown as its text box only, no track or knob. */
inline const juce::Identifier numericOnly{ "velmorNumericOnly" };
/** bool: marks an LFO rate editor. */
inline const juce::Identifier lfoRateEditor{ "velmorLfoRateEditor" };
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
/** double: the unscaled font height of a component. */
inline const juce::Identifier nominalTextHeight{ "velmorNominalTextHeight" };
/** bool: the control stays visible in the vector workspace. */
inline const juce::Identifier vectorWorkspaceControl{ "velmorVectorWorkspaceControl" };

// Without the family prefix.
/** int: which accent colour the control is drawn in (0 the main accent, 1..9 the others). */
inline const juce::Identifier accentRole{ "accentRole" };
/** bool, on a disabled knob: drawn live (accent and arcs), as a read-only modulation target. */
inline const juce::Identifier allowReadOnlyModTarget{ "allowReadOnlyModTarget" };
/** bool, on a knob of an effect editor: face, colours and track tinted towards its accent. */
inline const juce::Identifier fxEditorTint{ "fxEditorTint" };
} // namespace property
} // namespace velmor::ui
