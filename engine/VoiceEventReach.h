#pragma once

#include "engine/EngineEvent.h"

#include <cstdint>

namespace velmor
{

/** What the sounding voices read of the state that expression and
    controller events write, taken when the engine starts a run of voice
    samples. An event that reaches no sounding voice changes nothing the
    voices render from, so the run goes on past it; the event still changes
    the engine's channel state at its sample (a later note takes it). Voices
    only fall idle during a run, so the record stays on the safe side until
    the next note event, which always reaches them. */
struct VoiceEventReach
{
    uint32_t soundingChannels = 0; ///< bit c: a voice on channel c (0..31) sounds
    uint32_t readingChannels = 0;  ///< bit c: such a voice reads its expression, macro and pressure inputs
    bool anyReading = false;       ///< some sounding voice reads them (macros reach every voice)
    bool everyEvent = false;       ///< every event counts as reaching (the display record reads the voices' sources)
    uint64_t globalSources = 0;    ///< bit n: an engine route reads source n
    int32_t modulationController = 0; ///< the controller number that the voices read as their CC source
};

/** True when the event can change what a sounding voice renders from: note
    events, the pedal, bends and all-notes always; channel expression and the
    modulation controller when a voice on that channel reads them; a macro
    when any voice or an engine route reads it; any other controller never. */
bool eventReachesVoices (const EngineEvent& event, const VoiceEventReach& reach) noexcept;

/** The sample at which the first event from the cursor's position on that
    reaches the voices falls due (events are taken in list order, so an
    event falls due no earlier than those before it), within firstSample + 1
    .. numSamples; numSamples when none does. */
int nextVoiceEventSample (const EngineEventCursor& cursor,
                          int firstSample,
                          int numSamples,
                          const VoiceEventReach& reach) noexcept;

} // namespace velmor
