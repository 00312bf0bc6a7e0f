#pragma once

#include "engine/sources/WavetableBank.h"

#include <complex>
#include <string>
#include <vector>

namespace velmor
{

/** In-place radix-2 transform of a power-of-two length. The forward kernel is
    e^(-2 pi i kn / N); the inverse uses e^(+2 pi i kn / N) and divides every
    result by N. Lengths below 2 (or not a power of two) are left unchanged.
    A frame's length (2048) takes its twiddles from a static table that the
    first such transform of the process fills; other lengths compute them.
    Allocation-free; any thread but the audio thread. */
void transformFft (std::vector<std::complex<double>>& data, bool inverse) noexcept;

/** Builds a bank from single-cycle frames of any length: the first 256 frames
    are resampled to 2048 steps with wrap-around, their mean removed,
    peak-normalised unless preserveAmplitude is set, and band-limited into the
    11 levels. Returns null when no frame is given. Message thread or a
    worker; allocates. */
WavetableBankPtr
buildWavetableBank (const std::vector<std::vector<float>>& frames, std::string name, bool preserveAmplitude);

namespace detail
{

/** buildWavetableBank before the bank is frozen, for builders that attach
    more to it; null when no frame is given. */
std::shared_ptr<WavetableBank>
buildMutableWavetableBank (const std::vector<std::vector<float>>& frames, std::string name, bool preserveAmplitude);

/** Divides the values by their peak magnitude when it exceeds 1e-8. */
void normaliseToPeak (float* values, int count) noexcept;

} // namespace detail

} // namespace velmor
