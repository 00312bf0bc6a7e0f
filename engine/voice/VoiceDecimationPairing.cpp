#include "engine/voice/VoiceDecimationPairing.h"

#include "engine/sources/FloatFlush.h"
#include "engine/voice/ChunkSourceSums.h"
#include "engine/voice/FlushedOutputSums.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace velmor
{

namespace
{

using Pair = std::array<float, 2>;

/** The accumulators' sums take their AVX2 form where the processor has it. */
const bool wideSumsAvailable = chunksums::detectWideForm();

/** accumulator[j] + outputs[j] flushed, for j from `from` to count, four at a time where the target has SSE2. */
void addFlushedFrom (float* left, float* right, const Pair* outputs, int from, int count) noexcept
{
    int j = from;
#if defined(__SSE2__)
    // flushFloat per lane: the exponent field plus one exponent step is above
    // one step exactly for normal finite values.
    const auto flush = [] (__m128 x)
    {
        const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
        const __m128i shifted = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
        return _mm_and_ps (x, _mm_castsi128_ps (_mm_cmpgt_epi32 (shifted, _mm_set1_epi32 (0x00800000))));
    };
    for (; j + 4 <= count; j += 4)
    {
        const __m128 low = _mm_loadu_ps (outputs[j].data());      // l0 r0 l1 r1
        const __m128 high = _mm_loadu_ps (outputs[j + 2].data()); // l2 r2 l3 r3
        const __m128 lefts = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 rights = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (left + j, flush (_mm_add_ps (_mm_loadu_ps (left + j), lefts)));
        _mm_storeu_ps (right + j, flush (_mm_add_ps (_mm_loadu_ps (right + j), rights)));
    }
#endif
    for (; j < count; ++j)
    {
        left[j] = flushFloat (left[j] + outputs[j][0]);
        right[j] = flushFloat (right[j] + outputs[j][1]);
    }
}

#if VELMOR_CHUNK_SUMS_WIDE
/** The left and the right values of outputs j .. j + 7, each in order. */
[[gnu::target ("avx2"), gnu::always_inline]] inline void
sidesOf8 (const Pair* outputs, int j, __m256& lefts, __m256& rights) noexcept
{
    const __m256 low = _mm256_loadu_ps (outputs[j].data());      // l0 r0 l1 r1 | l2 r2 l3 r3
    const __m256 high = _mm256_loadu_ps (outputs[j + 4].data()); // l4 r4 l5 r5 | l6 r6 l7 r7
    // l0 l1 l4 l5 | l2 l3 l6 l7, and the same for the rights: the quarters put them in order.
    const __m256 leftQuarters = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 rightQuarters = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    lefts = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (leftQuarters), _MM_SHUFFLE (3, 1, 2, 0)));
    rights = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (rightQuarters), _MM_SHUFFLE (3, 1, 2, 0)));
}

/** The whole eights of addFlushedOutputs for first and then, when given,
    second (each sum flushed as it is made, first's before second's is
    added), the accumulators loaded and stored once; returns where they end. */
[[gnu::target ("avx2")]] int
addFlushedEights (float* left, float* right, const Pair* first, const Pair* second, int count) noexcept
{
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        __m256 l = _mm256_loadu_ps (left + j);
        __m256 r = _mm256_loadu_ps (right + j);
        __m256 lefts, rights;
        sidesOf8 (first, j, lefts, rights);
        l = chunksums::flushLanes8 (_mm256_add_ps (l, lefts));
        r = chunksums::flushLanes8 (_mm256_add_ps (r, rights));
        if (second != nullptr)
        {
            sidesOf8 (second, j, lefts, rights);
            l = chunksums::flushLanes8 (_mm256_add_ps (l, lefts));
            r = chunksums::flushLanes8 (_mm256_add_ps (r, rights));
        }
        _mm256_storeu_ps (left + j, l);
        _mm256_storeu_ps (right + j, r);
    }
    return j;
}
#endif

/** addFlushedOutputs of first and then, when given, second. */
void addFlushedStretches (float* left, float* right, const Pair* first, const Pair* second, int count) noexcept
{
    int j = 0;
#if VELMOR_CHUNK_SUMS_WIDE
    if (wideSumsAvailable)
        j = addFlushedEights (left, right, first, second, count);
#endif
    addFlushedFrom (left, right, first, j, count);
    if (second != nullptr)
        addFlushedFrom (left, right, second, j, count);
}

/** The change-over and the last output of a stretch's decimation (see finishDecimatedStretch). */
void settleDecimatedStretch (OutputDecimation& decimation,
                             std::array<std::array<float, 2>, PendingFrames::capacity>& outputs,
                             int count,
                             bool startsWithChange) noexcept
{
    // The change-over reads the last output only at a path change, which
    // only the first pending sample can be; an offset, once 0, stays 0 until
    // the next change.
    const auto& offset = decimation.changeOverOffset;
    for (int i = 0; i < count; ++i)
    {
        const bool pathChanged = i == 0 && startsWithChange;
        if (!pathChanged && offset[0] == 0.0f && offset[1] == 0.0f)
            break;
        sampleRender::applyChangeOver (decimation, outputs[static_cast<size_t> (i)], pathChanged);
    }

    // A non-finite output is not kept as the level a later change-over starts from.
    const auto& last = outputs[static_cast<size_t> (count - 1)];
    for (size_t side = 0; side < 2; ++side)
        decimation.lastOutput[side] = std::isfinite (last[side]) ? last[side] : 0.0f;
    decimation.hasOutput = true;
}

} // namespace

