/*
 * Runs the diffuser stage and a slow, plain version of its network side by side and demands equal
 * bits. StageUnderTest gives a stage its memory, PlainNetwork recomputes the same sample with
 * index arithmetic, and difference() compares their inner state. The plain model has no design of
 * its own: it reads delays and gains from the stage, so the stage must be designed before the
 * model processes. Because rounding counts, the model's order of operations, its float and double
 * types and its flushing of tiny values are part of the comparison.
 */
#include "engine/filters/DiffuserStage.h"
#include "engine/filters/FastTanh.h"
#include "engine/sources/FloatFlush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

// The diffuser's lines against a plain model of the same network that keeps
// each line as a ring with a write index and finds its read slot from the
// delay on every sample. The stage moves its cursors together and checks the
// rings' ends only when the nearest one is due; cutoffs that move the read
// slots, a new layout of the same memory and a clear must not put a cursor
// anywhere the plain model's index is not.

namespace
{

using velmor::DiffuserStage;

constexpr int lineCount = DiffuserStage::lineCount;
constexpr int longLines = DiffuserStage::longLineCount;

/** The network one line at a time, every slot found by index arithmetic.
    The gains and delays are the stage's own design (tested elsewhere). */
struct PlainNetwork
{
    std::array<std::vector<float>, lineCount> rings;
    // The slot the next sample goes into. Before that write it holds the oldest sample of the
    // ring.
    std::array<uint64_t, lineCount> writeIndex{};
    std::array<double, lineCount> previousRead{};
    std::array<double, lineCount> previousOutput{};
    std::array<double, longLines> damping{};

    // clear() has to follow the resizing: an index left from a longer ring could lie beyond the
    // end of a shorter one.
    void attach (const std::array<int, lineCount>& lengths)
    {
        for (int i = 0; i < lineCount; ++i)
            rings[static_cast<size_t> (i)].assign (static_cast<size_t> (lengths[static_cast<size_t> (i)]), 0.0f);
        clear();
    }

    void clear()
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writeIndex.fill (0);
        previousRead.fill (0.0);
        previousOutput.fill (0.0);
        damping.fill (0.0);
    }

    // An age of 1 is the newest sample, and the minimum delay of 1.5 keeps the age at 1 or more; 0
    // would name the slot about to be overwritten. The size is added before the subtraction so
    // that the unsigned value cannot wrap below zero. With size 100, write index 3 and a delay of
    // 10.3 the age is 9 and the slot (3 + 100 - 9) % 100 = 94.
    uint64_t readIndex (const DiffuserStage& design, size_t i) const
    {
        const uint64_t size = rings[i].size();
        const double delay = std::max (design.lines.delaySamples[i], 1.5);
        const uint64_t age = std::min (static_cast<uint64_t> (std::floor (delay - 0.5)), size - 1);
        return (writeIndex[i] + size - age) % size;
    }

    // The ring gives the whole samples and a first-order all-pass the rest. The fraction lies in
    // [0.5, 1.5), so the coefficient stays between -0.2 and 1/3. A delay of 10.3 splits into 9
    // samples and 1.3, with a = -0.3 / 2.3 = -0.13. The call advances the filter's memory, so it
    // must run once per line and sample.
    double read (const DiffuserStage& design, size_t i)
    {
        const double delay = std::max (design.lines.delaySamples[i], 1.5);
        const double fraction = delay - std::floor (delay - 0.5);
        const double a = (1.0 - fraction) / (1.0 + fraction);
        const double d = rings[i][readIndex (design, i)];
        const double r = a * d + previousRead[i] - a * previousOutput[i];
        previousRead[i] = d;
        previousOutput[i] = std::abs (r) < 1.0e-30 ? 0.0 : r;
        return previousOutput[i];
    }

    // The check for finite values comes first because std::clamp would let a NaN through.
    static float held (double v) { return static_cast<float> (std::isfinite (v) ? std::clamp (v, -32.0, 32.0) : 0.0); }

