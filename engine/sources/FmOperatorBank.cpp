#include "engine/sources/FmOperatorBank.h"

#include "engine/sources/ModelWavePrimitives.h"
#include "engine/sources/SourceReaders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{

constexpr double dcCutoffHz = 5.0;
/** The DC blocker's state snaps to 0 below this, so no denormal tail remains. */
constexpr double dcFloor = 1.0e-20;
/** The index control reaches at most 0.75 cycles of phase modulation per unit of modulator output. */
constexpr float indexDepth = 0.75f;
/** An operator fades out over 0.42 .. 0.48 of the rate and stops modulating from 0.42. */
constexpr double silentFraction = 0.48;
constexpr double fadeFraction = 0.06;
constexpr double modulatingFraction = 0.42;
constexpr double maximumIncrement = 0.49;
/** The carriers' self-modulation per unit of Shape. */
constexpr float shapeDepth = 0.3f;
/** Colour 0.35 leaves pure sines; below it the second harmonic grows to 0.28, above it the third to 0.38. */
constexpr float neutralColour = 0.35f;
constexpr float secondHarmonicWeight = 0.28f;
constexpr float thirdHarmonicWeight = 0.38f;
constexpr double colourHarmonicLimit = 0.46;
/** 1 / sqrt(3) and 1 / sqrt(2): the sums of equal modulators or carriers keep their level. */
constexpr float threeModulatorGain = 0.57735026f;
constexpr float twoCarrierGain = 0.70710677f;
constexpr float fourCarrierGain = 0.5f;

// Sanitising of the bank settings: range and the value a non-finite field takes.
constexpr float defaultIndex = 0.35f;
constexpr float maximumFeedback = 0.9f;
constexpr float minimumRatio = 0.125f;
constexpr float maximumRatio = 16.0f;
constexpr float minimumSeconds = 0.001f;
constexpr float maximumSeconds = 10.0f;
constexpr float defaultAttack = 0.005f;
constexpr float defaultDecay = 0.3f;
constexpr float defaultSustain = 0.75f;
constexpr float defaultRelease = 0.25f;

float clampOr (float x, float low, float high, float fallback) noexcept
{
    return std::isfinite (x) ? std::clamp (x, low, high) : fallback;
}

/** The shared sine table, looked up once. */
const float* const sineValues = sineTable();

[[gnu::always_inline]] inline double sine (double x) noexcept
{
    return modelwave::sin1 (sineValues, x);
}

/** The operators that reach the output in an algorithm. */
constexpr bool isCarrier (int algorithm, int op) noexcept
{
    switch (algorithm)
    {
        case 2:
            return op == 0 || op == 2;
        case 5:
            return true;
        default:
            return op == 0;
    }
}

/** The modulation input of an operator from the outputs of this sample (operator 4 takes the feedback). */
template <int algorithm>
[[gnu::always_inline]] inline float modulationOf (int op, const std::array<float, 4>& out, float fb) noexcept
{
    if (op == 3)
        return fb;
    switch (algorithm)
    {
        case 0:
            return out[static_cast<size_t> (op + 1)];
        case 1:
            return op == 0 ? (out[1] + out[2] + out[3]) * threeModulatorGain : 0.0f;
        case 2:
            return op == 0 ? out[1] : (op == 2 ? out[3] : 0.0f);
        case 3:
            return op == 0 ? out[1] + out[2] : (op == 2 ? out[3] : 0.0f);
        case 4:
            return op == 0 ? out[1] : (op == 1 ? out[2] + out[3] : 0.0f);
        default:
            return 0.0f;
    }
}

template <int algorithm>
float mixOf (const std::array<float, 4>& out) noexcept
{
    if constexpr (algorithm == 2)
        return (out[0] + out[2]) * twoCarrierGain;
    else if constexpr (algorithm == 5)
        return (out[0] + out[1] + out[2] + out[3]) * fourCarrierGain;
    else
        return out[0];
}

} // namespace

