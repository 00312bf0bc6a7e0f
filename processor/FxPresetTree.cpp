// FX presets as trees: one slot with slot-relative ids ("effect") or the
// whole rack with absolute ids and its layout ("rack"). Loading checks the
// whole tree before it writes anything, then applies it as one undo step.

#include "processor/FxPresetRules.h"
#include "processor/FxSlotIds.h"
#include "processor/ParameterWritePath.h"
#include "processor/SlotImpulseSettings.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{

namespace fxpreset = velmor::fxpreset;

constexpr int slotCount = 16;
constexpr int lastBranch = 2;
constexpr double rangeTolerance = 0.01; ///< how far outside its range a stored value may lie and still be clamped in

const juce::Identifier schemaKey ("schema");
const juce::Identifier kindKey ("kind");
const juce::Identifier branchKey ("branch");
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
const juce::Identifier impulseIdKey ("impulseId");
const juce::Identifier impulseScaleKey ("impulseScale");
const juce::Identifier impulsePeakKey ("impulsePeak");
const juce::Identifier impulseDesignKey ("impulseDesignV91");
const juce::Identifier impulseMinimumKey ("impulseMinimumV91");
const juce::Identifier impulseDecayKey ("impulseDecayV91");

// An index outside the rack is moved to the nearest end, not refused: -3 becomes 0 and 20 becomes
// 15.
int clampedSlot (int slot) noexcept
{
    return std::clamp (slot, 0, slotCount - 1);
}

juce::String slotPrefix (int slot)
{
    return velmor::fxSlotId (slot, {});
}

/** One parameter write of a load, its value in the parameter's own units. */
struct PresetWrite
{
    // Points at a parameter the processor owns; loadFxPreset adds an entry only after the lookup
    // has succeeded, so it is never null.
    juce::RangedAudioParameter* parameter;
    float plainValue;
};

// JUCE keeps the default as a 0..1 position, while PresetWrite holds plain units, so it has to be
// converted before it joins the writes.
float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

} // namespace

