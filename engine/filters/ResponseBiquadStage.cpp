#include "engine/filters/ResponseBiquadStage.h"

#include "engine/filters/ResponseStageRuns.h"
#include "engine/filters/SectionLanes.h"

#include "engine/filters/StateFloor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <tuple>

namespace velmor
{
namespace
{

constexpr double minimumCutoffHz = 20.0;
constexpr double maximumCutoffShare = 0.45;
constexpr double maximumWarpedShare = 0.47;

constexpr int highPassResponse = 1;
constexpr int bandPassResponse = 2;
constexpr int notchResponse = 4;
constexpr int peakResponse = 5;

constexpr double plainEmphasis = 0.25;
constexpr double steepLowPassEmphasis = 0.9;

/** Loop feedback k and output gain B over resonance, measured at these breakpoints. */
constexpr std::array<double, 11> resonanceBreakpoints{ 0.0, 0.1587, 0.19, 0.32, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
constexpr std::array<double, 11> feedbackTable{ 0.0, 0.0, 0.116, 0.596, 0.854, 1.26, 1.79, 2.4, 3.01, 3.41, 3.85 };
constexpr std::array<double, 11> gainTable{ 1.176, 1.176, 1.304, 1.782, 2.026, 2.405, 2.808, 3.226, 3.577, 3.77, 3.95 };

/** Linear interpolation of a table at r, the segment found by an upper-bound search. */
double interpolate (const std::array<double, 11>& table, double r) noexcept
{
    const auto upper = std::upper_bound (resonanceBreakpoints.begin(), resonanceBreakpoints.end(), r);
    const auto u = static_cast<std::size_t> (
        std::clamp<std::ptrdiff_t> (upper - resonanceBreakpoints.begin(), 1, resonanceBreakpoints.size() - 1));
    const double fraction = (r - resonanceBreakpoints[u - 1]) / (resonanceBreakpoints[u] - resonanceBreakpoints[u - 1]);
    return table[u - 1] + (table[u] - table[u - 1]) * fraction;
}

} // namespace

void ResponseBiquadStage::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedCutoffHz = -1.0;
    cachedResonance = -1.0;
    clearStates();
}

void ResponseBiquadStage::clearStates() noexcept
{
    states.fill (0.0);
    previousOutput = 0.0;
}

void ResponseBiquadStage::design (int newResponse, bool newSteep, double cutoffHz, double resonance) noexcept
{
    const double fc = std::clamp (cutoffHz, minimumCutoffHz, maximumCutoffShare * sampleRate);
    const double r = std::clamp (resonance, 0.0, 1.0);
    if (!onePoleSwitch && newResponse == response && newSteep == steep && fc == cachedCutoffHz && r == cachedResonance)
        return;
    response = newResponse;
    steep = newSteep;
    cachedCutoffHz = fc;
    cachedResonance = r;
    onePoleSwitch = false;

    k = interpolate (feedbackTable, r);
    const double gainB = interpolate (gainTable, r);

    // The loop pulls the corner down as feedback and frequency rise; the
    // stretched angle puts the peak back at the cutoff.
    const double w = fc / sampleRate;
    const double warped = (0.018 * k / (k + 1.0) + 1.0 + 1.8 * w * w) * w;
    const double g = std::tan (std::numbers::pi * std::min (warped, maximumWarpedShare));
    G = g / (g + 1.0);
    solveFactor = 1.0 / (k * G * G * G * G + 1.0);

    emphasis = plainEmphasis;
    if (response == 0 && steep)
    {
        emphasis = steepLowPassEmphasis;
        outputGain = (1.063 - 0.14 * r * r) * gainB;
    }
    else if (response == bandPassResponse)
    {
        outputGain = (0.674 - 0.08 * r * r - 0.012 * std::min (fc / 1000.0, 3.0)) * gainB;
    }
    else
    {
        outputGain = gainB;
    }
}

namespace
{

/** Which of the loop's outputs the stage hands on, as its response, steep
    flag and one-pole switch choose. */
enum class BiquadOutput
{
    onePoleLow,
    onePoleHigh,
    low,
    steepLow,
    high,
    band,
    steepBand,
    notch,
    peak
};

BiquadOutput outputOf (const ResponseBiquadStage& stage) noexcept
{
    if (stage.onePoleSwitch)
        return stage.response == highPassResponse ? BiquadOutput::onePoleHigh : BiquadOutput::onePoleLow;
    switch (stage.response)
    {
        case highPassResponse:
            return BiquadOutput::high;
        case bandPassResponse:
            return stage.steep ? BiquadOutput::steepBand : BiquadOutput::band;
        case notchResponse:
            return BiquadOutput::notch;
        case peakResponse:
            return BiquadOutput::peak;
        default:
            return stage.steep ? BiquadOutput::steepLow : BiquadOutput::low;
    }
}

/** The loop's design as each sample reads it, with the powers of G that
    follow from it; the same values whether taken once a run or once a sample. */
struct LoopGains
{
    double G;
    double h; ///< 1 - G
    double g2;
    double g3;
    double g4;
    double inputGain;   ///< solveFactor
    double carriedGain; ///< k h solveFactor
    double emphasis;
    double outputGain;
};

LoopGains loopGainsOf (const ResponseBiquadStage& stage) noexcept
{
    const double G = stage.G;
    const double h = 1.0 - G;
    const double g2 = G * G;
    const double g3 = g2 * G;
    return {
        G, h, g2, g3, g3 * G, stage.solveFactor, stage.k * h * stage.solveFactor, stage.emphasis, stage.outputGain
    };
}

/** The stage's states as a sample reads them: s1, s2 and s3, s4 in the two
    lanes of a register each. */
struct LoopStates
{
    __m128d s12;
    __m128d s34;
    double previousOutput;
};

/** One sample of the stage for one output choice, without its check. */
template <BiquadOutput choice>
[[gnu::always_inline]] inline double stepLoop (const LoopGains& c, LoopStates& s, double x) noexcept
{
    // Each one-pole gives y = s + (v - s) G = G v + (1 - G) s, so stage i's
    // output is G^i u plus what the states alone carry to it: b_i = (1 - G)
    // (G^(i-1) s1 + .. + s_i). The loop's zero-delay term is b4 ((((s1 G +
    // s2) G + s3) G + s4) (1 - G)), so u = (x - k b4) solveFactor. Taking
    // the b_i from the states in pairs, the loop's gains folded into one
    // factor and each stage from u directly, the next sample waits on a
    // short chain rather than on four stages in a row; the response is the
    // same, rounded in another order:
    //   b1 = h s1,  b2 = h (G s1 + s2),  b3 = h ((g2 s1 + G s2) + s3),
    //   b4 = h carried,  carried = (g3 s1 + g2 s2) + (G s3 + s4).
    // The lanes take b1, b2 and b3, b4 in pairs, each lane with the
    // operations above in their order: a lane that has no term to add adds
    // -0.0, and one whose state enters alone takes it times 1.0, which leave
    // every value as it is.
    const __m128d negativeZero = _mm_set_sd (-0.0);
    const __m128d sOne = _mm_unpacklo_pd (s.s12, s.s12);
    const __m128d sTwo = _mm_unpackhi_pd (s.s12, s.s12);
    const __m128d sThree = _mm_unpacklo_pd (s.s34, s.s34);
    const __m128d firstSums = _mm_add_pd (_mm_mul_pd (sOne, _mm_set_pd (c.G, 1.0)), _mm_move_sd (s.s12, negativeZero));
    const __m128d secondPart =
        _mm_add_pd (_mm_mul_pd (sOne, _mm_set_pd (c.g3, c.g2)), _mm_mul_pd (sTwo, _mm_set_pd (c.g2, c.G)));
    const __m128d lastTerms =
        _mm_add_pd (_mm_mul_pd (sThree, _mm_set_pd (c.G, 1.0)), _mm_move_sd (s.s34, negativeZero));
    const __m128d secondSums = _mm_add_pd (secondPart, lastTerms);
    const __m128d h = _mm_set1_pd (c.h);
    const __m128d b12 = _mm_mul_pd (firstSums, h);
    const __m128d b34 = _mm_mul_pd (secondSums, h);
    const double carried = _mm_cvtsd_f64 (_mm_unpackhi_pd (secondSums, secondSums)); // b4 / (1 - G)
    const double u = x * c.inputGain - c.carriedGain * carried;

    const __m128d uu = _mm_set1_pd (u);
    const __m128d y12 = _mm_add_pd (_mm_mul_pd (_mm_set_pd (c.g2, c.G), uu), b12);
    const __m128d y34 = _mm_add_pd (_mm_mul_pd (_mm_set_pd (c.g4, c.g3), uu), b34);
    const __m128d two = _mm_set1_pd (2.0);
    s.s12 = flushLanesBelowStateFloor (_mm_sub_pd (_mm_mul_pd (two, y12), s.s12));
    s.s34 = flushLanesBelowStateFloor (_mm_sub_pd (_mm_mul_pd (two, y34), s.s34));
    const double y1 = _mm_cvtsd_f64 (y12);
    const double y2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y12, y12));
    const double y3 = _mm_cvtsd_f64 (y34);
    const double y4 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y34, y34));

    double v = 0.0;
    const double high = u - 2.0 * y1 + y2;
    if constexpr (choice == BiquadOutput::onePoleLow)
        v = y1;
    else if constexpr (choice == BiquadOutput::onePoleHigh)
        v = u - y1;
    else if constexpr (choice == BiquadOutput::high)
        v = high;
    else if constexpr (choice == BiquadOutput::band)
        v = y1 - y2;
    else if constexpr (choice == BiquadOutput::steepBand)
        v = y2 - 2.0 * y3 + y4;
    else if constexpr (choice == BiquadOutput::notch)
        v = y2 + high;
    else if constexpr (choice == BiquadOutput::peak)
        v = y2 + high - 2.0 * (y1 - y2);
    else if constexpr (choice == BiquadOutput::steepLow)
        v = y4;
    else
        v = y2;

    const double emphasised = (v - s.previousOutput) * c.emphasis + v;
    s.previousOutput = v;
    return emphasised * c.outputGain;
}

