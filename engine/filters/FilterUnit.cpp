#include "engine/filters/FilterUnit.h"

#include "engine/filters/CombCircuitTables.h"
#include "engine/filters/FormantGainCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double minimumKernelRate = 8000.0;
constexpr double maximumClampedRate = 384000.0;
constexpr double mixTimeConstantSeconds = 0.005;
constexpr double maximumOversamplingFactor = 4.0;
constexpr double maximumCutoffShare = 0.45;
constexpr float minimumFormantHz = 40.0f;
constexpr float minimumCombDampingHz = 20.0f;
constexpr float maximumCombDampingHz = 20000.0f;
constexpr float maximumAllPassFeedback = 0.98f;
constexpr int bypassMode = 3;

/** Twice the host rate (at least 8 kHz), the rate of the comb circuit and the spectrum cascade. */
double doubledHostRate (double hostRate, double sampleRate) noexcept
{
    const double host = hostRate > 0.0 ? hostRate : sampleRate * 0.5;
    return 2.0 * std::max (host, minimumKernelRate);
}

/** +1 when the render rate is well above the internal rate, -1 when well below, else 0. */
int rateDirectionOf (double renderRate, double internalRate) noexcept
{
    if (renderRate > 1.5 * internalRate)
        return 1;
    if (renderRate < 0.75 * internalRate)
        return -1;
    return 0;
}

/** Asks the line memory for the blocks of the comb paths the unit can run:
    on the comb model, the circuit's block while its circuit is on and the
    resonator's while its resonator is on (the circuit comes first; the
    resonator's line is kept beside it, so that the resonator goes on from
    its own line when the circuit is switched off). On the comb model
    without either, the unit runs the comb line of its own record and touches
    neither block. keepWanted leaves a block already wanted wanted: a path
    switched off keeps its lines until the next reset. */
void wantCombPaths (FilterUnit& unit, bool keepWanted) noexcept
{
    auto& memory = unit.lineMemory;
    const bool combModel = unit.model == static_cast<int> (FilterModel::comb);
    const bool circuit = combModel && unit.combCircuitEnabled;
    const bool resonator = combModel && unit.combResonatorEnabled;
    if (!keepWanted)
        memory.setPathsWanted (circuit, resonator);
    else if (circuit || resonator)
        memory.setPathsWanted (circuit || memory.circuitBlock.isWanted(),
                               resonator || memory.resonatorBlock.isWanted());
}

float combDampingCoefficientFor (float dampingHz, double sampleRate) noexcept
{
    if (!(dampingHz > 0.0f))
        return 0.0f;
    const double f = std::max (dampingHz, minimumCombDampingHz);
    return static_cast<float> (-std::expm1 (-2.0 * std::numbers::pi * f / sampleRate));
}

} // namespace

void AllPassChain::clearStates() noexcept
{
    stages.fill (0.0f);
    feedbackState = 0.0f;
    delay.fill (0.0f);
    delayWriteIndex = 0;
}

