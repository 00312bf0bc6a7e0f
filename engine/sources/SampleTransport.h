#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SourcePlaybackStates.h"

namespace velmor
{

/** "Time playback": a play head through the sample under the unit's own
    transport controls: the loop modes "One Shot", "Forward" and "Ping Pong",
    a loop region, a forward-loop crossfade over up to half the loop, and a
    random start. Called by the oscillator unit's dispatcher on the audio
    thread; allocates nothing and never fails. Unusable data or pitch gives
    silence with side 0 and leaves the rest of the state as it was. */
struct SampleTransport
{
    static constexpr int oneShot = 0;
    static constexpr int forward = 1;
    static constexpr int pingPong = 2;

    /** One output sample: returns the mid sample (L + R) / 2 and keeps the
        side (L - R) / 2 in the state. startPosition is the source's position
        control 0..1; phaseOffset is in cycles of the root. */
    static float render (SampleTransportState& state,
                         const SamplePlaybackData& data,
                         const SampleSourceSettings& settings,
                         double frequency,
                         double renderRate,
                         float startPosition,
                         double phaseOffset) noexcept;

    /** frames calls of render with the same arguments: each mid into mid
        and each call's side into side, the same state left behind. Audio
        thread; never allocates. */
    static void renderRun (SampleTransportState& state,
                           const SamplePlaybackData& data,
                           const SampleSourceSettings& settings,
                           double frequency,
                           double renderRate,
                           float startPosition,
                           double phaseOffset,
                           float* mid,
                           float* side,
                           int frames) noexcept;
};

} // namespace velmor
