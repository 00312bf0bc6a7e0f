/*
 * Stores a channel's option settings and restarts the states that a new setting would make stale.
 * Several setters limit the value first and return early if nothing changed, so repeated calls
 * neither clear running states nor count as a change. The comb and biquad options share
 * storeSwitchedOption, while the three circuit switches share switchCircuit and arm a change-over
 * when they flip.
 */
#include "engine/filters/FilterUnit.h"

#include "engine/filters/FormantGainCurve.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr float optionOnThreshold = 0.5f; ///< a P1 at or above it switches an option on
constexpr float maximumPhaseFeedback = 0.98f;
constexpr int maximumBiquadType = 3;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

bool optionOn (float p1) noexcept
{
    // The threshold itself counts as on, and a NaN compares false, so it switches the option off.
    return p1 >= optionOnThreshold;
}

} // namespace

void FilterUnit::setCombDistortion (bool enabled, float position, float drive, bool pad) noexcept
{
    auto& stage = options.combDistortion;
    // Only a flip of the switch clears the slots and counters; position, drive and pad can move
    // while the stage keeps running.
    if (enabled != stage.enabled)
    {
        resetCombDistortion();
        stage.enabled = enabled;
    }
    stage.position = position;
    stage.drive = drive;
    stage.pad = pad;
}

void FilterUnit::resetCombDistortion() noexcept
{
    auto& stage = options.combDistortion;
    stage.slots.fill (0.0f);
    stage.slotIndex = 0;
    stage.stepCounter = 0;
    stage.holdCounter = 0;
    stage.status = CombDistortionStage::resetStatus;
}

void FilterUnit::setPhaseNetwork (bool enabled, int stageCount) noexcept
{
    auto& network = options.phaseNetwork;
    const int count = std::clamp (stageCount, 1, PhaseNetworkStage::maxStages);
    if (enabled == network.enabled && count == network.stageCount)
        return;
    markChanged();
    network.enabled = enabled;
    network.stageCount = count;
    network.states.fill (0.0f);
    // processAllPassChain scales its delay-mode output by this gain, which is derived here from
    // the feedback amount held at this moment.
    allPass.delayOutputGain = static_cast<float> (formantGainCurve (allPass.feedbackAmount));
}

void FilterUnit::setVowelShape (float position, float structure) noexcept
{
    // A non-finite value (a broken state or modulation) takes the middle of
    // the vowel space, as the kernel's own design does.
    constexpr float middleVowel = 0.5f;
    const float p = std::clamp (finiteOr (position, middleVowel), 0.0f, 1.0f);
    const float s = std::clamp (finiteOr (structure, middleVowel), 0.0f, 1.0f);
    // The comparison uses the limited values, so a position of 1.4 after one of 1 is no change.
    if (p == vectorVowelPosition && s == vectorVowelStructure)
        return;
    markChanged();
    vectorVowelPosition = p;
    vectorVowelStructure = s;
}

void FilterUnit::setLowHighBalance (float balance) noexcept
{
    const float b = std::clamp (finiteOr (balance, 0.5f), 0.0f, 1.0f);
    if (b == extraAmount)
        return;
    markChanged();
    // This member is shared: the kernels read it as their balance, model 12 as its morph from low
    // to high, and model 18's design as the pitch of its second filter.
    extraAmount = b;
}

void FilterUnit::setAllPassStages (int stageCount) noexcept
{
    const int count = std::clamp (stageCount, 1, AllPassChain::maxStages);
    if (count == allPass.stageCount)
        return;
    markChanged();
    allPass.stageCount = count;
    // Only the first stageCount stages advance, so without this a larger count would bring back
    // stages with old states.
    allPass.clearStates();
}

void FilterUnit::setSpectrumOption (const std::array<float, 5>& values) noexcept
{
    // The switch restarts the bank; as the voice's other option switches, it
    // arms no change-over.
    const bool on = optionOn (values[0]);
    if (on != formantBankEnabled)
    {
        markChanged();
        formantBankEnabled = on;
        options.spectrum.formants.clearStates();
    }
    // The first parameter arrives in percent, so 50 is handed on as 0.5. While the bank is off the
    // values are not stored anywhere.
    if (on)
        options.spectrum.formants.setParameters (values[1] / 100.0f, values[2], values[3], values[4]);
}

namespace
{
/** Stores a switched option's values; its states restart when its switch
    changes or `restartAnyway` holds. */
template <typename Option, typename Values>
void storeSwitchedOption (Option& option, const Values& values, bool restartAnyway) noexcept
{
    const bool on = optionOn (values[0]);
    const bool restart = on != option.enabled || restartAnyway;
    option.enabled = on;
    option.values = values;
    if (restart)
        option.clearStates();
}
} // namespace

void FilterUnit::setCombOption (const std::array<float, 6>& values) noexcept
{
    // While on, a new P2 restarts the comb too.
    const bool on = optionOn (values[0]);
    // Decided before the store below overwrites the old switch and P2. The same verdict then
    // resets the comb circuit, so the option and the circuit restart together.
    const bool restart = on != options.comb.enabled || (on && !(values[1] == options.comb.values[1]));
    storeSwitchedOption (options.comb, values, restart);
    if (restart)
        resetCombCircuit();
}

void FilterUnit::setReverbOption (const std::array<float, 3>& values) noexcept
{
    setDiffuser (values[0], values[1], values[2]);
}

void FilterUnit::setBiquadOption (const std::array<float, 2>& values) noexcept
{
    auto& biquad = options.biquad;
    // Rounds before limiting: 1.6 selects type 2, 7 selects 3, and a non-finite value selects 0.
    const int type = std::clamp (static_cast<int> (std::lround (finiteOr (values[1], 0.0f))), 0, maximumBiquadType);
    // Compared before the new type is stored, so that a change of type clears the states even when
    // the switch stays as it was.
    const bool newType = type != biquad.type;
    biquad.type = type;
    storeSwitchedOption (biquad, values, newType);
}

namespace
{
/** Stores a circuit switch; true when it changed (its states are then cleared). */
bool switchCircuit (CircuitSwitch& circuit, bool enabled) noexcept
{
    if (circuit.enabled == enabled)
        return false;
    circuit.enabled = enabled;
    circuit.states.fill (0.0f);
    return true;
}
} // namespace

void FilterUnit::setLumenCircuit (bool enabled) noexcept
{
    // An unchanged switch returns false, so repeated calls arm no further change-over.
    if (switchCircuit (options.lumenCircuit, enabled))
        armChangeOver();
}

void FilterUnit::setCascadeCircuit (bool enabled) noexcept
{
    if (switchCircuit (options.cascadeCircuit, enabled))
        armChangeOver();
}

void FilterUnit::setPhaseBlend (bool enabled) noexcept
{
    if (switchCircuit (options.phaseBlend, enabled))
        armChangeOver();
}

void FilterUnit::designGraphicEq (const CurveBank& block,
                                  float position,
                                  float newResonance,
                                  float pitchSemitones) noexcept
{
    configureSpectrumCascade (block, position, newResonance, pitchSemitones);
}

} // namespace velmor
