#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/BinadeStretch.h"
#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/KeptFrameRead.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WaveCircuitRuns.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The resting wavetable road: controls settled with no drift, no bend and a
// neutral finishing stage, no declick, no warp, and the frame pair already
// selected. A sample is then the table read and the phase steps alone; the
// dispatcher below tests for it first and leaves every other sample to the
// full renderer.

namespace velmor
{

namespace
{

/** wrapUnitPhase and then the reader's own wrap, as renderWavetable applies
    them: the phase the table read sees. */
[[gnu::noinline]] double wrapForReader (double p) noexcept
{
    return wrapPhaseUnitQuick (wrapUnitPhase (p));
}

/** The phase the resting road reads at: a raw phase in [0, 1) goes straight
    to the read (so does -0, which the wrap leaves as it is). */
inline double readerPhase (double raw) noexcept
{
    return isUnitPhase (raw) ? raw : wrapForReader (raw);
}

/** The resting road's phase step; true when the phase wrapped. */
[[gnu::always_inline]] inline bool stepPhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
    {
        phase -= floorFast (phase);
        return true;
    }
    return false;
}

/** One sample of the resting road read at a phase the reader's wrap gave;
    inRange when the phase is known to lie in [0, 1). */
template <bool inRange>
[[gnu::always_inline]] inline float renderRestingSampleAt (OscillatorUnit& unit, double p) noexcept
{
    stepDriftPhases (unit.driftPhases, unit.driftIncrements);
    const float y = readKeptFrames<inRange> (unit.selectionReadKind, unit.frameSelection, p);
    unit.lastOutput = y;
    unit.cycleWrapped = stepPhase (unit.phase, unit.phaseIncrement);
    return y;
}

[[gnu::noinline]] float renderRestingSampleAtWrapped (OscillatorUnit& unit, double raw) noexcept
{
    return renderRestingSampleAt<false> (unit, wrapForReader (raw));
}

/** The phase a frame of the run reads at: the phase itself with zeroOffset
    (the caller has proven that it stays in [0, 1) and is never -0, so that
    phase + 0.0 is the phase), else the offset phase through the reader's wrap. */
template <bool zeroOffset>
[[gnu::always_inline]] inline double runReadPhase (double phase, double phaseOffset) noexcept
{
    return zeroOffset ? phase : readerPhase (phase + phaseOffset);
}

#if defined(__SSE2__)
/** The read phases of four frames of a run from phase p, two to a register,
    and p stepped past them; lastWrap takes the last of them whose step
    wrapped. With a step that never goes backwards (rising: not NaN either)
    the phases never fall, so four steps that end below 1 wrapped nowhere and
    take one test; four frames that may wrap step one by one. */
template <bool zeroOffset>
[[gnu::always_inline]] inline void stepFourFrames (__m128d& p01,
                                                   __m128d& p23,
                                                   double& p,
                                                   double increment,
                                                   double phaseOffset,
                                                   bool rising,
                                                   int k,
                                                   int& lastWrap) noexcept
{
    if (rising)
    {
        const double p1 = p + increment;
        const double p2 = p1 + increment;
        const double p3 = p2 + increment;
        const double p4 = p3 + increment;
        if (p4 < 1.0)
        {
            p01 = _mm_set_pd (runReadPhase<zeroOffset> (p1, phaseOffset), runReadPhase<zeroOffset> (p, phaseOffset));
            p23 = _mm_set_pd (runReadPhase<zeroOffset> (p3, phaseOffset), runReadPhase<zeroOffset> (p2, phaseOffset));
            p = p4;
            return;
        }
    }

    alignas (16) std::array<double, 4> reads;
    for (int j = 0; j < 4; ++j)
    {
        reads[static_cast<size_t> (j)] = runReadPhase<zeroOffset> (p, phaseOffset);
        if (stepPhase (p, increment))
            lastWrap = k + j;
    }
    p01 = _mm_load_pd (reads.data());
    p23 = _mm_load_pd (reads.data() + 2);
}
#endif

#if defined(__SSE2__)
/** quads fours of frames of a zero-offset run inside one binade stretch
    (binadeStretch with at least 4 * quads steps): frame j reads at
    phase + j step, which is the phase the additions give, exactly
    (BinadeStretch: every phase of the stretch is that sum, and every sum
    b + j step of two such terms is exact too). The phases lie in the binade,
    so in (0, 1), and need no mask. No frame's phase waits for the one before
    it: only the base of each four steps by four steps. Returns the phase
    after them. */
template <FrameReadKind kind>
[[gnu::always_inline]] inline double
renderQuadsInBinade (float* out, int quads, const FrameSelection& selection, double phase, double step) noexcept
{
    const __m128d offsets01 = _mm_set_pd (step, 0.0);
    const __m128d offsets23 = _mm_set_pd (3.0 * step, 2.0 * step); // exact: k step, k <= 3
    const __m128d fourSteps = _mm_set1_pd (4.0 * step);
    __m128d base = _mm_set1_pd (phase);
    for (int q = 0; q < quads; ++q)
    {
        const __m128d p01 = _mm_add_pd (base, offsets01);
        const __m128d p23 = _mm_add_pd (base, offsets23);
        _mm_storeu_ps (out + 4 * q, readKeptFrames4<kind, true> (selection, p01, p23));
        base = _mm_add_pd (base, fourSteps);
    }
    return _mm_cvtsd_f64 (base);
}
#endif

#if VELMOR_KEPT_READ_WIDE
/** The phase chain of a zero-offset run in the AVX clone, frame k of it
    handed to reads: eight frames at a time inside a binade stretch
    (reads.eight with their table steps), the four of a stretch's end and the
    fours that leave a binade or wrap (reads.four with their phases, which lie
    in [0, 1) too), the last frames one by one (reads.one). Inside a stretch
    the products phase * rowSteps step on their own: the row's step count is
    a power of two, so with every phase of the stretch x0 + j step exact
    (BinadeStretch) its product is x0 rowSteps + j (step rowSteps) exactly,
    each term and the sum exact. Returns the phase after the run; wrapped
    tells whether the last frame's step wrapped. */
template <typename Reads>
[[gnu::target ("avx")]] [[gnu::always_inline]] inline double
stepZeroOffsetRunWide (Reads& reads, int frames, double phase, double increment, bool& wrapped) noexcept
{
    constexpr double rowSteps = WavetableFrame::length;
    int lastWrap = -1;
    int k = 0;
    // Right after a stretch fewer than four of its steps are left (the
    // binade's end or the run's is near), so the next stretch would prove
    // no four frames: the four frames step one by one without asking.
    bool stretchEnded = false;
    while (k + 4 <= frames)
    {
        // A stretch wraps nothing: lastWrap stays before it.
        const BinadeStretch stretch = stretchEnded ? BinadeStretch{} : binadeStretch (phase, increment, frames - k);
        stretchEnded = false;
        if (const auto quads = static_cast<int> (stretch.steps / 4); quads > 0)
        {
            const double step = stretch.step;
            const int eights = 8 * (quads / 2);
            const double scaledStep = step * rowSteps;
            const __m256d offsets0123 = _mm256_set_pd (3.0 * scaledStep, 2.0 * scaledStep, scaledStep, 0.0);
            const __m256d offsets4567 =
                _mm256_set_pd (7.0 * scaledStep, 6.0 * scaledStep, 5.0 * scaledStep, 4.0 * scaledStep);
            const __m256d eightSteps = _mm256_set1_pd (8.0 * scaledStep);
            __m256d base = _mm256_set1_pd (phase * rowSteps);
            for (int e = k; e < k + eights; e += 8)
            {
                reads.eight (e, _mm256_add_pd (base, offsets0123), _mm256_add_pd (base, offsets4567));
                base = _mm256_add_pd (base, eightSteps);
            }
            if ((quads & 1) != 0)
            {
                // exact: j step for j <= 4 quads <= steps (BinadeStretch)
                const __m256d p = _mm256_add_pd (_mm256_set1_pd (phase + static_cast<double> (eights) * step),
                                                 _mm256_set_pd (3.0 * step, 2.0 * step, step, 0.0));
                reads.four (k + eights, p);
            }
            phase += static_cast<double> (4 * quads) * step; // exact: BinadeStretch, step 4
            k += 4 * quads;
            stretchEnded = true;
            continue;
        }
        __m128d p01, p23;
        stepFourFrames<true> (p01, p23, phase, increment, 0.0, true, k, lastWrap);
        reads.four (k, _mm256_set_m128d (p23, p01));
        k += 4;
    }
    for (; k < frames; ++k)
    {
        reads.one (k, phase);
        if (stepPhase (phase, increment))
            lastWrap = k;
    }
    wrapped = lastWrap == frames - 1;
    return phase;
}

/** The reads of one unit's zero-offset run, for stepZeroOffsetRunWide. */
template <FrameReadKind kind>
struct OneUnitReads
{
    float* out;
    FrameSelection selection; // a local copy: the stores to out cannot touch it

