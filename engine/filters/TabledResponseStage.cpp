#include "engine/filters/TabledResponseStage.h"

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

constexpr double pi = std::numbers::pi;
constexpr double minimumCutoffHz = 20.0;
constexpr double maximumCutoffShare = 0.45;
constexpr double maximumAngleShare = 0.47;
constexpr double fixedSectionHz = 9.2;
constexpr double highPassHz = 30.0;

constexpr int cutoffRows = 8;
constexpr int resonanceColumns = 6;

/** Measured Q of the section, rows by cutoff, columns by resonance. */
constexpr std::array<double, cutoffRows> cutoffBreakpointsHz{ 29.85,   85.03,   185.99,  500.13,
                                                              1118.44, 2501.25, 8351.61, 15124.82 };
constexpr std::array<double, resonanceColumns> resonanceBreakpoints{ 0.0, 0.15, 0.28421, 0.5, 0.75, 0.95 };
constexpr std::array<std::array<double, resonanceColumns>, cutoffRows> qTable{ {
    { 1.35, 1.73, 2.08, 2.66, 3.38, 3.97 },
    { 1.37, 1.91, 2.46, 3.62, 6.21, 14.23 },
    { 1.24, 1.77, 2.32, 3.49, 6.34, 21.71 },
    { 1.22, 1.73, 2.26, 3.39, 6.14, 22.1 },
    { 1.21, 1.71, 2.21, 3.29, 5.81, 18.52 },
    { 1.18, 1.65, 2.13, 3.09, 5.23, 13.67 },
    { 1.08, 1.46, 1.82, 2.48, 3.69, 6.57 },
    { 1.0, 1.31, 1.58, 2.05, 2.8, 4.16 },
} };

// Below 85.03 Hz the corner is pulled up towards the cutoff, fully at 29.85 Hz.
constexpr double lowCutoffWeightTopHz = 85.03;
constexpr double lowCutoffWeightSpan = 2.84857621440536; // 85.03 / 29.85

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

/** The upper-bound segment of a breakpoint list: index u of its upper end, clamped to 1..last. */
template <std::size_t n>
std::size_t upperSegment (const std::array<double, n>& breakpoints, double v) noexcept
{
    const auto upper = std::upper_bound (breakpoints.begin(), breakpoints.end(), v);
    return static_cast<std::size_t> (
        std::clamp<std::ptrdiff_t> (upper - breakpoints.begin(), 1, static_cast<std::ptrdiff_t> (n) - 1));
}

double tangentOf (double share) noexcept
{
    return std::tan (pi * std::clamp (share, 0.0, maximumAngleShare));
}

void setCoefficients (TabledResponseStage::Section& s, double g, double k) noexcept
{
    s.g = g;
    s.k = k;
    s.a1 = 1.0 / ((g + k) * g + 1.0);
    s.a2 = s.a1 * g;
    s.a3 = s.a2 * g;
}

static_assert (offsetof (TabledResponseStage::Section, ic2) ==
                   offsetof (TabledResponseStage::Section, ic1) + sizeof (double),
               "a section's two states sit side by side for its lane step");

/** A section's design in the lanes its step reads, with its two states,
    held in registers over a run of samples. */
struct SectionLanesHeld
{
    __m128d stateGains; ///< a1, a2
    __m128d inputGains; ///< a2, a3
    double k;
    __m128d states; ///< ic1, ic2
};

[[gnu::always_inline]] inline SectionLanesHeld loadSection (const TabledResponseStage::Section& section) noexcept
{
    return {
        _mm_set_pd (section.a2, section.a1), _mm_set_pd (section.a3, section.a2), section.k, _mm_loadu_pd (&section.ic1)
    };
}

[[gnu::always_inline]] inline void storeStates (const SectionLanesHeld& lanes,
                                                TabledResponseStage::Section& section) noexcept
{
    _mm_storeu_pd (&section.ic1, lanes.states);
}

/** Section::process with the section's two states in the two lanes of one
    register (advanceSectionLanes). */
[[gnu::always_inline]] inline SectionOutputs runSection (SectionLanesHeld& section, double x) noexcept
{
    const __m128d bandLow =
        advanceSectionLanes (section.states, section.stateGains, section.inputGains, _mm_set1_pd (x));
    const double band = _mm_cvtsd_f64 (bandLow);
    const double low = _mm_cvtsd_f64 (_mm_unpackhi_pd (bandLow, bandLow));
    return { x - section.k * band - low, band, low };
}

/** The stage's design and states held in registers over a run of samples. */
struct TabledLanes
{
    SectionLanesHeld designed;
    SectionLanesHeld fixedLow;
    double levelCompensation;
    double amount;
    double mixCoefficient;
    double highPassG;
    double highPassState;
};

