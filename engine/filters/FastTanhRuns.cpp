/*
 * Applies fastTanh to whole groups of eight floats in AVX lanes, or reports zero taken so the
 * caller does them all.
 */
#include "engine/filters/FastTanhRuns.h"

#include "engine/filters/FastTanh.h"
#include "engine/filters/SectionLanes.h"

namespace velmor
{
namespace
{
#if VELMOR_HAS_SECTION_VEX_CLONE
// Contains AVX instructions, so it may run only once sectionVexFormAvailable holds.
[[gnu::target ("avx")]] int tanhInEightLanes (const float* input, float* output, int count) noexcept
{
    int i = 0;
    // A count of 19 gives passes at 0 and 8, returning 16 with three inputs left.
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (output + i, fastTanhEightLanes (_mm256_loadu_ps (input + i)));
    return i;
}
#endif
} // namespace

int fastTanhInEights (const float* input, float* output, int count) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return tanhInEightLanes (input, output, count);
#endif
    (void) input;
    (void) output;
    (void) count;
    return 0;
}

} // namespace velmor
