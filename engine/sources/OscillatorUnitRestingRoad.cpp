#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/FloatFlush.h"
#include "engine/sources/KeptFrameRead.h"
#include "engine/sources/TableRead.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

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

/** Where a run's samples go: into the output block as they are. */
struct StoreSamples
{
    float* out;

#if defined(__SSE2__)
    [[gnu::always_inline]] void put4 (int k, __m128 y) noexcept
    {
        _mm_storeu_ps (out + k, y);
    }
#endif
    [[gnu::always_inline]] void put1 (int k, float y) noexcept
    {
        out[k] = y;
    }
    float lastOf (int frames) const noexcept
    {
        return out[frames - 1];
    }
};

/** Where a run's samples go: finished into a pair of lanes, as the source
    run sums a source's only unit (see OscillatorUnit::renderRestingBlockPanned). */
struct PanSamples
{
    float* left;
    float* right;
    float panLeft;
    float panRight;
    float scale;
    bool mirrored;
    float lastSample = 0.0f;

    static float finish (float x, float pan, float scale) noexcept { return flushFloat (x * pan * scale); }

#if defined(__SSE2__)
    __m128 lastSamples = _mm_setzero_ps();

    /** flushFloat on four lanes (see sourcerun::flushFloats). */
    static __m128 flush4 (__m128 x) noexcept
    {
        const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
        const __m128i moved = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
        const __m128i flushed = _mm_cmpgt_epi32 (_mm_set1_epi32 (0x01000000), moved);
        return _mm_andnot_ps (_mm_castsi128_ps (flushed), x);
    }

    [[gnu::always_inline]] void put4 (int k, __m128 y) noexcept
    {
        const __m128 scales = _mm_set1_ps (scale);
        const __m128 l =
            flush4 (_mm_mul_ps (_mm_mul_ps (_mm_add_ps (y, _mm_setzero_ps()), _mm_set1_ps (panLeft)), scales));
        _mm_storeu_ps (left + k, l);
        if (mirrored)
            _mm_storeu_ps (right + k, l);
        else
            _mm_storeu_ps (
                right + k,
                flush4 (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (y, _mm_setzero_ps()), _mm_set1_ps (panRight)), scales)));
        lastSamples = y;
    }
#endif

    [[gnu::always_inline]] void put1 (int k, float y) noexcept
    {
        constexpr float side = 0.0f;
        left[k] = finish (y + side, panLeft, scale);
        right[k] = mirrored ? left[k] : finish (y - side, panRight, scale);
        lastSample = y;
    }

    float lastOf (int frames) const noexcept
    {
#if defined(__SSE2__)
        // The run's loop ends with a group of four unless frames leaves a tail.
        if (frames % 4 == 0)
            return _mm_cvtss_f32 (_mm_shuffle_ps (lastSamples, lastSamples, _MM_SHUFFLE (3, 3, 3, 3)));
#endif
        (void) frames;
        return lastSample;
    }
};

/** frames samples of the resting road on locals into the sink: each frame
    reads the kept frames at its phase, then steps the phase. Returns the
    phase after them; wrapped tells whether the last frame's step wrapped.
    Four frames at a time where the target has SSE (see stepFourFrames and
    readKeptFrames4), the rest one by one. */
template <FrameReadKind kind, bool zeroOffset, typename Sink>
double renderRun (Sink& sink,
                  int frames,
                  const FrameSelection selection,
                  double phase,
                  double increment,
                  double phaseOffset,
                  DriftPhaseAdds& drift,
                  bool& wrapped) noexcept
{
    int lastWrap = -1;
    int k = 0;
#if defined(__SSE2__)
    const bool rising = increment >= 0.0;
    for (; k + 4 <= frames; k += 4)
    {
        __m128d p01, p23;
        stepFourFrames<zeroOffset> (p01, p23, phase, increment, phaseOffset, rising, k, lastWrap);
        drift.step();
        drift.step();
        drift.step();
        drift.step();
        sink.put4 (k, readKeptFrames4<kind> (selection, p01, p23));
    }
#endif
    for (; k < frames; ++k)
    {
        sink.put1 (k, readKeptFrames<kind> (selection, runReadPhase<zeroOffset> (phase, phaseOffset)));
        drift.step();
        if (stepPhase (phase, increment))
            lastWrap = k;
    }
    wrapped = lastWrap == frames - 1;
    return phase;
}

