#include "fx/algorithms/ResamplingKernel.h"

#include <numbers>

namespace velmor
{

namespace
{
using Table = ResamplingKernelTable;

/** Ratios above 1 move the read faster than real time, which folds content
    above 0.45 / ratio cycles per sample back into the band: the kernel's
    cutoff stays below that (0.45 keeps a little room under Nyquist). */
constexpr double kCutoffAtUnitRatio = 0.45;

/** Blackman window over the 16 taps; it stays put while the phase moves. */
double blackman (int k) noexcept
{
    constexpr double span = Table::tapCount - 1;
    return 0.42 - 0.5 * std::cos (2.0 * std::numbers::pi * k / span) +
           0.08 * std::cos (4.0 * std::numbers::pi * k / span);
}

void fillRow (float* row, double cutoff, int phase) noexcept
{
    std::array<double, Table::tapCount> taps{};
    double sum = 0.0;
    for (int k = 0; k < Table::tapCount; ++k)
    {
        const double u = k - Table::centreTap - static_cast<double> (phase) / Table::phaseCount;
        const double x = std::numbers::pi * 2.0 * cutoff * u;
        const double sinc = std::fabs (2.0 * cutoff * u) < 1.0e-9 ? 1.0 : std::sin (x) / x;
        taps[static_cast<std::size_t> (k)] = blackman (k) * 2.0 * cutoff * sinc;
        sum += taps[static_cast<std::size_t> (k)];
    }
    // Each row is normalised on its own, so every phase passes DC at unity.
    for (int k = 0; k < Table::tapCount; ++k)
        row[k] = static_cast<float> (taps[static_cast<std::size_t> (k)] / sum);
}

Table buildTable() noexcept
{
    Table table{};
    for (int c = 0; c < Table::classCount; ++c)
        for (int j = 0; j < Table::phaseCount; ++j)
            fillRow (table.values[c][j], Table::cutoffs[static_cast<std::size_t> (c)], j);
    return table;
}
} // namespace

const ResamplingKernelTable* getResamplingKernelTable() noexcept
{
    static const Table table = buildTable();
    return &table;
}

int resamplingKernelClass (double ratio) noexcept
{
    const double r = std::isfinite (ratio) && ratio > 1.0 ? ratio : 1.0;
    const double b = kCutoffAtUnitRatio / r;
    int kernelClass = 0;
    for (int c = 0; c < Table::classCount - 1; ++c)
        if (Table::cutoffs[static_cast<std::size_t> (c)] > b)
            ++kernelClass;
    return kernelClass;
}

float readWindowedSinc (double delay, double ratio, const FxDelayLine& line) noexcept
{
    return readWindowedSinc (delay, resamplingKernelClass (ratio), line, *getResamplingKernelTable());
}

} // namespace velmor