    [[gnu::target ("avx")]] [[gnu::always_inline]] void eight (int k, __m256d steps0123, __m256d steps4567) noexcept
    {
        _mm256_storeu_ps (out + k, readKeptFrames8WideAtSteps<kind> (selection, steps0123, steps4567));
    }

    [[gnu::target ("avx")]] [[gnu::always_inline]] void four (int k, __m256d p) noexcept
    {
        _mm_storeu_ps (out + k, readKeptFrames4Wide<kind> (selection, p));
    }

    [[gnu::target ("avx")]] [[gnu::always_inline]] void one (int k, double p) noexcept
    {
        out[k] = readKeptFrames<kind, true> (selection, p);
    }
};

/** renderRun for a zero-offset run in the AVX clone (stepZeroOffsetRunWide). */
template <FrameReadKind kind>
[[gnu::target ("avx")]] [[gnu::noinline]] double renderZeroOffsetRunWide (
    float* out, int frames, const FrameSelection& kept, double phase, double increment, bool& wrapped) noexcept
{
    OneUnitReads<kind> reads{ out, kept };
    return stepZeroOffsetRunWide (reads, frames, phase, increment, wrapped);
}

/** The rows count units that share one phase chain read, each unit two of
    them (a row read with itself is the same read as the same-row kind's:
    both neighbours the same values, the blend the same operations): the
    distinct rows, and where each unit's two rows are among them. A row that
    two reads share is interpolated once (the same operations on the same
    values). */
template <int count>
struct UnitsInStepRows
{
    std::array<float*, count> outs;
    std::array<FrameSelection, count> selections;
    std::array<const float*, 2 * count> rows;
    int rowCount = 0;
    std::array<uint8_t, count> lowerSlots;
    std::array<uint8_t, count> upperSlots;

