/*
 * Checks SynthBlockParts::copy and SynthBlockParts::same against byte offsets worked out from the
 * members of SynthParameterBlock. The copy test paints two records with different bytes and tells
 * from each byte of the result which record it came from. The comparison test starts from two
 * equal records, changes one chosen byte and looks at whether the masked comparison notices. Both
 * use the same mask, so the two functions are held to one set of modulation ranges.
 */
#include "engine/snapshot/SynthBlockParts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// The part masks of the synth block: which bytes a copy leaves alone and a
// comparison passes over when a part is vouched for as unchanged.
namespace
{

using velmor::SynthBlockParts;
using velmor::SynthParameterBlock;

// Names every part except the modulation blocks: copy moves the parts in its mask, and same
// compares them.
constexpr uint32_t withoutModulation = SynthBlockParts::all & ~SynthBlockParts::modulationBlocks;

/** The byte ranges of `block` that the modulation blocks hold, by member:
    the LFOs, ENV 2..8, the MSEGs, the 64 user routes and the transfer curves. */
std::vector<std::pair<size_t, size_t>> modulationBytes (const SynthParameterBlock& block)
{
    const auto* base = reinterpret_cast<const unsigned char*> (&block);
    const auto range = [base] (const void* member, size_t size)
    {
        // Pairs are half-open: a member of 8 bytes at offset 16 gives { 16, 24 }, and byte 24 is
        // outside.
        const auto begin = static_cast<size_t> (static_cast<const unsigned char*> (member) - base);
        return std::pair<size_t, size_t>{ begin, begin + size };
    };
    // The routes range stops after userRouteCount entries, because the scene lane routes behind
    // them in the same array are copied and compared even without the modulation blocks.
    return { range (&block.lfoBlock, sizeof (block.lfoBlock)),
             range (&block.envelopeBlock, sizeof (block.envelopeBlock)),
             range (&block.msegs, sizeof (block.msegs)),
             range (block.routes.data(), SynthParameterBlock::userRouteCount * sizeof (block.routes[0])),
             range (&block.transferCurves, sizeof (block.transferCurves)) };
}

bool inAny (const std::vector<std::pair<size_t, size_t>>& ranges, size_t byte)
{
    for (const auto& [begin, end] : ranges)
        if (byte >= begin && byte < end)
            return true;
    return false;
}

TEST (SynthBlockPartsTest, CopyWithoutTheModulationBlocksLeavesExactlyTheirBytes)
{
    auto to = std::make_unique<SynthParameterBlock>();
    auto from = std::make_unique<SynthParameterBlock>();
    const auto kept = modulationBytes (*to);

    // Filling the raw memory covers padding as well, and the two values differ so that each byte
    // shows whether it was kept (0x11) or copied (0x22).
    std::memset (static_cast<void*> (to.get()), 0x11, sizeof (SynthParameterBlock));
    std::memset (static_cast<void*> (from.get()), 0x22, sizeof (SynthParameterBlock));
    SynthBlockParts::copy (*to, *from, withoutModulation);

    const auto* bytes = reinterpret_cast<const unsigned char*> (to.get());
    size_t wrong = 0, firstWrong = 0;
    for (size_t n = 0; n < sizeof (SynthParameterBlock); ++n)
    {
        const unsigned char expected = inAny (kept, n) ? 0x11 : 0x22;
        // The right side of && runs only on a mismatch, so wrong counts mismatches alone and
        // firstWrong is set just at the first one.
        if (bytes[n] != expected && wrong++ == 0)
            firstWrong = n;
    }
    EXPECT_EQ (wrong, 0u) << "first wrong byte at offset " << firstWrong;

    // Every part named: the whole record, gaps included.
    SynthBlockParts::copy (*to, *from, SynthBlockParts::all);
    EXPECT_TRUE (SynthParameterBlock::sameBytes (*to, *from));
}

TEST (SynthBlockPartsTest, ComparisonSeesEveryByteOutsideTheVouchedParts)
{
    const auto a = std::make_unique<SynthParameterBlock>();
    const auto* base = reinterpret_cast<const unsigned char*> (a.get());
    const auto offsetOf = [base] (const void* member)
    { return static_cast<size_t> (static_cast<const unsigned char*> (member) - base); };
    const size_t lfos = offsetOf (&a->lfoBlock);
    // One entry past the user routes, so laneRoutes - 1 is the last byte of the last user route.
    const size_t laneRoutes = offsetOf (&a->routes[SynthParameterBlock::userRouteCount]);
    const size_t curves = offsetOf (&a->transferCurves);
    const size_t curvesEnd = curves + sizeof (a->transferCurves);

    struct Probe
    {
        const char* where;
        size_t byte;
        bool seenWithoutModulation;
    };
    const Probe probes[] = {
        { "the first byte of the record", 0, true },
        { "the last byte before the LFOs", lfos - 1, true },
        { "the first byte of the LFOs", lfos, false },
        { "the modulation controller number", offsetOf (&a->envelopeBlock.modMidiCcNumber), false },
        { "the last MSEG", offsetOf (&a->msegs[3]), false },
        { "the last byte of route 64", laneRoutes - 1, false },
        { "the first scene lane route", laneRoutes, true },
        { "the last scene lane route", offsetOf (&a->routes[SynthParameterBlock::routeCount - 1]), true },
        { "the last byte before the transfer curves", curves - 1, true },
        { "the first transfer curve", curves, false },
        { "the last byte of the transfer curves", curvesEnd - 1, false },
        { "the first byte after the transfer curves", curvesEnd, true },
        { "the last byte of the record", sizeof (SynthParameterBlock) - 1, true },
    };

    auto b = std::make_unique<SynthParameterBlock>();
    for (const auto& probe : probes)
    {
        // Restores b for each probe, so that the byte flipped below is the only difference from a.
        SynthParameterBlock::copyBytes (*b, *a);
        ASSERT_TRUE (SynthBlockParts::same (*a, *b, withoutModulation)) << probe.where;
        // XOR with a non-zero value changes the byte whatever it held; 0x00 becomes 0x5a.
        reinterpret_cast<unsigned char*> (b.get())[probe.byte] ^= 0x5a;
        EXPECT_EQ (!SynthBlockParts::same (*a, *b, withoutModulation), probe.seenWithoutModulation) << probe.where;
        EXPECT_FALSE (SynthBlockParts::same (*a, *b, SynthBlockParts::all)) << probe.where;
    }
}

} // namespace