void addFlushedOutputs (float* left, float* right, const std::array<float, 2>* outputs, int count) noexcept
{
    addFlushedStretches (left, right, outputs, nullptr, count);
}

void addFlushedOutputPair (float* left,
                           float* right,
                           const std::array<float, 2>* first,
                           const std::array<float, 2>* second,
                           int count) noexcept
{
    addFlushedStretches (left, right, first, second, count);
}

void finishDecimatedStretch (OutputDecimation& decimation,
                             std::array<std::array<float, 2>, PendingFrames::capacity>& outputs,
                             int count,
                             bool startsWithChange,
                             float* left,
                             float* right) noexcept
{
    settleDecimatedStretch (decimation, outputs, count, startsWithChange);
    addFlushedOutputs (left, right, outputs.data(), count);
}

bool DecimationPairing::offer (Voice& voice, PendingFrames& frames, Stretch stretch, float* left, float* right) noexcept
{
    // The buffer the voice rendered into (the waiting stretch may have been finished meanwhile).
    const int ownBuffer = &frames == &buffers[0] ? 0 : &frames == &buffers[1] ? 1 : -1;
    const auto& filters = voice.outputAntiAlias;
    const int count = stretch.count;
    const int framesPerSample = stretch.framesPerSample;
    const bool pairable = filters[0].factor != 1 && filters[1].factor != 1 &&
                          (framesPerSample == 1 || framesPerSample == 2 || framesPerSample == 4);
    if (!enabled || !pairable || ownBuffer < 0 || count <= 0 || count > PendingFrames::capacity)
        return false;

    // A chunk of another voice (the waiting stretch's) is finished before
    // its stretch is decimated; while this voice's own chunk waits, its
    // frames are not all there, so its stretch waits too.
    if (chunk.voice != nullptr && chunk.voice != &voice)
        finishWaitingChunk();
    const bool ownChunkWaits = chunk.voice == &voice;

    if (waitingBuffer >= 0 &&
        (ownChunkWaits || waiting.stretch.count != count || waiting.stretch.framesPerSample != framesPerSample))
        finishWaitingStretch();

    if (waitingBuffer < 0)
    {
        waiting = { &voice, left, right, stretch };
        waitingBuffer = ownBuffer;
        return true;
    }

    auto& first = buffers[static_cast<size_t> (waitingBuffer)];
    auto& second = buffers[static_cast<size_t> (ownBuffer)];
    sampleRender::antiAliasSampleRunPair (waiting.voice->outputAntiAlias,
                                          first.frames.data(),
                                          first.outputs.data(),
                                          voice.outputAntiAlias,
                                          second.frames.data(),
                                          second.outputs.data(),
                                          count,
                                          framesPerSample);
    // Two stretches on the same samples (the usual case: both voices render
    // the same stretch of the block) go into the accumulators in one pass,
    // the waiting voice's sums first, as two passes would make them.
    settleDecimatedStretch (
        waiting.voice->frameState.decimation, first.outputs, count, waiting.stretch.startsWithChange);
    settleDecimatedStretch (voice.frameState.decimation, second.outputs, count, stretch.startsWithChange);
    if (waiting.left == left && waiting.right == right)
        addFlushedOutputPair (left, right, first.outputs.data(), second.outputs.data(), count);
    else
    {
        addFlushedOutputs (waiting.left, waiting.right, first.outputs.data(), count);
        addFlushedOutputs (left, right, second.outputs.data(), count);
    }
    waitingBuffer = -1;
    ++pairedStretches;
    return true;
}

void DecimationPairing::finishWaitingBefore (const float* left, int count) noexcept
{
    if (waitingBuffer < 0)
        return;
    const bool overlaps = left < waiting.left + waiting.stretch.count && waiting.left < left + count;
    if (overlaps)
        finishWaiting();
}

void DecimationPairing::finishWaitingChunk() noexcept
{
    if (chunk.voice == nullptr)
        return;
    finishPendingChunk (chunk);
    chunk.voice = nullptr;
}

void DecimationPairing::finishWaiting() noexcept
{
    finishWaitingChunk();
    finishWaitingStretch();
}

void DecimationPairing::finishWaitingStretch() noexcept
{
    if (waitingBuffer < 0)
        return;
    finish (waiting, buffers[static_cast<size_t> (waitingBuffer)]);
    waitingBuffer = -1;
}

void DecimationPairing::finish (const Waiting& stretch, PendingFrames& frames) noexcept
{
    const auto& shape = stretch.stretch;
    sampleRender::antiAliasSampleRun (
        stretch.voice->outputAntiAlias, frames.frames.data(), shape.count, shape.framesPerSample, frames.outputs.data());
    finishDecimatedStretch (stretch.voice->frameState.decimation,
                            frames.outputs,
                            shape.count,
                            shape.startsWithChange,
                            stretch.left,
                            stretch.right);
}

} // namespace velmor
