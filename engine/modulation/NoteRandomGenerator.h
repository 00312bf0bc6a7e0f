#pragma once

#include "engine/modulation/MersenneTwister64.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The generator pair behind the start phases that the phase streams give
    each new note: random from note to note, but the same sequence after
    every reset with the same settings, because both generators start from the
    default seed and skip a set number of draws.

    The engine owns one pair: it resets it when the skips or the step per note
    change, and at each note start that uses the phase streams it fills the
    starting voice's 4 x 16 start-phase table. A plain record, audio thread
    only; nothing allocates (generator copies live on the stack). */
struct NoteRandomGenerator
{
    static constexpr uint64_t defaultSeed = 5489u;
    static constexpr int32_t maximumSkip = 4096;
    static constexpr int rows = 4;     ///< one per source
    static constexpr int columns = 16; ///< one per unison unit
    using Table = std::array<std::array<float, columns>, rows>;

    MersenneTwister64 generatorA;
    MersenneTwister64 generatorB;
    int32_t startOffsetA = 0; ///< 0..4096 draws skipped after seeding generatorA
    int32_t startOffsetB = 0; ///< 0..4096 draws skipped after seeding generatorB
    int32_t stepPerNote = 1;  ///< 1..4096 draws each generator moves on per note

    /** One note's table: column 0 of every row is one draw of generatorA;
        columns 1..15 are successive draws of a copy of generatorB, row 0's
        from where generatorB stands, rows 1..3 after skipping offsets[row - 1]
        draws (clamped to 0..4096). Then both generators move on by stepPerNote. */
    void fill (Table& table, const std::array<int32_t, 3>& offsets) noexcept;
};

/** Seeds both generators with the default seed, then skips startOffsetA draws
    on generatorA and startOffsetB on generatorB. */
void resetNoteRandomGenerators (NoteRandomGenerator& generators) noexcept;

/** The draw after skipping n (clamped to 0..4096) draws of a copy of the
    generator, as a value 0..1; the caller's generator does not move. */
float noteRandomValue (MersenneTwister64 state, int32_t n) noexcept;

} // namespace velmor
