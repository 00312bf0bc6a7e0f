#include "FilterSweepHarness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

// The channel's dry mix on its way into and out of bypass must arrive at
// exactly 1 and exactly +0: only there do the settled paths take over, and
// only at exactly 1 does a solved circuit stop. The float one-pole step from
// below 1 stalls where its step falls under half an ulp of 1, so the mix
// would otherwise rest a few millionths short of bypass and keep the circuit
// running under a tiny wet share until the next reset.

namespace
{

using filtersweep::Configure;
using velmor::FilterUnit;

constexpr int bypass = 3;

uint32_t bitsOf (float v)
{
    return std::bit_cast<uint32_t> (v);
}

float toneAt (int n, double rate)
{
    return static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 330.0 * n / rate)) + 1.0e-3f;
}

struct DryMixCase
{
    std::string label;
    Configure configure;
    bool circuit; ///< a solved circuit, which stops once held in bypass
};

Configure onModel (int model)
{
    return [model] (FilterUnit& unit)
    {
        unit.setModel (model);
        unit.setMode (0);
        unit.setCutoffAndResonance (1500.0f, 0.6f);
    };
}

const std::vector<DryMixCase>& dryMixCases()
{
    static const std::vector<DryMixCase> cases{
        { "clean model, low-pass", onModel (0), false },
        { "clean model, Contour State kernel", filtersweep::cleanKernel (13, 0, false, 1500.0f, 0.5f), false },
        { "State Variable", onModel (4), true },
        { "Palisade", onModel (7), true },
        { "Prism", onModel (11), true },
    };
    return cases;
}

/** Plays n samples of the tone from sample `from`, one by one or in runs of 64 frames. */
void play (FilterUnit& unit, double rate, int from, int n, bool inRuns, std::vector<float>* outputs = nullptr)
{
    std::vector<float> in (static_cast<size_t> (n));
    std::vector<float> out (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t> (i)] = toneAt (from + i, rate);
    if (inRuns && unit.runsTwinPath())
    {
        for (int i = 0; i < n; i += 64)
            unit.runPathFrames (in.data() + i, out.data() + i, std::min (64, n - i), 1.0f, 2);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            out[static_cast<size_t> (i)] = unit.processSample (in[static_cast<size_t> (i)], 1.0f, 2);
    }
    if (outputs != nullptr)
        *outputs = out;
}

TEST (FilterUnitDryMix, ThePlainOnePoleStepStallsShortOfBypass)
{
    // The reason for the arrival below: at the 5 ms smoothing and 48 kHz the
    // step from 0 towards 1 comes to rest at 0.99999285.
    auto unit = filtersweep::preparedUnit (48000.0, onModel (7));
    float d = 0.0f;
    for (int i = 0; i < 48000; ++i)
        d = (d - 1.0f) * unit->mixSmoothing + 1.0f;
    EXPECT_LT (d, 1.0f);
    EXPECT_GT (d, 0.99999f);
    EXPECT_EQ (bitsOf ((d - 1.0f) * unit->mixSmoothing + 1.0f), bitsOf (d)) << "the step no longer moves it";
}

TEST (FilterUnitDryMix, IntoBypassAndOutTheMixArrivesExactlyAndACircuitHeldInBypassStops)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : dryMixCases())
            for (const bool inRuns : { false, true })
            {
                const std::string label = c.label + " at " + std::to_string (static_cast<int> (rate)) +
                                          (inRuns ? " Hz, in runs" : " Hz, sample by sample");
                auto unit = filtersweep::preparedUnit (rate, c.configure);
                const int half = static_cast<int> (rate / 2); // 100 time constants of the 5 ms smoothing
                int n = 0;
                play (*unit, rate, n, 2000, inRuns);
                n += 2000;

                unit->setMode (bypass);
                play (*unit, rate, n, half, inRuns);
                n += half;
                EXPECT_EQ (bitsOf (unit->dryCurrent), bitsOf (1.0f)) << label << ": " << unit->dryCurrent;

                // Held in bypass, the channel hands every input on; a circuit no longer runs.
                std::vector<unsigned char> record (sizeof (unit->circuitModel));
                std::memcpy (record.data(), &unit->circuitModel, record.size());
                std::vector<float> out;
                play (*unit, rate, n, 1000, inRuns, &out);
                for (int i = 0; i < 1000; ++i)
                    ASSERT_EQ (bitsOf (out[static_cast<size_t> (i)]), bitsOf (toneAt (n + i, rate))) << label << ", " << i;
                if (c.circuit)
                    EXPECT_EQ (std::memcmp (record.data(), &unit->circuitModel, record.size()), 0)
                        << label << ": the circuit ran in bypass";
                n += 1000;

                unit->setMode (0);
                play (*unit, rate, n, half, inRuns);
                EXPECT_EQ (bitsOf (unit->dryCurrent), 0u) << label << ": " << unit->dryCurrent;
            }
}

} // namespace
