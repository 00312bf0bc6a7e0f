#pragma once

#include <algorithm>
#include <cmath>

// The input limits the kernels of the clean model share: their rate, their
// cutoff range and their fallbacks for values that are not finite.

namespace velmor::filterKernelLimits
{

inline constexpr double minimumRate = 8000.0;
inline constexpr double maximumCutoffShare = 0.44; ///< of the kernel's rate
inline constexpr float minimumCutoffHz = 1.0f;
inline constexpr float fallbackCutoffHz = 1000.0f;

/** A kernel's rate: at least 8 kHz; a rate that is not a number gives 8 kHz. */
inline double rateOf (double rate) noexcept
{
    return std::isnan (rate) ? minimumRate : std::max (rate, minimumRate);
}

/** A cutoff clamped to 1 Hz .. 0.44 x rate; 1000 Hz when not finite. */
inline float cutoffOf (float cutoffHz, double rate) noexcept
{
    if (!std::isfinite (cutoffHz))
        return fallbackCutoffHz;
    return std::clamp (cutoffHz, minimumCutoffHz, static_cast<float> (maximumCutoffShare * rate));
}

/** What a kernel's prepare does besides its rate rule: the rate, cleared
    states, and the design and drive caches back at their sentinels, so that
    the next design and sample recompute. */
template <typename Kernel>
inline void prepareKernel (Kernel& kernel, double rate) noexcept
{
    kernel.sampleRate = rate;
    kernel.clearStates();
    kernel.cachedCutoffHz = -1.0f;
    kernel.cachedResonance = -1.0f;
    kernel.drive.invalidate();
}

/** Takes a design's clamped cutoff and resonance into the kernel's caches;
    false, changing nothing, when both equal the cached ones. */
template <typename Kernel>
inline bool takesNewDesign (Kernel& kernel, float cutoffHz, float resonance) noexcept
{
    if (cutoffHz == kernel.cachedCutoffHz && resonance == kernel.cachedResonance)
        return false;
    kernel.cachedCutoffHz = cutoffHz;
    kernel.cachedResonance = resonance;
    return true;
}

/** A resonance clamped to 0 .. maximum; 0 when not finite. */
inline float resonanceOf (float resonance, float maximum = 1.0f) noexcept
{
    return std::isfinite (resonance) ? std::clamp (resonance, 0.0f, maximum) : 0.0f;
}

} // namespace velmor::filterKernelLimits
