#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The modes, main controls and tap table of Tap Field (FX type 31): a
    multi-tap delay of 1 to 64 taps per channel on the slot's input history,
    whose input is shaped by a swell envelope and a chopping gate. */
namespace tapField
{
enum Mode
{
    freeSpacing = 0,
    rhythmicGrid = 1 ///< every tap on a sixteenth of LENGTH
};

namespace control
{
inline constexpr int length = 0;     ///< "LENGTH", 1..4000 ms (synced: up to 4000 ms)
inline constexpr int feedback = 1;   ///< "FEEDBACK", 0..85 %
inline constexpr int tone = 2;       ///< "TONE", 250..20000 Hz
inline constexpr int diffusion = 3;  ///< "DIFFUSION", 0..100 %
inline constexpr int spread = 4;     ///< "SPREAD", -90..90 %: left shorter, right longer
inline constexpr int duck = 5;       ///< "DUCK", 0..100 %
inline constexpr int taps = 6;       ///< "TAPS", 1..64
inline constexpr int spacing = 7;    ///< "SPACING", -100..100 %: taps bunch early (+) or late (-)
inline constexpr int taper = 8;      ///< "TAPER", -100..100 %: later taps softer (+) or louder (-)
inline constexpr int predelay = 9;   ///< "PREDELAY", 0..1000 ms
inline constexpr int swell = 10;     ///< "SWELL", 0..1000 ms
inline constexpr int chopDepth = 11; ///< "CHOP DEPTH", 0..100 %
inline constexpr int chopRate = 12;  ///< "CHOP RATE", 0.05..20 Hz
inline constexpr int width = 13;     ///< "WIDTH", 0..100 %
} // namespace control

inline constexpr int kMaxTaps = 64;
inline constexpr int32_t kRefreshSamples = 64; ///< the tap table holds for this many samples

/** TAPS rounded to the nearest whole number (halves away from zero), 1..64. */
int tapCount (float taps) noexcept;

/** The controls a tap table is made from, in their units. */
struct TapControls
{
    float lengthMs = 900.0f;
    float spreadPercent = 25.0f;
    float taps = 32.0f;
    float spacingPercent = 0.0f;
    float taperPercent = 0.0f;
    float predelayMs = 0.0f;
    float widthPercent = 100.0f;
    bool grid = false;

    bool operator== (const TapControls&) const = default;
};

/** Per channel (0 left, 1 right) each tap's delay in samples and its gain;
    the gains of a channel add up to 1. */
struct TapTable
{
    int count = 0;
    std::array<std::array<float, kMaxTaps>, 2> delays{};
    std::array<std::array<float, kMaxTaps>, 2> gains{};
};

/** Tap m of T sits at u = b^(2^(0.02 SPACING)) of LENGTH, b = m / (T - 1)
    (b = 1 for a single tap), rounded to sixteenths on the grid, plus
    PREDELAY; SPREAD stretches the right channel and shortens the left. Its
    level falls exp(-0.035 TAPER (b - 0.5)) along the field and a golden-angle
    pan of WIDTH tilts it between the channels. */
void computeTapTable (TapTable& table, const TapControls& controls, double sampleRate) noexcept;

/** The per-slot state of Tap Field besides its tap reads: the table, the
    refresh countdown, the chop phase, the swell envelope the frame applies
    to the history input, and the tone and DC-blocker states per channel.
    Plain record inside the slot engine; its reset clears all but the table,
    which the first sample recomputes. */
struct State
{
    TapTable table{};
    TapControls tableControls{}; ///< the controls the table was made from
    bool tableValid = false;     ///< false until the first refresh after a reset
    int32_t countdown = 0;       ///< samples until the next table refresh, every 64 samples
    double chopPhase = 0.0;      ///< cycles
    float swellEnvelope = 0.0f;  ///< 0 after a reset, so the first signal swells in
    float swellCoefficient = 1.0f;
    int32_t silenceCounter = 0;
    std::array<float, 2> toneState{};
    std::array<float, 2> dcState{};
    float toneHz = -1.0f; ///< the corner of toneCoefficient (-1: none yet)
    float toneCoefficient = 0.0f;
    float dcCoefficient = 0.0f; ///< the feedback's 8 Hz low-pass

    void clear() noexcept
    {
        const TapTable kept = table;
        *this = State{};
        table = kept; // not valid: the first sample recomputes it
    }
};
} // namespace tapField

} // namespace velmor
