/*
 * Runs a block of two channels through their common kernel together, with the same steps for each
 * channel as a single run. A refusal returns false before any count, state or output is touched,
 * so the caller can still run the channels one by one.
 */
#include "engine/filters/FilterKernelPairs.h"
#include "engine/filters/FilterUnit.h"

namespace velmor
{

bool FilterUnit::runKernelFramesPair (FilterUnit& a,
                                      const float* inputA,
                                      float* outputA,
                                      float driveA,
                                      FilterUnit& b,
                                      const float* inputB,
                                      float* outputB,
                                      float driveB,
                                      int frames) noexcept
{
    if (!a.runsKernel() || !b.runsKernel() || a.kernel != b.kernel ||
        !filterKernelsRunPaired (a.kernel, a.kernels, b.kernels))
        return false;
    // An empty block counts as handled, so the caller does not fall back, and no change count
    // moves.
    if (frames <= 0)
        return true;
    // runKernelFrames on each: one write counted per sample, the kernels'
    // samples, then each channel's dry mix, which the kernels do not read.
    const auto settingsOf = [] (const FilterUnit& unit, float drive) noexcept
    {
        return FilterKernelSample{ .input = 0.0f,
                                   .drive = drive,
                                   .balance = unit.extraAmount,
                                   .vowelPosition = unit.vectorVowelPosition,
                                   .vowelStructure = unit.vectorVowelStructure,
                                   .resonance = unit.resonance };
    };
    a.changeCount += static_cast<uint64_t> (frames);
    b.changeCount += static_cast<uint64_t> (frames);
    const FilterKernelSample settingsA = settingsOf (a, driveA);
    const FilterKernelSample settingsB = settingsOf (b, driveB);
    runFilterKernelPair (
        a.kernel, { a.kernels, settingsA, inputA, outputA }, { b.kernels, settingsB, inputB, outputB }, frames);
    // The output already holds the kernel's result while the dry mix still reads the input, so a
    // channel's two buffers must not share memory.
    a.finishFrames (inputA, outputA, frames);
    b.finishFrames (inputB, outputB, frames);
    return true;
}

} // namespace velmor