template <FrameReadKind kind, typename Sink>
double renderRunOfKind (Sink& sink,
                        int frames,
                        const FrameSelection& selection,
                        double phase,
                        double increment,
                        double phaseOffset,
                        bool zeroOffset,
                        DriftPhaseAdds& drift,
                        bool& wrapped) noexcept
{
    if (zeroOffset)
        return renderRun<kind, true> (sink, frames, selection, phase, increment, phaseOffset, drift, wrapped);
    return renderRun<kind, false> (sink, frames, selection, phase, increment, phaseOffset, drift, wrapped);
}

/** A run of the resting road of at least shortestLocalRun frames into the
    sink, with the unit's state moved into locals and back. */
template <typename Sink>
void renderRestingFrames (OscillatorUnit& unit, Sink& sink, int frames, double phaseOffset) noexcept
{
    // Nothing the run reads depends on the drift phases: they step apart.
    // Where their steps are the additions alone they step inside the run's
    // loop, so that their chain of additions runs beside the reads; else they
    // step here and the loop steps a copy that is dropped.
    const bool driftAlong = driftPhasesStayBelowOne (unit.driftPhases, unit.driftIncrements, frames);
    if (!driftAlong)
        stepDriftPhasesBy (unit.driftPhases, unit.driftIncrements, frames);
    DriftPhaseAdds drift (unit.driftPhases, unit.driftIncrements);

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
            p = renderRunOfKind<FrameReadKind::pair> (
                sink, frames, selection, p, increment, phaseOffset, zeroOffset, drift, wrapped);
            break;
        case FrameReadKind::sameRow:
            p = renderRunOfKind<FrameReadKind::sameRow> (
                sink, frames, selection, p, increment, phaseOffset, zeroOffset, drift, wrapped);
            break;
        case FrameReadKind::single:
            p = renderRunOfKind<FrameReadKind::single> (
                sink, frames, selection, p, increment, phaseOffset, zeroOffset, drift, wrapped);
            break;
        case FrameReadKind::none:
        default:
            p = renderRunOfKind<FrameReadKind::none> (
                sink, frames, selection, p, increment, phaseOffset, zeroOffset, drift, wrapped);
            break;
    }

    if (driftAlong)
        drift.store (unit.driftPhases);
    unit.phase = p;
    unit.cycleWrapped = wrapped;
    unit.lastOutput = sink.lastOf (frames);
}

/** A run this short does not pay for moving the state into locals. */
constexpr int shortestLocalRun = 4;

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
                                    float,
                                    int secondWarpMode,
                                    float secondWarpAmount,
                                    bool) noexcept
{
    if (restingFlagsHold (warpMode, secondWarpMode) && selectionHolds (tablePosition, bandLevel))
        return renderRestingWavetable (phaseOffset);

    return renderSampleOffRest (tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
}

// Out of line, so that renderSample's resting road stays a short leaf.
[[gnu::noinline]] float OscillatorUnit::renderSampleOffRest (float tablePosition,
                                                             double phaseOffset,
                                                             int warpMode,
                                                             float warpAmount,
                                                             int secondWarpMode,
                                                             float secondWarpAmount) noexcept
{
    if (restingFlagsHold (warpMode, secondWarpMode) && reselectAtRest (tablePosition))
        return renderRestingWavetable (phaseOffset);

    return renderAnyRoad (tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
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
    int k = 0;
    for (; k < frames; ++k)
    {
        if (restingFlagsHold (warpMode, secondWarpMode) &&
            (selectionHolds (tablePosition, bandLevel) || reselectAtRest (tablePosition)))
            break;
        out[k] = renderAnyRoad (tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
    }

    if (k < frames)
        renderRestingRun (out + k, frames - k, phaseOffset);
}

void OscillatorUnit::renderRestingRun (float* out, int frames, double phaseOffset) noexcept
{
    if (frames < shortestLocalRun)
    {
        for (int k = 0; k < frames; ++k)
            out[k] = renderRestingWavetable (phaseOffset);
        return;
    }
    StoreSamples sink{ out };
    renderRestingFrames (*this, sink, frames, phaseOffset);
}

bool OscillatorUnit::renderRestingBlockPanned (float* left,
                                               float* right,
                                               int frames,
                                               float tablePosition,
                                               double phaseOffset,
                                               int warpMode,
                                               int secondWarpMode,
                                               float panLeft,
                                               float panRight,
                                               float scale,
                                               bool mirrored) noexcept
{
    if (frames < shortestLocalRun || !restingFlagsHold (warpMode, secondWarpMode) ||
        !selectionHolds (tablePosition, bandLevel))
        return false;
    PanSamples sink{ left, right, panLeft, panRight, scale, mirrored };
    renderRestingFrames (*this, sink, frames, phaseOffset);
    return true;
}

} // namespace velmor
