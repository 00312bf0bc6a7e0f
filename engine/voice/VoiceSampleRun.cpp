#include "engine/voice/Voice.h"

#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{

/** The frames of the output samples a run has rendered but not yet brought
    down to the engine rate: a stretch of samples on one decimation path,
    so that the path's filters take all of them in one pass. */
struct PendingFrames
{
    static constexpr int capacity = 64; ///< output samples

    std::array<std::array<float, 4>, capacity> left;
    std::array<std::array<float, 4>, capacity> right;
    std::array<std::array<float, 2>, capacity> outputs;
    int first = 0;                 ///< the run's index of the first pending sample
    int count = 0;                 ///< pending samples
    bool startsWithChange = false; ///< the first pending sample is the first on a new path
};

/** Brings the pending samples down through the decimation path they were
    rendered on, in order, then hides a path change and adds each sample to
    the run's output exactly as the per-sample render does. */
void finishPendingFrames (Voice& voice, PendingFrames& pending, int framesPerSample, float* left, float* right) noexcept
{
    auto& decimation = voice.frameState.decimation;
    const auto samples = static_cast<size_t> (pending.count);

    if (decimation.decimating)
    {
        auto& stages = decimation.decimators;
        for (size_t i = 0; i < samples; ++i)
            pending.outputs[i] = {
                sampleRender::decimateFrames (stages[0], stages[1], pending.left[i], framesPerSample),
                sampleRender::decimateFrames (stages[2], stages[3], pending.right[i], framesPerSample)
            };
    }
    else
    {
        sampleRender::antiAliasSampleRun (voice.outputAntiAlias,
                                          pending.left.data(),
                                          pending.right.data(),
                                          pending.count,
                                          framesPerSample,
                                          pending.outputs.data());
    }

    for (size_t i = 0; i < samples; ++i)
    {
        auto& output = pending.outputs[i];
        const bool pathChanged = i == 0 && pending.startsWithChange;

        // Nothing to hide (the usual case): both offsets are exactly 0.
        const auto& offset = decimation.changeOverOffset;
        if (pathChanged || offset[0] != 0.0f || offset[1] != 0.0f)
            sampleRender::applyChangeOver (decimation, output, pathChanged);

        // A non-finite output is not kept as the level a later change-over starts from.
        for (size_t side = 0; side < 2; ++side)
            decimation.lastOutput[side] = std::isfinite (output[side]) ? output[side] : 0.0f;
        decimation.hasOutput = true;

        const auto j = static_cast<size_t> (pending.first) + i;
        left[j] = sampleRender::addFlushed (left[j], output[0]);
        right[j] = sampleRender::addFlushed (right[j], output[1]);
    }

    pending.first += pending.count;
    pending.count = 0;
    pending.startsWithChange = false;
}

void addSends (std::array<float, Voice::sendCount>* sends, int sample, const std::array<float, Voice::sendCount>& values) noexcept
{
    if (sends == nullptr)
        return;
    auto& target = sends[static_cast<size_t> (sample)];
    for (size_t k = 0; k < target.size(); ++k)
        target[k] += values[k];
}

} // namespace

bool Voice::mayDriveNonlinearFilter() const noexcept
{
    const auto& pair = params.synth.filterPair;
    return sampleRender::isNonlinearFilterSetting (pair.filter1.model, pair.filter1.mode) ||
           sampleRender::isNonlinearFilterSetting (pair.filter2.model, pair.filter2.mode) ||
           params.synth.filterRouting.filter34Input || params.synth.voiceExtras.filters34InUse;
}

void Voice::renderSampleRun (float* left,
                             float* right,
                             int count,
                             bool publishingBlock,
                             std::array<float, sendCount>* sends) noexcept
{
    sampleInputs.publishModulation = false;
    sampleInputs.perVoiceLfoMask = 0;

    if (oversamplingFactor != 1)
    {
        renderOversampledRun (left, right, count, publishingBlock, sends);
    }
    else
    {
        for (int j = 0; j < count && isActive(); ++j)
        {
            renderHorizonSamples = count - j;
            audioGraphState.fill (0.0f);
            renderSingleFrame (left[j], right[j], publishingBlock && j == count - 1);
            addSends (sends, j, audioGraphState);
        }
    }

    renderHorizonSamples = 1;
}

void Voice::renderOversampledRun (float* left,
                                  float* right,
                                  int count,
                                  bool publishingBlock,
                                  std::array<float, sendCount>* sends) noexcept
{
    auto& decimation = frameState.decimation;

    // Only parameter application and prepare change the factor and the rate, never a frame.
    const int framesPerSample = std::min (oversamplingFactor, 4);
    const int32_t rearmedHold = sampleRender::rearmedHoldSamples (sampleRate);

    // Whether a filter may re-arm the hold at all follows the parameter
    // block, which moves only with its generation (the route application and
    // its restore inside a frame); while none may, its mix is not read.
    uint32_t verdictGeneration = params.generation;
    bool filtersMayRearm = mayDriveNonlinearFilter();

    // Only parameter application switches the source graph. Without it the
    // sends stay 0; with it every frame overwrites all six.
    const bool graphOn = params.synth.audioGraph.audioGraphEnabled;
    audioGraphState.fill (0.0f);

    PendingFrames pending;
    for (int j = 0; j < count && isActive(); ++j)
    {
        renderHorizonSamples = count - j;

        if (params.generation != verdictGeneration)
        {
            verdictGeneration = params.generation;
            filtersMayRearm = mayDriveNonlinearFilter();
        }

        // The model-engine flag still describes the previous output sample here.
        const bool rearm = decimation.modelEngineAudible || (filtersMayRearm && hasDrivenNonlinearFilter());
        const int32_t hold = decimation.holdSamples;
        decimation.holdSamples = rearm ? rearmedHold : (hold > 0 ? hold - 1 : hold);

        const bool halfband = sampleRender::usesHalfbandPath (decimation.holdSamples, graphOn);
        if (halfband != decimation.decimating)
        {
            finishPendingFrames (*this, pending, framesPerSample, left, right);
            for (auto& filter : outputAntiAlias)
                filter.clearState();
            decimation.decimators = {};
            decimation.decimating = halfband;
            pending.startsWithChange = true;
        }

        const auto slot = static_cast<size_t> (pending.count);
        const bool lastSample = publishingBlock && j == count - 1;
        for (int i = 0; i < framesPerSample; ++i)
        {
            frame.lastFrame = lastSample && i == framesPerSample - 1;
            frame.sends.fill (0.0f);

            float l = 0.0f;
            float r = 0.0f;
            renderFrame (l, r);

            if (graphOn)
                for (size_t k = 0; k < sendAntiAlias.size(); ++k)
                    audioGraphState[k] = sendAntiAlias[k].process (frame.sends[k]);

            pending.left[slot][static_cast<size_t> (i)] = l;
            pending.right[slot][static_cast<size_t> (i)] = r;
        }
        addSends (sends, j, audioGraphState);

        if (++pending.count == PendingFrames::capacity)
            finishPendingFrames (*this, pending, framesPerSample, left, right);
    }

    finishPendingFrames (*this, pending, framesPerSample, left, right);
}

} // namespace velmor
