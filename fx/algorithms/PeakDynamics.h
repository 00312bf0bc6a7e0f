#pragma once

namespace velmor
{

/** A stereo-linked peak compressor with a soft knee, ratios up to infinite
    (100) and an automatic makeup that restores part of the gain a loud input
    loses at the threshold.

    Plain record. prepare sets the rate with the engine's prepare; configure,
    reset and processSample run on the audio thread; nothing allocates. */
struct PeakDynamics
{
    void prepare (double sampleRate) noexcept;

    /** Clears the envelope and the gain reduction. */
    void reset() noexcept;

    /** Clamps and takes the controls: threshold -60..20 dB, ratio 1..100,
        attack 0.01..1000 ms, release 1..2000 ms, knee 0..24 dB, output
        -24..24 dB. A non-finite control takes its default. */
    void configure (float thresholdDb,
                    float ratio,
                    float attackMs,
                    float releaseMs,
                    float kneeDb,
                    float outputDb,
                    bool autoGain) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** The gain reduction (dB) of the last sample, also the meter. */
    float getReductionDb() const noexcept { return gainReductionDb; }
    float getMakeupGain() const noexcept { return makeupGain; }

    double sampleRate = 48000.0;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float kneeDb = 0.0f;
    float attack = 0.0f, release = 0.0f;
    float makeupGain = 1.0f;
    float envelope = 0.0f;
    float gainReductionDb = 0.0f;
};

} // namespace velmor
