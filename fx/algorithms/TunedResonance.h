#pragma once

#include "fx/algorithms/FxDelayLine.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The modes, main controls and tuning of Tuned Resonance (FX type 30):
    four comb resonators tuned to a root note and three intervals. */
namespace tunedResonance
{
enum Mode
{
    harmonic = 0,
    hollow = 1,   ///< half the period and inverted feedback: odd harmonics only
    dispersed = 2 ///< four all-passes in every loop
};

namespace control
{
inline constexpr int time = 0;        ///< "TIME", 20..3000 ms: the span of the rhythmic excitation
inline constexpr int resonance = 1;   ///< "RESONANCE", 0..98 %
inline constexpr int decay = 2;       ///< "DECAY", 0.05..20 s to -60 dB
inline constexpr int root = 3;        ///< "ROOT", MIDI note 24..96
inline constexpr int firstOffset = 4; ///< "VOICE 2" .. "VOICE 4", -24..24 st (controls 4..6)
inline constexpr int rhythm = 7;      ///< "RHYTHM", 0..100 %
inline constexpr int feedback = 8;    ///< "FEEDBACK", 0..85 %
inline constexpr int damping = 9;     ///< "DAMPING", 300..18000 Hz
inline constexpr int width = 10;      ///< "WIDTH", 0..100 %
inline constexpr int diffusion = 11;  ///< "DIFFUSION", 0..100 %
inline constexpr int firstLevel = 12; ///< "VOICE 1" .. "VOICE 4", -60..6 dB (controls 12..15)
} // namespace control

inline constexpr int kVoiceCount = 4;
/** The main controls, "TIME" .. the last voice level. */
inline constexpr int kControlCount = control::firstLevel + kVoiceCount;
inline constexpr int kAllpassCount = 4;

/** The all-pass coefficients of "Dispersed", in loop order. */
inline constexpr std::array<float, kAllpassCount> kAllpassCoefficients{ 0.13f, 0.24f, 0.35f, 0.46f };

/** Where each voice's excitation is read, as a share of TIME x RHYTHM. */
inline constexpr std::array<float, kVoiceCount> kRhythmShares{ 0.0f, 0.25f, 0.625f, 0.875f };

/** Samples per resonator line: trunc(0.14 fs) + 32 (6752 at 48 kHz). */
int32_t lineSize (double sampleRate) noexcept;

/** The damping low-pass's step at a corner: 1 - exp(-2 pi min(0.4 fs, hz) / fs). */
float dampingCoefficient (double sampleRate, float dampingHz) noexcept;

/** One voice's tuning: its frequency (at most 0.2 fs), its resonator delay
    (the period, halved in "Hollow", less the damping's and the all-passes'
    phase delay, at least 2 samples), its loop gain for a -60 dB decay in
    DECAY seconds, the weight of the excitation sqrt(max(1 - g^2, 1e-6))
    (never below 0.001) and its linear level. */
struct VoiceDesign
{
    float frequencyHz = 0.0f;
    float delaySamples = 2.0f;
    float feedbackGain = 0.0f;
    float excitationWeight = 1.0f;
    float level = 1.0f;
};

VoiceDesign designVoice (double sampleRate,
                         int mode,
                         float rootNote,
                         float offsetSemitones,
                         float decaySeconds,
                         float levelDb,
                         float damping) noexcept;

/** The feedback normaliser 1 / max(1, SL, SR): SL and SR sum each voice's
    peak resonant gain sqrt((g + 1) / (1 - g)), weighted by RESONANCE, its
    level and its pan, so the voices fed back into the history never add up
    to more than unity. */
float feedbackNormaliser (const std::array<VoiceDesign, kVoiceCount>& voices,
                          float resonance,
                          float widthPercent) noexcept;

/** The per-slot state of Tuned Resonance. The four lines point into the
    slot's shared sample block; the rest is plain values. The engine's reset
    clears the positions and states (the samples stay, unread until
    rewritten) and sets the countdown to 0, so the voices are designed at
    the first sample. */
struct State
{
    struct Voice
    {
        VoiceDesign design{};
        float dampingState = 0.0f;
        std::array<float, kAllpassCount> allpassStates{};
    };

    std::array<FxDelayLine, kVoiceCount> lines{};
    std::array<Voice, kVoiceCount> voices{};
    float damping = 0.0f;                            ///< the damping low-pass's step
    float normaliser = 1.0f;                         ///< scales the feedback into the history
    float dcCoefficient = 0.0f;                      ///< the step of the feedback's 8 Hz low-pass
    int32_t countdown = 0;                           ///< samples until the next design, every 32 samples
    std::array<float, kControlCount> designedFrom{}; ///< the main controls of the last design
    int designedMode = -1;                           ///< its mode; -1 until the first design after a reset
    std::array<float, 2> dcState{};                  ///< the feedback's 8 Hz low-pass per channel

    static std::size_t floatsNeeded (double sampleRate) noexcept
    {
        return static_cast<std::size_t> (kVoiceCount) * static_cast<std::size_t> (lineSize (sampleRate));
    }

    void clear() noexcept;
};
} // namespace tunedResonance

} // namespace velmor
