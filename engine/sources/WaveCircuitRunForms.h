#pragma once

// The two forms each Wave Circuit run is built in: the baseline target's
// instructions, and AVX2 (scalar, without fused multiply-adds, so with the
// same values), whose rounding instruction wraps a phase in one step where
// the baseline target spells the floor out. Included by the two runs' files.

namespace velmor
{

class OscillatorUnit;

namespace modelframe
{
bool wideSamplesAvailable() noexcept; // OscillatorUnitModel.cpp
}

namespace wavecircuit
{

/** A run's steps: frames samples into out at a snapped table position. */
using RunSteps = void (*) (OscillatorUnit&, float*, int, float, double) noexcept;

template <RunSteps steps>
[[gnu::noinline]] void
runBaseline (OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    steps (unit, out, frames, tablePosition, phaseOffset);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <RunSteps steps>
[[gnu::target ("avx2")]] [[gnu::flatten]] [[gnu::noinline]] void
runWide (OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    steps (unit, out, frames, tablePosition, phaseOffset);
}
#endif

/** The run in the widest form the processor has. */
template <RunSteps steps>
void runWidest (OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (modelframe::wideSamplesAvailable())
    {
        runWide<steps> (unit, out, frames, tablePosition, phaseOffset);
        return;
    }
#endif
    runBaseline<steps> (unit, out, frames, tablePosition, phaseOffset);
}

} // namespace wavecircuit

} // namespace velmor
