#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace velmor
{

/** One factory impulse response: a recipe from which the response is
    synthesised whenever a slot asks for it (factory responses are never
    stored). */
struct FactoryImpulseSpec
{
    enum Kind : int32_t
    {
        roomOrHall = 0,
        plate = 1,
        spring = 2,
        reverse = 3
    };

    const char* id;     ///< "factory:ir:v1:" and a short name
    const char* name;   ///< the display name
    float decaySeconds; ///< length of the reverberation part
    float predelayMs;   ///< silence before it; also spaces the early reflections
    float brightness;   ///< coefficient of the tone low-pass
    float width;        ///< 0..1: share of per-channel noise (stereo decorrelation)
    uint32_t seed;      ///< noise seed
    int32_t kind;
};

inline constexpr double factoryImpulseSampleRate = 48000.0;
inline constexpr int factoryImpulseCount = 10;

/** The ten rows in their fixed order; the index is also the variation index
    of the Convolution Reverb. */
const std::array<FactoryImpulseSpec, factoryImpulseCount>& factoryImpulseTable();

/** The row whose id is exactly `id` (case-sensitive), or null. Any thread. */
const FactoryImpulseSpec* findFactoryImpulse (const char* id) noexcept;

/** The row's stereo response at 48 kHz: pre-delay, six early reflections
    (none for the reverse kind) and a filtered noise decay shaped per kind,
    scaled so that the louder channel carries an energy of 0.72^2. The same
    every time for a row. Message thread; allocates. */
juce::AudioBuffer<float> renderFactoryImpulse (const FactoryImpulseSpec& row);

} // namespace velmor
