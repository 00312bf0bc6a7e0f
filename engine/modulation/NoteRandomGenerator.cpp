/*
 * Turns draws of two seeded generators into values from 0 to 1. A reset fixes where both sequences
 * start, and each fill reads on from there, so the same settings and number of fills give the same
 * table.
 */
#include "engine/modulation/NoteRandomGenerator.h"

#include <algorithm>

namespace velmor
{

namespace
{

/** A 64-bit draw times 2^-64, rounded to float: 0..1, a draw close to 2^64 giving exactly 1. */
float unitValue (uint64_t draw) noexcept
{
    constexpr double twoToMinus64 = 0x1p-64;
    return static_cast<float> (static_cast<double> (draw) * twoToMinus64);
}

// Clamps before the cast, as a negative count would become a huge unsigned one: -5 gives 0, 5000
// gives 4096.
unsigned long long clampedSkip (int32_t n) noexcept
{
    return static_cast<unsigned long long> (std::clamp (n, 0, NoteRandomGenerator::maximumSkip));
}

} // namespace

void resetNoteRandomGenerators (NoteRandomGenerator& generators) noexcept
{
    generators.generatorA.seed (NoteRandomGenerator::defaultSeed);
    generators.generatorA.discard (clampedSkip (generators.startOffsetA));
    generators.generatorB.seed (NoteRandomGenerator::defaultSeed);
    generators.generatorB.discard (clampedSkip (generators.startOffsetB));
}

float noteRandomValue (MersenneTwister64 state, int32_t n) noexcept
{
    state.discard (clampedSkip (n));
    return unitValue (state());
}

void NoteRandomGenerator::fill (Table& table, const std::array<int32_t, 3>& offsets) noexcept
{
    const float shared = unitValue (generatorA());

    for (size_t row = 0; row < table.size(); ++row)
    {
        // A fresh copy per row: with offset 2, column 1 equals row 0's column 3.
        auto copy = generatorB;
        if (row > 0)
            copy.discard (clampedSkip (offsets[row - 1]));

        table[row][0] = shared;
        for (size_t column = 1; column < table[row].size(); ++column)
            table[row][column] = unitValue (copy());
    }

    // Each note moves both generators on by one step in all.
    const auto step = clampedSkip (stepPerNote);
    // The shared draw already moved generatorA by one: a step of 3 discards 2 here, 3 below. The
    // test keeps 0 - 1 from wrapping.
    generatorA.discard (step > 0 ? step - 1 : 0);
    generatorB.discard (step);
}

} // namespace velmor
