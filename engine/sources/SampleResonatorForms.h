#pragma once

namespace velmor
{

/** Whether the resonator's mono runs take their AVX2 form (true where the
    processor has it, set at start-up). Tests clear it to run the portable
    form, which must give the same bits; nothing else writes it. */
extern bool sampleResonatorWideRuns;

} // namespace velmor
