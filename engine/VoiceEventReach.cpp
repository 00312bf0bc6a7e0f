/*
 * Finds how far a run of voice samples can go before an event must interrupt it.
 * nextVoiceEventSample scans ahead from the cursor's position without moving it, and
 * eventReachesVoices tests an event's channel, controller or macro against the VoiceEventReach
 * record. An event type the switch does not list counts as reaching, which can only shorten a run.
 */
#include "engine/VoiceEventReach.h"

#include "engine/modulation/ModSources.h"

#include <algorithm>

namespace velmor
{

namespace
{
constexpr int channelBits = 32;
constexpr int macroCount = 8;

bool channelHas (uint32_t channels, int channel) noexcept
{
    // A channel outside the mask's range cannot be told apart: count it as reached.
    return channel < 0 || channel >= channelBits || ((channels >> channel) & 1u) != 0;
}

bool globalRouteReads (const VoiceEventReach& reach, int source) noexcept
{
    // The upper bound keeps the shift inside the 64-bit mask; a wider shift would be undefined.
    return source > 0 && source < 64 && ((reach.globalSources >> source) & 1u) != 0;
}
} // namespace

bool eventReachesVoices (const EngineEvent& event, const VoiceEventReach& reach) noexcept
{
    if (reach.everyEvent)
        return true;

    switch (event.eventType())
    {
        case EngineEventType::modWheel:
            return channelHas (reach.readingChannels, event.channel) || globalRouteReads (reach, modSourceModWheel);

        case EngineEventType::channelPressure:
        case EngineEventType::polyPressure:
        case EngineEventType::timbre:
        case EngineEventType::memberPressure:
            return channelHas (reach.readingChannels, event.channel);

        case EngineEventType::controller:
            return event.controller == reach.modulationController && channelHas (reach.readingChannels, event.channel);

        // The macro index comes in the note field: note 9 clamps to 7 and tests source
        // modSourceMacro1 + 7.
        case EngineEventType::macroValue:
            return reach.anyReading
                   || globalRouteReads (reach, modSourceMacro1 + std::clamp (event.note, 0, macroCount - 1));

        // Needs only a sounding voice on the channel, even one that reads no expression inputs.
        case EngineEventType::pitchBend:
            return channelHas (reach.soundingChannels, event.channel);

        case EngineEventType::noteOn:
        case EngineEventType::noteOff:
        case EngineEventType::allNotes:
        case EngineEventType::sustain:
        case EngineEventType::zonePitchBend:
        default:
            return true;
    }
}

int nextVoiceEventSample (const EngineEventCursor& cursor,
                          int firstSample,
                          int numSamples,
                          const VoiceEventReach& reach) noexcept
{
    // Most of a dense stream is a controller other than the voices' own,
    // which reaches no voice unless every event does.
    const bool skipOtherControllers = !reach.everyEvent;
    const int32_t voicesController = reach.modulationController;
    // Starting one past firstSample keeps the run advancing: with firstSample 10, an event at
    // offset 5 falls due at 11.
    int due = firstSample + 1;
    for (int i = cursor.position; i < cursor.count; ++i)
    {
        const auto& event = cursor.events[i];
        due = std::max (due, event.sampleOffset);
        // Since due never decreases, no later event can fall inside the run either.
        if (due >= numSamples)
            break;
        if (skipOtherControllers && event.type == static_cast<int32_t> (EngineEventType::controller) &&
            event.controller != voicesController)
            continue;
        if (eventReachesVoices (event, reach))
            return due;
    }
    return numSamples;
}

} // namespace velmor