    uint8_t slotOf (const float* row) noexcept
    {
        for (int r = 0; r < rowCount; ++r)
            if (rows[static_cast<size_t> (r)] == row)
                return static_cast<uint8_t> (r);
        rows[static_cast<size_t> (rowCount)] = row;
        return static_cast<uint8_t> (rowCount++);
    }

    void take (size_t u, float* out, const FrameSelection& selection) noexcept
    {
        outs[u] = out;
        selections[u] = selection;
        lowerSlots[u] = slotOf (selection.lowerRow);
        upperSlots[u] = slotOf (selection.upperRow);
    }
};

/** The reads of the units of rows in step, for stepZeroOffsetRunWide, with
    their distinct row count fixed (rowCount, as rows.rowCount tells), so
    that the interpolated rows stay in registers. The frames of each step
    share their table steps and weights, computed once. */
template <int count, int rowCount>
struct UnitsInStepReads
{
    UnitsInStepRows<count> layout; // a local copy: the stores to the outputs cannot touch it

    [[gnu::target ("avx")]] [[gnu::always_inline]] void eight (int k, __m256d steps0123, __m256d steps4567) noexcept
    {
        const keptread::EightTableSteps steps = keptread::eightTableSteps (steps0123, steps4567);
        std::array<__m256, rowCount> interpolated;
        for (size_t r = 0; r < rowCount; ++r)
            interpolated[r] = keptread::interpolateRow8 (layout.rows[r], steps.index, steps.weight);
        for (size_t u = 0; u < count; ++u)
        {
            // blendRows8 for two rows, on the rows interpolated above.
            const __m256 lower = interpolated[layout.lowerSlots[u]];
            const __m256 upper = interpolated[layout.upperSlots[u]];
            const __m256 fraction = _mm256_set1_ps (layout.selections[u].fraction);
            _mm256_storeu_ps (layout.outs[u] + k,
                              _mm256_add_ps (lower, _mm256_mul_ps (_mm256_sub_ps (upper, lower), fraction)));
        }
    }

