// Vector Phase (type 39): the warped centre, the stage coefficients, the
// feedback factor and the inverse mode.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/FeedbackPhaseFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace velmor;

constexpr int kVectorPhase = 39;
enum Row
{
    frequency = 0,
    spread = 1,
    feedback = 2
};

// The tolerance belongs to the case: points on the warp curve are rounded figures, while a centre
// held at a limit must match to 1e-9.
struct CentreCase
{
    double rate;
    float frequencyHz;
    double centreHz;
    double tolerance;
};

class FeedbackPhaseCentre : public ::testing::TestWithParam<CentreCase>
{
};

TEST_P (FeedbackPhaseCentre, FollowsTheWarpUpToItsLimits)
{
    const auto& c = GetParam();
    EXPECT_NEAR (FeedbackPhaseFx::centreFrequency (c.frequencyHz, c.rate), c.centreHz, c.tolerance)
        << c.frequencyHz << " Hz at " << c.rate;
}

// The warp leaves 20 Hz almost alone and lowers higher settings, 800 Hz to about 750.6 Hz. From
// 11160 Hz on the centre stays at 10001.146 Hz. At a rate of 32000 a lower limit applies first,
// 0.249 * 32000 = 7968 Hz.
INSTANTIATE_TEST_SUITE_P (Cases,
                          FeedbackPhaseCentre,
                          ::testing::Values (CentreCase{ 48000.0, 20.0f, 20.0, 0.01 },
                                             CentreCase{ 48000.0, 800.0f, 750.6, 0.05 },
                                             CentreCase{ 48000.0, 11000.0f, 9862.636, 0.01 },
                                             CentreCase{ 48000.0, 11150.0f, 9995.0, 1.0 },
                                             CentreCase{ 48000.0, 11160.0f, 10001.146, 1e-9 },
                                             CentreCase{ 48000.0, 20000.0f, 10001.146, 1e-9 },
                                             CentreCase{ 44100.0, 20000.0f, 10001.146, 1e-9 },
                                             CentreCase{ 32000.0, 20000.0f, 7968.0, 1e-9 },
                                             CentreCase{ 48000.0, 1.0e9f, 10001.146, 1e-9 }));

TEST (FeedbackPhaseModel, SpreadZeroPutsEveryStageOnOneCoefficient)
{
    FeedbackPhaseFx p;
    p.prepare (48000.0);
    p.configure (800.0f, 0.0f, 0.0f, false);
    for (const double c : p.coefficients)
        EXPECT_EQ (c, p.coefficients[0]);
    // The eight stages work as four pairs, and the two stages of a pair share a coefficient. With
    // SPREAD open the coefficients rise from the first pair to the last.
    p.configure (800.0f, 100.0f, 0.0f, false);
    EXPECT_EQ (p.coefficients[0], p.coefficients[1]);
    EXPECT_EQ (p.coefficients[6], p.coefficients[7]);
    EXPECT_LT (p.coefficients[0], p.coefficients[2]) << "the pairs spread around the centre";
    EXPECT_LT (p.coefficients[4], p.coefficients[6]);
}

TEST (FeedbackPhaseModel, FeedbackAndSignFromTheControls)
{
    FeedbackPhaseFx p;
    p.prepare (48000.0);
    // Full feedback stops at 0.99, which keeps the loop gain below one; 250 % is held there too,
    // and a NaN turns the feedback off. The last argument selects the inverse mode, which shows
    // only in the sign of the output.
    p.configure (800.0f, 100.0f, 100.0f, true);
    EXPECT_EQ (p.feedbackFactor, 0.99);
    EXPECT_EQ (p.outputSign, -1.0);
    p.configure (800.0f, 100.0f, 250.0f, false);
    EXPECT_EQ (p.feedbackFactor, 0.99);
    EXPECT_EQ (p.outputSign, 1.0);
    p.configure (800.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (p.feedbackFactor, 0.0);
}

/** Without feedback the eight stages are all-pass: noise keeps its level. */
TEST (FeedbackPhaseEngine, WithoutFeedbackTheNetworkKeepsTheLevel)
{
    auto engine =
        test::makeFxEngine (kVectorPhase, test::makeEngineSetSettings (kVectorPhase, 0, { { feedback, 0.0f } }));
    const auto out = test::renderFx (*engine, 48000, test::noiseSignal (0.5f));
    std::vector<float> source (48000);
    const auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 48000; ++n)
    {
        source[static_cast<std::size_t> (n)] = noise (n, 0);
        // The right channel's value is drawn and dropped, so the calls come in the same left,
        // right order as in a stereo render.
        noise (n, 1);
    }
    // An all-pass moves phases, so the samples differ from the source and only the level can be
    // compared. The first 4800 samples are left out to skip the start.
    EXPECT_NEAR (test::rms (out.left, 4800, 48000) / test::rms (source, 4800, 48000), 1.0, 0.03);
}

TEST (FeedbackPhaseEngine, InversePhaseIsTheExactNegationAndSilenceStaysSilent)
{
    const auto settings = [] (int mode) {
        return test::makeEngineSetSettings (kVectorPhase, mode, { { feedback, 80.0f }, { frequency, 1200.0f } });
    };
    auto normal = test::makeFxEngine (kVectorPhase, settings (0));
    auto inverse = test::makeFxEngine (kVectorPhase, settings (1));
    const auto a = test::renderFx (*normal, 24000, test::noiseSignal (0.5f));
    const auto b = test::renderFx (*inverse, 24000, test::noiseSignal (0.5f));
    // With 80 % feedback running, exact negation holds only if the sign acts on the output and not
    // on what goes back into the loop.
    for (std::size_t n = 0; n < a.left.size(); ++n)
    {
        ASSERT_EQ (b.left[n], -a.left[n]) << n;
        ASSERT_EQ (b.right[n], -a.right[n]) << n;
    }
    // The engine has just run on noise, so the silence that follows also shows that the reset
    // empties the stages and the loop. A negated zero passes as well, since -0.0f equals 0.0f.
    inverse->reset();
    const auto silent = test::renderFx (*inverse, 4800, test::silenceSignal);
    for (std::size_t n = 0; n < silent.left.size(); ++n)
        ASSERT_TRUE (silent.left[n] == 0.0f && silent.right[n] == 0.0f) << n;
}

} // namespace
