#include "engine/voice/ExcitationStage.h"
#include "engine/voice/ExcitationStageRun.h"

#include "engine/sources/GrainFrameLanes.h"
#include "engine/sources/NoiseGeneratorSteps.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"
#include "engine/voice/VoiceBiquad.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double maxFrequencyRatio = 0.45; ///< of the stage rate: the highest frequency any part reaches
constexpr double minFilterHz = 20.0;
constexpr double minBandPassHz = 10.0;
constexpr double phaseLimit = 1.0e6; ///< phases in cycles are kept below this by subtracting it
constexpr double a4Note = 69.0;
constexpr double middleC = 60.0;

// The struck bar: the fundamental and two inharmonic partials of a free bar,
// the upper ones decaying two and four times faster than the amplitude.
constexpr double barSecondRatio = 2.756;
constexpr double barThirdRatio = 5.404;
constexpr double barFundamentalLevel = 0.7;
constexpr double barSecondLevel = 0.2;
constexpr double barThirdLevel = 0.1;
constexpr double barSecondTimeScale = 0.0005; ///< of DECAY in ms: half the amplitude's time constant
constexpr double barThirdTimeScale = 0.00025; ///< a quarter of it

// The FM pair: a main carrier and a second one at 1.09 times its frequency,
// modulated at 1.37 times the modulator rate with half the index.
constexpr double fmMainLevel = 0.75;
constexpr double fmSecondLevel = 0.25;
constexpr double fmSecondCarrierRatio = 1.09;
constexpr double fmSecondModulatorRatio = 1.37;
constexpr double fmFadeWidth = 0.08; ///< of the rate: the band over which the fade mutes the FM sidebands

// The noise modes: the low-pass corner at a pitch offset of 0 and the five
// formant-like band-passes of colour 16.
constexpr double noiseLowPassHz = 24000.0;
constexpr double butterworthQ = 0.7071;
constexpr std::array<double, ExcitationStage::bandPassCount> bandPassHz{ 2400.0, 2800.0, 3400.0, 4300.0, 5700.0 };
constexpr float bandPassQ = 9.0f;
constexpr float bandPassSumGain = 0.5f;
constexpr int noiseFilterRefreshFrames = 32;
constexpr int stereoWhiteColour = 15;
constexpr int bandPassedColour = 16;
constexpr int lastCharacterColour = 14;
constexpr int firstCharacterColour = 3;

constexpr int fmImpactMode = 1;
constexpr int barMode = 2;
constexpr int decayingNoiseMode = 3;
constexpr int fmToneMode = 4;

/** std::lround of a control, without the library call in the usual range:
    x minus its truncation is exact there, and a half rounds away from zero. */
int roundedControl (float x) noexcept
{
    constexpr float callFree = 1.0e6f;
    if (!(std::fabs (x) < callFree))
        return static_cast<int> (std::lround (x));
    const auto t = static_cast<int> (x);
    const float fraction = x - static_cast<float> (t);
    return fraction >= 0.5f ? t + 1 : fraction <= -0.5f ? t - 1 : t;
}

ToneResponse toneResponseOf (float toneMode) noexcept
{
    const int m = roundedControl (toneMode);
    return m == 1 ? ToneResponse::lowPass : m == 2 ? ToneResponse::highPass : ToneResponse::bandPass;
}

double semitoneRatio (double semitones) noexcept
{
    return std::exp2 (semitones / 12.0);
}

/** A per-frame decay factor for a time constant in seconds. */
double decayFactor (double seconds, double rate) noexcept
{
    return std::exp (-1.0 / (seconds * rate));
}

double wrapPhase (double phase) noexcept
{
    return phase > phaseLimit ? phase - phaseLimit : phase;
}

/** count frames' steps of a phase (wrapPhase of the phase plus step, in
    turn): the phase each frame reads into seen (where not null), the phase
    after them returned. With a step of at least 0 the sums only grow, so
    when the last sum is within the limit (or not a number) no step wrapped
    and the plain sums are the wrapped steps. */
template <int count>
[[gnu::always_inline]] inline double stepPhase (double phase, double step, double* seen) noexcept
{
    std::array<double, count + 1> sums;
    sums[0] = phase;
    for (int k = 0; k < count; ++k)
        sums[k + 1] = sums[k] + step;
    if (!(step >= 0.0 && !(sums[count] > phaseLimit)))
        for (int k = 0; k < count; ++k)
            sums[k + 1] = wrapPhase (sums[k] + step);
    if (seen != nullptr)
        std::copy (sums.begin(), sums.begin() + count, seen);
    return sums[count];
}

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VELMOR_EXCITATION_WIDE 1
/** True where the processor and the system support AVX2 (asked of the
    processor here, not through another file's constant, whose start-up
    may come later). */
bool detectWideLanes() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool wideLanesAvailable = detectWideLanes();
#else
#define VELMOR_EXCITATION_WIDE 0
#endif

} // namespace

void ExcitationStage::updateDecayFactors() noexcept
{
    const double rate = sampleRate;
    const double decayMs = controls[decay];
    decayFactors[amplitudeDecay] = decayFactor (decayMs / 1000.0, rate);
    decayFactors[dropDecay] = decayFactor (controls[dropTime] / 1000.0, rate);
    decayFactors[indexDecay] = decayFactor (controls[modDecay] / 1000.0, rate);
    decayFactors[secondPartialDecay] = decayFactor (decayMs * barSecondTimeScale, rate);
    decayFactors[thirdPartialDecay] = decayFactor (decayMs * barThirdTimeScale, rate);
}

void ExcitationStage::restart (uint32_t generatorSeed) noexcept
{
    time = 0.0;
    carrierPhase = modulatorPhase = 0.0;
    decays.fill (1.0);
    noise = {};
    noise.generatorState = generatorSeed;
    character.prepare (sampleRate);
    toneFilter.states = {};
    noiseLowPass.states = {};
    for (auto& section : noiseBandPasses)
        section.states = {};
    refreshCounter = 0;
    lastNoiseFilterPitch = 1.0e9; // the next noise sample designs the noise filters
}

float ExcitationStage::colouredNoise (int colour) noexcept
{
    if (colour >= 0 && colour <= 2)
        return renderNoiseSample (noise, colour, brownCoefficients[0], brownCoefficients[1]);
    const float w = nextWhiteNoise (noise);
    if (colour >= firstCharacterColour && colour <= lastCharacterColour)
        return character.process (colour, w);
    return w;
}

std::array<float, 2> ExcitationStage::render (double note) noexcept
{
    std::array<float, 2> y{};
    renderExcitationRun (*this, note, &y, 1);
    return y;
}

