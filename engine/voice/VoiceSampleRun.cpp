#include "engine/voice/Voice.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/HalfbandStereoDecimation.h"
#include "engine/voice/VoiceDecimationPairing.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace velmor
{

namespace
{

/** The most frames a steady run at the voice's own rate renders ahead. */
constexpr int singleRateRunFrames = 128;

/** The most frames the steady runs of one oversampled sample render (from
    its first frame) while the source graph is on: the frames' sends wait
    for their anti-alias filters in a buffer of this many (12 KB). */
constexpr int graphRunFrames = SourceRenderState::runCapacity;

using Sends = std::array<float, Voice::sendCount>;

/** Which samples of the run are pending. */
struct PendingStretch
{
    int first = 0;                 ///< the run's index of the first pending sample
    int count = 0;                 ///< pending samples
    bool startsWithChange = false; ///< the first pending sample is the first on a new path
};

/** Each pending sample's frames through the side's two half-band stages. */
void decimatePendingFrames (OutputDecimation& decimation,
                            PendingFrames& pending,
                            int count,
                            int framesPerSample) noexcept
{
    auto& stages = decimation.decimators;
    decimateStereoFrames ({ stages[0], stages[1], stages[2], stages[3] },
                          pending.frames.data(),
                          count,
                          framesPerSample,
                          pending.outputs.data());
}

/** Brings the pending samples down through the decimation path they were
    rendered on, in order, hides a path change and adds each sample to the
    run's output, exactly as the per-sample render does. */
PendingStretch finishPendingFrames (Voice& voice,
                                    PendingFrames& pending,
                                    PendingStretch stretch,
                                    int framesPerSample,
                                    float* left,
                                    float* right) noexcept
{
    auto& decimation = voice.frameState.decimation;
    const int count = stretch.count;
    if (count == 0)
        return stretch;

    if (decimation.decimating)
        decimatePendingFrames (decimation, pending, count, framesPerSample);
    else
        sampleRender::antiAliasSampleRun (
            voice.outputAntiAlias, pending.frames.data(), count, framesPerSample, pending.outputs.data());

    const auto first = static_cast<size_t> (stretch.first);
    if (voice.decimationPairing != nullptr)
        voice.decimationPairing->finishWaitingBefore (left + first, count);
    finishDecimatedStretch (decimation, pending.outputs, count, stretch.startsWithChange, left + first, right + first);

    return { stretch.first + count, 0, false };
}

/** Leaves the run's last stretch to the engine's pairing where it is on the
    anti-alias path (the half-band path's stages are not paired). Nothing
    reads its outputs, the decimation's kept last output or its filters
    before the engine's sum, so the pairing finishes it later exactly as
    finishPendingFrames would now: the decimation, the change-over, the kept
    last output and the add. The sends do not come from the outputs and go
    to buffers of their own, in pool order as before. */
bool deferLastStretch (
    Voice& voice, PendingFrames& pending, PendingStretch stretch, int framesPerSample, float* left, float* right) noexcept
{
    auto* pairing = voice.decimationPairing;
    if (pairing == nullptr || stretch.count == 0 || voice.frameState.decimation.decimating)
        return false;
    const auto first = static_cast<size_t> (stretch.first);
    return pairing->offer (
        voice, pending, { stretch.count, framesPerSample, stretch.startsWithChange }, left + first, right + first);
}

void addSends (std::array<float, Voice::sendCount>* sends,
               int sample,
               const std::array<float, Voice::sendCount>& values) noexcept
{
    if (sends == nullptr)
        return;
    auto& target = sends[static_cast<size_t> (sample)];
    for (size_t k = 0; k < target.size(); ++k)
        target[k] += values[k];
}

/** The frames of one output sample, each added to its zeroed slot; with the
    source graph on, each frame's sends through their anti-alias filters
    into the voice's send values. */
template <bool graphOn>
void renderSampleFrames (Voice& voice, std::array<float, 2>* slot, int framesPerSample, bool lastSample) noexcept
{
    for (int i = 0; i < framesPerSample; ++i)
    {
        voice.frame.lastFrame = lastSample && i == framesPerSample - 1;
        voice.frame.sends.fill (0.0f);

        auto& pair = slot[i];
        pair = { 0.0f, 0.0f };
        voice.renderFrame (pair[0], pair[1]);

        if constexpr (graphOn)
            for (size_t k = 0; k < voice.sendAntiAlias.size(); ++k)
                voice.audioGraphState[k] = voice.sendAntiAlias[k].process (voice.frame.sends[k]);
    }
}

/** renderSampleFrames on the settled pick path through steady runs: the
    first framesAhead frames of the sample were rendered by a run that began
    in an earlier sample; each other frame may begin a run over the frames
    after it, at most limitFrames from the sample's first frame. With the
    source graph on, frame i's sends (from the sample's first frame) go to
    sendFrames[i]. Returns the frames a run rendered past this sample. */
template <typename FiltersRearm>
int renderSteadySampleFrames (Voice& voice,
                              std::array<float, 2>* slot,
                              int framesPerSample,
                              bool lastSample,
                              int framesAhead,
                              int limitFrames,
                              FiltersRearm filtersRearm,
                              Sends* sendFrames) noexcept
{
    // The sample's verdict read the model-engine flag and whether a driven
    // nonlinear filter re-arms the hold as they stand now. Once one of its
    // frames has turned either, the runs end with the sample, so that the
    // next sample takes the verdict anew (renderSteadyRun ends the run of the
    // frame that turns it).
    const bool modelEngineWasAudible = voice.frameState.decimation.modelEngineAudible;
    const bool filtersRearmed = filtersRearm();
    int i = framesAhead;
    while (i < framesPerSample)
    {
        if (voice.frameState.decimation.modelEngineAudible != modelEngineWasAudible ||
            (i > framesAhead && filtersRearm() != filtersRearmed))
            limitFrames = std::min (limitFrames, framesPerSample);
        voice.frame.lastFrame = lastSample && i == framesPerSample - 1;
        voice.frame.sends.fill (0.0f);
        if (voice.frame.lastFrame)
        {
            // The publishing frame fills the display record: the full frame.
            auto& pair = slot[i];
            pair = { 0.0f, 0.0f };
            voice.renderFrame (pair[0], pair[1]);
            if (sendFrames != nullptr)
                sendFrames[i] = voice.frame.sends;
            ++i;
            continue;
        }
        i += voice.renderSteadyRun (
            slot + i, i, framesPerSample, limitFrames - i, sendFrames != nullptr ? sendFrames + i : nullptr);
    }
    return i - framesPerSample;
}

/** A send pair's filters rest at +0 (their states all +0, and +0 in gives
    +0 out with the states left at +0) and every frame of the stretch brings
    them +0: each of those frames leaves them as they are and gives +0. */
bool sendPairRests (
    const std::array<AntiAliasFilter, 2>& filters, const Sends* sendFrames, size_t channel, int first, int end) noexcept
{
    uint32_t any = 0;
    for (int f = first; f < end; ++f)
    {
        const auto& raw = sendFrames[static_cast<size_t> (f)];
        any |= std::bit_cast<uint32_t> (raw[channel]) | std::bit_cast<uint32_t> (raw[channel + 1]);
    }
    if (any != 0u)
        return false;
    for (const auto& filter : filters)
    {
        auto probe = filter;
        const float y = probe.process (0.0f);
        for (size_t k = 0; k < filter.sections.size(); ++k)
            if (std::bit_cast<uint64_t> (filter.sections[k].state) != 0u ||
                std::bit_cast<uint64_t> (probe.sections[k].state) != 0u)
                return false;
        if (std::bit_cast<uint32_t> (y) != 0u)
            return false;
    }
    return true;
}

/** The sends of a steady stretch's frames first .. end - 1 (counted from
    sample j's first frame) through their anti-alias filters in order, as
    each frame's would go, a send pair (direct, aux 1, aux 2) at a time: the
    last frame of sample j leaves its values in the voice's send values,
    each later sample that ends in the stretch adds its own to the run's
    sends (at its sample) and to lastCovered. The frames of the samples
    between go through the filters as a run (antiAliasSampleRun: each frame
    through the filters in turn, as process() takes it); a pair whose
    filters rest and whose frames are all +0 keeps resting and gives +0. */
void filterRunSends (Voice& voice,
                     const Sends* sendFrames,
                     int first,
                     int end,
                     int framesPerSample,
                     Sends* sends,
                     int j,
                     Sends& lastCovered) noexcept
{
    assert (first < framesPerSample && end >= framesPerSample && end <= graphRunFrames);
    constexpr size_t maxSamples = graphRunFrames / 2 + 1;
    const int covered = end / framesPerSample - 1; // whole samples after sample j
    const int tailFirst = (covered + 1) * framesPerSample;
    std::array<Sends, maxSamples> values;
    std::array<std::array<float, 2>, graphRunFrames> pairFrames;
    std::array<std::array<float, 2>, maxSamples> pairOutputs;

    for (size_t channel = 0; channel < Voice::sendCount; channel += 2)
    {
        std::array<AntiAliasFilter, 2> filters{ voice.sendAntiAlias[channel], voice.sendAntiAlias[channel + 1] };
        if (sendPairRests (filters, sendFrames, channel, first, end))
        {
            for (int m = 0; m <= covered; ++m)
                values[static_cast<size_t> (m)][channel] = values[static_cast<size_t> (m)][channel + 1] = 0.0f;
            continue;
        }

        const auto step = [&] (int f) noexcept
        {
            const auto& raw = sendFrames[static_cast<size_t> (f)];
            return std::array<float, 2>{ filters[0].process (raw[channel]), filters[1].process (raw[channel + 1]) };
        };

        // Sample j's own frames left, then the samples after it, then the start of the next.
        std::array<float, 2> y{};
        for (int f = first; f < framesPerSample; ++f)
            y = step (f);
        values[0][channel] = y[0];
        values[0][channel + 1] = y[1];

        if (covered > 0)
        {
            const auto n = static_cast<size_t> (covered * framesPerSample);
            for (size_t i = 0; i < n; ++i)
            {
                const auto& raw = sendFrames[static_cast<size_t> (framesPerSample) + i];
                pairFrames[i] = { raw[channel], raw[channel + 1] };
            }
            sampleRender::antiAliasSampleRun (filters, pairFrames.data(), covered, framesPerSample, pairOutputs.data());
            for (int m = 1; m <= covered; ++m)
            {
                values[static_cast<size_t> (m)][channel] = pairOutputs[static_cast<size_t> (m - 1)][0];
                values[static_cast<size_t> (m)][channel + 1] = pairOutputs[static_cast<size_t> (m - 1)][1];
            }
        }

        for (int f = tailFirst; f < end; ++f)
            step (f);
        voice.sendAntiAlias[channel] = filters[0];
        voice.sendAntiAlias[channel + 1] = filters[1];
    }

    voice.audioGraphState = values[0];
    for (int m = 1; m <= covered; ++m)
        addSends (sends, j + m, values[static_cast<size_t> (m)]);
    if (covered > 0)
        lastCovered = values[static_cast<size_t> (covered)];
}

} // namespace

bool Voice::mayDriveNonlinearFilter() const noexcept
{
    const auto& pair = params.synth.filterPair;
    return sampleRender::isNonlinearFilterSetting (pair.filter1.model, pair.filter1.mode) ||
           sampleRender::isNonlinearFilterSetting (pair.filter2.model, pair.filter2.mode) ||
           params.synth.filterRouting.filter34Input || params.synth.voiceExtras.filters34InUse;
}

void Voice::renderSampleRun (
    float* left, float* right, int count, bool publishingBlock, std::array<float, sendCount>* sends) noexcept
{
    checkRouteRest();
    sampleInputs.publishModulation = false;
    sampleInputs.perVoiceLfoMask = 0;

    if (oversamplingFactor != 1)
    {
        renderOversampledRun (left, right, count, publishingBlock, sends);
    }
    else
    {
        // Each sample goes straight into the run's output: a waiting stretch goes first.
        if (decimationPairing != nullptr)
            decimationPairing->finishWaiting();

        // Every frame is an output sample and no decimation hold or path
        // follows the frames, so a steady run may begin at any sample but
        // the publishing one (the display record is its full frame). Its
        // frames wait in slots and go into the output as each sample's own
        // frame would; with the source graph off the sends stay the +0 of
        // the sample's zeroing, with it on each frame's sends are its
        // sample's (only parameter application switches the graph).
        const bool steadyRuns = steadyRunsEnabled;
        const bool graphOn = params.synth.audioGraph.audioGraphEnabled;
        std::array<std::array<float, 2>, singleRateRunFrames> slots;
        std::array<Sends, singleRateRunFrames> sendSlots;
        const int publishingSample = publishingBlock ? count - 1 : -1;
        for (int j = 0; j < count && isActive(); ++j)
        {
            renderHorizonSamples = count - j;
            audioGraphState.fill (0.0f);
            if (!steadyRuns || j == publishingSample)
            {
                renderSingleFrame (left[j], right[j], j == publishingSample);
                addSends (sends, j, audioGraphState);
                continue;
            }
            int limitFrames = std::min (count - j, singleRateRunFrames);
            if (publishingSample >= 0 && j + limitFrames > publishingSample)
                limitFrames = publishingSample - j;
            frame.sends.fill (0.0f);
            frame.lastFrame = false;
            const int frames = renderSteadyRun (slots.data(), 0, 1, limitFrames, graphOn ? sendSlots.data() : nullptr);
            if (graphOn)
                audioGraphState = sendSlots[static_cast<size_t> (frames - 1)];
            for (int k = 0; k < frames; ++k)
            {
                left[j + k] = sampleRender::addFlushed (left[j + k], slots[static_cast<size_t> (k)][0]);
                right[j + k] = sampleRender::addFlushed (right[j + k], slots[static_cast<size_t> (k)][1]);
                addSends (sends, j + k, graphOn ? sendSlots[static_cast<size_t> (k)] : audioGraphState);
            }
            j += frames - 1;
        }
    }

    renderHorizonSamples = 1;
}

void Voice::renderOversampledRun (
    float* left, float* right, int count, bool publishingBlock, std::array<float, sendCount>* sends) noexcept
{
    // No frame reads the output decimation, the anti-alias filters or the
    // buffers the run adds to, so the frames of a stretch of samples are
    // brought down after the stretch is rendered, in the same order and with
    // the same operations as after each sample. A stretch ends at a path
    // change (before the path's state is cleared), when the buffer is full
    // and at the end of the run.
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

    const int lastPublishingSample = publishingBlock ? count - 1 : -1;

    // On the engine's whole-block path the frames go to a buffer the engine
    // owns, so that the last stretch can wait there for the next voice's.
    PendingFrames ownFrames;
    PendingFrames& pending = decimationPairing != nullptr ? decimationPairing->freeFrames() : ownFrames;
    PendingStretch stretch;
    auto* slot = pending.frames.data();

    // The run's last frame in the stretch's buffer: a steady chunk that ends
    // there is the run's last, and may wait for its main filters.
    const auto markRunEnd = [&]() noexcept
    {
        const int samplesLeft = count - stretch.first;
        if (decimationPairing != nullptr)
            decimationPairing->setRunEnd (samplesLeft <= PendingFrames::capacity
                                              ? pending.frames.data() + samplesLeft * framesPerSample
                                              : nullptr);
    };
    markRunEnd();

    // Steady runs render frames of later samples ahead (within the pending
    // stretch, so that their slots follow on); this many of the next
    // sample's frames are already in their slots. With the source graph on
    // the runs' frames leave their sends in sendFrames, whose anti-alias
    // filters take them once the run is rendered (nothing in a frame reads
    // those filters); the samples the runs cover add theirs to the run's
    // sends then, and the last of them stays in lastCovered.
    const bool steadyRuns = steadyRunsEnabled;
    std::array<Sends, graphRunFrames> sendFrames;
    Sends lastCovered{};
    int framesAhead = 0;
    // The frames ahead came from a run on the half-band path (see steadilyDecimating below).
    bool aheadDecimating = false;
    for (int j = 0; j < count && isActive(); ++j)
    {
        // Samples whose frames a steady run rendered in full: the run's frames
        // moved nothing the per-sample verdicts read, so only the sends and
        // the stretch's count follow (the run stays inside the stretch). A run
        // on the half-band path also takes each covered sample's hold step,
        // from the flags the run's frames stand at; the run was kept short
        // enough that the hold stays above 0 and the path does not change.
        if (framesAhead >= framesPerSample)
        {
            const int covered = framesAhead / framesPerSample;
            if (aheadDecimating)
            {
                const bool rearm = decimation.modelEngineAudible || (filtersMayRearm && hasDrivenNonlinearFilter());
                for (int k = 0; k < covered; ++k)
                    decimation.holdSamples = rearm ? rearmedHold : decimation.holdSamples - 1;
                assert (decimation.holdSamples > 0);
            }
            if (graphOn)
                audioGraphState = lastCovered;
            else if (sends != nullptr)
                for (int k = 0; k < covered; ++k)
                    addSends (sends, j + k, audioGraphState);
            framesAhead -= covered * framesPerSample;
            slot += covered * framesPerSample;
            stretch.count += covered;
            j += covered - 1;
            if (stretch.count == PendingFrames::capacity && j + 1 < count)
            {
                stretch = finishPendingFrames (*this, pending, stretch, framesPerSample, left, right);
                slot = pending.frames.data();
                markRunEnd();
            }
            continue;
        }

        renderHorizonSamples = count - j;

        if (params.generation != verdictGeneration)
        {
            verdictGeneration = params.generation;
            filtersMayRearm = mayDriveNonlinearFilter();
        }

        // On the pick path with no hold and nothing to re-arm it (the usual
        // state) the hold stays 0 and the path stays as it is. A filter that
        // may be driven nonlinearly (filters 3 and 4 in use, whatever their
        // model) re-arms it only while it is: the runs of a settled sample
        // end with the sample where a frame turns that.
        const auto filtersRearm = [this, filtersMayRearm]() noexcept
        { return filtersMayRearm && hasDrivenNonlinearFilter(); };
        const bool settled = !decimation.modelEngineAudible && decimation.holdSamples == 0 &&
                             !decimation.decimating && !filtersRearm();
        // A modelled engine heard, or a driven nonlinear filter, on the
        // half-band path re-arms the hold to the same count every sample, so
        // the path stays as it is there too. The filter's verdict reads the
        // mixes' ramps, the live offsets and the filter settings: only the
        // run's first frame (a full one, which may take a control update)
        // can turn it, and the covered samples' hold steps read it after the
        // run's frames, as each of those samples would.
        // With the source graph on the path is the anti-alias one (an
        // unsettled sample leaves the half-band path for it).
        const bool steadilyDecimating =
            !graphOn && (decimation.modelEngineAudible || (filtersMayRearm && hasDrivenNonlinearFilter())) &&
            decimation.decimating && decimation.holdSamples == rearmedHold && rearmedHold > 1;
        if (!settled)
        {
            // The model-engine flag still describes the previous output sample here.
            const bool rearm = decimation.modelEngineAudible || (filtersMayRearm && hasDrivenNonlinearFilter());
            const int32_t hold = decimation.holdSamples;
            decimation.holdSamples = rearm ? rearmedHold : (hold > 0 ? hold - 1 : hold);

            const bool halfband = sampleRender::usesHalfbandPath (decimation.holdSamples, graphOn);
            if (halfband != decimation.decimating)
            {
                stretch = finishPendingFrames (*this, pending, stretch, framesPerSample, left, right);
                slot = pending.frames.data();
                markRunEnd();
                for (auto& filter : outputAntiAlias)
                    filter.clearState();
                decimation.decimators = {};
                decimation.decimating = halfband;
                stretch.startsWithChange = true;
            }
        }

        const bool lastSample = j == lastPublishingSample;
        if (steadyRuns && (settled || steadilyDecimating || framesAhead > 0))
        {
            // A run stays inside the stretch and the run of samples, and short
            // of the publishing frame. The samples it covers stay settled:
            // none of its frames moves the parameter generation, the
            // model-engine flag, the hold or the path. (An unsettled sample
            // only ever finishes the frames a run left.) On the half-band path
            // the run also stays short of the hold's end, so that an engine
            // falling silent in the run's first frame only counts the hold
            // down (the covered samples' step above) and keeps the path.
            int samplesLeft = std::min (count - j, PendingFrames::capacity - stretch.count);
            if (steadilyDecimating)
                samplesLeft = std::min (samplesLeft, rearmedHold - 1);
            if (graphOn)
                samplesLeft = std::min (samplesLeft, graphRunFrames / framesPerSample);
            int limitFrames = samplesLeft * framesPerSample;
            if (j + samplesLeft == count && lastPublishingSample >= 0)
                --limitFrames;
            if (!settled && !steadilyDecimating)
                limitFrames = lastSample ? framesPerSample - 1 : framesPerSample;
            aheadDecimating = steadilyDecimating;
            const int firstFrame = framesAhead;
            framesAhead = renderSteadySampleFrames (*this,
                                                    slot,
                                                    framesPerSample,
                                                    lastSample,
                                                    framesAhead,
                                                    limitFrames,
                                                    filtersRearm,
                                                    graphOn ? sendFrames.data() : nullptr);
            if (graphOn)
                filterRunSends (*this,
                                sendFrames.data(),
                                firstFrame,
                                framesPerSample + framesAhead,
                                framesPerSample,
                                sends,
                                j,
                                lastCovered);
        }
        else if (graphOn)
        {
            renderSampleFrames<true> (*this, slot, framesPerSample, lastSample);
        }
        else
        {
            renderSampleFrames<false> (*this, slot, framesPerSample, lastSample);
        }
        slot += framesPerSample;
        addSends (sends, j, audioGraphState);

        // A full stretch at the run's end is left to the run's last finish
        // (which may pair it); nothing happens in between.
        if (++stretch.count == PendingFrames::capacity && j + 1 < count)
        {
            stretch = finishPendingFrames (*this, pending, stretch, framesPerSample, left, right);
            slot = pending.frames.data();
            markRunEnd();
        }
    }

    if (decimationPairing != nullptr)
        decimationPairing->setRunEnd (nullptr);
    if (!deferLastStretch (*this, pending, stretch, framesPerSample, left, right))
    {
        // The stretch is decimated now: a chunk of it that waits runs first.
        if (decimationPairing != nullptr)
            decimationPairing->finishChunkOf (*this);
        finishPendingFrames (*this, pending, stretch, framesPerSample, left, right);
    }
}

} // namespace velmor
