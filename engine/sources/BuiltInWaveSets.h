#pragma once

#include "engine/sources/ModelWavePrimitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The Voltage engine's wave sets: single-cycle waves of two oscillator
// profiles in four registers, each as 129 positions of 8 band levels, and the
// harmonic 1 coefficients of every profile and register. Built once per
// process by a deterministic generator (BuiltInWaveSets.cpp) on first use;
// the engine's constructor forces it, so nothing waits on static
// initialisation order and no audio thread ever builds it.

namespace velmor
{

/** The wave sets' samples: int16 read as value / 32768, in the order
    [set][register][position][band level][sample], one cycle of 512 samples
    plus a guard sample equal to the first. Band level b holds the wave's
    Fourier series cut after harmonic 2^b, without DC. Immutable once built;
    any thread reads it. */
struct BuiltInWaveSets
{
    static constexpr int setCount = 2;
    static constexpr int registerCount = 4;
    static constexpr int positionCount = 129;
    static constexpr int bandCount = 8;
    static constexpr int cycleLength = 512;
    static constexpr int rowLength = cycleLength + 1;
    static constexpr size_t valueCount =
        static_cast<size_t> (setCount) * registerCount * positionCount * bandCount * rowLength;
    static_assert (valueCount == 4235328);

    /** The registers' reference pitches in Hz: C2, C3, C4 and C5 at 440 Hz tuning. */
    static constexpr std::array<double, registerCount> referenceHz{
        65.40639133, 130.81278265, 261.6255653, 523.2511306
    };

    /** The first position of each Wave's family: Waves 2 and 3 read
        0..32, Wave 0 40..80, Wave 1 88..128. */
    static constexpr int triangleFamilyFirst = 0;
    static constexpr int sawFamilyFirst = 40;
    static constexpr int pulseFamilyFirst = 88;

    const int16_t* values = nullptr;

    static constexpr size_t flatIndex (int set, int reg, int position, int band, int sample) noexcept
    {
        return ((((static_cast<size_t> (set) * registerCount + static_cast<size_t> (reg)) * positionCount +
                  static_cast<size_t> (position)) *
                     bandCount +
                 static_cast<size_t> (band)) *
                rowLength) +
               static_cast<size_t> (sample);
    }

    const int16_t* row (int set, int reg, int position, int band) const noexcept
    {
        return values + flatIndex (set, reg, position, band, 0);
    }
};

/** The cosine and sine coefficient of harmonic 1 of position 0, band level 0. */
struct WaveFundamental
{
    float cosine = 0.0f;
    float sine = 0.0f;
};

using WaveFundamentalTable =
    std::array<std::array<WaveFundamental, BuiltInWaveSets::registerCount>, BuiltInWaveSets::setCount>;

/** The wave sets, built (with their fundamentals) on the first call; thread-safe,
    never null, never freed before exit. Call it once off the audio thread
    before rendering (the engine's constructor does). */
const BuiltInWaveSets& getBuiltInWaveSets() noexcept;

/** Forces the wave sets and their fundamentals into existence. */
void computeBuiltInWaveFundamentals() noexcept;

/** The fundamentals table; all zero until the wave sets are built. */
const WaveFundamentalTable& builtInWaveFundamentals() noexcept;

/** What one read of the wave sets needs: the register, band and position
    choice of the sample and its place in the cycle. */
struct BuiltInWaveContext
{
    float registerBlend = 0.0f; ///< 0..1 toward register + 1
    int sampleIndex = 0;        ///< 0..511
    float fraction = 0.0f;      ///< 0..1 between sampleIndex and the next
    int registerIndex = 0;      ///< 0..2
    int lowerBand = 0;          ///< 0..7
    int upperBand = 0;          ///< 0..7
    float bandBlend = 0.0f;     ///< 0..1 toward the upper band
    int firstPosition = 0;      ///< 0..128
    int secondPosition = 0;     ///< 0..128
    float positionFraction = 0.0f;
    int wave = 0;
    double increment = 0.0;
    double phase = 0.0; ///< the bent phase the sample index came from
    double shape = 0.0; ///< clamped 0..1
};

/** One band level of one set at one position, blended from the register
    toward the next register. */
inline float readBuiltInWaveBand (
    const BuiltInWaveSets& sets, const BuiltInWaveContext& context, int set, int position, int band) noexcept
{
    constexpr float scale = 1.0f / 32768.0f;
    const auto readRow = [&] (int reg)
    {
        const int16_t* s = sets.row (set, reg, position, band) + context.sampleIndex;
        const auto a = static_cast<float> (s[0]);
        return (a + (static_cast<float> (s[1]) - a) * context.fraction) * scale;
    };

    const float rb = context.registerBlend;
    if (rb >= 1.0f)
        return readRow (context.registerIndex + 1);
    const float low = readRow (context.registerIndex);
    if (!(rb > 0.0f))
        return low;
    return low + (readRow (context.registerIndex + 1) - low) * rb;
}

namespace builtinwave
{
/** sin(2 pi x) in float. */
inline float sine (double x) noexcept
{
    return static_cast<float> (modelwave::sinCycle (x));
}

/** The third harmonic of the rebuilt sine fades out over h = 0.1433 .. 0.1533,
    where it would pass 0.46 of the rate. */
inline constexpr double thirdHarmonicLimit = 0.46;
inline constexpr double thirdHarmonicFadeSpan = 0.06;
inline constexpr double thirdHarmonicWeight = 0.28;
inline constexpr int sineWave = 3;
} // namespace builtinwave

/** One set's value at the context's phase with the register, band and
    position blends (Wave 3: the sine rebuilt from the fundamentals). */
inline float readBuiltInWave (const BuiltInWaveSets& sets, const BuiltInWaveContext& context, int set) noexcept
{
    using namespace builtinwave;
    if (context.wave == sineWave)
    {
        const auto& table = builtInWaveFundamentals()[static_cast<size_t> (set)];
        const auto& low = table[static_cast<size_t> (context.registerIndex)];
        const auto& high = table[static_cast<size_t> (context.registerIndex + 1)];
        const float rb = context.registerBlend;
        const float c = low.cosine + (high.cosine - low.cosine) * rb;
        const float s = low.sine + (high.sine - low.sine) * rb;
        const double q = context.phase;
        const double u = std::clamp ((thirdHarmonicLimit - 3.0 * context.increment) / thirdHarmonicFadeSpan, 0.0, 1.0);
        const float first = sine (q) * s + sine (q + 0.25) * c;
        const float third = sine (3.0 * q) * s + sine (3.0 * q + 0.25) * c;
        return first + third * static_cast<float> (thirdHarmonicWeight * context.shape * u);
    }

    const auto atPosition = [&] (int position)
    {
        const float bb = context.bandBlend;
        if (context.lowerBand == context.upperBand || bb >= 1.0f)
            return readBuiltInWaveBand (sets, context, set, position, context.upperBand);
        const float low = readBuiltInWaveBand (sets, context, set, position, context.lowerBand);
        if (!(bb > 0.0f))
            return low;
        return low + (readBuiltInWaveBand (sets, context, set, position, context.upperBand) - low) * bb;
    };

    const float first = atPosition (context.firstPosition);
    if (!(context.positionFraction > 0.0f))
        return first;
    return first + (atPosition (context.secondPosition) - first) * context.positionFraction;
}

} // namespace velmor
