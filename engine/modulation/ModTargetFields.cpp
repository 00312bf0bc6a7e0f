/*
 * Maps modulation target rows to the fields of a SynthParameterBlock, so that a caller can turn a
 * row number into a pointer to the value it modulates. A table with one byte offset and one type
 * flag per row is built once from three sources: the listed runs, the parameter ids of the wave
 * circuit and partial structure values, and the regular MSEG layout. Every lookup reads that table
 * and, for a pointer, adds the offset to the address of the block passed in. Rows without a field
 * keep a marker and give a null pointer. Row numbers must stay in step with the target list, and
 * changes to the block's layout can affect the runs that walk over neighbouring values.
 */
#include "engine/modulation/ModTargetFields.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ParameterModTargets.h"

#include <array>
#include <cstddef>
#include <span>

namespace velmor
{

namespace
{
/** A run of target rows that map to equally spaced snapshot fields:
    row firstRow + rowStride k holds the field at byteOffset + byteStride k,
    k = 0 .. count - 1. */
struct FieldRun
{
    // Runs of a single row often have a byteStride of 0, which has no effect because k is then
    // only 0. The integer flag decides which of the two accessors will hand the field out.
    int32_t firstRow;
    int32_t count;
    int32_t rowStride;
    size_t byteOffset;
    size_t byteStride;
    bool integer;
};

using Block = SynthParameterBlock;

/** A default block whose field addresses give the byte offsets of the table. */
const Block& layoutBlock() noexcept
{
    // Only addresses inside this object are used, not its values. Being a function-local static,
    // it is constructed at the first call, so the offsets can be taken during start-up whatever
    // the initialisation order of other files.
    static const Block block;
    return block;
}

// The field must lie inside the object returned by layoutBlock(), since the result is its distance
// in bytes from the start of that object. The distance holds for every other block too, because
// all objects of one type share the same layout.
size_t offsetIn (const void* field) noexcept
{
    return static_cast<size_t> (static_cast<const std::byte*> (field) -
                                reinterpret_cast<const std::byte*> (&layoutBlock()));
}

// Takes a member path, including nested members and array elements, and is undefined again after
// the table so that it stays local to it.
#define VELMOR_FIELD(member) offsetIn (&layoutBlock().member)

// A stride is the size of the whole element, so adding it moves from a field of one array element
// to the same field of the next. They are taken from the types, so a struct that grows needs no
// change here.
constexpr size_t lfoStride = sizeof (LfoSettings);
constexpr size_t envStride = sizeof (EnvelopeSettings);
constexpr size_t msegStride = sizeof (MsegSettings);
constexpr size_t sourceStride = sizeof (SourceBlock);
constexpr size_t fmBankStride = sizeof (FmOperatorBankSettings);
constexpr size_t fmOperatorStride = sizeof (FmOperatorBankSettings::Operator);
constexpr size_t stepStride = sizeof (ArpSequencerStep);
constexpr size_t followerStride = sizeof (EnvelopeFollowerSettings);
constexpr size_t floatStride = sizeof (float);
// filter1 and filter2 are separate members rather than array elements, so their distance is
// measured instead of assumed to be the size of one filter.
constexpr size_t filterStride = offsetof (FilterPairBlock, filter2) - offsetof (FilterPairBlock, filter1);

// clang-format off
/** Built on first use, so that no other start-up code can see it unfilled. */
std::span<const FieldRun> fieldRuns() noexcept
{
    // Example: { 2, 3, 2, fineCents[1] } fills rows 2, 4 and 6 with fineCents[1], [2] and [3],
    // while the next run fills rows 3, 5 and 7 with the phases. An FM bank takes 27 rows, three
    // single values and 24 operator values, which is why index, feedback and depth step by 27.
    // Runs with floatStride and a count above 1 walk over consecutive floats from the named field,
    // so inserting or reordering members there shifts what the later rows point at. ENV 2..4 are
    // envelopes[0..2] and ENV 5..8 are envelopes[3..6].
    static const FieldRun runs[] {
        // Oscillator fine tune and phase: source 1 is unprefixed, sources 2..4 alternate.
        { 0, 1, 1, VELMOR_FIELD (sourceCore.fineCents), floatStride, false },
        { 1, 1, 1, VELMOR_FIELD (sourceCore.phase), floatStride, false },
        { 2, 3, 2, VELMOR_FIELD (sourceCore.fineCents[1]), floatStride, false },
        { 3, 3, 2, VELMOR_FIELD (sourceCore.phase[1]), floatStride, false },
        { 10, 1, 1, VELMOR_FIELD (scene.soundDnaMass), 0, false },
        { 11, 1, 1, VELMOR_FIELD (scene.soundDnaGrain), 0, false },
        { 12, 1, 1, VELMOR_FIELD (scene.soundDnaMotion), 0, false },
        // LFO 1..4: skew, delay, fade-in, slew.
        { 17, 4, 4, VELMOR_FIELD (lfoBlock.lfos[0].symmetry), lfoStride, false },
        { 18, 4, 4, VELMOR_FIELD (lfoBlock.lfos[0].delaySeconds), lfoStride, false },
        { 19, 4, 4, VELMOR_FIELD (lfoBlock.lfos[0].fadeInSeconds), lfoStride, false },
        { 20, 4, 4, VELMOR_FIELD (lfoBlock.lfos[0].smoothingSeconds), lfoStride, false },
        // The amplifier envelope.
        { 33, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.tail.delaySeconds), 0, false },
        { 34, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.holdSeconds), 0, false },
        { 35, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.sustain), 0, false },
        { 36, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.attackCurve), 0, false },
        { 37, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.decayCurve), 0, false },
        { 38, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.releaseCurve), 0, false },
        { 39, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.velocityAmount), 0, false },
        { 40, 1, 1, VELMOR_FIELD (noteHandling.ampEnvelope.tail.loopSpeed), 0, false },
        // ENV 2..4.
        { 41, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].tail.delaySeconds), envStride, false },
        { 42, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].holdSeconds), envStride, false },
        { 43, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].sustain), envStride, false },
        { 44, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].attackCurve), envStride, false },
        { 45, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].decayCurve), envStride, false },
        { 46, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].releaseCurve), envStride, false },
        { 47, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].velocity), envStride, false },
        { 48, 3, 8, VELMOR_FIELD (envelopeBlock.envelopes[0].tail.loopSpeed), envStride, false },
        // Vector motion, finish stage, macros, output.
        { 253, 1, 1, VELMOR_FIELD (vectorMotion.rateHz), 0, false },
        { 254, 1, 1, VELMOR_FIELD (vectorMotion.depthX), 0, false },
        { 255, 1, 1, VELMOR_FIELD (vectorMotion.depthY), 0, false },
        { 256, 1, 1, VELMOR_FIELD (vectorMotion.phase), 0, false },
        { 257, 1, 1, VELMOR_FIELD (vectorMotion.returnBlend), 0, false },
        { 258, 1, 1, VELMOR_FIELD (vectorMotion.amount), 0, false },
        { 259, 1, 1, VELMOR_FIELD (vectorMotion.smooth), 0, false },
        { 260, 1, 1, VELMOR_FIELD (vectorMotion.rotation), 0, false },
        { 261, 7, 1, VELMOR_FIELD (finish.body), floatStride, false },
        { 268, 8, 1, VELMOR_FIELD (noteHandling.macros), floatStride, false },
        { 276, 1, 1, VELMOR_FIELD (filterPair.masterGain), 0, false },
        { 277, 1, 1, VELMOR_FIELD (noteHandling.glideSeconds), 0, false },
        { 278, 1, 1, VELMOR_FIELD (arpSequencer.arpGate), 0, false },
        { 279, 1, 1, VELMOR_FIELD (arpSequencer.arpSwing), 0, false },
        // The shared FM bank and the banks of sources 1..4.
        { 280, 1, 1, VELMOR_FIELD (sourceSwitches.sharedFmBank.index), 0, false },
        { 281, 1, 1, VELMOR_FIELD (sourceSwitches.sharedFmBank.feedback), 0, false },
        { 282, 1, 1, VELMOR_FIELD (sourceSwitches.sharedFmBank.modulationDepth), 0, false },
        { 283, 24, 1, VELMOR_FIELD (sourceSwitches.sharedFmBank.operators), floatStride, false },
        { 307, 4, 27, VELMOR_FIELD (sourceSwitches.sourceFmBanks[0].index), fmBankStride, false },
        { 308, 4, 27, VELMOR_FIELD (sourceSwitches.sourceFmBanks[0].feedback), fmBankStride, false },
        { 309, 4, 27, VELMOR_FIELD (sourceSwitches.sourceFmBanks[0].modulationDepth), fmBankStride, false },
        { 310, 24, 1, VELMOR_FIELD (sourceSwitches.sourceFmBanks[0].operators), floatStride, false },
        { 337, 24, 1, VELMOR_FIELD (sourceSwitches.sourceFmBanks[1].operators), floatStride, false },
        { 364, 24, 1, VELMOR_FIELD (sourceSwitches.sourceFmBanks[2].operators), floatStride, false },
        { 391, 24, 1, VELMOR_FIELD (sourceSwitches.sourceFmBanks[3].operators), floatStride, false },
        // Sequencer steps.
        { 415, 32, 4, VELMOR_FIELD (arpSequencer.steps[0].velocity), stepStride, false },
        { 416, 32, 4, VELMOR_FIELD (arpSequencer.steps[0].gate), stepStride, false },
        { 417, 32, 4, VELMOR_FIELD (arpSequencer.steps[0].probability), stepStride, false },
        { 418, 32, 4, VELMOR_FIELD (arpSequencer.steps[0].mod), stepStride, false },
        // Integer targets.
        { 543, 1, 1, VELMOR_FIELD (sourceCore.unisonVoices), 0, true },
        { 545, 1, 1, VELMOR_FIELD (arpSequencer.arpOctaves), 0, true },
        { 546, 1, 1, VELMOR_FIELD (arpSequencer.chordTranspose), 0, true },
        { 547, 4, 1, VELMOR_FIELD (arpSequencer.chordIntervals), sizeof (int32_t), true },
        { 551, 1, 1, VELMOR_FIELD (filterPair.ampOutputDb), 0, false },
        // Partial levels, wave circuit and partial structure values of sources 1..4.
        { 570, 64, 1, VELMOR_FIELD (sources[0].partialLevels), floatStride, false },
        { 634, 64, 1, VELMOR_FIELD (sources[1].partialLevels), floatStride, false },
        { 698, 64, 1, VELMOR_FIELD (sources[2].partialLevels), floatStride, false },
        { 762, 64, 1, VELMOR_FIELD (sources[3].partialLevels), floatStride, false },
        // ENV 1..4 contours.
        { 984, 12, 1, VELMOR_FIELD (contours.envelopeContours), floatStride, false },
        { 1152, 2, 1, VELMOR_FIELD (filterPair.filter1.levelContour), filterStride, false },
        { 1154, 1, 1, VELMOR_FIELD (audioGraph.seriesToParallel), 0, false },
        { 1173, 1, 1, VELMOR_FIELD (audioGraph.voiceSend), 0, false },
        // ENV 5..8.
        { 1175, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].attackSeconds), envStride, false },
        { 1176, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].decaySeconds), envStride, false },
        { 1177, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].sustain), envStride, false },
        { 1178, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].releaseSeconds), envStride, false },
        { 1179, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].tail.delaySeconds), envStride, false },
        { 1180, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].holdSeconds), envStride, false },
        { 1181, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].attackCurve), envStride, false },
        { 1182, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].decayCurve), envStride, false },
        { 1183, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].releaseCurve), envStride, false },
        { 1184, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].velocity), envStride, false },
        { 1185, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].tail.amount), envStride, false },
        { 1186, 4, 12, VELMOR_FIELD (envelopeBlock.envelopes[3].tail.loopSpeed), envStride, false },
        // Sample envelopes, playback and grains of sources 1..4.
        { 1463, 4, 4, VELMOR_FIELD (sources[0].sampleAttackSeconds), sourceStride, false },
        { 1464, 4, 4, VELMOR_FIELD (sources[0].sampleDecaySeconds), sourceStride, false },
        { 1465, 4, 4, VELMOR_FIELD (sources[0].sampleSustain), sourceStride, false },
        { 1466, 4, 4, VELMOR_FIELD (sources[0].sampleReleaseSeconds), sourceStride, false },
        { 1479, 1, 1, VELMOR_FIELD (filterPair.vectorVoiceAmp), 0, false },
        { 1480, 2, 1, VELMOR_FIELD (filterPair.vectorOutput), floatStride, false },
        { 1482, 2, 1, VELMOR_FIELD (filterPair.filter1.vectorKeyCenter), filterStride, false },
        { 1500, 4, 4, VELMOR_FIELD (sources[0].loopStart), sourceStride, false },
        { 1501, 4, 4, VELMOR_FIELD (sources[0].loopEnd), sourceStride, false },
        { 1502, 4, 4, VELMOR_FIELD (sources[0].loopFade), sourceStride, false },
        { 1503, 4, 4, VELMOR_FIELD (sources[0].randomStart), sourceStride, false },
        { 1518, 4, 5, VELMOR_FIELD (sources[0].scanRate), sourceStride, false },
        { 1519, 4, 5, VELMOR_FIELD (sources[0].spectralLowHz), sourceStride, false },
        { 1520, 4, 5, VELMOR_FIELD (sources[0].spectralHighHz), sourceStride, false },
        { 1536, 4, 3, VELMOR_FIELD (sources[0].grainLengthSeconds), sourceStride, false },
        { 1537, 4, 3, VELMOR_FIELD (sources[0].grainDensity), sourceStride, false },
        { 1538, 4, 3, VELMOR_FIELD (sources[0].grainPitchRandom), sourceStride, false },
        { 1624, 4, 1, VELMOR_FIELD (contours.sustainContours), floatStride, false },
        { 1628, 4, 1, VELMOR_FIELD (contours.octaveContour), floatStride, false },
        { 1633, 1, 1, VELMOR_FIELD (contours.envelopeDurationPosition), 0, false },
        { 1636, 1, 1, VELMOR_FIELD (subNoise.samplePitchPosition), 0, false },
        { 1641, 1, 1, VELMOR_FIELD (pitchReference.masterTuningSemitones), 0, false },
        { 1708, 1, 1, VELMOR_FIELD (filterRouting.filter34StereoSpread), 0, false },
        { 1709, 1, 1, VELMOR_FIELD (filterRouting.filter34Balance), 0, false },
        { 1710, 8, 1, VELMOR_FIELD (lfoBlock.ratePosition), floatStride, false },
        { 1718, 4, 1, VELMOR_FIELD (sources[0].partialEdges), sourceStride, false },
        { 1722, 4, 1, VELMOR_FIELD (sources[0].partialStereo), sourceStride, false },
        // Lumen values of sources 1..4, in the order the source block keeps them.
        { 1726, 4, 1, VELMOR_FIELD (sources[0].lumenValues[0]), sourceStride, false },
        { 1730, 4, 3, VELMOR_FIELD (sources[0].lumenValues[1]), sourceStride, false },
        { 1731, 4, 3, VELMOR_FIELD (sources[0].lumenValues[2]), sourceStride, false },
        { 1732, 4, 3, VELMOR_FIELD (sources[0].lumenValues[3]), sourceStride, false },
        { 1742, 4, 3, VELMOR_FIELD (sources[0].lumenValues[4]), sourceStride, false },
        { 1743, 4, 3, VELMOR_FIELD (sources[0].lumenValues[5]), sourceStride, false },
        { 1744, 4, 3, VELMOR_FIELD (sources[0].lumenValues[6]), sourceStride, false },
        { 1754, 4, 2, VELMOR_FIELD (sources[0].lumenValues[8]), sourceStride, false },
        { 1755, 4, 2, VELMOR_FIELD (sources[0].lumenValues[9]), sourceStride, false },
        { 1918, 4, 1, VELMOR_FIELD (sources[0].lumenValues[7]), sourceStride, false },
        // Envelope followers of ENV 5..8.
        { 1894, 4, 4, VELMOR_FIELD (contours.followers[0].gainDb), followerStride, false },
        { 1895, 4, 4, VELMOR_FIELD (contours.followers[0].attackMs), followerStride, false },
        { 1896, 4, 4, VELMOR_FIELD (contours.followers[0].releaseMs), followerStride, false },
        { 1897, 4, 4, VELMOR_FIELD (contours.followers[0].thresholdDb), followerStride, false },
        // LFO 1..4 Lumen shape and smoothing.
        { 1910, 4, 2, VELMOR_FIELD (lfoBlock.lfos[0].lumenShape), lfoStride, false },
        { 1911, 4, 2, VELMOR_FIELD (lfoBlock.lfos[0].lumenSmoothing), lfoStride, false },
    };
    // The span refers to the static array, so it stays valid after the function returns.
    return runs;
}
// clang-format on

