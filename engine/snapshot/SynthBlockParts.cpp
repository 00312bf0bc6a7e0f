/*
 * Copies and compares synth parameter records as raw bytes, optionally passing over the modulation
 * blocks. Both operations take their spans from the same helper, so they agree on which bytes are
 * left out for a given mask.
 */
#include "engine/snapshot/SynthBlockParts.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

namespace velmor
{

namespace
{

/** The modulation blocks as byte ranges of the record: the LFOs up to the
    scene lanes' routes, and the transfer curves. */
constexpr size_t modulationRunStart = offsetof (SynthParameterBlock, lfoBlock);
// Ends inside the routes array, after 64 of its 72 records; the last eight fall into the middle
// span and are handled on every call.
constexpr size_t modulationRunEnd =
    offsetof (SynthParameterBlock, routes) + SynthParameterBlock::userRouteCount * sizeof (ModulationRouteRecord);
constexpr size_t curvesStart = offsetof (SynthParameterBlock, transferCurves);
constexpr size_t curvesEnd = offsetof (SynthParameterBlock, randomStreams);

// A member added inside a range would be vouched for without being compared.
static_assert (offsetof (SynthParameterBlock, envelopeBlock) == modulationRunStart + sizeof (LfoBlock) &&
                   offsetof (SynthParameterBlock, msegs) ==
                       offsetof (SynthParameterBlock, envelopeBlock) + sizeof (EnvelopeBlock) &&
                   offsetof (SynthParameterBlock, routes) ==
                       offsetof (SynthParameterBlock, msegs) + sizeof (SynthParameterBlock::msegs) &&
                   curvesEnd == curvesStart + sizeof (SynthParameterBlock::transferCurves),
               "the modulation blocks must stay two ranges with nothing else in them");
// Keeps the middle span's length positive; the sizes are unsigned, so a reversed order would wrap
// to a huge count.
static_assert (modulationRunEnd < curvesStart);

/** The byte ranges outside the parts left out, in order. */
struct Ranges
{
    std::array<std::pair<size_t, size_t>, 3> spans{};
    int count = 0;
};

Ranges rangesOutside (uint32_t parts) noexcept
{
    Ranges ranges;
    // Only bit 0 is looked at: a mask of 2 gives the same three spans as 0.
    if ((parts & SynthBlockParts::modulationBlocks) != 0)
    {
        ranges.spans[0] = { 0, sizeof (SynthParameterBlock) };
        ranges.count = 1;
        return ranges;
    }
    // Each span includes its first offset and excludes its second, so end minus begin is its
    // length.
    ranges.spans = {
        { { 0, modulationRunStart }, { modulationRunEnd, curvesStart }, { curvesEnd, sizeof (SynthParameterBlock) } }
    };
    ranges.count = 3;
    return ranges;
}

} // namespace

void SynthBlockParts::copy (SynthParameterBlock& to, const SynthParameterBlock& from, uint32_t parts) noexcept
{
    // memcpy must not be given overlapping memory, and a self-copy would change nothing.
    if (&to == &from)
        return;
    auto* target = reinterpret_cast<unsigned char*> (&to);
    const auto* source = reinterpret_cast<const unsigned char*> (&from);
    const auto ranges = rangesOutside (parts);
    for (int n = 0; n < ranges.count; ++n)
    {
        const auto [begin, end] = ranges.spans[(size_t) n];
        std::memcpy (target + begin, source + begin, end - begin);
    }
}

bool SynthBlockParts::same (const SynthParameterBlock& a, const SynthParameterBlock& b, uint32_t parts) noexcept
{
    const auto* left = reinterpret_cast<const unsigned char*> (&a);
    const auto* right = reinterpret_cast<const unsigned char*> (&b);
    const auto ranges = rangesOutside (parts);
    for (int n = 0; n < ranges.count; ++n)
    {
        const auto [begin, end] = ranges.spans[(size_t) n];
        // Compares bit patterns, not values: 0.0f and -0.0f count as different, while identical
        // NaN patterns count as equal. The first differing span ends the search.
        if (std::memcmp (left + begin, right + begin, end - begin) != 0)
            return false;
    }
    return true;
}

} // namespace velmor
