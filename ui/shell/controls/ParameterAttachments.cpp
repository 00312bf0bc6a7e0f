/*
 * Binds sliders and combo boxes to plug-in parameters and records each binding in a registry and
 * in the control's properties. Parameter changes move the control through JUCE attachments, and
 * user changes travel back as host gestures. Each attachment registers itself under its own
 * address and unregisters before its JUCE attachments go, so the tree and the control must outlive
 * it. The reset functions empty a slot before refilling it, because an old binding's destructor
 * still touches the control. Two free functions at the end write a parameter without any control.
 */
#include "ui/shell/controls/ParameterAttachments.h"

#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/SliderConfiguration.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
// Stable item-id offsets of the auxiliary sources folded into an id-mapped combo:
// the main choices take ids 1..34, then each auxiliary family its own block.
constexpr int extraSourceOffset = 34;
// Each offset equals the last id of the block before it: extra values 1..4 take ids 35..38,
// expanded 1..6 take 39..44, note events 1..3 take 45..47, and the last family starts at 48. A
// fifth extra value would land on 39 and collide with expanded value 1, so a family can grow only
// if the later offsets move.
constexpr int expandedSourceOffset = 38;
constexpr int noteEventSourceOffset = 44;
constexpr int lorenzZSourceOffset = 47;
constexpr float vectorAmountResetValue = 100.0f;

/** A plain value rounded to the nearest integer, ties to even. */
int roundedPlainValue (const juce::RangedAudioParameter* parameter)
{
    // A missing parameter reads as 0, which for an auxiliary source means not in use.
    if (parameter == nullptr)
        return 0;
    return (int) std::nearbyint (parameter->convertFrom0to1 (parameter->getValue()));
}

void setAccentRoleFor (juce::Component& control, const juce::String& parameterId)
{
    // A negative role leaves the property alone, so a role set earlier on the control remains.
    if (const auto role = accentRoleForParameter (parameterId); role >= 0)
        control.getProperties().set (property::accentRole, role);
}

// Returns null for an empty or unknown id, so callers must test the result before using it.
// Creating the attachment does not run the callback; that takes a parameter change or
// sendInitialUpdate.
std::unique_ptr<juce::ParameterAttachment> listeningAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                const juce::String& id,
                                                                std::function<void (float)> callback,
                                                                juce::UndoManager* undoManager)
{
    if (id.isEmpty())
        return {};
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return {};
    return std::make_unique<juce::ParameterAttachment> (*parameter, std::move (callback), undoManager);
}
} // namespace

// ---------------------------------------------------------------------------------------------

TrackedSliderAttachment::TrackedSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                  const juce::String& parameterId,
                                                  juce::Slider& slider,
                                                  const juce::String& unit)
{
    // With an unknown id the slider is still configured, labelled and registered, but it moves no
    // parameter.
    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
    configurePrecisionTravel (slider, parameterId, unit);
    auto& properties = slider.getProperties();
    properties.set (property::parameterId, parameterId);
    // Has to follow the attachment, since JUCE's slider attachment sets the double-click value to
    // the parameter's default. Here a double-click, or a click with Alt held, returns the slider
    // to 100 instead.
    if (parameterId == "vectorAmount")
        slider.setDoubleClickReturnValue (true, vectorAmountResetValue, juce::ModifierKeys::altModifier);
    setAccentRoleFor (slider, parameterId);
    // A slider may be bound again to another parameter, and the effective value shown for the
    // previous one must not carry over.
    properties.remove (property::effectiveValue);
    properties.remove (property::effectivePosition);
    registerBinding (this, tree, slider);
}

TrackedSliderAttachment::~TrackedSliderAttachment()
{
    // The registry entry goes while the JUCE attachment still exists, so the registry does not
    // list a binding that is already half taken apart.
    unregisterBinding (this);
    attachment.reset();
}

// ---------------------------------------------------------------------------------------------