namespace
{

/** A stage's state inside a run; the private steps of the stage are these. */
using Stage = ExcitationStage;

/** The pitch terms of the tonal modes: the frequency of the last frame's
    shifted pitch and the two phase steps, worked out again only when the
    shifted pitch changes (the same value gives the same bits). */
struct TonalPitch
{
    bool valid = false;
    uint64_t shiftedBits = 0;
    double f = 0.0;
    double carrierStep = 0.0;
    double modulatorStep = 0.0;
};

double tonalFrame (Stage& s, int generatorMode, double p, TonalPitch& pitch, const float* sine) noexcept
{
    // lookupSine's own read of the shared table, without a call per partial
    const auto sineOf = [sine] (double cycles) { return readTableRow (sine, cycles); };
    const double fs = s.sampleRate;
    const double drop = generatorMode == fmToneMode ? 0.0 : s.controls[Stage::pitchDrop] * s.decays[Stage::dropDecay];
    const double env = generatorMode == fmToneMode ? 1.0 : s.decays[Stage::amplitudeDecay];
    const double ratio = s.controls[Stage::modRatio];
    const double phi = s.carrierPhase;

    const double shifted = p + drop;
    if (!pitch.valid || std::bit_cast<uint64_t> (shifted) != pitch.shiftedBits)
    {
        const double highest = maxFrequencyRatio * fs;
        pitch.valid = true;
        pitch.shiftedBits = std::bit_cast<uint64_t> (shifted);
        pitch.f = 440.0 * semitoneRatio (shifted);
        pitch.carrierStep = std::min (pitch.f, highest) / fs;
        pitch.modulatorStep = std::min (ratio * pitch.f, highest) / fs;
    }
    const double f = pitch.f;

    double y = 0.0;
    if (generatorMode == barMode)
    {
        y = (sineOf (barSecondRatio * phi) * barSecondLevel * s.decays[Stage::secondPartialDecay] +
             sineOf (phi) * barFundamentalLevel +
             sineOf (barThirdRatio * phi) * barThirdLevel * s.decays[Stage::thirdPartialDecay]) *
            env;
    }
    else
    {
        const double index = generatorMode == fmImpactMode ? s.controls[Stage::fmIndex] * s.decays[Stage::indexDecay]
                                                           : s.controls[Stage::fmIndex];
        const double fade = std::clamp (
            (maxFrequencyRatio * fs - (index * ratio + fmSecondCarrierRatio) * f) / (fmFadeWidth * fs), 0.0, 1.0);
        if (fade > 0.0)
        {
            const double psi = s.modulatorPhase;
            const double main = sineOf (index / twoPi * sineOf (psi) + phi);
            const double second =
                sineOf (index / (2.0 * twoPi) * sineOf (fmSecondModulatorRatio * psi) + fmSecondCarrierRatio * phi);
            y = fade * env * (fmMainLevel * main + fmSecondLevel * second);
        }
    }

    s.carrierPhase = wrapPhase (s.carrierPhase + pitch.carrierStep);
    s.modulatorPhase = wrapPhase (s.modulatorPhase + pitch.modulatorStep);
    return y;
}

/** Counts the frames to the next refresh and on it designs the noise
    filters if the pitch moved; true when it designed them. */
bool refreshNoiseFilters (Stage& s, double semitones) noexcept
{
    if (s.refreshCounter > 0)
    {
        --s.refreshCounter;
        return false;
    }
    s.refreshCounter = noiseFilterRefreshFrames - 1;
    if (semitones == s.lastNoiseFilterPitch)
        return false;
    s.lastNoiseFilterPitch = semitones;

    const double fs = s.sampleRate;
    const double highest = maxFrequencyRatio * fs;
    const double scale = semitoneRatio (semitones);
    const auto corner = [&] (double hz) { return static_cast<float> (std::clamp (hz * scale, minFilterHz, highest)); };

    designToneBiquad (s.noiseLowPass.coefficients,
                      fs,
                      ToneResponse::lowPass,
                      corner (noiseLowPassHz),
                      static_cast<float> (butterworthQ));
    for (size_t k = 0; k < s.noiseBandPasses.size(); ++k)
        designToneBiquad (s.noiseBandPasses[k].coefficients,
                          fs,
                          ToneResponse::bandPass,
                          std::max (corner (bandPassHz[k]), static_cast<float> (minBandPassHz)),
                          bandPassQ);
    if (s.controls[Stage::toneMode] > 0.5f)
        designToneBiquad (s.toneFilter.coefficients,
                          fs,
                          toneResponseOf (s.controls[Stage::toneMode]),
                          corner (s.controls[Stage::tone]),
                          s.controls[Stage::toneQ]);
    return true;
}

#if defined(__SSE2__)
/** flushToNormal on each lane: a subnormal, zero or non-finite value becomes +0.
    A lane is normal when its magnitude's bits lie in FLT_MIN..FLT_MAX, that
    is when the magnitude plus one exponent step, as a signed integer, passes
    the bits of 2 FLT_MIN minus one: below FLT_MIN it stays under them, and
    an infinity or NaN overflows to a negative value. One compare for two. */
__m128 flushPacked (__m128 v) noexcept
{
    constexpr int exponentStep = 0x00800000;       // the bits of FLT_MIN
    constexpr int belowTwiceSmallest = 0x00ffffff; // of 2 FLT_MIN, minus one
    static_assert (std::bit_cast<int> (FLT_MIN) == exponentStep &&
                   std::bit_cast<int> (2.0f * FLT_MIN) == belowTwiceSmallest + 1);
    static_assert (std::bit_cast<int> (FLT_MAX) + exponentStep == 0x7fffffff);
    const __m128i magnitude = _mm_castps_si128 (_mm_andnot_ps (_mm_set1_ps (-0.0f), v));
    const __m128i normal =
        _mm_cmpgt_epi32 (_mm_add_epi32 (magnitude, _mm_set1_epi32 (exponentStep)), _mm_set1_epi32 (belowTwiceSmallest));
    return _mm_and_ps (v, _mm_castsi128_ps (normal));
}

/** runBiquadChannel on both channels of a section at once, the left input in
    lanes 0 and 2, the right in 1 and 3; the same float steps lane by lane. */
__m128 runBiquadPair (StereoBiquadSection& section, __m128 x) noexcept
{
    const auto& c = section.coefficients;
    float* states = section.states[0].data(); // left 0, left 1, right 0, right 1
    const __m128 held = _mm_loadu_ps (states);
    const __m128 s0 = _mm_shuffle_ps (held, held, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 s1 = _mm_shuffle_ps (held, held, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (c[0]), x), s0);
    const __m128 next0 = flushPacked (
        _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (c[1]), x), _mm_mul_ps (_mm_set1_ps (c[3]), y)), s1));
    const __m128 next1 =
        flushPacked (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (c[2]), x), _mm_mul_ps (_mm_set1_ps (c[4]), y)));
    _mm_storeu_ps (states, _mm_unpacklo_ps (next0, next1));
    return flushPacked (y);
}

std::array<float, 2> lanesOf (__m128 v) noexcept
{
    return { _mm_cvtss_f32 (v), _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))) };
}
#endif

/** Both channels of a pair through a section. */
std::array<float, 2> runSection (StereoBiquadSection& section, std::array<float, 2> y) noexcept
{
#if defined(__SSE2__)
    return lanesOf (runBiquadPair (section, _mm_setr_ps (y[0], y[1], y[0], y[1])));
#else
    for (size_t c = 0; c < 2; ++c)
        y[c] = runBiquadChannel (section.coefficients, section.states[c], y[c]);
    return y;
#endif
}

#if defined(__SSE2__)
/** The struck bar over a run while its phases stay in their usual range:
    the same float steps as tonalFrame and the frame loop, on locals. The
    carrier phase is finite, at least 0 and below barPhaseCeiling, and
    each step is at most one cycle, so every partial's phase lies in
    [0, 2^31): there wrapPhaseUnitQuick is the phase less its truncation,
    the table step needs no clamp or mask, and a truncation to 32 bits is
    the same whole number as floorFast's. */
class BarRun
{
public:
    static constexpr double barPhaseCeiling = 2.0 * phaseLimit;

    /** The run may take the bar's frames from s's carrier phase. */
    static bool fits (const Stage& s) noexcept { return s.carrierPhase >= 0.0 && s.carrierPhase < barPhaseCeiling; }

