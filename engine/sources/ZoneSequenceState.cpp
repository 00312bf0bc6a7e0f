/*
 * Picks, at each note start, which zones of a sampled instrument take their turn and which choke
 * groups can silence them. selectForNote turns the note into a key and a velocity index, and every
 * later step filters the zones with that same pair. The sequence positions are settled first,
 * because the choke steps ask zoneSounds, which reads them. Counters and tokens persist in the
 * state between notes, while the selection is rebuilt for each one.
 */
#include "engine/sources/ZoneSequenceState.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int highestKey = 127;
constexpr int highestVelocityIndex = 127;
constexpr double referenceFrequencyHz = 440.0;
constexpr int referenceKey = 69;
constexpr int semitonesPerOctave = 12;

/** A zone of a sequence sounds on this note when it plays the listed position of its group. */
bool zoneSounds (const SampleZone& z, const ZoneSelection& selection) noexcept
{
    // A sequence length below 2 means no rotation, so such a zone sounds without a lookup.
    return z.sequenceLength < 2 || z.sequencePosition == selection.positionOf (z.sequenceGroup);
}

void listSequences (ZoneSelection& result,
                    std::array<int64_t, ZoneSequenceState::sequenceGroupCount>& counters,
                    const SamplePlaybackData& data,
                    int key,
                    int v) noexcept
{
    for (const auto& z : data.zones)
    {
        if (result.groupCount >= ZoneSelection::maximumEntries)
            return;
        if (!zoneMatches (z, key, v) || z.sequenceLength < 2)
            continue;
        if (z.sequenceGroup < 1 || z.sequenceGroup > ZoneSequenceState::sequenceGroupCount)
            continue;

        const auto listed = result.sequenceGroups.begin() + result.groupCount;
        // Several matching zones may share a group; only the first advances the counter and its
        // length sets the position, so one note moves a group one step.
        if (std::find (result.sequenceGroups.begin(), listed, z.sequenceGroup) != listed)
            continue;

        auto& counter = counters[static_cast<size_t> (z.sequenceGroup - 1)];
        const auto slot = static_cast<size_t> (result.groupCount++);
        result.sequenceGroups[slot] = z.sequenceGroup;
        // The position is taken before the counter moves on: with length 3, counters 0, 1, 2, 3
        // give positions 1, 2, 3, 1.
        result.positions[slot] = static_cast<int32_t> (counter % z.sequenceLength) + 1;
        ++counter;
    }
}

void bumpSoundingChokeGroups (std::array<int64_t, ZoneSequenceState::chokeGroupCount + 1>& tokens,
                              const ZoneSelection& result,
                              const SamplePlaybackData& data,
                              int key,
                              int v) noexcept
{
    // Each group that sounds is bumped once, however many of its zones sound.
    std::array<bool, ZoneSequenceState::chokeGroupCount + 1> sounding{};
    for (const auto& z : data.zones)
        if (zoneMatches (z, key, v) && zoneSounds (z, result) && z.chokeGroup >= 1 &&
            z.chokeGroup <= ZoneSequenceState::chokeGroupCount)
            sounding[static_cast<size_t> (z.chokeGroup)] = true;

    for (size_t g = 1; g < sounding.size(); ++g)
        if (sounding[g])
            ++tokens[g];
}

void listSilencingGroups (ZoneSelection& result, const SamplePlaybackData& data, int key, int v) noexcept
{
    for (const auto& z : data.zones)
    {
        if (result.offByCount >= ZoneSelection::maximumEntries)
            return;
        if (!zoneMatches (z, key, v) || !zoneSounds (z, result))
            continue;
        if (z.offBy < 1 || z.offBy > ZoneSequenceState::chokeGroupCount)
            continue;

        const auto listed = result.offByGroups.begin() + result.offByCount;
        if (std::find (result.offByGroups.begin(), listed, z.offBy) != listed)
            continue;

        const auto slot = static_cast<size_t> (result.offByCount++);
        result.offByGroups[slot] = z.offBy;
        // This snapshot already includes the note's own bumps, so a zone whose offBy is a group
        // this note sounds starts level with the live token.
        result.offByTokens[slot] = result.liveTokens[z.offBy];
    }
}
} // namespace

int zoneSelectionKey (const SamplePlaybackData& data, int note, double frequency) noexcept
{
    const auto& s = data.settings;
    if (s.selectRegionByMidiNote && !s.pitchedRegionSelection && note >= 0)
        return std::min (note, highestKey);

    // A non-finite pitch counts as the lowest (max(NaN, 1) keeps 1 here).
    const double f = frequency > 1.0 ? frequency : 1.0;
    // 440 Hz gives 69 and 880 Hz gives 81. The clamp must precede the cast: an infinite frequency
    // is still infinite here and ends as 127.
    const double key = std::round (semitonesPerOctave * std::log2 (f / referenceFrequencyHz) + referenceKey);
    return static_cast<int> (std::clamp (key, 0.0, static_cast<double> (highestKey)));
}

int zoneVelocityIndex (float velocity) noexcept
{
    // A velocity of 0.5 scales to 63.5 and rounds to 64; NaN and infinities take index 1.
    const float scaled = std::isfinite (velocity) ? std::round (velocity * highestVelocityIndex) : 1.0f;
    return static_cast<int> (std::clamp (scaled, 1.0f, static_cast<float> (highestVelocityIndex)));
}

void ZoneSequenceState::selectForNote (
    ZoneSelection& result, const SamplePlaybackData& data, int note, float velocity, double frequency) noexcept
{
    result = ZoneSelection{};
    if (!data.hasSequences && !data.hasChokeGroups)
        return;

    // Instruments are told apart by address alone, not by their contents.
    if (&data != instrument)
    {
        counters.fill (0);
        liveTokens.fill (0);
        instrument = &data;
    }

    const int key = zoneSelectionKey (data, note, frequency);
    const int v = zoneVelocityIndex (velocity);

    listSequences (result, counters, data, key, v);
    if (!data.hasChokeGroups)
        return;

    bumpSoundingChokeGroups (liveTokens, result, data, key, v);
    // The selection points into this state's array, so it sees later bumps and must not outlive
    // the state. listSilencingGroups reads through this pointer, so it has to be set first.
    result.liveTokens = liveTokens.data();
    listSilencingGroups (result, data, key, v);
}

} // namespace velmor