GeneratorLevelAttachment::GeneratorLevelAttachment (juce::AudioProcessorValueTreeState& tree,
                                                    const juce::String& levelId,
                                                    const juce::String& fallbackId,
                                                    juce::Slider& boundSlider)
    : slider (&boundSlider)
    , levelParameter (tree.getParameter (levelId))
    , fallbackParameter (tree.getParameter (fallbackId))
{
    // Both parameters share one callback that ignores the delivered value and works out the
    // display afresh, because either of them can decide what the slider shows.
    const auto update = [this] (float) { updateSlider(); };
    if (levelParameter != nullptr)
        levelAttachment = std::make_unique<juce::ParameterAttachment> (*levelParameter, update, tree.undoManager);
    // The fallback is only listened to and never written through this attachment, so it gets no
    // undo manager.
    if (fallbackParameter != nullptr)
        fallbackAttachment = std::make_unique<juce::ParameterAttachment> (*fallbackParameter, update, nullptr);

    static constexpr double levelSpan = 100.0, levelInterval = 0.01;
    slider->setNormalisableRange ({ -levelSpan, levelSpan, levelInterval });
    slider->getProperties().set (property::parameterId, levelId);
    slider->getProperties().set (property::generatorLevelFallback, fallbackId);
    registerBinding (this, tree, *slider);
    // The slider takes its first value before this object starts listening to it, so setting up
    // the binding writes nothing to the level parameter.
    updateSlider();
    slider->addListener (this);
}

// The slider is used here without a check and must still exist. Only the fallback property is
// removed; the parameter id stays on the slider.
GeneratorLevelAttachment::~GeneratorLevelAttachment()
{
    slider->removeListener (this);
    unregisterBinding (this);
    slider->getProperties().remove (property::generatorLevelFallback);
    fallbackAttachment.reset();
    levelAttachment.reset();
}

void GeneratorLevelAttachment::updateSlider()
{
    if (levelParameter == nullptr)
        return;
    auto value = levelParameter->convertFrom0to1 (levelParameter->getValue());
    // A level above notSetAbove marks a level that has not been set, and the slider then shows the
    // fallback's value. With no fallback parameter the raw level is used, which the slider limits
    // to its range of -100 to 100.
    if (value > notSetAbove && fallbackParameter != nullptr)
        value = fallbackParameter->convertFrom0to1 (fallbackParameter->getValue());
    // Slider callbacks are ignored until this goes out of scope. If a refresh wrote back, merely
    // showing the fallback would store it as the level and cut the link to the fallback.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider->setValue (value, juce::dontSendNotification);
}

void GeneratorLevelAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks || levelAttachment == nullptr)
        return;
    const auto value = (float) slider->getValue();
    // During a drag the gesture is already open, so only the value is sent. Wheel, keyboard or
    // typed changes have no drag around them and need a begin and an end of their own; opening one
    // inside a drag would nest gestures on the same parameter.
    if (dragging)
        levelAttachment->setValueAsPartOfGesture (value);
    else
        levelAttachment->setValueAsCompleteGesture (value);
}

void GeneratorLevelAttachment::sliderDragStarted (juce::Slider*)
{
    // Set even without a level attachment, so the flag follows the slider's state and
    // sliderDragEnded can clear it unconditionally.
    dragging = true;
    if (levelAttachment != nullptr)
        levelAttachment->beginGesture();
}

void GeneratorLevelAttachment::sliderDragEnded (juce::Slider*)
{
    if (levelAttachment != nullptr)
        levelAttachment->endGesture();
    dragging = false;
}

// ---------------------------------------------------------------------------------------------

