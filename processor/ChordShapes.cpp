/*
 * Packs editor requests into the low half of a command word and holds the constant tables and the
 * timing rule that turn them into notes. Encoding and playback meet in tableOfFamily: encodeChord
 * limits the row by it and chordShape looks the row up in it, so both agree on what a row number
 * means. For patterns, schedulePattern then turns a shape into note numbers and sample times,
 * written into the caller's array. Nothing here keeps state between calls.
 */
#include "processor/ChordShapes.h"

#include <algorithm>

namespace velmor::uinote
{
namespace
{

// Weights are 1 unless a row says otherwise.
constexpr std::array<int8_t, 9> kEvenWeights{ 1, 1, 1, 1, 1, 1, 1, 1, 1 };

// Chords and the default pattern table (families 0, 1 and 7 and above).
constexpr std::array<ChordShape, 12> kTableA{ {
    { "Major (C E G)", 3, { 0, 4, 7 }, kEvenWeights },
    { "Minor (C Eb G)", 3, { 0, 3, 7 }, kEvenWeights },
    { "Open fifth (C G)", 2, { 0, 7 }, kEvenWeights },
    { "Sus2 (C D G)", 3, { 0, 2, 7 }, kEvenWeights },
    { "Sus4 (C F G)", 3, { 0, 5, 7 }, kEvenWeights },
    { "Diminished", 3, { 0, 3, 6 }, kEvenWeights },
    { "Augmented", 3, { 0, 4, 8 }, kEvenWeights },
    { "Major 7", 4, { 0, 4, 7, 11 }, kEvenWeights },
    { "Minor 7", 4, { 0, 3, 7, 10 }, kEvenWeights },
    { "Dominant 7", 4, { 0, 4, 7, 10 }, kEvenWeights },
    { "Major add9", 4, { 0, 4, 7, 14 }, kEvenWeights },
    { "F#m (C# F# A)", 3, { 1, 6, 9 }, kEvenWeights },
} };

// Three-note figures (family 2).
constexpr std::array<ChordShape, 8> kTableB{ {
    { "Major rise (C E G)", 3, { 0, 4, 7 }, kEvenWeights },
    { "Minor rise (C Eb G)", 3, { 0, 3, 7 }, kEvenWeights },
    { "Octave rise (C G C')", 3, { 0, 7, 12 }, kEvenWeights },
    { "Major fall (G E C)", 3, { 7, 4, 0 }, kEvenWeights },
    { "Steps (C D E)", 3, { 0, 2, 4 }, kEvenWeights },
    { "Broken (C G E)", 3, { 0, 7, 4 }, kEvenWeights },
    { "Repeat (C C C)", 3, { 0, 0, 0 }, kEvenWeights },
    { "Fourth (C F C')", 3, { 0, 5, 12 }, kEvenWeights },
} };

// Single pitch classes (family 3).
constexpr std::array<ChordShape, 12> kTableC{ {
    { "C", 1, { 0 }, kEvenWeights },
    { "C#", 1, { 1 }, kEvenWeights },
    { "D", 1, { 2 }, kEvenWeights },
    { "Eb", 1, { 3 }, kEvenWeights },
    { "E", 1, { 4 }, kEvenWeights },
    { "F", 1, { 5 }, kEvenWeights },
    { "F#", 1, { 6 }, kEvenWeights },
    { "G", 1, { 7 }, kEvenWeights },
    { "Ab", 1, { 8 }, kEvenWeights },
    { "A", 1, { 9 }, kEvenWeights },
    { "Bb", 1, { 10 }, kEvenWeights },
    { "B", 1, { 11 }, kEvenWeights },
} };

// Rows repeated an octave up (families 4 and 5).
constexpr std::array<ChordShape, 4> kTableD{ {
    { "F#m (C# F# A)", 3, { 1, 6, 9 }, kEvenWeights },
    { "Major (C E G)", 3, { 0, 4, 7 }, kEvenWeights },
    { "Dm (D F A)", 3, { 2, 5, 9 }, kEvenWeights },
    { "Sus2 (C G D)", 3, { 0, 7, 2 }, kEvenWeights },
} };

// Melodic phrases with uneven step lengths (family 6).
constexpr std::array<ChordShape, 4> kTableE{ {
    { "Glass Steps", 7, { 1, 6, 9, 8, 6, 4, 1 }, { 1, 1, 2, 1, 1, 1, 3 } },
    { "Major Drift", 8, { 0, 4, 7, 11, 12, 7, 4, 0 }, { 2, 1, 1, 2, 1, 1, 1, 3 } },
    { "Dorian Walk", 8, { 2, 5, 7, 9, 11, 9, 5, 2 }, { 1, 1, 1, 2, 1, 1, 1, 2 } },
    { "Midnight Hook", 8, { 9, 12, 14, 16, 14, 12, 7, 9 }, { 1, 2, 1, 1, 1, 2, 1, 3 } },
} };

// A non-owning view that lets tables of different lengths share one return type. The pointers stay
// valid because the tables have static storage.
struct TableView
{
    const ChordShape* rows;
    int count;
};

TableView tableOfFamily (int family) noexcept
{
    switch (family)
    {
        case 2:
            return { kTableB.data(), (int) kTableB.size() };
        case 3:
            return { kTableC.data(), (int) kTableC.size() };
        case 4:
        case 5:
            return { kTableD.data(), (int) kTableD.size() };
        case 6:
            return { kTableE.data(), (int) kTableE.size() };
        // Families outside 2 to 6, negative ones included, land here, so callers always get a
        // table with rows in it.
        default:
            return { kTableA.data(), (int) kTableA.size() };
    }
}

// Field positions of a chord command's low half.
constexpr int kFamilyShift = 4, kOctaveShift = 8, kSpanShift = 12, kVelocityShift = 7;
// 15 is the largest family that a four-bit field can hold.
constexpr int kLastFamily = 15, kLastNote = 127, kLastVelocity = 127;

} // namespace

uint32_t encodeSingleNote (int note, int velocity) noexcept
{
    const auto n = (uint32_t) std::clamp (note, 0, kLastNote);
    const auto v = (uint32_t) std::clamp (velocity, 1, kLastVelocity);
    // Note 60 at velocity 100 gives 0x20000 | 0x3c | 0x3200 = 0x2323c. The flag bit keeps the
    // result non-zero even for note 0, which matters because a zero low half means that no command
    // is pending.
    return kSingleNoteBit | n | (v << kVelocityShift);
}

uint32_t encodeChord (int family, int row, int octave, int spanSeconds, bool reportProgress) noexcept
{
    // The family is clamped first because the row limit depends on it: row 9 of family 6 becomes
    // row 4.
    const auto f = std::clamp (family, 0, kLastFamily);
    const auto r = (uint32_t) std::clamp (row, 1, rowCountOfFamily (f));
    const auto o = (uint32_t) std::clamp (octave, kFirstOctave, kLastOctave);
    const auto s = (uint32_t) std::clamp (spanSeconds, kShortestSpanSeconds, kLongestSpanSeconds);
    // Family 1, row 1, octave 4 and two seconds with progress give 0x12411. Each clamped value
    // fits its four bits, so no field spills into the next, and a row of at least 1 keeps the
    // command non-zero.
    return r | ((uint32_t) f << kFamilyShift) | (o << kOctaveShift) | (s << kSpanShift) |
           (reportProgress ? kProgressBit : 0u);
}

int rowCountOfFamily (int family) noexcept
{
    return tableOfFamily (family).count;
}

const ChordShape& chordShape (int family, int row) noexcept
{
    const auto table = tableOfFamily (family);
    // Row 0 gives the first entry, and row 13 of a twelve-row table gives the last.
    return table.rows[std::clamp (row, 1, table.count) - 1];
}

int schedulePattern (const ChordShape& shape,
                     int family,
                     int baseNote,
                     int spanSamples,
                     double sampleRate,
                     std::array<PatternStep, kMaxSteps>& steps) noexcept
{
    const int repeats = patternRepeats (family);
    const int count = std::clamp (shape.count, 0, kMaxSteps);
    // Family 5 with a three-note row gives 9 steps, which just fills the array. An empty shape
    // gives 0, so the loop below never divides by a zero count.
    const int stepCount = std::min (repeats * count, kMaxSteps);

    int64_t weightSum = 0;
    for (int i = 0; i < count; ++i)
        weightSum += shape.weights[(size_t) i];
    const int64_t total = std::max<int64_t> (1, repeats * weightSum);
    const auto gap = (int64_t) (sampleRate * kStepGapSeconds);

    int64_t weightsBefore = 0;
    for (int j = 0; j < stepCount; ++j)
    {
        const int64_t weight = shape.weights[(size_t) (j % count)];
        // Start and end both come from the running weight sum, so rounding does not build up and
        // each uncut end equals the next step's start. With weights 1, 1, 2, 1, 1, 1, 3 over 96000
        // samples, the third step runs from 96000 * 2 / 10 = 19200 to 38400 before the cut.
        const int64_t start = (int64_t) spanSamples * weightsBefore / total;
        const int64_t rawEnd = (int64_t) spanSamples * (weightsBefore + weight) / total;
        // At 48 kHz a 16000-sample step loses its tenth, 1600 samples; a tenth of a 48000-sample
        // step would be 4800, so the gap limits the cut instead.
        const int64_t end = rawEnd - std::min ((rawEnd - start) / 10, gap);
        weightsBefore += weight;

        auto& step = steps[(size_t) j];
        // With three notes per row, step 4 takes interval 1 and, as 4 / 3 is 1, sounds 12
        // semitones higher.
        step.note = baseNote + shape.intervals[(size_t) (j % count)] + 12 * (j / count);
        step.startSample = (int) start;
        step.endSample = (int) end;
    }

    // Entries past this count keep whatever the array held before, so callers must stop at it.
    return stepCount;
}

} // namespace velmor::uinote
