#include "engine/sources/SamplePlayer.h"

#include "engine/sources/SampleReadLanes.h"
#include "engine/sources/SampleResonatorRuns.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/ZoneInstrumentPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{
/** The gain every plain mode and the zone instrument end in: the Lumen
    level when the unit plays the sample as a Lumen source and a level is
    set, the sample's own gain when asked. */
float outputGain (const SamplePlayerControls& c, const SamplePlaybackData& data) noexcept
{
    float g = 1.0f;
    if (c.lumenActive && c.levelSet())
        g *= static_cast<float> (c.levelGain);
    if (c.applySampleGain)
        g *= data.gain;
    return g;
}

/** Modes 0, 1 and 3: the play head from the start position to the end,
    looping back to the start position in mode 3. */
void renderPlainSample (SamplePlayerState& state,
                        const SamplePlaybackData& data,
                        double step,
                        double start,
                        float& left,
                        float& right) noexcept
{
    const int n = data.sampleCount();
    if (state.position < 0.0)
        state.position = start;
    if (!(state.position < n))
        return;

    left = readSampleFrame (data, 0, state.position, 0);
    right = readSampleFrame (data, 1, state.position, 0);
    state.position += step;

    if (data.settings.sampleMode == loopSampleMode && state.position >= n)
        state.position = start + std::fmod (state.position - n, std::max (n - start, 1.0));
}

/** The resonator and the mid/side split that every mode ends in. */
float finishPair (SamplePlayerState& state, float left, float right, double frequencyHz, double renderRate) noexcept
{
    state.resonator.process (left, right, frequencyHz, renderRate);
    state.sideOutput = 0.5f * (left - right);
    return 0.5f * (left + right);
}

} // namespace

float renderSamplePlayer (SamplePlayerState& state,
                          const SamplePlaybackData& data,
                          double frequencyHz,
                          double renderRate,
                          float startPosition,
                          float velocity,
                          int note,
                          SamplePhaseLock phaseLock,
                          double phaseOffsetCycles,
                          bool startFromPosition,
                          bool captureHeads) noexcept
{
    if (data.isZoneInstrument())
    {
        float mid = renderZoneInstrument (state,
                                          data,
                                          frequencyHz,
                                          renderRate,
                                          startPosition,
                                          velocity,
                                          note,
                                          phaseOffsetCycles,
                                          startFromPosition,
                                          captureHeads);
        const float g = outputGain (state.controls, data);
        mid *= g;
        state.sideOutput *= g;

        if (state.resonator.mix <= 0.0f)
            return mid;
        return finishPair (state, mid + state.sideOutput, mid - state.sideOutput, frequencyHz, renderRate);
    }

    // An empty sample, or a pitch the rates cannot turn into a step, is silent.
    const int n = data.sampleCount();
    const double step = frequencyHz * data.sampleRate / (renderRate * data.rootFrequency);
    if (n < 1 || !std::isfinite (step))
    {
        state.sideOutput = 0.0f;
        return 0.0f;
    }

    const float where = std::isfinite (startPosition) ? std::clamp (startPosition, 0.0f, 1.0f) : 0.0f;
    float left = 0.0f;
    float right = 0.0f;

    if (data.settings.sampleMode == grainClockSampleMode)
    {
        const GrainClockCall call{ frequencyHz, renderRate, step, where, note, phaseLock };
        renderLumenGrainClock (state, data, call, left, right);
    }
    else
    {
        renderPlainSample (state, data, step, (n - 1) * static_cast<double> (where), left, right);
        const float g = outputGain (state.controls, data);
        left *= g;
        right *= g;
    }

    return finishPair (state, left, right, frequencyHz, renderRate);
}