/** The loop's last state, which each sample checks with the output. */
[[gnu::always_inline]] inline double lastState (const LoopStates& s) noexcept
{
    return _mm_cvtsd_f64 (_mm_unpackhi_pd (s.s34, s.s34));
}

/** process on each input in turn for one output choice, the design and the
    states in registers over the run. With `checked` each sample is checked
    as process checks it; without, the run gives false and keeps the stage
    as it was when an output is not a finite float or the last state is not
    finite at the end (the stages' checks in SectionLanes.h). */
template <BiquadOutput choice, bool checked>
[[gnu::always_inline]] inline bool
runForWith (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept
{
    const LoopGains gains = loopGainsOf (stage);
    LoopStates states{ _mm_loadu_pd (&stage.states[0]), _mm_loadu_pd (&stage.states[2]), stage.previousOutput };
    for (int i = 0; i < frames; ++i)
    {
        const double out = stepLoop<choice> (gains, states, input[i]);
        if constexpr (checked)
        {
            if (!std::isfinite (out) || !std::isfinite (lastState (states))) [[unlikely]]
            {
                states = { _mm_setzero_pd(), _mm_setzero_pd(), 0.0 };
                output[i] = 0.0f;
                continue;
            }
        }
        output[i] = static_cast<float> (out);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames) || !std::isfinite (lastState (states)))
            return false;
    _mm_storeu_pd (&stage.states[0], states.s12);
    _mm_storeu_pd (&stage.states[2], states.s34);
    stage.previousOutput = states.previousOutput;
    return true;
}

