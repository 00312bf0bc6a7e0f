#include "engine/sources/NoiseGenerator.h"
#include "engine/sources/NoiseGeneratorSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMOR_NOISE_WIDE 1
#else
#define VELMOR_NOISE_WIDE 0
#endif

namespace velmor
{

namespace
{

constexpr int drawLanes = 8;                      ///< generator states stepped side by side
constexpr int pinkBlockFrames = 64;               ///< a pink run's working block, whole lanes
constexpr int stretchDraws = 16;                  ///< draws over which rows 0 to 3 repeat
constexpr float unitTimesTwo = 1.0f / 8388608.0f; ///< 2^-24 doubled: nextUnit's scale times 2, one exact step

/** The generator stepped some number of times, as one map: state * mul + add
    (mod 2^32). */
struct GeneratorJump
{
    uint32_t mul = 1u;
    uint32_t add = 0u;
};

constexpr GeneratorJump jumpOf (int steps) noexcept
{
    GeneratorJump j;
    for (int i = 0; i < steps; ++i)
        j = { j.mul * noiseSteps::lcgMultiplier, j.add * noiseSteps::lcgMultiplier + noiseSteps::lcgIncrement };
    return j;
}

/** Lane j holds the state j + 1 draws on; a block steps every lane drawLanes on. */
constexpr auto laneJumps = []
{
    std::array<GeneratorJump, drawLanes> jumps{};
    for (int j = 0; j < drawLanes; ++j)
        jumps[static_cast<size_t> (j)] = jumpOf (j + 1);
    return jumps;
}();
constexpr GeneratorJump blockJump = jumpOf (drawLanes);

/** The first lanes' states from the generator. */
std::array<uint32_t, drawLanes> firstLanes (uint32_t generator) noexcept
{
    std::array<uint32_t, drawLanes> s;
    for (size_t j = 0; j < s.size(); ++j)
        s[j] = generator * laneJumps[j].mul + laneJumps[j].add;
    return s;
}

/** The next n white values (0 < n <= pinkBlockFrames) into w, whose room is
    rounded up to whole lanes: each nextUnit's value times 2 minus 1. The
    generator is left as n single draws leave it. */
void drawWhiteBlock (uint32_t& generator, float* w, int n) noexcept
{
    auto s = firstLanes (generator);
    for (int b = 0;; b += drawLanes)
    {
        for (size_t j = 0; j < s.size(); ++j)
            w[static_cast<size_t> (b) + j] = static_cast<float> (s[j] >> 8) * unitTimesTwo - 1.0f;
        if (b + drawLanes >= n)
        {
            generator = s[static_cast<size_t> (n - 1 - b)];
            return;
        }
        for (auto& state : s)
            state = state * blockJump.mul + blockJump.add;
    }
}

/** out[k] = clamp (pinkGain * (w[k] + sums[k]), -1, 1) for k < n. */
void finishPinkBlock (const float* w, const float* sums, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = std::clamp (noiseSteps::pinkGain * (w[k] + sums[k]), -1.0f, 1.0f);
}

#if VELMOR_NOISE_WIDE
/** True where the processor and the system support AVX2 (asked here, not
    through another file's constant, whose start-up may come later). */
bool detectWideDraws() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool wideDrawsAvailable = detectWideDraws();

/** drawWhiteBlock with the eight lanes in one AVX2 register. */
[[gnu::target ("avx2")]] void drawWhiteBlockWide (uint32_t& generator, float* w, int n) noexcept
{
    alignas (32) auto s = firstLanes (generator);
    __m256i states = _mm256_load_si256 (reinterpret_cast<const __m256i*> (s.data()));
    const __m256i mul = _mm256_set1_epi32 (static_cast<int> (blockJump.mul));
    const __m256i add = _mm256_set1_epi32 (static_cast<int> (blockJump.add));
    const __m256 scale = _mm256_set1_ps (unitTimesTwo);
    const __m256 one = _mm256_set1_ps (1.0f);
    for (int b = 0;; b += drawLanes)
    {
        const __m256 unit = _mm256_cvtepi32_ps (_mm256_srli_epi32 (states, 8));
        _mm256_storeu_ps (w + b, _mm256_sub_ps (_mm256_mul_ps (unit, scale), one));
        if (b + drawLanes >= n)
        {
            _mm256_store_si256 (reinterpret_cast<__m256i*> (s.data()), states);
            generator = s[static_cast<size_t> (n - 1 - b)];
            return;
        }
        states = _mm256_add_epi32 (_mm256_mullo_epi32 (states, mul), add);
    }
}

/** finishPinkBlock eight at a time; the rest as finishPinkBlock. */
[[gnu::target ("avx2")]] void finishPinkBlockWide (const float* w, const float* sums, float* out, int n) noexcept
{
    const __m256 gain = _mm256_set1_ps (noiseSteps::pinkGain);
    const __m256 lowest = _mm256_set1_ps (-1.0f);
    const __m256 highest = _mm256_set1_ps (1.0f);
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const __m256 v = _mm256_mul_ps (gain, _mm256_add_ps (_mm256_loadu_ps (w + k), _mm256_loadu_ps (sums + k)));
        // max (a, b) is a > b ? a : b and min (a, b) is a < b ? a : b: with
        // the bounds first these are std::clamp's steps, a NaN passing through.
        _mm256_storeu_ps (out + k, _mm256_min_ps (highest, _mm256_max_ps (lowest, v)));
    }
    finishPinkBlock (w + k, sums + k, out + k, n - k);
}
#endif

/** One draw of the row sum: the row's last draw out, x in. */
inline void rowSumStep (float& sum, float& row, float x, float* sumOut) noexcept
{
    sum = sum - row + x;
    row = x;
    *sumOut = sum;
}

/** The row sum carried through a pink block's draws in draw order, each
    draw's sum into sums: the serial part of a pink run. */
struct PinkRowSum
{
    std::array<float, NoiseGeneratorState::rowCount>& rows;
    float sum;
    uint32_t counter;

