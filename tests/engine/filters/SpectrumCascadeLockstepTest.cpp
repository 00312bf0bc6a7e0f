#include "engine/filters/SpectrumCascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// The spectrum cascade's sample steps, alone and two side by side, against
// the same cascade stepped section by section in plain doubles from its
// designed coefficients: every output and state must be the same bits, for
// curves of bells only (the pair's short path), bells beside other shapes,
// sections switched off, and a runaway that clears the cascade.

namespace
{

using velmor::CurveBank;
using velmor::SpectrumCascade;

/** One internal-rate sample of a copy of the cascade, one section after another. */
float plainStep (SpectrumCascade& cascade, double x)
{
    double a = std::isfinite (x) ? x : 0.0;
    bool runaway = false;
    for (auto& s : cascade.sections)
    {
        if (!(s.gain > 0.0))
            continue;
        const double band = ((a - s.s2) * s.g + s.s1) * s.h;
        s.s1 = 2.0 * band - s.s1;
        const double low = s.g * band + s.s2;
        s.s2 = 2.0 * low - s.s2;
        if (std::abs (s.s1) < 1.0e-30)
            s.s1 = 0.0;
        if (std::abs (s.s2) < 1.0e-30)
            s.s2 = 0.0;
        if (s.bell)
            a += (s.secondDamping - s.k) * s.gain * band;
        else
            a = s.inputMix * a + s.bandMix * band + s.lowMix * low;
        runaway |= !(std::abs (s.s1) <= 1.0e12) || !(std::abs (s.s2) <= 1.0e12);
    }
    if (runaway || !std::isfinite (a))
    {
        cascade.clearStates();
        return 0.0f;
    }
    return static_cast<float> (std::clamp (a * cascade.outputGain, -1.0e8, 1.0e8));
}

/** Eight bands in every shape; `shapeOf` picks each band's shape (6 a bell)
    and band `silentBand` is off (none when out of range). */
template <typename ShapeOf>
CurveBank block (float morph, int silentBand, float widthShift, ShapeOf shapeOf)
{
    CurveBank bank;
    bank.graphicEnabled = 1;
    bank.morph = morph;
    for (size_t s = 0; s < bank.curves.size(); ++s)
    {
        auto& shape = bank.curves[s];
        shape.value = 0.5f;
        for (size_t i = 0; i < shape.points.size(); ++i)
            shape.points[i] = { static_cast<int> (i) == silentBand ? 0 : 1,
                                0.08f + 0.11f * static_cast<float> (i),
                                std::clamp (0.15f + widthShift + 0.09f * static_cast<float> (i), 0.0f, 1.0f),
                                shapeOf (s, i) };
    }
    return bank;
}

CurveBank bells (int silentBand, float widthShift)
{
    return block (0.3f, silentBand, widthShift, [] (size_t, size_t) { return 6; });
}

CurveBank mixedShapes (float morph)
{
    return block (morph, -1, 0.1f, [] (size_t s, size_t i) { return s == 0 ? 6 : static_cast<int> ((i + s) % 7); });
}

bool sameStates (const SpectrumCascade& a, const SpectrumCascade& b)
{
    for (size_t i = 0; i < a.sections.size(); ++i)
        if (std::bit_cast<uint64_t> (a.sections[i].s1) != std::bit_cast<uint64_t> (b.sections[i].s1) ||
            std::bit_cast<uint64_t> (a.sections[i].s2) != std::bit_cast<uint64_t> (b.sections[i].s2))
            return false;
    return true;
}

struct CascadeCase
{
    const char* label;
    CurveBank left;
    CurveBank right;
    float resonance;
};

class SpectrumCascadeLockstep : public testing::TestWithParam<CascadeCase>
{
};

TEST_P (SpectrumCascadeLockstep, StepsGiveWhatThePlainSectionsGive)
{
    const auto& c = GetParam();
    // A alone through process, B and C side by side; P, Q and R their plain copies.
    SpectrumCascade alone, left, right;
    alone.configure (c.left, 0.5f, c.resonance, 0.0f);
    left.configure (c.left, 0.5f, c.resonance, 0.0f);
    right.configure (c.right, 0.45f, c.resonance, 5.0f);
    SpectrumCascade plainAlone = alone, plainLeft = left, plainRight = right;

    uint32_t seed = 99u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / 16777216.0 - 0.5;
    };
    for (int n = 0; n < 20000; ++n)
    {
        double x = noise();
        double z = noise();
        if (n % 8000 >= 5000)
            x = z = 0.0; // silences: the states decay to the floor
        if (n == 2000)
            x = std::numeric_limits<double>::quiet_NaN();
        if (n == 2001)
            z = std::numeric_limits<double>::infinity();
        if (n == 3000)
            x = z = 1.0e15; // runs away: the cascade clears and gives 0

        const float got = alone.process (x);
        ASSERT_EQ (std::bit_cast<uint32_t> (got), std::bit_cast<uint32_t> (plainStep (plainAlone, x)))
            << "alone at " << n;
        const auto pair = SpectrumCascade::processPair (left, right, x, z);
        ASSERT_EQ (std::bit_cast<uint32_t> (pair[0]), std::bit_cast<uint32_t> (plainStep (plainLeft, x)))
            << "left at " << n;
        ASSERT_EQ (std::bit_cast<uint32_t> (pair[1]), std::bit_cast<uint32_t> (plainStep (plainRight, z)))
            << "right at " << n;
        ASSERT_TRUE (sameStates (alone, plainAlone) && sameStates (left, plainLeft) && sameStates (right, plainRight))
            << "states at " << n;
    }
}

const CascadeCase cascadeCases[] = {
    { "bells_on_both_sides", bells (-1, 0.0f), bells (-1, 0.2f), 0.9f },
    { "bells_one_band_off_on_the_right", bells (-1, 0.0f), bells (3, 0.1f), 1.0f },
    { "bells_beside_mixed_shapes", bells (-1, 0.3f), mixedShapes (0.4f), 0.7f },
    { "mixed_shapes_both_sides", mixedShapes (0.0f), mixedShapes (0.8f), 0.95f },
};

INSTANTIATE_TEST_SUITE_P (Curves,
                          SpectrumCascadeLockstep,
                          testing::ValuesIn (cascadeCases),
                          [] (const testing::TestParamInfo<CascadeCase>& info)
                          { return std::string (info.param.label); });

} // namespace
