#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The bin weights of spectral playback seen eight bins at a time (bins
    0 .. 1023, the lane steps of the bin phasors): runs of steps whose
    weights are all zero, all exactly one, or neither. A zero step sounds in
    none of its bins and a step of ones leaves each amplitude as it is, so
    the phasors may skip the table there, or the product. Built with the
    weights they describe (the weight cache's refresh); read on the audio
    thread. */
struct SpectralWeightRuns
{
    enum class Kind : uint8_t
    {
        mixed,
        zero,
        one
    };

    struct Run
    {
        Kind kind = Kind::mixed;
        uint8_t endStep = 0; ///< the step after the run's last
    };

    static constexpr int binsPerStep = 8;
    static constexpr int stepCount = 128;

    /** The runs in order, ending at step 128; none: every step mixed. */
    int count = 0;
    std::array<Run, stepCount> runs{};

    /** Takes the runs of weights[0 .. 1023]. Real-time safe. */
    void build (const float* weights) noexcept;
};

} // namespace velmor
