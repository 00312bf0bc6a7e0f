#include "Bench.h"

#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

// The three branded stages (Quorrel, KETTRIX, DUSKEL) each in one slot of a
// rack, run through the rack's per-slot path at 48 kHz with quality off and
// on, against the 3 % share of a core a time-domain slot may take: 625 ns
// per stereo sample, 160 us per block of 256. Each case plays noise at
// -6 dBFS for two seconds while its first control is swept by modulation,
// so the ramps, the coefficient refresh every 16 samples and the detectors
// all run; the fastest of five runs is kept per block.

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int seconds = 2;
constexpr int runs = 5;
constexpr double budgetNanosPerSample = 0.03 * 1.0e9 / sampleRate;
constexpr double budgetBlockMicros = budgetNanosPerSample * blockSize * 1.0e-3;
constexpr int firstBrandedGroup = 4;

double threadNanos()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e9 * static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec);
}

struct Times
{
    double nanosPerSample = std::numeric_limits<double>::max();
    double worstBlockMicros = 0.0;
};

Times timeSlot (velmor::FxRack& rack, int stage)
{
    const int blocks = static_cast<int> (sampleRate) * seconds / blockSize;
    std::vector<double> fastest ((size_t) blocks, std::numeric_limits<double>::max());
    Times result;
    float sink = 0.0f;
    for (int run = 0; run < runs; ++run)
    {
        rack.reset();
        uint32_t seed = 987654u;
        double total = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            // A slow sweep of the stage's first control, written per block as the engine does.
            rack.modulation[(size_t) (100 + 16 * (firstBrandedGroup + 4 * stage))] =
                0.3f * (float) ((b % 64) - 32) / 32.0f;
            const double start = threadNanos();
            for (int n = 0; n < blockSize; ++n)
            {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                float l = 0.5f * (static_cast<float> (seed & 0xFFFFu) / 32768.0f - 1.0f), r = -l;
                rack.processSlot (0, l, r);
                sink += l + r;
            }
            const double nanos = threadNanos() - start;
            total += nanos;
            fastest[(size_t) b] = std::min (fastest[(size_t) b], nanos);
        }
        result.nanosPerSample = std::min (result.nanosPerSample, total / (static_cast<double> (blocks) * blockSize));
    }
    result.worstBlockMicros = *std::max_element (fastest.begin(), fastest.end()) * 1.0e-3;
    if (sink == 12345.0f)
        std::printf (" ");
    return result;
}

void benchBrandedStages()
{
    auto rack = std::make_unique<velmor::FxRack> (0);
    rack->prepare (sampleRate);
    auto config = std::make_unique<velmor::FxRackConfiguration>();
    const char* names[] = { "Quorrel", "KETTRIX", "DUSKEL" };
    int over = 0;
    for (int stage = 0; stage < 3; ++stage)
        for (const bool quality : { false, true })
        {
            auto& slot = config->slots[0];
            slot = {};
            slot.type = 11 + stage;
            slot.quorrelQuality = quality;
            slot.legacy.kettrixQuality = quality;
            // DUSKEL has no quality switch: its second case plays the "Furnace" mode.
            slot.duskelMode = quality;
            rack->configure (*config);
            rack->clearModulation();
            const auto t = timeSlot (*rack, stage);
            const bool within = t.nanosPerSample < budgetNanosPerSample && t.worstBlockMicros < budgetBlockMicros;
            over += within ? 0 : 1;
            std::printf ("fx/brandedStages48k %-8s %-12s %7.1f ns/sample, worst block of %d %7.1f us  %s\n",
                         names[stage],
                         stage == 2 ? (quality ? "Furnace" : "Velvet") : (quality ? "quality on" : "quality off"),
                         t.nanosPerSample,
                         blockSize,
                         t.worstBlockMicros,
                         within ? "within budget" : "OVER BUDGET");
        }
    std::printf ("fx/brandedStages48k budget %.0f ns/sample, %.0f us per block of %d: %d cases over\n",
                 budgetNanosPerSample,
                 budgetBlockMicros,
                 blockSize,
                 over);
}

const bench::Registration brandedStages ("fx/brandedStages48k", benchBrandedStages);

} // namespace
