// The FX menus' ready-made settings as processor edits: one effect type with
// a variation put into a slot, and a whole factory rack. Every step these
// operations open is closed again with its own writes flushed into it, so
// each undo step restores exactly what it changed.

#include "fx/rack/FactoryFxVariations.h"
#include "fx/rack/FactoryImpulses.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FactoryVariationWrite.h"
#include "processor/FxSlotIds.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>

namespace
{

constexpr int slotCount = 16;
constexpr int firstVariationType = 11;
constexpr int lastBrandedType = 13;
constexpr int convolutionType = 32;
constexpr int sendReturnRouting = 2;
constexpr int rowsPerFamily = 16; ///< descriptor rows 0..15 are the P controls, 16..31 the D controls

} // namespace

juce::String velmor::factoryVariationParameterId (const juce::String& prefix, int control)
{
    return prefix + (control < rowsPerFamily ? "P" : "D") + juce::String (control % rowsPerFamily + 1);
}

void velmor::writeFactoryVariationValue (const FactoryVariationContext& context, int control, float value)
{
    if (!juce::isPositiveAndBelow (control, context.descriptor.count))
        return;

    const auto position = context.descriptor.rows[(size_t) control].convertTo0to1 (value);
    context.processor.setParameterIfChanged (factoryVariationParameterId (context.prefix, control), position);
}

void VelmoraAudioProcessor::applyFactoryFxVariation (
    int slot, int type, int variation, bool applyValues, bool forceFullMix)
{
    // An unsigned test, so that negative slots stop as well.
    if ((unsigned) slot >= (unsigned) slotCount || type < firstVariationType || type > velmor::kLastFxTypeId)
        return;

    {
        const velmor::undo::ClosedNamedStep step (
            parameters, undoManager, velmor::undo::stepName::factoryFx (velmor::getFxTypeName (type)));
        setFxSlotTypeCode (slot, type);
        setParameterIfChanged (velmor::fxSlotId (slot, "Enabled"), 1.0f);

        if (type <= lastBrandedType)
        {
            const auto& branded = velmor::getBrandedFxCharacters (type);
            const auto& character = branded.characters[(size_t) std::clamp (variation, 0, 2)];
            for (size_t k = 0; k < branded.suffixes.size(); ++k)
                setParameterIfChanged (velmor::fxSlotId (slot, branded.suffixes[k]), character.values[k]);
            setParameterIfChanged (velmor::fxSlotId (slot, "Mix"), character.mixPercent);
            return;
        }

        const bool fullMix = forceFullMix || getFxRoutingMode() == sendReturnRouting;
        applyFxTypeDefaults (slot, type, variation, fullMix);

        if (applyValues && type >= velmor::kFirstEngineSetFxTypeId)
        {
            const auto row = velmor::getFactoryFxVariation (type, variation);
            const velmor::FactoryVariationContext context{ *this,
                                                           velmor::fxSlotTypeId (slot, type, {}),
                                                           velmor::describeEngineSetFx (type, variation) };
            velmor::writeFactoryVariationValue (context, row.controlA, row.valueA);
            velmor::writeFactoryVariationValue (context, row.controlB, row.valueB);
        }
    }

    // The convolution slot's factory response is its own step, after the
    // type's step has been closed with the type and mix in it.
    if (type == convolutionType)
    {
        const auto& impulses = velmor::factoryImpulseTable();
        const auto& row = impulses[(size_t) std::clamp (variation, 0, velmor::factoryImpulseCount - 1)];
        juce::String unusedError;
        selectImpulseResponse (slot, row.id, unusedError);
    }
}

void VelmoraAudioProcessor::loadFactoryFxRack (int rack)
{
    const auto& factoryRack = velmor::getFactoryFxRack (rack);
    {
        const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::clearFxRack);
        writeClearedFxRack();
        for (const auto& level : velmor::factoryRackLevels)
            setParameterIfChanged (level.id, level.value);
    }

    for (int k = 0; k < factoryRack.slotCount; ++k)
    {
        const auto& entry = factoryRack.slots[(size_t) k];
        applyFactoryFxVariation (entry.slot, entry.type, entry.variation, false, true);
    }

    for (int s = 0; s < slotCount; ++s)
        setFxSlotBranch (s, factoryRack.branches[(size_t) s]);
    setFxRoutingMode (factoryRack.routingMode);
}
