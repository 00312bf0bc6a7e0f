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

// The formant bank's ranges and the values a non-finite input takes.
constexpr float minimumFormantScale = 0.1f;
constexpr float maximumFormantScale = 10.0f;
constexpr float minimumFormantQ = 0.1f;
constexpr float maximumFormantQ = 10.0f;
constexpr float minimumFormantLevelDb = -120.0f;

// The graphic equaliser's band law: frequency = base x span^(position + band - 1 + pitch / pitchSpan).
constexpr double graphicBaseHz = 514.46;
constexpr double graphicSpan = 2500.0;
constexpr double graphicPitchSpanSemitones = 136.8;
constexpr double graphicMaximumRateShare = 0.44;
constexpr double graphicMinimumHz = 1.0;
constexpr float graphicMaximumPitch = 144.0f;
constexpr float graphicMinimumQ = 0.70710677f; // Butterworth at no resonance
constexpr float graphicMaximumQ = 10.0f;
constexpr int graphicGroupCount = 4;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

bool optionOn (float p1) noexcept
{
    return p1 >= optionOnThreshold;
}

bool sameCurveBank (const CurveBank& a, const CurveBank& b) noexcept
{
    if (a.graphicEnabled != b.graphicEnabled || !(a.morph == b.morph))
        return false;
    for (size_t g = 0; g < a.curves.size(); ++g)
    {
        const auto& x = a.curves[g];
        const auto& y = b.curves[g];
        if (!(x.value == y.value))
            return false;
        for (size_t k = 0; k < x.points.size(); ++k)
        {
            const auto& p = x.points[k];
            const auto& q = y.points[k];
            if (p.kind != q.kind || !(p.x == q.x) || !(p.y == q.y) || p.shape != q.shape)
                return false;
        }
    }
    return true;
}

} // namespace

void VowelFormantBank::setParameters (float newPosition, float newFrequencyScale, float newQ, float newLevelDb) noexcept
{
    const float p = std::clamp (finiteOr (newPosition, 0.0f), 0.0f, 1.0f);
    const float f = std::clamp (finiteOr (newFrequencyScale, 1.0f), minimumFormantScale, maximumFormantScale);
    const float q2 = std::clamp (finiteOr (newQ, 1.0f), minimumFormantQ, maximumFormantQ);
    const float l = std::clamp (finiteOr (newLevelDb, minimumFormantLevelDb), minimumFormantLevelDb, 0.0f);
    if (designed && p == position && f == frequencyScale && q2 == q && l == levelDb)
        return;
    position = p;
    frequencyScale = f;
    q = q2;
    levelDb = l;
    designed = true;
    ++designCount;
}

void FilterUnit::setCombDistortion (bool enabled, float position, float drive, bool pad) noexcept
{
    auto& stage = options.combDistortion;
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
    allPass.delayOutputGain = static_cast<float> (formantGainCurve (allPass.feedbackAmount));
}

void FilterUnit::setVowelShape (float position, float structure) noexcept
{
    // A non-finite value (a broken state or modulation) takes the middle of
    // the vowel space, as the kernel's own design does.
    constexpr float middleVowel = 0.5f;
    const float p = std::clamp (finiteOr (position, middleVowel), 0.0f, 1.0f);
    const float s = std::clamp (finiteOr (structure, middleVowel), 0.0f, 1.0f);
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
    extraAmount = b;
}

void FilterUnit::setAllPassStages (int stageCount) noexcept
{
    const int count = std::clamp (stageCount, 1, AllPassChain::maxStages);
    if (count == allPass.stageCount)
        return;
    markChanged();
    allPass.stageCount = count;
    allPass.clearStates();
}

void FilterUnit::setSpectrumOption (const std::array<float, 5>& values) noexcept
{
    auto& spectrum = options.spectrum;
    spectrum.enabled = optionOn (values[0]);
    if (spectrum.enabled)
        spectrum.formants.setParameters (values[1] / 100.0f, values[2], values[3], values[4]);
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
    const bool newSecondValue = optionOn (values[0]) && !(values[1] == options.comb.values[1]);
    storeSwitchedOption (options.comb, values, newSecondValue);
}

void FilterUnit::setReverbOption (const std::array<float, 3>& values) noexcept
{
    storeSwitchedOption (options.reverb, values, false);
}

void FilterUnit::setBiquadOption (const std::array<float, 2>& values) noexcept
{
    auto& biquad = options.biquad;
    const int type = std::clamp (static_cast<int> (std::lround (finiteOr (values[1], 0.0f))), 0, maximumBiquadType);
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
    auto& eq = options.graphic;
    const bool on = block.graphicEnabled != 0;
    if (on != eq.enabled)
    {
        eq.enabled = on;
        eq.designed = false;
        for (auto& state : eq.states)
            state = { 0.0f, 0.0f };
    }
    if (!on)
        return;

    const float p = std::isnan (position) ? 0.5f : std::clamp (position, 0.0f, 1.0f);
    const float r = std::clamp (finiteOr (newResonance, 0.0f), 0.0f, 1.0f);
    const float pitch = std::clamp (finiteOr (pitchSemitones, 0.0f), -graphicMaximumPitch, graphicMaximumPitch);
    if (eq.designed && p == eq.position && r == eq.resonance && pitch == eq.pitch && sameCurveBank (block, eq.block))
        return;
    eq.block = block;
    eq.position = p;
    eq.resonance = r;
    eq.pitch = pitch;
    eq.designed = true;

    // The morph runs through the four groups: 0 the first, 1 the last.
    const float morph = std::clamp (finiteOr (block.morph, 0.0f), 0.0f, 1.0f) * (graphicGroupCount - 1);
    const int lower = std::min (static_cast<int> (morph), graphicGroupCount - 2);
    const float t = morph - static_cast<float> (lower);
    const auto& a = block.curves[static_cast<size_t> (lower)];
    const auto& b = block.curves[static_cast<size_t> (lower + 1)];
    const double maximumHz = std::max (graphicMinimumHz, graphicMaximumRateShare * sampleRate);

    for (size_t k = 0; k < GraphicEqStage::bandCount; ++k)
    {
        const auto& pa = a.points[k];
        const auto& pb = b.points[k];
        const double band = pa.x + t * (pb.x - pa.x);
        const double exponent = p + band - 1.0 + pitch / graphicPitchSpanSemitones;
        eq.bandHz[k] = static_cast<float> (
            std::clamp (graphicBaseHz * std::pow (graphicSpan, exponent), graphicMinimumHz, maximumHz));
        const bool bandOn = (t < 0.5f ? pa.kind : pb.kind) != 0;
        eq.bandGains[k] = bandOn ? pa.y + t * (pb.y - pa.y) : 0.0f;
        eq.bandTypes[k] = std::clamp (t < 0.5f ? pa.shape : pb.shape, 0, 6);
        eq.bandQs[k] = graphicMinimumQ + r * (graphicMaximumQ - graphicMinimumQ);
    }
}

} // namespace velmor
