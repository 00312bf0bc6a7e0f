#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The band-pass in each Vector Echo line's output (b1 = 0, b2 = -b0), in
    double precision with its two transposed-direct-form states. */
struct EchoToneFilter
{
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    /** One sample; a non-finite state clears both states and gives 0,
        states below 1e-25 are flushed, and a zero, subnormal or
        non-finite result gives 0. */
    float process (float x) noexcept;
};

/** The rows of Vector Echo's control vector. */
namespace vectorEchoControl
{
inline constexpr int left = 0;        ///< "LEFT": 1..4000 ms, or 1/128..8 quarter notes in the clock modes
inline constexpr int right = 1;       ///< "RIGHT": as LEFT
inline constexpr int feedback = 2;    ///< "FEEDBACK", 0..100 %
inline constexpr int tone = 3;        ///< "TONE", the band-pass centre, 10..22000 Hz
inline constexpr int bandwidth = 4;   ///< "BANDWIDTH", 0.75..6.75 octaves
inline constexpr int leftOffset = 5;  ///< "LEFT OFFSET", 0.125..4 times LEFT
inline constexpr int rightOffset = 6; ///< "RIGHT OFFSET", 0.125..4 times RIGHT
} // namespace vectorEchoControl

/** Vector Echo (engine-set FX type 45): two delay lines of up to 16 seconds
    each, read through a band-pass tone filter and wired as independent
    stereo echoes, a bouncing pair or two lines in series; times in
    milliseconds or in quarter notes of the host tempo.

    Storage: each line is made of two segments. The first is the slot
    engine's history line of that channel (shared with the other models of
    the slot, which never run at the same time), the second a stretch of
    the slot's model region that carries the line on to its full length of
    ceil(16 fs) + 8 samples. Sample i of a line lies in the first segment
    below the first segment's length, else at i - that length in the second.
    Neither is cleared on reset: the filled count keeps every read inside
    samples written since the reset.

    Owned by value by the slot engine, which prepares it with the rate,
    attaches its storage, resets it with the engine, configures it every
    16 samples and calls processSample once per stereo sample. Plain record;
    audio thread only after prepare, no allocation. */
class VectorEchoFx
{
public:
    static constexpr int kControlCount = 32;
    static constexpr double kLineSeconds = 16.0;
    static constexpr int32_t kLineRoom = 8;

    enum class Routing : int32_t
    {
        stereo = 0,
        bounce = 1,
        serial = 2
    };

    /** Samples of one line at a rate: ceil(16 fs) + 8 (768,008 at 48 kHz). */
    static int32_t lineLengthFor (double sampleRate) noexcept;

    /** Floats of the second segments of both lines when the first segments
        hold `firstSegment` samples each. */
    static std::size_t extensionFloatsFor (double sampleRate, int32_t firstSegment) noexcept;

    /** Stores the rate (clamped to 8000..384000, 48000 when not finite) and
        the line length; detaches the storage. Message thread. */
    void prepare (double sampleRate) noexcept;

    /** Hands the model its storage: the two history lines of `historyLength`
        samples as first segments and `extension` (extensionFloatsFor floats)
        for the second segments; null detaches, and the model then stays
        silent. Then resets. */
    void attach (float* historyLeft, float* historyRight, int32_t historyLength, float* extension) noexcept;

    /** Write index, filled count and filter states 0; the samples stay. */
    void reset() noexcept;

    /** Takes the control vector, the mode (0..5: routing = mode / 2, odd
        modes count in quarter notes) and the tempo in BPM. */
    void configure (const std::array<float, kControlCount>& controls, int mode, double tempoBpm) noexcept;

    /** One stereo sample in place: the wet pair. */
    void processSample (float& left, float& right) noexcept;

    /** The delayed sample of line 0 (left) or 1 (right), before its tone
        filter; 0 while the line holds fewer samples than the delay. */
    float readLine (int line) const noexcept;

    double getDelaySamples (int line) const noexcept { return delays[static_cast<std::size_t> (line)]; }
    int32_t getLineLength() const noexcept { return lineLength; }
    int32_t getFirstSegmentLength() const noexcept { return firstLength; }
    int32_t getFilledCount() const noexcept { return filled; }
    float getFeedback() const noexcept { return feedback; }
    Routing getRouting() const noexcept { return routing; }
    const EchoToneFilter& getToneFilter (int line) const noexcept { return tone[static_cast<std::size_t> (line)]; }

    /** The centre frequency the tone filter is designed at: TONE clamped to
        10..19845 Hz and below 0.45 of the rate. */
    static double toneCentreHz (float tone, double sampleRate) noexcept;

private:
    float& sampleAt (int line, int32_t index) noexcept;
    float sampleAt (int line, int32_t index) const noexcept;
    void write (int line, float value) noexcept;

    std::array<float*, 2> first{};
    int32_t firstLength = 0;
    std::array<float*, 2> second{};
    std::array<EchoToneFilter, 2> tone{};
    std::array<double, 2> delays{ 12000.0, 18000.0 };
    double sampleRate = 48000.0;
    int32_t lineLength = 0;
    int32_t writeIndex = 0;
    int32_t filled = 0;
    Routing routing = Routing::stereo;
    float feedback = 0.0f;
    bool attached = false;
};

} // namespace velmor
