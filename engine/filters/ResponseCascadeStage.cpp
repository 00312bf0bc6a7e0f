#include "engine/filters/ResponseCascadeStage.h"

#include "engine/filters/ResponseStageRuns.h"

#include "engine/filters/ResponseCascadeWeights.h"
#include "engine/filters/SectionLanes.h"
#include "engine/filters/StateFloor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <numbers>
#include <tuple>

namespace velmor
{
namespace
{

constexpr int lastStageIndex = 16;
constexpr double fallbackCutoffHz = 1000.0;
constexpr double minimumCutoffHz = 10.0;
constexpr double maximumCutoffShare = 0.49;

// Stage indices of the one-pole low- and high-pass.
constexpr int onePoleLowPassIndex = 0;
constexpr int onePoleHighPassIndex = 4;

// Channel responses that pick a family of their own.
constexpr int highPassResponse = 1;
constexpr int bandPassResponse = 2;
constexpr int notchResponse = 4;
constexpr int peakResponse = 5;

/** The cascade's design in the lanes its sections read, with the sections'
    states, held in registers over a run of samples. */
struct CascadeLanes
{
    __m128d stateGains; ///< a1, a2
    __m128d inputGains; ///< a2, a3
    double k;
    __m128d sections[ResponseCascadeStage::maximumSections]; ///< s1, s2 of each section
};

[[gnu::always_inline]] inline CascadeLanes loadCascade (const ResponseCascadeStage& stage) noexcept
{
    CascadeLanes lanes{ _mm_set_pd (stage.a2, stage.a1), _mm_set_pd (stage.a3, stage.a2), stage.k, {} };
    for (std::size_t n = 0; n < std::size (lanes.sections); ++n)
        lanes.sections[n] = _mm_loadu_pd (stage.sections[n].data());
    return lanes;
}

/** The sections an order runs: the design gives 1 to 3. */
[[gnu::always_inline]] inline int sectionsOf (int order) noexcept
{
    return std::min (order, ResponseCascadeStage::maximumSections);
}

/** Stores the states of the sections an order runs (the others keep theirs). */
[[gnu::always_inline]] inline void
storeStates (const CascadeLanes& lanes, int order, ResponseCascadeStage& stage) noexcept
{
    for (int n = 0; n < sectionsOf (order); ++n)
        _mm_storeu_pd (stage.sections[static_cast<std::size_t> (n)].data(),
                       lanes.sections[static_cast<std::size_t> (n)]);
}

/** The first `order` sections of the two-pole families in a row, each
    section's two states in the two lanes of one register
    (advanceSectionLanes). `family` is a ResponseCascadeFamily; any other
    value hands each section's input on. */
template <int family>
[[gnu::always_inline]] inline double runSections (CascadeLanes& cascade, int order, double input) noexcept
{
    const double k = cascade.k;
    __m128d x = _mm_set1_pd (input); // the section's input in both lanes
    for (int n = 0; n < sectionsOf (order); ++n)
    {
        const __m128d bandLow = advanceSectionLanes (
            cascade.sections[static_cast<std::size_t> (n)], cascade.stateGains, cascade.inputGains, x);
        if constexpr (family == static_cast<int> (ResponseCascadeFamily::lowPass))
        {
            x = _mm_unpackhi_pd (bandLow, bandLow);
        }
        else
        {
            const double in = _mm_cvtsd_f64 (x);
            const double band = _mm_cvtsd_f64 (bandLow);
            const double low = _mm_cvtsd_f64 (_mm_unpackhi_pd (bandLow, bandLow));
            const double high = in - k * band - low;
            double next = in;
            if constexpr (family == static_cast<int> (ResponseCascadeFamily::highPass))
                next = high;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::bandPass))
                next = band;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::notch))
                next = high + low;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::peak))
                next = high + low - k * band;
            x = _mm_set1_pd (next);
        }
    }
    return _mm_cvtsd_f64 (x);
}

/** The one-pole low- or high-pass on a finite input, its state in `state`. */
[[gnu::always_inline]] inline double stepOnePole (double g, bool lowPass, double& state, double e) noexcept
{
    const double v = (e - state) * g / (g + 1.0);
    const double low = state + v;
    state = flushBelowStateFloor (low + v);
    return lowPass ? low : e - low;
}

