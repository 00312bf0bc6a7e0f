#pragma once

#include "engine/filters/FilterKernelDrive.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Kernels 6 to 8 of the clean model, Vector Resonant A, E and M: a
    fourth-order zero-delay feedback chain of trapezoidal integrators whose
    six coefficients are interpolated over resonance from a measured table,
    one voicing per variant. Output is a blend of the last two integrators.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct VectorResonantKernel
{
    std::array<double, 4> states{};
    std::array<double, 6> coefficients{}; ///< c0..c5
    double f1 = 0.0;
    double f2 = 0.0;
    double f3 = 0.0;
    double sampleRate = 48000.0;
    double g = 0.0; ///< tan(pi fc / fs)
    double inverseDenominator = 1.0;
    FilterKernelDrive drive;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    int32_t variant = 0; ///< 0 A, 1 E, 2 M

    /** Rate at least 8 kHz; clears the states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { states.fill (0.0); }

    /** Variant clamped to 0..2, cutoff to 1 Hz .. 0.44 fs (1000 Hz when not
        finite), resonance to 0..1 (0 when not finite); recomputes only on a change. */
    void design (int newVariant, float cutoffHz, float resonance) noexcept;

    /** Input stage, then one step of the chain. States below 1e-30 become 0;
        a non-finite output clears the chain and gives 0. */
    float process (float input, float linearDrive) noexcept;

    bool restsOnSilence() const noexcept
    {
        return states[0] == 0.0 && states[1] == 0.0 && states[2] == 0.0 && states[3] == 0.0;
    }
};

inline constexpr int vectorResonantVariantCount = 3;
inline constexpr int vectorResonantBreakpointCount = 7;

/** Resonance breakpoints of the coefficient table. */
extern const std::array<double, vectorResonantBreakpointCount> vectorResonantBreakpoints;

/** Coefficients c0..c5 by variant (A, E, M) and breakpoint. */
using VectorResonantRow = std::array<double, 6>;
extern const std::array<std::array<VectorResonantRow, vectorResonantBreakpointCount>, vectorResonantVariantCount>
    vectorResonantTable;

} // namespace velmor
