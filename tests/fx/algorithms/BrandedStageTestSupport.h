#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace velmor::test
{

/** Runs a branded stage's processFrame over a signal (sample index and
    channel to value) with constant modulation offsets; the left output. */
template <typename Stage>
std::vector<float> renderStage (Stage& stage,
                                int samples,
                                const std::function<float (int, int)>& signal,
                                std::array<float, 4> offsets = {})
{
    std::vector<float> out;
    out.reserve ((size_t) samples);
    for (int n = 0; n < samples; ++n)
    {
        float l = signal (n, 0), r = signal (n, 1);
        stage.processFrame (l, r, offsets, false);
        out.push_back (l);
    }
    return out;
}

/** Zero, subnormal and non-finite input samples count as 0 and the rest is
    clamped to +-8: the stage plays the same as one fed the clean samples. */
template <typename Stage>
void expectInputsFlushedAndClamped (Stage spoiled, Stage clean)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float inputs[][2] = { { nan, 1.0e-40f }, { inf, 1000.0f }, { -50.0f, 0.0f }, { 0.5f, -inf } };
    const float cleanInputs[][2] = { { 0.0f, 0.0f }, { 0.0f, 8.0f }, { -8.0f, 0.0f }, { 0.5f, 0.0f } };
    for (int n = 0; n < 4; ++n)
    {
        float l = inputs[n][0], r = inputs[n][1];
        float cl = cleanInputs[n][0], cr = cleanInputs[n][1];
        spoiled.processFrame (l, r, {}, false);
        clean.processFrame (cl, cr, {}, false);
        EXPECT_EQ (l, cl) << n;
        EXPECT_EQ (r, cr) << n;
    }
}

} // namespace velmor::test