/** The sections of one family and order on a finite input, then the level. */
template <int family>
[[gnu::always_inline]] inline double stepSections (CascadeLanes& cascade, int order, double level, double e) noexcept
{
    return runSections<family> (cascade, order, e) * level;
}

/** The two-pole families' sample: runSections for the stored family. */
[[gnu::always_inline]] inline double
stepAnyFamily (CascadeLanes& cascade, int family, int order, double level, double e) noexcept
{
    switch (static_cast<ResponseCascadeFamily> (family))
    {
        case ResponseCascadeFamily::lowPass:
            return stepSections<static_cast<int> (ResponseCascadeFamily::lowPass)> (cascade, order, level, e);
        case ResponseCascadeFamily::highPass:
            return stepSections<static_cast<int> (ResponseCascadeFamily::highPass)> (cascade, order, level, e);
        case ResponseCascadeFamily::bandPass:
            return stepSections<static_cast<int> (ResponseCascadeFamily::bandPass)> (cascade, order, level, e);
        case ResponseCascadeFamily::notch:
            return stepSections<static_cast<int> (ResponseCascadeFamily::notch)> (cascade, order, level, e);
        case ResponseCascadeFamily::peak:
            return stepSections<static_cast<int> (ResponseCascadeFamily::peak)> (cascade, order, level, e);
        default:
            return stepSections<-1> (cascade, order, level, e);
    }
}

/** ResponseCascadeStage::process. */
[[gnu::always_inline]] inline double processSample (ResponseCascadeStage& stage, double input) noexcept
{
    const double e = std::isfinite (input) ? input : 0.0;
    double y = 0.0;
    if (stage.onePole)
    {
        y = stepOnePole (
            stage.g, stage.family == static_cast<int> (ResponseCascadeFamily::lowPass), stage.onePoleState, e);
    }
    else
    {
        CascadeLanes lanes = loadCascade (stage);
        y = stepAnyFamily (lanes, stage.family, stage.order, stage.level, e);
        storeStates (lanes, stage.order, stage);
    }
    if (!std::isfinite (y))
    {
        stage.clearStates();
        return 0.0;
    }
    return y;
}

/** A run's input as process takes it: with `checked` a non-finite input
    counts as 0; without, it is taken as it is. Each family's output takes
    its input with a gain that is not 0 (a2, a3 and the one-pole's g are
    positive), so a non-finite input gives a non-finite output on its
    sample, and the run without checks hands over to the checked one. */
template <bool checked>
[[gnu::always_inline]] inline double runInput (float x) noexcept
{
    if constexpr (checked)
        return std::isfinite (x) ? x : 0.0;
    else
        return x;
}

/** process on each input in turn for the one-pole. With `checked` each
    sample is checked as process checks it; without, the run gives false and
    keeps the stage as it was when an output is not a finite float (the
    stages' checks in SectionLanes.h). */
template <bool checked>
[[gnu::always_inline]] inline bool
runOnePoleWith (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    const double g = stage.g;
    const bool lowPass = stage.family == static_cast<int> (ResponseCascadeFamily::lowPass);
    double state = stage.onePoleState;
    for (int i = 0; i < frames; ++i)
    {
        double y = stepOnePole (g, lowPass, state, runInput<checked> (input[i]));
        if constexpr (checked)
        {
            if (!std::isfinite (y)) [[unlikely]]
            {
                stage.clearStates(); // the sections' states too
                state = 0.0;
                y = 0.0;
            }
        }
        output[i] = static_cast<float> (y);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames))
            return false;
    stage.onePoleState = state;
    return true;
}

[[gnu::always_inline]] inline void
runOnePole (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) && runOnePoleWith<false> (stage, input, output, frames))
        return;
    runOnePoleWith<true> (stage, input, output, frames);
}

/** process on each input in turn for one family and order, the design and
    the sections' states in registers over the run; `checked` as in
    runOnePoleWith. */
template <int family, int order, bool checked>
[[gnu::always_inline]] inline bool
runSectionsWith (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    CascadeLanes lanes = loadCascade (stage);
    const double level = stage.level;
    for (int i = 0; i < frames; ++i)
    {
        double y = stepSections<family> (lanes, order, level, runInput<checked> (input[i]));
        if constexpr (checked)
        {
            if (!std::isfinite (y)) [[unlikely]]
            {
                stage.clearStates(); // the one-pole's state and the unused sections' too
                for (auto& section : lanes.sections)
                    section = _mm_setzero_pd();
                y = 0.0;
            }
        }
        output[i] = static_cast<float> (y);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames))
            return false;
    storeStates (lanes, order, stage);
    return true;
}

