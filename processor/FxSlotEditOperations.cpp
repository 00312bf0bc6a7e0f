// The named, undoable edits of one FX slot: its type, removal and reset, an
// engine-set mode, the convolution impulse's design and scaling, the routing
// topology and the slot's branch, and the slot's A/B snapshot. Every named
// edit is a closed step: changes pending from earlier control moves are
// flushed before its name, its own before it returns, so one undo restores
// the state before it.

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "processor/SlotImpulseSettings.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/diagnostics/DiagnosticService.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int slotCount = 16;
// The one type editImpulseDesign accepts. TypeCode holds it as 33, since codes are the type plus
// one.
constexpr int convolutionType = 32;
constexpr int sendReturnRouting = 2;
constexpr int lastBranch = 2;
constexpr int lastRoutingMode = 2;
constexpr int legacyTypeEmpty = 0; ///< "Type": the oldest selector stays at "Empty"
constexpr int typeV2Empty = 1;     ///< "TypeV2": "Empty", after "Use Legacy Type"
constexpr double longestDecay = 32.0;
constexpr double fullSizePercent = 100.0;
constexpr double smallestDesignPercent = 10.0;
constexpr double largestDesignPercent = 1000.0;
constexpr double smallestPlainScale = 0.05;
constexpr double largestPlainScale = 1.0;

/** The switches that fall back to their first choice whenever the type changes. */
constexpr const char* typeChangeSwitches[] = {
    "VectorMixV88", "VectorOutputV88", "OutputPostMixV169", "SingleCompPathV170"
};

int clampedSlot (int slot) noexcept
{
    return std::clamp (slot, 0, slotCount - 1);
}

/** The impulse scale of a design amount in percent: with the design on a
    logarithmic size 10..1000 % (scale 0.2..5, 1 at 100 %), else a plain
    fraction 0.05..1. A non-finite amount counts as 100 %. */
double designScale (double amountPercent, bool designEnabled) noexcept
{
    // Replaced before the clamp, because std::clamp passes a NaN through.
    const double amount = std::isfinite (amountPercent) ? amountPercent : fullSizePercent;
    // The exponent log10(5) is about 0.699, so 10 % gives 0.1^0.699 = 0.2, 1000 % gives 5 and 200
    // % gives about 1.62.
    if (designEnabled)
        return std::pow (std::clamp (amount, smallestDesignPercent, largestDesignPercent) * 0.01, std::log10 (5.0));
    // Here 50 % gives 0.5, while 3 % is raised to 0.05 and 200 % is cut to 1.
    return std::clamp (amount * 0.01, smallestPlainScale, largestPlainScale);
}

} // namespace

// Opens no undo step, so callers wrap it in theirs. A type that is not selectable becomes 0 and is
// stored as TypeCode 1, which fxTypeFromCode reads back as Empty.
void VelmoraAudioProcessor::setFxSlotTypeCode (int slot, int type)
{
    const int s = clampedSlot (slot);
    const int requested = velmor::isSelectableFxType (type) ? type : 0;

    // Has to run before TypeCode is written, because getFxSlotType reads that parameter and the
    // change would no longer show. Choosing the same type again leaves the switches alone.
    if (requested != getFxSlotType (s))
        for (const auto* suffix : typeChangeSwitches)
            setParameterIfChanged (velmor::fxSlotId (s, suffix), 0.0f);

    setParameterIfChanged (velmor::fxSlotId (s, "Type"), static_cast<float> (legacyTypeEmpty));
    setParameterIfChanged (velmor::fxSlotId (s, "TypeV2"), static_cast<float> (typeV2Empty));
    setParameterIfChanged (velmor::fxSlotId (s, "TypeCode"), static_cast<float> (requested + 1));
}

void VelmoraAudioProcessor::changeFxType (int slot, int type)
{
    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::changeFxType);
    setFxSlotTypeCode (slot, type);
}

// Takes the slot as given; both callers clamp it first. These four values are outside
// writeFxSlotDefaults, so removal and reset call the two together.
void VelmoraAudioProcessor::writeFxSlotFrameDefaults (int slot)
{
    setParameterIfChanged (velmor::fxSlotId (slot, "Enabled"), 1.0f);
    setParameterIfChanged (velmor::fxSlotId (slot, "InputDb"), 0.0f);
    setParameterIfChanged (velmor::fxSlotId (slot, "OutputDb"), 0.0f);
    setParameterIfChanged (velmor::fxSlotId (slot, "Mix"), 100.0f);
}