    /** A carrier step that keeps the phase in range (never NaN). */
    static bool stepFits (double step) noexcept { return step >= 0.0 && step <= 1.0; }

    /** A table read at a phase in [0, 2^31): readTableRow's steps. */
    static float readAt (const float* sine, double phase) noexcept
    {
        constexpr double steps = 2048.0;
        const auto whole = static_cast<double> (static_cast<int32_t> (phase));
        const double s = (phase - whole) * steps;
        const auto i = static_cast<int32_t> (s);
        const float a = sine[i];
        return a + (sine[i + 1] - a) * static_cast<float> (s - i);
    }

    /** Two table reads at once, phases in [0, 2^31) in the two lanes. */
    static __m128 readPair (const float* sine, __m128d phases) noexcept
    {
        const __m128d whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (phases));
        return grainlanes::sineRowPair (sine, _mm_sub_pd (phases, whole));
    }
};

/** A section of both channels held in registers over a run: runBiquadPair's
    steps, its states kept in the lanes the next frame reads them from
    (left, right, left, right) and written back at the end. */
class HeldSection
{
public:
    explicit HeldSection (const StereoBiquadSection& section) noexcept
    {
        const auto& c = section.coefficients;
        for (size_t k = 0; k < c.size(); ++k)
            gains[k] = _mm_set1_ps (c[k]);
        const __m128 held = _mm_loadu_ps (section.states[0].data());
        s0 = _mm_shuffle_ps (held, held, _MM_SHUFFLE (2, 0, 2, 0));
        s1 = _mm_shuffle_ps (held, held, _MM_SHUFFLE (3, 1, 3, 1));
    }

    /** One frame of both channels, x as (left, right, left, right). */
    [[gnu::always_inline]] std::array<float, 2> run (std::array<float, 2> in) noexcept
    {
        const __m128 x = _mm_setr_ps (in[0], in[1], in[0], in[1]);
        const __m128 y = _mm_add_ps (_mm_mul_ps (gains[0], x), s0);
        s0 = flushPacked (_mm_add_ps (_mm_sub_ps (_mm_mul_ps (gains[1], x), _mm_mul_ps (gains[3], y)), s1));
        s1 = flushPacked (_mm_sub_ps (_mm_mul_ps (gains[2], x), _mm_mul_ps (gains[4], y)));
        return lanesOf (flushPacked (y));
    }

    void writeBack (StereoBiquadSection& section) const noexcept
    {
        _mm_storeu_ps (section.states[0].data(), _mm_unpacklo_ps (s0, s1));
    }

private:
    __m128 gains[std::tuple_size_v<decltype (StereoBiquadSection::coefficients)>]{};
    __m128 s0{};
    __m128 s1{};
};

static_assert (Stage::amplitudeDecay == 0 && Stage::dropDecay == 1 && Stage::indexDecay == 2 &&
                   Stage::secondPartialDecay == 3 && Stage::thirdPartialDecay == 4 && Stage::decayCount == 5,
               "the bar's decay row holds the first four decays in order, the third partial's apart");

/** A stage's decays over a run as its array, each stepped by its factor. */
class DecayArray
{
public:
    explicit DecayArray (const Stage& s) noexcept
        : decays (s.decays)
        , factors (s.decayFactors)
    {
    }
    double operator[] (size_t k) const noexcept { return decays[k]; }
    void step() noexcept
    {
        for (size_t k = 0; k < decays.size(); ++k)
            decays[k] *= factors[k];
    }
    void writeBack (Stage& s) const noexcept { s.decays = decays; }

private:
    std::array<double, Stage::decayCount> decays;
    std::array<double, Stage::decayCount> factors;
};

/** The bar's partials summed as tonalFrame sums them, before the
    amplitude's decay: the upper two read as a pair, the fundamental alone. */
struct BarPartialPair
{
    using Decays = DecayArray;
    static constexpr bool takesQuads = false;

    [[gnu::always_inline]] static double sum (const float* sine, double phi, const Decays& decays) noexcept
    {
        const __m128 upper = BarRun::readPair (sine, _mm_setr_pd (barSecondRatio * phi, barThirdRatio * phi));
        const double second = _mm_cvtss_f32 (upper);
        const double third = _mm_cvtss_f32 (_mm_shuffle_ps (upper, upper, _MM_SHUFFLE (1, 1, 1, 1)));
        const double fundamental = BarRun::readAt (sine, phi);
        return second * barSecondLevel * decays[Stage::secondPartialDecay] + fundamental * barFundamentalLevel +
               third * barThirdLevel * decays[Stage::thirdPartialDecay];
    }
};

/** The same sum with the three reads in the lanes of one row (the
    fundamental, the second and third partials, the fundamental again),
    each lane taking BarRun::readAt's steps, and the terms as products of
    the row: the fundamental's level times 1 is its own product, and the sum
    keeps its order (second, then fundamental, then third). Built without
    AVX it is the baseline's pairs; BarRunWide takes it in 256-bit lanes. */
// The builtins' 256-bit results stay inside the AVX2 run they are inlined
// into: no call passes them, so GCC's note on their calling convention does
// not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
struct BarPartialRow
{
    using Doubles = double __attribute__ ((vector_size (32)));
    using Floats = float __attribute__ ((vector_size (16)));
    using Words = int32_t __attribute__ ((vector_size (16)));
    static constexpr bool takesQuads = true;

    /** The gains of four frames in a row, lane k holding frame k's. */
    struct QuadGains
    {
        Doubles amplitude;
        Doubles second;
        Doubles third;
    };

    /** The decays over a run: the first four in the lanes of one row, the
        third partial's apart; each lane's step is the array's product. */
    class Decays
    {
    public:
        explicit Decays (const Stage& s) noexcept
            : row{ s.decays[0], s.decays[1], s.decays[2], s.decays[3] }
            , rowFactors{ s.decayFactors[0], s.decayFactors[1], s.decayFactors[2], s.decayFactors[3] }
            , third (s.decays[4])
            , thirdFactor (s.decayFactors[4])
        {
        }
        double operator[] (size_t k) const noexcept { return k < 4 ? row[k] : third; }
        void step() noexcept
        {
            row *= rowFactors;
            third *= thirdFactor;
        }
        void writeBack (Stage& s) const noexcept
        {
            for (size_t k = 0; k < 4; ++k)
                s.decays[k] = row[k];
            s.decays[4] = third;
        }

        /** The gains of the next four frames, the decays stepped past them
            (four of step's products in turn). */
        [[gnu::always_inline]] QuadGains quad() noexcept
        {
            const Doubles r0 = row;
            const Doubles r1 = r0 * rowFactors;
            const Doubles r2 = r1 * rowFactors;
            const Doubles r3 = r2 * rowFactors;
            row = r3 * rowFactors;
            const double t0 = third;
            const double t1 = t0 * thirdFactor;
            const double t2 = t1 * thirdFactor;
            const double t3 = t2 * thirdFactor;
            third = t3 * thirdFactor;
            constexpr int a = Stage::amplitudeDecay;
            constexpr int b = Stage::secondPartialDecay;
            const Doubles early = __builtin_shufflevector (r0, r1, a, 4 + a, b, 4 + b);
            const Doubles late = __builtin_shufflevector (r2, r3, a, 4 + a, b, 4 + b);
            return { __builtin_shufflevector (early, late, 0, 1, 4, 5),
                     __builtin_shufflevector (early, late, 2, 3, 6, 7),
                     Doubles{ t0, t1, t2, t3 } };
        }