    [[gnu::target ("avx")]] [[gnu::always_inline]] void four (int k, __m256d p) noexcept
    {
        // blendRows4<pair> for each unit, on the rows interpolated once as in eight.
        const keptread::FourTableSteps steps = keptread::fourTableSteps (p);
        std::array<__m128, rowCount> interpolated;
        for (size_t r = 0; r < rowCount; ++r)
            interpolated[r] = keptread::interpolateRow4 (layout.rows[r], steps.index, steps.weight);
        for (size_t u = 0; u < count; ++u)
        {
            const __m128 lower = interpolated[layout.lowerSlots[u]];
            const __m128 upper = interpolated[layout.upperSlots[u]];
            const __m128 fraction = _mm_set1_ps (layout.selections[u].fraction);
            _mm_storeu_ps (layout.outs[u] + k, _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (upper, lower), fraction)));
        }
    }

    [[gnu::target ("avx")]] [[gnu::always_inline]] void one (int k, double p) noexcept
    {
        const auto step = tableStepOfInRangePhase<WavetableFrame::length> (p);
        for (size_t u = 0; u < count; ++u)
            layout.outs[u][k] = readKeptFramesAtStep<FrameReadKind::pair> (layout.selections[u], step);
    }
};

/** The zero-offset runs of the units of rows in step, read with rowCount
    distinct rows; returns the phase after them. */
template <int count, int rowCount>
[[gnu::target ("avx")]] [[gnu::noinline]] double readUnitsInStepWide (
    const UnitsInStepRows<count>& rows, int frames, double phase, double increment, bool& wrapped) noexcept
{
    UnitsInStepReads<count, rowCount> reads{ rows };
    return stepZeroOffsetRunWide (reads, frames, phase, increment, wrapped);
}

/** readUnitsInStepWide with its row count as rows.rowCount tells (1 to
    2 count), tried from the most rows down. */
template <int count, int rowCount = 2 * count>
[[gnu::target ("avx")]] [[gnu::always_inline]] inline double readUnitsInStepWithRows (
    const UnitsInStepRows<count>& rows, int frames, double phase, double increment, bool& wrapped) noexcept
{
    if constexpr (rowCount > 1)
        if (rows.rowCount < rowCount)
            return readUnitsInStepWithRows<count, rowCount - 1> (rows, frames, phase, increment, wrapped);
    return readUnitsInStepWide<count, rowCount> (rows, frames, phase, increment, wrapped);
}

/** The zero-offset runs of count units in step, in one pass, and their
    drift phases stepped over them; returns the phase after them. */
