/*
 * Remembers played notes in a fixed array and works out how many random values a released note may
 * draw. recordNote fills an entry, releaseNote gives it an expiry from the current hold length,
 * and forgetExpired clears it once the caller's clock gets there. The clock passed to releaseNote
 * and forgetExpired must be the same running sample count, since expiries are compared with it
 * directly.
 */
#include "engine/modulation/LaneTable.h"

#include "engine/EngineParameterSnapshot.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int32_t maximumDrawsPerNote = 16;
constexpr double maximumHoldSeconds = 120.0;
constexpr double lowestRateHz = 8000.0;
constexpr double highestRateHz = 384000.0;

// The steps per note that the draws leave at least: the note-random sequence
// draws a pair at each note-on, a phase stream one value.
constexpr int32_t noteRandomStepsKept = 2;
constexpr int32_t phaseStreamStepsKept = 1;

} // namespace

int32_t limitLaneCount (const EngineParameterSnapshot& snapshot) noexcept
{
    const auto& streams = snapshot.synth.randomStreams;
    const bool phaseStreams = streams.anyPhaseStream();
    if (!streams.vectorNoteRandom && !phaseStreams)
        return 0;

    // With 16 draws requested, a note-random stride of 10 limits the count to 8, and a phase
    // stride of 5 then lowers it to 4. A stride below the steps kept gives 0, not a negative
    // count.
    int32_t n = std::clamp (streams.noteOffRandomDraws, 0, maximumDrawsPerNote);
    if (streams.vectorNoteRandom)
        n = std::min (n, std::max (streams.noteRandomStride - noteRandomStepsKept, 0));
    if (phaseStreams)
        n = std::min (n, std::max (streams.osc1PhaseStride - phaseStreamStepsKept, 0));
    return n;
}

//==============================================================================
bool LaneTable::setLengthFromSeconds (float seconds, double sampleRate) noexcept
{
    // Non-finite seconds are replaced before the clamp, because std::clamp would let a NaN
    // through. Infinity therefore becomes 0, not 120.
    const double s =
        std::clamp (std::isfinite (seconds) ? static_cast<double> (seconds) : 0.0, 0.0, maximumHoldSeconds);
    const double rate = std::isnan (sampleRate) ? lowestRateHz : std::clamp (sampleRate, lowestRateHz, highestRateHz);
    const int64_t length = std::llround (s * rate);

    // An unchanged length returns early, so applying the same setting again keeps the remembered
    // notes.
    if (length == holdSamples)
        return false;

    holdSamples = length;
    makeDefault();
    return true;
}

void LaneTable::makeDefault() noexcept
{
    entries.fill (Entry{});
    lastStamp = 0;
}

void LaneTable::recordNote (int32_t note, int32_t channel, int entriesInUse) noexcept
{
    const int n = std::clamp (entriesInUse, 1, entryCount);
    Entry* chosen = &entries[0];
    // The loop ends as soon as the chosen entry is inactive, which finds the first free one. If
    // all are active, the smallest stamp wins: stamps 5, 3, 4 select the second entry, whose note
    // is lost. Playing the same note twice makes two entries.
    for (int i = 0; i < n && chosen->active; ++i)
    {
        auto& entry = entries[static_cast<size_t> (i)];
        if (!entry.active || entry.stamp < chosen->stamp)
            chosen = &entry;
    }

    *chosen = Entry{ true, true, note, channel, 0, ++lastStamp };
}

int LaneTable::releaseNote (int32_t note, int32_t channel, int64_t clock) noexcept
{
    int released = 0;
    for (auto& entry : entries)
    {
        // Searches the whole array, because entriesInUse may have been larger when the note was
        // recorded. Entries released earlier but not yet forgotten match too, so a repeated
        // release is counted again and moves their expiry on.
        if (!entry.active || entry.note != note || entry.channel != channel)
            continue;
        entry.held = false;
        entry.expiry = clock + holdSamples;
        ++released;
    }
    return released;
}

void LaneTable::forgetExpired (int64_t clock) noexcept
{
    // Held notes do not expire. With a hold of 0, a released note goes at the first call whose
    // clock has reached its release time.
    for (auto& entry : entries)
        if (entry.active && !entry.held && clock >= entry.expiry)
            entry = Entry{};
}

void LaneTable::forgetChannel (int32_t channel) noexcept
{
    // lastStamp is left alone, so notes recorded later still rank as newer than the entries that
    // remain.
    for (auto& entry : entries)
        if (channel <= 0 || entry.channel == channel)
            entry = Entry{};
}

int LaneTable::countActive() const noexcept
{
    return static_cast<int> (std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.active; }));
}

} // namespace velmor
