#include "processor/SupersededEvents.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>

namespace velmor
{

namespace
{

constexpr int kChannelSlots = 17; ///< channel 0 (every channel) and 1..16 stay apart
constexpr int kNumbers = 128;     ///< controller or note numbers
constexpr int kMacros = 8;

// The key ranges: one value per channel for each of the six channel kinds,
// then the macros, then one per channel and number for controllers and for
// poly pressure.
constexpr int kChannelKindCount = 6;
constexpr int kMacroKeys = kChannelKindCount * kChannelSlots;
constexpr int kControllerKeys = kMacroKeys + kMacros;
constexpr int kPolyPressureKeys = kControllerKeys + kChannelSlots * kNumbers;
constexpr int kKeyCount = kPolyPressureKeys + kChannelSlots * kNumbers;
constexpr int kNoKey = -1;

// What each event type (0..12) sets: a channel kind's range (0..5), or one of these.
constexpr int kNever = -1, kMacro = -2, kController = -3, kPolyPressure = -4;
constexpr std::array<int, 13> kKindOfType{
    kNever,        // note-on
    kNever,        // note-off
    kNever,        // all notes
    0,             // mod wheel
    1,             // channel pressure
    kPolyPressure, // poly pressure
    2,             // pitch bend
    3,             // timbre
    kNever,        // sustain pedal
    kController,   // controller
    kMacro,        // macro value
    4,             // member pressure
    5,             // zone pitch bend
};
static_assert (kKindOfType.size() == static_cast<size_t> (EngineEventType::zonePitchBend) + 1);

/** valueKey for every event but a plain controller on a channel slot. */
int otherValueKey (const EngineEvent& event) noexcept
{
    if (event.channel < 0 || event.channel >= kChannelSlots || event.type < 0 ||
        event.type >= static_cast<int32_t> (kKindOfType.size()))
        return kNoKey;

    const auto number = [] (int n) { return std::clamp (n, 0, kNumbers - 1); };
    const int kind = kKindOfType[static_cast<size_t> (event.type)];
    switch (kind)
    {
        case kNever:
            return kNoKey;
        // The engine keeps one value per macro, whatever the channel.
        case kMacro:
            return kMacroKeys + std::clamp (event.note, 0, kMacros - 1);
        case kController:
            return kControllerKeys + event.channel * kNumbers + number (event.controller);
        case kPolyPressure:
            return kPolyPressureKeys + event.channel * kNumbers + number (event.note);
        default:
            return kind * kChannelSlots + event.channel;
    }
}

/** The value an event sets, as an index below kKeyCount; kNoKey for events
    that are never dropped (notes, the pedal, all-notes and anything outside
    the ranges the engine reads alike). Plain controllers are worked out
    here, in line: a dense stream is made of little else. */
inline int valueKey (const EngineEvent& event) noexcept
{
    if (event.type == static_cast<int32_t> (EngineEventType::controller) &&
        static_cast<uint32_t> (event.channel) < static_cast<uint32_t> (kChannelSlots))
        return kControllerKeys + event.channel * kNumbers + std::clamp (event.controller, 0, kNumbers - 1);
    return otherValueKey (event);
}

/** Lists up to this long are thinned in place with one mark per event. */
constexpr int kMarkedCount = 1024;
/** Marked lists from this long keep the keys they have seen a byte a key. */
constexpr int kByteKeysFrom = 128;

/** Gathers the kept events at the back, then copies them to the front:
    for lists longer than the marks reach. */
int thinGatheringAtTheBack (EngineEvent* events, int count) noexcept
{
    // From the back: the first event of a key met since the last boundary is
    // the newest of its stretch and stays; kept events gather at the back.
    // A boundary clears only the keys its stretch set (the stretch's kept
    // events), so a list of notes costs no more than one of controllers.
    std::bitset<kKeyCount> seen;
    int kept = count;
    int stretchEnd = count; ///< one past the kept events of the current stretch
    for (int i = count - 1; i >= 0; --i)
    {
        const int key = valueKey (events[i]);
        if (key == kNoKey)
        {
            for (int k = kept; k < stretchEnd; ++k)
                seen.reset ((size_t) valueKey (events[k]));
            events[--kept] = events[i];
            stretchEnd = kept;
            continue;
        }

        if (seen.test ((size_t) key))
            continue;
        seen.set ((size_t) key);
        events[--kept] = events[i];
    }

    std::copy (events + kept, events + count, events);
    return count - kept;
}

/** Marks of a list of at most kMarkedCount events, a bit per event. */
using EventMarks = std::array<uint64_t, kMarkedCount / 64>;

bool isMarked (const EventMarks& marks, int index) noexcept
{
    return ((marks[(size_t) index >> 6] >> (index & 63)) & 1u) != 0;
}

/** The first marked index at or after `from`, or `count` when none is left. */
int nextMarked (const EventMarks& marks, int from, int count) noexcept
{
    size_t word = (size_t) from >> 6;
    uint64_t bits = marks[word] & (~uint64_t{ 0 } << (from & 63));
    while (bits == 0)
    {
        if (++word >= marks.size() || (int) (word << 6) >= count)
            return count;
        bits = marks[word];
    }
    return std::min ((int) (word << 6) + std::countr_zero (bits), count);
}

/** The same choice for a list of at most kMarkedCount events: from the back
    the superseded events are marked, then the kept ones close up towards
    the front a whole run at a time. Nothing moves that stays where it is. */
template <typename KeysSeen>
int thinWithMarks (EngineEvent* events, int count) noexcept
{
    KeysSeen seen{};
    EventMarks dropped{};
    int stretchEnd = count; ///< one past the current stretch
    for (int i = count - 1; i >= 0; --i)
    {
        const int key = valueKey (events[i]);
        if (key == kNoKey)
        {
            for (int k = i + 1; k < stretchEnd; ++k)
                if (!isMarked (dropped, k))
                    seen[(size_t) valueKey (events[k])] = false;
            stretchEnd = i;
            continue;
        }

        // Keys and indices are below the sets' sizes: no checked access.
        if (seen[(size_t) key])
            dropped[(size_t) i >> 6] |= uint64_t{ 1 } << (i & 63);
        else
            seen[(size_t) key] = true;
    }

    int kept = nextMarked (dropped, 0, count);
    for (int from = kept + 1; from < count;)
    {
        const int runEnd = nextMarked (dropped, from, count);
        std::memmove (events + kept, events + from, (size_t) (runEnd - from) * sizeof (EngineEvent));
        kept += runEnd - from;
        from = runEnd + 1;
    }
    return kept;
}

} // namespace

int dropSupersededEvents (EngineEvent* events, int count) noexcept
{
    if (events == nullptr || count <= 1)
        return std::max (count, 0);

    if (count > kMarkedCount)
        return thinGatheringAtTheBack (events, count);
    // A long list tests and sets a key per event, which a byte a key makes
    // cheaper than a bit a key; a short one would spend more clearing it.
    return count >= kByteKeysFrom ? thinWithMarks<std::array<bool, kKeyCount>> (events, count)
                                  : thinWithMarks<std::bitset<kKeyCount>> (events, count);
}

} // namespace velmor
