#include "engine/filters/CarrierSine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// The carrier sine against sin (2 pi phase) in long double (64-bit
// significand), whose error is far below a double's last place: over the
// carrier's whole phase range, at its edges, and in both forms.

namespace
{

using velmor::carrierSineOf;

/** sin (2 pi phase) with the phase reduced exactly to a quarter turn k and
    a remainder in -1/2 .. 1/2, the remainder's sine or cosine in long double. */
long double referenceSine (double phase)
{
    constexpr long double quarterTurn = 1.5707963267948966192313216916397514L;
    const long double quarters = 4.0L * static_cast<long double> (phase);
    const long double k = std::nearbyint (quarters);
    const long double r = quarters - k;
    const int quadrant = static_cast<int> (static_cast<long long> (k) & 3);
    const long double v = (quadrant & 1) != 0 ? std::cos (quarterTurn * r) : std::sin (quarterTurn * r);
    return (quadrant & 2) != 0 ? -v : v;
}

/** A double's unit in the last place at `x` (the subnormals' below 2^-1022). */
long double ulpAt (double x)
{
    const int exponent = x == 0.0 ? -1022 : std::max (std::ilogb (x), -1022);
    return std::ldexp (1.0L, exponent - 52);
}

/** |carrierSineOf (phase) - exact| in units of the exact value's last place. */
double errorInUlps (double phase)
{
    const long double exact = referenceSine (phase);
    const double rounded = static_cast<double> (exact);
    return static_cast<double> (std::fabs (static_cast<long double> (carrierSineOf (phase)) - exact) /
                                ulpAt (std::fabs (rounded)));
}

/** Doubles apart between the result and the correctly rounded sine. */
int64_t stepsFromRounded (double phase)
{
    const auto ordered = [] (double x)
    {
        const auto bits = std::bit_cast<int64_t> (x);
        return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
    };
    const int64_t d = ordered (carrierSineOf (phase)) - ordered (static_cast<double> (referenceSine (phase)));
    return d < 0 ? -d : d;
}

double below (double x)
{
    return std::nextafter (x, -1.0);
}

double above (double x)
{
    return std::nextafter (x, 2.0);
}

/** A phase of the table and, where its sine is exact (whole quarter
    turns, which leave no remainder to round), that sine; NaN where not. */
struct EdgeCase
{
    const char* label;
    double phase;
    double exactSine = std::numeric_limits<double>::quiet_NaN();
};

void PrintTo (const EdgeCase& c, std::ostream* os)
{
    *os << c.label;
}

class CarrierSineEdges : public testing::TestWithParam<EdgeCase>
{
};

TEST_P (CarrierSineEdges, IsWithinOneUlpOfTheRoundedSine)
{
    const EdgeCase& c = GetParam();
    EXPECT_LT (errorInUlps (c.phase), 1.0) << "sine " << carrierSineOf (c.phase);
    EXPECT_LE (stepsFromRounded (c.phase), 1);
    if (!std::isnan (c.exactSine))
        EXPECT_EQ (carrierSineOf (c.phase), c.exactSine);
}

INSTANTIATE_TEST_SUITE_P (Phases,
                          CarrierSineEdges,
                          testing::Values (EdgeCase{ "zero", 0.0, 0.0 },
                                           EdgeCase{ "smallestSubnormal", std::numeric_limits<double>::denorm_min() },
                                           EdgeCase{ "smallestNormal", std::numeric_limits<double>::min() },
                                           EdgeCase{ "tiny", 1.0e-17 },
                                           EdgeCase{ "restart", 0.123 },
                                           EdgeCase{ "justBelowAnEighth", below (0.125) },
                                           EdgeCase{ "anEighth", 0.125 },
                                           EdgeCase{ "justAboveAnEighth", above (0.125) },
                                           EdgeCase{ "justBelowAQuarter", below (0.25) },
                                           EdgeCase{ "aQuarter", 0.25, 1.0 },
                                           EdgeCase{ "justAboveAQuarter", above (0.25) },
                                           EdgeCase{ "threeEighths", 0.375 },
                                           EdgeCase{ "justBelowAHalf", below (0.5) },
                                           EdgeCase{ "aHalf", 0.5, 0.0 },
                                           EdgeCase{ "justAboveAHalf", above (0.5) },
                                           EdgeCase{ "fiveEighths", 0.625 },
                                           EdgeCase{ "threeQuarters", 0.75, -1.0 },
                                           EdgeCase{ "sevenEighths", 0.875 },
                                           EdgeCase{ "justBelowOneCycle", below (1.0) },
                                           EdgeCase{ "oneCycle", 1.0, 0.0 },
                                           EdgeCase{ "minusAQuarter", -0.25, -1.0 },
                                           EdgeCase{ "minusAlmostAHalf", -0.4999 },
                                           EdgeCase{ "manyCyclesAndAQuarter", 1.0e6 + 0.25, 1.0 },
                                           EdgeCase{ "manyCyclesAndATenth", 1.0e6 + 0.1 }),
                          [] (const auto& info) { return std::string (info.param.label); });

/** The largest error (in ulps) over the phases, and the phase where it is. */
struct Worst
{
    double ulps = 0.0;
    double phase = 0.0;
    int64_t steps = 0;

