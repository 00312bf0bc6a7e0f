#pragma once

#include "fx/algorithms/FxDelayLine.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** 128 fractional phases x 32 taps of a windowed-sinc interpolator (only the
    16 taps around the centre are non-zero); each phase row sums to 1. */
using LoopSincTable = std::array<std::array<float, 32>, 128>;

/** Builds the loop sinc table (pure; any thread). */
LoopSincTable buildLoopSincTable() noexcept;

/** The table, built once on first use under a one-time guard and only read
    afterwards. The slot engine's prepare touches it, so that the audio thread
    never builds it. */
const LoopSincTable& getLoopSincTable() noexcept;

/** A delay line of the loop reverb: its written count stays below its size,
    and reads wrap their delay into a window of one nominal length. */
struct LoopDelayLine
{
    enum class Kind
    {
        catmullRom,
        sinc
    };

    FxDelayLine line;
    double nominal = 0.0;

    /** The sample k writes back (1 the newest); an index at or below 0 first
        moves one nominal length back, and what is still out of range reads 0. */
    float at (int32_t k) const noexcept;

    /** Reads at delay d wrapped into (offset, offset + nominal]. */
    float read (double d, Kind kind, double offset) const noexcept;

    void write (float x) noexcept;
};

/** The controls the loop reverb takes from Space Reverb on every sample. */
struct LoopReverbControls
{
    double size = 0.0;          ///< "SIZE" x 0.01
    double depthMs = 0.0;       ///< "MOD DEPTH"
    double rateHz = 0.0;        ///< "MOD RATE"
    double dampingHz = 0.0;     ///< "DAMPING"
    double predelayMs = 0.0;    ///< "PREDELAY"
    double offsetSamples = 0.0; ///< second loop tap, samples at 44.1 kHz ("MOD DEPTH" x 43 / 0.928798)
};

/** "Moving Space": a mono loop reverb of one long delay loop whose read
    positions follow a triangle LFO and glide after "SIZE" at 1/32 sample per
    sample, with two (four with modulation) nested allpasses in the loop, a
    fixed loop gain and low-pass, an output damping filter and a pre-delay.

    The slot engine reserves its line storage (`floatsNeeded`) and attaches it
    in prepare (message thread); configure, reset and processSample never
    allocate (audio thread). */
class LoopReverb
{
public:
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Rate clamped to 8000..384000; sizes the six lines in `storage`,
        configures from the stored controls and resets. */
    void prepare (double sampleRate, float* storage) noexcept;

    /** Stores the controls and derives the nominal lengths and the two poles. */
    void configure (const LoopReverbControls& controls) noexcept;

    /** Clears the lines, the count, the activity and the filter states; the
        read positions go to their start values (0 before any configure). */
    void reset() noexcept;

    /** One sample: the mono result goes to both channels. */
    void processSample (float& left, float& right) noexcept;

    bool isActive() const noexcept { return active; }
    uint64_t getSampleCount() const noexcept { return sampleCount; }
    double getPosition (int i) const noexcept { return positions[static_cast<std::size_t> (i)]; }
    double getDampingPole() const noexcept { return dampingPole; }

private:
    float allpass (LoopDelayLine& line, double position, float x) noexcept;

    LoopDelayLine loop, allpassA0, allpassA1, allpassB0, allpassB1, predelay;
    LoopReverbControls stored{};
    bool hasControls = false;
    double dampingPole = 0.0, lowpassPole = 0.0;
    double cachedDampingHz = -1.0;
    std::array<double, 3> positions{};
    uint64_t sampleCount = 0;
    bool active = false;
    float dampingState = 0.0f, lowpassState = 0.0f;
    double sampleRate = 48000.0;
};

} // namespace velmor
