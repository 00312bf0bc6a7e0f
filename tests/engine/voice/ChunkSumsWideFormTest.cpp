/*
 * Runs each routine on lanes filled from one cycling table of values and compares the result bit
 * for bit with a plain loop kept in the test. valueAt supplies the inputs, and the scalar side is
 * form 0 of FinishLanes, scalarSum or the inner loop of the settled output test. Form 1 is checked
 * on every machine and form 2 where wideFormHere allows it. The finish and output tests fill their
 * targets with 7 beforehand, so that writes beyond the requested frames show up.
 */
#include "engine/voice/ChunkSourceSums.h"
#include "engine/voice/SourceRunLaneSums.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The wide (AVX2) and portable (SSE2) forms of the source run's single-unit
// finish, the chunk's straight source sum and its settled output stage,
// against the scalar steps one value at a time: every length from 1 frame
// to the lanes' capacity, every start in the lanes modulo 8, and values the
// float rules treat apart (-0, subnormals, infinities, NaN, products that
// overflow or fall below the smallest normal). Every value must be the same
// bits; the ring verdict must tell the same.

namespace
{

namespace chunksums = velmor::chunksums;
namespace sourcerun = velmor::sourcerun;
using chunksums::Pair;
using velmor::SourceRenderState;

constexpr size_t laneCapacity = SourceRenderState::runCapacity;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
// tiny is the smallest subnormal, about 1.4e-45, and smallest the smallest normal, about 1.18e-38.
constexpr float tiny = std::numeric_limits<float>::denorm_min();
constexpr float smallest = std::numeric_limits<float>::min();

/** Values cycled through the lanes, shifted per lane. */
constexpr std::array<float, 19> laneValues{ 0.25f,  -0.0f, 0.0f,     -0.7f,         nanValue, inf,   tiny,
                                            -inf,   1.0e-30f, 0.999f, -smallest,    3.0e38f,  -0.0f, 0.5f,
                                            -0.31f, 1.5f * smallest, -3.0e38f, 0.125f, -tiny };

float valueAt (size_t lane, size_t k)
{
    // 7 shares no factor with the table's 19 entries, so any 19 frames in a row meet each entry
    // once, and as 19 is odd, each entry comes to every place of a four- or eight-frame step. The
    // lane shifts the start: frame 0 reads entry 0 (0.25) in lane 0 and entry 5 (infinity) in lane
    // 1.
    return laneValues[(k * 7 + lane * 5) % laneValues.size()];
}

bool sameBits (float a, float b)
{
    // Compares bits, so that -0 differs from +0 and a NaN can match itself.
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

bool wideFormHere()
{
    // Asks both detectors, since the tests share this one answer; where it is false they still
    // check the portable form.
    return chunksums::detectWideForm() && sourcerun::detectWideLaneSums();
}

struct FinishCase
{
    const char* label;
    std::array<float, 4> pansLeft;
    std::array<float, 4> pansRight;
    std::array<float, 4> scales;
};

const std::vector<FinishCase>& finishCases()
{
    // In the last case, a mid of 0.25 in the first unit goes left to 0.25 * 1e20 * 1e20 = 2.5e39,
    // which overflows to infinity, and right to 0.25 * 1e-20 * 1e20 = 0.25.
    static const std::vector<FinishCase> cases{
        { "centre pans", { 0.7071f, 0.7071f, 0.7071f, 0.7071f }, { 0.7071f, 0.7071f, 0.7071f, 0.7071f },
          { 0.8f, 0.6f, 0.5f, 0.4f } },
        { "pans apart", { 0.2f, 1.0f, 0.0f, 0.9f }, { 0.98f, 0.0f, 1.0f, 0.44f }, { 1.0f, 0.3f, 2.0f, 0.7f } },
        { "products that overflow or fall subnormal",
          { 1.0e20f, 1.0e-20f, -0.0f, 3.0f },
          { 1.0e-20f, 1.0e20f, 0.0f, -3.0f },
          { 1.0e20f, 1.0e-19f, 1.0f, 1.0e-38f } },
    };
    return cases;
}

/** Renders the finish of count single units into lanes by the chosen form (0 scalar, 1 portable, 2 wide). */
struct FinishLanes
{
    std::array<std::array<SourceRenderState::RunLane, 2>, 4> lanes{};
    std::array<SourceRenderState::RunLane, 4> mids{};

    void render (const FinishCase& c, size_t count, size_t frames, bool mirrored, int form)
    {
        // The 7 marks what was not written. Units from count on and frames from frames on have to
        // keep it, although their mids hold real input.
        for (auto& pair : lanes)
            for (auto& lane : pair)
                lane.fill (7.0f);
        for (size_t u = 0; u < 4; ++u)
            for (size_t k = 0; k < laneCapacity; ++k)
                mids[u][k] = valueAt (u, k);

        std::array<sourcerun::OnlyUnitFinish, 4> finishes{};
        for (size_t u = 0; u < count; ++u)
        {
            // A mirrored finish has equal pans by definition, so pansRight is ignored there and
            // the scalar steps see the same pair as the templates.
            const float right = mirrored ? c.pansLeft[u] : c.pansRight[u];
            finishes[u] = { &lanes[u], &mids[u], c.pansLeft[u], right, c.scales[u] };
        }
        if (form == 0)
        {
            for (size_t u = 0; u < count; ++u)
                for (size_t k = 0; k < frames; ++k)
                {
                    // Pan comes before scale, and the order shows: with a mid of 1e-30, pan 1e20
                    // and scale 1e20 the steps give 1e-10 and then 1e10, while pan * scale taken
                    // first would already be infinity.
                    lanes[u][0][k] = velmor::flushFloat ((mids[u][k] * finishes[u].panLeft) * finishes[u].scale);
                    lanes[u][1][k] = velmor::flushFloat ((mids[u][k] * finishes[u].panRight) * finishes[u].scale);
                }
        }
        else if (mirrored)
            sourcerun::finishOnlyUnits<true> (finishes, count, frames, form == 2);
        else
            sourcerun::finishOnlyUnits<false> (finishes, count, frames, form == 2);
    }
};

TEST (ChunkSumsWideForm, SingleUnitFinishMatchesTheScalarSteps)
{
    const bool wide = wideFormHere();
    auto expected = std::make_unique<FinishLanes>();
    auto got = std::make_unique<FinishLanes>();
    for (const auto& c : finishCases())
        for (const bool mirrored : { true, false })
            for (size_t count = 1; count <= 4; ++count)
                for (size_t frames = 1; frames <= laneCapacity; ++frames)
                    for (const int form : { 1, 2 })
                    {
                        if (form == 2 && !wide)
                            continue;
                        expected->render (c, count, frames, mirrored, 0);
                        got->render (c, count, frames, mirrored, form);
                        const std::string where = std::string (c.label) + (mirrored ? ", mirrored" : ", apart") +
                                                  ", " + std::to_string (count) + " units, " +
                                                  std::to_string (frames) + " frames, " +
                                                  (form == 2 ? "wide" : "portable");
                        // Walks all four units and the full capacity, not just what was asked for,
                        // so a stray write into another unit or past the last frame fails as well.
                        for (size_t u = 0; u < 4; ++u)
                            for (size_t side = 0; side < 2; ++side)
                                for (size_t k = 0; k < laneCapacity; ++k)
                                    ASSERT_TRUE (sameBits (got->lanes[u][side][k], expected->lanes[u][side][k]))
                                        << where << ": unit " << u << ", side " << side << ", frame " << k;
                    }
}

struct SumLanes
{
    chunksums::SourceLanes sources{};
    chunksums::RingLanes ring{};
};

/** The scalar steps of the straight sum of the sources set in `joined`, and
    whether any ring value is not +0. */
bool scalarSum (std::vector<Pair>& target,
                const SumLanes& lanes,
                size_t first,
                size_t frames,
                uint32_t joined = chunksums::ChunkRead::allSources)
{
    bool ringSounds = false;
    for (size_t i = 0; i < frames; ++i)
    {
        const size_t k = first + i;
        // Starting from +0 matters where every joined source is -0: the sum becomes +0, while one
        // begun with the first source would stay -0.
        float left = 0.0f;
        float right = 0.0f;
        for (size_t s = 0; s < lanes.sources.size(); ++s)
        {
            // Bit s stands for source s, so joined 5 adds sources 0 and 2.
            if (((joined >> s) & 1u) == 0u)
                continue;
            // Added in source order, because float sums depend on it: 3e38 + 3e38 - 3e38 is
            // infinity from left to right, but finite if the last two are added first.
            left = left + lanes.sources[s][0][k];
            right = right + lanes.sources[s][1][k];
        }
        target[i] = { left, right };
        // Tests bits and not the value, so -0, whose sign bit is set, counts as sounding. The ring
        // is not added to the sum here; it decides just the verdict.
        ringSounds = ringSounds || std::bit_cast<uint32_t> (lanes.ring[0][k]) != 0u ||
                     std::bit_cast<uint32_t> (lanes.ring[1][k]) != 0u;
    }
    return ringSounds;
}

/** The straight sum of `read` in the portable form and, where the processor
    has it, the wide one: every frame the bits of `expected`, and the ring
    verdict `expectedSounds`. */
void expectStraightSumInEachForm (const chunksums::ChunkRead& read,
                                  const std::vector<Pair>& expected,
                                  bool expectedSounds,
                                  const std::string& label,
                                  bool wide)
{
    std::vector<Pair> got (laneCapacity);
    for (const int form : { 1, 2 })
    {
        if (form == 2 && !wide)
            continue;
#if VELMOR_CHUNK_SUMS_WIDE
        // The wide function is named only where VELMOR_CHUNK_SUMS_WIDE is set, so a build without
        // it needs no such symbol.
        const uint32_t bits = form == 2 ? chunksums::sumSourcesStraightWide (got.data(), read)
                                        : chunksums::sumSourcesStraight (got.data(), read);
#else
        const uint32_t bits = chunksums::sumSourcesStraight (got.data(), read);
#endif
        const std::string where = label + ", first " + std::to_string (read.first) + ", " +
                                  std::to_string (read.frames) + " frames, " + (form == 2 ? "wide" : "portable");
        // The routines return bits of which just zero or non-zero is compared, so the forms are
        // free to differ in the value itself.
        ASSERT_EQ (bits != 0u, expectedSounds) << where << ": the ring verdict";
        for (size_t i = 0; i < read.frames; ++i)
            for (size_t side = 0; side < 2; ++side)
                ASSERT_TRUE (sameBits (got[i][side], expected[i][side]))
                    << where << ": frame " << i << ", side " << side;
    }
}

/** Where the ring lanes hold a value that is not +0 (none, -0, a value), and where. */
struct RingCase
{
    const char* label;
    float value;
    size_t side;
    size_t frame; ///< of the chunk, past its end where it should not count
};

TEST (ChunkSumsWideForm, StraightSumMatchesTheScalarSteps)
{
    const bool wide = wideFormHere();
    auto lanes = std::make_unique<SumLanes>();
    for (size_t s = 0; s < 4; ++s)
        for (size_t side = 0; side < 2; ++side)
            for (size_t k = 0; k < laneCapacity; ++k)
            {
                // Every third frame -0 in every lane on one side: 0 + the sum turns it into +0.
                const bool negativeZero = k % 3 == side;
                lanes->sources[s][side][k] = negativeZero ? -0.0f : valueAt (2 * s + side, k);
            }

    const std::vector<RingCase> rings{
        { "a silent ring", 0.0f, 0, 0 },    { "a -0 ring value on the left", -0.0f, 0, 5 },
        { "a ring value on the right", 0.5f, 1, 9 }, { "a subnormal ring value at the end", tiny, 0, 1000 },
        { "a NaN ring value past the chunk", nanValue, 1, 2000 },
    };
    std::vector<Pair> expected (laneCapacity);
    for (const auto& ring : rings)
        for (size_t first = 0; first < 8; ++first)
            for (size_t frames = 1; first + frames <= laneCapacity; ++frames)
            {
                // Cleared for every combination; a value left from the previous chunk would change
                // the verdict.
                for (auto& lane : lanes->ring)
                    lane.fill (0.0f);
                // Frame 1000 stands for the chunk's last frame and 2000 for the first one past it.
                // Other frames are used as they are, so with frame 5 and a chunk of 3 frames the
                // value lies outside and scalarSum expects a silent ring.
                const size_t at = ring.frame == 1000 ? frames - 1 : ring.frame == 2000 ? frames : ring.frame;
                // A place past the lanes' capacity is skipped, and the ring stays silent.
                if (first + at < laneCapacity)
                    lanes->ring[ring.side][first + at] = ring.value;

                const bool expectedSounds = scalarSum (expected, *lanes, first, frames);
                const chunksums::ChunkRead read{ lanes->sources, lanes->ring, first, frames };
                expectStraightSumInEachForm (read, expected, expectedSounds, ring.label, wide);
                // A failed ASSERT returns from the helper alone, so the loops have to be left
                // here.
                if (HasFatalFailure())
                    return;
            }
}

/** Sources routed elsewhere are left out of the sum: every set of joined
    sources (one to four, in any places), lengths around the four- and
    eight-frame steps, and starts that misalign them; the left-out lanes hold
    values that would show (NaN, infinities, -0) if they were added. */
TEST (ChunkSumsWideForm, StraightSumOfSomeSourcesLeavesTheOthersOut)
{
    const bool wide = wideFormHere();
    auto lanes = std::make_unique<SumLanes>();
    for (size_t s = 0; s < 4; ++s)
        for (size_t side = 0; side < 2; ++side)
            for (size_t k = 0; k < laneCapacity; ++k)
                lanes->sources[s][side][k] = valueAt (2 * s + side + 3, k);
    // The value sits at a fixed lane frame: a chunk from 0 meets it once it has 3 frames or more,
    // while chunks from 3 or 5 begin after it. Both verdicts are therefore expected in the course
    // of the test.
    lanes->ring[1][2] = 0.5f;

    constexpr std::array<size_t, 14> lengths{ 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100, 256, 511 };
    std::vector<Pair> expected (laneCapacity);
    for (uint32_t joined = 1; joined <= chunksums::ChunkRead::allSources; ++joined)
        for (const size_t first : { size_t{ 0 }, size_t{ 3 }, size_t{ 5 } })
            for (const size_t frames : lengths)
            {
                if (first + frames > laneCapacity)
                    continue;
                const bool expectedSounds = scalarSum (expected, *lanes, first, frames, joined);
                const chunksums::ChunkRead read{ lanes->sources, lanes->ring, first, frames, joined };
                expectStraightSumInEachForm (read, expected, expectedSounds, "sources " + std::to_string (joined), wide);
                if (HasFatalFailure())
                    return;
            }
}

struct OutputCase
{
    const char* label;
    float level;
    float outputGain;
};

TEST (ChunkSumsWideForm, SettledOutputsMatchTheScalarSteps)
{
    const bool wide = wideFormHere();
    constexpr size_t maxFrames = 300;
    // With an input of 0.25, the overflow case gives 2.5e29 after the level and infinity after the
    // gain, and the subnormal case gives 2.5e-21 and then 2.5e-40. Without scaling, the gain is
    // passed but left out of the expected value.
    const std::vector<OutputCase> cases{
        { "level 0.8, gain 1", 0.8f, 1.0f },
        { "level 0.8, gain 1.7", 0.8f, 1.7f },
        { "products that overflow", 1.0e30f, 1.0e10f },
        { "products that fall subnormal", 1.0e-20f, 1.0e-19f },
        { "a -0 level", -0.0f, 2.0f },
    };
    // got has one frame more than the longest chunk, so the frame after the last can be checked
    // even at 300.
    std::vector<Pair> filtered (maxFrames), expected (maxFrames), got (maxFrames + 1);
    for (size_t i = 0; i < maxFrames; ++i)
        filtered[i] = { valueAt (0, i), valueAt (1, i) };

    for (const auto& c : cases)
        for (const bool scaled : { true, false })
            for (size_t frames = 1; frames <= maxFrames; ++frames)
            {
                for (size_t i = 0; i < frames; ++i)
                    for (size_t side = 0; side < 2; ++side)
                    {
                        // Level first, then gain: an input of 0 with 1e30 and 1e10 stays 0,
                        // whereas the two factors multiplied first would be infinity, and 0 times
                        // infinity is NaN. Flushing comes once, after the last product.
                        float x = c.level * filtered[i][side];
                        if (scaled)
                            x = x * c.outputGain;
                        expected[i][side] = velmor::flushFloat (x);
                    }
                for (const int form : { 1, 2 })
                {
                    if (form == 2 && !wide)
                        continue;
                    // Refilled for each form, or the portable results would still be there to
                    // satisfy the check of the wide ones.
                    std::fill (got.begin(), got.end(), Pair{ 7.0f, 7.0f });
                    Pair last{};
#if VELMOR_CHUNK_SUMS_WIDE
                    // The if and its else are both inside the condition, so without the wide form
                    // the portable call below stands as a plain statement.
                    if (form == 2)
                        last = scaled ? chunksums::settledOutputsWide<true> (
                                            got.data(), filtered.data(), frames, c.level, c.outputGain)
                                      : chunksums::settledOutputsWide<false> (
                                            got.data(), filtered.data(), frames, c.level, c.outputGain);
                    else
#endif
                        last = scaled ? chunksums::settledOutputs<true> (
                                            got.data(), filtered.data(), frames, c.level, c.outputGain)
                                      : chunksums::settledOutputs<false> (
                                            got.data(), filtered.data(), frames, c.level, c.outputGain);
                    const std::string where = std::string (c.label) + (scaled ? ", scaled, " : ", unscaled, ") +
                                              std::to_string (frames) + " frames, " +
                                              (form == 2 ? "wide" : "portable");
                    for (size_t i = 0; i < frames; ++i)
                        for (size_t side = 0; side < 2; ++side)
                            ASSERT_TRUE (sameBits (got[i][side], expected[i][side]))
                                << where << ": frame " << i << ", side " << side;
                    ASSERT_TRUE (sameBits (got[frames][0], 7.0f)) << where << ": wrote past the chunk";
                    // The returned pair has to be the chunk's last output. The index frames - 1
                    // relies on chunks having at least one frame, as the loop ensures.
                    ASSERT_TRUE (sameBits (last[0], expected[frames - 1][0]) &&
                                 sameBits (last[1], expected[frames - 1][1]))
                        << where << ": the last output";
                }
            }
}

} // namespace