template <int family, int order>
[[gnu::always_inline]] inline void
runSectionsFor (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) && runSectionsWith<family, order, false> (stage, input, output, frames))
        return;
    runSectionsWith<family, order, true> (stage, input, output, frames);
}

template <int family>
[[gnu::always_inline]] inline void
runFamily (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    switch (stage.order)
    {
        case 1:
            runSectionsFor<family, 1> (stage, input, output, frames);
            break;
        case 2:
            runSectionsFor<family, 2> (stage, input, output, frames);
            break;
        case 3:
            runSectionsFor<family, 3> (stage, input, output, frames);
            break;
        default: // no design gives another order: the sections one sample at a time
            for (int i = 0; i < frames; ++i)
                output[i] = static_cast<float> (processSample (stage, input[i]));
            break;
    }
}

/** process on each input in turn. */
[[gnu::always_inline]] inline void
runFrames (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    if (stage.onePole)
    {
        runOnePole (stage, input, output, frames);
        return;
    }
    switch (static_cast<ResponseCascadeFamily> (stage.family))
    {
        case ResponseCascadeFamily::lowPass:
            runFamily<static_cast<int> (ResponseCascadeFamily::lowPass)> (stage, input, output, frames);
            break;
        case ResponseCascadeFamily::highPass:
            runFamily<static_cast<int> (ResponseCascadeFamily::highPass)> (stage, input, output, frames);
            break;
        case ResponseCascadeFamily::bandPass:
            runFamily<static_cast<int> (ResponseCascadeFamily::bandPass)> (stage, input, output, frames);
            break;
        case ResponseCascadeFamily::notch:
            runFamily<static_cast<int> (ResponseCascadeFamily::notch)> (stage, input, output, frames);
            break;
        case ResponseCascadeFamily::peak:
            runFamily<static_cast<int> (ResponseCascadeFamily::peak)> (stage, input, output, frames);
            break;
        default:
            runFamily<-1> (stage, input, output, frames);
            break;
    }
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** processSample in the AVX encodings (see sectionVexFormAvailable). */
[[gnu::target ("avx")]] double processSampleVex (ResponseCascadeStage& stage, double input) noexcept
{
    return processSample (stage, input);
}

/** runFrames in the AVX encodings. */
[[gnu::target ("avx")]] void
runFramesVex (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    runFrames (stage, input, output, frames);
}

// ---- two records' sections side by side ----

/** Two records' designs and section states by halves (advanceSectionPairLanes). */
struct CascadePairLanes
{
    __m256d stateGains; ///< a1, a2 of each record
    __m256d inputGains; ///< a2, a3
    __m256d k;          ///< each record's k in both lanes of its half
    __m256d level;
    __m256d sections[ResponseCascadeStage::maximumSections];
};

[[gnu::target ("avx")]] inline CascadePairLanes loadCascadePair (const ResponseCascadeStage& a,
                                                                 const ResponseCascadeStage& b) noexcept
{
    CascadePairLanes lanes{ _mm256_setr_pd (a.a1, a.a2, b.a1, b.a2),
                            _mm256_setr_pd (a.a2, a.a3, b.a2, b.a3),
                            _mm256_setr_pd (a.k, a.k, b.k, b.k),
                            _mm256_setr_pd (a.level, a.level, b.level, b.level),
                            {} };
    for (std::size_t n = 0; n < std::size (lanes.sections); ++n)
        lanes.sections[n] = halvesOf (_mm_loadu_pd (a.sections[n].data()), _mm_loadu_pd (b.sections[n].data()));
    return lanes;
}

/** stepSections of one family and order on both records: x holds each
    record's input in both lanes of its half; gives each record's output the
    same way. Each lane's operations are runSections' for its record. */
template <int family, int order>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d stepSectionPair (CascadePairLanes& lanes, __m256d x) noexcept
{
    for (int n = 0; n < order; ++n)
    {
        const __m256d bandLow = advanceSectionPairLanes (
            lanes.sections[static_cast<std::size_t> (n)], lanes.stateGains, lanes.inputGains, x);
        if constexpr (family == static_cast<int> (ResponseCascadeFamily::lowPass))
        {
            x = _mm256_unpackhi_pd (bandLow, bandLow);
        }
        else
        {
            const __m256d band = _mm256_unpacklo_pd (bandLow, bandLow);
            const __m256d low = _mm256_unpackhi_pd (bandLow, bandLow);
            const __m256d kBand = _mm256_mul_pd (lanes.k, band);
            const __m256d high = _mm256_sub_pd (_mm256_sub_pd (x, kBand), low);
            if constexpr (family == static_cast<int> (ResponseCascadeFamily::highPass))
                x = high;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::bandPass))
                x = band;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::notch))
                x = _mm256_add_pd (high, low);
            else
                x = _mm256_sub_pd (_mm256_add_pd (high, low), kBand);
        }
    }
    return _mm256_mul_pd (x, lanes.level);
}

