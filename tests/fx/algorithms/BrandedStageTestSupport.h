#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

} // namespace velmor::test
