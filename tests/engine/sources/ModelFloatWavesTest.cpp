/*
 * Checks the float wave primitives in layers: sine and floor against the standard library, the
 * wave shapes against their double counterparts within set tolerances, and the eight-lane forms
 * against the one-sample forms bit for bit. The lane tests prove agreement, not accuracy, so an
 * error shared by both forms shows only in the earlier tests. Lane code is called through small
 * non-inlined functions, one built as baseline and, on x86-64 with GNU extensions, one built for
 * AVX2 that runs only when the processor reports support. The tests share no state and can run in
 * any order.
 */
#include "engine/sources/ModelFloatWaves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

namespace fw = velmor::floatwave;
namespace mw = velmor::modelwave;
using fw::FloatLanes8;

// Takes x in cycles, not radians: x = 0.25 gives sin(pi / 2) = 1.
double exactSine (double x)
{
    return std::sin (2.0 * std::numbers::pi * x);
}

TEST (FloatWaves, SineStaysWithinItsFloatErrorOverEveryCycle)
{
    // The double polynomial's own error is 6.7e-9; evaluated in floats the
    // reduction and Horner steps add a few float steps near full scale.
    constexpr double bound = 1.0e-6;
    const auto largestError = [] (double start, double span)
    {
        constexpr int points = 200000;
        double worst = 0.0;
        for (int i = 0; i <= points; ++i)
        {
            const auto x = static_cast<float> (start + span * static_cast<double> (i) / points);
            // The reference is taken at x after it was rounded to float, so the rounding of the
            // sample point itself does not count as sine error.
            worst = std::max (worst, std::abs (static_cast<double> (fw::sinCycle (x)) - exactSine (x)));
        }
        return worst;
    };
    EXPECT_LT (largestError (0.0, 1.0), bound) << "one cycle";
    EXPECT_LT (largestError (-3.0, 2.0), bound) << "negative phases";
    EXPECT_LT (largestError (6.0, 2.0), 2.0 * bound) << "the multiples the harmonics read";
    EXPECT_EQ (fw::sinCycle (0.0f), 0.0f);
    // Stricter than the bound above: the library's sine of a double pi is about 1.2e-16, while
    // this demands a plain zero at the half cycle.
    EXPECT_EQ (fw::sinCycle (0.5f), 0.0f);
    EXPECT_EQ (fw::sinCycle (-0.3f), -fw::sinCycle (0.3f));
}

TEST (FloatWaves, FloorAndFracMatchTheLibraryAcrossSignsAndWholes)
{
    for (const float x :
         { 0.0f, -0.0f, 0.25f, 0.99999994f, 1.0f, 1.5f, -0.25f, -1.0f, -1.0000001f, -7.5f, 7.0f, 12.999f })
    {
        // EXPECT_EQ compares by value, so -0 and +0 pass as equal here; std::floor (-0.0f) is -0
        // while floorOf gives +0. The sign of zero is pinned by the bitwise floor test further
        // down.
        EXPECT_EQ (fw::floorOf (x), std::floor (x)) << x;
        EXPECT_GE (fw::frac (x), 0.0f) << x;
        EXPECT_LT (fw::frac (x), 1.0f) << x;
    }
}

/** The float primitives transcribe the double ones: at the same inputs they
    agree to float precision, so a changed constant or a lost term shows. */
TEST (FloatWaves, AgreeWithTheDoublePrimitives)
{
    struct Step
    {
        double h;
        const char* where;
    };
    const Step steps[]{ { 0.0007, "low note" }, { 0.01, "middle" }, { 0.03, "where the 7th goes" }, { 0.2, "high" } };
    for (const auto& st : steps)
        for (int i = 0; i < 997; ++i)
        {
            // Midpoints of 997 equal slots, so q is never exactly 0 or 1. The first is 0.5 / 997 =
            // 0.0005 and the last 0.9995, which puts one point within the smallest step, 0.0007,
            // on each side of the wrap.
            const double q = (static_cast<double> (i) + 0.5) / 997.0;
            const auto qf = static_cast<float> (q);
            const auto dtf = static_cast<float> (st.h);
            // Compare at the float phase, so only the arithmetic differs.
            const double qd = static_cast<double> (qf);
            const double dt = static_cast<double> (dtf);
            // ASSERT rather than EXPECT ends the test at the first mismatch, so one wrong constant
            // does not print thousands of failures.
            ASSERT_NEAR (fw::saw (qf, dtf), mw::saw (qd, dt), 2.0e-5) << st.where << " q " << q;
            ASSERT_NEAR (fw::pulse (qf, dtf, 0.3f), mw::pulse (qd, dt, static_cast<double> (0.3f)), 2.0e-5)
                << st.where << " q " << q;
            ASSERT_NEAR (fw::triangle (qf, st.h), mw::triangle (qd, st.h), 2.0e-6) << st.where << " q " << q;

            const fw::HarmonicSource<float> hf{ qf, st.h };
            const mw::HarmonicSource<double> hd{ qd, st.h };
            for (int wave = 0; wave < 4; ++wave)
            {
                // Both sides get this same fade, computed by the double code and then narrowed, so
                // the comparison covers the waves and not the fade itself.
                const float s = 0.6f, fade = static_cast<float> (mw::harmonicFade (st.h));
                ASSERT_NEAR (fw::classicBaseWave (wave, hf, s, fade),
                             mw::classicBaseWave (wave, hd, static_cast<double> (s), static_cast<double> (fade)),
                             2.0e-5)
                    << st.where << " wave " << wave << " q " << q;
            }
            for (const int n : { 1, 2, 3, 7, 20 })
                ASSERT_NEAR (hf.harmonic (n, 0.17), hd.harmonic (n, static_cast<double> (0.17f)), 1.0e-5)
                    << st.where << " harmonic " << n;
        }
}

