#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The round-robin and choke tables that the note-start sequence selection
    hands to the zone player: which position each sequence group plays for
    this note, and the live choke token each silencing group had when the
    note started. Plain record; all zero when nothing applies. */
struct ZoneSelection
{
    static constexpr int maximumEntries = 16;

    std::array<int32_t, maximumEntries> sequenceGroups{};
    std::array<int32_t, maximumEntries> positions{}; ///< 1-based
    int32_t groupCount = 0;
    std::array<int32_t, maximumEntries> offByGroups{};
    std::array<int64_t, maximumEntries> offByTokens{};
    /** The voice's live choke tokens, indexed by choke group 1..128; null without choke groups. */
    const int64_t* liveTokens = nullptr;
    int32_t offByCount = 0;

    /** The position listed for a sequence group; 1 when the group is not listed. */
    int32_t positionOf (int32_t group) const noexcept
    {
        for (int i = 0; i < groupCount; ++i)
            if (sequenceGroups[static_cast<std::size_t> (i)] == group)
                return positions[static_cast<std::size_t> (i)];
        return 1;
    }

    /** The token listed for a silencing group; 0 when the group is not listed. */
    int64_t tokenOf (int32_t group) const noexcept
    {
        for (int i = 0; i < offByCount; ++i)
            if (offByGroups[static_cast<std::size_t> (i)] == group)
                return offByTokens[static_cast<std::size_t> (i)];
        return 0;
    }
};

/** The source's own amp contour when it replaces the zones' release. */
struct ZoneEnvelopeOverride
{
    bool active = false;
    float attack = 0.0f;  ///< seconds
    float decay = 0.0f;   ///< seconds
    float sustain = 1.0f; ///< 0..1
    float release = 0.0f; ///< seconds
};

/** One sounding zone of the zone player. */
struct ZoneVoice
{
    double position = 0.0;  ///< source samples
    double startTime = 0.0; ///< zone clock at the start
    int32_t zone = -1;
    int32_t direction = 1;
    float gain = 0.0f;
    float releaseGain = 1.0f;
    float releaseCoeff = 1.0f;
    float releaseSeconds = -1.0f; ///< -1: none
    bool looped = false;
    double restartPosition = 0.0;
    double step = 0.0;             ///< 0: recompute
    double releasePosition = -1.0; ///< -1: not in the release sample
    int64_t chokeToken = 0;
    double chokeTime = -1.0; ///< seconds since choked; -1: not choked
};

/** Where a zone voice read in the last render, for the play-head taps. */
struct ZonePlayHead
{
    double position = 0.0;
    double step = 0.0; ///< signed
    double restartPosition = 0.0;
    double fadeLength = 1.0; ///< source samples
    float gain = 0.0f;
    int32_t zone = 0;
    bool looped = false;
    double secondPosition = 0.0;
    double secondStart = 0.0;
    float secondWeight = 0.0f;
    bool release = false;
};

/** The zone player's part of a sample player's state: its up to eight zone
    voices, the captured play heads, the note's tables and clocks. The unit
    and the voice set zonesChanged, the envelope override, releaseClock and
    the selection tables; the zone player owns the rest. Plain record,
    audio thread only. */
struct ZoneInstrumentState
{
    static constexpr int maximumVoices = 8;

    ZoneEnvelopeOverride envelopeOverride;
    std::array<ZonePlayHead, maximumVoices> captureRecords{};
    int32_t voiceCount = -1; ///< -1: select zones at the next render
    int32_t captureCount = 0;
    double lastFrequency = 0.0;
    double lastRenderRate = 0.0;
    bool zonesChanged = false;
    ZoneSelection selection;
    double zoneClock = 0.0;     ///< seconds since the note started
    double releaseClock = -1.0; ///< seconds since key release; -1 while held
    std::array<ZoneVoice, maximumVoices> voices{};

    /** Ready for a new note: the next render selects zones. The selection
        tables and the envelope override belong to their writers and stay.
        The zone voices are left as they are: selection writes each one it
        counts, and nothing reads past `voiceCount`, so every unit of every
        voice starting a note does not rewrite them. */
    void reset() noexcept
    {
        voiceCount = -1;
        captureCount = 0;
        lastFrequency = 0.0;
        lastRenderRate = 0.0;
        zoneClock = 0.0;
        releaseClock = -1.0;
        zonesChanged = false;
    }
};

} // namespace velmor