template <int count>
[[gnu::target ("avx")]] [[gnu::noinline]] double
renderUnitsInStepWide (OscillatorUnit* const* units, float* const* outs, int frames, bool& wrapped) noexcept
{
    UnitsInStepRows<count> rows;
    for (size_t u = 0; u < count; ++u)
        rows.take (u, outs[u], units[u]->frameSelection);
    const double phaseAfter =
        readUnitsInStepWithRows (rows, frames, units[0]->phase, units[0]->phaseIncrement, wrapped);
    // Nothing the runs read depends on the drift phases: they step apart.
    for (size_t u = 0; u < count; ++u)
        stepDriftPhasesByWide (units[u]->driftPhases, units[u]->driftIncrements, frames);
    return phaseAfter;
}
#endif

/** frames samples of the resting road on locals: each frame reads the kept
    frames at its phase, then steps the phase. Returns the phase after them;
    wrapped tells whether the last frame's step wrapped. Four frames at a time
    where the target has SSE (see stepFourFrames and readKeptFrames4), in
    binade stretches where the offset is zero (renderQuadsInBinade), the rest
    one by one. */
template <FrameReadKind kind, bool zeroOffset>
[[gnu::always_inline]] inline double renderRun (float* out,
                                                int frames,
                                                const FrameSelection selection,
                                                double phase,
                                                double increment,
                                                double phaseOffset,
                                                bool& wrapped) noexcept
{
    int lastWrap = -1;
    int k = 0;
#if defined(__SSE2__)
    const bool rising = increment >= 0.0;
    while (k + 4 <= frames)
    {
        if constexpr (zeroOffset)
        {
            // A stretch wraps nothing: lastWrap stays before it.
            const BinadeStretch stretch = binadeStretch (phase, increment, frames - k);
            if (const auto quads = static_cast<int> (stretch.steps / 4); quads > 0)
            {
                phase = renderQuadsInBinade<kind> (out + k, quads, selection, phase, stretch.step);
                k += 4 * quads;
                continue;
            }
        }
        __m128d p01, p23;
        stepFourFrames<zeroOffset> (p01, p23, phase, increment, phaseOffset, rising, k, lastWrap);
        _mm_storeu_ps (out + k, readKeptFrames4<kind> (selection, p01, p23));
        k += 4;
    }
#endif
    for (; k < frames; ++k)
    {
        out[k] = readKeptFrames<kind> (selection, runReadPhase<zeroOffset> (phase, phaseOffset));
        if (stepPhase (phase, increment))
            lastWrap = k;
    }
    wrapped = lastWrap == frames - 1;
    return phase;
}

template <FrameReadKind kind, bool wide>
[[gnu::always_inline]] inline double renderRunOfKind (float* out,
                                                      int frames,
                                                      const FrameSelection& selection,
                                                      double phase,
                                                      double increment,
                                                      double phaseOffset,
                                                      bool zeroOffset,
                                                      bool& wrapped) noexcept
{
    if (zeroOffset)
    {
#if VELMOR_KEPT_READ_WIDE
        if constexpr (wide)
            return renderZeroOffsetRunWide<kind> (out, frames, selection, phase, increment, wrapped);
#endif
        return renderRun<kind, true> (out, frames, selection, phase, increment, phaseOffset, wrapped);
    }
    return renderRun<kind, false> (out, frames, selection, phase, increment, phaseOffset, wrapped);
}

/** A resting run of four frames or more on locals: the drift phases step
    over the whole run at once, then the loops of renderRun for the
    selection's read kind; wide reads in four-wide registers (the AVX clone). */
