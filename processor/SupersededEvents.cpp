#include "processor/SupersededEvents.h"

#include <algorithm>
#include <bitset>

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

/** The value an event sets, as an index below kKeyCount; kNoKey for events
    that are never dropped (notes, the pedal, all-notes and anything outside
    the ranges the engine reads alike). */
int valueKey (const EngineEvent& event) noexcept
{
    if (event.channel < 0 || event.channel >= kChannelSlots)
        return kNoKey;

    const auto number = [] (int n) { return std::clamp (n, 0, kNumbers - 1); };
    const auto channelKind = [&event] (int kind) { return kind * kChannelSlots + event.channel; };
    switch (event.eventType())
    {
        case EngineEventType::modWheel:
            return channelKind (0);
        case EngineEventType::channelPressure:
            return channelKind (1);
        case EngineEventType::pitchBend:
            return channelKind (2);
        case EngineEventType::timbre:
            return channelKind (3);
        case EngineEventType::memberPressure:
            return channelKind (4);
        case EngineEventType::zonePitchBend:
            return channelKind (5);
        // The engine keeps one value per macro, whatever the channel.
        case EngineEventType::macroValue:
            return kMacroKeys + std::clamp (event.note, 0, kMacros - 1);
        case EngineEventType::controller:
            return kControllerKeys + event.channel * kNumbers + number (event.controller);
        case EngineEventType::polyPressure:
            return kPolyPressureKeys + event.channel * kNumbers + number (event.note);
        default:
            return kNoKey;
    }
}

} // namespace

int dropSupersededEvents (EngineEvent* events, int count) noexcept
{
    if (events == nullptr || count <= 1)
        return std::max (count, 0);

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

} // namespace velmor