void FilterUnit::prepare (double renderRate, double hostRate)
{
    markChanged();
    sampleRate = std::isnan (renderRate) ? 1.0 : std::max (renderRate, 1.0);
    const double rate8k = std::max (sampleRate, minimumKernelRate);
    const double clampedRate = std::min (rate8k, maximumClampedRate);

    kernels.prepare (sampleRate); // builds the formant table here, off the audio thread

    combCircuitTables(); // builds the comb circuit's design tables here, off the audio thread
    combCircuit.renderRate = rate8k;
    combCircuit.internalRate = doubledHostRate (hostRate, sampleRate);
    combCircuit.rateDirection = rateDirectionOf (rate8k, combCircuit.internalRate);
    combCircuit.clearRecords();
    combCircuit.cachedResonance = -1.0f;
    combCircuit.cachedCharacter = -1.0f;
    combCircuit.cachedLength = -1.0f;
    combCircuit.cachedToneCutoff = -1.0f;
    combCircuit.rateWarp = (96000.0 - combCircuit.internalRate) / (combCircuit.internalRate + 96000.0);
    resetCombCircuit();
    resetCombDistortion();

    spectrumCascade.internalRate = doubledHostRate (hostRate, sampleRate);
    spectrumCascade.rateDirection = rateDirectionOf (sampleRate, spectrumCascade.internalRate);
    spectrumCascade.designed = false;
    spectrumCascade.cachedPosition = -999.0f;
    spectrumCascade.cachedResonance = -999.0f;
    spectrumCascade.cachedShift = -999.0f;
    spectrumCascade.clearStates();

    options.spectrum.formants.setSampleRate (sampleRate);

    combLine.dampingCoefficient = combDampingCoefficientFor (combDampingHz, sampleRate);
    // The comb circuit's rings and the resonator's line live in the line
    // memory's block. The voices oversample by up to 4; the block holds the
    // resonator's line for that rate, so that a later quality change
    // re-prepares without allocating.
    combResonator.setRate (sampleRate);
    const double hostBlockRate = hostRate > 0.0 ? hostRate : 0.5 * sampleRate;
    const int resonatorCapacity = std::max (CombResonator::lineLengthFor (sampleRate),
                                            CombResonator::lineLengthFor (maximumOversamplingFactor * hostBlockRate));
    lineMemory.prepare (combCircuit, combResonator, combCircuit.crossfadeLength() + 1, resonatorCapacity);

    // The diffuser's lines follow the render rate; their block is laid out
    // for the highest one, like the resonator's line.
    diffuser.setRate (sampleRate);
    diffuser.dampingStates.fill (0.0);
    lineMemory.prepareDiffuser (
        diffuser, std::max (sampleRate, maximumOversamplingFactor * hostBlockRate), diffuserEnabled);

    prepareLadderCircuit (clampedRate);

    prepareModelZeroStages (rate8k, clampedRate);

    nonlinearSvf.sampleRate = rate8k;
    nonlinearSvf.cachedFrequencyHz = -1.0;

    fourPoleLoop.sampleRate = sampleRate;
    fourPoleLoop.cachedCutoffHz = -1.0f;
    fourPoleLoop.design (1000.0f, 0.0f);

    voltageLadder.prepare (sampleRate);
    circuitModel.prepare (rate8k);

    formantCache.valid = false;
    onePoleCache.valid = false;

    postFilterA.setSampleRate (sampleRate);
    postFilterB.setSampleRate (sampleRate);
    for (auto& filter : formantFilters)
        filter.setSampleRate (sampleRate);

    mixSmoothing = static_cast<float> (std::exp (-1.0 / (mixTimeConstantSeconds * sampleRate)));
    dryInitialised = false;

    reset();

    updateFormantFilters();
    if (model == 1 || model == 2 || model == 13)
        updateOnePoleCoefficient();
    if (model == 6)
        precomputeVoltageLoop();
    updateCoefficients();
}

void FilterUnit::prepareLadderCircuit (double clampedRate) noexcept
{
    // Exponential Euler integration with the blended rational/tanh stages and
    // the second warp table (input held until the last sub-step).
    auto& ladder = ladderCircuit;
    ladder.loopMode = 4;
    ladder.saturatorKind = 10;
    ladder.shapeMix = 0.9501890549772247;
    if (ladder.warpTableChoice != 2)
    {
        ladder.warpTableChoice = 2;
        ladder.warpEnabled = true;
        OversamplingLowpass::design (ladder);
    }
    ladder.sampleRate = clampedRate;
    ladder.oversamplingFactor = 2;
    OversamplingLowpass::design (ladder);
    ladder.clearStates();
}