    private:
        friend struct BarPartialRow;
        Doubles row;
        Doubles rowFactors;
        double third;
        double thirdFactor;
    };

    /** Four table reads, each lane taking BarRun::readAt's steps. (A gather
        of the four points' pairs counts fewer instructions but measured
        slower on the clock than these loads.) */
    [[gnu::always_inline]] static Floats readQuad (const float* sine, const Doubles& phases) noexcept
    {
        constexpr double steps = 2048.0;
        // one conversion each way (the vector conversions split the widening in halves)
        const Doubles wrapped = phases - Doubles (__builtin_ia32_cvtdq2pd256 (__builtin_ia32_cvttpd2dq256 (phases)));
        const Doubles at = wrapped * steps;
        const Words whole = __builtin_convertvector(at, Words);
        const Floats along = __builtin_convertvector(at - Doubles (__builtin_ia32_cvtdq2pd256 (whole)), Floats);
        alignas (16) std::array<int32_t, 4> index{};
        std::memcpy (index.data(), &whole, sizeof (index));
        __m128 a, b;
        grainlanes::loadPairs (sine, index.data(), a, b);
        return Floats (a) + (Floats (b) - Floats (a)) * along;
    }

    /** v in doubles (by reference: a 256-bit value may not cross a call built without AVX). */
    [[gnu::always_inline]] static void widen (const Floats& v, Doubles& wide) noexcept
    {
        wide = Doubles (__builtin_ia32_cvtps2pd256 (v));
    }

    [[gnu::always_inline]] static double sum (const float* sine, double phi, const Decays& decays) noexcept
    {
        const Doubles ratios{ 1.0, barSecondRatio, barThirdRatio, 1.0 };
        Doubles read;
        widen (readQuad (sine, Doubles{ phi, phi, phi, phi } * ratios), read);
        const Doubles levels{ barFundamentalLevel, barSecondLevel, barThirdLevel, 0.0 };
        // lane 3 is left out of the sum (its level is 0): it repeats the third gain
        const Doubles gains{ 1.0, decays.row[Stage::secondPartialDecay], decays.third, decays.third };
        const Doubles terms = read * levels * gains;
        return terms[1] + terms[0] + terms[2];
    }

    /** The bar's values of four frames as floats (sum times the amplitude's
        decay, narrowed), lane k from frame k's carrier phase and gains: each
        partial's reads in the lanes of one row, and the terms taken in sum's
        order lane by lane. */
    [[gnu::always_inline]] static Floats quad (const float* sine, const Doubles& phi, const QuadGains& gains) noexcept
    {
        Doubles fundamental, second, third;
        widen (readQuad (sine, phi), fundamental);
        widen (readQuad (sine, phi * barSecondRatio), second);
        widen (readQuad (sine, phi * barThirdRatio), third);
        const Doubles y = (second * barSecondLevel * gains.second + fundamental * barFundamentalLevel +
                           third * barThirdLevel * gains.third) *
                          gains.amplitude;
        return __builtin_convertvector(y, Floats);
    }
};
#pragma GCC diagnostic pop

/** renderExcitationRun's frames for the bar (BarRun::fits holds): phases,
    decays and time on locals, written back at the end. Returns the frames
    rendered: all of them, or fewer where a new pitch gives a step out of
    range (the frame loop then takes the rest, its pitch already known). */
template <class Partials, bool toned>
[[gnu::always_inline]] inline int barFrames (
    Stage& s, double tonalPitch, TonalPitch& pitch, const float* sine, std::array<float, 2>* out, int frames) noexcept
{
    const double fs = s.sampleRate;
    const double frameTime = 1.0 / fs;
    const double highest = maxFrequencyRatio * fs;
    const double ratio = s.controls[Stage::modRatio];
    const double pitchDrop = s.controls[Stage::pitchDrop];
    const float level = s.levelGain, panLeft = s.panLeft, panRight = s.panRight;
    typename Partials::Decays decays (s);
    HeldSection tone (s.toneFilter);
    double phi = s.carrierPhase;
    double psi = s.modulatorPhase;
    double time = s.time;
    const auto shiftedAt = [&] { return tonalPitch + pitchDrop * decays[Stage::dropDecay]; };
    // With no pitch drop the drop's product is a zero whose sign stays (a
    // finite decay times a factor in [0, 1] keeps its sign): the shifted
    // pitch keeps its bits over the run, and needs no check frame by frame.
    const double dropFactor = s.decayFactors[Stage::dropDecay];
    const bool steadyPitch =
        pitchDrop == 0.0 && dropFactor >= 0.0 && dropFactor <= 1.0 && std::isfinite (decays[Stage::dropDecay]);
    int n = 0;
    while (n < frames)
    {
        const double shifted = shiftedAt();
        if (!pitch.valid || std::bit_cast<uint64_t> (shifted) != pitch.shiftedBits)
        {
            pitch.valid = true;
            pitch.shiftedBits = std::bit_cast<uint64_t> (shifted);
            pitch.f = 440.0 * semitoneRatio (shifted);
            pitch.carrierStep = std::min (pitch.f, highest) / fs;
            pitch.modulatorStep = std::min (ratio * pitch.f, highest) / fs;
            if (!BarRun::stepFits (pitch.carrierStep))
            {
                frames = n;
                break;
            }
        }

        // The frames at this pitch, in a loop of their own: the pitch's
        // design (a call) stays outside it, so its values keep to registers.
        const uint64_t shiftedBits = pitch.shiftedBits;
        const double carrierStep = pitch.carrierStep, modulatorStep = pitch.modulatorStep;
        if constexpr (Partials::takesQuads)
        {
            // At a pitch that stands over the run, four frames at a time.
            constexpr int quad = 4;
            if (steadyPitch)
                for (; frames - n >= quad; n += quad)
                {
                    std::array<double, quad> phases;
                    phi = stepPhase<quad> (phi, carrierStep, phases.data());
                    psi = stepPhase<quad> (psi, modulatorStep, nullptr);
                    for (int k = 0; k < quad; ++k)
                        time += frameTime;
                    const auto gains = decays.quad();
                    const auto v = Partials::quad (
                        sine, typename Partials::Doubles{ phases[0], phases[1], phases[2], phases[3] }, gains);
                    for (int k = 0; k < quad; ++k)
                    {
                        std::array<float, 2> pair{ v[k], v[k] };
                        if constexpr (toned)
                            pair = tone.run (pair);
                        out[n + k] = { pair[0] * level * panLeft, pair[1] * level * panRight };
                    }
                }
            if (n == frames)
                break;
        }
        do
        {
            const double y = Partials::sum (sine, phi, decays) * decays[Stage::amplitudeDecay];
            phi = wrapPhase (phi + carrierStep);
            psi = wrapPhase (psi + modulatorStep);

            const auto v = static_cast<float> (y);
            std::array<float, 2> pair{ v, v };
            if constexpr (toned)
                pair = tone.run (pair);

            time += frameTime;
            decays.step();
            out[n] = { pair[0] * level * panLeft, pair[1] * level * panRight };
            ++n;
        } while (n < frames && (steadyPitch || std::bit_cast<uint64_t> (shiftedAt()) == shiftedBits));
    }
    if constexpr (toned)
        tone.writeBack (s.toneFilter);
    decays.writeBack (s);
    s.carrierPhase = phi;
    s.modulatorPhase = psi;
    s.time = time;
    return frames;
}

