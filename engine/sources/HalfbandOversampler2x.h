#pragma once

namespace velmor
{

/** A 2x half-band oversampler made of two polyphase chains of three
    first-order all-pass sections each. upsample() turns one sample into two
    at twice the rate; downsample() turns two back into one.

    Thirteen doubles: six all-pass states of the interpolating chains, six of
    the decimating chains and the delayed branch output. All 0 when cleared;
    owners clear an instance by value-initialising it. Real-time safe. */
struct HalfbandOversampler2x
{
    double upStatesA[3]{};
    double upStatesB[3]{};
    double downStatesA[3]{};
    double downStatesB[3]{};
    double delayedBranch = 0.0;

    /** Writes the two oversampled samples of x. */
    void upsample (double x, double& first, double& second) noexcept;

    /** Returns the decimated sample of the pair (a, b). */
    double downsample (double a, double b) noexcept;

    /** upsample and downsample taking one branch after the other: the same
        values bit for bit, the plain form the paired branches are checked against. */
    void upsampleOneBranchAtATime (double x, double& first, double& second) noexcept;
    double downsampleOneBranchAtATime (double a, double b) noexcept;
};

} // namespace velmor