#undef VELMOR_FIELD

/** MSEG rows: duration, 32 point levels, times of points 2..31, 31 curves. */
struct MsegRowLayout
{
    // All other rows of a unit are counted from this one: levels at +1..+32, times at +33..+62 and
    // curves at +63..+93, 94 rows in total.
    int32_t durationRow;
};

// The position in this list is the index into the block's msegs array. With 94 rows per unit, the
// first one covers rows 65..158 and the second starts right after it at 159; the third and fourth
// adjoin in the same way at 1223 and 1317.
constexpr MsegRowLayout msegRows[]{ { 65 }, { 159 }, { 1223 }, { 1317 } };

// Marks a row without a field. Zero could not serve, because it is the valid offset of whatever
// lies at the start of the block.
constexpr int32_t noField = -1;

struct FieldTable
{
    // Value-initialised to 0, which would read as a real offset, so buildFieldTable overwrites all
    // entries with noField before it places anything.
    std::array<int32_t, parameterModTargetCount> offset{};
    std::array<bool, parameterModTargetCount> integer{};
};

// Records one row. A row outside the table is dropped without a message, and a row placed twice
// keeps the later entry, so the order of the steps in buildFieldTable decides any overlap. Offsets
// are stored in 32 bits, which assumes a block smaller than 2 GiB.
void place (FieldTable& table, int32_t row, size_t byteOffset, bool integer) noexcept
{
    if (row < 0 || row >= parameterModTargetCount)
        return;
    table.offset[static_cast<size_t> (row)] = static_cast<int32_t> (byteOffset);
    table.integer[static_cast<size_t> (row)] = integer;
}