[[gnu::always_inline]] inline TabledLanes loadStage (const TabledResponseStage& stage) noexcept
{
    return { loadSection (stage.designed), loadSection (stage.fixedLow),
             stage.levelCompensation,      stage.amount,
             stage.mixCoefficient,         stage.highPassG,
             stage.highPassState };
}

[[gnu::always_inline]] inline void storeStates (const TabledLanes& lanes, TabledResponseStage& stage) noexcept
{
    storeStates (lanes.designed, stage.designed);
    storeStates (lanes.fixedLow, stage.fixedLow);
    stage.highPassState = lanes.highPassState;
}

/** The stage's path for one sample without its check: the section, the
    blend, the fixed section and the high-pass. True when the output and
    the high-pass state are finite. */
[[gnu::always_inline]] inline bool stepStage (TabledLanes& stage, double input, double& y) noexcept
{
    const SectionOutputs first = runSection (stage.designed, input);
    const double blended = lerp (first.lowPass * stage.levelCompensation, first.highPass, stage.amount);
    const SectionOutputs fixed = runSection (stage.fixedLow, stage.mixCoefficient * blended);
    const double z = fixed.lowPass + fixed.highPass - TabledResponseStage::fixedDamping * fixed.bandPass;

    // First-order 30 Hz high-pass.
    y = (z - stage.highPassState) / (1.0 + stage.highPassG);
    stage.highPassState = flushBelowStateFloor (z - y + stage.highPassG * y);
    return std::isfinite (y) && std::isfinite (stage.highPassState);
}

/** TabledResponseStage::process. */
[[gnu::always_inline]] inline double processSample (TabledResponseStage& stage, double input) noexcept
{
    TabledLanes lanes = loadStage (stage);
    double y = 0.0;
    if (!stepStage (lanes, input, y))
    {
        stage.clearStates();
        return 0.0;
    }
    storeStates (lanes, stage);
    return y;
}

/** process on each input in turn, the design and the states in registers
    over the run. With `checked` each sample is checked as process checks
    it; without, the run gives false and keeps the stage as it was when an
    output is not a finite float or the high-pass state is not finite at the
    end (the stages' checks in SectionLanes.h). */
template <bool checked>
[[gnu::always_inline]] inline bool
runFramesWith (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept
{
    TabledLanes lanes = loadStage (stage);
    for (int i = 0; i < frames; ++i)
    {
        double y = 0.0;
        const bool finite = stepStage (lanes, input[i], y);
        if constexpr (checked)
        {
            if (!finite) [[unlikely]]
            {
                lanes.designed.states = _mm_setzero_pd();
                lanes.fixedLow.states = _mm_setzero_pd();
                lanes.highPassState = 0.0;
                y = 0.0;
            }
        }
        output[i] = static_cast<float> (y);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames) || !std::isfinite (lanes.highPassState))
            return false;
    storeStates (lanes, stage);
    return true;
}

/** process on each input in turn. */
[[gnu::always_inline]] inline void
runFrames (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) && runFramesWith<false> (stage, input, output, frames))
        return;
    runFramesWith<true> (stage, input, output, frames);
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** processSample in the AVX encodings (see sectionVexFormAvailable). */
[[gnu::target ("avx")]] double processSampleVex (TabledResponseStage& stage, double input) noexcept
{
    return processSample (stage, input);
}

/** runFrames in the AVX encodings. */
[[gnu::target ("avx")]] void
runFramesVex (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept
{
    runFrames (stage, input, output, frames);
}

// ---- two stages side by side, a stage in each half of the registers ----

/** A section of two stages by halves: each half its stage's a1, a2 / a2, a3,
    k in both lanes and ic1, ic2. */
struct SectionPair
{
    __m256d stateGains;
    __m256d inputGains;
    __m256d k;
    __m256d states;
};

[[gnu::target ("avx")]] inline SectionPair loadSectionPair (const TabledResponseStage::Section& a,
                                                            const TabledResponseStage::Section& b) noexcept
{
    return { _mm256_setr_pd (a.a1, a.a2, b.a1, b.a2),
             _mm256_setr_pd (a.a2, a.a3, b.a2, b.a3),
             _mm256_setr_pd (a.k, a.k, b.k, b.k),
             halvesOf (_mm_loadu_pd (&a.ic1), _mm_loadu_pd (&b.ic1)) };
}

/** The three outputs of runSection in each half. */
struct SectionPairOutputs
{
    __m256d highPass;
    __m256d bandPass;
    __m256d lowPass;
};

/** runSection on both halves: x holds each stage's input in both lanes of its half. */
[[gnu::target ("avx"), gnu::always_inline]] inline SectionPairOutputs runSectionPair (SectionPair& section,
                                                                                      __m256d x) noexcept
{
    const __m256d bandLow = advanceSectionPairLanes (section.states, section.stateGains, section.inputGains, x);
    const __m256d band = _mm256_unpacklo_pd (bandLow, bandLow);
    const __m256d low = _mm256_unpackhi_pd (bandLow, bandLow);
    return { _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (section.k, band)), low), band, low };
}