/** process on each input in turn for one output choice. */
template <BiquadOutput choice>
[[gnu::always_inline]] inline void
runFor (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) && runForWith<choice, false> (stage, input, output, frames))
        return;
    runForWith<choice, true> (stage, input, output, frames);
}

/** process on each input in turn. */
[[gnu::always_inline]] inline void
runFrames (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept
{
    switch (outputOf (stage))
    {
        case BiquadOutput::onePoleLow:
            runFor<BiquadOutput::onePoleLow> (stage, input, output, frames);
            break;
        case BiquadOutput::onePoleHigh:
            runFor<BiquadOutput::onePoleHigh> (stage, input, output, frames);
            break;
        case BiquadOutput::low:
            runFor<BiquadOutput::low> (stage, input, output, frames);
            break;
        case BiquadOutput::steepLow:
            runFor<BiquadOutput::steepLow> (stage, input, output, frames);
            break;
        case BiquadOutput::high:
            runFor<BiquadOutput::high> (stage, input, output, frames);
            break;
        case BiquadOutput::band:
            runFor<BiquadOutput::band> (stage, input, output, frames);
            break;
        case BiquadOutput::steepBand:
            runFor<BiquadOutput::steepBand> (stage, input, output, frames);
            break;
        case BiquadOutput::notch:
            runFor<BiquadOutput::notch> (stage, input, output, frames);
            break;
        case BiquadOutput::peak:
            runFor<BiquadOutput::peak> (stage, input, output, frames);
            break;
    }
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** runFrames in the AVX encodings (see sectionVexFormAvailable). */
[[gnu::target ("avx")]] void
runFramesVex (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept
{
    runFrames (stage, input, output, frames);
}

// ---- two stages side by side, a stage in each half of the registers ----

/** A value of each stage: `a` in lane 0 and `b` in lane 1 of the first
    stage's half, `c` and `d` in the second's. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d lanesOf (double a, double b, double c, double d) noexcept
{
    return _mm256_setr_pd (a, b, c, d);
}

/** Both stages' loop gains by halves, in the lanes stepLoop reads them. */
struct LoopPairGains
{
    __m256d firstGains; ///< 1, G
    __m256d secondOne;  ///< g2, g3 (times s1)
    __m256d secondTwo;  ///< G, g2 (times s2)
    __m256d h;
    __m256d inputGain;
    __m256d carriedGain;
    __m256d uToFirst; ///< G, g2
    __m256d uToLast;  ///< g3, g4
    __m256d emphasis;
    __m256d outputGain;
};

[[gnu::target ("avx")]] inline LoopPairGains loopPairGainsOf (const LoopGains& a, const LoopGains& b) noexcept
{
    return { lanesOf (1.0, a.G, 1.0, b.G),
             lanesOf (a.g2, a.g3, b.g2, b.g3),
             lanesOf (a.G, a.g2, b.G, b.g2),
             lanesOf (a.h, a.h, b.h, b.h),
             lanesOf (a.inputGain, a.inputGain, b.inputGain, b.inputGain),
             lanesOf (a.carriedGain, a.carriedGain, b.carriedGain, b.carriedGain),
             lanesOf (a.G, a.g2, b.G, b.g2),
             lanesOf (a.g3, a.g4, b.g3, b.g4),
             lanesOf (a.emphasis, a.emphasis, b.emphasis, b.emphasis),
             lanesOf (a.outputGain, a.outputGain, b.outputGain, b.outputGain) };
}

/** Both stages' states by halves: s1, s2 and s3, s4 of each, and each
    one's previous output in both lanes of its half. */
struct LoopPairStates
{
    __m256d s12;
    __m256d s34;
    __m256d previousOutput;
};

/** stepLoop on both halves: x holds each stage's input in both lanes of its
    half; gives each one's output the same way. Each lane's operations are
    stepLoop's for its stage, in their order. */
template <BiquadOutput choice>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d
stepLoopPair (const LoopPairGains& c, LoopPairStates& s, __m256d x) noexcept
{
    const __m256d negativeZero = _mm256_set1_pd (-0.0);
    const __m256d sOne = _mm256_unpacklo_pd (s.s12, s.s12);
    const __m256d sTwo = _mm256_unpackhi_pd (s.s12, s.s12);
    const __m256d sThree = _mm256_unpacklo_pd (s.s34, s.s34);
    const __m256d firstSums =
        _mm256_add_pd (_mm256_mul_pd (sOne, c.firstGains), _mm256_blend_pd (s.s12, negativeZero, 0b0101));
    const __m256d secondPart = _mm256_add_pd (_mm256_mul_pd (sOne, c.secondOne), _mm256_mul_pd (sTwo, c.secondTwo));
    const __m256d lastTerms =
        _mm256_add_pd (_mm256_mul_pd (sThree, c.firstGains), _mm256_blend_pd (s.s34, negativeZero, 0b0101));
    const __m256d secondSums = _mm256_add_pd (secondPart, lastTerms);
    const __m256d b12 = _mm256_mul_pd (firstSums, c.h);
    const __m256d b34 = _mm256_mul_pd (secondSums, c.h);
    const __m256d carried = _mm256_permute_pd (secondSums, 0b1111);
    const __m256d u = _mm256_sub_pd (_mm256_mul_pd (x, c.inputGain), _mm256_mul_pd (c.carriedGain, carried));

    const __m256d y12 = _mm256_add_pd (_mm256_mul_pd (c.uToFirst, u), b12);
    const __m256d y34 = _mm256_add_pd (_mm256_mul_pd (c.uToLast, u), b34);
    const __m256d two = _mm256_set1_pd (2.0);
    s.s12 = flushFourLanesBelowStateFloor (_mm256_sub_pd (_mm256_mul_pd (two, y12), s.s12));
    s.s34 = flushFourLanesBelowStateFloor (_mm256_sub_pd (_mm256_mul_pd (two, y34), s.s34));
    const __m256d y1 = _mm256_unpacklo_pd (y12, y12);
    const __m256d y2 = _mm256_unpackhi_pd (y12, y12);
    const __m256d y3 = _mm256_unpacklo_pd (y34, y34);
    const __m256d y4 = _mm256_unpackhi_pd (y34, y34);

    const __m256d high = _mm256_add_pd (_mm256_sub_pd (u, _mm256_mul_pd (two, y1)), y2);
    __m256d v;
    if constexpr (choice == BiquadOutput::onePoleLow)
        v = y1;
    else if constexpr (choice == BiquadOutput::onePoleHigh)
        v = _mm256_sub_pd (u, y1);
    else if constexpr (choice == BiquadOutput::high)
        v = high;
    else if constexpr (choice == BiquadOutput::band)
        v = _mm256_sub_pd (y1, y2);
    else if constexpr (choice == BiquadOutput::steepBand)
        v = _mm256_add_pd (_mm256_sub_pd (y2, _mm256_mul_pd (two, y3)), y4);
    else if constexpr (choice == BiquadOutput::notch)
        v = _mm256_add_pd (y2, high);
    else if constexpr (choice == BiquadOutput::peak)
        v = _mm256_sub_pd (_mm256_add_pd (y2, high), _mm256_mul_pd (two, _mm256_sub_pd (y1, y2)));
    else if constexpr (choice == BiquadOutput::steepLow)
        v = y4;
    else
        v = y2;

    const __m256d emphasised = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (v, s.previousOutput), c.emphasis), v);
    s.previousOutput = v;
    return _mm256_mul_pd (emphasised, c.outputGain);
}

/** runForWith<choice, false> on both stages in one pass; a stage whose
    outputs are not all finite floats or whose last state is not finite
    keeps its states and runs again alone (runFramesVex, as its own run
    would go on). */
template <BiquadOutput choice>
[[gnu::target ("avx")]] void runPairFor (ResponseBiquadStage& a,
                                         const float* inputA,
                                         float* outputA,
                                         ResponseBiquadStage& b,
                                         const float* inputB,
                                         float* outputB,
                                         int frames) noexcept
{
    const LoopPairGains gains = loopPairGainsOf (loopGainsOf (a), loopGainsOf (b));
    LoopPairStates states{
        _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (&a.states[0])), _mm_loadu_pd (&b.states[0]), 1),
        _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (&a.states[2])), _mm_loadu_pd (&b.states[2]), 1),
        lanesOf (a.previousOutput, a.previousOutput, b.previousOutput, b.previousOutput)
    };
    for (int i = 0; i < frames; ++i)
    {
        const __m256d x = _mm256_cvtps_pd (_mm_setr_ps (inputA[i], inputA[i], inputB[i], inputB[i]));
        const __m128 y = _mm256_cvtpd_ps (stepLoopPair<choice> (gains, states, x));
        outputA[i] = _mm_cvtss_f32 (y);
        outputB[i] = _mm_cvtss_f32 (_mm_movehl_ps (y, y));
    }
    alignas (32) std::array<double, 4> s12, s34, previous;
    _mm256_store_pd (s12.data(), states.s12);
    _mm256_store_pd (s34.data(), states.s34);
    _mm256_store_pd (previous.data(), states.previousOutput);
    for (const auto [stage, input, output, at] :
         { std::tuple{ &a, inputA, outputA, std::size_t{ 0 } }, std::tuple{ &b, inputB, outputB, std::size_t{ 2 } } })
    {
        if (floatsAllFinite (output, frames) && std::isfinite (s34[at + 1]))
        {
            stage->states = { s12[at], s12[at + 1], s34[at], s34[at + 1] };
            stage->previousOutput = previous[at];
        }
        else
        {
            runFramesVex (*stage, input, output, frames);
        }
    }
}

