#pragma once

#include <array>
#include <cstddef>

namespace velmor
{

/** The sample step of a linear kernel (one whose next states and output are
    linear in its states and its input) as a state-space map:
    next = A s + b x and y = c s + d x, all from the states before the sample.

    The map is found from the kernel's own step, written as its equations
    read, by running that step on each unit state and on a unit input, so the
    map and the step cannot drift apart. The step's equations chain each
    stage on the one before, which makes one sample wait for the whole chain;
    the map's products are independent of one another and its sums are short
    trees, so a sample waits for one product and three sums. The results
    agree with the step's to rounding.

    Plain record; built by the owner's design, read by its sample step. */
template <std::size_t N>
struct LinearKernelMap
{
    /** fromStates[j]: the next states when state j is 1 (column j of A). */
    std::array<std::array<double, N>, N> fromStates{};
    std::array<double, N> fromInput{};        ///< b
    std::array<double, N> outputFromStates{}; ///< c
    double outputFromInput = 0.0;             ///< d

    /** Builds the map from `step`, called as step (states, x): it updates the
        states in place and returns the output, with no flush or guard of its
        own (those stay with the caller of advance). */
    template <typename Step>
    void build (Step step) noexcept
    {
        for (std::size_t j = 0; j < N; ++j)
        {
            std::array<double, N> unit{};
            unit[j] = 1.0;
            outputFromStates[j] = step (unit, 0.0);
            fromStates[j] = unit;
        }
        std::array<double, N> fromSilence{};
        outputFromInput = step (fromSilence, 1.0);
        fromInput = fromSilence;
    }

    /** One sample: the states move on in place, the output is returned. */
    [[gnu::always_inline]] double advance (std::array<double, N>& states, double x) const noexcept
    {
        static_assert (N == 2 || N == 4, "the sums are written out for two and four states");
        const std::array<double, N> s = states;
        double y = 0.0;
        if constexpr (N == 4)
        {
            const auto& c = outputFromStates;
            y = (outputFromInput * x + c[0] * s[0]) + (c[1] * s[1] + c[2] * s[2]) + c[3] * s[3];
            for (std::size_t i = 0; i < N; ++i)
                states[i] = (fromInput[i] * x + fromStates[0][i] * s[0]) +
                            (fromStates[1][i] * s[1] + fromStates[2][i] * s[2]) + fromStates[3][i] * s[3];
        }
        else
        {
            const auto& c = outputFromStates;
            y = outputFromInput * x + (c[0] * s[0] + c[1] * s[1]);
            for (std::size_t i = 0; i < N; ++i)
                states[i] = fromInput[i] * x + (fromStates[0][i] * s[0] + fromStates[1][i] * s[1]);
        }
        return y;
    }
};

} // namespace velmor
