#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmor
{

struct CombLineMemory;

/** The twelve delay lines of the diffuser, held field by field: each array
    keeps one value per line (the eight long feedback lines first, then the
    four short all-pass lines), so that a step loads, damps and stores
    neighbouring lines in vector lanes. A line is a ring of float samples (a
    view onto the owner's line memory, empty while none is attached), a
    write and a read cursor into it, a fractional delay and the two states
    of its first-order all-pass interpolation.

    Every line is read and written once per sample and all slots move on
    together (advance): one step count serves them all, and the rings' ends
    are checked only when the nearest slot reaches one (stepsToWrap). */
struct DiffuserLines
{
    static constexpr int count = 12;
    template <typename T>
    using PerLine = std::array<T, count>;

    alignas (16) PerLine<double> interpolation;  ///< the all-pass coefficient of each delay's fraction
    alignas (16) PerLine<double> previousRead;   ///< the sample each line read one step earlier
    alignas (16) PerLine<double> previousOutput; ///< each line's interpolated value of one step earlier
    PerLine<double> delaySamples;
    PerLine<uint64_t> readAge; ///< the whole samples of the delay the interpolation reads from
    /** Where each line's write and read slots were when the cursors were
        last settled: the next write takes writeCursor + stepsTaken and the
        next read readCursor + stepsTaken. The read slot is readAge (at most
        the ring's size less one) behind the write slot, wrapped, and is
        placed again whenever the delay, the ring or the write slot changes. */
    PerLine<float*> writeCursor;
    PerLine<float*> readCursor;
    PerLine<std::span<float>> samples;
    uint64_t stepsTaken = 0; ///< steps since the cursors were last settled
    /** Steps from the settled cursors until the first reaches its ring's end
        (never more than the true distance, so no slot passes an end). */
    uint64_t stepsToWrap = 1;

    DiffuserLines() noexcept;

    /** Sets line i's delay and the read slot and coefficient its interpolation takes. */
    void setDelay (int i, double samplesBehind) noexcept;

    /** Points line i at a ring (empty detaches) and clears it. */
    void attach (int i, std::span<float> ring) noexcept;

    /** Zeroes line i's samples and interpolation states and puts its write cursor at the ring's start. */
    void clear (int i) noexcept;

    /** The slots line i writes and reads next. */
    float* writeSlot (std::size_t i) const noexcept { return writeCursor[i] + stepsTaken; }
    float* readSlot (std::size_t i) const noexcept { return readCursor[i] + stepsTaken; }

    /** Moves every slot on by one, wrapping at the rings' ends. */
    void advance() noexcept
    {
        if (++stepsTaken == stepsToWrap)
            wrapCursors();
    }

    /** Line i's write and read slots as positions in its ring. */
    uint64_t writePosition (int i) const noexcept;
    uint64_t readPosition (int i) const noexcept;

    /** Places line i's read cursor for its write slot, delay and ring (settles first). */
    void placeReadCursor (int i) noexcept;
    /** Moves the cursors to their slots and starts the step count again. */
    void settle() noexcept;
    /** Settles, puts every cursor at its ring's end back to the ring's start
        and counts the steps to the next end. */
    void wrapCursors() noexcept;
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
    static_assert (lineCount == DiffuserLines::count);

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

    bool hasLines() const noexcept { return !lines.samples[0].empty(); }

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
    DiffuserLines lines;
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