    float process (const DiffuserStage& design, float x)
    {
        // This is 1 / sqrt (8), the factor that keeps the energy of eight values unchanged through
        // the sums and differences below.
        constexpr double mix = 0.3535533905932738;
        double u = x;
        if (design.outputLevel > 1.0)
            u = velmor::fastTanh (static_cast<float> (design.outputLevel * x)) / design.drivenLevelNormaliser;

        // New values wait here until the last loop, so every read in this call sees the rings and
        // indices as the previous sample left them.
        std::array<float, lineCount> written{};
        // The lines after the long ones come first, as all-passes in series: each takes the u the
        // one before it left. The output uses v before flushing, while the ring stores the flushed
        // value.
        for (size_t i = longLines; i < lineCount; ++i)
        {
            const double r = read (design, i);
            const float v = held (u + 0.6 * r);
            written[i] = velmor::flushFloat (v);
            u = r - 0.6 * static_cast<double> (v);
        }

        std::array<double, longLines> h{};
        double o = 0.0;
        for (size_t i = 0; i < longLines; ++i)
        {
            const double r = read (design, i);
            o = i == 0 ? r : ((i / 2) % 2 == 0 ? o + r : o - r);
            const double damped = design.dampingCoefficient * damping[i] + (1.0 - design.dampingCoefficient) * r;
            damping[i] = std::abs (damped) < 1.0e-30 ? 0.0 : damped;
            h[i] = damping[i];
        }
        o *= mix;
        // Sums and differences at distances 1, 2, 4 and so on mix every long line into every
        // other, a fast Hadamard transform. It needs a power of two as the number of lines, or k +
        // distance would run past the array.
        for (size_t distance = 1; distance < longLines; distance *= 2)
            for (size_t k = 0; k < longLines; ++k)
                if ((k & distance) == 0)
                {
                    const double a = h[k];
                    const double b = h[k + distance];
                    h[k] = a + b;
                    h[k + distance] = a - b;
                }
        for (size_t i = 0; i < longLines; ++i)
        {
            // The output of the all-pass chain enters the long lines with alternating signs.
            const double feed = (i % 2 == 0 ? 1.0 : -1.0) * (mix * u);
            written[i] = velmor::flushFloat (held (design.diffusionGain * mix * h[i] + feed));
        }

        for (size_t i = 0; i < lineCount; ++i)
        {
            rings[i][writeIndex[i]] = written[i];
            writeIndex[i] = (writeIndex[i] + 1) % rings[i].size();
        }
        if (!std::isfinite (o))
            return 0.0f;
        return static_cast<float> (std::clamp (o * design.feedbackNormalisation, -32.0, 32.0));
    }
};

/** A stage on its own memory laid out by capacities, viewing `views`. */
struct StageUnderTest
{
    DiffuserStage stage;
    // The attached lines view this buffer. It is sized once, in the constructor, so its address
    // holds through both layouts.
    std::vector<float> memory;
    std::array<int, lineCount> capacities{};

    explicit StageUnderTest (double capacityRate)
        : capacities (DiffuserStage::lineLengthsFor (capacityRate))
    {
        memory.assign (static_cast<size_t> (std::accumulate (capacities.begin(), capacities.end(), 0)), 0.0f);
    }

    // The capacities stay as built and only the viewed lengths follow the rate, so the rate must
    // not exceed the one the memory was laid out for.
    void view (double rate)
    {
        stage.setRate (rate);
        stage.attachLines (memory.data(), capacities, DiffuserStage::lineLengthsFor (rate));
    }
};

/** The first difference between the stage and the plain model, or an empty string. */
std::string difference (const DiffuserStage& stage, const PlainNetwork& plain)
{
    for (int i = 0; i < lineCount; ++i)
    {
        const auto n = static_cast<size_t> (i);
        const std::string line = "line " + std::to_string (i);
        // The sizes are compared first because std::equal below reads as many stage samples as the
        // plain ring has.
        if (stage.lines.samples[n].size() != plain.rings[n].size())
            return line + " ring size";
        if (stage.lines.writePosition (i) != plain.writeIndex[n])
            return line + " write position";
        // Both sides have already moved on from the last sample, so this compares the slots that
        // the next one would read.
        if (stage.lines.readPosition (i) != plain.readIndex (stage, n))
            return line + " read position";
        if (!std::equal (plain.rings[n].begin(),
                         plain.rings[n].end(),
                         stage.lines.samples[n].begin(),
                         [] (float a, float b) { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); }))
            return line + " samples";
        if (std::bit_cast<uint64_t> (stage.lines.previousOutput[n]) !=
            std::bit_cast<uint64_t> (plain.previousOutput[n]))
            return line + " interpolation";
    }
    return {};
}

