#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

class FxSlotEngine;

/** The rows of Spectrum Pitch Echo's control vector. */
namespace pitchEchoControl
{
inline constexpr int time = 0;       ///< "TIME", 16..2000 ms (the division's length with sync on)
inline constexpr int pitch = 1;      ///< "PITCH", -24..24 semitones
inline constexpr int feedback = 2;   ///< "FEEDBACK", 0..100 %
inline constexpr int jitter = 3;     ///< "JITTER", 0..500 ms of random head offset
inline constexpr int lowCut = 4;     ///< "LOW CUT", 20..20000 Hz
inline constexpr int highCut = 5;    ///< "HIGH CUT", 20..20000 Hz
inline constexpr int timeOffset = 6; ///< "TIME OFFSET", -20..20 ms between the channels
inline constexpr int detune = 7;     ///< "DETUNE", -100..100 cents between the channels
inline constexpr int count = 8;
} // namespace pitchEchoControl

/** One pitched read of a history line: two heads half a window apart that
    sweep through the window at the pitch ratio and are crossfaded by sin^2,
    each with a random offset of its own. */
struct PitchEchoTap
{
    double delay = 8.0;  ///< samples
    double phase = 0.25; ///< 0..1
    double window = 8.0; ///< samples
    double ratio = 1.0;  ///< 2^(semitones / 12)
    double semitones = 0.0;
    std::array<double, 2> offsets{}; ///< per head, -1..1 of the jitter depth
};

/** Transposed-direct-form biquad coefficients normalised by a0. */
struct PitchEchoBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

/** Spectrum Pitch Echo (engine-set FX type 44): a stereo echo whose repeats
    are pitch-shifted by two crossfading heads reading the slot engine's
    history lines, band-limited by a high-pass and a low-pass, with random
    per-head jitter; in its "Upper Feedback" and "Lower Feedback" modes the
    feedback comes from a second read an octave up or down instead.

    The delay memory is the slot engine's history: the model reads it
    through the engine's history reads (the windowed-sinc read for upward
    shifts with the quality switch on) and hands back the two values to
    write at the write position; the engine writes them and advances.

    Owned by value by the slot engine: prepared and reset with it,
    configured every 16 samples, processSample once per stereo sample.
    Plain record; audio thread only after prepare, no allocation. */
class SpectrumPitchEchoFx
{
public:
    static constexpr int kControlCount = 32;
    static constexpr uint32_t kGeneratorSeed = 1911958915u;
    /** No tap reads closer than this many samples behind the write position. */
    static constexpr double kMinDelaySamples = 8.0;

    enum Tap
    {
        mainLeft = 0,
        mainRight = 1,
        octaveLeft = 2,
        octaveRight = 3
    };

    /** Stores the rate (clamped to 8000..384000) and forgets the stored
        controls, then resets. */
    void prepare (double sampleRate) noexcept;

    /** Tap phases 0.25, head offsets 0, filter states 0, generator reseeded. */
    void reset() noexcept;

    /** Takes the control vector and the mode (0 "Standard", 1 "Upper
        Feedback", 2 "Lower Feedback"); `maxDelay` is the longest delay the
        history allows. Returns at once when nothing changed. */
    void configure (const std::array<float, kControlCount>& controls, int mode, double maxDelaySamples) noexcept;

    /** Replaces the input pair by the wet pair and returns the values to
        write into the left and right history lines. */
    std::array<float, 2> processSample (float& left, float& right, const FxSlotEngine& history, bool quality) noexcept;

    const PitchEchoTap& getTap (int tap) const noexcept { return taps[static_cast<std::size_t> (tap)]; }
    double getJitterDepth() const noexcept { return jitterDepth; }
    float getFeedback() const noexcept { return feedback; }
    /** How many times the octave taps were read since the last reset. */
    uint64_t getOctaveReadCount() const noexcept { return octaveReads; }
    uint32_t getGeneratorState() const noexcept { return generator; }

private:
    struct BiquadState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };
    /** High-pass then low-pass, per channel. */
    struct FilterPairStates
    {
        std::array<BiquadState, 2> highPass{}, lowPass{};
    };

    float readTap (PitchEchoTap& tap, int channel, const FxSlotEngine& history, bool quality) noexcept;
    float filter (FilterPairStates& states, int channel, float x) const noexcept;
    double nextOffset() noexcept;
    void designTap (PitchEchoTap& tap, double delay, double semitones) const noexcept;

    double sampleRate = 48000.0;
    double jitterDepth = 0.0;
    int mode = 0;
    float feedback = 0.0f;
    uint32_t generator = kGeneratorSeed;
    std::array<float, pitchEchoControl::count> stored{};
    std::array<PitchEchoTap, 4> taps{};
    PitchEchoBiquad highPass{}, lowPass{};
    FilterPairStates mainStates{}, octaveStates{};
    uint64_t octaveReads = 0;
};

} // namespace velmor
