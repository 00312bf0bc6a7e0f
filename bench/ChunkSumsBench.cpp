/*
 * Times three stages of mixing a chunk of audio and prints the cost of each in nanoseconds per
 * frame. The stages share one block of lanes and run in a fixed order: the finish works from the
 * mid lanes into the source lanes, the straight sum reads those into the filter input, and the
 * output stage is handed that input together with the slots. The whole sequence runs with the
 * portable code first and then, where the processor allows, with the wide code on the same data.
 */
#include "Bench.h"

#include "engine/voice/ChunkSourceSums.h"
#include "engine/voice/SourceRunLaneSums.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace
{

using velmor::SourceRenderState;
namespace chunksums = velmor::chunksums;
namespace sourcerun = velmor::sourcerun;

// Must not exceed SourceRenderState::runCapacity, because the passes index filterInput up to
// chunkFrames - 1.
constexpr size_t chunkFrames = 128; ///< a held note's usual chunk
// Each pass covers 128 x 100,000 = 12.8 million frames in one timing, so the two clock reads
// around it hardly count.
constexpr int repeats = 100000;

/** The lanes of one chunk of the default sound's shape: four single-unit
    sources, centre-panned, the ring off. */
struct ChunkData
{
    std::array<SourceRenderState::RunLane, 4> mids{};
    chunksums::SourceLanes sources{};
    chunksums::RingLanes ring{};
    std::array<chunksums::Pair, SourceRenderState::runCapacity> filterInput{};
    std::array<chunksums::Pair, SourceRenderState::runCapacity> slots{};
    // Holds pointers into sources and mids of this same object. A copied or moved ChunkData would
    // still point at the lanes of the old one, so it has to stay where it was constructed.
    std::array<sourcerun::OnlyUnitFinish, 4> finishes{};

    ChunkData()
    {
        for (size_t u = 0; u < mids.size(); ++u)
        {
            // Fills the lane to its end and not just the first 128 frames, so a larger chunkFrames
            // still meets a real signal. Source u advances 0.01 x (u + 1) radians per frame: 0.01
            // for the first, 0.04 for the fourth.
            for (size_t k = 0; k < mids[u].size(); ++k)
                mids[u][k] = std::sin (0.01f * static_cast<float> (k * (u + 1)));
            // The two equal factors are 1/sqrt(2), the centre pan. The last value steps down by
            // source: 0.8, 0.7, 0.6, 0.5.
            finishes[u] = { &sources[u], &mids[u], 0.70710677f, 0.70710677f, 0.8f - 0.1f * static_cast<float> (u) };
        }
    }
};

void reportPerFrame (const char* what, bool wide, const std::vector<double>& millis)
{
    const double frames = static_cast<double> (chunkFrames) * repeats;
    std::printf ("  %-44s %-8s %7.3f ns per frame\n", what, wide ? "wide" : "portable", 1.0e6 * millis[0] / frames);
}

/** The chunk's three passes, each over a chunk of 128 frames many times: the
    source run's finish of four centre-panned single units, the straight
    sum of the four sources into filter 1's input and the settled output
    stage. Reports ns per frame for the portable and (where the processor has
    it) the wide form. */
void benchChunkSums()
{
    auto data = std::make_unique<ChunkData>();
    // Both checks must pass, since one wide flag steers the kernels of both headers. If either
    // fails, the loop skips its second turn and only portable rows are printed.
    const bool wideHere = chunksums::detectWideForm() && sourcerun::detectWideLaneSums();
    // Takes a value from the results of every repeat and is printed at the end, which keeps the
    // compiler from dropping the timed calls as unused work.
    float sink = 0.0f;
    for (const bool wide : { false, true })
    {
        if (wide && !wideHere)
            continue;
        const auto finish = bench::timeRepeated (1,
                                                 [&]
                                                 {
                                                     for (int r = 0; r < repeats; ++r)
                                                     {
                                                         // The count 4 has to match the size of finishes.
                                                         // This pass takes the form as a run-time argument,
                                                         // while the two below choose between separate
                                                         // functions.
                                                         sourcerun::finishOnlyUnits<true> (
                                                             data->finishes, 4, chunkFrames, wide);
                                                         sink += data->sources[3][1][chunkFrames - 1];
                                                     }
                                                 });
        reportPerFrame ("source run finish, 4 mirrored units", wide, finish);

        // Covers frames 0 to 127 of the source lanes as the finish pass left them, so this pass
        // has to come after it.
        const chunksums::ChunkRead read{ data->sources, data->ring, 0, chunkFrames };
        const auto sum = bench::timeRepeated (1,
                                              [&]
                                              {
                                                  for (int r = 0; r < repeats; ++r)
                                                  {
#if VELMOR_CHUNK_SUMS_WIDE
                                                      // The Wide functions are named only where the macro
                                                      // is non-zero; a build without it compiles the
                                                      // portable call alone.
                                                      const uint32_t ring =
                                                          wide ? chunksums::sumSourcesStraightWide (
                                                                     data->filterInput.data(), read)
                                                               : chunksums::sumSourcesStraight (
                                                                     data->filterInput.data(), read);
#else
                                                      const uint32_t ring =
                                                          chunksums::sumSourcesStraight (data->filterInput.data(), read);
#endif
                                                      // The last frame's second channel and the returned
                                                      // ring value both enter the checksum, so neither
                                                      // result of the sum goes unused.
                                                      sink += data->filterInput[chunkFrames - 1][1] +
                                                              static_cast<float> (ring);
                                                  }
                                              });
        reportPerFrame ("straight sum into filter 1's input", wide, sum);

        const auto output = bench::timeRepeated (1,
                                                 [&]
                                                 {
                                                     for (int r = 0; r < repeats; ++r)
                                                     {
#if VELMOR_CHUNK_SUMS_WIDE
                                                         // Works on the filterInput the sum pass has just
                                                         // left. The two factors stay the same through all
                                                         // repeats, so every call does equal work.
                                                         const auto last =
                                                             wide ? chunksums::settledOutputsWide<false> (
                                                                        data->slots.data(),
                                                                        data->filterInput.data(),
                                                                        chunkFrames,
                                                                        0.9f,
                                                                        1.0f)
                                                                  : chunksums::settledOutputs<false> (
                                                                        data->slots.data(),
                                                                        data->filterInput.data(),
                                                                        chunkFrames,
                                                                        0.9f,
                                                                        1.0f);
#else
                                                         const auto last = chunksums::settledOutputs<false> (
                                                             data->slots.data(), data->filterInput.data(), chunkFrames, 0.9f, 1.0f);
#endif
                                                         sink += last[0];
                                                     }
                                                 });
        reportPerFrame ("settled output stage", wide, output);
    }
    std::printf ("  (checksum %g)\n", static_cast<double> (sink));
}

// The 128 in the name is plain text and does not follow chunkFrames; the command-line filter
// matches against this name.
const bench::Registration chunkSums ("voice/chunkSums128", benchChunkSums);

} // namespace