// The slot keeps its place in the rack order; with type 0 the walk over occupied slots skips it.
void VelmoraAudioProcessor::removeFxSlot (int slot)
{
    const int s = clampedSlot (slot);
    {
        const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::removeFxSlot);
        setFxSlotTypeCode (s, 0);
        writeFxSlotFrameDefaults (s);
        writeFxSlotDefaults (s);

        auto rack = ensureFxRackState();
        writeImpulseTree (
            [&]
            {
                // Undoable like the parameter writes, so one undo brings back type, values, branch
                // and impulse properties together.
                writeFxSlotBranch (rack, s, 0);
                rack.removeProperty (velmor::impulsekey::id (s), &undoManager);
                rack.removeProperty (velmor::impulsekey::scale (s), &undoManager);
            });
        syncSlotImpulses (rack);
    }
    diagnostics->recordEvent (velmor::services::diagnostics::EventKind::effectRemoved, (int) instanceNumber, s, 0.0);
}

void VelmoraAudioProcessor::resetFxSlot (int slot)
{
    const int s = clampedSlot (slot);
    const int type = getFxSlotType (s);

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::resetFxSlot);
    writeFxSlotFrameDefaults (s);
    writeFxSlotDefaults (s);
    // Comes after the general defaults so that the type's own values win. Types below
    // kFirstCatalogueFxTypeId keep what writeFxSlotDefaults wrote.
    if (type >= velmor::kFirstCatalogueFxTypeId)
        applyFxTypeDefaults (s, type, 0, getFxRoutingMode() == sendReturnRouting);
}

// Ignores the request unless the slot holds exactly this engine-set type, so no mode is written
// for a type the slot does not have. The chosen mode's control defaults are loaded with it and
// replace edited values.
void VelmoraAudioProcessor::selectFxSlotMode (int slot, int type, int mode)
{
    if (!juce::isPositiveAndBelow (slot, slotCount) || type < velmor::kFirstEngineSetFxTypeId ||
        type > velmor::kLastFxTypeId || getFxSlotType (slot) != type)
        return;

    const auto& info = velmor::getFxTypeInfo (type);
    // With a modeCount of 4, mode 9 becomes 3 and -1 becomes 0.
    const int m = mode < 0 ? 0 : std::min (mode, info.modeCount - 1);
    const auto modeId = velmor::fxSlotTypeId (slot, type, "Mode");
    // Returning before the step opens keeps edited controls and leaves the undo history alone.
    if (m == static_cast<int> (readParameterPlain (modeId, 0.0f)))
        return;

    const auto descriptor = velmor::describeEngineSetFx (type, m);
    const auto defaults = velmor::computeEngineSetFxDefaults (type, m);
    const velmor::undo::ClosedNamedStep step (
        parameters, undoManager, velmor::undo::stepName::selectFxMode (descriptor.modelName));

    for (int k = 0; k < info.controlCount; ++k)
        setParameterIfChanged (velmor::fxSlotTypeId (slot, type, "P" + juce::String (k + 1)), defaults[(size_t) k]);

    // The descriptor's positions cover the first 16 detail controls.
    const int detailCount = std::min (velmor::getFxTypeControlTable (type).count, velmor::kMaxFxMainControls);
    // The defaults array holds the main controls first, so D1 reads the entry at
    // kMaxFxMainControls, not entry 0. Detail controls past that many keep their values.
    for (int k = 0; k < detailCount; ++k)
        setParameterIfChanged (velmor::fxSlotTypeId (slot, type, "D" + juce::String (k + 1)),
                               defaults[(size_t) (velmor::kMaxFxMainControls + k)]);

    setParameterIfChanged (modeId, static_cast<float> (m));
}

// An out-of-range slot is ignored rather than clamped, so the call cannot land on a neighbouring
// slot's impulse.
void VelmoraAudioProcessor::editImpulseDesign (int slot, const velmor::FxSlotImpulseDesign& design)
{
    if (!juce::isPositiveAndBelow (slot, slotCount) || getFxSlotType (slot) != convolutionType)
        return;

    // A non-finite decay counts as 0, and 40 s is cut to 32.
    const double decay =
        std::isfinite (design.decaySeconds) ? std::clamp (design.decaySeconds, 0.0, longestDecay) : 0.0;
    const double scale = designScale (design.sizePercent, design.designEnabled);

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::editImpulseDesign);
    auto rack = ensureFxRackState();
    // The four properties are written before the sync, so it is handed the whole design at once.
    writeImpulseTree (
        [&]
        {
            rack.setProperty (velmor::impulsekey::design (slot), design.designEnabled, &undoManager);
            rack.setProperty (velmor::impulsekey::minimumPhase (slot), design.minimumPhase, &undoManager);
            rack.setProperty (velmor::impulsekey::decay (slot), decay, &undoManager);
            rack.setProperty (velmor::impulsekey::scale (slot), scale, &undoManager);
        });
    syncSlotImpulses (rack);
}