    void take (double phase)
    {
        const double e = errorInUlps (phase);
        if (e > ulps)
        {
            ulps = e;
            this->phase = phase;
        }
        steps = std::max (steps, stepsFromRounded (phase));
    }
};

// A dense sweep of the carrier's whole range 0 .. 1, seeded random phases,
// and runs of adjacent doubles on both sides of every eighth of a cycle
// (where the reduction turns from sine to cosine or the sign turns).
TEST (CarrierSine, StaysWithinOneUlpOverTheWholeCycle)
{
    Worst worst;
    constexpr int sweep = 1 << 20;
    for (int i = 0; i < sweep; ++i)
        worst.take (static_cast<double> (i) / sweep + 0.5 / sweep);
    std::mt19937_64 random (45);
    std::uniform_real_distribution<double> anyPhase (0.0, 1.0);
    for (int i = 0; i < sweep; ++i)
        worst.take (anyPhase (random));
    for (int eighth = 0; eighth <= 8; ++eighth)
    {
        double down = eighth / 8.0, up = eighth / 8.0;
        for (int step = 0; step < 4096; ++step)
        {
            if (down > 0.0)
                worst.take (down = below (down));
            if (up < 1.0)
                worst.take (up);
            up = above (up);
        }
    }
    EXPECT_LT (worst.ulps, 1.0) << "at phase " << worst.phase;
    EXPECT_LE (worst.steps, 1);
}

#if defined(__SSE2__)
// The lane form is what the paired kernel runs use, the double form what a
// record alone uses: a voice must render the same bits either way.
TEST (CarrierSine, LanesGiveTheBitsOfTheDoubleForm)
{
    std::vector<double> phases{ 0.0,
                                0.123,
                                0.25,
                                0.5,
                                below (1.0),
                                -0.3,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity() };
    std::mt19937_64 random (9);
    std::uniform_real_distribution<double> anyPhase (0.0, 1.0);
    for (int i = 0; i < 100000; ++i)
        phases.push_back (anyPhase (random));
    for (std::size_t i = 0; i + 1 < phases.size(); ++i)
    {
        const __m128d lanes = carrierSineOf (_mm_setr_pd (phases[i], phases[i + 1]));
        double both[2];
        _mm_storeu_pd (both, lanes);
        ASSERT_EQ (std::bit_cast<uint64_t> (both[0]), std::bit_cast<uint64_t> (carrierSineOf (phases[i])))
            << "phase " << phases[i];
        ASSERT_EQ (std::bit_cast<uint64_t> (both[1]), std::bit_cast<uint64_t> (carrierSineOf (phases[i + 1])))
            << "phase " << phases[i + 1];
    }
}

// A phase that is not finite must give a sine that is not finite, so that
// the kernel's finite check restarts the carrier.
TEST (CarrierSine, ANonFinitePhaseGivesNaN)
{
    for (const double phase : { std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() })
    {
        EXPECT_TRUE (std::isnan (carrierSineOf (phase))) << phase;
        double lanes[2];
        _mm_storeu_pd (lanes, carrierSineOf (_mm_set1_pd (phase)));
        EXPECT_TRUE (std::isnan (lanes[0]) && std::isnan (lanes[1])) << phase;
    }
}

#endif

} // namespace