#if VELMOR_EXCITATION_WIDE
template <bool toned>
[[gnu::target ("avx2")]] int barRunWide (
    Stage& s, double tonalPitch, TonalPitch& pitch, const float* sine, std::array<float, 2>* out, int frames) noexcept
{
    return barFrames<BarPartialRow, toned> (s, tonalPitch, pitch, sine, out, frames);
}
#endif

/** The bar's run in the widest form the processor takes (wideForm asks for it). */
int renderBarRun (Stage& s,
                  double tonalPitch,
                  TonalPitch& pitch,
                  const float* sine,
                  bool toned,
                  bool wideForm,
                  std::array<float, 2>* out,
                  int frames) noexcept
{
#if VELMOR_EXCITATION_WIDE
    if (wideForm && wideLanesAvailable)
        return toned ? barRunWide<true> (s, tonalPitch, pitch, sine, out, frames)
                     : barRunWide<false> (s, tonalPitch, pitch, sine, out, frames);
#endif
    return toned ? barFrames<BarPartialPair, true> (s, tonalPitch, pitch, sine, out, frames)
                 : barFrames<BarPartialPair, false> (s, tonalPitch, pitch, sine, out, frames);
}
#endif

/** nextWhiteNoise's draw, inline in the frame. */
float whiteOf (NoiseGeneratorState& noise) noexcept
{
    return noiseSteps::nextUnit (noise.generatorState) * 2.0f - 1.0f;
}

/** Colour 16 over a run in lanes: the five band-passes, the low-pass below
    the pitch, the decay and the tone filter on locals, each lane taking the
    float steps of runBiquadPair in the order of the frame loop (no fused
    multiply-adds), so the frames and the states are those the sections
    give a frame at a time through runSection. Sections 0 to 3 share one row of eight
    lanes (section k's left and right in lanes 2k and 2k + 1), section 4, the
    low-pass and the tone filter each fill a row of four (left, right,
    left, right). Built for the baseline and, where the processor has AVX2,
    again in 256-bit registers, where the row of eight is one register. */
namespace bandlanes
{

using Lanes8 = float __attribute__ ((vector_size (32)));
using Words8 = uint32_t __attribute__ ((vector_size (32)));
using Signed8 = int32_t __attribute__ ((vector_size (32)));
using Lanes4 = float __attribute__ ((vector_size (16)));
using Words4 = uint32_t __attribute__ ((vector_size (16)));
using Signed4 = int32_t __attribute__ ((vector_size (16)));

template <class F>
struct WordsOf;
template <>
struct WordsOf<Lanes8>
{
    using Unsigned = Words8;
    using Signed = Signed8;
};
template <>
struct WordsOf<Lanes4>
{
    using Unsigned = Words4;
    using Signed = Signed4;
};

/** flushPacked's test on each lane: the magnitude's bits plus one exponent
    step pass those of 2 FLT_MIN minus one, as signed words, only for a
    normal float (the add wraps on unsigned words). The rows go by
    reference here: a 256-bit value may not cross a call built without AVX. */
template <class F>
[[gnu::always_inline]] inline void flushInPlace (F& v) noexcept
{
    using U = typename WordsOf<F>::Unsigned;
    using I = typename WordsOf<F>::Signed;
    constexpr uint32_t magnitudeBits = 0x7fffffffu;
    constexpr uint32_t exponentStep = 0x00800000u;
    constexpr int32_t belowTwiceSmallest = 0x00ffffff;
    const U bits = reinterpret_cast<U> (v);
    const I normal = reinterpret_cast<I> ((bits & magnitudeBits) + exponentStep) > belowTwiceSmallest;
    v = reinterpret_cast<F> (bits & reinterpret_cast<U> (normal));
}

template <class F>
[[gnu::always_inline]] inline void magnitudeInto (const F& v, F& m) noexcept
{
    using U = typename WordsOf<F>::Unsigned;
    constexpr uint32_t magnitudeBits = 0x7fffffffu;
    m = reinterpret_cast<F> (reinterpret_cast<U> (v) & magnitudeBits);
}

/** Clears the lanes of inside (folded to four) whose magnitude in v lies
    outside low..FLT_MAX (a NaN lies in no range). */
[[gnu::always_inline]] inline void keepInside (const Lanes4& v, float low, Signed4& inside) noexcept
{
    Lanes4 m;
    magnitudeInto (v, m);
    inside &= (m >= low) & (m <= FLT_MAX);
}

[[gnu::always_inline]] inline void keepInside (const Lanes8& v, float low, Signed4& inside) noexcept
{
    keepInside (__builtin_shufflevector (v, v, 0, 1, 2, 3), low, inside);
    keepInside (__builtin_shufflevector (v, v, 4, 5, 6, 7), low, inside);
}

/** A row of biquad sections: runBiquadPair's steps on every lane. */
template <class F>
struct SectionRow
{
    F c0, c1, c2, c3, c4;
    F s0, s1;

    /** One step on inputs x into y. Watched, the flushes are left out and
        the magnitudes they would test go into smallest's minimum. */
    template <bool watched>
    [[gnu::always_inline]] void step (const F& x, F& y, F& smallest) noexcept
    {
        y = c0 * x + s0;
        s0 = c1 * x - c3 * y + s1;
        s1 = c2 * x - c4 * y;
        if constexpr (watched)
        {
            keepSmallest (smallest, s0);
            keepSmallest (smallest, s1);
            keepSmallest (smallest, y);
        }
        else
        {
            flushInPlace (s0);
            flushInPlace (s1);
            flushInPlace (y);
        }
    }

    template <bool watched>
    [[gnu::always_inline]] F step (const F& x, F& smallest) noexcept requires (sizeof (F) == 16)
    {
        F y;
        step<watched> (x, y, smallest);
        return y;
    }

    /** Clears the lanes of inside where a state is not finite. */
    [[gnu::always_inline]] void keepFinite (Signed4& inside) const noexcept
    {
        keepInside (s0, 0.0f, inside);
        keepInside (s1, 0.0f, inside);
    }

