#pragma once

#include <cstdint>
#include <vector>

namespace velmor
{

/** The preset-audition limiter: it listens to the first 120 ms of an
    audition to set a loudness-normalising gain, then plays the audition
    delayed by those 120 ms through a look-ahead peak limiter, so every
    auditioned sound arrives at a similar loudness with peaks at or below
    0.75. The look-ahead window is silent.

    Plain DSP record: `prepare` sizes the rings (message thread), `reset` and
    `process` run on the audio thread and allocate nothing. */
class PreviewLimiter
{
public:
    static constexpr float kCeiling = 0.75f;
    static constexpr double kLookAheadSeconds = 0.12;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Writes one stereo pair and replaces it with the pair delayed by the
        look-ahead, limited; true once the look-ahead is filled (before that
        the pair comes out as silence). */
    bool process (float& left, float& right) noexcept;

    int getLookAheadSamples() const noexcept { return lookAhead; }
    float getNormalisingGain() const noexcept { return normalisingGain; }

private:
    struct PeakEntry
    {
        int64_t index = 0;
        float value = 0.0f;
    };

    void calibrate (float left, float right, float peak) noexcept;

    std::vector<float> delayLeft, delayRight;
    std::vector<PeakEntry> peaks;
    uint32_t ringMask = 0;
    int lookAhead = 1;
    int64_t written = 0;
    uint32_t peakHead = 0, peakSize = 0;
    float attack = 0.0f, release = 0.0f;
    float smoothedGain = 1.0f, appliedGain = 1.0f, normalisingGain = 1.0f;
    float calibrationPeak = 0.0f;
    bool calibrating = true;
    double energySum = 0.0;
};

} // namespace velmor