void FmOperatorBank::prepare (double newSampleRate, float smoothingCoeff) noexcept
{
    sampleRate = newSampleRate;
    smoothing = smoothingCoeff;
    dcCoefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * dcCutoffHz / sampleRate);
    frequencyValid = false;
    settled = false;
    for (auto& e : envelopes)
        e.prepare (sampleRate);
}

FmOperatorBankSettings FmOperatorBank::sanitised (const FmOperatorBankSettings& s) noexcept
{
    FmOperatorBankSettings out = s;
    out.algorithm = std::clamp (s.algorithm, 0, algorithmCount - 1);
    out.index = clampOr (s.index, 0.0f, 1.0f, defaultIndex);
    out.feedback = clampOr (s.feedback, 0.0f, maximumFeedback, 0.0f);
    for (size_t i = 0; i < out.operators.size(); ++i)
    {
        const auto& in = s.operators[i];
        auto& op = out.operators[i];
        op.ratio = clampOr (in.ratio, minimumRatio, maximumRatio, 1.0f);
        op.level = clampOr (in.level, 0.0f, 1.0f, 0.0f);
        op.attack = clampOr (in.attack, minimumSeconds, maximumSeconds, defaultAttack);
        op.decay = clampOr (in.decay, minimumSeconds, maximumSeconds, defaultDecay);
        op.sustain = clampOr (in.sustain, 0.0f, 1.0f, defaultSustain);
        op.release = clampOr (in.release, minimumSeconds, maximumSeconds, defaultRelease);
    }
    return out;
}

int FmOperatorBank::applySettings (const FmOperatorBankSettings& settings) noexcept
{
    const auto s = sanitised (settings);
    const auto moved = [this] (float& target, float value)
    {
        if (std::bit_cast<uint32_t> (target) != std::bit_cast<uint32_t> (value))
        {
            target = value;
            settled = false;
        }
    };

    algorithm = s.algorithm;
    moved (indexTarget, s.index);
    moved (feedbackTarget, s.feedback);
    for (size_t i = 0; i < s.operators.size(); ++i)
    {
        const auto& op = s.operators[i];
        moved (ratioTarget[i], op.ratio);
        moved (levelTarget[i], op.level);

        auto& applied = appliedEnvelopes[i];
        if (applied.attackSeconds != op.attack || applied.decaySeconds != op.decay ||
            applied.sustainLevel != op.sustain || applied.releaseSeconds != op.release)
        {
            applied.attackSeconds = op.attack;
            applied.decaySeconds = op.decay;
            applied.sustainLevel = op.sustain;
            applied.releaseSeconds = op.release;
            envelopes[i].setParameters (applied);
        }
    }
    return algorithm;
}

void FmOperatorBank::startNote() noexcept
{
    index = indexTarget;
    feedback = feedbackTarget;
    ratio = ratioTarget;
    level = levelTarget;
    noteCounter = 0;
    settled = false;
    for (auto& e : envelopes)
        e.noteOn (true);
}

void FmOperatorBank::releaseNote() noexcept
{
    for (auto& e : envelopes)
        if (!e.isIdle())
            e.noteOff();
}

void FmOperatorBank::setPhases (double p) noexcept
{
    phases.fill (p == 0.0 ? 0.0 : p);
    outputs.fill (0.0f);
}

void FmOperatorBank::smooth() noexcept
{
    const auto step = [this] (float& x, float target, bool& still)
    {
        const float next = x + (target - x) * smoothing;
        still = still && std::bit_cast<uint32_t> (next) == std::bit_cast<uint32_t> (x);
        x = next;
    };

    bool still = true;
    step (index, indexTarget, still);
    step (feedback, feedbackTarget, still);
    for (size_t i = 0; i < ratio.size(); ++i)
    {
        step (ratio[i], ratioTarget[i], still);
        step (level[i], levelTarget[i], still);
    }
    settled = still;
}