void FilterUnit::reset() noexcept
{
    markChanged();
    // Every model change comes through here: served on demand, the comb
    // model wants the lines of the paths it has on (a published block is
    // attached at once) and lets the others go.
    if (lineMemory.servedOnDemand)
        wantCombPaths (*this, false);

    kernels.clearStates();
    resetCombCircuit();
    combResonator.clear();
    spectrumCascade.clearStates();
    options.spectrum.formants.clearStates();
    if (diffuserEnabled)
        diffuser.clear();

    nonlinearSvf.s1 = 0.0;
    nonlinearSvf.s2 = 0.0;
    clearModelZeroStageStates();
    ladderCircuit.clearStates();
    fourPoleLoop.clearStates();
    voltageLadder.clearStates();
    circuitModel.reset();

    postFilterA.reset();
    postFilterB.reset();
    for (auto& filter : formantFilters)
        filter.reset();

    ladderStates.fill (0.0f);
    ladderSaturations.fill (0.0f);
    otaStates.fill (0.0f);
    allPass.clearStates();
    fourPoleStates.fill (0.0f);

    // Model 19 reads the same line as model 3, so its content is cleared for both.
    if (model == 3 || model == 19)
        combLine.samples.fill (0.0f);
    combLine.writeIndex = 0;
    combLine.dampingState = 0.0f;
    onePoleState = 0.0f;

    dryCurrent = dryTarget;
    hasOutput = false;
    changeOverPending = false;
    lastOutput = 0.0f;
    changeOverOffset = 0.0f;
}

void FilterUnit::armChangeOver() noexcept
{
    if (options.changeOverEnabled && hasOutput && mode != bypassMode)
        changeOverPending = true;
}

void FilterUnit::setModel (int newModel) noexcept
{
    markChanged();
    if (newModel == model)
        return;

    const bool hadOutput = hasOutput;
    const float previousOutput = lastOutput;
    if (model == 13 || newModel == 13)
        onePoleCache.valid = false;

    model = newModel;
    reset();
    hasOutput = hadOutput;
    lastOutput = previousOutput;
    changeOverPending = options.changeOverEnabled && hasOutput && mode != bypassMode;

    if (model == 6)
        precomputeVoltageLoop();
    if (model == 1 || model == 2 || model == 13)
        updateOnePoleCoefficient();
    updateCoefficients();
}

void FilterUnit::setMode (int newMode) noexcept
{
    markChanged();
    if (options.changeOverEnabled && newMode != mode && hasOutput && mode != bypassMode && newMode != bypassMode)
        changeOverPending = true;

    mode = newMode;
    if (mode != bypassMode)
    {
        response = mode;
        postFilterA.mode = mode;
        postFilterB.mode = mode;
        dryTarget = 0.0f;
    }
    else
    {
        dryTarget = 1.0f;
    }

    if (!dryInitialised)
    {
        dryCurrent = dryTarget;
        dryInitialised = true;
    }
    updateCoefficients();
}

void FilterUnit::setKernel (int newKernel) noexcept
{
    markChanged();
    // The clamped value is compared, so that a kernel number beyond the range
    // repeated at every parameter update keeps the kernel's states.
    const int clamped = std::clamp (newKernel, 0, filterKernelCount - 1);
    if (clamped == kernel)
        return;
    kernel = clamped;
    kernels.clearStates();
}

void FilterUnit::setVowels (int newVowelA, int newVowelB, float morph, float shiftSemitones) noexcept
{
    markChanged();
    vowelA = std::clamp (newVowelA, 0, vowelCount - 1);
    vowelB = std::clamp (newVowelB, 0, vowelCount - 1);
    vowelMorph = std::isfinite (morph) ? std::clamp (morph, 0.0f, 1.0f) : 0.0f;
    formantShift = std::isfinite (shiftSemitones) ? std::clamp (shiftSemitones, -24.0f, 24.0f) : 0.0f;
    updateFormantFilters();
}

void FilterUnit::setFourPoleLoopEnabled (bool enabled) noexcept
{
    markChanged();
    if (enabled == fourPoleLoopEnabled)
        return;
    fourPoleLoopEnabled = enabled;
    fourPoleLoop.clearStates();
    fourPoleLoop.design (cutoffHz, resonance);
    armChangeOver();
}

void FilterUnit::setSteepSplit (bool enabled, float spread) noexcept
{
    markChanged();
    steepSplitSpread = std::isnan (spread) ? 0.5f : spread;
    if (enabled == steepSplitEnabled)
        return;
    steepSplitEnabled = enabled;
    steepKernel.reset();
    armChangeOver();
}

void FilterUnit::setSecondStage (bool enabled) noexcept
{
    markChanged();
    if (enabled == secondStage)
        return;
    secondStage = enabled;
    postFilterB.reset();
    armChangeOver();
}