/** Stores one record's states of the sections an order runs: the low half
    (`high` false) or the high half. */
[[gnu::target ("avx")]] inline void
storePairStates (const CascadePairLanes& lanes, bool high, int order, ResponseCascadeStage& stage) noexcept
{
    for (int n = 0; n < order; ++n)
    {
        const __m256d s = lanes.sections[static_cast<std::size_t> (n)];
        _mm_storeu_pd (stage.sections[static_cast<std::size_t> (n)].data(),
                       high ? _mm256_extractf128_pd (s, 1) : _mm256_castpd256_pd128 (s));
    }
}

/** runSectionsWith<family, order, false> on both records in one pass; a
    record whose outputs are not all finite floats keeps its states and runs
    again alone (runFramesVex, as its own run would go on). */
template <int family, int order>
[[gnu::target ("avx")]] void runSectionPair (ResponseCascadeStage& a,
                                             const float* inputA,
                                             float* outputA,
                                             ResponseCascadeStage& b,
                                             const float* inputB,
                                             float* outputB,
                                             int frames) noexcept
{
    CascadePairLanes lanes = loadCascadePair (a, b);
    for (int i = 0; i < frames; ++i)
    {
        const __m256d x = _mm256_cvtps_pd (_mm_setr_ps (inputA[i], inputA[i], inputB[i], inputB[i]));
        const __m128 y = _mm256_cvtpd_ps (stepSectionPair<family, order> (lanes, x));
        outputA[i] = _mm_cvtss_f32 (y);
        outputB[i] = _mm_cvtss_f32 (_mm_movehl_ps (y, y));
    }
    for (const auto [stage, input, output, high] :
         { std::tuple{ &a, inputA, outputA, false }, std::tuple{ &b, inputB, outputB, true } })
    {
        if (floatsAllFinite (output, frames))
            storePairStates (lanes, high, order, *stage);
        else
            runFramesVex (*stage, input, output, frames);
    }
}

/** runSectionPair by family (ResponseCascadeFamily) and order (1 to 3). */
template <int family>
constexpr std::array<StagePairForms<ResponseCascadeStage>::PairRun, ResponseCascadeStage::maximumSections>
    familyPairRuns{ runSectionPair<family, 1>, runSectionPair<family, 2>, runSectionPair<family, 3> };

constexpr std::array<std::array<StagePairForms<ResponseCascadeStage>::PairRun, ResponseCascadeStage::maximumSections>,
                     5>
    sectionPairRuns{ familyPairRuns<0>, familyPairRuns<1>, familyPairRuns<2>, familyPairRuns<3>, familyPairRuns<4> };
static_assert (static_cast<int> (ResponseCascadeFamily::lowPass) == 0 &&
               static_cast<int> (ResponseCascadeFamily::notch) == 4);

/** runSectionPair for the family and order both records run (runsPairableSections). */
void runPairVex (ResponseCascadeStage& a,
                 const float* inputA,
                 float* outputA,
                 ResponseCascadeStage& b,
                 const float* inputB,
                 float* outputB,
                 int frames) noexcept
{
    sectionPairRuns[static_cast<std::size_t> (a.family)][static_cast<std::size_t> (a.order - 1)](
        a, inputA, outputA, b, inputB, outputB, frames);
}

constexpr auto pairRun = runPairVex;
#else
constexpr StagePairForms<ResponseCascadeStage>::PairRun pairRun = nullptr;
#endif

