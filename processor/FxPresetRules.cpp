// Which parameters an FX preset carries, how its ids map to slots, the
// defaults a preset without later controls falls back to, and the keys a
// rack preset may bring into the rack state.

#include "processor/FxPresetRules.h"

#include "fx/rack/FxTypeCatalogue.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace velmor::fxpreset
{

namespace
{

constexpr int slotCount = 16;
constexpr int spaceReverbType = 14;
constexpr int convolutionType = 32;   ///< the one catalogue type without a settings record
constexpr int toneFilterType = 33;    ///< the one settings type without tempo controls
constexpr int firstFullFillType = 30; ///< from here on a missing mode and main controls reset too
constexpr int firstLateSpaceControl = 10;
constexpr int stackUnisonControls = 7;
constexpr int peakControls = 7;
constexpr int bandsControls = 25;

const juce::String slotPrefix{ "fxSlot" };

} // namespace

// Gives no value rather than 0 for anything that does not read as a whole number, so callers can
// tell a stored 0 from a bad entry. A bool counts as 0 or 1, which readFlag relies on.
std::optional<long long> readInteger (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (long long) (juce::int64) value;
    if (!value.isString())
        return std::nullopt;

    const auto text = value.toString().trim();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    // At most nine digits keeps every accepted text within the range of an int. "-12" passes with
    // its sign taken off for the test, while "-", "+5", "1.0" and a ten-digit number give no
    // value.
    if (digits.isEmpty() || !digits.containsOnly ("0123456789") || digits.length() > 9)
        return std::nullopt;
    return (long long) text.getLargeIntValue();
}

std::optional<double> readFiniteNumber (const juce::var& value)
{
    double number = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        number = (double) value;
    else if (value.isString())
    {
        const auto text = value.toString().trim().toStdString();
        char* end = nullptr;
        // The text must be used up to its last character: "0.5" passes, but "0.5 dB" stops at the
        // space and is refused. Empty text needs its own test, because there the stop position
        // equals the end and would look like a full read.
        number = std::strtod (text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return std::nullopt;
    }
    else
        return std::nullopt;

    // strtod also reads words such as "inf" and "nan", which are dropped here. The float limit
    // matters because loadFxPreset narrows these values to float.
    if (!std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
        return std::nullopt;
    return number;
}

// Tries the two words first, in any letter case, and leaves everything else to readInteger. So
// "TRUE", "1" and a real bool all give true, while "2" and "yes" give no value.
std::optional<bool> readFlag (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.equalsIgnoreCase ("true"))
            return true;
        if (text.equalsIgnoreCase ("false"))
            return false;
    }
    if (const auto number = readInteger (value); number && (*number == 0 || *number == 1))
        return *number == 1;
    return std::nullopt;
}

namespace
{

// Numbers start at 1, as in the parameter ids: head "PeakP", count 7 and tail "V44" give
// "PeakP1V44" to "PeakP7V44". A count of 0 adds nothing.
void addNumbered (std::vector<juce::String>& list, const juce::String& head, int count, const juce::String& tail)
{
    for (int n = 1; n <= count; ++n)
        list.push_back (head + juce::String (n) + tail);
}

/** How one per-slot rack state key is kept: its text before the slot number and the converter. */
enum class KeyKind
{
    integer,
    text,
    number,
    flag,
    decay
};

// The slot number, counted from 1, goes between head and tail, so "slot" and "Branch" make
// "slot3Branch" for slot index 2.
struct SlotKey
{
    const char* head;
    const char* tail;
    KeyKind kind;
};

constexpr SlotKey slotKeys[] = {
    { "position", "", KeyKind::integer },       { "slot", "Branch", KeyKind::integer },
    { "impulseId", "", KeyKind::text },         { "impulseScale", "", KeyKind::number },
    { "impulsePeakV88", "", KeyKind::flag },    { "impulseDesignV91", "", KeyKind::flag },
    { "impulseMinimumV91", "", KeyKind::flag }, { "impulseDecayV91", "", KeyKind::decay },
};

constexpr const char* rackIntegerKeys[] = { "bankSchema", "topologySchema", "routingMode" };

// An empty result means the key is to be left out. Nothing is replaced by a default here.
std::optional<juce::var> converted (const juce::var& value, KeyKind kind)
{
    switch (kind)
    {
        case KeyKind::integer:
            if (const auto n = readInteger (value))
                return juce::var ((int) *n);
            return std::nullopt;
        case KeyKind::text:
            if (value.isString())
                return value;
            return std::nullopt;
        case KeyKind::number:
            if (const auto x = readFiniteNumber (value))
                return juce::var (*x);
            return std::nullopt;
        case KeyKind::flag:
            if (const auto b = readFlag (value))
                return juce::var (*b);
            return std::nullopt;
        case KeyKind::decay:
            // A decay out of range is pulled in instead of being dropped: 40 becomes 32 and -1
            // becomes 0. Only a value that is no finite number loses the key.
            if (const auto x = readFiniteNumber (value))
                return juce::var (juce::jlimit (0.0, longestImpulseDecaySeconds, *x));
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool isPerformanceHold (const juce::String& id)
{
    return id.endsWith ("HoldCc") || id.endsWith ("HoldLatch");
}

bool belongsToEffectPreset (const juce::String& id, int slot)
{
    const auto prefix = slotPrefix + juce::String (slot + 1);
    // The length test comes before the character after the prefix is looked at, so a bare
    // "fxSlot1" is refused. For slot 0, "fxSlot1Mix" passes and "fxSlot12Mix" does not, as its
    // next character is a digit.
    return id.startsWith (prefix) && id.length() > prefix.length() &&
           !juce::CharacterFunctions::isDigit (id[prefix.length()]) && !isPerformanceHold (id);
}

// Looks only at the start of the id or the fixed list, so performance holds pass too;
// belongsToRackPreset takes them out when a preset is made.
bool isRackPresetId (const juce::String& id)
{
    if (id.startsWith (slotPrefix))
        return true;
    for (const auto* level : rackLevelIds)
        if (id == level)
            return true;
    return false;
}

bool belongsToRackPreset (const juce::String& id)
{
    return isRackPresetId (id) && !isPerformanceHold (id);
}

int slotOfFullId (const juce::String& id)
{
    if (!id.startsWith (slotPrefix))
        return -1;

    // Takes in the whole run of digits before judging it, so "fxSlot12Mix" gives "12" and index
    // 11, not slot 1 with the suffix "2Mix".
    int end = slotPrefix.length();
    while (end < id.length() && juce::CharacterFunctions::isDigit (id[end]))
        ++end;

    const auto number = id.substring (slotPrefix.length(), end);
    // Refuses "fxSlotMix" (no number), "fxSlot123Mix" (too many digits), "fxSlot12" (no suffix)
    // and "fxSlot1_Mix" (no letter after the number).
    if (number.isEmpty() || number.length() > 2 || end >= id.length() || !juce::CharacterFunctions::isLetter (id[end]))
        return -1;

    const int n = number.getIntValue();
    // Ids count slots from 1 and the code from 0, so "fxSlot16Mix" gives 15, while 0 and 17 give
    // -1.
    return n >= 1 && n <= slotCount ? n - 1 : -1;
}

// Builds the list once, on the first call, and hands out the same vector afterwards, so the
// reference stays good for later callers. A new control that older presets lack needs its suffix
// here, or loading such a preset leaves the slot's current value in place.
const std::vector<juce::String>& defaultFillSuffixes()
{
    static const std::vector<juce::String> suffixes = []
    {
        std::vector<juce::String> list;
        const auto& space = getFxTypeInfo (spaceReverbType);
        // Starts at control 10, so controls 1 to 9 of this type are not in the list: a preset
        // without them leaves them as they are in the slot.
        for (int n = firstLateSpaceControl; n <= space.controlCount; ++n)
            list.push_back (juce::String (space.key) + "P" + juce::String (n));

        for (const auto* s : { "ShimmerGate",
                               "ShimmerTails",
                               "ShimmerCascade",
                               "EchoVariant",
                               "MathFoldV25",
                               "DriveCircuitV38",
                               "DriveCompensateV38",
                               "DriveAmountV41",
                               "MixLawV46",
                               "VectorMixV88",
                               "VectorOutputV88",
                               "OutputPostMixV169",
                               "SingleCompPathV170",
                               "StackUnisonV218" })
            list.push_back (s);
        addNumbered (list, "StackUnisonP", stackUnisonControls, "V218");
        for (const auto* s : { "OverdriveStagesV160",
                               "BelowExpansionV161",
                               "UtilityWidthScaleV162",
                               "MovingSpaceV186",
                               "MixerCircuitV45",
                               "MixerLevelV45",
                               "PeakCircuitV44" })
            list.push_back (s);
        addNumbered (list, "PeakP", peakControls, "V44");
        list.push_back ("BandsCircuitV43");
        addNumbered (list, "BandsP", bandsControls, "V43");
        for (const auto* s :
             { "BandsTopologyV74",    "TankCircuitV42",      "TankPredelayV42",   "TankDecayV42",
               "TankDampingV42",      "TankHighCutV42",      "TankLowCutV42",     "TankSizeV42",
               "TankWidthV42",        "TankMotionDepthV42",  "TankMotionRateV42", "TankMotionPhaseV42",
               "TankStereoPhaseV42",  "TankMotionOffsetV42", "TankRightRateV42",  "TankWidthLawV202",
               "ShimmerWidthLawV224", "LumenFlangerV210",    "ContourEQV39",      "ContourEQFrequencyV39",
               "ContourEQGainV39",    "ContourEQQV39",       "ContourEQScaleV39" })
            list.push_back (s);

        // The settings types: 14..31 and 33..56.
        for (int type = kFirstCatalogueFxTypeId; type <= kLastFxTypeId; ++type)
        {
            if (type == convolutionType)
                continue;
            const auto& info = getFxTypeInfo (type);
            const juce::String key (info.key);
            addNumbered (list, key + "D", getFxTypeControlTable (type).count, {});
            // Types 14 to 29 add only their detail controls in this loop. Their mode, tempo and
            // main controls are not filled from here, apart from the Space Reverb controls added
            // above.
            if (type < firstFullFillType)
                continue;
            list.push_back (key + "Mode");
            if (type != toneFilterType)
            {
                list.push_back (key + "Sync");
                list.push_back (key + "Division");
            }
            addNumbered (list, key + "P", info.controlCount, {});
        }
        return list;
    }();
    return suffixes;
}

// Builds a fresh tree and copies known keys one at a time, so children and foreign properties of
// the preset's tree never reach the live state. The new tree is detached, hence no undo manager.
juce::ValueTree sanitisedRackState (const juce::ValueTree& presetRack)
{
    juce::ValueTree rack (rackStateType);
    // A key that is missing or does not convert leaves no property behind. loadFxPreset then
    // removes that key from the live rack state, so the old value does not survive the load.
    const auto keep = [&] (const juce::Identifier& key, KeyKind kind)
    {
        if (presetRack.hasProperty (key))
            if (const auto value = converted (presetRack[key], kind))
                rack.setProperty (key, *value, nullptr);
    };

    for (const auto* key : rackIntegerKeys)
        keep (key, KeyKind::integer);
    for (const auto& slotKey : slotKeys)
        for (int n = 1; n <= slotCount; ++n)
            keep (juce::String (slotKey.head) + juce::String (n) + slotKey.tail, slotKey.kind);
    return rack;
}

} // namespace velmor::fxpreset
