#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/ZoneInstrumentState.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The round-robin counters and live choke tokens of one voice source. The
    voice owns one per source and calls selectForNote at each note start,
    before the source's units render; the zone players of that voice read
    the live tokens through the selection's pointer. Plain record, audio
    thread only, never allocates. */
struct ZoneSequenceState
{
    static constexpr int sequenceGroupCount = 1024;
    static constexpr int chokeGroupCount = 128;

    /** The instrument the counters belong to (not owning). */
    const SamplePlaybackData* instrument = nullptr;
    /** Counter of sequence group g at index g - 1. */
    std::array<int64_t, sequenceGroupCount> counters{};
    /** Token of choke group g at index g (index 0 is unused). */
    std::array<int64_t, chokeGroupCount + 1> liveTokens{};

    /** Advances the sequence groups of the zones that match the note, bumps
        the choke tokens of the groups that sound and fills result with the
        tables the zone player reads. A different instrument first resets
        every counter and token. velocity is 0..1, frequency in Hz; a
        negative note is unknown. */
    void selectForNote (
        ZoneSelection& result, const SamplePlaybackData& data, int note, float velocity, double frequency) noexcept;
};

/** The key a zone instrument selects by: the played pitch rounded to a MIDI
    key, or the note itself when the instrument selects regions by MIDI note
    (and not by pitch) and the note is known; clamped to 0..127. */
int zoneSelectionKey (const SamplePlaybackData& data, int note, double frequency) noexcept;

/** The velocity index 1..127 of a 0..1 velocity (0 selects like 1). */
int zoneVelocityIndex (float velocity) noexcept;

/** True when the zone's key and velocity ranges hold the key and index. */
inline bool zoneMatches (const SampleZone& z, int key, int velocityIndex) noexcept
{
    return z.lowKey <= key && key <= z.highKey && z.lowVelocity <= velocityIndex && velocityIndex <= z.highVelocity;
}

} // namespace velmor
