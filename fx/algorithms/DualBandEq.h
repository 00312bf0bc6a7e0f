#pragma once

#include <array>

namespace velmor
{

/** Vector Equalizer: a low band and a high band in series, each a shelf, a
    bell or a cut (low cut for the low band, high cut for the high band)
    with its own resonance law, designed by the audio-EQ cookbook and run
    in transposed direct form II per channel.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. It redesigns only
    when one of its eight controls changed. Plain record; no allocation. */
struct DualBandEq
{
    static constexpr int kControls = 8;

    /** The value vector's controls. */
    enum Control
    {
        lowFrequency = 0,
        lowGain = 1,
        lowResonance = 2,
        highFrequency = 3,
        highGain = 4,
        highResonance = 5,
        lowType = 6,
        highType = 7
    };

    /** The band shapes of a TYPE control, rounded. */
    enum class Shape
    {
        shelf = 0,
        bell = 1,
        cut = 2
    };

    struct Band
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        std::array<std::array<float, 2>, 2> states{}; ///< per channel: s1, s2
        Shape shape = Shape::shelf;
        float designedFrequencyHz = 0.0f;
        float quality = 0.0f;
    };

    /** TYPE rounded (halves away from zero) and clamped to 0..2; not finite gives a shelf. */
    static Shape shapeOf (float type) noexcept;

    /** The band's Q: 18.9 r^4 + 0.1 for a bell or cut, 1.7416 r^3 + 0.4 for a
        shelf, r = RESONANCE x 0.01 in 0..1, rounded to float and clamped to 0.05..20. */
    static float qualityOf (Shape shape, float resonancePercent) noexcept;

    /** Takes the rate, forgets the stored controls and clears the states. */
    void prepare (double rate) noexcept;

    void clear() noexcept;

    /** Redesigns both bands unless all eight controls equal the stored ones
        (NaN always counts as a change). */
    void configure (const std::array<float, 32>& v) noexcept;

    void processSample (float& left, float& right) noexcept;

    std::array<Band, 2> bands{}; ///< low, high
    std::array<float, kControls> storedControls{};
    bool initialised = false;
    double sampleRate = 48000.0;
    int designCount = 0; ///< configures that redesigned, so tests can see a skipped one

private:
    void
    designBand (Band& band, bool lowBand, float frequencyHz, float gainDb, float resonancePercent, float type) noexcept;
};

} // namespace velmor