void FilterUnit::setAllPassFeedback (float amount) noexcept
{
    markChanged();
    allPass.feedbackAmount =
        std::isfinite (amount) ? std::clamp (amount, -maximumAllPassFeedback, maximumAllPassFeedback) : 0.0f;
    allPass.delayOutputGain = static_cast<float> (formantGainCurve (allPass.feedbackAmount));
}

void FilterUnit::setAllPassDelay (bool delayMode, int delayLength) noexcept
{
    markChanged();
    const int length = std::clamp (delayLength, 1, AllPassChain::delaySize - 1);
    if (delayMode == allPass.delayMode && length == allPass.delayLength)
        return;
    allPass.delayMode = delayMode;
    allPass.delayLength = length;
    allPass.delay.fill (0.0f);
    allPass.delayWriteIndex = 0;
    allPass.feedbackState = 0.0f;
    allPass.delayOutputGain = static_cast<float> (formantGainCurve (allPass.feedbackAmount));
}

void FilterUnit::setCombDamping (float dampingHz) noexcept
{
    markChanged();
    const float hz = std::isnan (dampingHz) ? 0.0f : std::clamp (dampingHz, 0.0f, maximumCombDampingHz);
    const bool wasOn = combDampingHz > 0.0f;
    combDampingHz = hz;
    combLine.dampingCoefficient = combDampingCoefficientFor (hz, sampleRate);
    if (wasOn != (hz > 0.0f))
    {
        combLine.dampingState = 0.0f;
        if (model == 3)
            armChangeOver();
    }
}

bool& FilterUnit::stageSwitchField (FilterStageSwitch stage) noexcept
{
    switch (stage)
    {
        case FilterStageSwitch::nonlinearSvf:
            return nonlinearSvfEnabled;
        case FilterStageSwitch::responseCascade:
            return responseCascadeEnabled;
        case FilterStageSwitch::ladderCircuit:
            return ladderCircuitEnabled;
        case FilterStageSwitch::responseBiquad:
            return responseBiquadEnabled;
        case FilterStageSwitch::tabledStage:
            return tabledStageEnabled;
        case FilterStageSwitch::formantBank:
            return formantBankEnabled;
        case FilterStageSwitch::combResonator:
            return combResonatorEnabled;
        case FilterStageSwitch::combCircuit:
            break;
    }
    return combCircuitEnabled;
}

void FilterUnit::setStageEnabled (FilterStageSwitch stage, bool enabled) noexcept
{
    markChanged();
    bool& field = stageSwitchField (stage);
    if (field == enabled)
        return;

    if (stage == FilterStageSwitch::combCircuit)
        resetCombCircuit();
    field = enabled;
    if (stage == FilterStageSwitch::combResonator)
        combResonator.clear();
    // Served on demand, a comb path switched on asks for its lines. One
    // switched off keeps them until the next reset, so that a switch from
    // the circuit to the resonator and back keeps the circuit's rings.
    const bool combPath = stage == FilterStageSwitch::combCircuit || stage == FilterStageSwitch::combResonator;
    if (combPath && lineMemory.servedOnDemand)
        wantCombPaths (*this, true);
    if (stage == FilterStageSwitch::formantBank)
        options.spectrum.formants.clearStates();
    if (stage == FilterStageSwitch::ladderCircuit)
        ladderCircuit.clearStates();
    if (stage == FilterStageSwitch::responseCascade)
        responseCascade.clearStates();
    if (stage == FilterStageSwitch::responseBiquad)
        responseBiquad.clearStates();
    if (stage == FilterStageSwitch::tabledStage)
        tabledStage.clearStates();
    if (stage == FilterStageSwitch::nonlinearSvf)
    {
        nonlinearSvf.s1 = 0.0;
        nonlinearSvf.s2 = 0.0;
    }
    armChangeOver();
}

void FilterUnit::setCircuitSettings (int duoRevision, int dcHighPass) noexcept
{
    markChanged();
    const bool revisionHeard = model == 10 && duoRevision != circuitModel.rawDuoRevision;
    const bool highPassHeard = model == 7 && dcHighPass != circuitModel.rawDcHighPass;
    circuitModel.rawDuoRevision = duoRevision;
    circuitModel.rawDcHighPass = dcHighPass;
    if (revisionHeard || highPassHeard)
    {
        circuitModel.reset();
        armChangeOver();
    }
}

