#pragma once

#include <span>
#include <string_view>

namespace velmor
{

/** How often a destination may be modulated. */
enum class ModRateClass : int
{
    audioRate = 0,
    controlRate = 1,
};

/** One synth modulation destination. parameterId is empty for the named
    destinations 0..92; every text is null-terminated static storage. */
struct ModDestinationRow
{
    std::string_view parameterId;
    std::string_view name;
    ModRateClass rateClass;
    bool globalOnly;  // only routes that run once for the instrument may use it
};

/** Destination ids: 0 "None", 1..92 the named destinations, 93..2026 one
    destination per layout parameter. */
static constexpr int kNumModDestinations = 2027;
static constexpr int kFirstParameterDestination = 93;
static constexpr int kNumParameterDestinations = kNumModDestinations - kFirstParameterDestination;

/** Texts the editor prints behind a destination name. */
static constexpr std::string_view kControlRateTargetSuffix = " [control-rate target]";
static constexpr std::string_view kAudioRateTargetSuffix = " [audio-rate target]";

/** The row of a destination id; any id outside 0..2026 gives the row of 0 ("None").
    The table is built once when the program starts and is read-only afterwards. */
const ModDestinationRow& modDestinationName (int destinationId) noexcept;

/** One entry of the parameter-id index: a parameter id and its destination
    index k (the destination id is 93 + k). */
struct ModParameterIndexEntry
{
    std::string_view parameterId;
    int destinationIndex;
};

/** The 1,934 parameter destinations sorted by the bytes of their ids (shorter
    id first when one is a prefix of the other). */
std::span<const ModParameterIndexEntry> modDestinationParameterIndex() noexcept;

/** Bisection search of the index for exactly this id: its destination index k
    (add 93 for the destination id), or -1 when the id is no destination. */
int findModDestinationByParameterId (std::string_view parameterId) noexcept;

/** Whether a route may use the destination: never "None" (nor an unknown id),
    and a global-only destination only from a route that is not per note. */
bool isModDestinationAvailable (int destinationId, bool routeIsPerNote) noexcept;

} // namespace velmor
