#include "engine/filters/FilterStagePairs.h"
#include "engine/filters/FilterUnit.h"
#include "engine/filters/ResponseStageRuns.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Two voices' filter channels on the same response stage of the clean model
// run their record path's frames in one pass: each channel's count, shaper
// and dry mix as runRecordFrames takes them, the two stages' samples in the
// stage's paired run (ResponseStageRuns.h). Audio thread; allocates nothing.

namespace velmor
{
namespace
{

/** A response stage's paired run on two channels' records and the check of
    the two records it takes; none where a record path has none. */
struct StagePairRow
{
    bool (*pairs) (const FilterUnit&, const FilterUnit&) noexcept = nullptr;
    void (*run) (FilterUnit&, const float*, float*, FilterUnit&, const float*, float*, int) noexcept = nullptr;
};

/** The row of the stage held in `record`, with its check and paired run. */
template <auto record, auto check, auto pairRun>
constexpr StagePairRow stagePairRow{ [] (const FilterUnit& a, const FilterUnit& b) noexcept
                                     { return check (a.*record, b.*record); },
                                     [] (FilterUnit& a,
                                         const float* inputA,
                                         float* outputA,
                                         FilterUnit& b,
                                         const float* inputB,
                                         float* outputB,
                                         int frames) noexcept
                                     { pairRun (a.*record, inputA, outputA, b.*record, inputB, outputB, frames); } };

/** The paired runs by record path (FilterRecordPath). */
constexpr std::array<StagePairRow, filterRecordPathCount> stagePairRows{ {
    {}, // none
    {}, // solved circuits: FilterCircuitPair steps them
    {}, // Voltage LP
    stagePairRow<&FilterUnit::steepKernel, steepKernelsPair, runSteepKernelPair>,
    stagePairRow<&FilterUnit::tabledStage, tabledStagesPair, runTabledStagePair>,
    stagePairRow<&FilterUnit::responseBiquad, responseBiquadsPair, runResponseBiquadPair>,
    stagePairRow<&FilterUnit::responseCascade, responseCascadesPair, runResponseCascadePair>,
} };
static_assert (static_cast<int> (FilterRecordPath::steepKernel) == 3 &&
               static_cast<int> (FilterRecordPath::responseCascade) == 6);

/** The row both channels' record path has a paired run in, or null. */
const StagePairRow* pairRowOf (const FilterUnit& a, const FilterUnit& b) noexcept
{
    const FilterRecordPath path = a.recordPath();
    if (a.suspended || b.suspended || path != b.recordPath())
        return nullptr;
    const StagePairRow& row = stagePairRows[static_cast<std::size_t> (path)];
    return row.run != nullptr && row.pairs (a, b) ? &row : nullptr;
}

} // namespace

bool isStagePath (FilterRecordPath path) noexcept
{
    return path == FilterRecordPath::steepKernel || path == FilterRecordPath::tabledStage ||
           path == FilterRecordPath::responseBiquad || path == FilterRecordPath::responseCascade;
}

bool filterStagesRunPaired (const FilterUnit& a, const FilterUnit& b) noexcept
{
    return pairRowOf (a, b) != nullptr;
}

bool FilterUnit::runStageFramesPair (FilterUnit& a,
                                     const float* inputA,
                                     float* outputA,
                                     float driveA,
                                     int driveStyleA,
                                     FilterUnit& b,
                                     const float* inputB,
                                     float* outputB,
                                     float driveB,
                                     int driveStyleB,
                                     int frames) noexcept
{
    const StagePairRow* row = pairRowOf (a, b);
    if (row == nullptr)
        return false;
    if (frames <= 0)
        return true;
    // runRecordFrames on each: one write counted per sample, each channel's
    // shaped inputs of a chunk through the two stages paired, then each
    // channel's dry mix, which the stages do not read.
    a.changeCount += static_cast<uint64_t> (frames);
    b.changeCount += static_cast<uint64_t> (frames);
    constexpr int chunkFrames = 64;
    std::array<float, chunkFrames> shapedA, shapedB;
    for (int done = 0; done < frames; done += chunkFrames)
    {
        const int count = std::min (chunkFrames, frames - done);
        a.shapeFrames (inputA + done, shapedA.data(), count, driveA, driveStyleA);
        b.shapeFrames (inputB + done, shapedB.data(), count, driveB, driveStyleB);
        row->run (a, shapedA.data(), outputA + done, b, shapedB.data(), outputB + done, count);
    }
    a.finishFrames (inputA, outputA, frames);
    b.finishFrames (inputB, outputB, frames);
    return true;
}

} // namespace velmor
