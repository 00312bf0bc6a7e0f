#include "engine/voice/VoiceKernelTailLanes.h"

#include "engine/filters/FastTanh.h"
#include "engine/filters/SectionLanes.h"

#include <limits>

namespace velmor
{
namespace
{
#if VELMOR_HAS_SECTION_VEX_CLONE
/** Eight frames a step: a value is a normal float when its magnitude lies
    from the smallest normal float to the largest (NaN fails both). The mix
    is a subtraction, a product and a sum, as the scalar step does them; no
    fused multiply-add. */
[[gnu::target ("avx")]] int
mixedInAvxLanes (const float* x, const float* y, float mix, int count, float* mixed, float* tanhs) noexcept
{
    const __m256 mixes = _mm256_set1_ps (mix);
    const __m256 magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 smallestNormal = _mm256_set1_ps (std::numeric_limits<float>::min());
    const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    // The fit's constants as memory operands, which leaves the registers to the loop.
    const float (*const rows)[8] = opaqueEightLaneConstants();
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 dry = _mm256_loadu_ps (x + k);
        const __m256 v = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (y + k), dry), mixes), dry);
        const __m256 magnitude = _mm256_and_ps (v, magnitudeMask);
        const __m256 normal = _mm256_and_ps (_mm256_cmp_ps (magnitude, smallestNormal, _CMP_GE_OQ),
                                             _mm256_cmp_ps (magnitude, largest, _CMP_LE_OQ));
        if (_mm256_movemask_ps (normal) != 0xff)
            break;
        _mm256_storeu_ps (mixed + k, v);
        _mm256_storeu_ps (tanhs + k, fastTanhEightLanesFrom (rows, v));
    }
    return k;
}
#endif
} // namespace

int mixedTailInputsInEights (const float* x, const float* y, float mix, int count, float* mixed, float* tanhs) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return mixedInAvxLanes (x, y, mix, count, mixed, tanhs);
#endif
    (void) x;
    (void) y;
    (void) mix;
    (void) count;
    (void) mixed;
    (void) tanhs;
    return 0;
}

} // namespace velmor
