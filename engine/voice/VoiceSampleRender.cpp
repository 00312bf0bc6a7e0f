#include "engine/voice/Voice.h"

#include "engine/modulation/ModOffsetBlock.h"
#include "engine/sources/FloatFlush.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace sampleRender
{

int32_t rearmedHoldSamples (double engineRate) noexcept
{
    return static_cast<int32_t> (std::trunc (engineRate * decimationHoldSeconds));
}

float decimateFrames (HalfbandOversampler2x& stage1,
                      HalfbandOversampler2x& stage2,
                      const std::array<float, 4>& frames,
                      int factor) noexcept
{
    if (factor == 4)
    {
        const double a = stage1.downsample (frames[0], frames[1]);
        const double b = stage1.downsample (frames[2], frames[3]);
        return static_cast<float> (stage2.downsample (a, b));
    }

    return static_cast<float> (stage1.downsample (frames[0], frames[1]));
}

void applyChangeOver (OutputDecimation& decimation, std::array<float, 2>& output, bool pathChanged) noexcept
{
    auto& offset = decimation.changeOverOffset;

    // Nothing to hide (the usual case): both offsets are exactly 0.
    if (!pathChanged && offset[0] == 0.0f && offset[1] == 0.0f)
        return;

    if (pathChanged && decimation.hasOutput)
        for (size_t side = 0; side < 2; ++side)
            offset[side] = decimation.lastOutput[side] - output[side];

    // A non-finite offset (from a non-finite last or new output) is never added: it ends at once.
    for (auto& value : offset)
        if (!std::isfinite (value))
            value = 0.0f;

    if (offset[0] == 0.0f && offset[1] == 0.0f)
        return;

    for (size_t side = 0; side < 2; ++side)
    {
        output[side] += offset[side];
        const float decayed = offset[side] * decimation.changeOverDecay;
        offset[side] = std::isfinite (decayed) && std::abs (decayed) >= offsetFloor ? decayed : 0.0f;
    }
}

} // namespace sampleRender

//==============================================================================
namespace
{

/** Offset-record entries of the "Filter1 Mix" and "Filter2 Mix" destinations. */
constexpr size_t filter1MixSlot = namedOffsetSlot<39>;
constexpr size_t filter2MixSlot = namedOffsetSlot<42>;

} // namespace

bool Voice::hasDrivenNonlinearFilter() const noexcept
{
    const auto& pair = params.synth.filterPair;
    const auto& offsets = control.liveOffsets;

    // The mix is read only for a nonlinear model that is not bypassed.
    if (sampleRender::isNonlinearFilterSetting (pair.filter1.model, pair.filter1.mode) &&
        ramps.mixes[0].current + offsets[filter1MixSlot] > sampleRender::audibleMixThreshold)
        return true;
    if (sampleRender::isNonlinearFilterSetting (pair.filter2.model, pair.filter2.mode) &&
        ramps.mixes[1].current + offsets[filter2MixSlot] > sampleRender::audibleMixThreshold)
        return true;

    // Filters 3 and 4 count only while they are cascaded or fed by sources;
    // their model and mode are those the filter update gave their left channels.
    if (!(params.synth.filterRouting.filter34Input || params.synth.voiceExtras.filters34InUse))
        return false;

    for (int k = 0; k < 2; ++k)
    {
        const auto& unit = extraFilters->channels[static_cast<size_t> (2 * k)];
        const float mix = std::clamp (ramps.extraMixes[static_cast<size_t> (k)].current, 0.0f, 1.0f);
        if (sampleRender::isDrivenNonlinearFilter (unit.model, unit.mode, mix))
            return true;
    }

    return false;
}

void Voice::renderSingleFrame (float& left, float& right, bool lastSampleOfPublishingBlock) noexcept
{
    frame.sends.fill (0.0f);
    frame.lastFrame = lastSampleOfPublishingBlock;

    float l = 0.0f;
    float r = 0.0f;
    renderFrame (l, r);

    if (params.synth.audioGraph.audioGraphEnabled)
        audioGraphState = frame.sends;

    left = sampleRender::addFlushed (left, l);
    right = sampleRender::addFlushed (right, r);
}

void Voice::renderOversampledFrames (float& left, float& right, bool lastSampleOfPublishingBlock) noexcept
{
    auto& decimation = frameState.decimation;
    const bool graphOn = params.synth.audioGraph.audioGraphEnabled;

    // The model-engine flag still describes the previous output sample here.
    const bool rearm = decimation.modelEngineAudible || hasDrivenNonlinearFilter();
    decimation.holdSamples = sampleRender::nextDecimationHold (decimation.holdSamples, rearm, sampleRate);

    const bool halfband = sampleRender::usesHalfbandPath (decimation.holdSamples, graphOn);
    const bool pathChanged = halfband != decimation.decimating;
    if (pathChanged)
    {
        for (auto& filter : outputAntiAlias)
            filter.clearState();
        decimation.decimators = {};
        decimation.decimating = halfband;
    }

    std::array<float, 4> leftFrames{};
    std::array<float, 4> rightFrames{};
    std::array<float, 2> output{};

    // The factor is read again after every frame: a frame may re-prepare the voice.
    int frames = 0;
    for (int i = 0; i < oversamplingFactor && i < 4; ++i)
    {
        frame.lastFrame = lastSampleOfPublishingBlock && i == oversamplingFactor - 1;
        frame.sends.fill (0.0f);

        float l = 0.0f;
        float r = 0.0f;
        renderFrame (l, r);

        if (graphOn)
            for (size_t k = 0; k < sendAntiAlias.size(); ++k)
                audioGraphState[k] = sendAntiAlias[k].process (frame.sends[k]);

        leftFrames[static_cast<size_t> (i)] = l;
        rightFrames[static_cast<size_t> (i)] = r;
        ++frames;
    }

    // Either path takes the frames in order; the anti-alias path keeps the last filtered frame.
    if (halfband)
    {
        auto& stages = decimation.decimators;
        output[0] = sampleRender::decimateFrames (stages[0], stages[1], leftFrames, oversamplingFactor);
        output[1] = sampleRender::decimateFrames (stages[2], stages[3], rightFrames, oversamplingFactor);
    }
    else if (frames > 0)
    {
        output = sampleRender::antiAliasFramePair (outputAntiAlias, leftFrames, rightFrames, frames);
    }

    // Nothing to hide (the usual case): both offsets are exactly 0.
    const auto& offset = decimation.changeOverOffset;
    if (pathChanged || offset[0] != 0.0f || offset[1] != 0.0f)
        sampleRender::applyChangeOver (decimation, output, pathChanged);

    // A non-finite output is not kept as the level a later change-over starts from.
    for (size_t side = 0; side < 2; ++side)
        decimation.lastOutput[side] = std::isfinite (output[side]) ? output[side] : 0.0f;
    decimation.hasOutput = true;

    left = sampleRender::addFlushed (left, output[0]);
    right = sampleRender::addFlushed (right, output[1]);
}

void Voice::renderSample (float& left,
                          float& right,
                          bool lastSampleOfPublishingBlock,
                          bool publishModulation,
                          uint32_t perVoiceLfoFlags) noexcept
{
    checkRouteRest();
    audioGraphState.fill (0.0f);

    if (!isActive())
    {
        note = -1;
        return;
    }

    sampleInputs.publishModulation = publishModulation;
    sampleInputs.perVoiceLfoMask = perVoiceLfoFlags;

    if (oversamplingFactor == 1)
        renderSingleFrame (left, right, lastSampleOfPublishingBlock);
    else
        renderOversampledFrames (left, right, lastSampleOfPublishingBlock);
}

} // namespace velmor