    template <class V>
    [[gnu::always_inline]] static void keepSmallest (V& smallest, const V& v) noexcept
    {
        V m;
        magnitudeInto (v, m);
        smallest = m < smallest ? m : smallest;
    }
};

/** Two sections in a row of four: a's left and right channels in lanes 0
    and 1, b's in lanes 2 and 3. */
[[gnu::always_inline]] inline void
takeSectionPair (SectionRow<Lanes4>& row, const StereoBiquadSection& a, const StereoBiquadSection& b) noexcept
{
    const auto& ca = a.coefficients;
    const auto& cb = b.coefficients;
    row.c0 = Lanes4{ ca[0], ca[0], cb[0], cb[0] };
    row.c1 = Lanes4{ ca[1], ca[1], cb[1], cb[1] };
    row.c2 = Lanes4{ ca[2], ca[2], cb[2], cb[2] };
    row.c3 = Lanes4{ ca[3], ca[3], cb[3], cb[3] };
    row.c4 = Lanes4{ ca[4], ca[4], cb[4], cb[4] };
}

[[gnu::always_inline]] inline void
takeStatePair (SectionRow<Lanes4>& row, const StereoBiquadSection& a, const StereoBiquadSection& b) noexcept
{
    const auto& sa = a.states;
    const auto& sb = b.states;
    row.s0 = Lanes4{ sa[0][0], sa[1][0], sb[0][0], sb[1][0] };
    row.s1 = Lanes4{ sa[0][1], sa[1][1], sb[0][1], sb[1][1] };
}

[[gnu::always_inline]] inline void
storeStatePair (const SectionRow<Lanes4>& row, StereoBiquadSection& a, StereoBiquadSection& b) noexcept
{
    a.states[0] = { row.s0[0], row.s1[0] };
    a.states[1] = { row.s0[1], row.s1[1] };
    b.states[0] = { row.s0[2], row.s1[2] };
    b.states[1] = { row.s0[3], row.s1[3] };
}

/** One section in a row of four: its left channel in lanes 0 and 2, its right in 1 and 3. */
[[gnu::always_inline]] inline void takeSection (SectionRow<Lanes4>& row, const StereoBiquadSection& section) noexcept
{
    takeSectionPair (row, section, section);
}

[[gnu::always_inline]] inline void takeStates (SectionRow<Lanes4>& row, const StereoBiquadSection& section) noexcept
{
    takeStatePair (row, section, section);
}

[[gnu::always_inline]] inline void storeStates (const SectionRow<Lanes4>& row, StereoBiquadSection& section) noexcept
{
    section.states[0] = { row.s0[0], row.s1[0] };
    section.states[1] = { row.s0[1], row.s1[1] };
}

/** The five band-passes, the low-pass and the tone filter of a stage on
    locals. Below its pitch (chained) the stage's low-pass shares section
    4's row, a frame behind it: section 4 in lanes 0 and 1 on frame n, the
    low-pass in lanes 2 and 3 on frame n - 1, whose band sum is its input. */
template <bool chained>
struct NoiseSections
{
    SectionRow<Lanes8> first; ///< sections 0 to 3
    SectionRow<Lanes4> last;  ///< section 4, chained with the low-pass beside it
    SectionRow<Lanes4> lowPass; ///< unchained only
    SectionRow<Lanes4> tone;

    [[gnu::always_inline]] void takeCoefficients (const Stage& s) noexcept
    {
        const auto& b = s.noiseBandPasses;
        // The rows go by reference: a 256-bit value may not cross a call built without AVX.
        const auto row = [&b] (size_t k, Lanes8& r)
        {
            r = Lanes8{ b[0].coefficients[k], b[0].coefficients[k], b[1].coefficients[k], b[1].coefficients[k],
                        b[2].coefficients[k], b[2].coefficients[k], b[3].coefficients[k], b[3].coefficients[k] };
        };
        row (0, first.c0);
        row (1, first.c1);
        row (2, first.c2);
        row (3, first.c3);
        row (4, first.c4);
        if constexpr (chained)
        {
            takeSectionPair (last, b[4], s.noiseLowPass);
        }
        else
        {
            takeSection (last, b[4]);
            takeSection (lowPass, s.noiseLowPass);
        }
        takeSection (tone, s.toneFilter);
    }

    [[gnu::always_inline]] void takeStates (const Stage& s) noexcept
    {
        const auto& b = s.noiseBandPasses;
        const auto row = [&b] (size_t j, Lanes8& r)
        {
            r = Lanes8{ b[0].states[0][j], b[0].states[1][j], b[1].states[0][j], b[1].states[1][j],
                        b[2].states[0][j], b[2].states[1][j], b[3].states[0][j], b[3].states[1][j] };
        };
        row (0, first.s0);
        row (1, first.s1);
        if constexpr (chained)
        {
            takeStatePair (last, b[4], s.noiseLowPass);
        }
        else
        {
            bandlanes::takeStates (last, b[4]);
            bandlanes::takeStates (lowPass, s.noiseLowPass);
        }
        bandlanes::takeStates (tone, s.toneFilter);
    }

    /** The band-passes' states back into the stage, and the low-pass's when chained. */
    [[gnu::always_inline]] void storeBandStates (Stage& s) const noexcept
    {
        for (size_t k = 0; k < 4; ++k)
        {
            s.noiseBandPasses[k].states[0] = { first.s0[2 * k], first.s1[2 * k] };
            s.noiseBandPasses[k].states[1] = { first.s0[2 * k + 1], first.s1[2 * k + 1] };
        }
        if constexpr (chained)
            storeStatePair (last, s.noiseBandPasses[4], s.noiseLowPass);
        else
            storeStates (last, s.noiseBandPasses[4]);
    }

    /** The rows' states, kept over a watched stretch. */
    struct States
    {
        Lanes8 first0, first1;
        Lanes4 last0, last1, lowPass0, lowPass1, tone0, tone1;
    };

    [[gnu::always_inline]] States states() const noexcept
    {
        return { first.s0, first.s1, last.s0, last.s1, lowPass.s0, lowPass.s1, tone.s0, tone.s1 };
    }

    [[gnu::always_inline]] void restore (const States& k) noexcept
    {
        first.s0 = k.first0;
        first.s1 = k.first1;
        last.s0 = k.last0;
        last.s1 = k.last1;
        lowPass.s0 = k.lowPass0;
        lowPass.s1 = k.lowPass1;
        tone.s0 = k.tone0;
        tone.s1 = k.tone1;
    }

    /** The smallest magnitudes of a watched stretch, in the rows of eight and of four. */
    struct Watch
    {
        Lanes8 wide;
        Lanes4 narrow;
    };

    /** The sections' outputs summed per channel in section order from +0,
        then halved, for the frame's white pair x (left, right, left, right);
        the pair in lanes 0 and 1 and again in 2 and 3. */
    template <bool watched>
    [[gnu::always_inline]] Lanes4 bandPassed (const Lanes4& x, Watch& watch) noexcept requires (!chained)
    {
        Lanes8 upper;
        firstRow<watched> (x, upper, watch);
        return bandSum (upper, last.step<watched> (x, watch.narrow));
    }

    /** The band sum of a chunk's first frame, the low-pass beside section 4
        left where it was. */
    template <bool watched>
    [[gnu::always_inline]] Lanes4 leadingBandSum (const Lanes4& x, Watch& watch) noexcept requires chained
    {
        Lanes8 upper;
        firstRow<watched> (x, upper, watch);
        auto alone = last;
        const Lanes4 y4 = alone.template step<watched> (x, watch.narrow);
        last.s0 = __builtin_shufflevector (alone.s0, last.s0, 0, 1, 6, 7);
        last.s1 = __builtin_shufflevector (alone.s1, last.s1, 0, 1, 6, 7);
        return bandSum (upper, y4);
    }

    /** A frame's band sum into pending from its white pair (lanes 0 and 1),
        from the frame before's band sum in pending; returns that frame's low-passed pair (left, right, left, right). */
    template <bool watched>
    [[gnu::always_inline]] Lanes4 chainedStep (const Lanes4& white, Lanes4& pending, Watch& watch) noexcept
        requires chained
    {
        const Lanes4 x = __builtin_shufflevector (white, pending, 0, 1, 4, 5);
        Lanes8 upper;
        firstRow<watched> (x, upper, watch);
        const Lanes4 y4 = last.step<watched> (x, watch.narrow);
        pending = bandSum (upper, y4);
        return __builtin_shufflevector (y4, y4, 2, 3, 2, 3);
    }

