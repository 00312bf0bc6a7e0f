/*
 * Measures the two-generator note table against std::mt19937_64, which serves as the reference
 * sequence. A pair is built with known start offsets and a known step, and its table entries are
 * compared with draws from a standard generator that has the same seed and has skipped the same
 * count. The offsets and step take effect through resetNoteRandomGenerators, so they are set
 * before it is called. Each fill writes a table and also moves the pair on, so the number and
 * order of fills decide what a later fill gives.
 */
#include "engine/modulation/NoteRandomGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{

using velmor::NoteRandomGenerator;

constexpr uint64_t firstDefaultDraw = 14514284786278117030ull; // MT19937-64 seeded 5489

// Rounds twice, first to double and then to float, and the exact comparisons below rely on the
// same two steps. A draw close to 2^64 rounds up to 1.0f, so the result can reach 1.
float scaled (uint64_t draw)
{
    return static_cast<float> (static_cast<double> (draw) * 0x1p-64);
}

// The next draw of the returned generator is number skips + 1 of the default sequence; seededAfter
// (0) gives firstDefaultDraw.
std::mt19937_64 seededAfter (unsigned long long skips)
{
    std::mt19937_64 generator (5489u);
    generator.discard (skips);
    return generator;
}

std::unique_ptr<NoteRandomGenerator> resetPair (int32_t offsetA, int32_t offsetB, int32_t step)
{
    auto pair = std::make_unique<NoteRandomGenerator>();
    pair->startOffsetA = offsetA;
    pair->startOffsetB = offsetB;
    pair->stepPerNote = step;
    // Must come after the three fields are set, because the reset places both generators from
    // them.
    velmor::resetNoteRandomGenerators (*pair);
    return pair;
}

TEST (MersenneTwister64, DrawsTheSequenceOfTheStandardGenerator)
{
    velmor::MersenneTwister64 ours;
    std::mt19937_64 standard;
    EXPECT_EQ (ours(), firstDefaultDraw);
    // Drops the standard generator's first draw, which ours has already used, so that both stand
    // at the same position.
    standard();
    // The skips add up from pass to pass, with three draws between them. The generator refills its
    // state after 312 words, so skips of about that length make discard cross a refill.
    for (unsigned long long skip : { 0ull, 1ull, 310ull, 312ull, 313ull, 4096ull, 100000ull })
    {
        ours.discard (skip);
        standard.discard (skip);
        for (int draw = 0; draw < 3; ++draw)
            ASSERT_EQ (ours(), standard()) << "after skipping " << skip;
    }

    velmor::MersenneTwister64 tenThousandth;
    tenThousandth.discard (9999);
    EXPECT_EQ (tenThousandth(), 9981545732273789042ull) << "the published check value";

    velmor::MersenneTwister64 seeded (20261227u);
    std::mt19937_64 standardSeeded (20261227u);
    EXPECT_EQ (seeded(), standardSeeded());
}

TEST (NoteRandomGenerator, TheFirstNoteStartsBothRowsFromTheDefaultSeed)
{
    auto pair = resetPair (0, 0, 1);
    NoteRandomGenerator::Table table{};
    pair->fill (table, { 0, 0, 0 });

    EXPECT_EQ (table[0][0], scaled (firstDefaultDraw));
    EXPECT_NEAR (table[0][0], 0.78682095f, 1.0e-7f);
    EXPECT_EQ (table[0][1], scaled (firstDefaultDraw)) << "the first draw of the other generator";
}

TEST (NoteRandomGenerator, RowsShareColumnZeroAndStartAtTheirOffsetsIntoGeneratorB)
{
    auto pair = resetPair (320, 403, 407);
    NoteRandomGenerator::Table table{};
    // These belong to rows 1 to 3. Row 0 has no offset and reads from generator B's own position.
    const std::array<int32_t, 3> offsets{ 111, 5000, -7 };
    pair->fill (table, offsets);

    const float shared = scaled (seededAfter (320)());
    const std::array<unsigned long long, 4> rowSkips{ 0, 111, 4096, 0 }; // above 4096 as 4096, negative as 0
    for (size_t row = 0; row < table.size(); ++row)
    {
        EXPECT_EQ (table[row][0], shared) << "row " << row;
        // Each row begins again from B's start, so one row's draws do not shift the next. Row 1
        // skips 403 + 111 = 514 draws, and its columns from 1 on are consecutive draws from there.
        auto expected = seededAfter (403 + rowSkips[row]);
        for (size_t column = 1; column < table[row].size(); ++column)
            EXPECT_EQ (table[row][column], scaled (expected())) << "row " << row << ", column " << column;
    }
}

TEST (NoteRandomGenerator, EachNoteMovesBothGeneratorsOnByTheStep)
{
    auto pair = resetPair (10, 20, 7);
    NoteRandomGenerator::Table table{};
    pair->fill (table, { 0, 0, 0 });

    // Copies, so drawing from them leaves the pair as the fill left it. The move is the step
    // alone, however many columns were read: 10 + 7 = 17 for A.
    auto a = pair->generatorA;
    auto b = pair->generatorB;
    EXPECT_EQ (a(), seededAfter (10 + 7)());
    EXPECT_EQ (b(), seededAfter (20 + 7)());
}

TEST (NoteRandomGenerator, AResetWithTheSameSettingsRepeatsTheTables)
{
    auto pair = resetPair (321, 99, 13);
    std::array<NoteRandomGenerator::Table, 3> first{};
    for (auto& table : first)
        pair->fill (table, { 111, 222, 333 });

    velmor::resetNoteRandomGenerators (*pair);
    for (size_t note = 0; note < first.size(); ++note)
    {
        NoteRandomGenerator::Table again{};
        pair->fill (again, { 111, 222, 333 });
        EXPECT_EQ (again, first[note]) << "note " << note;
    }
    // Without this, generators that never moved would also pass the loop above.
    EXPECT_NE (first[0], first[1]);
}

TEST (NoteRandomGenerator, SkipsAreClampedToZeroThrough4096)
{
    // 9000 is held to 4096 and -5 to 0, so both pairs must end in equal generator states, not just
    // give equal first draws.
    auto clamped = resetPair (4096, 0, 1);
    auto beyond = resetPair (9000, -5, 1);
    EXPECT_EQ (clamped->generatorA, beyond->generatorA);
    EXPECT_EQ (clamped->generatorB, beyond->generatorB);
}

TEST (NoteRandomGenerator, ANoteRandomValueLeavesTheGeneratorWhereItIs)
{
    velmor::MersenneTwister64 generator;
    generator.discard (50);
    const auto before = generator;

    EXPECT_EQ (velmor::noteRandomValue (generator, 0), scaled (seededAfter (50)()));
    // The offset counts from the generator's present position: 50 + 12 = 62 draws skipped.
    EXPECT_EQ (velmor::noteRandomValue (generator, 12), scaled (seededAfter (62)()));
    EXPECT_EQ (velmor::noteRandomValue (generator, 9999), velmor::noteRandomValue (generator, 4096));
    EXPECT_EQ (velmor::noteRandomValue (generator, -3), velmor::noteRandomValue (generator, 0));
    EXPECT_EQ (generator, before);
}

} // namespace
