#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace velmor::fxpreset
{

/** The names of an FX preset tree. */
inline constexpr const char* rootType = "VelmoraFxPreset";
inline constexpr const char* valueType = "Value";
inline constexpr const char* rackStateType = "FxRackState";
inline constexpr const char* effectKind = "effect";
inline constexpr const char* rackKind = "rack";
inline constexpr int schema = 1;

/** The longest decay an impulse design stores. */
inline constexpr double longestImpulseDecaySeconds = 32.0;

/** The rack-level parameters a rack preset carries beside the slot families. */
inline constexpr const char* rackLevelIds[] = {
    "fxRackMode", "fxRackParallelMix", "fxSendDb", "fxReturnDb", "fxDryDb"
};

/** Readers of stored values, which arrive from a file as text: each accepts
    a number of its kind, or text that reads as one as a whole. */
std::optional<long long> readInteger (const juce::var& value);
/** A number that is finite as a double and as a float. */
std::optional<double> readFiniteNumber (const juce::var& value);
/** true, false, 1 or 0. */
std::optional<bool> readFlag (const juce::var& value);

/** True for the per-slot performance holds, which no preset carries. */
bool isPerformanceHold (const juce::String& id);

/** True when an effect preset of slot 0..15 carries the parameter: its id is
    "fxSlot" + N followed by something that is not a digit (so slot 1 keeps
    apart from slots 10..16), and it is no performance hold. */
bool belongsToEffectPreset (const juce::String& id, int slot);

/** True when a rack preset carries the parameter: any "fxSlot" id or a
    rack-level id, but no performance hold and not "fxLevelMatch". */
bool belongsToRackPreset (const juce::String& id);

/** True for ids a rack preset may name: "fxSlot" ones and the rack-level ids. */
bool isRackPresetId (const juce::String& id);

/** The slot index 0..15 that a full "fxSlot" + N + suffix id names (N read as
    all the digits after "fxSlot"), or -1 when it names none or the suffix is
    empty or starts with no letter. */
int slotOfFullId (const juce::String& id);

/** The suffixes (after "fxSlot" + N) that a preset without them resets to
    their defaults, in the order they are filled in: the Space Reverb's later
    controls, the switches added after the first presets and the settings
    types' detail, mode, tempo and main controls. */
const std::vector<juce::String>& defaultFillSuffixes();

/** A rack state built from a preset's "FxRackState" with only the keys the
    rack state defines, each converted to its type and limited to its range:
    positions and branches are integers (the layout reader repairs values
    outside 0..15 and clamps the rest), the schema markers and the routing
    mode integers, impulse ids texts, scales finite numbers, flags booleans
    and decays numbers in 0..32 seconds. Unknown keys and values that do not
    read as their type are left out. */
juce::ValueTree sanitisedRackState (const juce::ValueTree& presetRack);

} // namespace velmor::fxpreset
