/*
 * Compares the speed of two ways to reduce oversampled stereo frames to output samples, each in
 * two implementations. The implementations of a path share one function signature and are called
 * through a pointer, so the loop around them is the same and the difference in time comes from the
 * call itself. Test frames are generated before the clock starts, and a warm-up run precedes the
 * repeats whose median is printed.
 */
#include "Bench.h"

#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace
{

// 192,000 samples, 4 s at 48 kHz. It has to stay a multiple of stretch (here 3000 stretches), as
// the pick path loop takes whole stretches and would otherwise read past the end of the frames.
constexpr int outputSamples = 48000 * 4;
constexpr int stretch = 64; ///< output samples a call, as the voice's frame loop takes them
constexpr int runs = 7;

using Frame = std::array<float, 2>;

/** A stereo pair of sines, or with mono the left one on both sides (a centred voice). */
std::vector<Frame> sineFrames (int count, bool mono = false)
{
    std::vector<Frame> frames (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
    {
        // The step is fixed for 96,000 frames a second, so the left tone is 220 Hz at 2x, but 110
        // Hz at 1x and 440 Hz at 4x. The right one lies 1 % higher.
        const double phase = 2.0 * std::numbers::pi * 220.0 * n / 96000.0;
        const auto left = static_cast<float> (0.5 * std::sin (phase));
        frames[static_cast<size_t> (n)] = { left, mono ? left : static_cast<float> (0.4 * std::sin (1.01 * phase)) };
    }
    return frames;
}

double medianNanosPerSample (const std::function<void()>& run)
{
    run(); // warm-up
    auto times = bench::timeRepeated (runs, run);
    std::sort (times.begin(), times.end());
    // The times are in milliseconds, hence the factor 1.0e6. With 7 runs the median is element 3
    // of the sorted times; 1.92 ms there gives 10 ns per sample.
    return 1.0e6 * times[times.size() / 2] / outputSamples;
}

/** The pick path over 64-sample stretches at 1, 2 and 4 frames a sample,
    in its dispatched and its portable form. */
void benchPickPath()
{
    using RunFunction = void (*) (std::array<velmor::AntiAliasFilter, 2>&, const Frame*, int, int, Frame*) noexcept;
    struct Form
    {
        const char* name;
        RunFunction run;
    };
    const Form forms[] = { { "dispatched", &velmor::sampleRender::antiAliasSampleRun },
                           { "portable", &velmor::sampleRender::antiAliasSampleRunPortable } };

    for (const bool mono : { false, true })
    {
        for (int factor : { 1, 2, 4 })
        {
            const auto frames = sineFrames (outputSamples * factor, mono);
            std::vector<Frame> out (stretch);
            for (const auto& form : forms)
            {
                // Each form starts with new filters, so neither inherits what the other left in
                // them. Within a form they carry on across stretches and repeats.
                std::array<velmor::AntiAliasFilter, 2> filters{};
                filters[0].prepare (48000.0, factor);
                filters[1].prepare (48000.0, factor);
                float sink = 0.0f;
                const double nanos = medianNanosPerSample (
                    [&]
                    {
                        // s counts output samples and the input offset counts frames: at 4x the
                        // second call has s = 64 and reads frames 256 to 511. The output buffer
                        // holds one stretch and is overwritten by each call.
                        for (int s = 0; s < outputSamples; s += stretch)
                        {
                            form.run (
                                filters, frames.data() + static_cast<size_t> (s * factor), stretch, factor, out.data());
                            // Adding one value per stretch keeps the result in use at little cost
                            // to the timing.
                            sink += out[stretch - 1][0];
                        }
                    });
                std::printf ("decimation: pick path %dx %-6s %-10s %6.2f ns per output sample (sink %g)\n",
                             factor,
                             mono ? "mono" : "stereo",
                             form.name,
                             nanos,
                             static_cast<double> (sink));
            }
        }
    }
}

/** decimateFrames with the stages taking one branch after the other: the form before the paired branches. */
float decimateOneBranchAtATime (velmor::HalfbandOversampler2x& stage1,
                                velmor::HalfbandOversampler2x& stage2,
                                const std::array<float, 4>& frames,
                                int factor) noexcept
{
    // Four frames become two in stage1 and one in stage2. The earlier pair must go through stage1
    // first, because the stage carries its history from call to call.
    if (factor == 4)
    {
        const double a = stage1.downsampleOneBranchAtATime (frames[0], frames[1]);
        const double b = stage1.downsampleOneBranchAtATime (frames[2], frames[3]);
        return static_cast<float> (stage2.downsampleOneBranchAtATime (a, b));
    }
    // At 2x one halving is enough: frames 2 and 3 are ignored and stage2 stays untouched.
    return static_cast<float> (stage1.downsampleOneBranchAtATime (frames[0], frames[1]));
}

/** The half-band road at 2x and 4x: both sides' stages, as the voice takes
    them while a hold is armed, with paired branches and one branch at a time. */
void benchHalfbandPath()
{
    using Decimate = float (*) (
        velmor::HalfbandOversampler2x&, velmor::HalfbandOversampler2x&, const std::array<float, 4>&, int) noexcept;
    struct Form
    {
        const char* name;
        Decimate decimate;
    };
    const Form forms[] = { { "paired", &velmor::sampleRender::decimateFrames },
                           { "one branch at a time", &decimateOneBranchAtATime } };

    for (int factor : { 2, 4 })
    {
        const auto frames = sineFrames (outputSamples * factor);
        for (const auto& form : forms)
        {
            // Stages 0 and 1 belong to the left side, 2 and 3 to the right, so the histories of
            // the two sides never mix.
            std::array<velmor::HalfbandOversampler2x, 4> stages{};
            float sink = 0.0f;
            const double nanos = medianNanosPerSample (
                [&]
                {
                    for (size_t s = 0; s < static_cast<size_t> (outputSamples); ++s)
                    {
                        // At 2x the last two entries stay 0. Splitting the frames into sides is
                        // timed too, equally for both forms.
                        std::array<float, 4> left{};
                        std::array<float, 4> right{};
                        for (size_t k = 0; k < static_cast<size_t> (factor); ++k)
                        {
                            left[k] = frames[s * static_cast<size_t> (factor) + k][0];
                            right[k] = frames[s * static_cast<size_t> (factor) + k][1];
                        }
                        sink += form.decimate (stages[0], stages[1], left, factor);
                        sink += form.decimate (stages[2], stages[3], right, factor);
                    }
                });
            std::printf ("decimation: half-band path %dx %-20s %6.2f ns per output sample (sink %g)\n",
                         factor,
                         form.name,
                         nanos,
                         static_cast<double> (sink));
        }
    }
}

const bench::Registration pickPath ("decimation/pickPath", benchPickPath);
const bench::Registration halfbandPath ("decimation/halfbandPath", benchHalfbandPath);

} // namespace