/** Both stages' designs and states by halves. */
struct TabledPair
{
    SectionPair designed;
    SectionPair fixedLow;
    __m256d levelCompensation;
    __m256d amount;
    __m256d mixCoefficient;
    __m256d highPassG;
    __m256d highPassDivisor; ///< 1 + highPassG
    __m256d highPassState;
};

/** The value of a field of each stage in both lanes of its half. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d byHalves (double first, double second) noexcept
{
    return _mm256_setr_pd (first, first, second, second);
}

[[gnu::target ("avx")]] inline TabledPair loadPair (const TabledResponseStage& a, const TabledResponseStage& b) noexcept
{
    return { loadSectionPair (a.designed, b.designed),
             loadSectionPair (a.fixedLow, b.fixedLow),
             byHalves (a.levelCompensation, b.levelCompensation),
             byHalves (a.amount, b.amount),
             byHalves (a.mixCoefficient, b.mixCoefficient),
             byHalves (a.highPassG, b.highPassG),
             byHalves (1.0 + a.highPassG, 1.0 + b.highPassG),
             byHalves (a.highPassState, b.highPassState) };
}

/** One half of a register: the low one (`high` false) or the high one. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m128d halfOf (__m256d v, bool high) noexcept
{
    return high ? _mm256_extractf128_pd (v, 1) : _mm256_castpd256_pd128 (v);
}

/** Stores one stage's states: the low half (`high` false) or the high half. */
[[gnu::target ("avx")]] inline void
storePairHalf (const TabledPair& pair, bool high, TabledResponseStage& stage) noexcept
{
    _mm_storeu_pd (&stage.designed.ic1, halfOf (pair.designed.states, high));
    _mm_storeu_pd (&stage.fixedLow.ic1, halfOf (pair.fixedLow.states, high));
    stage.highPassState = _mm_cvtsd_f64 (halfOf (pair.highPassState, high));
}

/** stepStage on both halves, each lane with its stage's operations in their order. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d stepPair (TabledPair& pair, __m256d input) noexcept
{
    const SectionPairOutputs first = runSectionPair (pair.designed, input);
    const __m256d fromLow = _mm256_mul_pd (first.lowPass, pair.levelCompensation);
    const __m256d blended =
        _mm256_add_pd (fromLow, _mm256_mul_pd (_mm256_sub_pd (first.highPass, fromLow), pair.amount));
    const SectionPairOutputs fixed = runSectionPair (pair.fixedLow, _mm256_mul_pd (pair.mixCoefficient, blended));
    const __m256d z =
        _mm256_sub_pd (_mm256_add_pd (fixed.lowPass, fixed.highPass),
                       _mm256_mul_pd (_mm256_set1_pd (TabledResponseStage::fixedDamping), fixed.bandPass));
    const __m256d y = _mm256_div_pd (_mm256_sub_pd (z, pair.highPassState), pair.highPassDivisor);
    pair.highPassState =
        flushFourLanesBelowStateFloor (_mm256_add_pd (_mm256_sub_pd (z, y), _mm256_mul_pd (pair.highPassG, y)));
    return y;
}

/** runFramesWith<false> on both stages in one pass; a stage whose outputs
    are not all finite floats or whose high-pass state is not finite keeps
    its states and runs again alone (runFramesVex, as its own run would go on). */
[[gnu::target ("avx")]] void runPairVex (TabledResponseStage& a,
                                         const float* inputA,
                                         float* outputA,
                                         TabledResponseStage& b,
                                         const float* inputB,
                                         float* outputB,
                                         int frames) noexcept
{
    TabledPair pair = loadPair (a, b);
    for (int i = 0; i < frames; ++i)
    {
        const __m256d x = _mm256_cvtps_pd (_mm_setr_ps (inputA[i], inputA[i], inputB[i], inputB[i]));
        const __m128 y = _mm256_cvtpd_ps (stepPair (pair, x));
        outputA[i] = _mm_cvtss_f32 (y);
        outputB[i] = _mm_cvtss_f32 (_mm_movehl_ps (y, y));
    }
    alignas (32) std::array<double, 4> highPassStates;
    _mm256_store_pd (highPassStates.data(), pair.highPassState);
    for (const auto [stage, input, output, high] :
         { std::tuple{ &a, inputA, outputA, false }, std::tuple{ &b, inputB, outputB, true } })
    {
        if (floatsAllFinite (output, frames) && std::isfinite (highPassStates[high ? 2 : 0]))
            storePairHalf (pair, high, *stage);
        else
            runFramesVex (*stage, input, output, frames);
    }
}