IdMappedComboAttachment::IdMappedComboAttachment (juce::AudioProcessorValueTreeState& tree,
                                                  const juce::String& mainId,
                                                  juce::ComboBox& boundCombo,
                                                  const juce::String& extraId,
                                                  const juce::String& expandedId,
                                                  const juce::String& noteEventId,
                                                  const juce::String& lorenzZId)
    : combo (&boundCombo)
    , state (&tree)
    , mainParameterId (mainId)
    , extraSourceId (extraId)
    , expandedSourceId (expandedId)
    , noteEventSourceId (noteEventId)
    , lorenzZSourceId (lorenzZId)
{
    // Whichever source changes, the whole selection is computed again, because the item shown
    // depends on all five parameters together.
    const auto refresh = [this] (float) { refreshCombo(); };
    mainAttachment = listeningAttachment (tree, mainId, refresh, tree.undoManager);

    auto& properties = combo->getProperties();
    properties.set (property::parameterId, mainId);
    properties.set (property::choiceUsesStableIds, true);
    const std::pair<const juce::Identifier*, const juce::String*> auxiliaryKeys[] = {
        { &property::extraSourceId, &extraSourceId },
        { &property::expandedSourceId, &expandedSourceId },
        { &property::noteEventSourceId, &noteEventSourceId },
        { &property::lorenzZSourceId, &lorenzZSourceId },
    };
    // Only the families in use are recorded; a combo with none of them gets no auxiliary
    // properties.
    for (const auto& [key, id] : auxiliaryKeys)
        if (id->isNotEmpty())
            properties.set (*key, *id);
    registerBinding (this, tree, *combo);
    combo->addListener (this);

    extraAttachment = listeningAttachment (tree, extraSourceId, refresh, tree.undoManager);
    expandedAttachment = listeningAttachment (tree, expandedSourceId, refresh, tree.undoManager);
    noteEventAttachment = listeningAttachment (tree, noteEventSourceId, refresh, tree.undoManager);
    lorenzZAttachment = listeningAttachment (tree, lorenzZSourceId, refresh, tree.undoManager);
    // One update is enough, since refreshCombo reads every source itself. If the main parameter is
    // missing there is no initial update, and the combo keeps its selection until an auxiliary
    // source changes.
    if (mainAttachment != nullptr)
        mainAttachment->sendInitialUpdate();
}

IdMappedComboAttachment::~IdMappedComboAttachment()
{
    // Listening stops first, so nothing that happens to the combo during the rest of the clean-up
    // can reach comboBoxChanged.
    combo->removeListener (this);
    unregisterBinding (this);
    lorenzZAttachment.reset();
    noteEventAttachment.reset();
    expandedAttachment.reset();
    extraAttachment.reset();
    mainAttachment.reset();
}

// Picks the one item to show when several sources hold a value: the last family wins, then note
// event, expanded, extra, and finally main. An auxiliary value of 0 means unused. With main 7 and
// expanded 2 the result is 2 + 38 = 40; with main 7 alone it is 8, as combo ids start at 1.
int IdMappedComboAttachment::itemIdForSources (const Sources& sources) noexcept
{
    if (sources.lorenzZ >= 1)
        return sources.lorenzZ + lorenzZSourceOffset;
    if (sources.noteEvent >= 1)
        return sources.noteEvent + noteEventSourceOffset;
    if (sources.expanded >= 1)
        return sources.expanded + expandedSourceOffset;
    if (sources.extra >= 1)
        return sources.extra + extraSourceOffset;
    return sources.main + 1;
}

void IdMappedComboAttachment::refreshCombo()
{
    // An empty id counts as 0, so a family that is not bound never wins in itemIdForSources.
    const auto valueOf = [this] (const juce::String& id)
    { return id.isEmpty() ? 0 : roundedPlainValue (state->getParameter (id)); };
    const Sources sources{ valueOf (mainParameterId),
                           valueOf (extraSourceId),
                           valueOf (expandedSourceId),
                           valueOf (noteEventSourceId),
                           valueOf (lorenzZSourceId) };
    showObservedChoice (*combo, itemIdForSources (sources), {});
}

void IdMappedComboAttachment::comboBoxChanged (juce::ComboBox*)
{
    const auto itemId = combo->getSelectedId();
    // Id 0 is JUCE's value for no selection, which must not turn into a choice of -1.
    if (itemId < 1)
        return;
    // A handler replaces the write to the main parameter altogether and receives the zero-based
    // position across all blocks, so id 40 arrives as 39. Without a handler, id 8 writes 7 to the
    // main parameter, the reverse of what itemIdForSources does.
    if (onSelect)
        onSelect ((float) (itemId - 1));
    else if (mainAttachment != nullptr)
        mainAttachment->setValueAsCompleteGesture ((float) (itemId - 1));
}

// ---------------------------------------------------------------------------------------------