/** runPairFor by output (BiquadOutput), for the output both stages hand on. */
constexpr std::array<StagePairForms<ResponseBiquadStage>::PairRun, 9> pairRuns{
    runPairFor<BiquadOutput::onePoleLow>, runPairFor<BiquadOutput::onePoleHigh>, runPairFor<BiquadOutput::low>,
    runPairFor<BiquadOutput::steepLow>,   runPairFor<BiquadOutput::high>,        runPairFor<BiquadOutput::band>,
    runPairFor<BiquadOutput::steepBand>,  runPairFor<BiquadOutput::notch>,       runPairFor<BiquadOutput::peak>,
};
static_assert (static_cast<int> (BiquadOutput::peak) == 8);

void runPairVex (ResponseBiquadStage& a,
                 const float* inputA,
                 float* outputA,
                 ResponseBiquadStage& b,
                 const float* inputB,
                 float* outputB,
                 int frames) noexcept
{
    pairRuns[static_cast<std::size_t> (outputOf (a))](a, inputA, outputA, b, inputB, outputB, frames);
}

constexpr auto pairRun = runPairVex;
#else
constexpr StagePairForms<ResponseBiquadStage>::PairRun pairRun = nullptr;
#endif

} // namespace

float ResponseBiquadStage::process (float input) noexcept
{
    float y = 0.0f;
    runResponseBiquad (*this, &input, &y, 1);
    return y;
}

void runResponseBiquad (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
    {
        runFramesVex (stage, input, output, frames);
        return;
    }
#endif
    runFrames (stage, input, output, frames);
}

void runResponseBiquadPortable (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept
{
    runFrames (stage, input, output, frames);
}

bool responseBiquadsPair (const ResponseBiquadStage& a, const ResponseBiquadStage& b) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    return sectionVexFormAvailable && outputOf (a) == outputOf (b);
#else
    (void) a;
    (void) b;
    return false;
#endif
}

void runResponseBiquadPair (ResponseBiquadStage& a,
                            const float* inputA,
                            float* outputA,
                            ResponseBiquadStage& b,
                            const float* inputB,
                            float* outputB,
                            int frames) noexcept
{
    static constexpr StagePairForms<ResponseBiquadStage> forms{ responseBiquadsPair, pairRun, runResponseBiquad };
    runPairedOrAlone (forms, a, inputA, outputA, b, inputB, outputB, frames);
}

bool ResponseBiquadStage::isAtRest() const noexcept
{
    return states[0] == 0.0 && states[1] == 0.0 && states[2] == 0.0 && states[3] == 0.0 && previousOutput == 0.0;
}

} // namespace velmor
