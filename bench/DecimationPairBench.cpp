/*
 * Tests whether decimating two voices in one shared loop is faster than running them one after the
 * other. The same two input blocks and filter pairs serve three measurements: separate calls, the
 * paired call and its baseline form. All three process the same number of frames and are scaled
 * alike, so their figures can be compared directly.
 */
#include "Bench.h"

#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace
{

/** The anti-alias pick path of two held voices at 2x over whole blocks of
    256 output samples: one voice after the other, as each voice decimates
    its own stretch, against both in one loop, in the dispatched and the
    baseline form. Reports ns per voice-frame (one oversampled frame of one voice). */
constexpr int stretch = 256;
constexpr int factor = 2;
// 750 * 256 = 192,000 output samples for each voice in a run.
constexpr int blocks = 750; ///< 4 s at 48 kHz
constexpr int runs = 9;

using Frame = std::array<float, 2>;
using Filters = std::array<velmor::AntiAliasFilter, 2>;

std::vector<Frame> sineFrames (int count, double hz)
{
    std::vector<Frame> frames (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
    {
        const double phase = 2.0 * std::numbers::pi * hz * n / 96000.0 + 0.1; // no exact zeros: the unflushed loop
        frames[static_cast<size_t> (n)] = { static_cast<float> (0.5 * std::sin (phase)),
                                            static_cast<float> (0.4 * std::sin (1.01 * phase)) };
    }
    return frames;
}

double nanosPerVoiceFrame (const std::function<void()>& run)
{
    run(); // warm-up
    auto times = bench::timeRepeated (runs, run);
    std::sort (times.begin(), times.end());
    // Takes the fastest of the 9 runs, the one least disturbed by other load. A run covers 2 * 750
    // * 256 * 2 = 768,000 voice-frames, so 0.768 ms comes out as 1 ns each.
    return 1.0e6 * times.front() / (2.0 * blocks * stretch * factor);
}

void benchDecimationPair()
{
    // One block of 512 frames a voice, fed again for each of the 750 blocks, so the input stays
    // small and the wave restarts at each block. The two pitches give the voices different data.
    const auto framesA = sineFrames (stretch * factor, 220.0);
    const auto framesB = sineFrames (stretch * factor, 330.0);
    std::vector<Frame> outA (stretch), outB (stretch);
    // All three measurements use these filters without preparing them again, so each goes on from
    // the state the one before left.
    Filters a{}, b{};
    for (auto& filter : a)
        filter.prepare (48000.0, factor);
    for (auto& filter : b)
        filter.prepare (48000.0, factor);

    float sink = 0.0f;
    const double apart = nanosPerVoiceFrame (
        [&]
        {
            for (int block = 0; block < blocks; ++block)
            {
                velmor::sampleRender::antiAliasSampleRun (a, framesA.data(), stretch, factor, outA.data());
                velmor::sampleRender::antiAliasSampleRun (b, framesB.data(), stretch, factor, outB.data());
                // Reads a sample from each voice's output, so that neither voice's work can be
                // dropped as unused.
                sink += outA.back()[0] + outB.back()[1];
            }
        });
    using PairRun = void (*) (Filters&, const Frame*, Frame*, Filters&, const Frame*, Frame*, int, int) noexcept;
    // Wraps either paired form in the same block loop, so the two differ in nothing but the
    // function called.
    const auto paired = [&] (PairRun pairRun)
    {
        return nanosPerVoiceFrame (
            [&]
            {
                for (int block = 0; block < blocks; ++block)
                {
                    pairRun (a, framesA.data(), outA.data(), b, framesB.data(), outB.data(), stretch, factor);
                    sink += outA.back()[0] + outB.back()[1];
                }
            });
    };
    const double together = paired (&velmor::sampleRender::antiAliasSampleRunPair);
    const double baseline = paired (&velmor::sampleRender::antiAliasSampleRunPairPortable);

    std::printf ("decimation pair: one voice after the other %6.3f ns per voice-frame\n", apart);
    std::printf ("decimation pair: two voices in one loop    %6.3f ns per voice-frame (baseline form %6.3f)\n",
                 together,
                 baseline);
    std::printf ("  (sink %g)\n", static_cast<double> (sink));
}

const bench::Registration decimationPair ("decimation/pairedVoices", benchDecimationPair);

} // namespace
