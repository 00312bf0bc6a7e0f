/*
 * Each table row pairs a recipe for setting up a filter channel with a lambda of gain checks, and
 * one parameterised test hands the recipe to the lambda. The recipes come from a shared builder
 * that returns a callable instead of a channel, and the checks pass that callable on to the
 * harness whenever they need a gain, a sweep or a peak. Expected levels are absolute where the
 * response has an exact value and differences between two frequencies where only slope or contrast
 * matters. A last test compares the distinct model numbers in the table with the engine's own
 * count, so a new model needs a row.
 */
#include "FilterSweepHarness.h"

#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// One measured response per engine model, 0 to 20: the cutoff, slope, notch
// or peak each model's design promises, rendered through a filter channel at
// 48 kHz with the cutoff at 1 kHz unless a row says otherwise.

namespace
{

using filtersweep::Configure;
using filtersweep::gainDb;
using velmor::FilterUnit;

constexpr double rate = 48000.0;
constexpr float cutoffHz = 1000.0f;

double at (const Configure& configure, double frequencyHz)
{
    return gainDb (configure, rate, frequencyHz);
}

// Builds the recipe without touching a channel. The lambda copies its arguments because the table
// keeps it long after this call has returned. Model and mode are set first, then the row's extra
// settings, and cutoff and resonance last, so that final call meets a channel that already holds
// everything else.
Configure modelAt (int model, int response, float resonance = 0.0f, std::function<void (FilterUnit&)> extra = {})
{
    return [=] (FilterUnit& unit)
    {
        unit.setModel (model);
        unit.setMode (response);
        if (extra)
            extra (unit);
        unit.setCutoffAndResonance (cutoffHz, resonance);
    };
}

// The label becomes part of the test's name through the generator at the instantiation, so
// GoogleTest needs it unique and made only of letters, digits and underscores.
struct ModelRow
{
    std::string label;
    int model;
    Configure configure;
    std::function<void (const Configure&)> check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of a
// dump of the row's bytes.
void PrintTo (const ModelRow& row, std::ostream* os)
{
    *os << row.label;
}

class EveryModelResponse : public testing::TestWithParam<ModelRow>
{
};

TEST_P (EveryModelResponse, ShowsWhatItsDesignPromises)
{
    const auto& row = GetParam();
    row.check (row.configure);
}

/** A low-pass: flat well below the cutoff, falling at least minimumDb over the octave from 4 kHz. */
void lowPass (const Configure& c, double minimumDb, double passToleranceDb = 1.5)
{
    EXPECT_NEAR (at (c, 100.0), 0.0, passToleranceDb);
    // Two octaves above the cutoff a slope is still short of its limit: an analogue pair of equal
    // poles goes from 1/17 to 1/65 here, which is 11.65 dB and not 12. The minimums passed in
    // therefore sit below the nominal figures.
    EXPECT_GT (at (c, 4000.0) - at (c, 8000.0), minimumDb);
}

// Mode numbers for setMode. Rows for models with a fixed response pass lp as well, so the constant
// does not tell which curve to expect: model 17 is checked as a high-pass under lp.
constexpr int lp = 0;
constexpr int hp = 1;
constexpr int bp = 2;
constexpr int vowelMorph = 6;

const ModelRow modelRows[]{
    { "cleanLowPassIsDown6DbAtTheCutoff",
      0,
      modelAt (0, lp),
      [] (const Configure& c)
      {
          // The factor 0.5 is what two equal one-pole stages give at their shared corner, 0.7071
          // each, or -6.02 dB together.
          EXPECT_NEAR (at (c, cutoffHz), 20.0 * std::log10 (0.5), 0.1);
          lowPass (c, 11.0);
      } },
    { "ladderLowPass", 1, modelAt (1, lp), [] (const Configure& c) { lowPass (c, 10.0); } },
    { "otaLowPass",
      2,
      modelAt (2, lp),
      [] (const Configure& c)
      {
          // The saturating stage's slope gives 1.15 in the pass band.
          EXPECT_NEAR (at (c, 100.0), 20.0 * std::log10 (1.15), 0.5);
          EXPECT_GT (at (c, 4000.0) - at (c, 8000.0), 10.0);
      } },
    { "combLinePeaksAtMultiplesOfTheCutoffAndNotchesBetween",
      3,
      modelAt (3, bp),
      [] (const Configure& c)
      {
          // 48 samples of delay: (x + delayed) / 2.
          EXPECT_NEAR (at (c, 2000.0), 0.0, 0.1);
          // In 48 samples 1500 Hz makes one and a half cycles and 500 Hz half a cycle, so the
          // delayed signal arrives inverted and the sum cancels.
          EXPECT_LT (at (c, 1500.0), -40.0);
          EXPECT_LT (at (c, 500.0), -40.0);
      } },
    { "combLineFeedbackSharpensThePeaks",
      3,
      modelAt (3, 7, 0.9f),
      [] (const Configure& c) { EXPECT_GT (at (c, 1000.0) - at (c, 1250.0), 10.0); } },
    { "stateVariableLowPass", 4, modelAt (4, lp), [] (const Configure& c) { lowPass (c, 10.0); } },
    { "formantVowelPeaksAtItsFirstFormant",
      5,
      modelAt (5, vowelMorph, 0.0f, [] (FilterUnit& u) { u.setVowels (0, 0, 0.0f, 0.0f); }),
      [] (const Configure& c)
      {
          // Vowel 0: F1 800 Hz, F2 1150 Hz, F3 2900 Hz.
          const double f1 = at (c, 800.0);
          EXPECT_GT (f1, at (c, 400.0) + 6.0);
          EXPECT_GT (f1, at (c, 6000.0) + 6.0);
          EXPECT_GT (at (c, 1150.0), at (c, 1800.0));
      } },
    { "formantBankPeaksAtTheVowelsFormants",
      5,
      modelAt (5,
               lp,
               0.0f,
               [] (FilterUnit& u) {
                   // The leading 1 switches the formant bank on, the 0 after it selects the first
                   // vowel, and -120 dB mutes the direct path, so the peaks measured are those of
                   // the resonators.
                   u.setSpectrumOption ({ 1.0f, 0.0f, 1.0f, 1.0f, -120.0f });
               }),
      [] (const Configure& c)
      {
          const double f1 = at (c, 650.0);
          EXPECT_GT (f1, at (c, 500.0) + 6.0);
          EXPECT_GT (f1, at (c, 800.0) + 6.0);
          EXPECT_GT (at (c, 1080.0), at (c, 1300.0) + 6.0);
      } },
    { "voltageLowPass", 6, modelAt (6, lp), [] (const Configure& c) { lowPass (c, 18.0, 3.0); } },
    { "palisadeLowPass", 7, modelAt (7, lp), [] (const Configure& c) { lowPass (c, 18.0, 3.0); } },
    { "contourLowPass", 8, modelAt (8, lp), [] (const Configure& c) { lowPass (c, 18.0, 3.5); } },
    { "cinderLowPass", 9, modelAt (9, lp), [] (const Configure& c) { lowPass (c, 18.0, 9.5); } },
    { "compassLowPass", 10, modelAt (10, lp), [] (const Configure& c) { lowPass (c, 10.0, 3.0); } },
    { "prismLowPass", 11, modelAt (11, lp), [] (const Configure& c) { lowPass (c, 10.0, 3.0); } },
    { "morphingStateVariableAtZeroIsALowPass",
      12,
      modelAt (12, lp, 0.0f, [] (FilterUnit& u) { u.extraAmount = 0.0f; }),
      [] (const Configure& c) { lowPass (c, 10.0, 0.5); } },
    { "morphingStateVariableAtOneIsAHighPass",
      12,
      modelAt (12, lp, 0.0f, [] (FilterUnit& u) { u.extraAmount = 1.0f; }),
      [] (const Configure& c)
      {
          EXPECT_NEAR (at (c, 10000.0), 0.0, 0.5);
          EXPECT_GT (at (c, 250.0) - at (c, 125.0), 10.0);
      } },
    { "onePoleIsDown3DbAtTheCutoff",
      13,
      modelAt (13, lp),
      [] (const Configure& c)
      {
          EXPECT_NEAR (at (c, cutoffHz), -3.0103, 0.05);
          EXPECT_GT (at (c, 4000.0) - at (c, 8000.0), 5.0);
      } },
    { "allPassDispersionKeepsEveryLevel",
      14,
      modelAt (14, lp),
      [] (const Configure& c)
      {
          for (const double f : { 100.0, 1000.0, 5000.0 })
              EXPECT_NEAR (at (c, f), 0.0, 0.05) << f;
      } },
    { "phaserSumPassesTheCutoffAndNotchesAside",
      15,
      modelAt (15, lp),
      [] (const Configure& c)
      {
          // 32 stages each turn the cutoff by a quarter cycle: in phase there.
          EXPECT_NEAR (at (c, cutoffHz), 0.0, 0.1);
          // Only the deepest point of the sweep counts, so the notch may sit anywhere inside it.
          const auto sweep = filtersweep::sweepDb (c, rate, 700.0, 24, 13);
          EXPECT_LT (*std::min_element (sweep.begin(), sweep.end()), -20.0);
      } },
    { "phaserDifferenceNotchesTheCutoff",
      16,
      modelAt (16, lp),
      [] (const Configure& c)
      {
          // 32 quarter cycles make 8 whole ones, so both paths agree at the cutoff and their
          // difference cancels.
          EXPECT_LT (at (c, cutoffHz), -40.0);
          const auto sweep = filtersweep::sweepDb (c, rate, 700.0, 24, 13);
          EXPECT_GT (*std::max_element (sweep.begin(), sweep.end()), -1.0);
      } },
    { "allPassHighPassFalls6DbPerOctave",
      17,
      modelAt (17, lp),
      [] (const Configure& c)
      {
          EXPECT_NEAR (at (c, cutoffHz), -3.0103, 0.1);
          EXPECT_NEAR (at (c, 16000.0), 0.0, 0.3);
          EXPECT_NEAR (at (c, 250.0) - at (c, 125.0), 6.0, 0.5);
      } },
    { "bandPassPairPeaksAtTheCutoffAndNotchesItsSecondCorner",
      18,
      modelAt (18, lp, 0.5f, [] (FilterUnit& u) { u.extraAmount = 0.5f; }),
      [] (const Configure& c)
      {
          const double peak = at (c, cutoffHz);
          // The skirts are measured two octaves to either side of the peak. The notch checked last
          // lies at about 329.6 Hz, because 2^5.3333 is 40.32.
          EXPECT_GT (peak, at (c, 250.0) + 15.0);
          EXPECT_GT (peak, at (c, 4000.0) + 15.0);
          // The notch at 8.1758 x 2^(10.666667 x 0.5) Hz.
          EXPECT_LT (at (c, 8.175799369812012 * std::exp2 (10.666667 * 0.5)), -40.0);
      } },
    { "dampedNegativeCombPeaksAtOddHalfMultiples",
      19,
      modelAt (19, lp, 1.0f),
      [] (const Configure& c)
      {
          // Negative feedback over 48 samples: peaks near 500 and 1500 Hz (the
          // loop's 9.4 kHz low-pass delays them a little), dips at 1 and 2 kHz.
          const auto first = filtersweep::peakNear (c, rate, 500.0);
          const auto second = filtersweep::peakNear (c, rate, 1500.0);
          // Both tolerances are 5 percent of the nominal peak, which leaves room for the shift
          // caused by the low-pass in the loop.
          EXPECT_NEAR (first.frequencyHz, 500.0, 25.0);
          EXPECT_NEAR (second.frequencyHz, 1500.0, 75.0);
          EXPECT_GT (first.gainDb - at (c, 1000.0), 14.0);
          EXPECT_GT (second.gainDb - at (c, 2000.0), 10.0);
      } },
    { "fourPoleLowPassIsDown12DbAtTheCutoff",
      20,
      modelAt (20, lp),
      [] (const Configure& c)
      {
          // Four equal poles at -3.0103 dB each add up to this level.
          EXPECT_NEAR (at (c, cutoffHz), -12.041, 0.1);
          EXPECT_GT (at (c, 4000.0) - at (c, 8000.0), 20.0);
      } },
};

INSTANTIATE_TEST_SUITE_P (Models,
                          EveryModelResponse,
                          testing::ValuesIn (modelRows),
                          [] (const auto& info) { return info.param.label; });

TEST (EveryModelResponse, TableCoversEveryModel)
{
    // A set, because models 3, 5 and 12 have two rows each and must count once.
    std::set<int> models;
    for (const auto& row : modelRows)
        models.insert (row.model);
    EXPECT_EQ (static_cast<int> (models.size()), velmor::filterModelCount);
}

} // namespace
