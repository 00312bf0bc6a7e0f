#include "Bench.h"
#include "DefaultStateSnapshot.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int warmUpSamples = 96000; // 2 s: the held note sustains
constexpr int measuredSamples = 48000;

struct RunTally
{
    int64_t frames = 0;
    int64_t calls = 0;
};

/** Sample n of a block of 256 with its horizon told, then the rest of the open source run through the frame-output run.
 */
void renderSampleThenRun (velmor::Voice& voice, int n, RunTally& tally)
{
    std::array<std::array<float, 2>, velmor::SourceRenderState::runCapacity> slots{};
    std::array<float, 2> out{};
    voice.renderHorizonSamples = blockSize - n % blockSize;
    voice.renderSample (out[0], out[1], false, false, 0);
    const int left = voice.sourceRender.runFramesLeft;
    if (left > 0)
    {
        voice.renderFrameOutputRun (slots.data(), left);
        tally.frames += left;
        ++tally.calls;
    }
    voice.renderHorizonSamples = 1;
}

/** A held note of the default state whose open source runs go through the
    frame-output run, by its chunk path or by the reference loop of per-frame
    calls. Count instructions with callgrind: the inclusive cost of
    Voice::renderFrameOutputRun over the frames printed. */
void benchFrameOutputRun (bool reference)
{
    const auto snapshot = bench::defaultStateSnapshot (sampleRate, blockSize);
    auto voice = std::make_unique<velmor::Voice>();
    voice->prepare (sampleRate, {});
    voice->applyParameters (*snapshot);
    voice->startNote (36, 0.8f, 1, 1);
    voice->frameOutputRunReference = reference;

    RunTally warmUp;
    for (int n = 0; n < warmUpSamples; ++n)
        renderSampleThenRun (*voice, n, warmUp);

    RunTally tally;
    const auto times = bench::timeRepeated (1,
                                            [&]
                                            {
                                                for (int n = 0; n < measuredSamples; ++n)
                                                    renderSampleThenRun (*voice, n, tally);
                                            });
    char label[128];
    std::snprintf (label,
                   sizeof (label),
                   "frame-output run (%s): %lld frames in %lld calls, 1 s at 48 kHz",
                   reference ? "reference loop" : "chunk path",
                   static_cast<long long> (tally.frames),
                   static_cast<long long> (tally.calls));
    bench::report (label, times);
    std::printf ("  frames by the chunk path: %lld\n", static_cast<long long> (voice->steadyFrameOutputFrames));
}

const bench::Registration frameOutputRun ("voice/frameOutputChunkPath", [] { benchFrameOutputRun (false); });
const bench::Registration frameOutputRunReference ("voice/frameOutputReferenceLoop", [] { benchFrameOutputRun (true); });

} // namespace