// Fills the table in three passes: the explicit runs, the rows recognised by parameter id, and the
// MSEG rows. Rows that none of them reaches stay at noField, which is how a target without a block
// field is expressed.
FieldTable buildFieldTable() noexcept
{
    FieldTable table;
    table.offset.fill (noField);

    // Expands each run into single rows; row and byte offset advance together with k, so entry k
    // of a run is always the k-th field of its series.
    for (const auto& run : fieldRuns())
        for (int32_t k = 0; k < run.count; ++k)
            place (table,
                   run.firstRow + run.rowStride * k,
                   run.byteOffset + run.byteStride * static_cast<size_t> (k),
                   run.integer);

    // Wave circuit (P1..P38) and partial structure (P1..P38) values: the row of
    // each value follows from its parameter id.
    const auto& targets = parameterModTargets();
    // Finds rows by the text of their parameter id, so these values keep their fields even when
    // their row numbers move.
    for (int32_t row = 0; row < parameterModTargetCount; ++row)
    {
        // The length test comes first because the substr calls and id[3] below need that many
        // characters to be valid.
        const auto id = targets[static_cast<size_t> (row)].parameterId();
        if (id.size() < 6 || id.substr (0, 3) != "osc" || id.substr (id.size() - 3) != "V19")
            continue;

        // The digit after "osc" is 1-based. For the id "osc2WaveCircuitP5V19" source becomes 1,
        // and the body, with the four leading and three trailing characters removed, is
        // "WaveCircuitP5".
        const int source = id[3] - '1';
        const auto body = id.substr (4, id.size() - 7);
        const bool circuit = body.rfind ("WaveCircuitP", 0) == 0;
        const bool structure = body.rfind ("PartialStructureP", 0) == 0;
        // Other parameters can share the same prefix and suffix, so a body that starts with
        // neither name is skipped, as is a source outside 1..4.
        if (source < 0 || source > 3 || !(circuit || structure))
            continue;

        // Reads the decimal number after the prefix, whose length is 12 or 17 characters: "12"
        // goes 0, 1, 12. With no digits the value stays 0 and the range check below rejects it.
        int value = 0;
        for (const char c : body.substr (circuit ? 12 : 17))
            value = value * 10 + (c - '0');

        // The final offset is the sum of three parts: the start of the source array, the chosen
        // source and the value array inside it. For the id above that is one sourceStride plus
        // four floats into waveCircuitValues.
        const size_t sourceOffset = offsetof (Block, sources) + sourceStride * static_cast<size_t> (source);
        const size_t arrayOffset =
            circuit ? offsetof (SourceBlock, waveCircuitValues) : offsetof (SourceBlock, partialStructureValues);
        const int limit = circuit ? SourceBlock::waveCircuitValueCount : SourceBlock::partialStructureValueCount;
        // Value numbers start at 1 and array elements at 0. The limit keeps a number beyond the
        // array from being given the offset of whatever member follows it.
        if (value >= 1 && value <= limit)
            place (table, row, sourceOffset + arrayOffset + floatStride * static_cast<size_t> (value - 1), false);
    }

    // The units differ only in their first row and in their place in the msegs array, so one body
    // serves all of them.
    for (size_t unit = 0; unit < std::size (msegRows); ++unit)
    {
        const size_t base = offsetof (Block, msegs) + msegStride * unit;
        const int32_t first = msegRows[unit].durationRow;
        place (table, first, base + offsetof (MsegSettings, durationSeconds), false);

        // Level k sits at first + 1 + k, so with 32 points the last one is at first + 32. The
        // times start at the very next row; a larger maxPoints would run into them, and the row
        // offsets here and in msegRows would have to move.
        for (int32_t k = 0; k < MsegSettings::maxPoints; ++k)
            place (table,
                   first + 1 + k,
                   base + offsetof (MsegSettings, pointLevels) + floatStride * static_cast<size_t> (k),
                   false);

        // Times of points 2..31 are times[1..30].
        for (int32_t k = 2; k <= 31; ++k)
            place (table,
                   first + 33 + (k - 2),
                   base + offsetof (MsegSettings, pointTimes) + floatStride * static_cast<size_t> (k - 1),
                   false);

        // The 32 points have 31 segments between them, and curve k is stored at index k - 1. In
        // the first unit, rows 128..158 hold segmentCurves[0] to [30], ending just before the
        // duration row of the second unit. The first point has no time row at all, since the loop
        // above starts at point 2.
        for (int32_t k = 1; k <= 31; ++k)
            place (table,
                   first + 63 + (k - 1),
                   base + offsetof (MsegSettings, segmentCurves) + floatStride * static_cast<size_t> (k - 1),
                   false);
    }

    return table;
}