namespace
{
/** The frames a plain run reads at a time: their heads live on the stack. */
constexpr int plainChunkFrames = 64;

/** A started plain head with a step of 0 or more, over at most frames
    frames while it stays inside the sample: each frame's point into heads
    (the chain of steps, a loop wrapping back to its start), the count
    returned. A step of 0 or more never lowers the head, so four steps whose
    last stays inside the sample wrap nowhere: those go four at a time. */
int plainHeads (double& position,
                double step,
                double length,
                bool loops,
                double start,
                double loopSpan,
                double* heads,
                int frames) noexcept
{
    int count = 0;
    while (count < frames && position < length)
    {
        count = readlanes::stepHeadsBelow (position, step, length, heads, count, frames);
        if (count == frames)
            break;
        heads[count++] = position;
        position += step;
        if (loops && position >= length)
            position = start + std::fmod (position - length, loopSpan);
    }
    return count;
}

/** The plain frames of a started head with a step of 0 or more, from k
    while it stays inside the sample: their reads scaled by g into left (and
    right, unless mono); the frame it stops at returned. */
template <bool mono>
int renderPlainFrames (const readlanes::SampleRows& rows,
                       double& position,
                       double step,
                       bool loops,
                       double start,
                       double loopSpan,
                       float g,
                       float* left,
                       float* right,
                       int k,
                       int frames) noexcept
{
    const auto length = static_cast<double> (rows.length);
    std::array<double, plainChunkFrames> heads;
    while (k < frames && position < length)
    {
        const int count = plainHeads (
            position, step, length, loops, start, loopSpan, heads.data(), std::min (frames - k, plainChunkFrames));
        readlanes::writeScaledReads<mono> (rows, heads.data(), count, g, left + k, mono ? nullptr : right + k);
        k += count;
    }
    return k;
}
} // namespace

namespace
{
/** renderPlainSample and its gain for rows that are the same: the left
    row's samples, each as both channels. */
void renderMonoPlainRun (SamplePlayerState& state,
                         const SamplePlaybackData& data,
                         double step,
                         double start,
                         float* out,
                         int frames) noexcept
{
    const auto& row = data.channels[0];
    const int n = data.sampleCount();
    const auto length = static_cast<double> (n);
    const float g = outputGain (state.controls, data);
    const bool loops = data.settings.sampleMode == loopSampleMode;
    const double loopSpan = std::max (n - start, 1.0);
    double position = state.position;
    const float* samples = row.data();

    int k = 0;
    // With the head started and a step of 0 or more it never falls below 0
    // (a wrap lands at or past a start of at least 0): the frames before
    // the end need neither test.
    if (position >= 0.0 && step >= 0.0 && start >= 0.0)
        k = renderPlainFrames<true> (
            { samples, samples, n, n - 1 }, position, step, loops, start, loopSpan, g, out, nullptr, k, frames);

    for (; k < frames; ++k)
    {
        if (position < 0.0)
            position = start;
        float x = 0.0f;
        if (position < n)
        {
            // readSampleFrame of a row of n samples.
            if (position >= 0.0)
            {
                const int i = static_cast<int> (position);
                const float a = row[static_cast<size_t> (i)];
                const float b = row[static_cast<size_t> (std::min (i + 1, n - 1))];
                x = a + (b - a) * static_cast<float> (position - i);
            }
            position += step;
            if (loops && position >= length)
                position = start + std::fmod (position - length, loopSpan);
        }
        out[k] = x * g;
    }
    state.position = position;
}
} // namespace

