#pragma once

namespace velmor
{

/** The form MsegLanes fills its steps ahead in: four lanes in one 256-bit
    register where the processor supports AVX, else two lanes a register
    (SSE2). Both give the same values and positions bit for bit; the switch
    lets the tests run both forms on one machine. Set it only while no MSEG
    steps on another thread (tests, before they render). */
bool msegWideFillAvailable() noexcept;

/** Selects the wide form (where available) or the two-lane form; returns the form now in use. */
bool setMsegWideFill (bool wide) noexcept;

/** The steps one fill takes ahead while every lane is straight, and while
    any lane is curved (at most MsegLanes::aheadCapacity, whole groups of
    MsegLanes::aheadMarkSpacing). A straight fill's values cost little next
    to the memory they are stored in; a curved fill's cost more. A position
    read inside a fill adds the increments of the steps handed out since the
    fill's last kept position again (fewer than MsegLanes::aheadMarkSpacing). */
inline constexpr int msegFillSteps = 16;
inline constexpr int msegCurvedFillSteps = 32;

} // namespace velmor