    /** The low-passed pair of a chunk's last frame from its band sum, section 4 left where it was. */
    template <bool watched>
    [[gnu::always_inline]] Lanes4 trailingLowPass (const Lanes4& pending, Watch& watch) noexcept requires chained
    {
        auto alone = last;
        const Lanes4 y4 = alone.template step<watched> (pending, watch.narrow);
        last.s0 = __builtin_shufflevector (last.s0, alone.s0, 0, 1, 6, 7);
        last.s1 = __builtin_shufflevector (last.s1, alone.s1, 0, 1, 6, 7);
        return __builtin_shufflevector (y4, y4, 2, 3, 2, 3);
    }

private:
    /** Sections 0 to 3 on the frame's pair in lanes 0 and 1 of x into upper. */
    template <bool watched>
    [[gnu::always_inline]] void firstRow (const Lanes4& x, Lanes8& upper, Watch& watch) noexcept
    {
        const Lanes8 x8 = __builtin_shufflevector (x, x, 0, 1, 0, 1, 0, 1, 0, 1);
        first.step<watched> (x8, upper, watch.wide);
    }

    /** The outputs of sections 0 to 3 (upper) and 4 (lanes 0 and 1 of y4)
        summed per channel in section order from +0, then halved; the pair in
        lanes 0 and 1 and again in 2 and 3. */
    [[gnu::always_inline]] static Lanes4 bandSum (const Lanes8& upper, const Lanes4& y4) noexcept
    {
        const Lanes4 low = __builtin_shufflevector (upper, upper, 0, 1, 2, 3);
        const Lanes4 high = __builtin_shufflevector (upper, upper, 4, 5, 6, 7);
        Lanes4 sum = Lanes4{} + low;
        sum = sum + __builtin_shufflevector (low, low, 2, 3, 2, 3);
        sum = sum + high;
        sum = sum + __builtin_shufflevector (high, high, 2, 3, 2, 3);
        sum = sum + y4;
        sum = sum * bandPassSumGain;
        return __builtin_shufflevector (sum, sum, 0, 1, 0, 1);
    }
};
static_assert (ExcitationStage::bandPassCount == 5, "four sections in the row of eight, the fifth in a row of four");

/** A frame's two white draws (left, then right) in one step of the
    generator: two steps of g a + c are g a^2 + c (a + 1), so one 32 by 32
    bit product's low word per draw gives both, each lane's float steps then
    those of nextUnit and the white value. The generator's state stands in
    lanes 0 and 2 of spread (the lanes the product reads). */
#if defined(__SSE2__)
class PairedDraws
{
public:
    explicit PairedDraws (uint32_t generator) noexcept
        : spread (_mm_set1_epi32 (static_cast<int> (generator)))
    {
    }

    /** The next frame's pair as (left, right, left, right). */
    [[gnu::always_inline]] Lanes4 next() noexcept
    {
        using noiseSteps::lcgIncrement;
        using noiseSteps::lcgMultiplier;
        constexpr uint32_t twiceMultiplier = lcgMultiplier * lcgMultiplier;
        constexpr uint32_t twiceIncrement = lcgIncrement * (lcgMultiplier + 1u);
        static_assert (twiceMultiplier * 12345u + twiceIncrement ==
                       (12345u * lcgMultiplier + lcgIncrement) * lcgMultiplier + lcgIncrement);
        constexpr float unitScale = 1.0f / 16777216.0f; // nextUnit's: 24 bits into [0, 1)
        const __m128i multipliers = _mm_setr_epi32 (static_cast<int> (lcgMultiplier), 0, static_cast<int> (twiceMultiplier), 0);
        const __m128i increments = _mm_setr_epi32 (static_cast<int> (lcgIncrement), 0, static_cast<int> (twiceIncrement), 0);
        const __m128i states = _mm_add_epi32 (_mm_mul_epu32 (spread, multipliers), increments);
        spread = _mm_shuffle_epi32 (states, _MM_SHUFFLE (2, 2, 2, 2));
        const __m128i pair = _mm_shuffle_epi32 (states, _MM_SHUFFLE (2, 0, 2, 0));
        const Lanes4 unit = Lanes4 (_mm_cvtepi32_ps (_mm_srli_epi32 (pair, 8))) * unitScale;
        return unit * 2.0f - 1.0f;
    }

    /** The generator's state after the draws so far. */
    uint32_t generator() const noexcept { return static_cast<uint32_t> (_mm_cvtsi128_si32 (spread)); }

private:
    __m128i spread;
};
#else
/** The two draws one after the other where the vector step is not built. */
class PairedDraws
{
public:
    explicit PairedDraws (uint32_t generator) noexcept
        : state (generator)
    {
    }

    Lanes4 next() noexcept
    {
        const float left = noiseSteps::nextUnit (state) * 2.0f - 1.0f;
        const float right = noiseSteps::nextUnit (state) * 2.0f - 1.0f;
        return Lanes4{ left, right, left, right };
    }