namespace
{
/** renderSamplePlayer frame by frame into mid (and its side output into
    side, when given): the path for what the runs do not take. */
void renderFrameByFrame (SamplePlayerState& state,
                         const SamplePlaybackData& data,
                         const SamplePlayerRunInputs& inputs,
                         float* mid,
                         float* side,
                         int frames) noexcept
{
    const double frequencyHz = inputs.frequencyHz;
    const double renderRate = inputs.renderRate;
    const float startPosition = inputs.startPosition;
    const float velocity = inputs.velocity;
    const int note = inputs.note;
    const SamplePhaseLock phaseLock = inputs.phaseLock;
    const double phaseOffsetCycles = inputs.phaseOffsetCycles;
    const bool startFromPosition = inputs.startFromPosition;
    for (int k = 0; k < frames; ++k)
    {
        mid[k] = renderSamplePlayer (state,
                                     data,
                                     frequencyHz,
                                     renderRate,
                                     startPosition,
                                     velocity,
                                     note,
                                     phaseLock,
                                     phaseOffsetCycles,
                                     startFromPosition,
                                     false);
        if (side != nullptr)
            side[k] = state.sideOutput;
    }
}

/** The head's step through the sample at the inputs' pitch. */
double stepOf (const SamplePlaybackData& data, const SamplePlayerRunInputs& inputs) noexcept
{
    return inputs.frequencyHz * data.sampleRate / (inputs.renderRate * data.rootFrequency);
}

/** The start position in [0, 1]; 0 for one that is not finite. */
float whereOf (float startPosition) noexcept
{
    return std::isfinite (startPosition) ? std::clamp (startPosition, 0.0f, 1.0f) : 0.0f;
}

/** An empty sample, or a pitch the rates cannot turn into a step, is
    silent: true once the run's silence is written (side when given). */
bool silencedRun (SamplePlayerState& state, int n, double step, float* mid, float* side, int frames) noexcept
{
    if (n >= 1 && std::isfinite (step))
        return false;
    state.sideOutput = 0.0f;
    std::fill_n (mid, frames, 0.0f);
    if (side != nullptr)
        std::fill_n (side, frames, 0.0f);
    return true;
}

/** renderSamplePlayerRun's mono form. */
void renderMonoRun (SamplePlayerState& state,
                    const SamplePlaybackData& data,
                    const SamplePlayerRunInputs& inputs,
                    float* mid,
                    int frames) noexcept
{
    if (frames <= 0)
        return;

    const bool plain = !data.isZoneInstrument() && data.settings.sampleMode != grainClockSampleMode;
    if (!data.identicalChannels || !(plain || data.isZoneInstrument()))
    {
        renderFrameByFrame (state, data, inputs, mid, nullptr, frames);
        return;
    }

    float side = 0.0f;
    if (data.isZoneInstrument())
    {
        renderZoneRun (state, data, inputs, mid, nullptr, frames);
        const float g = outputGain (state.controls, data);
        for (int k = 0; k < frames; ++k)
            mid[k] *= g;
        side = state.sideOutput * g;
        state.sideOutput = side;
        if (state.resonator.mix <= 0.0f)
            return;

        // The bank takes mid + side and mid - side: the same value but for
        // the sign of a zero mid, which the bank reads as 0 either way and
        // answers the same on both channels (see processMonoRun).
        for (int k = 0; k < frames; ++k)
            mid[k] += side;
    }
    else
    {
        const int n = data.sampleCount();
        const double step = stepOf (data, inputs);
        if (silencedRun (state, n, step, mid, nullptr, frames))
            return;
        const double start = (n - 1) * static_cast<double> (whereOf (inputs.startPosition));
        renderMonoPlainRun (state, data, step, start, mid, frames);
    }

    // finishPair on equal channels: the mid is the value itself, the side +0.
    state.resonator.processMonoRun (mid, frames, inputs.frequencyHz, inputs.renderRate);
    const float last = mid[frames - 1];
    state.sideOutput = 0.5f * (last - last);
    for (int k = 0; k < frames; ++k)
        mid[k] = 0.5f * (mid[k] + mid[k]);
}

/** renderPlainSample and its gain on rows of equal length: the left
    channel into left, the right into right. */
void renderStereoPlainRun (SamplePlayerState& state,
                           const SamplePlaybackData& data,
                           double step,
                           double start,
                           float* left,
                           float* right,
                           int frames) noexcept
{
    const int n = data.sampleCount();
    const auto length = static_cast<double> (n);
    const float g = outputGain (state.controls, data);
    const bool loops = data.settings.sampleMode == loopSampleMode;
    const double loopSpan = std::max (n - start, 1.0);
    const float* rowL = data.channels[0].data();
    const float* rowR = data.channels[1].data();
    double position = state.position;

    int k = 0;
    // As in the mono run: a started head with a step of 0 or more never
    // falls below 0, so the frames before the end need neither test.
    if (position >= 0.0 && step >= 0.0 && start >= 0.0)
        k = renderPlainFrames<false> (
            { rowL, rowR, n, n - 1 }, position, step, loops, start, loopSpan, g, left, right, k, frames);

    for (; k < frames; ++k)
    {
        if (position < 0.0)
            position = start;
        float l = 0.0f;
        float r = 0.0f;
        if (position < n)
        {
            l = readSampleFrame (data, 0, position, 0);
            r = readSampleFrame (data, 1, position, 0);
            position += step;
            if (loops && position >= length)
                position = start + std::fmod (position - length, loopSpan);
        }
        left[k] = l * g;
        right[k] = r * g;
    }
    state.position = position;
}

/** finishPair over a run of pairs held in place in (mid, side): the
    resonator, then each pair's mid and side. */
void finishPairs (
    SamplePlayerState& state, float* mid, float* side, int frames, double frequencyHz, double renderRate) noexcept
{
    processStereoResonatorRun (state.resonator, mid, side, frames, frequencyHz, renderRate);
    for (int k = 0; k < frames; ++k)
    {
        const float left = mid[k];
        const float right = side[k];
        side[k] = 0.5f * (left - right);
        mid[k] = 0.5f * (left + right);
    }
    state.sideOutput = side[frames - 1];
}

/** renderSamplePlayerRun with a side signal. */
void renderRunWithSide (SamplePlayerState& state,
                        const SamplePlaybackData& data,
                        const SamplePlayerRunInputs& inputs,
                        float* mid,
                        float* side,
                        int frames) noexcept
{
    if (frames <= 0)
        return;

    const bool zone = data.isZoneInstrument();
    const int n = data.sampleCount();
    if (!zone && data.settings.sampleMode == grainClockSampleMode)
    {
        // renderSamplePlayer's grain clock.
        const double step = stepOf (data, inputs);
        if (silencedRun (state, n, step, mid, side, frames))
            return;
        const GrainClockCall call{ inputs.frequencyHz, inputs.renderRate, step, whereOf (inputs.startPosition),
                                   inputs.note,        inputs.phaseLock };
        renderLumenGrainClockRun (state, data, call, mid, side, frames);
        finishPairs (state, mid, side, frames, inputs.frequencyHz, inputs.renderRate);
        return;
    }
    const bool plainRun =
        !zone && data.settings.sampleMode != grainClockSampleMode && data.channels[1].size() == static_cast<size_t> (n);
    if (!zone && !plainRun)
    {
        renderFrameByFrame (state, data, inputs, mid, side, frames);
        return;
    }

    if (zone)
    {
        renderZoneRun (state, data, inputs, mid, side, frames);
        const float g = outputGain (state.controls, data);
        for (int k = 0; k < frames; ++k)
        {
            mid[k] *= g;
            side[k] *= g;
        }
        state.sideOutput = side[frames - 1];
        if (state.resonator.mix <= 0.0f)
            return;

        // finishPair on (mid + side, mid - side), the pairs held in place.
        for (int k = 0; k < frames; ++k)
        {
            const float m = mid[k];
            const float d = side[k];
            mid[k] = m + d;
            side[k] = m - d;
        }
        finishPairs (state, mid, side, frames, inputs.frequencyHz, inputs.renderRate);
        return;
    }

    const double step = stepOf (data, inputs);
    if (silencedRun (state, n, step, mid, side, frames))
        return;
    renderStereoPlainRun (
        state, data, step, (n - 1) * static_cast<double> (whereOf (inputs.startPosition)), mid, side, frames);
    finishPairs (state, mid, side, frames, inputs.frequencyHz, inputs.renderRate);
}
} // namespace

void renderSamplePlayerRun (SamplePlayerState& state,
                            const SamplePlaybackData& data,
                            const SamplePlayerRunInputs& inputs,
                            float* mid,
                            float* side,
                            int frames) noexcept
{
    if (side == nullptr)
        renderMonoRun (state, data, inputs, mid, frames);
    else
        renderRunWithSide (state, data, inputs, mid, side, frames);
}

} // namespace velmor
