#pragma once

#include "engine/sources/SamplePlayerRunInputs.h"
#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SourcePlaybackStates.h"

namespace velmor
{

/** One stereo sample of a multi-zone instrument: selects the zones that
    match the played key and velocity (on a new note or a zone change), runs
    up to eight zone voices with their loops, crossfades, ping-pong, release
    samples, choke groups and envelopes, and returns the mid sample; the side
    sample is left in the player's sideOutput. A negative note is unknown;
    phaseOffset is in cycles of the zone root; capture writes the play-head
    records for the taps. Zones built past the bank builder's checks play
    safely: a degenerate loop plays unlooped, a zone rate or root frequency
    not above 0 is silent and reads past the rows give 0. Audio thread;
    never allocates. */
float renderZoneInstrument (SamplePlayerState& player,
                            const SamplePlaybackData& data,
                            double frequency,
                            double renderRate,
                            float startPosition,
                            float velocity,
                            int note,
                            double phaseOffset,
                            bool startFromPosition,
                            bool capture) noexcept;

/** frames calls of renderZoneInstrument with the run's inputs (the phase
    lock unread) and no capture: each call's result into mid and, with side
    given, the sideOutput it leaves into side, and the same state left
    behind. With side null the data's two rows must be the same
    (identicalChannels): only the left row is read, and sideOutput is that
    of the last call. Audio thread; never allocates. */
void renderZoneRun (SamplePlayerState& player,
                    const SamplePlaybackData& data,
                    const SamplePlayerRunInputs& inputs,
                    float* mid,
                    float* side,
                    int frames) noexcept;

/** The stereo frame of a zone at a source position: linear interpolation
    within the zone's end, the loop crossfade of a forward loop, and (seam
    set: the voice has looped) the loop-seam correction after the loop start.
    Positions outside the rows read 0. */
void readZoneFrame (const SamplePlaybackData& data,
                    const SampleZone& zone,
                    double position,
                    bool seam,
                    float& left,
                    float& right) noexcept;

/** True when the zone's loop can be played: a start before its end inside
    the sample's first index, at least two samples for ping-pong and a
    crossfade shorter than a forward loop. Anything else plays unlooped. */
bool zoneLoops (const SampleZone& zone) noexcept;

} // namespace velmor