// Reads the current values and changes nothing. The slot plays no part in a rack preset's content.
juce::ValueTree VelmoraAudioProcessor::createFxPreset (int slot, bool rack) const
{
    const int s = clampedSlot (slot);
    const auto prefix = slotPrefix (s);

    juce::ValueTree preset (fxpreset::rootType);
    preset.setProperty (schemaKey, fxpreset::schema, nullptr);
    preset.setProperty (kindKey, rack ? fxpreset::rackKind : fxpreset::effectKind, nullptr);

    for (auto* parameter : getParameters())
    {
        // Only ranged parameters can be converted to plain units, so others are passed over.
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        if (id.isEmpty() || !(rack ? fxpreset::belongsToRackPreset (id) : fxpreset::belongsToEffectPreset (id, s)))
            continue;

        juce::ValueTree value (fxpreset::valueType);
        // An effect preset drops the slot's prefix, so "fxSlot3Mix" is stored as "Mix" and can be
        // loaded into another slot. A rack preset keeps the full id.
        value.setProperty (idKey, rack ? id : id.substring (prefix.length()), nullptr);
        value.setProperty (valueKey, (double) ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        preset.appendChild (value, nullptr);
    }

    const auto rackState = parameters.state.getChildWithName (fxpreset::rackStateType);
    if (rack)
    {
        if (rackState.isValid())
            preset.appendChild (rackState.createCopy(), nullptr);
        return preset;
    }

    // Falls back both when there is no rack state yet and when the state lacks the key, so an
    // effect preset carries all of these properties either way.
    const auto stored = [&] (const juce::Identifier& key, const juce::var& fallback)
    { return rackState.isValid() ? rackState.getProperty (key, fallback) : fallback; };
    preset.setProperty (branchKey, getFxSlotBranch (s), nullptr);
    preset.setProperty (impulseIdKey, stored (velmor::impulsekey::id (s), juce::String()).toString(), nullptr);
    preset.setProperty (impulseScaleKey, (double) stored (velmor::impulsekey::scale (s), 1.0), nullptr);
    preset.setProperty (impulsePeakKey, getFxSlotImpulsePeakNormalise (s), nullptr);
    preset.setProperty (impulseDesignKey, stored (velmor::impulsekey::design (s), 0), nullptr);
    preset.setProperty (impulseMinimumKey, stored (velmor::impulsekey::minimumPhase (s), 0), nullptr);
    preset.setProperty (impulseDecayKey, stored (velmor::impulsekey::decay (s), 0), nullptr);
    return preset;
}

// Works in two phases: it first collects checked writes, returning false at the first problem with
// nothing touched, then writes parameters and rack state under one named step. New checks belong
// in the first phase, or a refused preset could be left half applied.
bool VelmoraAudioProcessor::loadFxPreset (const juce::ValueTree& preset, int slot)
{
    // A preset without a schema, or with one that does not read as an integer, counts as 0 and is
    // refused.
    if (!preset.hasType (fxpreset::rootType) ||
        fxpreset::readInteger (preset.getProperty (schemaKey, 0)).value_or (0) != fxpreset::schema)
        return false;

    const auto kind = preset[kindKey].toString();
    const bool rack = kind == fxpreset::rackKind;
    if (!rack && kind != fxpreset::effectKind)
        return false;

    const int s = clampedSlot (slot);
    const auto prefix = slotPrefix (s);

    // Every check before the first write.
    std::vector<PresetWrite> writes;
    // Serves twice: it refuses an id that occurs a second time, and later tells which default-fill
    // ids the preset already set.
    std::set<juce::String> seen;
    juce::ValueTree presetRack;
    for (const auto& child : preset)
    {
        // Only a rack preset may carry this child; in an effect preset it falls through to the
        // next test and refuses the load. If there are several, the last one is used.
        if (rack && child.hasType (fxpreset::rackStateType))
        {
            presetRack = child;
            continue;
        }
        if (!child.hasType (fxpreset::valueType))
            return false;

        const auto id = child[idKey].toString();
        const auto fullId = rack ? id : prefix + id;
        // An effect preset's id must name the target slot again: "0Mix" in slot 1 would be slot 10's.
        if (rack ? !fxpreset::isRackPresetId (fullId) : fxpreset::slotOfFullId (fullId) != s)
            return false;

        auto* parameter = findParameter (fullId);
        if (parameter == nullptr || !child.hasProperty (valueKey) || seen.count (fullId) != 0)
            return false;
        const auto value = fxpreset::readFiniteNumber (child[valueKey]);
        const auto& range = parameter->getNormalisableRange();
        // Allows for small rounding in stored values: with a range of 0 to 100, 100.005 is
        // accepted and clamped to 100, while 100.5 refuses the whole preset.
        if (!value || *value < (double) range.start - rangeTolerance || *value > (double) range.end + rangeTolerance)
            return false;

        seen.insert (fullId);
        writes.push_back ({ parameter, std::clamp ((float) *value, range.start, range.end) });
    }
    // A preset without parameter values is refused, even if it brings a rack state.
    if (writes.empty())
        return false;

    // Controls added after a preset was written fall back to their defaults.
    for (int covered = rack ? 0 : s; covered <= (rack ? slotCount - 1 : s); ++covered)
        for (const auto& suffix : fxpreset::defaultFillSuffixes())
        {
            // Covers all sixteen slots for a rack and just the target for an effect. A suffix with
            // no matching parameter is skipped here, whereas an unknown id in the preset itself
            // refuses the load.
            const auto id = velmor::fxSlotId (covered, suffix);
            if (seen.count (id) == 0)
                if (auto* parameter = findParameter (id))
                    writes.push_back ({ parameter, defaultPlainValue (*parameter) });
        }

    const auto writeParameters = [&]
    {
        for (const auto& write : writes)
            velmor::writeParameterIfChanged (*write.parameter, write.plainValue);
    };

    if (rack)
    {
        const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::loadFxRackPreset);
        writeParameters();
        // Without a rack state in the preset, only the parameters change; the present order,
        // branches and impulses stay.
        if (presetRack.isValid())
        {
            const auto incoming = fxpreset::sanitisedRackState (presetRack);
            auto state = ensureFxRackState();
            writeImpulseTree (
                [&]
                {
                    for (int n = 0; n < slotCount; ++n)
                    {
                        state.removeProperty (velmor::impulsekey::id (n), &undoManager);
                        state.removeProperty (velmor::impulsekey::scale (n), &undoManager);
                    }
                    // Runs backwards because removing a property shifts the ones after it, which a
                    // forward loop would skip.
                    for (int i = state.getNumProperties(); --i >= 0;)
                        if (const auto key = state.getPropertyName (i); !incoming.hasProperty (key))
                            state.removeProperty (key, &undoManager);
                    for (int i = 0; i < incoming.getNumProperties(); ++i)
                    {
                        const auto key = incoming.getPropertyName (i);
                        state.setProperty (key, incoming[key], &undoManager);
                    }
                });
            // Comes after the tree writes, so that the layout is read from the new state.
            loadFxRackLayout();
        }
        return true;
    }

    // A missing or unreadable branch becomes 0, and 5 becomes 2. Clamping before the cast to int
    // keeps a very large stored number from wrapping.
    const int branch = (int) std::clamp (
        fxpreset::readInteger (preset.getProperty (branchKey, 0)).value_or (0), 0LL, (long long) lastBranch);
    // A changed branch names the whole load: its step is the one the load is recorded under.
    const auto* stepName = branch != getFxSlotBranch (s) ? velmor::undo::stepName::changeFxBranch
                                                         : velmor::undo::stepName::loadFxEffectPreset;
    const velmor::undo::ClosedNamedStep step (parameters, undoManager, stepName);
    writeParameters();

    auto state = ensureFxRackState();
    // The fallback is used twice: for a key the preset lacks and for a value that is no number, so
    // a scale of "abc" also becomes 1.0.
    const auto number = [&] (const juce::Identifier& key, double fallback)
    { return fxpreset::readFiniteNumber (preset.getProperty (key, fallback)).value_or (fallback); };
    const auto flag = [&] (const juce::Identifier& key)
    { return fxpreset::readFlag (preset.getProperty (key, false)).value_or (false); };
    writeImpulseTree (
        [&]
        {
            writeFxSlotBranch (state, s, branch);
            state.setProperty (
                velmor::impulsekey::id (s), preset.getProperty (impulseIdKey, "").toString(), &undoManager);
            state.setProperty (velmor::impulsekey::scale (s), number (impulseScaleKey, 1.0), &undoManager);
            state.setProperty (velmor::impulsekey::peak (s), flag (impulsePeakKey), &undoManager);
            state.setProperty (velmor::impulsekey::design (s), flag (impulseDesignKey), &undoManager);
            state.setProperty (velmor::impulsekey::minimumPhase (s), flag (impulseMinimumKey), &undoManager);
            state.setProperty (velmor::impulsekey::decay (s),
                               std::clamp (number (impulseDecayKey, 0.0), 0.0, fxpreset::longestImpulseDecaySeconds),
                               &undoManager);
        });
    // Runs once branch and impulse keys are all written, so it is handed the finished state, not a
    // mix of old and new.
    syncSlotImpulses (state);
    return true;
}
