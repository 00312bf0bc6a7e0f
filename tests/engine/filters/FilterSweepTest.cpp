#include "FilterSweepHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// Rendered sweeps of the filter channel's kernels and solved models at 48
// and 96 kHz: each row
// names a configuration and the facts its response must show (its slope
// beyond the cutoff, its resonant peak at the cutoff rising with resonance).

namespace
{

using filtersweep::cleanKernel;
using filtersweep::Configure;

/** A configuration at a given cutoff and resonance. */
using ConfigureAt = std::function<Configure (float cutoffHz, float resonance)>;

struct SweepRow
{
    std::string label;
    ConfigureAt configure;
    double slopeDbPerOctave;       ///< 0: the row has no slope to show
    bool highPass;                 ///< the slope lies below the cutoff
    bool peaksAtCutoff;            ///< resonance lifts a peak at the cutoff
    double slopeToleranceDb = 0.0; ///< 0: what a pole leaves of its 6 dB eight times the cutoff away
    double peakOffsetSemitones = 0.0; ///< where the resonant peak lies against the cutoff
};

void PrintTo (const SweepRow& row, std::ostream* os)
{
    *os << row.label;
}

ConfigureAt kernelAt (int kernel, int response, bool secondStage = false, float balance = 0.5f)
{
    return [=] (float cutoffHz, float resonance)
    { return cleanKernel (kernel, response, secondStage, cutoffHz, resonance, balance); };
}

constexpr int lp = 0;
constexpr int hp = 1;
constexpr int bp = 2;

using velmor::FilterStageSwitch;

ConfigureAt cascadeAt (int response, int order)
{
    return [=] (float cutoffHz, float resonance)
    { return filtersweep::cleanStage (FilterStageSwitch::responseCascade, response, cutoffHz, resonance, order); };
}

ConfigureAt biquadAt (int response, bool steep)
{
    return [=] (float cutoffHz, float resonance)
    { return filtersweep::cleanStage (FilterStageSwitch::responseBiquad, response, cutoffHz, resonance, 2, steep); };
}

ConfigureAt tabledAt (float amount)
{
    return [=] (float cutoffHz, float resonance)
    { return filtersweep::cleanStage (FilterStageSwitch::tabledStage, lp, cutoffHz, resonance, 2, false, amount); };
}

/** An engine model other than the clean one, configured the way the voice
    does it: model, response, pole count and circuit settings, then the design. */
ConfigureAt modelAt (int model, int response, bool secondStage = false, int duoRevision = 0)
{
    return [=] (float cutoffHz, float resonance)
    {
        return Configure ([=] (velmor::FilterUnit& unit)
                          {
                              unit.setModel (model);
                              unit.setMode (response);
                              unit.setSecondStage (secondStage);
                              unit.setCircuitSettings (duoRevision, 1);
                              unit.updateCoefficients();
                              unit.setCutoffAndResonance (cutoffHz, resonance);
                          });
    };
}

/** Model 20 with its solved four-pole loop switched on. */
ConfigureAt fourPoleLoopAt()
{
    return [] (float cutoffHz, float resonance)
    {
        return Configure ([=] (velmor::FilterUnit& unit)
                          {
                              unit.setModel (20);
                              unit.setMode (lp);
                              unit.setFourPoleLoopEnabled (true);
                              unit.setCutoffAndResonance (cutoffHz, resonance);
                          });
    };
}

// The resonant kernels are fourth-order chains whose output blends in the
// third integrator: they fall by 21 to 24 dB per octave there.
const SweepRow sweepRows[]{
    { "vectorSvfLp", kernelAt (1, lp), 12.0, false, true },
    { "vectorSvfLpTwoSections", kernelAt (1, lp, true), 24.0, false, true },
    { "vectorSvfHp", kernelAt (1, hp), 12.0, true, true },
    { "vectorSvfHpTwoSections", kernelAt (1, hp, true), 24.0, true, true },
    { "vectorSvfBp", kernelAt (1, bp), 6.0, false, true },
    { "vectorLadder6", kernelAt (2, lp), 6.0, false, true },
    { "vectorLadder12", kernelAt (3, lp), 12.0, false, true },
    { "vectorLadder18", kernelAt (4, lp), 18.0, false, true },
    { "vectorLadder24", kernelAt (5, lp), 24.0, false, true },
    { "vectorResonantA", kernelAt (6, lp), 22.5, false, true, 2.0 },
    { "vectorResonantE", kernelAt (7, lp), 22.5, false, true, 2.0 },
    { "vectorResonantM", kernelAt (8, lp), 22.5, false, true, 2.0 },
    { "contour24Lp", kernelAt (11, lp, false, 0.0f), 24.0, false, true },
    { "contour24Hp", kernelAt (11, lp, false, 1.0f), 24.0, true, true },
    { "contourStateLp", kernelAt (13, lp, false, 1.0f), 12.0, false, true },
    { "contourStateLpTwoSections", kernelAt (13, lp, true, 1.0f), 24.0, false, true },
    { "contourStateHp", kernelAt (13, hp, false, 1.0f), 12.0, true, true },
    { "contourOneLp", kernelAt (14, lp), 6.0, false, false },
    { "contourOneHp", kernelAt (14, hp), 6.0, true, false },
    // Response stages: the cascade by its order, the default stage plain and
    // steep, the tabled stage's section (its corner sits below the cutoff).
    { "cascadeOrder0Lp", cascadeAt (lp, 0), 6.0, false, false },
    { "cascadeOrder1Lp", cascadeAt (lp, 1), 12.0, false, true },
    { "cascadeOrder2Lp", cascadeAt (lp, 2), 24.0, false, true },
    { "cascadeOrder3Lp", cascadeAt (lp, 3), 36.0, false, true },
    { "cascadeOrder0Hp", cascadeAt (hp, 0), 6.0, true, false },
    { "cascadeOrder1Hp", cascadeAt (hp, 1), 12.0, true, true },
    { "cascadeOrder2Hp", cascadeAt (hp, 2), 24.0, true, true },
    { "cascadeOrder3Hp", cascadeAt (hp, 3), 36.0, true, true },
    { "defaultStageLp", biquadAt (lp, false), 12.0, false, true },
    { "defaultStageLpSteep", biquadAt (lp, true), 24.0, false, true },
    { "defaultStageHp", biquadAt (hp, false), 12.0, true, true },
    { "tabledStageLp", tabledAt (0.0f), 12.0, false, false },
    { "tabledStageHp", tabledAt (1.0f), 12.0, true, false },

    // The solved models: the Voltage LP, the state-variable and circuit
    // models, and model 20's four-pole loop. Contour's default bias (control
    // 1 at 0) and Compass revision 2's 0.87 stage gain lower their stages'
    // small-signal gain, so they peak below the cutoff; Cinder's coupled
    // stages put its peak at 0.6 of the cutoff.
    { "stateVariableLp", modelAt (4, lp), 12.0, false, true },
    { "stateVariableLpTwoSections", modelAt (4, lp, true), 24.0, false, true },
    { "stateVariableHp", modelAt (4, hp), 12.0, true, true },
    { "voltageLp", modelAt (6, lp), 24.0, false, true },
    { "palisade", modelAt (7, lp), 24.0, false, true },
    { "contour", modelAt (8, lp), 24.0, false, true, 0.0, -2.8 },
    { "cinder", modelAt (9, lp), 24.0, false, true, 0.0, -8.7 },
    { "compassRevision0", modelAt (10, lp, false, 0), 12.0, false, true },
    { "compassRevision1", modelAt (10, lp, true, 1), 24.0, false, true },
    { "compassRevision2", modelAt (10, lp, true, 2), 24.0, false, true, 0.0, -2.9 },
    { "prism", modelAt (11, lp), 12.0, false, true },
    { "prismTwoSections", modelAt (11, lp, true), 24.0, false, true },
    { "fourPoleLoop", fourPoleLoopAt(), 24.0, false, true },
};

/** The rows that show a fact, for the test of that fact. */
std::vector<SweepRow> rowsThat (bool (*shows) (const SweepRow&))
{
    std::vector<SweepRow> rows;
    for (const auto& row : sweepRows)
        if (shows (row))
            rows.push_back (row);
    return rows;
}

std::string rowName (const testing::TestParamInfo<std::tuple<SweepRow, double>>& info)
{
    return std::get<0> (info.param).label + "At" +
           std::to_string (static_cast<int> (std::get<1> (info.param) / 1000.0)) + "k";
}

class FilterSweepSlope : public testing::TestWithParam<std::tuple<SweepRow, double>>
{
};

class FilterSweepPeak : public testing::TestWithParam<std::tuple<SweepRow, double>>
{
};

constexpr float lowPassSlopeCutoffHz = 250.0f;   // the slope is read from 8 to 16 times the cutoff
constexpr float highPassSlopeCutoffHz = 4000.0f; // and from an eighth to a sixteenth of it
constexpr float peakCutoffHz = 1000.0f;
constexpr float strongResonance = 0.9f;
constexpr float mildResonance = 0.5f;

TEST_P (FilterSweepSlope, FallsByItsSlopeBeyondTheCutoff)
{
    const auto& [row, rate] = GetParam();
    const float cutoff = row.highPass ? highPassSlopeCutoffHz : lowPassSlopeCutoffHz;
    const double from = row.highPass ? cutoff / 8.0 : cutoff * 8.0;
    const double fall = filtersweep::octaveFallDb (row.configure (cutoff, 0.0f), rate, from, !row.highPass);
    // Eight times the cutoff away a pole still gives up to 0.1 dB of its 6.
    const double tolerance = row.slopeToleranceDb > 0.0 ? row.slopeToleranceDb : 0.6 + 0.02 * row.slopeDbPerOctave;
    EXPECT_NEAR (fall, row.slopeDbPerOctave, tolerance);
}

TEST_P (FilterSweepPeak, ResonancePeaksAtTheCutoffAndRisesWithIt)
{
    const auto& [row, rate] = GetParam();
    const auto strong = filtersweep::peakNear (row.configure (peakCutoffHz, strongResonance), rate, peakCutoffHz);
    const auto mild = filtersweep::peakNear (row.configure (peakCutoffHz, mildResonance), rate, peakCutoffHz);
    EXPECT_NEAR (12.0 * std::log2 (strong.frequencyHz / peakCutoffHz), row.peakOffsetSemitones, 1.0)
        << "semitones from the cutoff";
    EXPECT_GT (strong.gainDb, mild.gainDb + 3.0);
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          FilterSweepSlope,
                          testing::Combine (testing::ValuesIn (rowsThat ([] (const SweepRow& r)
                                                                         { return r.slopeDbPerOctave > 0.0; })),
                                            testing::Values (48000.0, 96000.0)),
                          rowName);

INSTANTIATE_TEST_SUITE_P (Paths,
                          FilterSweepPeak,
                          testing::Combine (testing::ValuesIn (rowsThat ([] (const SweepRow& r)
                                                                         { return r.peaksAtCutoff; })),
                                            testing::Values (48000.0, 96000.0)),
                          rowName);

class FilterSweepRates : public testing::TestWithParam<double>
{
};

TEST_P (FilterSweepRates, FormantsAtTheFirstTablePointPeakAtItsThreeFormants)
{
    const double rate = GetParam();
    const Configure firstPoint = [] (velmor::FilterUnit& unit)
    {
        cleanKernel (10, lp, false, 1000.0f, 0.0f) (unit);
        unit.vectorVowelPosition = 0.0f;
        unit.vectorVowelStructure = 0.0f;
        unit.setCutoffAndResonance (1000.0f, 0.0f);
    };
    for (const double formantHz : { 263.0, 2298.0, 2998.0 })
    {
        const auto peak = filtersweep::peakNear (firstPoint, rate, formantHz);
        EXPECT_NEAR (peak.frequencyHz / formantHz, 1.0, 0.02) << formantHz << " Hz";
    }
}

TEST_P (FilterSweepRates, RingMovesAToneByTheCutoff)
{
    // A 1500 Hz tone against a 400 Hz carrier comes out at 1100 and 1900 Hz.
    const double rate = GetParam();
    auto unit = filtersweep::preparedUnit (rate, cleanKernel (9, lp, false, 400.0f, 0.0f));
    const int settle = static_cast<int> (0.05 * rate);
    const int measure = static_cast<int> (rate); // one second: every probe frequency a whole number of cycles
    std::vector<double> output;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double y = unit->processSample (
            static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * 1500.0 * n / rate)), 1.0f, 0);
        if (n >= settle)
            output.push_back (y);
    }
    const auto level = [&] (double hz)
    {
        std::complex<double> sum{};
        for (size_t n = 0; n < output.size(); ++n)
            sum += output[n] * std::polar (1.0, -2.0 * std::numbers::pi * hz * static_cast<double> (n + settle) / rate);
        return 2.0 * std::abs (sum) / static_cast<double> (output.size());
    };
    // Each sideband carries half the product's amplitude: 0.5 x 1.03175 / 2.
    EXPECT_NEAR (level (1100.0), 0.5 * 1.03175 / 2.0, 0.005);
    EXPECT_NEAR (level (1900.0), 0.5 * 1.03175 / 2.0, 0.005);
    EXPECT_LT (level (1500.0), 1.0e-3);
    EXPECT_LT (level (400.0), 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Rates, FilterSweepRates, testing::Values (48000.0, 96000.0));

} // namespace