struct LockstepCase
{
    const char* label;
    double capacityRate; ///< the memory's layout
    double firstRate;    ///< the rate the lines view first
    double secondRate;   ///< the rate they view after the new layout at sample 5000
    bool paired;         ///< two channels through processPair
};

class DiffuserLinesLockstep : public testing::TestWithParam<LockstepCase>
{
};

TEST_P (DiffuserLinesLockstep, CursorsStayWhereThePlainIndicesAre)
{
    const auto& c = GetParam();
    std::array<StageUnderTest, 2> stages{ StageUnderTest (c.capacityRate), StageUnderTest (c.capacityRate) };
    std::array<PlainNetwork, 2> plain;
    // Attaching the plain model starts it from silence, so the stage has to match that after a new
    // layout of memory that still held sound.
    const auto viewAt = [&] (double rate)
    {
        for (size_t k = 0; k < 2; ++k)
        {
            stages[k].view (rate);
            plain[k].attach (DiffuserStage::lineLengthsFor (rate));
        }
    };
    viewAt (c.firstRate);

    uint32_t seed = 2024u;
    // Returns 24-bit steps in [0, 1). Cutoffs and input draw from the same seed, so adding or
    // moving a call changes the whole sequence after it.
    const auto random = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / 16777216.0;
    };
    std::array<double, 2> cutoffs{ 300.0, 300.0 };
    for (int n = 0; n < 12000; ++n)
    {
        if (n == 5000)
            viewAt (c.secondRate);
        if (n == 8000)
            for (size_t k = 0; k < 2; ++k)
            {
                stages[k].stage.clear();
                plain[k].clear();
            }
        // New cutoffs every 37 samples, from 20 Hz to 20 kHz: every read slot jumps.
        if (n % 37 == 0)
            for (auto& cutoff : cutoffs)
                cutoff = 20.0 * std::pow (1000.0, random());
        std::array<float, 2> x{};
        for (size_t k = 0; k < 2; ++k)
        {
            // The two channels differ in cutoff and in the last argument, so a pair that mixed up
            // its channels' settings would show. The design runs on every sample, also between the
            // changes of cutoff.
            stages[k].stage.design (cutoffs[k], 0.8, 0.3, k == 0 ? 0.0 : 18.0);
            // 2000 samples of noise and then 1000 of silence, over and over, so the tails and the
            // flushing of tiny values are compared too.
            x[k] = n % 3000 < 2000 ? static_cast<float> (random() - 0.5) : 0.0f;
        }

        std::array<float, 2> y{};
        if (c.paired)
            y = DiffuserStage::processPair (stages[0].stage, stages[1].stage, x[0], x[1]);
        else
            y = { stages[0].stage.process (x[0]), stages[1].stage.process (x[1]) };
        for (size_t k = 0; k < 2; ++k)
        {
            const float expected = plain[k].process (stages[k].stage, x[k]);
            ASSERT_EQ (std::bit_cast<uint32_t> (y[k]), std::bit_cast<uint32_t> (expected))
                << "channel " << k << " at sample " << n;
        }
        // The output is compared on every sample, but the inner state only now and then, since
        // that walks through every slot of every ring. Sample 4999 is the last one on the first
        // layout.
        if (n % 250 == 0 || n == 4999 || n == 5000 || n == 8000)
            for (size_t k = 0; k < 2; ++k)
            {
                const auto why = difference (stages[k].stage, plain[k]);
                ASSERT_TRUE (why.empty()) << why << ", channel " << k << " at sample " << n;
            }
    }
}

// In each row both rates are at most the capacity rate, as view() needs. In the last row all three
// are equal, so the lines fill their memory and sample 5000 attaches the same lengths again.
const LockstepCase lockstepCases[] = {
    { "alone_48k_then_96k_in_192k_memory", 192000.0, 48000.0, 96000.0, false },
    { "paired_96k_then_44k1_in_96k_memory", 96000.0, 96000.0, 44100.0, true },
    { "paired_lowest_rate", 8000.0, 8000.0, 8000.0, true },
};

INSTANTIATE_TEST_SUITE_P (Layouts,
                          DiffuserLinesLockstep,
                          testing::ValuesIn (lockstepCases),
                          [] (const testing::TestParamInfo<LockstepCase>& info)
                          { return std::string (info.param.label); });

} // namespace
