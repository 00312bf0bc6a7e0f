#include "engine/filters/ChainedCleanTwinLanes.h"
#include "engine/filters/FastTanh.h"
#include "engine/filters/FastTanhRuns.h"
#include "engine/filters/FilterUnit.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/filters/ResponseStageRuns.h"
#include "engine/filters/SectionLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <limits>

// Per-sample processing of the filter channel: input conditioning, the drive
// shaper, one processing path and the dry mix with the change-over offset.

namespace velmor
{
namespace
{

using filterSampleSteps::minimumDrive;
constexpr float maximumLoopDrive = 16.0f;
constexpr float ladderFeedback = 3.85f;
constexpr float otaFeedback = 1.85f;
constexpr int ladderRedesignInterval = 15;              // countdown value: a redesign every 16th sample
constexpr double ladderOutputGain = 1.2589254117941673; // +2 dB
constexpr float otaStageGain = 1.15f;
constexpr float formantOutputGain = 1.35f;
constexpr double minimumCombLineCutoffHz = 20.0;
constexpr double maximumCombLineDelay = CombLine::size - 1;
constexpr int combLineMask = CombLine::size - 1;

/** True for a normal float: neither zero, subnormal, infinite nor NaN (what flushFloat keeps and is not 0). */
bool isNormal (float x) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    const uint32_t exponent = std::bit_cast<uint32_t> (x) & exponentMask;
    return exponent != 0u && exponent != exponentMask;
}

bool isBandResponse (int response) noexcept
{
    return response == 6 || response == 7 || response == 8;
}

/** fastTanh on each input, four at a time, into `output`; gives how many it
    took (a multiple of four). */
int tanhInFours (const float* input, float* output, int frames) noexcept
{
    int i = 0;
    for (; i + 4 <= frames; i += 4)
        fastTanhQuad (input + i, output + i);
    return i;
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** flushFloat on each value, eight at a time in AVX lanes; a multiple of
    eight. A value whose magnitude lies from the smallest normal float to the
    largest stays; zeros, subnormals, infinities and NaN become +0. */
[[gnu::target ("avx")]] int flushInEights (float* values, int frames) noexcept
{
    const __m256 magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 smallestNormal = _mm256_set1_ps (std::numeric_limits<float>::min());
    const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    int i = 0;
    for (; i + 8 <= frames; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (values + i);
        const __m256 magnitude = _mm256_and_ps (v, magnitudeMask);
        const __m256 kept = _mm256_and_ps (_mm256_cmp_ps (magnitude, smallestNormal, _CMP_GE_OQ),
                                           _mm256_cmp_ps (magnitude, largest, _CMP_LE_OQ));
        _mm256_storeu_ps (values + i, _mm256_and_ps (v, kept));
    }
    return i;
}
#endif

float combOutputByResponse (int response, float delayed, float e) noexcept
{
    switch (response)
    {
        case 0:
            return delayed;
        case 1:
            return e - delayed;
        case 2:
        case 7:
            return (delayed + e) * 0.5f;
        case 8:
            return (e - delayed) * 0.5f;
        default:
            return e;
    }
}

} // namespace

inline float FilterUnit::processLadder (float e) noexcept
{
    const float g = onePoleCoefficient;
    auto& s = ladderStates;
    auto& t = ladderSaturations;

    // Advances one saturating stage; a flushed state also drops its cached saturation.
    // Only a state that is not a normal float can flush; of those a zero (of
    // either sign) stays as it is, with the saturation fastTanh gives it: itself.
    const auto stage = [] (float& state, float& saturation, float drive) noexcept
    {
        state += drive;
        if (isNormal (state))
            saturation = fastTanh (state);
        else if (state == 0.0f)
            saturation = state;
        else
        {
            state = 0.0f;
            saturation = 0.0f;
        }
    };

    // The loop input's saturation and the last stage's (from its old state) do not
    // depend on each other: one paired evaluation gives both.
    const auto [loopInput, lastSaturation] = fastTanhPair (e - ladderFeedback * resonance * s[3], s[3]);
    stage (s[0], t[0], g * (loopInput - t[0]));
    stage (s[1], t[1], g * (t[0] - t[1]));
    stage (s[2], t[2], g * (t[1] - t[2]));
    s[3] = flushFloat (s[3] + g * (t[2] - lastSaturation));

    switch (response)
    {
        case 0:
            return secondStage ? s[3] : s[1];
        case 1:
            return e - s[3];
        case 2:
            return s[1] - s[3];
        default:
            return e;
    }
}

float FilterUnit::processSample (float input, float drive, int driveStyle) noexcept
{
    // The two common configurations go straight to their own paths: the plain
    // ladder (the engine's default filter) and the clean model's post filters
    // (the default sound's). A suspended channel takes the general path, which
    // resets it first.
    markChanged();
    if (!suspended)
    {
        if (diffuserEnabled | spectrumCascadeEnabled)
        {
            // Asked first, as a network rules out every path below. The
            // general path's steps with a network on, in the same order: a
            // model that stops under a settled bypass hands the input on, a
            // channel with a network never rests on silence, and the network
            // takes the undriven input.
            const float x = flushFloat (input);
            if ((model == 4 || model >= 7) && dryTarget == 1.0f && dryCurrent == 1.0f && changeOverOffset == 0.0f &&
                !changeOverPending)
            {
                lastOutput = x;
                hasOutput = true;
                return x;
            }
            return finishSample (x, diffuserEnabled ? processDiffuser (x) : processSpectrumCascade (x));
        }
        if (model == 1 && !(ladderCircuitEnabled | diffuserEnabled | spectrumCascadeEnabled))
            return processPlainLadderSample (flushFloat (input), drive, driveStyle);
        if (runsCleanPostFilters())
            return processCleanPostFilterSample (flushFloat (input), drive, driveStyle);
        if (runsKernel())
            return processKernelSample (flushFloat (input), drive);
        if (const FilterRecordPath path = recordPath(); path != FilterRecordPath::none)
        {
            // The general path's steps for a solved circuit or a response
            // stage, in the same order, without asking again which path the
            // settings choose: no network, kernel or nonlinear high-pass runs.
            const float x = flushFloat (input);
            if (path == FilterRecordPath::circuitModel && dryTarget == 1.0f && dryCurrent == 1.0f &&
                changeOverOffset == 0.0f && !changeOverPending)
            {
                lastOutput = x;
                hasOutput = true;
                return x;
            }
            if (x == 0.0f && restsOnSilence())
            {
                lastOutput = 0.0f;
                hasOutput = true;
                return 0.0f;
            }
            float y = 0.0f;
            if (path == FilterRecordPath::voltageLadder)
            {
                y = voltageLadder.process (x, drive); // it applies its drive itself
            }
            else
            {
                const float e = shapeDrive (x, drive, driveStyle);
                if (path == FilterRecordPath::circuitModel)
                    y = model == 4 && response >= 5 && response <= 8 ? e
                                                                     : static_cast<float> (circuitModel.process (e));
                else
                    processModelZeroStage (e, y);
            }
            return finishSample (x, y);
        }
    }
    return processGeneralSample (input, drive, driveStyle);
}

float FilterUnit::processGeneralSample (float input, float drive, int driveStyle) noexcept
{
    if (suspended)
    {
        reset();
        suspended = false;
    }

    const float x = flushFloat (input);

    // Reset, a suspended channel takes whichever path its settings choose.
    if (model == 1 && !ladderCircuitEnabled && !diffuserEnabled && !spectrumCascadeEnabled)
        return processPlainLadderSample (x, drive, driveStyle);
    if (runsCleanPostFilters())
        return processCleanPostFilterSample (x, drive, driveStyle);

    // Models that stop under a settled bypass: hand the input straight on.
    if ((model == 4 || model >= 7) && dryTarget == 1.0f && dryCurrent == 1.0f && changeOverOffset == 0.0f &&
        !changeOverPending)
    {
        lastOutput = x;
        hasOutput = true;
        return x;
    }

    // A silent channel at rest stays at rest: every path below would return 0
    // and leave its states alone.
    if (x == 0.0f && restsOnSilence())
    {
        lastOutput = 0.0f;
        hasOutput = true;
        return 0.0f;
    }

    // The two networks replace the model and take the undriven input, so the
    // drive shaper runs only for the model (it keeps no state but its cache
    // of the drive's square root).
    float y;
    if (diffuserEnabled)
        y = processDiffuser (x);
    else if (spectrumCascadeEnabled)
        y = processSpectrumCascade (x);
    else
        y = processModel (x, applyDrive (x, input, drive, driveStyle), drive);

    return finishSample (x, y);
}

float FilterUnit::processPlainLadderSample (float x, float drive, int driveStyle) noexcept
{
    // The same steps as the general path, without the checks that cannot hold for this model.
    if (x == 0.0f && restsOnSilence())
    {
        lastOutput = 0.0f;
        hasOutput = true;
        return 0.0f;
    }
    return finishSample (x, processLadder (shapeDrive (x, drive, driveStyle)));
}

float FilterUnit::processKernelSample (float x, float drive) noexcept
{
    // The same steps as the general path; the channel's own drive shaper does
    // not run, as the kernels shape their input themselves.
    if (x == 0.0f && restsOnSilence())
    {
        lastOutput = 0.0f;
        hasOutput = true;
        return 0.0f;
    }
    // Its callers have found that the kernel runs on the response (runsKernel),
    // so the row's sample step is called without asking again.
    const FilterKernelSample sample{ .input = x,
                                     .drive = drive,
                                     .balance = extraAmount,
                                     .vowelPosition = vectorVowelPosition,
                                     .vowelStructure = vectorVowelStructure,
                                     .resonance = resonance };
    return finishSample (x, filterKernelRows[static_cast<std::size_t> (kernel)].process (kernels, sample));
}

void FilterUnit::runKernelFrames (const float* input, float* output, int frames, float drive) noexcept
{
    if (frames <= 0)
        return;
    // Each sample counts one write. No input is 0, so the rest check never
    // holds; the kernel's states and the dry mix's do not read each other, so
    // the kernel runs all the frames before the dry mix takes them.
    changeCount += static_cast<uint64_t> (frames);
    const FilterKernelSample settings{ .input = 0.0f,
                                       .drive = drive,
                                       .balance = extraAmount,
                                       .vowelPosition = vectorVowelPosition,
                                       .vowelStructure = vectorVowelStructure,
                                       .resonance = resonance };
    filterKernelRows[static_cast<std::size_t> (kernel)].run (kernels, settings, input, output, frames);
    finishFrames (input, output, frames);
}

void FilterUnit::runPathFrames (const float* input, float* output, int frames, float drive, int driveStyle) noexcept
{
    if (runsKernel())
    {
        runKernelFrames (input, output, frames, drive);
        return;
    }
    // processSample takes the record path for every frame of a channel that
    // is not suspended (the plain ladder and the post filters have no record
    // path); a suspended one resets on its first frame.
    if (const FilterRecordPath path = recordPath(); !suspended && path != FilterRecordPath::none)
    {
        runRecordFrames (path, input, output, frames, drive, driveStyle);
        return;
    }
    for (int i = 0; i < frames; ++i)
        output[i] = processSample (input[i], drive, driveStyle);
}

void FilterUnit::runRecordFrames (
    FilterRecordPath path, const float* input, float* output, int frames, float drive, int driveStyle) noexcept
{
    if (frames <= 0)
        return;
    // processSample's record path on each frame: one write counted, the
    // input (normal, so flushed as it is and never 0 for the rest check),
    // the path's record, then the dry mix, which the records do not read.
    if (path == FilterRecordPath::circuitModel)
    {
        if (dryTarget == 1.0f && dryCurrent == 1.0f && changeOverOffset == 0.0f && !changeOverPending)
        {
            // A solved circuit under a settled bypass hands every input on.
            changeCount += static_cast<uint64_t> (frames);
            std::copy (input, input + frames, output);
            lastOutput = input[frames - 1];
            hasOutput = true;
            return;
        }
        // A dry mix on its way may reach that bypass on any frame, where the
        // circuit stops: only a settled fully wet mix keeps it running.
        if (!(std::bit_cast<uint32_t> (dryCurrent) == 0u && std::bit_cast<uint32_t> (dryTarget) == 0u &&
              std::bit_cast<uint32_t> (changeOverOffset) == 0u && !changeOverPending && std::isfinite (mixSmoothing)))
        {
            for (int i = 0; i < frames; ++i)
                output[i] = processSample (input[i], drive, driveStyle);
            return;
        }
    }
    changeCount += static_cast<uint64_t> (frames);
    // A response stage runs from the shaped inputs of a chunk of frames
    // into `output`, so that its run never overwrites its own inputs and
    // checks them once a run (see floatRunsApart).
    const auto runStage = [&](auto& stage, auto stageRun) noexcept __attribute__ ((always_inline))
    {
        constexpr int chunkFrames = 64;
        std::array<float, chunkFrames> shaped;
        for (int done = 0; done < frames; done += chunkFrames)
        {
            const int count = std::min (chunkFrames, frames - done);
            shapeFrames (input + done, shaped.data(), count, drive, driveStyle);
            stageRun (stage, shaped.data(), output + done, count);
        }
    };
    switch (path)
    {
        case FilterRecordPath::voltageLadder:
            for (int i = 0; i < frames; ++i)
                output[i] = voltageLadder.process (input[i], drive); // it applies its drive itself
            break;
        case FilterRecordPath::circuitModel:
            // Model 4 hands the driven input on for responses 5 to 8.
            shapeFrames (input, output, frames, drive, driveStyle);
            if (!(model == 4 && response >= 5 && response <= 8))
                circuitModel.processFrames (output, output, frames);
            break;
        case FilterRecordPath::steepKernel:
            runStage (steepKernel, runSteepKernel);
            break;
        case FilterRecordPath::tabledStage:
            runStage (tabledStage, runTabledStage);
            break;
        case FilterRecordPath::responseBiquad:
            runStage (responseBiquad, runResponseBiquad);
            break;
        case FilterRecordPath::responseCascade:
            runStage (responseCascade, runResponseCascade);
            break;
        case FilterRecordPath::none:
            break;
    }
    finishFrames (input, output, frames);
}

void FilterUnit::shapeFrames (const float* from, float* into, int count, float drive, int driveStyle) noexcept
{
    // The default shaper (tanh at unity drive, see shapeDrive) takes eight
    // or four inputs at a time.
    int i = 0;
    if (std::bit_cast<uint32_t> (drive) == filterSampleSteps::unityBits && driveStyle == 2)
    {
        i = fastTanhInEights (from, into, count);
        i += tanhInFours (from + i, into + i, count - i);
    }
    for (; i < count; ++i)
        into[i] = shapeDrive (from[i], drive, driveStyle);
}

void FilterUnit::finishFrames (const float* input, float* output, int frames) noexcept
{
    using filterSampleSteps::unityBits;
    if (frames <= 0)
        return;
    // Settled fully wet or fully dry (the target equal to the mix, bit for
    // bit, with a finite smoothing, no change-over): each frame's smoothing
    // step gives the mix back and finishSample hands on the flushed output
    // or the input.
    const uint32_t dryBits = std::bit_cast<uint32_t> (dryCurrent);
    if (!changeOverPending && std::bit_cast<uint32_t> (changeOverOffset) == 0u &&
        std::bit_cast<uint32_t> (dryTarget) == dryBits && (dryBits == 0u || dryBits == unityBits) &&
        std::isfinite (mixSmoothing))
    {
        if (dryBits == 0u)
        {
            int i = 0;
#if VELMOR_HAS_SECTION_VEX_CLONE
            if (sectionVexFormAvailable)
                i = flushInEights (output, frames);
#endif
            for (; i < frames; ++i)
                output[i] = flushFloat (output[i]);
        }
        else
            std::copy (input, input + frames, output);
        lastOutput = output[frames - 1];
        hasOutput = true;
        return;
    }
    for (int i = 0; i < frames; ++i)
        output[i] = finishSample (input[i], output[i]);
}

float FilterUnit::processCleanPostFilterSample (float x, float drive, int driveStyle) noexcept
{
    // The general path's steps for this configuration (see runsCleanPostFilters), in the same order.
    return cleanSampleSteps (x, drive, driveStyle);
}

float FilterUnit::applyDrive (float x, float input, float drive, int driveStyle) noexcept
{
    // These paths apply drive themselves.
    if (spectrumCascadeEnabled || model == 6 || model == 20 || (model == 1 && ladderCircuitEnabled))
        return x;

    if (model == 18 || model == 19)
        return flushFloat (drive * input);

    return shapeDrive (x, drive, driveStyle);
}

float FilterUnit::processModel (float x, float e, float drive) noexcept
{
    switch (model)
    {
        case 0:
            return processClean (x, e, drive);
        case 1:
            return ladderCircuitEnabled ? processLadderCircuit (e, drive) : processLadder (e);
        case 2:
            return processOta (e);
        case 3:
            return processComb (x, e);
        case 5:
            return processFormant (e);
        case 12:
            return processMorphingStateVariable (e);
        case 13:
            return processOnePole (e);
        case 14:
        case 15:
        case 16:
        case 17:
            return processAllPassChain (e);
        case 18:
            return postFilterB.processSample (postFilterA.processSample (e));
        case 19:
            return processDampedNegativeComb (e);
        case 20:
            return processFourPoleLoop (e, drive);
        case 4:
            // The state-variable circuit has no vowel or comb responses: they pass the driven input.
            return response >= 5 && response <= 8 ? e : static_cast<float> (circuitModel.process (e));
        case 6:
            return voltageLadder.process (e, drive);
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            return static_cast<float> (circuitModel.process (e));
        default:
            return processPostFilters (e);
    }
}

float FilterUnit::processPostFilters (float x) noexcept
{
    markChanged();
    if (isBandResponse (response))
        return x;
    const float a = postFilterA.processSample (x);
    if (secondStage && (response == 0 || response == 1))
        return postFilterB.processSample (a);
    return a;
}

float FilterUnit::processClean (float x, float e, float drive) noexcept
{
    if (nonlinearSvfEnabled && response == 1)
    {
        auto& p = nonlinearSvf;
        const double g = p.g;
        const double v = (e - p.s2) * g + p.s1;
        const double a = 2.4 * v / ((p.dampingBase + g) * g + 1.0);
        const double k = p.dampingBase - p.resonanceTerm / std::sqrt (1.0 + a * a);
        const double band = v / ((g + k) * g + 1.0);
        p.s1 = 2.0 * band - p.s1;
        const double low = g * band + p.s2;
        p.s2 = 2.0 * low - p.s2;
        return static_cast<float> ((p.outputSlope - k) * band + (e - low));
    }

    bool handled = false;
    const float kernelOutput = processKernel (x, drive, handled);
    if (handled)
        return kernelOutput;

    float staged = 0.0f;
    if (processModelZeroStage (e, staged))
        return staged;

    const float filtered = processPostFilters (e);
    return resonanceCompensation ? filtered * compensationGain : filtered;
}

float FilterUnit::processKernel (float x, float drive, bool& handled) noexcept
{
    // Kernels take the conditioned input (not the shaped one) and the raw
    // drive, and apply their own input stage.
    handled = filterKernelRunsOn (kernel, response);
    if (!handled)
        return 0.0f;
    const FilterKernelSample sample{ .input = x,
                                     .drive = drive,
                                     .balance = extraAmount,
                                     .vowelPosition = vectorVowelPosition,
                                     .vowelStructure = vectorVowelStructure,
                                     .resonance = resonance };
    return filterKernelRows[static_cast<std::size_t> (kernel)].process (kernels, sample);
}

float FilterUnit::processOta (float e) noexcept
{
    const float g = onePoleCoefficient;
    auto& s = otaStates;
    const float v = s[0] + g * (fastTanh (e - otaFeedback * resonance * s[1]) - s[0]);
    const float t = fastTanh (otaStageGain * v);
    s[0] = flushFloat (v);
    s[1] = flushFloat (s[1] + g * (t - s[1]));

    switch (response)
    {
        case 0:
            return s[1];
        case 1:
            return e - s[1];
        case 2:
            return v - s[1];
        case 4:
            return e - 2.0f * (v - s[1]);
        default:
            return e;
    }
}

float FilterUnit::processComb (float x, float e) noexcept
{
    if (combCircuitEnabled)
        return processCombCircuit (x);
    if (combResonatorEnabled)
        return static_cast<float> (combResonator.process (e));
    return processCombLine (e);
}

float FilterUnit::processLadderCircuit (float e, float drive) noexcept
{
    // The circuit is redesigned every 16th sample with the drive's saturation level.
    auto& ladder = ladderCircuit;
    if (ladder.redesignCountdown <= 0)
    {
        ladder.redesignCountdown = ladderRedesignInterval;
        ladder.design (cutoffHz, resonance, ladderDriveLevel (drive), ladderOutputGain);
    }
    else
        --ladder.redesignCountdown;
    return static_cast<float> (ladder.process (e));
}

float FilterUnit::processCombCircuit (float x) noexcept
{
    auto& circuit = combCircuit;
    switch (circuit.rateDirection)
    {
        case 0:
            return static_cast<float> (circuit.process (x));
        case -1:
        {
            // Render rate well below the internal rate: two internal samples per render sample.
            double first = 0.0;
            double second = 0.0;
            circuit.oversamplerA.upsample (x, first, second);
            const double a = circuit.process (static_cast<float> (first));
            const double b = circuit.process (static_cast<float> (second));
            return static_cast<float> (circuit.oversamplerB.downsample (a, b));
        }
        default:
        {
            // Render rate well above: one internal sample per two render samples.
            if (circuit.decimationPhase == 0)
            {
                circuit.decimationPhase = 1;
                circuit.heldInput = x;
                return circuit.heldOutput;
            }
            circuit.decimationPhase = 0;
            const double decimated = circuit.oversamplerA.downsample (circuit.heldInput, x);
            const double y = circuit.process (static_cast<float> (decimated));
            double first = 0.0;
            double second = 0.0;
            circuit.oversamplerB.upsample (y, first, second);
            circuit.heldOutput = static_cast<float> (second);
            return static_cast<float> (first);
        }
    }
}

float FilterUnit::processDiffuser (float x) noexcept
{
    // The design's cache makes the per-sample call free while nothing moves.
    constexpr double percent = 100.0;
    diffuser.design (cutoffHz, resonance, diffuser.inputs[1] / percent, diffuser.inputs[2]);
    return diffuser.process (x);
}

float FilterUnit::processSpectrumCascade (float x) noexcept
{
    auto& cascade = spectrumCascade;
    switch (cascade.rateDirection)
    {
        case 0:
            return cascade.process (x);
        case -1:
        {
            // Render rate well below the internal rate: two internal samples per render sample.
            double first = 0.0;
            double second = 0.0;
            cascade.oversamplerA.upsample (x, first, second);
            const double a = cascade.process (first);
            const double b = cascade.process (second);
            return static_cast<float> (cascade.oversamplerB.downsample (a, b));
        }
        default:
        {
            // Render rate well above: one internal sample per two render samples.
            if (cascade.decimationPhase == 0)
            {
                cascade.decimationPhase = 1;
                cascade.heldInput = x;
                return static_cast<float> (cascade.heldOutput);
            }
            cascade.decimationPhase = 0;
            const double decimated = cascade.oversamplerA.downsample (cascade.heldInput, x);
            const double y = cascade.process (decimated);
            double first = 0.0;
            double second = 0.0;
            cascade.oversamplerB.upsample (y, first, second);
            cascade.heldOutput = second;
            return static_cast<float> (first);
        }
    }
}

float FilterUnit::readCombLine() const noexcept
{
    const double delay = std::clamp (
        sampleRate / std::max (static_cast<double> (cutoffHz), minimumCombLineCutoffHz), 1.0, maximumCombLineDelay);
    const auto whole = static_cast<int> (std::floor (delay));
    const auto fraction = static_cast<float> (delay - whole);
    float a = flushFloat (combLine.samples[static_cast<std::size_t> ((combLine.writeIndex - whole) & combLineMask)]);
    const float b =
        flushFloat (combLine.samples[static_cast<std::size_t> ((combLine.writeIndex - whole - 1) & combLineMask)]);
    if (fraction != 0.0f)
        a += (b - a) * fraction;
    return a;
}

float FilterUnit::processCombLine (float e) noexcept
{
    auto& line = combLine;
    float a = readCombLine();
    const float sign = response == 8 ? -1.0f : 1.0f;
    const bool damped = combDampingHz > 0.0f;
    const auto write = [&line] (float value) noexcept
    {
        line.samples[static_cast<std::size_t> (line.writeIndex)] = value;
        line.writeIndex = (line.writeIndex + 1) & combLineMask;
    };

    if (allPass.combFeedForward)
    {
        write (e);
        if (damped)
        {
            line.dampingState = flushFloat (line.dampingState + (a - line.dampingState) * line.dampingCoefficient);
            a = line.dampingState;
        }
        return sign * resonance * 0.99f * a + e;
    }

    if (damped)
    {
        line.dampingState = flushFloat (line.dampingState + (a - line.dampingState) * line.dampingCoefficient);
        write (flushFloat (sign * std::clamp (resonance, 0.0f, 1.0f) * 0.985f * line.dampingState + e));
        a = line.dampingState;
    }
    else
    {
        write (flushFloat (fastTanh (0.94f * resonance * a + e)));
    }
    return combOutputByResponse (response, a, e);
}

float FilterUnit::processDampedNegativeComb (float e) noexcept
{
    auto& line = combLine;
    const float a = readCombLine();
    const float g = onePoleCoefficient;
    const float l = line.dampingState + (a - line.dampingState) * g;
    line.dampingState = flushFloat (l + (a - line.dampingState) * g);
    line.samples[static_cast<std::size_t> (line.writeIndex)] =
        flushFloat (e - std::min (1.019f * resonance, 0.98f) * l);
    line.writeIndex = (line.writeIndex + 1) & combLineMask;
    return (e - 0.1858f * l) * 0.3463f;
}

float FilterUnit::processFormant (float e) noexcept
{
    if (formantBankEnabled)
        return options.spectrum.formants.process (e);
    if (response != 6)
        return e;

    const float u = flushFloat (e);
    float sum = 0.0f;
    float levelSum = 0.0f;
    for (std::size_t i = 0; i < formantFilters.size(); ++i)
    {
        sum += formantFilters[i].processSample (u) * formantGains[i];
        levelSum += formantGains[i];
    }
    return levelSum > 0.0f ? formantOutputGain * sum / levelSum : e;
}

float FilterUnit::processMorphingStateVariable (float e) noexcept
{
    auto& f = postFilterA;
    const float u = flushFloat (e);
    const float oldS1 = f.ic1eq;
    const float band = oldS1 * f.a1 + (u - f.ic2eq) * f.a2;
    f.ic1eq = flushFloat (2.0f * band - oldS1);
    const float low = oldS1 * f.a2 + f.ic2eq + (u - f.ic2eq) * f.a3;
    f.ic2eq = flushFloat (2.0f * low - f.ic2eq);
    const float morph = std::clamp (extraAmount, 0.0f, 1.0f);
    const float y = (u - f.k * band - 2.0f * low) * morph + low;
    return std::isfinite (y) ? y : 0.0f;
}

float FilterUnit::processOnePole (float e) noexcept
{
    const float v = (e - onePoleState) * onePoleCoefficient;
    const float l = onePoleState + v;
    onePoleState = flushFloat (l + v);
    return response == 1 ? e - l : l;
}

float FilterUnit::processAllPassChain (float e) noexcept
{
    auto& chain = allPass;
    const float c = chain.coefficient;
    const int stageCount = std::clamp (chain.stageCount, 1, AllPassChain::maxStages);
    const auto runStages = [&chain, c, stageCount] (float in) noexcept
    {
        for (int i = 0; i < stageCount; ++i)
        {
            auto& state = chain.stages[static_cast<std::size_t> (i)];
            const float out = c * in + state;
            state = flushFloat (in - c * out);
            in = out;
        }
        return in;
    };

    if (chain.delayMode)
    {
        const int readIndex =
            (chain.delayWriteIndex - chain.delayLength + AllPassChain::delaySize) % AllPassChain::delaySize;
        const float q = chain.delay[static_cast<std::size_t> (readIndex)];
        const float a = q * std::clamp (chain.feedbackAmount, -0.975f, 0.975f) + e;
        const float t = runStages (a);
        chain.delay[static_cast<std::size_t> (chain.delayWriteIndex)] = flushFloat (t);
        chain.delayWriteIndex = (chain.delayWriteIndex + 1) % AllPassChain::delaySize;
        if (model == 16)
            return (a - t) * 0.5f * chain.delayOutputGain;
        return (t + a) * 0.5f * chain.delayOutputGain;
    }

    const float f = chain.feedbackAmount;
    float a = f != 0.0f ? flushFloat (f * chain.feedbackState + e) : e;
    a = runStages (a);
    if (f != 0.0f)
        chain.feedbackState = a;

    switch (model)
    {
        case 14:
            return a;
        case 15:
            return (a + e) * 0.5f;
        case 16:
            return (e - a) * 0.5f;
        default:
        {
            const float g = onePoleCoefficient;
            const float l = onePoleState + (a - onePoleState) * g;
            onePoleState = flushFloat (l + (a - onePoleState) * g);
            return a - l;
        }
    }
}

float FilterUnit::processFourPoleLoop (float e, float drive) noexcept
{
    if (fourPoleLoopEnabled)
        return fourPoleLoop.process (e, fourPoleLoopDrive);

    const float g = onePoleCoefficient;
    const float b = std::isfinite (drive) ? std::clamp (drive, minimumDrive, maximumLoopDrive) : minimumDrive;
    auto& s = fourPoleStates;
    float u = e - fastTanh (b * s[4]) * ladderFeedback * resonance / b;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float v = (u - s[i]) * g;
        u = v + s[i];
        s[i] = flushFloat (u + v);
    }
    s[4] = flushFloat (u);
    return (1.0f + 0.65f * ladderFeedback * resonance) * u;
}

} // namespace velmor

