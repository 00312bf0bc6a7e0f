#include "engine/sources/FmOperatorBank.h"

#include "engine/sources/ModelFloatWaves.h"
#include "engine/sources/ModelWavePrimitives.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <utility>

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
template <int algorithm, typename F>
[[gnu::always_inline]] inline F modulationOf (int op, const std::array<F, 4>& out, F fb) noexcept
{
    if (op == 3)
        return fb;
    switch (algorithm)
    {
        case 0:
            return out[static_cast<size_t> (op + 1)];
        case 1:
            return op == 0 ? (out[1] + out[2] + out[3]) * threeModulatorGain : F{};
        case 2:
            return op == 0 ? out[1] : (op == 2 ? out[3] : F{});
        case 3:
            return op == 0 ? out[1] + out[2] : (op == 2 ? out[3] : F{});
        case 4:
            return op == 0 ? out[1] : (op == 1 ? out[2] + out[3] : F{});
        default:
            return F{};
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

/** What every operator of a sample reads besides its own phase and envelope. */
struct SampleInputs
{
    double frequency;
    double phaseOffset;
    float m; ///< the index as phase depth
    float shape;
    float colour;
};

/** What operator i's output takes from the bank and the sample's inputs
    besides the outputs above it, its phase and its envelope: the same for
    every sample of a settled run, so a run takes them once, into locals a
    store of an output cannot change. The colour's weights are worked out in
    double. */
struct OperatorTerms
{
    float fade = 0.0f;        ///< the index fade
    float m = 0.0f;           ///< the index as phase depth
    float shapeWeight = 0.0f; ///< the fold of the phase by its own sine (carriers with a Shape)
    bool shaped = false;
    bool coloured = false; ///< a carrier away from the neutral colour
    float p = 0.0f;        ///< the colour's 2nd harmonic weight
    float q = 0.0f;        ///< the colour's 3rd harmonic weight
    float norm = 1.0f;
    float level = 0.0f;
    float outputFade = 0.0f;
};

template <int A, int i>
[[gnu::always_inline]] inline OperatorTerms termsOf (const FmOperatorBank& bank, const SampleInputs& in) noexcept
{
    constexpr auto k = static_cast<size_t> (i);
    OperatorTerms t;
    t.fade = bank.indexFade[k];
    t.m = in.m;
    t.level = bank.level[k];
    t.outputFade = bank.outputFade[k];
    if constexpr (isCarrier (A, i))
    {
        t.shaped = in.shape != 0.0f;
        t.shapeWeight = t.fade * shapeDepth * in.shape;
        t.coloured = in.colour != neutralColour;
        if (t.coloured)
        {
            const double fs = bank.sampleRate;
            const double r = static_cast<double> (bank.ratio[k]) * in.frequency;
            const double s2 = std::clamp ((colourHarmonicLimit * fs - 2.0 * r) / (fadeFraction * fs), 0.0, 1.0);
            const double s3 = std::clamp ((colourHarmonicLimit * fs - 3.0 * r) / (fadeFraction * fs), 0.0, 1.0);
            const double p = secondHarmonicWeight * s2 * std::max ((neutralColour - in.colour) / neutralColour, 0.0f);
            const double q =
                thirdHarmonicWeight * s3 * std::max ((in.colour - neutralColour) / (1.0f - neutralColour), 0.0f);
            t.norm = static_cast<float> (std::sqrt (p * p + 1.0 + q * q));
            t.p = static_cast<float> (p);
            t.q = static_cast<float> (q);
        }
    }
    return t;
}

/** Operator i's output at its phase before the sample (with the phase
    offset: at, narrowed to a float) and its envelope level, from the outputs
    of the operators above it in this sample: for one sample (F float) or
    eight in a row (F floatwave::FloatLanes8), the same float operations
    either way. isa names the instructions of the function it is inlined
    into, for the sine's floor. */
template <int A, int i, typename F, floatwave::Isa isa = floatwave::Isa::baseline>
[[gnu::always_inline]] inline F
operatorOutput (const OperatorTerms& t, const std::array<F, 4>& out, F fb, F at, F envelope) noexcept
{
    using floatwave::sinCycle;
    F H = t.fade * modulationOf<A> (i, out, fb) * t.m + at;
    F y;
    if constexpr (isCarrier (A, i))
    {
        if (t.shaped)
            H += sinCycle<isa> (H) * t.shapeWeight;
        y = sinCycle<isa> (H);
        if (t.coloured)
            y = (y + t.p * sinCycle<isa> (2.0f * H) + t.q * sinCycle<isa> (3.0f * H)) / t.norm;
    }
    else
    {
        y = sinCycle<isa> (H);
    }
    return envelope * y * t.level * t.outputFade;
}

/** The phase an operator's sine reads: its own phase with the phase offset, as a float. */
[[gnu::always_inline]] inline float operatorAt (double phaseOffset, double phase) noexcept
{
    return static_cast<float> (phaseOffset + phase);
}

/** The operator phase after a sample, wrapped by its floor. */
[[gnu::always_inline]] inline double advancedPhase (double phase, double increment) noexcept
{
    const double next = phase + increment;
    return next - modelwave::floorOf (next);
}

/** The 5 Hz DC blocker on the mix, its state snapped to 0 near silence. */
[[gnu::always_inline]] inline float removeDc (FmOperatorBank& bank, float w) noexcept
{
    bank.dcState += (static_cast<double> (w) - bank.dcState) * bank.dcCoefficient;
    if (std::abs (bank.dcState) < dcFloor)
        bank.dcState = 0.0;
    return static_cast<float> (static_cast<double> (w) - bank.dcState);
}

/** The most samples one run of the settled path renders at a time. */
constexpr int chunkFrames = 64;

/** n envelope levels, as n calls of nextSample make them: a settled
    sustain is its level throughout, a run that stays inside a timed stage
    steps in one go, anything else (a stage end inside the run, counted
    samples) sample by sample. */
[[gnu::always_inline]] inline void fillEnvelopeLevels (Envelope& e, float* levels, int n) noexcept
{
    if (e.skippedSamples == 0)
    {
        // nextSample's settled-sustain step: the level it rests on, nothing else changes.
        if (e.stage == Envelope::sustain && e.restsUnread())
        {
            std::fill_n (levels, n, e.sustainLevel);
            return;
        }
        const bool timed = e.stage == Envelope::attack || e.stage == Envelope::hold || e.stage == Envelope::decay ||
                           e.stage == Envelope::release || e.stage == Envelope::delay;
        if (timed && n <= e.stageLength - e.stagePosition - 1)
        {
            e.stepInsideStage (levels, n);
            return;
        }
    }
    for (int j = 0; j < n; ++j)
        levels[j] = e.nextSample();
}

/** n samples of a settled bank without feedback into out, chunkFrames at a
    time: the four operators' phases side by side and each operator's
    envelope levels first, then each operator's outputs eight samples at a
    time in floats (the rest one by one), operator 4 down to 1, then the mix
    and the DC blocker sample by sample. Every sample reads only the outputs
    above it of the same sample, so the order leaves every value as render
    makes it. The next chunk's phases step in the DC blocker's loop: both are
    chains from one sample to the next, and side by side the processor works
    on the two at once. */
template <int A, floatwave::Isa isa>
[[gnu::always_inline]] inline void
renderSettledRun (FmOperatorBank& bank, const SampleInputs& in, float* w, int n) noexcept
{
    using modelwave::FloatLanes;
    using modelwave::laneCount;
    using modelwave::Lanes;
    using Rows = std::array<std::array<float, chunkFrames>, FmOperatorBank::operatorCount>;
    alignas (32) Rows outs;
    alignas (32) std::array<Rows, 2> phaseRows; // this chunk's and the next one's
    alignas (32) float envelopes[chunkFrames];

    // The operators' phase ramps, one operator a lane: each lane steps as advancedPhase does.
    static_assert (FmOperatorBank::operatorCount == laneCount);
    Lanes phase, increment;
    std::memcpy (&phase, bank.phases.data(), sizeof phase);
    std::memcpy (&increment, bank.increments.data(), sizeof increment);
    // Each row holds what the operator's sine reads, operatorAt of its phase.
    const Lanes offset = Lanes{} + in.phaseOffset;
    // With every phase in [0, 1) and every increment in [0, 1) (they are at
    // most 0.49), a sum lies in [0, 2) and its floor is 0 or 1: the wrap is
    // the sum less 1 where it reaches 1, which is what advancedPhase gives,
    // on a shorter chain from one sample to the next.
    bool inRange = true;
    for (int o = 0; o < laneCount; ++o)
        inRange = inRange && phase[o] >= 0.0 && phase[o] < 1.0 && increment[o] >= 0.0 && increment[o] < 1.0;

    std::array<float, FmOperatorBank::operatorCount> last{};
    const auto body = [&](auto unitRange) __attribute__ ((always_inline))
    {
        const auto stepPhase = [&](Rows & rows, int j) __attribute__ ((always_inline))
        {
            const FloatLanes at = __builtin_convertvector(offset + phase, FloatLanes);
            for (int o = 0; o < laneCount; ++o)
                rows[static_cast<size_t> (o)][static_cast<size_t> (j)] = at[o];
            const Lanes next = phase + increment;
            if constexpr (decltype (unitRange)::value)
                phase = next >= 1.0 ? next - 1.0 : next;
            else
                phase = next - modelwave::floorOf (next);
        };

        for (int j = 0; j < std::min (n, chunkFrames); ++j)
            stepPhase (phaseRows[0], j);
        for (int k = 0, c = 0; k < n; k += chunkFrames, ++c)
        {
            const int run = std::min (n - k, chunkFrames);
            const Rows& rows = phaseRows[static_cast<size_t> (c & 1)];
            const auto operatorRun = [&]<int i>() __attribute__ ((always_inline))
            {
                using floatwave::FloatLanes8;
                constexpr int lanes = floatwave::laneCount;
                constexpr auto o = static_cast<size_t> (i);
                const float* ats = rows[o].data();
                fillEnvelopeLevels (bank.envelopes[o], envelopes, run);
                const OperatorTerms terms = termsOf<A, i> (bank, in);

                int j = 0;
                for (; j + lanes <= run; j += lanes)
                {
                    // The outputs above operator i, each row read straight
                    // into its lane value (the rows at and below i, which
                    // the operator does not read, stay 0): a zeroed array
                    // filled by a loop went through memory every eight samples.
                    std::array<FloatLanes8, FmOperatorBank::operatorCount> above;
                    [&]<size_t... u> (std::index_sequence<u...>) __attribute__ ((always_inline))
                    {
                        ((above[u] = FloatLanes8{}), ...);
                        ((u > o ? (void) std::memcpy (&above[u], outs[u].data() + j, sizeof (FloatLanes8)) : (void) 0),
                         ...);
                    }
                    (std::make_index_sequence<FmOperatorBank::operatorCount>{});
                    FloatLanes8 at, envelope;
                    std::memcpy (&at, ats + j, sizeof at);
                    std::memcpy (&envelope, envelopes + j, sizeof envelope);
                    const FloatLanes8 y =
                        operatorOutput<A, i, FloatLanes8, isa> (terms, above, FloatLanes8{}, at, envelope);
                    std::memcpy (outs[o].data() + j, &y, sizeof y);
                }
                for (; j < run; ++j)
                {
                    std::array<float, FmOperatorBank::operatorCount> above{};
                    for (size_t u = o + 1; u < above.size(); ++u)
                        above[u] = outs[u][static_cast<size_t> (j)];
                    outs[o][static_cast<size_t> (j)] =
                        operatorOutput<A, i, float> (terms, above, 0.0f, ats[j], envelopes[j]);
                }
            };
            operatorRun.template operator()<3>();
            operatorRun.template operator()<2>();
            operatorRun.template operator()<1>();
            operatorRun.template operator()<0>();

            const int nextRun = std::min (n - k - run, chunkFrames);
            Rows& nextRows = phaseRows[static_cast<size_t> ((c + 1) & 1)];
            for (int j = 0; j < run; ++j)
            {
                // Only the outputs the mix reads are loaded here; the bank
                // keeps the chunk's last outputs once after the loop.
                std::array<float, FmOperatorBank::operatorCount> column;
                for (size_t o = 0; o < column.size(); ++o)
                    column[o] = outs[o][static_cast<size_t> (j)];
                w[k + j] = removeDc (bank, mixOf<A> (column));
                if (j < nextRun)
                    stepPhase (nextRows, j);
            }
            for (size_t o = 0; o < last.size(); ++o)
                last[o] = outs[o][static_cast<size_t> (run - 1)];
        }
    };
    if (inRange)
        body (std::true_type{});
    else
        body (std::false_type{});
    std::memcpy (bank.phases.data(), &phase, sizeof phase);
    bank.outputs = last;
}

template <int A>
[[gnu::noinline]] void renderSettledBaseline (FmOperatorBank& bank, const SampleInputs& in, float* w, int n) noexcept
{
    renderSettledRun<A, floatwave::Isa::baseline> (bank, in, w, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** The settled run in AVX2 instructions (without fused multiply-adds: the same values). */
template <int A>
[[gnu::target ("avx2")]] [[gnu::noinline]] void
renderSettledWide (FmOperatorBank& bank, const SampleInputs& in, float* w, int n) noexcept
{
    renderSettledRun<A, floatwave::Isa::wide> (bank, in, w, n);
}
#endif

using SettledStep = void (*) (FmOperatorBank&, const SampleInputs&, float*, int) noexcept;

/** One settled step per algorithm, its wiring compiled in. */
constexpr std::array<SettledStep, FmOperatorBank::algorithmCount> settledBaselineSteps{
    &renderSettledBaseline<0>, &renderSettledBaseline<1>, &renderSettledBaseline<2>,
    &renderSettledBaseline<3>, &renderSettledBaseline<4>, &renderSettledBaseline<5>,
};
#if defined(__x86_64__) && defined(__GNUC__)
constexpr std::array<SettledStep, FmOperatorBank::algorithmCount> settledWideSteps{
    &renderSettledWide<0>, &renderSettledWide<1>, &renderSettledWide<2>,
    &renderSettledWide<3>, &renderSettledWide<4>, &renderSettledWide<5>,
};
#endif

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
    const SampleInputs in{ f, phaseOffset, m, shape, colour };

    // Operators 4 down to 1, each as its own code: the algorithm's wiring is known at compile time.
    const auto step = [&]<int i>()
    {
        constexpr auto k = static_cast<size_t> (i);
        if (refresh || std::bit_cast<uint32_t> (ratio[k]) != std::bit_cast<uint32_t> (cachedRatio[k])) [[unlikely]]
            refreshOperator (i, f);
        out[k] = operatorOutput<A, i, float> (
            termsOf<A, i> (*this, in), out, fb, operatorAt (phaseOffset, phases[k]), envelopes[k].nextSample());
        phases[k] = advancedPhase (phases[k], increments[k]);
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
    return removeDc (*this, w);
}

bool FmOperatorBank::rendersSettled (double f) const noexcept
{
    if (!settled || !frequencyValid || f != cachedFrequency || feedback != 0.0f)
        return false;
    for (size_t k = 0; k < ratio.size(); ++k)
        if (std::bit_cast<uint32_t> (ratio[k]) != std::bit_cast<uint32_t> (cachedRatio[k]))
            return false;
    return true;
}

void FmOperatorBank::renderBlock (
    float* out, int n, double f, double phaseOffset, float shape, float colour, bool wide) noexcept
{
    int k = 0;
    for (; k < n && !rendersSettled (f); ++k)
        out[k] = render (f, phaseOffset, 0.0f, shape, colour);

    const float m = indexDepth * std::clamp (index + 0.0f, 0.0f, 1.0f); // render's index offset of 0
    const SampleInputs in{ f, phaseOffset, m, shape, colour };
    const auto a = static_cast<size_t> (std::clamp (algorithm, 0, algorithmCount - 1));
#if defined(__x86_64__) && defined(__GNUC__)
    const SettledStep step = wide ? settledWideSteps[a] : settledBaselineSteps[a];
#else
    (void) wide;
    const SettledStep step = settledBaselineSteps[a];
#endif
    if (k < n)
        step (*this, in, out + k, n - k);
}

} // namespace velmor
