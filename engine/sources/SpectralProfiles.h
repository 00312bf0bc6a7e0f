#pragma once

#include <array>

namespace velmor
{

/** The twelve spectral profiles that weight partials by their place on the
    octave axis (0 = partial 1, 1 = partial 512): gains 0..1 at 1,025 points
    (point i at x = i / 1024), 1 at both ends. Profiles 0..3 are dense notch
    patterns under a coloured envelope, 8 a broad band-stop, the others
    smooth colours. Generated once per process on first use from the
    control points in SpectralProfiles.cpp (thread-safe), read-only
    afterwards; the Lumen harmonic source and the Overtone designer share
    them. */
struct SpectralProfileTable
{
    static constexpr int profileCount = 12;
    static constexpr int pointCount = 1025;

    std::array<std::array<float, pointCount>, profileCount> profiles{};
};

const SpectralProfileTable& spectralProfiles() noexcept;

/** Profile `shape` (clamped to 0..11) at x (clamped to 0..1), read linearly
    between its points. */
float readSpectralProfile (int shape, double x) noexcept;

} // namespace velmor
