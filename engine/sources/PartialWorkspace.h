#pragma once

#include <array>

namespace velmor
{

/** The per-partial arrays of the partial engines (the Lumen modal and
    harmonic sources and the Overtone engine), one set per oscillator unit.
    A unit renders one of them at a time, so they share this set: each
    engine names what it keeps in which array, and any change that moves a
    unit from one of them to another makes the next sample design anew
    (see OscillatorUnit::restartPartialEngines). The phases live beside it
    in PartialStructureState. Aligned for vector loads; six arrays of 2 KB; plain data. */
struct PartialWorkspace
{
    static constexpr int size = 512;

    /** The partial's frequency ratio to the fundamental (the harmonic
        source: the ratio before the frequency modulation). A float keeps
        it within 6e-8 of itself, a fixed 0.001 Hz at 20 kHz, and the unit
        2 KB smaller; the phases stay doubles. */
    alignas (32) std::array<float, size> ratio{};
    /** Its gain: the modal amplitude, the harmonic target amplitude, the
        Overtone gain. */
    alignas (32) std::array<float, size> gain{};
    /** The weight of its sine in the mid sample (the Overtone live bank:
        the log2 of its ratio). */
    alignas (32) std::array<float, size> midWeight{};
    /** The weight of its sine in the side sample. */
    alignas (32) std::array<float, size> sideWeight{};
    /** The modal per-sample decay, the harmonic smoothed amplitude, the
        Overtone live bank's base and (from 256) tilt-only levels. */
    alignas (32) std::array<float, size> aux{};
    /** The partial's share of the window frequency modulation. */
    alignas (32) std::array<float, size> window{};
};

} // namespace velmor
