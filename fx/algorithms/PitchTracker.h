#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The monophonic pitch tracker of Pitch / Harmony's "Diatonic Harmony": the
    input is decimated to about 6 kHz (every `decimation`-th sample, no
    filter: the autocorrelation only needs the period), kept in a ring of 256
    samples, and every 64 decimated samples the first strong autocorrelation
    peak over the newest 100 samples gives a new note. Until the ring is full
    the note stays at A3 (57).

    Plain record without storage of its own beyond the ring; prepare on the
    message thread, reset and push on the audio thread (no allocation). The
    estimate costs at most 150 lags x 100 products, once every 64 pushes. */
struct PitchTracker
{
    static constexpr int ringSize = 256;
    static constexpr int estimateInterval = 64;
    static constexpr int correlationLength = 100;
    /** The shortest period: 3 decimated samples (2 kHz at 6 kHz). */
    static constexpr int minimumLag = 3;
    static constexpr int maximumLag = 150;
    /** Lags above rate / 40 are periods below 40 Hz, under any voice. */
    static constexpr double lowestTrackedHz = 40.0;
    static constexpr double decimatedRateHz = 6000.0;
    /** A peak counts as a period only above this normalised correlation. */
    static constexpr double periodicityThreshold = 0.85;
    static constexpr float initialNote = 57.0f;

    int32_t decimation = 8;
    double decimatedRate = 6000.0;
    std::array<float, ringSize> ring{};
    int32_t position = 0;
    int32_t count = 0;
    float note = initialNote;

    /** Decimation max(1, trunc(fs / 6000)). */
    void prepare (double sampleRate) noexcept;

    /** Clears the ring and its counts; the note returns to 57. */
    void reset() noexcept;

    /** Takes one input sample; only every `decimation`-th sample of the
        slot's sample counter enters the ring. */
    void push (float sample, uint64_t sampleCounter) noexcept;

private:
    void estimate() noexcept;
};

/** Semitones from the scale note nearest to `trackedNote` to the note
    `steps` x (voice + 1) scale degrees away from it, in the scale 0..5
    (major, natural minor, harmonic minor, dorian, mixolydian, major
    pentatonic) on `root` (C = 0). Every input is rounded to the nearest
    integer first; the scale is clamped to 0..5. Pure. */
float harmonyIntervalSemitones (float trackedNote, float root, float scale, float steps, int voice) noexcept;

} // namespace velmor
