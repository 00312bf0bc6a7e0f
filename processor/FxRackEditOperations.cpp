// The named, undoable edits of the rack as a whole: adding an effect to the
// first free slot, a type's defaults, clearing the rack and moving a slot in
// the chain. Each named edit is a closed step (see FxSlotEditOperations.cpp).

#include "fx/rack/FxTypeCatalogue.h"
#include "fx/rack/FxTypeDefaults.h"
#include "processor/FxSlotIds.h"
#include "processor/SlotImpulseSettings.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/diagnostics/DiagnosticService.h"

#include <algorithm>

namespace
{

constexpr int slotCount = 16;
// Lower type numbers, 0 for an empty slot among them, cannot be added through addFxEffect.
constexpr int firstAddableType = 11;
constexpr int spaceReverbType = 14;
constexpr int characterDelayType = 15;
constexpr int chorusType = 23;
constexpr int convolutionType = 32;
constexpr int toneFilterType = 33;
constexpr int stackUnisonVariant = 6;     ///< the chorus variant that plays the stack-unison engine
constexpr int lastCharacterDelayMode = 7; ///< modes above it are the echo variants
constexpr int sendReturnRouting = 2;
constexpr float highQuality = 1.0f;
constexpr float convolutionInsertMix = 25.0f;
constexpr float fullMix = 100.0f;

using Order = std::array<int, slotCount>;

/** The slots of a rack order split into occupied and empty, each in rack order. */
struct OrderSplit
{
    std::vector<int> occupied, empty;
};

// Walks chain positions, not slot numbers, so both lists keep chain order. If the chain begins 3,
// 0, 5 and only 3 and 5 hold effects, occupied is {3, 5} and empty begins with 0.
OrderSplit splitOrder (const VelmoraAudioProcessor& processor)
{
    OrderSplit split;
    for (int position = 0; position < slotCount; ++position)
    {
        const int slot = processor.getFxSlotAtPosition (position);
        (processor.getFxSlotType (slot) != 0 ? split.occupied : split.empty).push_back (slot);
    }
    return split;
}

Order joined (const std::vector<int>& first, const std::vector<int>& second)
{
    Order order{};
    // The inner copy returns the place after its last element, where the second list goes on. Both
    // lists together must hold exactly sixteen slots: more would write past the array, fewer would
    // leave zeros that name slot 0 again.
    std::copy (second.begin(), second.end(), std::copy (first.begin(), first.end(), order.begin()));
    return order;
}

} // namespace

// Returns the slot that was filled, or -1 with nothing written when the type is out of range or no
// slot is free.
int VelmoraAudioProcessor::addFxEffect (int type, int variant)
{
    if (type < firstAddableType || type > velmor::kLastFxTypeId)
        return -1;

    auto split = splitOrder (*this);
    if (split.empty.empty())
        return -1;

    // This is the first empty slot in chain order, which need not be the lowest slot number.
    const int target = split.empty.front();
    {
        // The inner block ends this step before the diagnostic event is recorded.
        const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::addFxEffect);
        setFxSlotTypeCode (target, type);
        setParameterIfChanged (velmor::fxSlotId (target, "Enabled"), 1.0f);

        // Stack unison is asked for as chorus variant 6 but is a switch of its own, so the
        // defaults come from variant 0 and the switch is set below. Negative variants also take
        // variant 0.
        const bool stackUnison = type == chorusType && variant == stackUnisonVariant;
        if (type >= spaceReverbType)
            applyFxTypeDefaults (
                target, type, stackUnison ? 0 : std::max (variant, 0), getFxRoutingMode() == sendReturnRouting);
        // Written for every added chorus, so a switch left on by an earlier effect in this slot
        // goes off for the other variants.
        if (type == chorusType)
            setParameterIfChanged (velmor::fxSlotId (target, "StackUnisonV218"), stackUnison ? 1.0f : 0.0f);

        // The new effect joins the chain right after the occupied slots.
        split.occupied.push_back (target);
        // The target was the front of this list, so erasing the first entry keeps each slot in
        // just one list. With {2, 0} occupied and 1 the first empty slot, the new chain begins 2,
        // 0, 1.
        split.empty.erase (split.empty.begin());

        auto rack = ensureFxRackState();
        writeFxSlotBranch (rack, target, 0);
        writeFxRackOrder (rack, joined (split.occupied, split.empty));
    }

    diagnostics->recordEvent (
        velmor::services::diagnostics::EventKind::effectAdded, (int) instanceNumber, target, type);
    return target;
}