template <bool wide>
[[gnu::always_inline]] inline void
renderRestingRunOnLocals (OscillatorUnit& unit, float* out, int frames, double phaseOffset) noexcept
{
    // Nothing the run reads depends on the drift phases: they step apart,
    // in binade stretches of one step each (the AVX clone steps them itself).
    if constexpr (!wide)
        stepDriftPhasesBy (unit.driftPhases, unit.driftIncrements, frames);

    // A zero offset on a phase in [0, 1) with a finite step that never goes
    // backwards keeps the phase in [0, 1) and never -0, frame after frame.
    const double increment = unit.phaseIncrement;
    const bool zeroOffset = std::bit_cast<uint64_t> (phaseOffset) == 0 && isUnitPhase (unit.phase) &&
                            increment >= 0.0 && increment <= std::numeric_limits<double>::max();
    const FrameSelection selection = unit.frameSelection;
    bool wrapped = false;
    double p = unit.phase;

    switch (unit.selectionReadKind)
    {
        case FrameReadKind::pair:
            p = renderRunOfKind<FrameReadKind::pair, wide> (
                out, frames, selection, p, increment, phaseOffset, zeroOffset, wrapped);
            break;
        case FrameReadKind::sameRow:
            p = renderRunOfKind<FrameReadKind::sameRow, wide> (
                out, frames, selection, p, increment, phaseOffset, zeroOffset, wrapped);
            break;
        case FrameReadKind::single:
            p = renderRunOfKind<FrameReadKind::single, wide> (
                out, frames, selection, p, increment, phaseOffset, zeroOffset, wrapped);
            break;
        case FrameReadKind::none:
        default:
            p = renderRunOfKind<FrameReadKind::none, wide> (
                out, frames, selection, p, increment, phaseOffset, zeroOffset, wrapped);
            break;
    }

    unit.phase = p;
    unit.cycleWrapped = wrapped;
    unit.lastOutput = out[frames - 1];
}

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_RESTING_VEX_CLONE 1

/** The same operations in their three-operand AVX encodings, which save the
    register copies the two-operand SSE forms need. No fused multiply-add: every value is the one
    the SSE form computes, lane for lane. */
[[gnu::target ("avx")]] [[gnu::noinline]] void
renderRestingRunVex (OscillatorUnit& unit, float* out, int frames, double phaseOffset) noexcept
{
    stepDriftPhasesByWide (unit.driftPhases, unit.driftIncrements, frames);
    renderRestingRunOnLocals<true> (unit, out, frames, phaseOffset);
}

/** True where the processor and the system support AVX. */
bool detectRestingVexForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool restingVexFormAvailable = detectRestingVexForm();
#else
#define VELMOR_RESTING_VEX_CLONE 0
#endif

} // namespace

inline bool OscillatorUnit::restingFlagsHold (int warpMode, int secondWarpMode) const noexcept
{
    // The settings and the declick request are read on every sample (callers
    // may write them directly); the smoothers' state behind plainAtRest
    // changes only through the unit.
    const auto& head = settings.head;
    return plainAtRest && !declickPending && (warpMode | secondWarpMode | head.engineId | head.sourceKind) == 0 &&
           !head.tableMode && !head.selfFeedback && !head.snapFrames;
}

[[gnu::noinline]] bool OscillatorUnit::reselectAtRest (float tablePosition) noexcept
{
    // The plain road reads only a bank without sample data; any other bank
    // (or none) leaves the sample to the full dispatcher. A selection exists
    // only for a bank that the plain road read, so a kept one stands for "a
    // bank without sample data".
    if (bank == nullptr || bank->sampleData != nullptr)
        return false;
    refreshFrameSelection (tablePosition, bandLevel);
    return true;
}

[[gnu::always_inline]] inline float OscillatorUnit::renderRestingWavetable (double phaseOffset) noexcept
{
    // renderWavetable with its idle stages left out: the smoothers are
    // settled, the bend and the finishing stage are neutral, no declick runs
    // and the frame pair is the one already selected. A phase outside [0, 1)
    // takes the wrap out of line, so that this stays a leaf.
    const double raw = phase + phaseOffset;
    if (!isUnitPhase (raw))
        return renderRestingSampleAtWrapped (*this, raw);
    return renderRestingSampleAt<true> (*this, raw);
}