    /** The row of a count: countr_zero of the count with bit 15 set, so at
        most 15 (a zero count takes row 15). */
    static size_t rowOf (uint32_t count) noexcept { return static_cast<size_t> (std::countr_zero (count | 0x8000u)); }

    /** One draw with the row found from the counter. */
    void stepAny (float x, float* sumOut) noexcept { rowSumStep (sum, rows[rowOf (++counter)], x, sumOut); }

    /** Whole stretches of 16 draws from a counter at phase (its low four
        bits), as many as fit in n; returns the draws taken. Rows 0 to 3
        follow from a count's low bits and are held on locals; the one count
        at a whole 16 in each stretch finds its row from the counter. */
    template <uint32_t phase>
    static size_t stretches (PinkRowSum& p, const float* w, float* sumsOut, size_t n) noexcept
    {
        auto& rows = p.rows;
        std::array<float, 4> low{ rows[0], rows[1], rows[2], rows[3] };
        float sum = p.sum;
        uint32_t counter = p.counter;
        size_t k = 0;
        for (; k + stretchDraws <= n; k += stretchDraws)
        {
            const float* x = w + k;
            float* out = sumsOut + k;
            [&]<size_t... j> (std::index_sequence<j...>)
            {
                const auto draw = [&]<size_t d>() noexcept
                {
                    constexpr uint32_t lowBits = (phase + 1u + static_cast<uint32_t> (d)) & 15u;
                    if constexpr (lowBits == 0u)
                        rowSumStep (sum, rows[rowOf (counter + 1u + static_cast<uint32_t> (d))], x[d], out + d);
                    else
                        rowSumStep (sum, low[static_cast<size_t> (std::countr_zero (lowBits))], x[d], out + d);
                };
                (draw.template operator()<j>(), ...);
            }
            (std::make_index_sequence<stretchDraws>{});
            counter += static_cast<uint32_t> (stretchDraws);
        }
        std::copy (low.begin(), low.end(), rows.begin());
        p.sum = sum;
        p.counter = counter;
        return k;
    }
};

using StretchRun = size_t (*) (PinkRowSum&, const float*, float*, size_t) noexcept;

/** PinkRowSum::stretches for each phase of the counter. */
constexpr auto stretchRuns = []<uint32_t... phase> (std::integer_sequence<uint32_t, phase...>)
{
    return std::array<StretchRun, stretchDraws>{ &PinkRowSum::stretches<phase>... };
}
(std::make_integer_sequence<uint32_t, stretchDraws>{});

/** pinkRun's steps with the white draws and the finish in the wide form or
    the baseline form. */
template <bool wide>
void pinkRunIn (noiseSteps::LocalGenerator& g, float* out, int frames) noexcept
{
    int i = 0;
    if (frames > 0 && !g.rowsFilled)
    {
        out[0] = g.pinkSample (g.white());
        i = 1;
    }
    std::array<float, pinkBlockFrames> w;
    std::array<float, pinkBlockFrames> sums;
    PinkRowSum p{ g.record.rows, g.rowSum, g.rowCounter };
    while (i < frames)
    {
        const int n = std::min (pinkBlockFrames, frames - i);
#if VELMOR_NOISE_WIDE
        if constexpr (wide)
            drawWhiteBlockWide (g.generator, w.data(), n);
        else
#endif
            drawWhiteBlock (g.generator, w.data(), n);

        const auto count = static_cast<size_t> (n);
        size_t k = stretchRuns[p.counter & 15u](p, w.data(), sums.data(), count);
        for (; k < count; ++k)
            p.stepAny (w[k], sums.data() + k);

#if VELMOR_NOISE_WIDE
        if constexpr (wide)
            finishPinkBlockWide (w.data(), sums.data(), out + i, n);
        else
#endif
            finishPinkBlock (w.data(), sums.data(), out + i, n);
        i += n;
    }
    g.rowSum = p.sum;
    g.rowCounter = p.counter;
}

} // namespace

float nextWhiteNoise (NoiseGeneratorState& state) noexcept
{
    return noiseSteps::nextUnit (state.generatorState) * 2.0f - 1.0f;
}

float renderNoiseSample (NoiseGeneratorState& state, int type, float leak, float inputScale) noexcept
{
    noiseSteps::LocalGenerator g{ state };
    const float x = g.sample (type, leak, inputScale);
    g.writeBack();
    return x;
}

namespace noiseSteps
{

void LocalGenerator::pinkRun (float* out, int frames) noexcept
{
#if VELMOR_NOISE_WIDE
    if (wideDrawsAvailable)
    {
        pinkRunIn<true> (*this, out, frames);
        return;
    }
#endif
    pinkRunIn<false> (*this, out, frames);
}

void LocalGenerator::pinkRunPortable (float* out, int frames) noexcept
{
    pinkRunIn<false> (*this, out, frames);
}

} // namespace noiseSteps

} // namespace velmor
