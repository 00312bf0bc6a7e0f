/*
 * Measures velmor::OscillatorUnit in two ways: the time it takes to render samples, and how much
 * aliasing a high saw contains. The timing benches set up their units, render once untimed, then
 * time repeated runs and print nanoseconds per sample from the median and the best run. The
 * aliasing bench times nothing: it windows one stretch of output, transforms it and compares the
 * bins away from the harmonics with the fundamental. Units keep their state from run to run, so
 * later runs continue the same note.
 */
#include "Bench.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int samplesPerRun = 480000; // 10 s at 48 kHz
constexpr int runs = 10;
// The four frames are spread evenly over positions 0 to 1, so frame n sits at n / 3.
constexpr float sawPosition = 2.0f / 3.0f; // frame 2 of the core bank

std::unique_ptr<velmor::OscillatorUnit> makeUnit (double hz)
{
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (sampleRate, velmor::getFactoryCoreTables(), 0.0);
    unit->setFrequency (hz);
    unit->startNote (true);
    return unit;
}

// Takes its own copy to sort, so the caller's times keep their order. The list must not be empty;
// with an even count it returns the upper of the two middle values, index 5 of 10.
double medianMillis (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

/** One road of the wavetable renderer: the per-sample cost of one unit. */
void benchRoad (const char* label, velmor::OscillatorUnit& unit, bool moveTable, int warpMode, float warpAmount)
{
    // Summing the output and printing it later keeps the render calls from being optimised away as
    // unused work.
    float sink = 0.0f;
    const auto run = [&]
    {
        for (int i = 0; i < samplesPerRun; ++i)
        {
            // The moving position climbs from 0 to just under 1 every 4800 samples, which is ten
            // sweeps a second at 48 kHz and 100 per run.
            const float position = moveTable ? static_cast<float> (i % 4800) / 4800.0f : sawPosition;
            sink += unit.renderSample (position, 0.0, warpMode, warpAmount, 0.0f, 0, 0.0f, false);
        }
    };

    // An untimed pass first, so that caches and first-use work do not weigh on the measured runs.
    run();
    const auto times = bench::timeRepeated (runs, run);
    bench::report (label, times);
    // The best run is the least disturbed by other processes on the machine.
    const double nanosPerSample = 1.0e6 * medianMillis (times) / samplesPerRun;
    const double bestNanosPerSample = 1.0e6 * *std::min_element (times.begin(), times.end()) / samplesPerRun;
    // Times are in milliseconds, hence the factor 1.0e6 to nanoseconds. A median of 4.8 ms over
    // 480,000 samples is 10 ns per sample; one second needs 48,000 of them, so about 2,083 units
    // fit in real time.
    std::printf ("  %.2f ns per sample (best run %.2f ns), %.0f units in real time at 48 kHz   (checksum %.3f)\n",
                 nanosPerSample,
                 bestNanosPerSample,
                 1.0e9 / (nanosPerSample * sampleRate),
                 static_cast<double> (sink));
}

void benchUnitCost()
{
    auto plain = makeUnit (220.0);
    benchRoad ("sources: plain wavetable, held position, 10 s", *plain, false, 0, 0.0f);

    auto moving = makeUnit (220.0);
    benchRoad ("sources: plain wavetable, moving position, 10 s", *moving, true, 0, 0.0f);

    auto coloured = makeUnit (220.0);
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.characterSetting = 0.6f;
    settings.head.modelControlB = 0.4f;
    coloured->applyModelSettings (settings, {});
    // makeUnit has already started a note; starting it again after the settings are applied makes
    // the measured note begin with them in place.
    coloured->startNote (true);
    benchRoad ("sources: wavetable with finishing colour, 10 s", *coloured, false, 0, 0.0f);

    auto warped = makeUnit (220.0);
    // Back to defaults, so the colour values of the previous unit do not carry over into this one.
    settings = velmor::SourceModelSettings::defaults();
    settings.head.driftSetting = 6.0f;
    warped->applyModelSettings (settings, {});
    warped->startNote (true);
    benchRoad ("sources: warped wavetable (Bend +, drift), 10 s", *warped, false, 1, 0.5f);
}

/** The sources of a default voice: four units of the core bank at the
    render rate of 96 kHz, one per wave, two frames per 48 kHz output sample. */
void benchDefaultVoiceSources()
{
    constexpr double renderRate = 96000.0;
    constexpr int framesPerOutputSample = 2;
    constexpr int outputSamplesPerRun = 96000; // 2 s at 48 kHz
    constexpr std::array<float, 4> positions{ 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    constexpr std::array<double, 4> pitchesHz{ 220.0, 330.0, 440.0, 110.0 };

    std::array<std::unique_ptr<velmor::OscillatorUnit>, 4> units;
    for (size_t i = 0; i < units.size(); ++i)
    {
        units[i] = std::make_unique<velmor::OscillatorUnit>();
        units[i]->prepare (renderRate, velmor::getFactoryCoreTables(), sampleRate);
        units[i]->setFrequency (pitchesHz[i]);
        units[i]->startNote (true);
    }

    float sink = 0.0f;
    const auto run = [&]
    {
        // One run makes 192,000 passes over the four units, 768,000 render calls. The units take
        // turns on every frame, so their states compete for the cache.
        for (int i = 0; i < outputSamplesPerRun * framesPerOutputSample; ++i)
            for (size_t u = 0; u < units.size(); ++u)
                sink += units[u]->renderSample (positions[u], 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    };

    run();
    const auto times = bench::timeRepeated (runs, run);
    bench::report ("sources: four default sources at 96 kHz, 2 s of 48 kHz output", times);
    // Divided by output samples, not rendered frames: the figure covers eight render calls, two
    // frames of four units.
    const double nanosPerOutputSample = 1.0e6 * medianMillis (times) / outputSamplesPerRun;
    std::printf ("  %.2f ns per 48 kHz output sample for the four sources (best run %.2f ns)   (checksum %.3f)\n",
                 nanosPerOutputSample,
                 1.0e6 * *std::min_element (times.begin(), times.end()) / outputSamplesPerRun,
                 static_cast<double> (sink));
}

/** Renders a saw at 5 kHz and reports the strongest component that is not
    one of its kept harmonics, relative to the fundamental. */
void benchSawAliasing()
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    constexpr double hz = 5000.0;
    constexpr int guardBins = 48; // the window's main lobe and skirt (about 35 Hz)

    auto unit = makeUnit (hz);
    // The in-place transform needs room for twice its size; only the first half is filled with
    // signal.
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < 4096; ++i) // settle the phase
        unit->renderSample (sawPosition, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    for (int i = 0; i < size; ++i)
    {
        // 4-term Blackman-Harris: side lobes near -92 dB.
        const double x = 2.0 * std::numbers::pi * i / size;
        const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[static_cast<size_t> (i)] =
            static_cast<float> (w) * unit->renderSample (sawPosition, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    }

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    // 48,000 / 65,536 is about 0.73 Hz per bin, so the 48 guard bins reach about 35 Hz to each
    // side.
    const double binHz = sampleRate / size;
    std::vector<bool> harmonic (size / 2 + 1, false);
    // Marks the harmonics below half the sample rate: 5, 10, 15 and 20 kHz. The clamp on the bins
    // keeps every index inside the vector.
    for (int h = 1; h * hz < sampleRate / 2; ++h)
    {
        const int centre = static_cast<int> (std::lround (h * hz / binHz));
        for (int b = std::max (0, centre - guardBins); b <= std::min (size / 2, centre + guardBins); ++b)
            harmonic[static_cast<size_t> (b)] = true;
    }

    const int fundamentalBin = static_cast<int> (std::lround (hz / binHz));
    float fundamental = 0.0f;
    // 5 kHz falls between bins, at 6826.67, so the peak is searched around bin 6827 instead of
    // read from one bin.
    for (int b = fundamentalBin - guardBins; b <= fundamentalBin + guardBins; ++b)
        fundamental = std::max (fundamental, data[static_cast<size_t> (b)]);

    float worst = 0.0f;
    int worstBin = 0;
    double aliasPower = 0.0;
    double fundamentalPower = 0.0;
    // Starts at bin 49, because the window spreads any DC offset over the lowest bins.
    for (int b = 1 + guardBins; b <= size / 2; ++b) // skip DC
    {
        const double power = static_cast<double> (data[static_cast<size_t> (b)]) * data[static_cast<size_t> (b)];
        // Must come before the harmonic check: these bins are marked as harmonic too, and skipping
        // them first would leave fundamentalPower at 0 as a divisor.
        if (std::abs (b - fundamentalBin) <= guardBins)
            fundamentalPower += power;
        if (harmonic[static_cast<size_t> (b)])
            continue;
        aliasPower += power;
        if (data[static_cast<size_t> (b)] > worst)
        {
            worst = data[static_cast<size_t> (b)];
            worstBin = b;
        }
    }

    std::printf ("sources: saw at 5 kHz, 48 kHz, band level %d\n", unit->bandLevel);
    // Amplitudes use 20 log10 and powers 10 log10, so an alias at a thousandth of the fundamental
    // reads -60 dBc. The 1.0e-30 floor avoids the logarithm of zero, and the window's gain cancels
    // in both ratios.
    std::printf ("  strongest alias %.1f dBc at %.0f Hz; total alias power %.1f dBc\n",
                 20.0 * std::log10 (std::max (static_cast<double> (worst), 1.0e-30) / fundamental),
                 worstBin * binHz,
                 10.0 * std::log10 (std::max (aliasPower, 1.0e-30) / fundamentalPower));
}

const bench::Registration unitCost ("sources/oscillatorUnit", benchUnitCost);
const bench::Registration defaultVoiceSources ("sources/defaultVoiceSources", benchDefaultVoiceSources);
const bench::Registration sawAliasing ("sources/sawAliasing", benchSawAliasing);

} // namespace
