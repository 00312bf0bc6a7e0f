#include "fx/rack/FactoryImpulses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor
{

namespace
{

using Kind = FactoryImpulseSpec::Kind;

constexpr std::array<FactoryImpulseSpec, factoryImpulseCount> table{ {
    { "factory:ir:v1:close-booth", "Close Booth", 0.29f, 2.0f, 0.22f, 0.29f, 34835u, Kind::roomOrHall },
    { "factory:ir:v1:small-studio", "Small Studio", 0.56f, 5.0f, 0.46f, 0.45f, 51001u, Kind::roomOrHall },
    { "factory:ir:v1:live-room", "Live Room", 0.89f, 9.0f, 0.73f, 0.69f, 42387u, Kind::roomOrHall },
    { "factory:ir:v1:stone-chamber", "Stone Chamber", 1.43f, 12.0f, 0.45f, 0.78f, 62417u, Kind::roomOrHall },
    { "factory:ir:v1:scoring-stage", "Scoring Stage", 1.93f, 18.0f, 0.66f, 0.82f, 12413u, Kind::roomOrHall },
    { "factory:ir:v1:bright-plate", "Bright Plate", 1.62f, 3.0f, 0.84f, 0.70f, 53881u, Kind::plate },
    { "factory:ir:v1:dark-plate", "Dark Plate", 2.43f, 4.0f, 0.31f, 0.83f, 63029u, Kind::plate },
    { "factory:ir:v1:spring-tank", "Spring Tank", 1.27f, 14.0f, 0.41f, 0.56f, 55103u, Kind::spring },
    { "factory:ir:v1:concert-hall", "Concert Hall", 3.21f, 27.0f, 0.51f, 0.90f, 49277u, Kind::roomOrHall },
    { "factory:ir:v1:reverse-bloom", "Reverse Bloom", 1.21f, 2.0f, 0.60f, 0.87f, 71317u, Kind::reverse },
} };

constexpr float rate = (float) factoryImpulseSampleRate;
constexpr float twoPi = 6.2831855f;
constexpr float targetLevel = 0.72f; ///< square root of the louder channel's energy

// Per-channel noise streams start from the row's seed XOR these.
constexpr uint32_t leftSeedMask = 0x937AC97Bu;
constexpr uint32_t rightSeedMask = 0x715CC237u;

// Onset ramps of the envelope: rooms and halls build up over 50 ms, plates
// and springs over 12 ms; every kind but the reverse one fades out over its
// last 5 % (20 x the remaining fraction), the reverse one over its last 1.25 %.
constexpr float roomOnsetSeconds = 0.05f;
constexpr float plateOnsetSeconds = 0.012f;
constexpr float endFade = 20.0f;
constexpr float reverseEndFade = 80.0f;
constexpr float decayNepers = 6.9f; ///< about 60 dB over the decay

// The tone filters: a low-pass that darkens as the decay goes on and a
// one-pole high-pass (coefficient 0.015, about 115 Hz) that keeps DC out.
constexpr float lowPassDarkening = 0.63f;
constexpr float highPassCoefficient = 0.015f;

// The spring's chirps: two sweeping partials over a share of the noise.
constexpr float springBaseHz = 820.0f;
constexpr float springChannelOffsetHz = 44.0f;
constexpr float springSweepA = 310.0f;
constexpr float springSecondHz = 1340.0f;
constexpr float springSweepB = 410.0f;
constexpr float springSecondGain = 0.55f;
constexpr float springChirpGain = 0.55f;
constexpr float springChirpDecay = 4.0f;
constexpr float springNoiseShare = 0.45f;

// Early reflections: six taps in milliseconds, each -0.71 times the one before,
// spread by the pre-delay and, on the right channel, by the width.
constexpr std::array<float, 6> tapMs{ 2.3f, 4.9f, 8.6f, 14.4f, 23.8f, 33.1f };
constexpr float roomFirstTapGain = 1.8f;
constexpr float otherFirstTapGain = 0.65f;
constexpr float tapGainRatio = -0.71f;
constexpr float tapPredelayShare = 0.033f;
constexpr float tapBaseFactor = 0.7f;
constexpr float tapWidthSpread = 0.19f;

/** The 32-bit linear congruential stream x <- 1664525 x + 1013904223. */
struct NoiseStream
{
    uint32_t x;

    /** A value in -1..1 from the top 24 bits of the next state. */
    float draw() noexcept
    {
        x = x * 1664525u + 1013904223u;
        return (float) (x >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

float envelopeAt (int32_t kind, float t, float u) noexcept
{
    if (kind == Kind::reverse)
        return u * u * std::min (1.0f, reverseEndFade * (1.0f - u));

    const float onset = kind == Kind::roomOrHall ? roomOnsetSeconds : plateOnsetSeconds;
    return std::exp (-decayNepers * u) * std::min (1.0f, t / onset) * std::min (1.0f, endFade * (1.0f - u));
}

int nearestSample (double samples) noexcept
{
    return (int) std::nearbyint (samples); // ties to even
}

void addEarlyReflections (juce::AudioBuffer<float>& out, const FactoryImpulseSpec& row, int pre)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float gain = row.kind == Kind::roomOrHall ? roomFirstTapGain : otherFirstTapGain;
        for (const float tap : tapMs)
        {
            const float ms = (row.predelayMs * tapPredelayShare + tapBaseFactor) * tap *
                             (1.0f + tapWidthSpread * (float) ch * row.width);
            const int index = pre + nearestSample ((double) ms * factoryImpulseSampleRate * 0.001);
            if (index < out.getNumSamples())
                out.getWritePointer (ch)[index] += gain;
            gain *= tapGainRatio;
        }
    }
}

void normaliseEnergy (juce::AudioBuffer<float>& out)
{
    double largest = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        double energy = 0.0;
        const float* samples = out.getReadPointer (ch);
        for (int i = 0; i < out.getNumSamples(); ++i)
            energy += (double) samples[i] * samples[i];
        largest = std::max (largest, energy);
    }

    if (largest > 0.0)
        out.applyGain ((float) (targetLevel / std::sqrt (largest)));
}

} // namespace

const std::array<FactoryImpulseSpec, factoryImpulseCount>& factoryImpulseTable()
{
    return table;
}

const FactoryImpulseSpec* findFactoryImpulse (const char* id) noexcept
{
    if (id == nullptr)
        return nullptr;

    for (const auto& row : table)
        if (std::strcmp (row.id, id) == 0)
            return &row;

    return nullptr;
}

juce::AudioBuffer<float> renderFactoryImpulse (const FactoryImpulseSpec& row)
{
    const int count = nearestSample ((double) row.decaySeconds * factoryImpulseSampleRate);
    const int pre = nearestSample ((double) row.predelayMs * factoryImpulseSampleRate * 0.001);
    juce::AudioBuffer<float> out (2, pre + count);
    out.clear();

    NoiseStream shared{ row.seed };
    NoiseStream channel[2]{ { row.seed ^ leftSeedMask }, { row.seed ^ rightSeedMask } };
    float lowPass[2]{}, highPass[2]{};
    float* samples[2]{ out.getWritePointer (0), out.getWritePointer (1) };
    const float lastIndex = (float) std::max (count - 1, 1);

    for (int i = 0; i < count; ++i)
    {
        const float t = (float) i / rate;
        const float u = (float) i / lastIndex;
        const float r = std::sqrt (t);
        const float envelope = envelopeAt (row.kind, t, u);
        const float a = shared.draw();

        for (int ch = 0; ch < 2; ++ch)
        {
            const float b = channel[ch].draw();
            float v = std::lerp (a, b, row.width);

            if (row.kind == Kind::spring)
            {
                const float chirp =
                    std::sin (twoPi * ((springBaseHz + springChannelOffsetHz * (float) ch) * t + springSweepA * r)) +
                    springSecondGain * std::sin (twoPi * (springSecondHz * t - springSweepB * r));
                v = chirp * springChirpGain * std::exp (-springChirpDecay * u) + springNoiseShare * v;
            }

            lowPass[ch] += (v - lowPass[ch]) * (1.0f - lowPassDarkening * u) * row.brightness;
            highPass[ch] += (lowPass[ch] - highPass[ch]) * highPassCoefficient;
            samples[ch][pre + i] = envelope * (lowPass[ch] - highPass[ch]);
        }
    }

    if (row.kind != Kind::reverse)
        addEarlyReflections (out, row, pre);

    normaliseEnergy (out);
    return out;
}

} // namespace velmor
