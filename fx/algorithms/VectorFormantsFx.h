#pragma once

#include "engine/filters/VectorFormantKernel.h"

#include <array>

namespace velmor
{

/** Vector Formants: a moving vowel body per channel, the Vector Formants
    kernel of the filter family (a short body impulse and sixteen formant
    resonators blended from its position, structure and resonance grid).
    Both channels take the same design and keep their own states.

    Held by value in the slot engine, which prepares it (building the
    kernel's table on the first prepare, off the audio thread), clears it on
    reset, configures it every 16 samples and runs it per sample. The
    kernel skips unchanged designs. Plain record; no allocation after prepare. */
struct VectorFormantsFx
{
    /** The value vector's controls, all in %. */
    enum Control
    {
        vowel = 0,
        resonance = 1, ///< the kernel acts on at most 90 %
        drive = 2,
        structure = 3
    };

    void prepare (double rate);
    void clear() noexcept;
    void configure (const std::array<float, 32>& v) noexcept;
    void processSample (float& left, float& right) noexcept;

    std::array<VectorFormantKernel, 2> kernels{};
};

} // namespace velmor
