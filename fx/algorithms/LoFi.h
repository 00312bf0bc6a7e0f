#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The modes and main controls of Lo-Fi (FX type 20). */
namespace loFi
{
enum Mode
{
    bitcrusher = 0,
    sampleReducer = 1,
    cassette = 2,
    vinyl = 3,
    vhs = 4
};

namespace control
{
inline constexpr int bits = 0;       ///< "BITS", 2..24
inline constexpr int sampleRate = 1; ///< "SAMPLE RATE", 1000..48000 Hz: the rate of the held samples
inline constexpr int wow = 2;        ///< "WOW", 0..100 %
inline constexpr int noise = 3;      ///< "NOISE", 0..100 %
inline constexpr int crackle = 4;    ///< "CRACKLE", 0..100 %
inline constexpr int tone = 5;       ///< "TONE", 200..20000 Hz
inline constexpr int dropout = 6;    ///< "DROPOUT", 0..100 %
} // namespace control

/** Samples between two renewals of the held sample: the whole part of
    fs / rate, and 1 when that is below 2 (a rate above fs / 2 renews every
    sample). */
int32_t holdPeriod (double sampleRate, float heldRateHz) noexcept;

/** The bitcrusher's held value: x clamped to +-1 and rounded (halves away
    from zero) to steps of 2^-(N(bits) - 1), N the nearest whole number. */
float quantise (float x, float bits) noexcept;

/** True while the 0.37 Hz dropout sine at sample n lies above
    0.99 - 0.001 DROPOUT: "VHS" then drops the level to 0.15. */
bool inDropout (uint64_t sampleIndex, double sampleRate, float dropoutPercent) noexcept;

/** The per-slot state of Lo-Fi. Plain record inside the slot engine; the
    engine's reset clears it. */
struct State
{
    std::array<float, 2> held{};      ///< the held sample per channel
    std::array<float, 2> toneState{}; ///< the tone low-pass per channel
    float click = 0.0f;               ///< the decaying vinyl click
    double wowPhase = 0.0;            ///< cycles, 0.45 Hz
    double flutterPhase = 0.0;        ///< cycles, 7.1 Hz
    float toneHz = -1.0f;             ///< the corner the coefficient below was made for (-1: none yet)
    float toneCoefficient = 0.0f;
};
} // namespace loFi

} // namespace velmor