// Opens no undo step itself; addFxEffect calls it inside its own. Types without defaults here are
// ignored, and the slot is clamped.
void VelmoraAudioProcessor::applyFxTypeDefaults (int slot, int type, int variant, bool fullMixFlag)
{
    if (type < spaceReverbType || type > velmor::kLastFxTypeId)
        return;

    const int s = std::clamp (slot, 0, slotCount - 1);
    // Leaves before the lookups below, as this type has no settings to fill in: only the mix is
    // set, to 100 with the full-mix flag and otherwise 25.
    if (type == convolutionType)
    {
        setParameterIfChanged (velmor::fxSlotId (s, "Mix"), fullMixFlag ? fullMix : convolutionInsertMix);
        return;
    }

    const auto& info = velmor::getFxTypeInfo (type);
    const auto defaults = velmor::getFxTypeVariantDefaults (type, variant);
    const int mode = defaults.settings.mode;

    setParameterIfChanged (velmor::fxSlotId (s, "Quality"), highQuality);
    setParameterIfChanged (velmor::fxSlotId (s, "InputDb"), 0.0f);
    setParameterIfChanged (velmor::fxSlotId (s, "OutputDb"), defaults.outputDb);
    setParameterIfChanged (velmor::fxSlotId (s, "Mix"), fullMixFlag ? fullMix : defaults.mixPercent);

    // The two echo variants of the delay are chosen by their own switch, not by the mode.
    const bool echoVariantMode = type == characterDelayType && mode > lastCharacterDelayMode;
    if (type == characterDelayType)
        setParameterIfChanged (velmor::fxSlotId (s, "EchoVariant"),
                               echoVariantMode ? static_cast<float> (mode - lastCharacterDelayMode) : 0.0f);
    if (!echoVariantMode)
        setParameterIfChanged (velmor::fxSlotTypeId (s, type, "Mode"),
                               static_cast<float> (mode < 0 ? 0 : std::min (mode, info.modeCount - 1)));

    for (int j = 0; j < info.controlCount; ++j)
        setParameterIfChanged (velmor::fxSlotTypeId (s, type, "P" + juce::String (j + 1)),
                               defaults.settings.controlValues[(size_t) j]);
    const int detailCount = velmor::getFxTypeControlTable (type).count;
    for (int j = 0; j < detailCount; ++j)
        setParameterIfChanged (velmor::fxSlotTypeId (s, type, "D" + juce::String (j + 1)),
                               defaults.settings.detailValues[(size_t) j]);

    // The tone filter has no tempo controls, so there is nothing to reset for it.
    if (type != toneFilterType)
    {
        setParameterIfChanged (velmor::fxSlotTypeId (s, type, "Sync"), 0.0f);
        setParameterIfChanged (velmor::fxSlotTypeId (s, type, "Division"),
                               static_cast<float> (velmor::kFxTypeDivisionDefaultIndex));
    }

    if (type == spaceReverbType)
    {
        setParameterIfChanged (velmor::fxSlotId (s, "ShimmerGate"), 0.0f);
        setParameterIfChanged (velmor::fxSlotId (s, "ShimmerTails"), 1.0f);
        setParameterIfChanged (velmor::fxSlotId (s, "ShimmerCascade"), 0.0f);
    }
}

void VelmoraAudioProcessor::clearFxRack()
{
    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::clearFxRack);
    writeClearedFxRack();
}

// Does the clearing without opening a step, so a caller that wants it undoable under a name must
// open one first, as clearFxRack does.
void VelmoraAudioProcessor::writeClearedFxRack()
{
    for (int s = 0; s < slotCount; ++s)
    {
        setFxSlotTypeCode (s, 0);
        writeFxSlotFrameDefaults (s);
        writeFxSlotDefaults (s);
    }

    auto rack = ensureFxRackState();
    // Puts slot n back at position n, undoing any earlier moves.
    Order identity{};
    for (int s = 0; s < slotCount; ++s)
        identity[(size_t) s] = s;

    writeImpulseTree (
        [&]
        {
            writeFxRackOrder (rack, identity);
            for (int s = 0; s < slotCount; ++s)
            {
                writeFxSlotBranch (rack, s, 0);
                rack.removeProperty (velmor::impulsekey::id (s), &undoManager);
                rack.removeProperty (velmor::impulsekey::scale (s), &undoManager);
            }
        });
    // Must follow the removals above, so that the impulses are matched to a state without the old
    // ids.
    syncSlotImpulses (rack);
}

// The place counts occupied slots only, with the moved one taken out first. With {4, 1, 7}
// occupied, moving slot 4 to place 1 gives {1, 4, 7}, and a place of 99 puts it last.
void VelmoraAudioProcessor::reorderFxChain (int slot, int place)
{
    const int s = std::clamp (slot, 0, slotCount - 1);
    if (getFxSlotType (s) == 0)
        return;

    auto split = splitOrder (*this);
    // Relies on the chain order naming every slot once: the slot is known to be occupied, so the
    // search finds it. Erasing at the end position would be undefined.
    split.occupied.erase (std::find (split.occupied.begin(), split.occupied.end(), s));
    const int at = std::clamp (place, 0, (int) split.occupied.size());
    split.occupied.insert (split.occupied.begin() + at, s);

    const auto order = joined (split.occupied, split.empty);
    bool unchanged = true;
    for (int position = 0; position < slotCount; ++position)
        unchanged = unchanged && order[(size_t) position] == getFxSlotAtPosition (position);
    // Returns before a step is opened, so dropping an effect where it was adds nothing to the undo
    // history. If empty slots lie between the occupied ones, the order still changes, because
    // joining moves them to the end.
    if (unchanged)
        return;

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::reorderFxChain);
    auto rack = ensureFxRackState();
    writeFxRackOrder (rack, order);
}