float OscillatorUnit::renderSample (float tablePosition,
                                    double phaseOffset,
                                    int warpMode,
                                    float warpAmount,
                                    float fmIndexOffset,
                                    int secondWarpMode,
                                    float secondWarpAmount,
                                    bool captureHeads) noexcept
{
    if (restingFlagsHold (warpMode, secondWarpMode) && selectionHolds (tablePosition, bandLevel))
        return renderRestingWavetable (phaseOffset);

    return renderSampleOffRest (tablePosition,
                                phaseOffset,
                                warpMode,
                                warpAmount,
                                fmIndexOffset,
                                secondWarpMode,
                                secondWarpAmount,
                                captureHeads);
}

// Out of line, so that renderSample's resting road stays a short leaf.
[[gnu::noinline]] float OscillatorUnit::renderSampleOffRest (float tablePosition,
                                                             double phaseOffset,
                                                             int warpMode,
                                                             float warpAmount,
                                                             float fmIndexOffset,
                                                             int secondWarpMode,
                                                             float secondWarpAmount,
                                                             bool captureHeads) noexcept
{
    if (restingFlagsHold (warpMode, secondWarpMode) && reselectAtRest (tablePosition))
        return renderRestingWavetable (phaseOffset);

    return renderAnyRoad (tablePosition,
                          phaseOffset,
                          warpMode,
                          warpAmount,
                          fmIndexOffset,
                          secondWarpMode,
                          secondWarpAmount,
                          captureHeads);
}