constexpr auto pairRun = runPairVex;
#else
constexpr StagePairForms<TabledResponseStage>::PairRun pairRun = nullptr;
#endif

} // namespace

bool tabledStagesPair (const TabledResponseStage&, const TabledResponseStage&) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    // Every design runs the same steps.
    return sectionVexFormAvailable;
#else
    return false;
#endif
}

void runTabledStagePair (TabledResponseStage& a,
                         const float* inputA,
                         float* outputA,
                         TabledResponseStage& b,
                         const float* inputB,
                         float* outputB,
                         int frames) noexcept
{
    static constexpr StagePairForms<TabledResponseStage> forms{ tabledStagesPair, pairRun, runTabledStage };
    runPairedOrAlone (forms, a, inputA, outputA, b, inputB, outputB, frames);
}

SectionOutputs TabledResponseStage::Section::process (double x) noexcept
{
    SectionLanesHeld lanes = loadSection (*this);
    const SectionOutputs outputs = runSection (lanes, x);
    storeStates (lanes, *this);
    return outputs;
}

void TabledResponseStage::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedCutoffHz = -1.0;
    cachedResonance = -1.0;
    setCoefficients (fixedLow, tangentOf (fixedSectionHz / rate), fixedDamping);
    highPassG = tangentOf (highPassHz / rate);
    clearStates();
}

void TabledResponseStage::clearStates() noexcept
{
    designed.ic1 = designed.ic2 = 0.0;
    fixedLow.ic1 = fixedLow.ic2 = 0.0;
    highPassState = 0.0;
}

void TabledResponseStage::design (double cutoffHz, double resonance, double newAmount) noexcept
{
    amount = std::isnan (newAmount) ? 0.5 : std::clamp (newAmount, 0.0, 1.0);
    const double fc = std::clamp (cutoffHz, minimumCutoffHz, maximumCutoffShare * sampleRate);
    const double r = std::clamp (resonance, 0.0, 1.0);
    if (fc == cachedCutoffHz && r == cachedResonance)
        return;
    cachedCutoffHz = fc;
    cachedResonance = r;

    const std::size_t u = upperSegment (cutoffBreakpointsHz, fc);
    const std::size_t t = upperSegment (resonanceBreakpoints, r);
    const double frequencyFraction = std::clamp (std::log (fc / cutoffBreakpointsHz[u - 1]) /
                                                     std::log (cutoffBreakpointsHz[u] / cutoffBreakpointsHz[u - 1]),
                                                 0.0,
                                                 1.0);
    const double resonanceFraction = std::clamp (
        (r - resonanceBreakpoints[t - 1]) / (resonanceBreakpoints[t] - resonanceBreakpoints[t - 1]), 0.0, 1.0);

    // The reciprocals of the table (the damping) are blended.
    const auto damping = [t, resonanceFraction] (const std::array<double, resonanceColumns>& row)
    { return lerp (1.0 / row[t - 1], 1.0 / row[t], resonanceFraction); };
    const double k = lerp (damping (qTable[u - 1]), damping (qTable[u]), frequencyFraction);

    const double lowCutoffWeight =
        std::clamp (std::log (lowCutoffWeightTopHz / fc) / std::log (lowCutoffWeightSpan), 0.0, 1.0);
    const double pulledShare = ((1.0 - std::exp (-6.0 * r)) * 0.023 + 0.835 + 0.17 * lowCutoffWeight) * fc / sampleRate;
    const double g = tangentOf (pulledShare);
    const double nominal = tangentOf (fc / sampleRate);
    levelCompensation = (nominal / g) * (nominal / g);
    mixCoefficient = -0.665 - (1.0 - std::exp (-5.0 * r)) * 0.02;
    setCoefficients (designed, g, k);
}

double TabledResponseStage::process (double input) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return processSampleVex (*this, input);
#endif
    return processSample (*this, input);
}

void runTabledStage (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept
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

void runTabledStagePortable (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept
{
    runFrames (stage, input, output, frames);
}

bool TabledResponseStage::isAtRest() const noexcept
{
    return designed.ic1 == 0.0 && designed.ic2 == 0.0 && fixedLow.ic1 == 0.0 && fixedLow.ic2 == 0.0 &&
           highPassState == 0.0;
}

} // namespace velmor
