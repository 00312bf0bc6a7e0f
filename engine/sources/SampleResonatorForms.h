#pragma once

namespace velmor
{

/** Whether the resonator's mono runs take their AVX2 form (true where the
    processor has it, set at start-up). Tests clear it to run the portable
    form, which must give the same bits; nothing else writes it. */
extern bool sampleResonatorWideRuns;

/** Whether the AVX2 form may step chunks whose states stay clear of the
    flush and of overflow with fused multiply-adds where those round as the
    plain steps do (true where the processor has FMA, set at start-up).
    Tests clear it to run every chunk through the flushed steps, which must
    give the same bits; nothing else writes it. */
extern bool sampleResonatorFusedSteps;

} // namespace velmor