void FilterUnit::resetCombCircuit() noexcept
{
    markChanged();
    const int keptLength = combCircuit.delays[static_cast<std::size_t> (combCircuit.activeDelay)].delayLength;
    for (auto& delay : combCircuit.delays)
    {
        delay.states.fill (0.0);
        delay.fillCount = 0;
        delay.delayLength = 0;
    }
    combCircuit.activeDelay = 0;
    combCircuit.delays[0].delayLength = keptLength;
    combCircuit.targetLength = keptLength;
    combCircuit.crossfadeCounter = 0;
    combCircuit.decimationPhase = 0;
    combCircuit.heldInput = 0.0f;
    combCircuit.heldOutput = 0.0f;
    combCircuit.lengthChangeCounter = 0;
    combCircuit.cachedLength = -1.0f;
    combCircuit.oversamplerA = {};
    combCircuit.oversamplerB = {};
}

void FilterUnit::setDiffuser (float value, float dampingPercent, float levelDb) noexcept
{
    markChanged();
    constexpr float onThreshold = 0.5f;
    const bool on = value >= onThreshold;
    if (on != diffuserEnabled)
    {
        diffuser.clear();
        diffuserEnabled = on;
        if (lineMemory.servedOnDemand)
            lineMemory.setDiffuserWanted (on);
    }
    diffuser.inputs = { value, dampingPercent, levelDb };
}

void FilterUnit::configureSpectrumCascade (const CurveBank& block,
                                           float positionOffset,
                                           float newResonance,
                                           float shiftSemitones) noexcept
{
    markChanged();
    const bool on = block.graphicEnabled != 0;
    if (on != spectrumCascadeEnabled)
    {
        spectrumCascade.clearStates();
        spectrumCascadeEnabled = on;
        armChangeOver();
    }
    if (on)
        spectrumCascade.configure (block, positionOffset, newResonance, shiftSemitones);
}

void FilterUnit::updateFormantFilters() noexcept
{
    markChanged();
    const std::array<float, 5> inputs{
        static_cast<float> (vowelA), static_cast<float> (vowelB), vowelMorph, formantShift, resonance
    };
    if (formantCache.valid && formantCache.inputs == inputs)
        return;
    formantCache.inputs = inputs;
    formantCache.valid = true;

    const float shiftFactor = std::exp2 (formantShift / 12.0f);
    const float q = std::clamp (0.35f * resonance + 0.55f, 0.0f, 1.0f);
    const float bandQ = 19.5f * q * q + 0.5f;
    const float maximumHz = static_cast<float> (maximumCutoffShare * sampleRate);
    const auto& first = vowelTable[static_cast<std::size_t> (vowelA)];
    const auto& second = vowelTable[static_cast<std::size_t> (vowelB)];

    for (std::size_t i = 0; i < formantFilters.size(); ++i)
    {
        const float blendedHz =
            first.frequenciesHz[i] + vowelMorph * (second.frequenciesHz[i] - first.frequenciesHz[i]);
        const float frequencyHz = std::min (std::max (shiftFactor * blendedHz, minimumFormantHz), maximumHz);
        formantGains[i] = first.levels[i] + vowelMorph * (second.levels[i] - first.levels[i]);
        formantFilters[i].mode = 2;
        formantFilters[i].setParameters (frequencyHz, bandQ);
    }
}

void FilterUnit::updateOnePoleCoefficient() noexcept
{
    markChanged();
    const double cutoff = cutoffHz;
    if (onePoleCache.valid && onePoleCache.cutoffHz == cutoff && onePoleCache.sampleRate == sampleRate)
        return;
    onePoleCache = { cutoff, sampleRate, true };

    if (model == 13)
    {
        const double t = std::tan (std::numbers::pi * std::min (cutoff, maximumCutoffShare * sampleRate) / sampleRate);
        onePoleCoefficient = static_cast<float> (t / (t + 1.0));
        return;
    }

    const double coefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * cutoff / sampleRate);
    onePoleCoefficient = static_cast<float> (std::clamp (coefficient, 0.00001, 0.95));
}

} // namespace velmor