/** True for the families and orders the sections' runs take (runFrames). */
bool runsPairableSections (const ResponseCascadeStage& stage) noexcept
{
    using enum ResponseCascadeFamily;
    const auto family = static_cast<ResponseCascadeFamily> (stage.family);
    return !stage.onePole && stage.order >= 1 && stage.order <= ResponseCascadeStage::maximumSections &&
           (family == lowPass || family == highPass || family == bandPass || family == notch || family == peak);
}

} // namespace

bool responseCascadesPair (const ResponseCascadeStage& a, const ResponseCascadeStage& b) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    return sectionVexFormAvailable && runsPairableSections (a) && runsPairableSections (b) && a.family == b.family &&
           a.order == b.order;
#else
    (void) a;
    (void) b;
    return false;
#endif
}

void runResponseCascadePair (ResponseCascadeStage& a,
                             const float* inputA,
                             float* outputA,
                             ResponseCascadeStage& b,
                             const float* inputB,
                             float* outputB,
                             int frames) noexcept
{
    static constexpr StagePairForms<ResponseCascadeStage> forms{ responseCascadesPair, pairRun, runResponseCascade };
    runPairedOrAlone (forms, a, inputA, outputA, b, inputB, outputB, frames);
}

int responseCascadeStageIndex (int cascadeOrder, int response) noexcept
{
    const int o = std::clamp (cascadeOrder, 0, 3);
    switch (response)
    {
        case highPassResponse:
            return o + 4;
        case bandPassResponse:
            return o <= 1 ? 8 : o + 7;
        case notchResponse:
            return o <= 1 ? 11 : o + 10;
        case peakResponse:
            return o <= 1 ? 14 : o + 13;
        default:
            return o;
    }
}

void ResponseCascadeStage::prepare (double clampedRate) noexcept
{
    sampleRate = clampedRate;
    stageIndex = -1;
    cachedCutoffHz = -1.0;
    cachedResonance = -1.0;
    clearStates();
}

void ResponseCascadeStage::clearStates() noexcept
{
    onePoleState = 0.0;
    for (auto& s : sections)
        s = { 0.0, 0.0 };
}

void ResponseCascadeStage::design (int index, double cutoffHz, double resonance) noexcept
{
    const int i = std::clamp (index, 0, lastStageIndex);
    const double fc = std::isfinite (cutoffHz) ? std::clamp (cutoffHz, minimumCutoffHz, maximumCutoffShare * sampleRate)
                                               : fallbackCutoffHz;
    const double r = std::isfinite (resonance) ? std::clamp (resonance, 0.0, 1.0) : 0.0;
    if (i == stageIndex && fc == cachedCutoffHz && r == cachedResonance)
        return;
    stageIndex = i;
    cachedCutoffHz = fc;
    cachedResonance = r;

    onePole = i == onePoleLowPassIndex || i == onePoleHighPassIndex;
    if (i <= 3)
    {
        family = static_cast<int> (ResponseCascadeFamily::lowPass);
        order = std::max (i, 1);
    }
    else if (i <= 7)
    {
        family = static_cast<int> (ResponseCascadeFamily::highPass);
        order = std::max (i - 4, 1);
    }
    else
    {
        order = (i - 8) % 3 + 1;
        family = static_cast<int> (i <= 10   ? ResponseCascadeFamily::bandPass
                                   : i <= 13 ? ResponseCascadeFamily::notch
                                             : ResponseCascadeFamily::peak);
    }

    // The first-order high-pass keeps the untransformed angle.
    const double angle = std::numbers::pi * fc / sampleRate;
    g = i == onePoleHighPassIndex ? angle : std::tan (angle);

    // Q runs from 0.5 to 15 along an exponential law.
    k = 1.0 / (14.5 * std::expm1 (5.0 * r) / std::expm1 (5.0) + 0.5);
    a1 = 1.0 / ((k + g) * g + 1.0);
    a2 = a1 * g;
    a3 = a2 * g;
    level = onePole ? 1.0 : std::pow (10.0, responseCascadeWeight (r, order, family) / 20.0);
}

double ResponseCascadeStage::process (double input) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return processSampleVex (*this, input);
#endif
    return processSample (*this, input);
}

void runResponseCascade (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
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

void runResponseCascadePortable (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept
{
    runFrames (stage, input, output, frames);
}

bool ResponseCascadeStage::isAtRest() const noexcept
{
    if (onePoleState != 0.0)
        return false;
    return std::all_of (sections.begin(), sections.end(), [] (const auto& s) { return s[0] == 0.0 && s[1] == 0.0; });
}

} // namespace velmor