/** Every primitive of eight phases at once, in the instructions of the
    function it is inlined into, which isa names. */
struct EightOut
{
    FloatLanes8 sine, floor, frac, residual, saw, pulse, triangle, base[4];
};

// Must be inlined: as a separate function it would be compiled without the caller's AVX2 target.
// The isa argument and the caller's target attribute have to agree. The arguments and constants
// here are repeated in the one-sample expectations of the eight-lane test, so change both
// together.
template <fw::Isa isa>
[[gnu::always_inline]] inline EightOut eightAt (const FloatLanes8& q, float dt, double h)
{
    EightOut o{};
    o.sine = fw::sinCycle<isa> (7.0f * q + 0.23f);
    // Shifts the phase below zero for part of the cycle: q = 0.25 gives -0.75, whose floor is -1,
    // where plain truncation would give 0.
    o.floor = fw::floorOf<isa> (3.0f * q - 1.5f);
    o.frac = fw::frac<isa> (q);
    o.residual = fw::residual (q, dt);
    o.saw = fw::saw (q, dt);
    o.pulse = fw::pulse<isa> (q, dt, 0.27f);
    o.triangle = fw::triangle<isa> (q, h);
    const fw::HarmonicSource<FloatLanes8, float, isa> H{ q, h };
    for (int wave = 0; wave < 4; ++wave)
        o.base[wave] = fw::classicBaseWave (wave, H, 0.45f, 0.8f);
    return o;
}

[[gnu::noinline]] EightOut eightBaseline (const FloatLanes8& q, float dt, double h)
{
    return eightAt<fw::Isa::baseline> (q, dt, h);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Call only after checking that the processor has AVX2, or it may stop on an illegal instruction.
// The attribute does not enable fused multiply-add, which rounds once instead of twice and could
// change the last bits that the test compares.
[[gnu::target ("avx2")]] [[gnu::noinline]] void eightWide (const FloatLanes8& q, float dt, double h, EightOut& out)
{
    out = eightAt<fw::Isa::wide> (q, dt, h);
}
#endif

// Unlike ==, this tells -0 from +0 and accepts a NaN that has the same bits.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** Eight floors and fractional parts in one form. */
struct FloorsOut
{
    // Both functions below fill this by position, so swapping the two members would still compile
    // but exchange the results.
    FloatLanes8 floor, frac;
};

[[gnu::noinline]] FloorsOut floorsBaseline (const FloatLanes8& x)
{
    return { fw::floorOf<fw::Isa::baseline> (x), fw::frac<fw::Isa::baseline> (x) };
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target ("avx2")]] [[gnu::noinline]] void floorsWide (const FloatLanes8& x, FloorsOut& out)
{
    out = { fw::floorOf<fw::Isa::wide> (x), fw::frac<fw::Isa::wide> (x) };
}
#endif

/** The floor in lanes gives the one-sample truncation's bits in either
    form, signed zeros included: the floor of -0 is +0 (so the fraction of
    -0 stays -0), at the wholes, just below them and at the largest phases. */
TEST (FloatWaves, FloorInLanesKeepsTheTruncationsBitsInEveryForm)
{
    // The loop below has no tail check, so the length, now 24, must stay a multiple of laneCount.
    // 8388607.5f is the largest float with a fractional part, and 1.0e-40f is subnormal.
    const std::vector<float> values{ -0.0f,       0.0f,        -0.25f,       0.25f,    -1.0f,     1.0f,
                                     -1.0000001f, 0.99999994f, -0.99999994f, 2.5f,     -2.5f,     7.0f,
                                     -7.0f,       1.0e-7f,     -1.0e-7f,     1.0e-40f, -1.0e-40f, 8388607.5f,
                                     -8388607.5f, 16777215.0f, -16777215.0f, 0.5f,     -0.5f,     123.456f };
    std::vector<const char*> names{ "baseline" };
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports ("avx2"))
        names.push_back ("AVX2");
