#pragma once

#include "engine/sources/FloatFlush.h"
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/voice/VoiceRecords.h"

#include <array>
#include <cstdint>

namespace velmor::sampleRender
{

/** How long the half-band path stays on after its last reason went away. */
static constexpr double decimationHoldSeconds = 0.03;

/** Filter 1/2 models that run a driven nonlinearity: 4, and 7 and above. */
static constexpr int stateVariableModel = 4;
static constexpr int firstCircuitModel = 7;
static constexpr int bypassMode = 3;
static constexpr float audibleMixThreshold = 1.0e-8f;
static constexpr float offsetFloor = 1.0e-8f;

/** The sum, with a zero, denormal, infinite or NaN result stored as 0. */
inline float addFlushed (float accumulator, float value) noexcept
{
    return flushFloat (accumulator + value);
}

/** The hold after a re-arm: trunc(engine rate x 30 ms) output samples. */
int32_t rearmedHoldSamples (double engineRate) noexcept;

/** The next hold: re-armed when asked, else a positive hold counts down by one. */
inline int32_t nextDecimationHold (int32_t holdSamples, bool rearm, double engineRate) noexcept
{
    if (rearm)
        return rearmedHoldSamples (engineRate);
    return holdSamples > 0 ? holdSamples - 1 : holdSamples;
}

/** The model is 4 or at least 7 and the filter is not bypassed: its mix decides. */
inline bool isNonlinearFilterSetting (int effectiveModel, int mode) noexcept
{
    const bool nonlinearModel = effectiveModel == stateVariableModel || effectiveModel >= firstCircuitModel;
    return nonlinearModel && mode != bypassMode;
}

/** A filter needs the extra bandwidth: its model is 4 or at least 7, it is
    not bypassed, and its mix is audible (above 1e-8). */
inline bool isDrivenNonlinearFilter (int effectiveModel, int mode, float mix) noexcept
{
    return isNonlinearFilterSetting (effectiveModel, mode) && mix > audibleMixThreshold;
}

/** The half-band path runs while the hold is positive and the source graph is off. */
inline bool usesHalfbandPath (int32_t holdSamples, bool audioGraphEnabled) noexcept
{
    return holdSamples > 0 && !audioGraphEnabled;
}

/** Brings factor (2 or 4) frames of one side down to one output sample
    through the side's two half-band stages; the stages run in double precision. */
float decimateFrames (HalfbandOversampler2x& stage1,
                      HalfbandOversampler2x& stage2,
                      const std::array<float, 4>& frames,
                      int factor) noexcept;

/** The last of count (0..4) frames through the anti-alias filter, every frame
    in turn exactly as process() takes it; 0 when count is 0. */
float antiAliasFrames (AntiAliasFilter& filter, const std::array<float, 4>& frames, int count) noexcept;

/** antiAliasFrames for the left and right filters at once: {left, right}. */
std::array<float, 2> antiAliasFramePair (std::array<AntiAliasFilter, 2>& filters,
                                         const std::array<float, 4>& left,
                                         const std::array<float, 4>& right,
                                         int count) noexcept;

/** antiAliasFramePair over a run of output samples of framesPerSample
    (1..4) frames each: frame f of sample i is frames[i x framesPerSample + f]
    as (left, right); every frame goes through the filters in turn and the
    last filtered frame pair of each sample into out[i]. */
void antiAliasSampleRun (std::array<AntiAliasFilter, 2>& filters,
                         const std::array<float, 2>* frames,
                         int samples,
                         int framesPerSample,
                         std::array<float, 2>* out) noexcept;

/** antiAliasSampleRun in the baseline instruction set alone, whatever the
    processor offers: the same outputs and states bit for bit. */
void antiAliasSampleRunPortable (std::array<AntiAliasFilter, 2>& filters,
                                 const std::array<float, 2>* frames,
                                 int samples,
                                 int framesPerSample,
                                 std::array<float, 2>* out) noexcept;

/** antiAliasSampleRun for two voices' runs of the same length and frames
    per sample at once (their filters, frames and outputs apart): each
    voice's outputs and filter states are bit for bit the ones its own
    antiAliasSampleRun leaves. Where the processor has AVX2 both voices share
    256-bit registers, so their filter chains run side by side at half the
    instructions; elsewhere each voice runs alone in turn. */
void antiAliasSampleRunPair (std::array<AntiAliasFilter, 2>& filtersA,
                             const std::array<float, 2>* framesA,
                             std::array<float, 2>* outA,
                             std::array<AntiAliasFilter, 2>& filtersB,
                             const std::array<float, 2>* framesB,
                             std::array<float, 2>* outB,
                             int samples,
                             int framesPerSample) noexcept;

/** antiAliasSampleRunPair in the baseline instruction set alone: each voice's run in turn. */
void antiAliasSampleRunPairPortable (std::array<AntiAliasFilter, 2>& filtersA,
                                     const std::array<float, 2>* framesA,
                                     std::array<float, 2>* outA,
                                     std::array<AntiAliasFilter, 2>& filtersB,
                                     const std::array<float, 2>* framesB,
                                     std::array<float, 2>* outB,
                                     int samples,
                                     int framesPerSample) noexcept;

/** The change-over of an output pair: after a path switch with earlier
    output, the offset starts at (last output - new output); a non-zero
    offset (NaN included) is added and decays by the change-over decay, and
    falls to 0 below 1e-8 or when it is not finite after the decay. */
void applyChangeOver (OutputDecimation& decimation, std::array<float, 2>& output, bool pathChanged) noexcept;

} // namespace velmor::sampleRender