void OscillatorUnit::renderBlock (float* out,
                                  int frames,
                                  float tablePosition,
                                  double phaseOffset,
                                  int warpMode,
                                  float warpAmount,
                                  int secondWarpMode,
                                  float secondWarpAmount) noexcept
{
    // The resting road touches none of the conditions that keep it: once it
    // holds, the rest of the block stays on it.
    if (frames > 0 && restingFlagsHold (warpMode, secondWarpMode) && selectionHolds (tablePosition, bandLevel))
    {
        renderRestingRun (out, frames, phaseOffset);
        return;
    }

    renderBlockOffRest (
        out, frames, tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
}

/** renderBlock's calls carry no FM index offset. */
constexpr float noFmIndexOffset = 0.0f;

// Out of line, so that renderBlock's resting road saves no registers.
[[gnu::noinline]] void OscillatorUnit::renderBlockOffRest (float* out,
                                                           int frames,
                                                           float tablePosition,
                                                           double phaseOffset,
                                                           int warpMode,
                                                           float warpAmount,
                                                           int secondWarpMode,
                                                           float secondWarpAmount) noexcept
{
    // The modelled engines render their blocks through their rows.
    if (rendersModelEngine())
    {
        renderModelBlock (out, frames, tablePosition, phaseOffset, warpMode, warpAmount);
        return;
    }

    // The Wave Circuit design never takes the resting road: its block renders in one run.
    if (onTableModeRoad (*this))
    {
        renderTableModeRun (*this, out, frames, snappedTablePosition (*this, tablePosition), phaseOffset);
        return;
    }
    if (onLumenWavetableRoad (*this))
    {
        renderLumenWavetableRun (*this, out, frames, snappedTablePosition (*this, tablePosition), phaseOffset);
        return;
    }

    // A mono sample never takes the resting road: its block renders in one pass.
    if (bank != nullptr && bank->sampleData != nullptr &&
        renderMonoSampleBlock (
            out, frames, tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount))
        return;

    int k = 0;
    for (; k < frames; ++k)
    {
        if (restingFlagsHold (warpMode, secondWarpMode) &&
            (selectionHolds (tablePosition, bandLevel) || reselectAtRest (tablePosition)))
            break;
        out[k] = renderAnyRoad (
            tablePosition, phaseOffset, warpMode, warpAmount, noFmIndexOffset, secondWarpMode, secondWarpAmount);
    }

    if (k < frames)
        renderRestingRun (out + k, frames - k, phaseOffset);
}

void OscillatorUnit::renderRestingRun (float* out, int frames, double phaseOffset) noexcept
{
    // A run this short does not pay for moving the state into locals.
    constexpr int shortestLocalRun = 4;
    if (frames < shortestLocalRun)
    {
        for (int k = 0; k < frames; ++k)
            out[k] = renderRestingWavetable (phaseOffset);
        return;
    }

#if VELMOR_RESTING_VEX_CLONE
    if (restingVexFormAvailable)
    {
        renderRestingRunVex (*this, out, frames, phaseOffset);
        return;
    }
#endif
    renderRestingRunOnLocals<false> (*this, out, frames, phaseOffset);
}

void OscillatorUnit::renderRestingRunPortable (float* out, int frames, double phaseOffset) noexcept
{
    constexpr int shortestLocalRun = 4;
    if (frames < shortestLocalRun)
    {
        for (int k = 0; k < frames; ++k)
            out[k] = renderRestingWavetable (phaseOffset);
        return;
    }
    renderRestingRunOnLocals<false> (*this, out, frames, phaseOffset);
}

bool OscillatorUnit::renderRestingRunsInStep (const RunInStep* runs, int count, int frames) noexcept
{
#if VELMOR_RESTING_VEX_CLONE && VELMOR_KEPT_READ_WIDE
    constexpr int shortestLocalRun = 4;
    if (!restingVexFormAvailable || frames < shortestLocalRun || count < 2 || count > maxUnitsInStep)
        return false;

    // The chain the units share must be one that a zero-offset run steps:
    // a phase in [0, 1) and a finite step that never goes backwards.
    const OscillatorUnit& first = *runs[0].unit;
    const double increment = first.phaseIncrement;
    if (!isUnitPhase (first.phase) || !(increment >= 0.0 && increment <= std::numeric_limits<double>::max()))
        return false;
    const auto phaseBits = std::bit_cast<uint64_t> (first.phase);
    const auto incrementBits = std::bit_cast<uint64_t> (increment);
    for (int r = 0; r < count; ++r)
    {
        const RunInStep& run = runs[r];
        const OscillatorUnit& unit = *run.unit;
        const bool resting =
            unit.restingFlagsHold (run.warpMode, 0) && unit.selectionHolds (run.tablePosition, unit.bandLevel);
        const bool twoRows =
            unit.selectionReadKind == FrameReadKind::pair || unit.selectionReadKind == FrameReadKind::sameRow;
        if (!resting || !twoRows || std::bit_cast<uint64_t> (run.phaseOffset) != 0 ||
            std::bit_cast<uint64_t> (unit.phase) != phaseBits ||
            std::bit_cast<uint64_t> (unit.phaseIncrement) != incrementBits)
            return false;
    }

    std::array<OscillatorUnit*, maxUnitsInStep> units{};
    std::array<float*, maxUnitsInStep> outs{};
    for (int r = 0; r < count; ++r)
    {
        units[static_cast<size_t> (r)] = runs[r].unit;
        outs[static_cast<size_t> (r)] = runs[r].out;
    }
    bool wrapped = false;
    double phaseAfter = 0.0;
    if (count == 2)
        phaseAfter = renderUnitsInStepWide<2> (units.data(), outs.data(), frames, wrapped);
    else if (count == 3)
        phaseAfter = renderUnitsInStepWide<3> (units.data(), outs.data(), frames, wrapped);
    else
        phaseAfter = renderUnitsInStepWide<4> (units.data(), outs.data(), frames, wrapped);

    // The rest of each unit's state, as renderRestingRunOnLocals leaves it.
    for (int r = 0; r < count; ++r)
    {
        OscillatorUnit& unit = *runs[r].unit;
        unit.phase = phaseAfter;
        unit.cycleWrapped = wrapped;
        unit.lastOutput = runs[r].out[frames - 1];
    }
    return true;
#else
    (void) runs;
    (void) count;
    (void) frames;
    return false;
#endif
}

} // namespace velmor
