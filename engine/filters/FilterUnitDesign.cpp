/*
 * Turns a new cutoff and resonance into the coefficients that the per-sample code reads.
 * setCutoffAndResonance stores the limited values first, because the design steps read them from
 * the members. It then tries the nonlinear path, the comb circuit, the kernel and model 0's stages
 * in turn, and the first that applies ends the update; otherwise designModelTail branches by
 * model. This order has to agree with the one in which the processing code picks its path, or
 * samples would run on stale coefficients.
 */
#include "engine/filters/FilterUnit.h"

#include "engine/filters/CombCircuit.h"

#include "engine/filters/ResonanceCompensationTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Coefficient update of the filter channel: clamps cutoff and resonance and
// designs exactly the one path that processSample will run.

namespace velmor
{
namespace
{

constexpr double pi = std::numbers::pi;
constexpr float fallbackCutoffHz = 1000.0f;
constexpr float fallbackResonance = 0.0f;

// Comb circuit.
constexpr double combBaseFrequencyHz = 8.175798915643707;   // MIDI note 0
constexpr double combPitchSpanOctaves = 10.666666666666666; // 128 semitones
constexpr int combLengthModulus = 8192;
constexpr double combCharacterKnee = 0.2865497;
constexpr double combMaximumToneShare = 0.44;

// Post filters of model 18.
constexpr double bandPassPairNotchBaseHz = 8.175799369812012;
constexpr float bandPassPairNotchSpanOctaves = 10.666667f;
constexpr double bandPassPairMinimumDenominator = 0.02;
constexpr float bandPassPairNotchQ = 0.5f;

// Corner of model 19, independent of the cutoff.
constexpr double dampedCombCornerHz = 9409.0;


// Evaluates one cubic per 0.05 step of resonance, with x measured from the start of the step; rows
// from 20 on serve the second stage. A resonance of 0.52 gives segment 10 and x = 0.02. A
// resonance of 1 would give segment 20, so the cap puts it at the end of segment 19.
double compensationDb (float resonance, bool secondStage) noexcept
{
    const double r = std::clamp (static_cast<double> (resonance), 0.0, 1.0);
    const int segment = std::min (static_cast<int> (std::floor (20.0 * r)), 19);
    const auto& c = resonanceCompensationRows[static_cast<std::size_t> (segment + (secondStage ? 20 : 0))];
    const double x = r - 0.05 * segment;
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

/** Comb circuit delay length for length parameter x at internal rate F: the
    period of the pitch 128 x semitones above MIDI note 0. */
int combCircuitLengthFor (float x, double internalRate) noexcept
{
    const double periodHz = combBaseFrequencyHz * std::exp2 (combPitchSpanOctaves * x);
    const auto n = static_cast<long long> (std::floor (internalRate / periodHz + 0.5));
    // Long periods wrap at 8192 instead of saturating, and an x other than 0 gets one extra
    // sample. At 48 kHz, x = 0.5 means about 329.6 Hz, so n = 146 and the length is 147, while x =
    // 0 keeps its 5871.
    const long long wrapped = n % combLengthModulus;
    return static_cast<int> (std::max (1LL, x == 0.0f ? wrapped : wrapped + 1));
}

} // namespace

void FilterUnit::setCutoffAndResonance (float cutoff, float newResonance) noexcept
{
    markChanged();
    // A non-finite input takes the channel's fallback values instead of
    // travelling into the designs.
    if (!std::isfinite (cutoff))
        cutoff = fallbackCutoffHz;
    if (!std::isfinite (newResonance))
        newResonance = fallbackResonance;

    const float lowerHz = (kernel > 0 || combCircuitEnabled) ? 1.0f : 10.0f;
    const auto upperHz = static_cast<float> (0.45 * sampleRate);
    // With min outermost the upper limit wins even if a very low sample rate puts it below
    // lowerHz, a case std::clamp does not allow. At 48 kHz the upper limit is 21600 Hz.
    cutoffHz = std::min (std::max (cutoff, lowerHz), upperHz);
    resonance = std::clamp (newResonance, 0.0f, 1.0f);

    if (nonlinearSvfEnabled && model == 0 && response == 1)
    {
        designNonlinearSvf();
        return;
    }
    if (combCircuitEnabled && model == 3)
    {
        designCombCircuit();
        return;
    }
    if (model == 0 && (designKernel() || designModelZeroStages()))
        return;
    designModelTail();
}

void FilterUnit::designNonlinearSvf() noexcept
{
    auto& path = nonlinearSvf;
    const double f = std::clamp (1.013 * cutoffHz, 10.0, 0.45 * path.sampleRate);
    // Only the frequency is the cache key, though g also depends on path.sampleRate, so a change
    // of that rate has to invalidate cachedFrequencyHz.
    if (f != path.cachedFrequencyHz)
    {
        path.cachedFrequencyHz = f;
        path.g = std::tan (pi * f / path.sampleRate);
        const double octaves = std::clamp (std::log2 (f / 1013.0), -3.0, 2.3);
        path.dampingBase = 2.58 + 0.1 * octaves;
        path.outputSlope = 1.33 - 0.17 * octaves;
    }
    // Kept outside the cache, as resonance can move alone. processClean subtracts this term from
    // the damping, divided by a factor that grows with the signal: at resonance 1 and a base of
    // 2.58 a tiny signal sees 2.58 - 4.05 = -1.47, and louder ones get damping back.
    path.resonanceTerm = resonance * path.dampingBase / 0.637;
}

void FilterUnit::designCombCircuit() noexcept
{
    auto& circuit = combCircuit;
    const double internalRate = circuit.internalRate;
    const float r = std::clamp (resonance, 0.0f, 1.0f);
    const float character = std::clamp (combCircuitCharacter, 0.0f, 1.0f);
    const float lengthParameter = std::clamp (combCircuitLength, 0.0f, 1.0f);
    const auto toneCutoff =
        static_cast<float> (std::clamp (static_cast<double> (cutoffHz), 1.0, combMaximumToneShare * internalRate));

    if (r != circuit.cachedResonance || character != circuit.cachedCharacter)
    {
        circuit.cachedResonance = r;
        circuit.cachedCharacter = character;
        // The tone normaliser below uses toneDamping, so it must be redone too; toneCutoff is at
        // least 1, so -1 cannot match it.
        circuit.cachedToneCutoff = -1.0f;

        designCombCircuitCoefficients (circuit, r, character);
        // Resonance raises the quality from 0.5 at r = 0 to about 1.32 at r = 1, which takes
        // toneDamping from about 1.99 down to about 0.75.
        const double quality = 0.5 / (1.0 - std::pow (std::min (0.15 * r, 0.995), 0.25));
        const double lowGain = std::log (1.0032573406);
        const double highGain = std::log (1.94924901 * (1.0 - std::pow (0.3, 0.25)) / 0.5);
        const double gain = std::exp (lowGain + (highGain - lowGain) * (r * 0.5));
        circuit.toneDamping = 1.0 / (gain * quality);
        circuit.drive = std::exp (5.0 * std::max (static_cast<double> (character) - combCharacterKnee, 0.0));
    }

    circuit.softDrive = combCircuitSoftDriveSource;

    if (lengthParameter != circuit.cachedLength)
    {
        circuit.cachedLength = lengthParameter;
        ++circuit.lengthChangeCounter;
        circuit.targetLength = combCircuitLengthFor (lengthParameter, internalRate);
        auto& active = circuit.delays[static_cast<std::size_t> (circuit.activeDelay)];
        // An empty active delay with no crossfade running can take the new length at once;
        // otherwise only targetLength and the counter record the change.
        if (active.fillCount == 0 && circuit.crossfadeCounter == 0)
            active.delayLength = circuit.targetLength;
    }

    if (toneCutoff != circuit.cachedToneCutoff)
    {
        circuit.cachedToneCutoff = toneCutoff;
        // The limit is applied again because the multiplier can lift the cutoff past it; at 0.44
        // of the rate the tangent stays finite, at about 5.24.
        const double g = std::tan (
            pi * std::min (toneCutoff * circuit.toneFrequencyMultiplier, combMaximumToneShare * internalRate) /
            internalRate);
        circuit.tonePrewarp = g;
        circuit.toneNormaliser = 1.0 / (1.0 + g * circuit.toneDamping + g * g);
    }
}

bool FilterUnit::designKernel() noexcept
{
    // processKernel asks the same question before it runs a row, so a kernel refused here is not
    // run there either, and the caller goes on to the stages.
    if (!filterKernelRunsOn (kernel, response))
        return false;
    const FilterKernelDesign design{ .kernel = kernel,
                                     .response = response,
                                     .secondStage = secondStage,
                                     .cutoffHz = cutoffHz,
                                     .resonance = resonance,
                                     .vowelPosition = vectorVowelPosition,
                                     .vowelStructure = vectorVowelStructure };
    filterKernelRows[static_cast<std::size_t> (kernel)].design (kernels, design);
    return true;
}

void FilterUnit::designPostFiltersWithCompensation() noexcept
{
    const float r = std::clamp (resonance, 0.0f, 1.0f);
    // The exponential curve keeps most of the Q range for the top of the control: r = 0 gives 0.5,
    // r = 0.5 about 1.6 and r = 1 gives 15.
    const auto q = static_cast<float> (0.5 + 14.5 * std::expm1 (5.0 * r) / std::expm1 (5.0));
    postFilterA.setParameters (cutoffHz, q);
    postFilterB.setParameters (cutoffHz, q);

    // The table is in decibels, so -6 dB becomes a gain of about 0.5. Other responses need the
    // explicit 1, as processClean multiplies by this gain whatever the response.
    if (response == 0 || response == 1)
        compensationGain = static_cast<float> (std::pow (10.0, 0.05 * compensationDb (r, secondStage)));
    else
        compensationGain = 1.0f;
}

void FilterUnit::designModelTail() noexcept
{
    // The mode is checked before the cast, as converting NaN to int is undefined; 3.7 becomes 3
    // and 9 becomes 4. There is no return, so model 3 also designs the post filters below.
    if (model == 3 && combResonatorEnabled)
        combResonator.design (std::isfinite (combResonatorInputs.mode)
                                  ? static_cast<int> (std::clamp (std::floor (combResonatorInputs.mode), 0.0f, 4.0f))
                                  : 0,
                              cutoffHz, resonance,
                              combResonatorInputs.dampingHz, combResonatorInputs.dispersionPercent / 100.0);

    if (model == 18)
    {
        // The fourth root makes the Q climb late: resonance 0 gives 0.5, 0.5 about 3.1, and 1
        // reaches the floor of 0.02, a Q of 50, instead of dividing by zero.
        const double denominator =
            std::max (2.0 * (1.0 - std::pow (static_cast<double> (resonance), 0.25)), bandPassPairMinimumDenominator);
        postFilterA.mode = 2;
        postFilterA.setParameters (cutoffHz, static_cast<float> (1.0 / denominator));
        postFilterB.mode = 4;
        postFilterB.setParameters (
            static_cast<float> (bandPassPairNotchBaseHz * std::exp2 (bandPassPairNotchSpanOctaves * extraAmount)),
            bandPassPairNotchQ);
        return;
    }

    if (model == 19)
    {
        const double t = std::tan (pi * std::min (0.45 * sampleRate, dampedCombCornerHz) / sampleRate);
        onePoleCoefficient = static_cast<float> (t / (t + 1.0));
        return;
    }

    if (model == 20)
    {
        if (fourPoleLoopEnabled)
        {
            fourPoleLoop.design (cutoffHz, resonance);
            return;
        }
        const double t = std::tan (pi * std::min (0.18 * sampleRate, static_cast<double> (cutoffHz)) / sampleRate);
        onePoleCoefficient = static_cast<float> (t / (t + 1.0));
        return;
    }

    if (model >= 14 && model <= 17)
    {
        // At a quarter of the sample rate t is 1, which gives an all-pass coefficient of 0 and a
        // one-pole coefficient of 0.5. Only model 17 outside delay mode reads the one-pole value
        // in processAllPassChain.
        const double t = std::tan (pi * std::min (0.49 * sampleRate, static_cast<double> (cutoffHz)) / sampleRate);
        allPass.coefficient = static_cast<float> ((t - 1.0) / (t + 1.0));
        onePoleCoefficient = static_cast<float> (t / (t + 1.0));
        return;
    }

    // Models 0 to 13.
    if (model == 6)
        precomputeVoltageLoop();
    if (resonanceCompensation && model == 0)
    {
        designPostFiltersWithCompensation();
    }
    else
    {
        postFilterA.setNormalisedParameters (cutoffHz, resonance);
        postFilterB.setNormalisedParameters (cutoffHz, resonance);
    }
    updateFormantFilters();
    if (model == 1 || model == 2 || model == 13)
        updateOnePoleCoefficient();
    updateCoefficients();
}

void FilterUnit::updateCoefficients() noexcept
{
    markChanged();
    if (model != 4 && (model < 7 || model > 12))
        return;

    auto& circuit = circuitModel;
    circuit.circuitKind = model;
    circuit.response = response;
    circuit.steep24Db = secondStage;

    const auto sanitiseControl = [] (float v) { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; };
    circuit.p1 = sanitiseControl (circuit.rawControls[0]);
    circuit.p2 = sanitiseControl (circuit.rawControls[1]);
    circuit.duoRevision = std::clamp (circuit.rawDuoRevision, 0, 2);
    circuit.dcHighPass = std::clamp (circuit.rawDcHighPass, 0, 3);

    circuit.cutoffHz = std::isfinite (cutoffHz)
                           ? std::clamp (cutoffHz, 10.0f, static_cast<float> (0.45 * circuit.baseRate))
                           : fallbackCutoffHz;
    circuit.resonance = std::isfinite (resonance) ? std::clamp (resonance, 0.0f, 1.0f) : fallbackResonance;
    circuit.loopResonance = circuit.resonance;
    // design takes no arguments, so the kind, controls, cutoff and resonance above have to be in
    // the circuit before this call.
    circuit.design();
}

void FilterUnit::precomputeVoltageLoop() noexcept
{
    markChanged();
    voltageLadder.design (cutoffHz, resonance);
}

} // namespace velmor
