#include "engine/sources/FactoryCoreTables.h"

#include "engine/sources/WavetableBankBuilder.h"

#include <complex>
#include <vector>

namespace velmor
{

namespace
{

constexpr int coreWaveCount = 4;

/** Amplitude of harmonic l (1-based) in each core wave. */
double harmonicAmplitude (CoreWave wave, int l) noexcept
{
    const double h = static_cast<double> (l);

    switch (wave)
    {
        case CoreWave::sine:
            return l == 1 ? 1.0 : 0.0;
        case CoreWave::triangle:
            if (l % 2 == 0)
                return 0.0;
            return ((l - 1) / 2) % 2 == 0 ? 1.0 / (h * h) : -1.0 / (h * h);
        case CoreWave::saw:
            return 1.0 / h;
        case CoreWave::square:
            return l % 2 == 1 ? 1.0 / h : 0.0;
    }

    return 0.0;
}

/** One level: the sum of a(l) sin(2 pi l k / 2048) over l = 1..limit, made by
    an inverse transform of the sine series (bins l and N - l carry -i N a / 2
    and +i N a / 2). */
void fillCoreLevel (CoreWave wave, int limit, std::array<float, WavetableFrame::rowLength>& row)
{
    constexpr int n = WavetableFrame::length;
    std::vector<std::complex<double>> spectrum (n);

    for (int l = 1; l <= limit && l < n / 2; ++l)
    {
        const double a = harmonicAmplitude (wave, l) * n * 0.5;
        spectrum[static_cast<size_t> (l)] = std::complex<double> (0.0, -a);
        spectrum[static_cast<size_t> (n - l)] = std::complex<double> (0.0, a);
    }

    transformFft (spectrum, true);

    for (int k = 0; k < n; ++k)
        row[static_cast<size_t> (k)] = static_cast<float> (spectrum[static_cast<size_t> (k)].real());

    detail::normaliseToPeak (row.data(), n);
    row[n] = row[0];
}

WavetableBank buildCoreBank()
{
    WavetableBank bank;
    bank.name = factoryCoreBankName;
    bank.frames.resize (coreWaveCount);

    for (int w = 0; w < coreWaveCount; ++w)
        for (int level = 0; level < WavetableFrame::levelCount; ++level)
            fillCoreLevel (static_cast<CoreWave> (w),
                           1 << level,
                           bank.frames[static_cast<size_t> (w)].levels[static_cast<size_t> (level)]);

    return bank;
}

} // namespace

const WavetableBank* getFactoryCoreTables() noexcept
{
    static const WavetableBank coreTables = buildCoreBank();
    return &coreTables;
}

} // namespace velmor
