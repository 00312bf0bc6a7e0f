#pragma once

namespace velmor::reverbLanes
{

/** The per-line arithmetic of the reverb network, one lane per line (or per
    read), written as plain loops over arrays so that the compiler runs them
    across vector lanes. Each lane does exactly the scalar steps in the
    scalar order, so the results equal the line-by-line ones bit for bit.
    Each function has an AVX2 clone chosen when the program loads. No
    allocation; audio thread. */

inline constexpr int kLineLanes = 16;
inline constexpr int kReadLanes = 3 * kLineLanes; ///< the main read and two inner taps of each line

/** The reads of all lanes: the cubic through a, b, c, e at t. A read that
    takes no cubic (a linear one, say) stands as a = b = c = e = its value
    and t = 0, which the cubic returns exactly: the value plus a zero (the
    lines never hold -0, whose sign that would change). */
struct ReadLanes
{
    alignas (32) float a[kReadLanes];
    alignas (32) float b[kReadLanes];
    alignas (32) float c[kReadLanes];
    alignas (32) float e[kReadLanes];
    alignas (32) float t[kReadLanes];
};

/** out[k] = the cubic of lane k. */
void interpolateReads (const ReadLanes& reads, float* out) noexcept;

/** The state of the lines' three-band decay and the coefficients of one sample. */
struct BandLanes
{
    float* lowStates;
    float* highStates;
    const float* lowGains;
    const float* midGains;
    const float* highGains;
    float lowCoefficient, highCoefficient, stateFloor;
    float tapMix, mainMix;
    bool frozen;
};

/** Per line i < count: the low and high one-pole states follow y[i]; tap[i]
    becomes the line's output, tapMix (first + second) + mainMix y; then y[i]
    takes the three-band decay (unless frozen). */
void decayLines (
    const BandLanes& bands, float* y, const float* first, const float* second, float* tap, int count) noexcept;

/** One loop allpass stage per line i < count, with z[i] its delayed sample:
    written[i] = the line value of norm y + gain z, and y = norm z - gain y. */
void allpassLines (float* y, const float* z, float norm, float gain, float* written, int count) noexcept;

} // namespace velmor::reverbLanes