ParameterComboAttachment::ParameterComboAttachment (juce::AudioProcessorValueTreeState& tree,
                                                    const juce::String& parameterId,
                                                    juce::ComboBox& boundCombo)
    : combo (&boundCombo)
    , parameter (tree.getParameter (parameterId))
{
    // A combo calls its listeners last-added first: listening before JUCE's
    // attachment exists lets this one see the value JUCE has just written.
    combo->addListener (this);
    if (parameter != nullptr)
        attachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, *combo);
    auto& properties = combo->getProperties();
    properties.set (property::parameterId, parameterId);
    // JUCE's attachment sends its initial value while it is being built, which can already have
    // run comboBoxChanged and stored an observed choice. Clearing afterwards removes that as well
    // as anything a previous binding left.
    properties.remove (property::effectiveChoiceText);
    properties.remove (property::observedChoice);
    properties.remove (property::observedChoiceText);
    setAccentRoleFor (*combo, parameterId);
    registerBinding (this, tree, *combo);
}

ParameterComboAttachment::~ParameterComboAttachment()
{
    combo->removeListener (this);
    unregisterBinding (this);
    attachment.reset();
}

void ParameterComboAttachment::comboBoxChanged (juce::ComboBox*)
{
    const auto index = combo->getSelectedItemIndex();
    if (index < 0 || parameter == nullptr)
        return;
    // Turns the parameter's 0..1 value back into an item index: with 5 items and a value of 0.75,
    // 4 * 0.75 gives index 3. The choice is recorded only if it matches the selected item, so a
    // selection the parameter does not hold leaves the earlier record in place.
    const auto confirmed = (int) std::nearbyint ((float) (combo->getNumItems() - 1) * parameter->getValue());
    if (index != confirmed)
        return;
    combo->getProperties().set (property::observedChoice, combo->getSelectedId());
    combo->getProperties().set (property::observedChoiceText, combo->getItemText (index));
}

// ---------------------------------------------------------------------------------------------

void resetTrackedSliderAttachment (std::unique_ptr<TrackedSliderAttachment>& slot)
{
    slot.reset();
}

void resetTrackedSliderAttachment (std::unique_ptr<TrackedSliderAttachment>& slot,
                                   juce::AudioProcessorValueTreeState& tree,
                                   const juce::String& parameterId,
                                   juce::Slider& slider,
                                   const juce::String& unit)
{
    // Assigning directly would build the new attachment while the old one still listened to the
    // same slider, leaving both bound for a moment.
    slot.reset();
    slot = std::make_unique<TrackedSliderAttachment> (tree, parameterId, slider, unit);
}

void resetGeneratorLevelAttachment (std::unique_ptr<GeneratorLevelAttachment>& slot)
{
    slot.reset();
}

void resetGeneratorLevelAttachment (std::unique_ptr<GeneratorLevelAttachment>& slot,
                                    juce::AudioProcessorValueTreeState& tree,
                                    const juce::String& levelId,
                                    const juce::String& fallbackId,
                                    juce::Slider& slider)
{
    // The old binding must go first: its destructor removes the fallback property, and running
    // after the new constructor it would erase the id just stored there.
    slot.reset();
    slot = std::make_unique<GeneratorLevelAttachment> (tree, levelId, fallbackId, slider);
}

std::unique_ptr<IdMappedComboAttachment> makeIdMappedComboAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                      const juce::String& parameterId,
                                                                      juce::ComboBox& combo)
{
    // With the four auxiliary ids empty, the combo's item ids are simply the parameter's choice
    // index plus 1.
    return std::make_unique<IdMappedComboAttachment> (tree, parameterId, combo, "", "", "", "");
}

void setParameterIfChanged (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int choiceIndex)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    const auto normalised = parameter->convertTo0to1 ((float) choiceIndex);
    // Compared in normalised form, where both sides come from the same parameter: index 2 of five
    // choices is 0.5. An equal value returns before the gesture opens, so the host sees no empty
    // edit.
    if (normalised == parameter->getValue())
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

void setParameterWithGesture (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, double value)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    // Unlike setParameterIfChanged, this notifies the host even when the value stays the same. The
    // value is in the parameter's own units, and the begin and end calls let the host record it as
    // one edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    parameter->endChangeGesture();
}
} // namespace velmor::ui
