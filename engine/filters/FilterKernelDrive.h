#pragma once

#include <cmath>

namespace velmor
{

/** The input stage every kernel of the clean model shares: a linear drive
    (1 or less is no boost) becomes a pre-gain (1 + d)^4 with d the drive in
    decibels over 18 dB, clamped to 0..1, so 0 dB gives 1 and 18 dB or more 16;
    above unity the input is soft-limited as 3 tanh(pre-gain x / 3).

    Each kernel record holds one and feeds it the drive of every sample; the
    pre-gain is recomputed only when the drive value changes. Plain record,
    real-time safe; one thread owns an instance. */
struct FilterKernelDrive
{
    /** Pre-gains this close to 1 leave the input untouched. */
    static constexpr double transparentBelow = 1.000001;

    float cachedDrive = -1.0f; ///< -1: no drive seen yet
    double preGain = 1.0;

    /** The pre-gain of a linear drive; a drive that is not finite counts as 1. */
    static double preGainFor (float drive) noexcept;

    /** The drive amount d (0..1) of a linear drive: 20 log10(max(drive, 1)) / 18. */
    static double amountFor (float drive) noexcept;

    /** Takes a new drive value; the pre-gain follows when it changed. */
    void follow (float drive) noexcept
    {
        if (drive != cachedDrive)
        {
            cachedDrive = drive;
            preGain = preGainFor (drive);
        }
    }

    /** The shaped input in double precision, for the kernels that run in it. */
    double shape (double x) const noexcept
    {
        return preGain > transparentBelow ? 3.0 * std::tanh (x * preGain / 3.0) : x;
    }

    /** The shaped input in single precision, for the kernels that run in it. */
    float shape (float x) const noexcept
    {
        const auto gain = static_cast<float> (preGain);
        return preGain > transparentBelow ? 3.0f * std::tanh (x * gain / 3.0f) : x;
    }

    /** True when both hold the same drive and pre-gain, bit for bit. */
    bool sameAs (const FilterKernelDrive& other) const noexcept;

    /** Forgets the drive, so that the next sample recomputes the pre-gain. */
    void invalidate() noexcept
    {
        cachedDrive = -1.0f;
        preGain = 1.0;
    }
};

} // namespace velmor
