#include "engine/voice/VoiceTwinInputLanes.h"

#include "engine/filters/SectionLanes.h"

#include <limits>

namespace velmor
{
namespace
{
#if VELMOR_HAS_SECTION_VEX_CLONE
/** Four frames a step: a channel is a normal float when its magnitude lies
    from the smallest normal float to the largest, and two normal floats
    that compare equal have the same bits. */
template <bool strict>
[[gnu::target ("avx")]] int takenInAvxLanes (const std::array<float, 2>* own,
                                             const std::array<float, 2>* other,
                                             int count,
                                             float* inputs) noexcept
{
    const __m256 magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 smallestNormal = _mm256_set1_ps (std::numeric_limits<float>::min());
    const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        __m256 pairs = _mm256_loadu_ps (own[k].data()); // left, right of four frames
        if constexpr (strict)
            pairs = _mm256_add_ps (pairs, _mm256_loadu_ps (other[k].data()));
        const __m256 magnitude = _mm256_and_ps (pairs, magnitudeMask);
        const __m256 normal = _mm256_and_ps (_mm256_cmp_ps (magnitude, smallestNormal, _CMP_GE_OQ),
                                             _mm256_cmp_ps (magnitude, largest, _CMP_LE_OQ));
        const __m256 twins = _mm256_cmp_ps (pairs, _mm256_permute_ps (pairs, 0xb1), _CMP_EQ_OQ);
        if (_mm256_movemask_ps (_mm256_and_ps (normal, twins)) != 0xff)
            break;
        const __m256 lefts = _mm256_permute_ps (pairs, 0x08); // each half: its two frames' left values first
        _mm_storel_pi (reinterpret_cast<__m64*> (inputs + k), _mm256_castps256_ps128 (lefts));
        _mm_storel_pi (reinterpret_cast<__m64*> (inputs + k + 2), _mm256_extractf128_ps (lefts, 1));
    }
    return k;
}

/** Eight frames a step, each checked as takenInAvxLanes checks it, the
    checks of every step kept in one mask that is read once at the end. */
template <bool strict>
[[gnu::target ("avx")]] int wholeInAvxLanes (const std::array<float, 2>* own,
                                             const std::array<float, 2>* other,
                                             int count,
                                             float* inputs) noexcept
{
    const __m256 magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 smallestNormal = _mm256_set1_ps (std::numeric_limits<float>::min());
    const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    __m256 holding = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        __m256 first = _mm256_loadu_ps (own[k].data()); // left, right of frames k to k + 3
        __m256 second = _mm256_loadu_ps (own[k + 4].data());
        if constexpr (strict)
        {
            first = _mm256_add_ps (first, _mm256_loadu_ps (other[k].data()));
            second = _mm256_add_ps (second, _mm256_loadu_ps (other[k + 4].data()));
        }
        // Frames k, k + 1, k + 4, k + 5 and k + 2, k + 3, k + 6, k + 7, so
        // that the shuffles within each half put the eight in their order.
        const __m256 outer = _mm256_permute2f128_ps (first, second, 0x20);
        const __m256 inner = _mm256_permute2f128_ps (first, second, 0x31);
        const __m256 lefts = _mm256_shuffle_ps (outer, inner, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 rights = _mm256_shuffle_ps (outer, inner, _MM_SHUFFLE (3, 1, 3, 1));
        // A left value that is normal and equals the right one has its bits.
        const __m256 magnitude = _mm256_and_ps (lefts, magnitudeMask);
        const __m256 normal = _mm256_and_ps (_mm256_cmp_ps (magnitude, smallestNormal, _CMP_GE_OQ),
                                             _mm256_cmp_ps (magnitude, largest, _CMP_LE_OQ));
        holding = _mm256_and_ps (holding, _mm256_and_ps (normal, _mm256_cmp_ps (lefts, rights, _CMP_EQ_OQ)));
        _mm256_storeu_ps (inputs + k, lefts);
    }
    return _mm256_movemask_ps (holding) == 0xff ? k : 0;
}

/** True where the processor runs the AVX lanes. */
bool avxLanesAvailable() noexcept
{
    return sectionVexFormAvailable;
}
#else
// Without the AVX lanes nothing is taken in them.
template <bool>
int takenInAvxLanes (const std::array<float, 2>*, const std::array<float, 2>*, int, float*) noexcept
{
    return 0;
}

template <bool>
int wholeInAvxLanes (const std::array<float, 2>*, const std::array<float, 2>*, int, float*) noexcept
{
    return 0;
}

bool avxLanesAvailable() noexcept
{
    return false;
}
#endif
} // namespace

template <bool strict>
int takenTwinInputsInFours (const std::array<float, 2>* own,
                            const std::array<float, 2>* other,
                            int count,
                            float* inputs) noexcept
{
    return avxLanesAvailable() ? takenInAvxLanes<strict> (own, other, count, inputs) : 0;
}

template int takenTwinInputsInFours<false> (const std::array<float, 2>*, const std::array<float, 2>*, int, float*) noexcept;
template int takenTwinInputsInFours<true> (const std::array<float, 2>*, const std::array<float, 2>*, int, float*) noexcept;

template <bool strict>
int wholeTwinInputsInEights (const std::array<float, 2>* own,
                             const std::array<float, 2>* other,
                             int count,
                             float* inputs) noexcept
{
    return avxLanesAvailable() ? wholeInAvxLanes<strict> (own, other, count, inputs) : 0;
}

template int wholeTwinInputsInEights<false> (const std::array<float, 2>*, const std::array<float, 2>*, int, float*) noexcept;
template int wholeTwinInputsInEights<true> (const std::array<float, 2>*, const std::array<float, 2>*, int, float*) noexcept;

} // namespace velmor
