#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmor
{

struct CombLineMemory;

/** One delay line of the diffuser: a ring of float samples, its write
    position and fractional delay, and the two states of its first-order
    all-pass interpolation. The samples are a view onto the owner's line
    memory and empty while none is attached. */
struct DiffuserLine
{
    std::span<float> samples;
    uint64_t writePosition = 0;
    double delaySamples = 2.0;
    uint64_t readAge = 1;             ///< the whole samples of the delay the interpolation reads from
    double interpolation = 1.0 / 3.0; ///< the all-pass coefficient of the delay's fraction
    double previousRead = 0.0;        ///< the sample read one step earlier
    double previousOutput = 0.0;      ///< the interpolated value of one step earlier
    /** The slot read() takes: readAge (at most the ring's size less one)
        behind the write position, wrapped. It moves with every write and is
        placed again whenever the delay, the ring or the write position changes. */
    uint64_t readPosition = 0;

    /** Sets the delay and the read tap and coefficient its interpolation takes. */
    void setDelay (double samplesBehind) noexcept;

    /** The value delaySamples behind the write position, through the all-pass interpolation. */
    double read() noexcept;

    /** Writes the newest sample and advances the write position. */
    void write (float value) noexcept;

    /** Zeroes the samples, the write position and the interpolation states. */
    void clear() noexcept;

    /** Places readPosition for the current write position, delay and ring. */
    void placeReadPosition() noexcept;
};

/** The diffuser network of a filter channel, tuned by the cutoff: four
    short all-pass lines in series diffuse the input, then eight long lines
    feed back into each other through a Walsh-Hadamard mix with one-pole
    damping. Resonance lengthens the decay, the damping amount lowers the
    corner of the damping, and the level above 0 dB drives the input into a
    soft clip.

    Threads: `design` and `process` run on the owner's audio thread and
    neither allocates; the lines' samples live in the owner's line memory
    (CombLineMemory), which attaches and detaches them. Without lines the
    network passes its input unchanged. */
struct DiffuserStage
{
    static constexpr int longLineCount = 8;
    static constexpr int shortLineCount = 4;
    static constexpr int lineCount = longLineCount + shortLineCount;

    /** Line lengths in samples at a rate (clamped to 8 kHz .. 768 kHz): each
        line holds the longest delay a 20 Hz cutoff gives it (a long line at
        most 83 ms), with eight samples of headroom. */
    static std::array<int, lineCount> lineLengthsFor (double rate) noexcept;

    /** The rate the lines are designed for: clamped to 8 kHz .. 768 kHz. */
    void setRate (double rate) noexcept;

    /** Points the lines at consecutive storage laid out by capacityLengths
        (null detaches); each line views viewLengths of its part, cleared. */
    void attachLines (float* storage,
                      const std::array<int, lineCount>& capacityLengths,
                      const std::array<int, lineCount>& viewLengths) noexcept;

    bool hasLines() const noexcept { return !lines[0].samples.empty(); }

    /** Turns cutoff (Hz), resonance (0..1), damping amount (0..1) and level
        (dB, 0..48) into the line delays and gains; unchanged inputs return at once. */
    void design (double cutoffHz, double resonance, double dampingAmount, double levelDb) noexcept;

    /** One sample through the network; the input passes unchanged while no
        lines are attached and the line memory has none to give. */
    float process (float x) noexcept;

    /** process (a) on `left` and process (b) on `right` in one step, the two
        networks side by side; both must have their lines attached. Every
        value is the one the two calls give. */
    static std::array<float, 2> processPair (DiffuserStage& left, DiffuserStage& right, float a, float b) noexcept;

    /** Zeroes every line and the damping states. */
    void clear() noexcept;

    /** The eight long feedback lines first, then the four short all-pass lines. */
    std::array<DiffuserLine, lineCount> lines{};
    std::array<double, longLineCount> dampingStates{};
    double sampleRate = 48000.0;
    double diffusionGain = 0.29;
    double feedbackNormalisation = 0.93;
    double outputLevel = 1.0;
    double drivenLevelNormaliser = 1.0; ///< outputLevel^0.3, the soft clip's make-up
    double dampingCoefficient = 0.0;
    bool designed = false;
    std::array<double, 4> cachedInputs{}; ///< cutoff, resonance, damping amount, level
    /** The four arguments of the last design call, as given: while the
        same bits come again the design is unchanged, without clamping them. */
    std::array<double, 4> lastArguments{};

    /** The owner's three inputs: the switch value, the damping in percent and the level in dB. */
    std::array<float, 3> inputs{};

    CombLineMemory* lineMemory = nullptr; ///< attaches the lines once their block is served
};

} // namespace velmor
