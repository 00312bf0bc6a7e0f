#include "engine/modulation/Lfo.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace velmor;

/** The fields a counted sample steps, bit for bit. */
const char* stateDifference (const Lfo& a, const Lfo& b)
{
    if (std::bit_cast<uint64_t> (a.phase) != std::bit_cast<uint64_t> (b.phase))
        return "phase";
    if (std::bit_cast<uint64_t> (a.pendingPhase) != std::bit_cast<uint64_t> (b.pendingPhase))
        return "pending phase";
    if (a.sampleCounter != b.sampleCounter || a.pendingCounter != b.pendingCounter)
        return "counters";
    if (a.randomState != b.randomState || a.pendingRandomState != b.pendingRandomState ||
        std::bit_cast<uint32_t> (a.pendingRandomValue) != std::bit_cast<uint32_t> (b.pendingRandomValue))
        return "random state";
    if (a.evaluationPending != b.evaluationPending || a.running != b.running || a.skippedSamples != b.skippedSamples)
        return "flags";
    if (std::bit_cast<uint32_t> (a.smoothedValue) != std::bit_cast<uint32_t> (b.smoothedValue))
        return "smoothed value";
    return nullptr;
}

/** An LFO as a voice configures it, then set to a phase and increment. */
Lfo lfoAt (double phase, double increment, int waveform = Lfo::sine)
{
    LfoSettings settings;
    settings.waveform = waveform;
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.configure (settings, 0, true);
    lfo.phase = phase;
    lfo.phaseIncrement = increment;
    return lfo;
}

struct PhaseCase
{
    const char* label;
    double phase;
    double increment;
};

// Increments that wrap inside a chunk of samples, land exactly on 1, never
// move, run backwards, or are not numbers: the chunked replay must give what
// the sample steps give in every one.
const std::vector<PhaseCase>& phaseCases()
{
    static const std::vector<PhaseCase> cases{
        { "slow, no wrap", 0.25, 1.0 / 96000.0 },
        { "wraps inside a chunk", 0.9995, 1.0 / 4800.0 },
        { "several wraps per chunk", 0.1, 0.37 },
        { "lands exactly on 1", 0.0, 0.125 },
        { "starts just below 1", std::nextafter (1.0, 0.0), 1.0e-17 },
        { "standing still", 0.5, 0.0 },
        { "running backwards", 0.3, -0.01 },
        { "starts at 1", 1.0, 0.001 },
        { "starts above 1 running backwards", 1.05, -0.01 },
        { "an increment that is not a number", 0.2, std::numeric_limits<double>::quiet_NaN() },
        { "an infinite increment", 0.2, std::numeric_limits<double>::infinity() },
        // Binade stretches: the edges between them, increments whose rounding
        // depends on the phase (halfway between two steps), phases too small
        // for a stretch, and fast LFOs that cross many binades.
        { "just below a binade edge", std::nextafter (0.5, 0.0), 1.0 / 96000.0 },
        { "halfway steps in the top binade", 0.75, 3.0 * 0x1p-54 },
        { "halfway steps in a low binade", 0x1p-10, 5.0 * 0x1p-63 },
        { "a phase too small for a stretch", 0x1p-70, 1.0 / 48000.0 },
        { "fast, through every binade each cycle", 0.3, 100.0 / 48000.0 },
        { "a negative phase climbing", -0.2, 0.001 },
        { "-0 standing still", -0.0, 0.0 },
    };
    return cases;
}

constexpr std::array<uint32_t, 15> counts{ 1, 2, 7, 8, 9, 16, 17, 63, 64, 255, 256, 257, 1000, 1023, 1024 };

class LfoCatchUp : public ::testing::TestWithParam<size_t>
{
};

// One LFO's counted samples, stepped by catchUp, against advanceDeferred per
// sample: a plain waveform, and a sample and hold (which renews its value on a wrap).
TEST_P (LfoCatchUp, CatchingUpMatchesSteppingEachSample)
{
    const auto& c = phaseCases()[GetParam()];
    for (const int waveform : { static_cast<int> (Lfo::sine), static_cast<int> (Lfo::sampleAndHold) })
        for (const auto count : counts)
        {
            auto counted = lfoAt (c.phase, c.increment, waveform);
            auto stepped = lfoAt (c.phase, c.increment, waveform);
            for (uint32_t k = 0; k < count; ++k)
            {
                counted.countUnread();
                stepped.advanceDeferred();
            }
            counted.catchUp();
            const char* difference = stateDifference (counted, stepped);
            EXPECT_EQ (difference, nullptr)
                << c.label << ", waveform " << waveform << ", " << count << " samples: " << difference;
        }
}

// Four LFOs stepped together: mixed increments (one from each of three cases
// and the case itself), and a count handed over in one piece.
TEST_P (LfoCatchUp, FourTogetherMatchSteppingEachSample)
{
    const auto& cases = phaseCases();
    const auto& c = cases[GetParam()];
    for (const auto count : counts)
    {
        std::array<Lfo, 4> together{};
        std::array<Lfo, 4> stepped{};
        for (size_t k = 0; k < 4; ++k)
        {
            const auto& lane = k == 2 ? c : cases[(GetParam() + 3 * k + 1) % cases.size()];
            together[k] = lfoAt (lane.phase, lane.increment);
            stepped[k] = together[k];
            together[k].countUnread (count);
            for (uint32_t n = 0; n < count; ++n)
                stepped[k].advanceDeferred();
        }
        Lfo::catchUpTogether (together.data());
        for (size_t k = 0; k < 4; ++k)
        {
            const char* difference = stateDifference (together[k], stepped[k]);
            EXPECT_EQ (difference, nullptr) << c.label << ", LFO " << k << ", " << count << " samples: " << difference;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Phases, LfoCatchUp, ::testing::Range<size_t> (0, phaseCases().size()));

// LFOs that cannot step with the others (other counts, none counted, a
// sample-and-hold, smoothing, a delay still running) catch up on their own.
TEST (LfoCatchUpTogether, LfosThatStepOtherwiseCatchUpOnTheirOwn)
{
    std::array<Lfo, 4> together{};
    together[0] = lfoAt (0.4, 0.013, Lfo::sampleAndHold);
    together[1] = lfoAt (0.7, 0.002);
    together[2] = lfoAt (0.1, 0.051);
    together[3] = lfoAt (0.95, 0.004);
    together[3].setSmoothingSeconds (0.01f);
    auto stepped = together;

    const std::array<uint32_t, 4> lfoCounts{ 40, 40, 23, 40 };
    for (size_t k = 0; k < 4; ++k)
    {
        together[k].countUnread (lfoCounts[k]);
        for (uint32_t n = 0; n < lfoCounts[k]; ++n)
            stepped[k].advanceDeferred();
    }
    Lfo::catchUpTogether (together.data());
    for (size_t k = 0; k < 4; ++k)
    {
        const char* difference = stateDifference (together[k], stepped[k]);
        EXPECT_EQ (difference, nullptr) << "LFO " << k << ": " << difference;
    }

    // Nothing counted: nothing moves.
    const auto before = together;
    Lfo::catchUpTogether (together.data());
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (stateDifference (together[k], before[k]), nullptr) << "LFO " << k;
}

} // namespace