#endif
    for (size_t j = 0; j < values.size(); j += fw::laneCount)
    {
        FloatLanes8 x{};
        for (int k = 0; k < fw::laneCount; ++k)
            x[k] = values[j + static_cast<size_t> (k)];
        for (const char* name : names)
        {
            FloorsOut o = floorsBaseline (x);
#if defined(__x86_64__) && defined(__GNUC__)
            // The baseline name must stay first in the list: any other entry overwrites the
            // baseline result with the AVX2 one.
            if (name != names.front())
                floorsWide (x, o);
#endif
            for (int k = 0; k < fw::laneCount; ++k)
            {
                const float v = x[k];
                EXPECT_TRUE (sameBits (o.floor[k], fw::floorOf (v))) << name << " floor of " << v;
                EXPECT_TRUE (sameBits (o.frac[k], fw::frac (v))) << name << " fraction of " << v;
            }
        }
    }
    // The loop only compares lanes with the one-sample form; this line fixes that form's own sign
    // of zero.
    EXPECT_TRUE (sameBits (fw::floorOf (-0.0f), 0.0f));
}

TEST (FloatWaves, EightLanesGiveTheOneSampleValuesBitForBit)
{
    // Phases at both edges of the residual, on them, past them, and a wrap.
    constexpr float dt = 0.01f;
    // 0.27f is the value eightAt passes to pulse, so the phases around it sit at, just before and
    // just after that edge. The loop skips an incomplete last group, so keep the count, now 16, a
    // multiple of laneCount or the last phases go untested.
    const std::vector<float> phases{ 0.0f,         0.5f * dt, dt,
                                     dt * 1.0001f, 0.25f,     0.5f,
                                     0.73f,        1.0f - dt, 1.0f - 0.5f * dt,
                                     0.99999994f,  0.27f,     0.27f + 0.5f * dt,
                                     0.26999f,     0.125f,    0.875f,
                                     0.6180339f };
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    // Only triangle and the harmonic source see h change; residual, saw and pulse use the fixed dt
    // in all three rounds.
    for (const double h : { 0.01, 0.03, 0.07 })
        for (size_t j = 0; j + fw::laneCount <= phases.size(); j += fw::laneCount)
        {
            FloatLanes8 q{};
            for (int k = 0; k < fw::laneCount; ++k)
                q[k] = phases[j + static_cast<size_t> (k)];
            std::vector<EightOut> forms{ eightBaseline (q, dt, h) };
#if defined(__x86_64__) && defined(__GNUC__)
            if (__builtin_cpu_supports ("avx2"))
            {
                forms.emplace_back();
                // The reference from back () is taken after the vector has grown, so it stays
                // valid during the call. Baseline remains at index 0, which the naming below
                // relies on.
                eightWide (q, dt, h, forms.back());
            }
#endif
            for (size_t form = 0; form < forms.size(); ++form)
                for (int k = 0; k < fw::laneCount; ++k)
                {
                    const float x = q[k];
                    const EightOut& o = forms[form];
                    const char* name = form == 0 ? "baseline" : "AVX2";
                    EXPECT_TRUE (same (o.sine[k], fw::sinCycle (7.0f * x + 0.23f))) << name << " sine at " << x;
                    EXPECT_TRUE (same (o.floor[k], fw::floorOf (3.0f * x - 1.5f))) << name << " floor at " << x;
                    EXPECT_TRUE (same (o.frac[k], fw::frac (x))) << name << " fraction at " << x;
                    EXPECT_TRUE (same (o.residual[k], fw::residual (x, dt))) << name << " residual at " << x;
                    EXPECT_TRUE (same (o.saw[k], fw::saw (x, dt))) << name << " saw at " << x;
                    EXPECT_TRUE (same (o.pulse[k], fw::pulse (x, dt, 0.27f))) << name << " pulse at " << x;
                    EXPECT_TRUE (same (o.triangle[k], fw::triangle (x, h))) << name << " triangle at " << x;
                    const fw::HarmonicSource<float> H{ x, h };
                    for (int wave = 0; wave < 4; ++wave)
                        EXPECT_TRUE (same (o.base[wave][k], fw::classicBaseWave (wave, H, 0.45f, 0.8f)))
                            << name << " wave " << wave << " at " << x;
                }
        }
}

TEST (FloatWaves, NarrowsEightPhasesAsOneByOne)
{
    // A plain cast would round 0.99999999999 up to 1.0f, while 1.0e-12 survives as a tiny float.
    // The test asks only that both forms treat such phases alike, not which result they give.
    const double p[8]{ 0.0, 0.1, 0.99999999999, 1.0e-12, 0.5, 0.3333333333333, 0.75, 0.9 };
    const FloatLanes8 q = fw::narrowPhases<FloatLanes8> (p);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (q[k], fw::narrowPhases<float> (p + k)) << k;
}

} // namespace