// Builds the table at the first call and returns the same object ever after. The language
// guarantees that concurrent first calls build it once, and afterwards it is only read.
const FieldTable& fieldTable() noexcept
{
    static const FieldTable table = buildFieldTable();
    return table;
}

// Forces the build during start-up, so that the cost does not fall on the first lookup. Nothing
// reads the reference, hence the attribute; removing it would leave results unchanged but delay
// the build.
[[maybe_unused]] const FieldTable& fieldTableAtStartUp = fieldTable();

// Shared by both accessors. Returns null for a row out of range, for a row without a field and for
// a field of the other type, so callers have to test the result before writing through it.
std::byte* fieldAddress (SynthParameterBlock& block, int row, bool integer) noexcept
{
    if (row < 0 || row >= parameterModTargetCount)
        return nullptr;

    const auto& table = fieldTable();
    const auto index = static_cast<size_t> (row);
    // The type test keeps a float pointer from ever being formed to an integer field, or the
    // reverse: row 543, the unison voice count, is reachable through the integer accessor only.
    if (table.offset[index] == noField || table.integer[index] != integer)
        return nullptr;

    // The table holds offsets rather than addresses, so one table serves any number of blocks. The
    // pointer leads into the caller's block and is valid only as long as that block exists.
    return reinterpret_cast<std::byte*> (&block) + table.offset[index];
}
} // namespace

// A null result passes through the cast unchanged, so null still means that the row has no float
// field.
float* floatModTargetField (SynthParameterBlock& block, int row) noexcept
{
    return reinterpret_cast<float*> (fieldAddress (block, row, false));
}

int32_t* integerModTargetField (SynthParameterBlock& block, int row) noexcept
{
    return reinterpret_cast<int32_t*> (fieldAddress (block, row, true));
}

// The snapshot overloads select the synth block inside the snapshot and then follow the same
// rules, null results included.
float* floatModTargetField (EngineParameterSnapshot& snapshot, int row) noexcept
{
    return floatModTargetField (snapshot.synth, row);
}

int32_t* integerModTargetField (EngineParameterSnapshot& snapshot, int row) noexcept
{
    return integerModTargetField (snapshot.synth, row);
}

// True for float and integer rows alike, so a true result means that exactly one of the two
// accessors returns a pointer for the row. It needs no block, which allows targets to be checked
// in advance.
bool hasModTargetField (int row) noexcept
{
    return row >= 0 && row < parameterModTargetCount && fieldTable().offset[static_cast<size_t> (row)] != noField;
}

} // namespace velmor