// An unchanged flag returns before the step opens, so it flushes no pending changes.
void VelmoraAudioProcessor::setImpulsePeakNormalise (int slot, bool on)
{
    if (!juce::isPositiveAndBelow (slot, slotCount) || on == getFxSlotImpulsePeakNormalise (slot))
        return;

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::changeImpulseScaling);
    auto rack = ensureFxRackState();
    writeImpulseTree ([&] { rack.setProperty (velmor::impulsekey::peak (slot), on, &undoManager); });
    syncSlotImpulses (rack);
}

void VelmoraAudioProcessor::setFxRoutingMode (int mode)
{
    // Clamped before the comparison, so asking for 7 while in mode 2 counts as no change.
    const int m = std::clamp (mode, 0, lastRoutingMode);
    if (m == getFxRoutingMode())
        return;

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::changeFxRoutingTopology);
    // getFxRoutingMode reads the atomic, not the tree, so both have to be set.
    fxRoutingMode.store (m);
    ensureFxRackState().setProperty ("routingMode", m, &undoManager);
}

void VelmoraAudioProcessor::setFxSlotBranch (int slot, int branch)
{
    const int s = clampedSlot (slot);
    const int b = std::clamp (branch, 0, lastBranch);
    if (b == getFxSlotBranch (s))
        return;

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::changeFxBranch);
    auto rack = ensureFxRackState();
    writeFxSlotBranch (rack, s, b);
}

// The clipboard carries the copy, so its own content is set aside and put back, and a later paste
// still gives what was copied before.
void VelmoraAudioProcessor::storeFxSlotSnapshot (int slot)
{
    const int s = clampedSlot (slot);
    const auto saved = fxSlotClipboard;
    copyFxSlotToClipboard (s);
    fxSlotSnapshots[(size_t) s] = fxSlotClipboard;
    fxSlotClipboard = saved;
}

void VelmoraAudioProcessor::recallFxSlotSnapshot (int slot)
{
    if (!hasFxSlotSnapshot (slot))
        return;

    // The slot and its snapshot swap places, so a second recall goes back.
    const auto saved = fxSlotClipboard;
    // The slot has to be copied before the paste overwrites it, and the old snapshot has to reach
    // the clipboard before pasteFxSlot runs.
    copyFxSlotToClipboard (slot);
    const auto current = fxSlotClipboard;
    fxSlotClipboard = fxSlotSnapshots[(size_t) slot];
    pasteFxSlot (slot);
    fxSlotSnapshots[(size_t) slot] = current;
    fxSlotClipboard = saved;
}

bool VelmoraAudioProcessor::hasFxSlotSnapshot (int slot) const
{
    // The range test comes first and guards the array index; recallFxSlotSnapshot relies on it for
    // its own indexing.
    return juce::isPositiveAndBelow (slot, slotCount) && fxSlotSnapshots[(size_t) slot].hasData;
}

void VelmoraAudioProcessor::releaseFxHolds()
{
    // The hold controls of the Space, Buffer and Spectral types; the changes join any open transaction.
    static constexpr const char* holdSuffixes[] = { "SpaceP7", "BufferP6", "SpectralP1" };

    for (int slot = 0; slot < (int) fxSlotHoldValues.size(); ++slot)
    {
        for (const auto* suffix : holdSuffixes)
        {
            // Slot 0 with SpaceP7 gives fxSlot1SpaceP7. Ids without a parameter are skipped.
            const auto id = "fxSlot" + juce::String (slot + 1) + suffix;
            if (findParameter (id) != nullptr)
                setParameterIfChanged (id, 0.0f);
        }

        fxSlotHoldValues[(size_t) slot].exchange (0);
        fxSlotHoldFlags[(size_t) slot].exchange (false);
    }

    // Requested once, after the holds of all slots are cleared.
    requestFxTailReset();
}
