/*
 * Maps a routed parameter destination to a bit mask of voice state, from its id text, scope and
 * required engine. The tests are independent and each ORs in its own bit, so a destination that
 * matches none yields 0. For a whole route output, each entry's row is looked up in the
 * destination table and the masks are merged.
 */
#include "engine/voice/VoiceModClass.h"

#include <array>
#include <string_view>

namespace velmor
{

namespace
{

constexpr int32_t firstLfoGroup = static_cast<int32_t> (ModTargetScope::lfo1);

/** Sub-strings of "osc..." ids whose values feed the units' model settings. */
constexpr std::array<std::string_view, 8> sourceModelParts{ "Partial",     "WaveCircuit",       "VectorSample",
                                                            "VectorLoop",  "VectorRandomStart", "VectorScan",
                                                            "VectorGrain", "VectorSpectral" };

/** Version suffixes of "osc..." ids added with model controls. */
constexpr std::array<std::string_view, 3> sourceModelSuffixes{ "V209", "V212", "V217" };

bool startsWith (std::string_view text, std::string_view prefix) noexcept
{
    // substr shortens the count to what the text holds, so a text shorter than the prefix compares
    // unequal.
    return text.substr (0, prefix.size()) == prefix;
}

bool endsWith (std::string_view text, std::string_view suffix) noexcept
{
    // The size test must come first: the unsigned subtraction would otherwise wrap, and substr
    // would throw inside a noexcept function.
    return text.size() >= suffix.size() && text.substr (text.size() - suffix.size()) == suffix;
}

bool contains (std::string_view text, std::string_view part) noexcept
{
    return text.find (part) != std::string_view::npos;
}

bool isSourceModelTarget (std::string_view id, int32_t requiredEngine) noexcept
{
    // A required engine of 0 or above decides the matter whatever the id says; only a negative one
    // leaves it to the text.
    if (startsWith (id, "fm4") || requiredEngine >= 0)
        return true;

    if (!startsWith (id, "osc"))
        return false;

    if (contains (id, "Fm4"))
        return true;

    for (auto part : sourceModelParts)
        if (contains (id, part))
            return true;

    for (auto suffix : sourceModelSuffixes)
        if (endsWith (id, suffix))
            return true;

    return false;
}

} // namespace

uint32_t classifyModTarget (const ParameterModTarget& target) noexcept
{
    const std::string_view id = target.parameterId();
    uint32_t mask = 0;

    const auto mark = [&mask] (bool condition, VoiceModClass modClass)
    {
        if (condition)
            mask |= voiceModClassBit (modClass);
    };

    mark (id == "soundDnaMass" || id == "soundDnaGrain", VoiceModClass::dnaLevels);
    mark (id == "soundDnaMotion", VoiceModClass::dnaMotion);
    mark (startsWith (id, "nebula"), VoiceModClass::nebulaCloud);
    // Matching is case-sensitive and anchored at the start, so "env" does not cover the "ampEnv"
    // ids.
    mark (startsWith (id, "env") || startsWith (id, "ampEnv") || id == "velocityAmount" || id == "sustainPercent",
          VoiceModClass::ampEnvelope);
    // This compares by enum order: a scope numbered at or above lfo1 falls into this class.
    mark (target.scope >= firstLfoGroup, VoiceModClass::voiceModulators);
    mark (isSourceModelTarget (id, target.requiredEngine), VoiceModClass::sourceModel);
    // The lower-case "phaseDegrees" needs its own test because the suffix has a capital P.
    mark (id == "randomPhase" || id == "unisonPhaseSpread" || id == "phaseDegrees" || endsWith (id, "PhaseDegrees"),
          VoiceModClass::phaseOffsets);
    mark (id == "ampOutputDb", VoiceModClass::outputGain);
    mark (startsWith (id, "excitation"), VoiceModClass::excitationStages);

    return mask;
}

uint32_t classifyRouteOutput (const ParameterModOffsets& output) noexcept
{
    const auto& table = parameterModTargets();
    uint32_t mask = 0;

    for (int i = 0; i < output.count && i < ParameterModOffsets::maxEntries; ++i)
    {
        const int row = output.entries[static_cast<size_t> (i)].row;
        // Duplicate destinations leave the mask unchanged. Rows for soundDnaMotion (bit 1) and
        // ampOutputDb (bit 7) give 2 | 128 = 130, provided neither scope nor engine adds a bit.
        if (row >= 0 && row < parameterModTargetCount)
            mask |= classifyModTarget (table[static_cast<size_t> (row)]);
    }

    return mask;
}

} // namespace velmor
