#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One row of the editor's chord and pattern tables: the notes above the
    command's base note and, for patterns, how long each step lasts relative to
    the others. Only the first `count` entries are used. Plain constant data. */
struct ChordShape
{
    const char* name = "";
    int count = 0;
    std::array<int8_t, 9> intervals{};
    std::array<int8_t, 9> weights{};
};

namespace uinote
{

/** The low half of the editor's note command word. Single notes carry bit 17;
    chords and patterns carry a 1-based row, a family, an octave, a span in
    seconds and, in bit 16, whether the editor wants progress reported. */
static constexpr uint32_t kSingleNoteBit = 1u << 17;
static constexpr uint32_t kProgressBit = 1u << 16;
static constexpr uint64_t kLowHalfMask = 0xffffffffull;
static constexpr uint64_t kCounterUnit = 1ull << 32;

static constexpr int kFirstOctave = 1, kLastOctave = 6;
static constexpr int kShortestSpanSeconds = 1, kLongestSpanSeconds = 8;
static constexpr float kChordVelocity = 0.62f;
static constexpr double kStepGapSeconds = 0.035; ///< the longest a pattern step is cut short
static constexpr int kMaxSteps = 9;

/** Single note: note 0..127 in bits 0-6, velocity 1..127 in bits 7-13 (both clamped). */
uint32_t encodeSingleNote (int note, int velocity) noexcept;

/** Chord or pattern command with every field clamped as the editor's poster does. */
uint32_t encodeChord (int family, int row, int octave, int spanSeconds, bool reportProgress) noexcept;

/** The rows a family's table offers (12, 8 or 4). */
int rowCountOfFamily (int family) noexcept;

/** The shape of a family's 1-based row (clamped into the family's table). */
const ChordShape& chordShape (int family, int row) noexcept;

/** Families 1 and 3 sound all their notes at once; the others play patterns. */
constexpr bool familySoundsAsChord (int family) noexcept
{
    return family == 1 || family == 3;
}

/** How often a pattern plays its row, each time an octave higher. */
constexpr int patternRepeats (int family) noexcept
{
    return family == 5 ? 3 : (family == 4 ? 2 : 1);
}

/** The lowest note of a chord command: octave x 12 + 12. */
constexpr int baseNoteOfOctave (int octave) noexcept
{
    return octave * 12 + 12;
}

struct PatternStep
{
    int note = 0;
    int startSample = 0;
    int endSample = 0;
};

/** Lays the row out over `spanSamples`: each step gets its weight's share of
    the span and is cut short by a tenth of its length, at most by 35 ms, so
    repeated notes re-strike audibly. Returns the number of steps (at most 9). */
int schedulePattern (const ChordShape& shape,
                     int family,
                     int baseNote,
                     int spanSamples,
                     double sampleRate,
                     std::array<PatternStep, kMaxSteps>& steps) noexcept;

} // namespace uinote
} // namespace velmor
