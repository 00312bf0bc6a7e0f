#pragma once

// The Wave Circuit design a block at a time: the settings that stand for
// the whole block (the pitch, the modulator's step, the gains, the table
// position) are read once, and the carrier, the modulator, the noise and
// the DC stages step in one loop on locals. Each run gives the samples and
// leaves the state that as many calls of the per-sample renderer would.
// Allocation-free.

#include "engine/sources/OscillatorUnit.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

/** The table position the dispatcher reads at: with SNAP FRAMES on a
    wavetable bank of several frames (no sample data), the frame the
    position falls in; else the position as given. */
inline float snappedTablePosition (const OscillatorUnit& unit, float tablePosition) noexcept
{
    const auto& head = unit.settings.head;
    if (!(head.snapFrames && head.engineId == 0 && unit.bank != nullptr && unit.sampleData() == nullptr &&
          unit.bank->frameCount() > 1))
        return tablePosition;
    const int n = unit.bank->frameCount();
    float p = std::isfinite (tablePosition) ? tablePosition : 0.0f;
    p = std::clamp (p, 0.0f, 1.0f);
    const int t = std::clamp (static_cast<int> (std::ceil (static_cast<float> (n) * p)) - 1, 0, n - 1);
    return static_cast<float> (t) / static_cast<float> (n - 1);
}

/** The unit takes the table-mode road of the dispatcher. */
inline bool onTableModeRoad (const OscillatorUnit& unit) noexcept
{
    const auto& head = unit.settings.head;
    return head.engineId == 0 && head.sourceKind == 0 && head.tableMode && unit.sampleData() == nullptr;
}

/** frames samples of table mode into out (the unit's table-mode road:
    engine 0, source kind 0, no sample data, table mode on), at a table
    position already snapped as the dispatcher snaps it. Without a bank
    the run is silent and the unit keeps its state. */
void renderTableModeRun (OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept;

/** frames samples of the Lumen wavetable source into out (engine 0,
    source kind 2 without the sample source), at a snapped table position.
    Without a bank of its own, or with sample data in it, the run is silent. */
void renderLumenWavetableRun (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept;

/** The two runs in the baseline target's instructions alone, as a
    processor without AVX2 renders them; the runs above take an AVX2 form
    with the same values where the processor has it. */
void renderTableModeRunBaseline (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept;
void renderLumenWavetableRunBaseline (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept;

/** The unit takes the Lumen wavetable road of the dispatcher. */
inline bool onLumenWavetableRoad (const OscillatorUnit& unit) noexcept
{
    const auto& head = unit.settings.head;
    return head.engineId == 0 && head.sourceKind == 2 && !head.lumenSample;
}

} // namespace velmor