void FmOperatorBank::refreshOperator (int i, double f) noexcept
{
    const auto k = static_cast<size_t> (i);
    cachedRatio[k] = ratio[k];
    const double d = static_cast<double> (ratio[k]) * f;
    const double fs = sampleRate;
    outputFade[k] = static_cast<float> (std::clamp ((silentFraction * fs - d) / (fadeFraction * fs), 0.0, 1.0));
    indexFade[k] = static_cast<float> (std::clamp ((modulatingFraction * fs - d) / std::max (16.0 * f, 1.0), 0.0, 1.0));
    increments[k] = std::min (d / fs, maximumIncrement);
}

template <int A>
float FmOperatorBank::renderAlgorithm (
    double f, bool refresh, double phaseOffset, float m, float shape, float colour) noexcept
{
    std::array<float, operatorCount> out{};
    const float fb = outputs[3] * feedback;

    // Operators 4 down to 1, each as its own code: the algorithm's wiring is known at compile time.
    const auto step = [&]<int i>()
    {
        constexpr auto k = static_cast<size_t> (i);
        if (refresh || std::bit_cast<uint32_t> (ratio[k]) != std::bit_cast<uint32_t> (cachedRatio[k])) [[unlikely]]
            refreshOperator (i, f);

        const float fade = indexFade[k];
        double H = static_cast<double> (fade * modulationOf<A> (i, out, fb) * m) + (phaseOffset + phases[k]);
        double y = 0.0;
        if constexpr (isCarrier (A, i))
        {
            if (shape != 0.0f)
                H += sine (H) * static_cast<double> (fade * shapeDepth * shape);
            y = sine (H);
            if (colour != neutralColour)
            {
                const double fs = sampleRate;
                const double r = static_cast<double> (ratio[k]) * f;
                const double s2 = std::clamp ((colourHarmonicLimit * fs - 2.0 * r) / (fadeFraction * fs), 0.0, 1.0);
                const double s3 = std::clamp ((colourHarmonicLimit * fs - 3.0 * r) / (fadeFraction * fs), 0.0, 1.0);
                const double p = secondHarmonicWeight * s2 * std::max ((neutralColour - colour) / neutralColour, 0.0f);
                const double q =
                    thirdHarmonicWeight * s3 * std::max ((colour - neutralColour) / (1.0f - neutralColour), 0.0f);
                y = (y + p * sine (2.0 * H) + q * sine (3.0 * H)) / std::sqrt (p * p + 1.0 + q * q);
            }
        }
        else
        {
            y = sine (H);
        }

        const float e = envelopes[k].nextSample();
        const double next = phases[k] + increments[k];
        phases[k] = next - modelwave::floorOf (next);
        out[k] = e * static_cast<float> (y) * level[k] * outputFade[k];
    };
    step.template operator()<3>();
    step.template operator()<2>();
    step.template operator()<1>();
    step.template operator()<0>();

    outputs = out;
    return mixOf<A> (out);
}

float FmOperatorBank::render (double f, double phaseOffset, float indexOffset, float shape, float colour) noexcept
{
    if (!settled)
        smooth();
    const float m = indexDepth * std::clamp (index + indexOffset, 0.0f, 1.0f);
    const bool refresh = !frequencyValid || f != cachedFrequency;

    // One step per algorithm, its wiring compiled in.
    using AlgorithmStep = float (FmOperatorBank::*) (double, bool, double, float, float, float) noexcept;
    static constexpr std::array<AlgorithmStep, algorithmCount> steps{
        &FmOperatorBank::renderAlgorithm<0>, &FmOperatorBank::renderAlgorithm<1>, &FmOperatorBank::renderAlgorithm<2>,
        &FmOperatorBank::renderAlgorithm<3>, &FmOperatorBank::renderAlgorithm<4>, &FmOperatorBank::renderAlgorithm<5>,
    };
    const float w = (this->*steps[static_cast<size_t> (std::clamp (algorithm, 0, algorithmCount - 1))]) (
        f, refresh, phaseOffset, m, shape, colour);
    cachedFrequency = f;
    frequencyValid = true;

    dcState += (static_cast<double> (w) - dcState) * dcCoefficient;
    if (std::abs (dcState) < dcFloor)
        dcState = 0.0;
    return static_cast<float> (static_cast<double> (w) - dcState);
}

} // namespace velmor