    uint32_t generator() const noexcept { return state; }

private:
    uint32_t state;
};
#endif

/** renderExcitationRun's frames for colour 16: the refresh's count taken a
    stretch at a time (a stretch runs from one refresh's frame to the frame
    before the next), the generator, decays, time and sections on locals.
    Each stretch runs first with its flushes watched instead of done: when
    every state and output of its sections was a normal float (the smallest
    magnitude at least FLT_MIN) and the states it ends on are finite, every
    flush would have kept its value, so the frames and states are the
    flushed ones. A value that is not finite stays so in the states to the
    stretch's end (a section's states take its output times the
    coefficients, and an infinity times 0 is a NaN), so the end's states
    show it. Otherwise the stretch runs again from its start with the
    flushes. The white noise keeps the band-passes' values far from the
    smallest normal float, so a refused stretch is rare. */
template <bool lowPassed, bool toned, bool decaying>
[[gnu::always_inline]] inline void runFrames (Stage& s, double p, std::array<float, 2>* out, int frames) noexcept
{
    using Sections = NoiseSections<lowPassed>;
    Sections sections;
    sections.takeStates (s);
    sections.takeCoefficients (s);
    uint32_t generator = s.noise.generatorState;
    auto decays = s.decays;
    const auto factors = s.decayFactors;
    double time = s.time;
    const double frameTime = 1.0 / s.sampleRate;
    const Lanes4 level{ s.levelGain, s.levelGain, s.levelGain, s.levelGain };
    const Lanes4 pan{ s.panLeft, s.panRight, s.panLeft, s.panRight };

    const auto runStretch = [&]<bool watched> (int from, int end, typename Sections::Watch& watch) noexcept
        __attribute__ ((always_inline))
    {
        // A decaying stage's tone filter keeps its flushes: its input falls
        // to nothing with the decay, where a watch would refuse every stretch.
        constexpr bool watchedTone = watched && !decaying;
        PairedDraws draws (generator);
        // Frame n's band-passed (and low-passed) pair y at its amplitude into out[n].
        const auto finish = [&] (int n, Lanes4 y, float amplitude) noexcept __attribute__ ((always_inline))
        {
            if constexpr (decaying)
                y = y * amplitude;
            if constexpr (toned)
                y = sections.tone.template step<watchedTone> (y, watch.narrow);
            const Lanes4 v = y * level * pan;
            out[n] = { v[0], v[1] };
        };
        const auto amplitudeAndStep = [&] () noexcept __attribute__ ((always_inline))
        {
            const auto amplitude = static_cast<float> (decays[Stage::amplitudeDecay]);
            time += frameTime;
            for (size_t k = 0; k < decays.size(); ++k)
                decays[k] *= factors[k];
            return amplitude;
        };

        if constexpr (lowPassed)
        {
            // The low-pass a frame behind the band-passes: frame n - 1 finishes on frame n.
            if (from == end)
                return;
            Lanes4 pending = sections.template leadingBandSum<watched> (draws.next(), watch);
            float pendingAmplitude = amplitudeAndStep();
            for (int n = from + 1; n < end; ++n)
            {
                const Lanes4 y = sections.template chainedStep<watched> (draws.next(), pending, watch);
                finish (n - 1, y, pendingAmplitude);
                pendingAmplitude = amplitudeAndStep();
            }
            finish (end - 1, sections.template trailingLowPass<watched> (pending, watch), pendingAmplitude);
        }
        else
        {
            for (int n = from; n < end; ++n)
            {
                const Lanes4 y = sections.template bandPassed<watched> (draws.next(), watch);
                finish (n, y, amplitudeAndStep());
            }
        }
        generator = draws.generator();
    };
    const auto keptNormal = [&sections] (const typename Sections::Watch& watch) noexcept
    {
        Signed4 inside = Signed4{} - 1;
        keepInside (watch.wide, FLT_MIN, inside);
        keepInside (watch.narrow, FLT_MIN, inside);
        sections.first.keepFinite (inside);
        sections.last.keepFinite (inside);
        if constexpr (toned)
            sections.tone.keepFinite (inside);
        return (inside[0] & inside[1] & inside[2] & inside[3]) != 0;
    };

    int n = 0;
    while (n < frames)
    {
        if (refreshNoiseFilters (s, p))
            sections.takeCoefficients (s);
        const int stretch = std::min (frames - n, s.refreshCounter + 1);
        s.refreshCounter -= stretch - 1;

        const typename Sections::States before = sections.states();
        const uint32_t generatorBefore = generator;
        const auto decaysBefore = decays;
        const double timeBefore = time;
        typename Sections::Watch watch{ Lanes8{} + FLT_MAX, Lanes4{} + FLT_MAX };
        runStretch.template operator()<true> (n, n + stretch, watch);
        if (!keptNormal (watch))
        {
            sections.restore (before);
            generator = generatorBefore;
            decays = decaysBefore;
            time = timeBefore;
            runStretch.template operator()<false> (n, n + stretch, watch);
        }
        n += stretch;
    }

    sections.storeBandStates (s);
    if constexpr (toned)
        storeStates (sections.tone, s.toneFilter);
    s.noise.generatorState = generator;
    s.decays = decays;
    s.time = time;
}

using Run = void (*) (Stage&, double, std::array<float, 2>*, int) noexcept;

template <bool lowPassed, bool toned, bool decaying>
void runPortable (Stage& s, double p, std::array<float, 2>* out, int frames) noexcept
{
    runFrames<lowPassed, toned, decaying> (s, p, out, frames);
}

/** The run's table by its three choices: index 4 lowPassed + 2 toned + decaying. */
template <size_t... k>
constexpr std::array<Run, sizeof...(k)> portableRuns (std::index_sequence<k...>) noexcept
{
    return { &runPortable<(k & 4) != 0, (k & 2) != 0, (k & 1) != 0>... };
}

#if VELMOR_EXCITATION_WIDE
template <bool lowPassed, bool toned, bool decaying>
[[gnu::target ("avx2")]] void runWide (Stage& s, double p, std::array<float, 2>* out, int frames) noexcept
{
    runFrames<lowPassed, toned, decaying> (s, p, out, frames);
}

template <size_t... k>
constexpr std::array<Run, sizeof...(k)> wideRuns (std::index_sequence<k...>) noexcept
{
    return { &runWide<(k & 4) != 0, (k & 2) != 0, (k & 1) != 0>... };
}
#endif

constexpr auto portable = portableRuns (std::make_index_sequence<8>{});
#if VELMOR_EXCITATION_WIDE
constexpr auto wide = wideRuns (std::make_index_sequence<8>{});
#endif

/** The run for a stage's choices, in the widest form the processor takes (wide asks for it). */
Run runFor (bool lowPassed, bool toned, bool decaying, bool wideForm) noexcept
{
    const size_t k = (lowPassed ? 4u : 0u) + (toned ? 2u : 0u) + (decaying ? 1u : 0u);
#if VELMOR_EXCITATION_WIDE
    if (wideForm && wideLanesAvailable)
        return wide[k];
#endif
    return portable[k];
}

} // namespace bandlanes

/** One frame of the noise modes but colour 16 (bandlanes takes that). */
std::array<float, 2> noiseFrame (Stage& s, int generatorMode, int colour, double p) noexcept
{
    refreshNoiseFilters (s, p);

    std::array<float, 2> y{};
    if (colour < stereoWhiteColour)
    {
        const float v = s.colouredNoise (colour);
        y = { v, v };
    }
    else
    {
        y[0] = whiteOf (s.noise);
        y[1] = whiteOf (s.noise);
    }

    if (p < 0.0)
        y = runSection (s.noiseLowPass, y);

    if (generatorMode == decayingNoiseMode)
    {
        const auto env = static_cast<float> (s.decays[Stage::amplitudeDecay]);
        y = { y[0] * env, y[1] * env };
    }
    return y;
}

} // namespace

namespace
{

void renderRun (ExcitationStage& s, double note, std::array<float, 2>* out, int frames, bool wideForm) noexcept
{
    if (!s.enabled)
    {
        std::fill (out, out + std::max (frames, 0), std::array<float, 2>{});
        return;
    }

    const int generatorMode = roundedControl (s.controls[Stage::mode]);
    const bool noiseMode = generatorMode == 0 || generatorMode == decayingNoiseMode;
    const bool toned = s.controls[Stage::toneMode] > 0.5f;
    const int colour = roundedControl (s.controls[Stage::noiseColour]);
    const double noisePitch = s.controls[Stage::keyFollow] / 100.0 * (note - middleC) + s.controls[Stage::coarse] +
                              s.controls[Stage::fine] / 100.0;
    const double tonalPitch = s.controls[Stage::keyFollow] / 100.0 * (note - middleC) + middleC +
                              s.controls[Stage::coarse] + s.controls[Stage::fine] / 100.0 - a4Note;
    const double frameTime = 1.0 / s.sampleRate;
    TonalPitch pitch;
    const float* const sine = sineTable();
    if (noiseMode && colour == bandPassedColour)
    {
        const auto run = bandlanes::runFor (noisePitch < 0.0, toned, generatorMode == decayingNoiseMode, wideForm);
        run (s, noisePitch, out, frames);
        return;
    }

    int i = 0;
#if defined(__SSE2__)
    if (!noiseMode && generatorMode == barMode && BarRun::fits (s))
        i = renderBarRun (s, tonalPitch, pitch, sine, toned, wideForm, out, frames);
#endif
    for (; i < frames; ++i)
    {
        std::array<float, 2> y{};
        if (noiseMode)
        {
            y = noiseFrame (s, generatorMode, colour, noisePitch);
        }
        else
        {
            const auto v = static_cast<float> (tonalFrame (s, generatorMode, tonalPitch, pitch, sine));
            y = { v, v };
        }

        if (toned)
            y = runSection (s.toneFilter, y);

        s.time += frameTime;
        for (size_t k = 0; k < s.decays.size(); ++k)
            s.decays[k] *= s.decayFactors[k];

        out[i] = { y[0] * s.levelGain * s.panLeft, y[1] * s.levelGain * s.panRight };
    }
}

} // namespace

void renderExcitationRun (ExcitationStage& s, double note, std::array<float, 2>* out, int frames) noexcept
{
    renderRun (s, note, out, frames, true);
}

void renderExcitationRunPortable (ExcitationStage& s, double note, std::array<float, 2>* out, int frames) noexcept
{
    renderRun (s, note, out, frames, false);
}

} // namespace velmor
