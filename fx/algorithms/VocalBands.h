#pragma once

#include "fx/algorithms/VocalBandsTables.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** "Vocal Bands" of Vector Tone for one channel: a vowel model made of a
    body filter (the vowel table's 24-point impulse at 48 kHz, resampled to
    the rate: ceil(fs x 24 / 48000) taps, at most 128) and five formant
    resonators, both interpolated over the vowel grid (position, structure,
    resonance). Resonance above 0.9 counts as 0.9.

    Plain record in double precision; configure and process run on the
    owner's audio thread and never allocate. */
struct VocalBands
{
    static constexpr int kMaxTaps = 128;
    static constexpr int kHistoryMask = kMaxTaps - 1;
    static constexpr float kMaxResonance = 0.9f;

    struct Resonator
    {
        double b0 = 0.0, b1 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    /** Rate at least 8000; caches unset; builds the vowel tables off the audio thread. */
    void prepare (double sampleRate) noexcept;

    /** Resonator states, history and its index 0. */
    void clearStates() noexcept;

    /** Vowel, structure, drive 0..1, resonance 0..0.9; nothing when all four are unchanged. */
    void configure (float vowel, float structure, float resonance, float drive) noexcept;

    float process (float x) noexcept;

    std::array<Resonator, vocalBands::kFormants> resonators{};
    std::array<double, kMaxTaps> taps{};
    int32_t tapCount = 0;
    std::array<double, kMaxTaps> history{};
    int32_t historyIndex = 0;
    double sampleRate = 48000.0;
    float cachedVowel = -1.0f, cachedStructure = -1.0f, cachedResonance = -1.0f, cachedDrive = -1.0f;
    float driveGain = 1.0f;

private:
    void designBody (const std::array<double, vocalBands::kBodyTaps>& body) noexcept;
};

} // namespace velmor