namespace velmor
{

bool FilterUnit::runsChainedCleanTwins (const FilterUnit& left, const FilterUnit& right) noexcept
{
    using namespace filterSampleSteps;

    // processCleanPair's configuration verdict still holds (no count has
    // moved), its last run found no straight-line state, and the right
    // channel shares the left one's sample. The dry mix stays put while its
    // target equals it (a finite smoothing keeps (d - d) * s + d at d) and no
    // change-over runs; at exactly 0 or 1 finishSample hands on y or x.
    const bool confirmed =
        left.changeCount == left.cleanPairConfirmedAt && right.changeCount == right.cleanPairConfirmedAt;
    const bool chained = left.secondStage && (left.response == 0 || left.response == 1);
    const uint32_t dryBits = std::bit_cast<uint32_t> (left.dryCurrent);
    return confirmed && chained && left.cleanTwinState == noSettledState && !left.changeOverPending &&
           std::bit_cast<uint32_t> (left.changeOverOffset) == 0u &&
           std::bit_cast<uint32_t> (left.dryTarget) == dryBits && (dryBits == 0u || dryBits == unityBits) &&
           std::isfinite (left.mixSmoothing) && right.sharesCleanSampleWith (left);
}

size_t FilterUnit::runChainedCleanTwins (
    FilterUnit& left, FilterUnit& right, const float* inputs, float* outputs, size_t frames) noexcept
{
    const ChainedCleanTwinLanes::Pair pair{ &left, &right, inputs, outputs };
    return ChainedCleanTwinLanes::run (&pair, 1, frames);
}

} // namespace velmor
