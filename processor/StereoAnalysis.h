#pragma once

#include <atomic>
#include <cstdint>

namespace velmor
{

/** The four values the output finish panel shows about the stereo image. */
struct StereoReadings
{
    float leftRms = 0.0f;
    float rightRms = 0.0f;
    float correlation = 0.0f; ///< -1..1, 1 for mono
    float midLevelDb = 0.0f;  ///< -60..0 dB: the mid signal's power against the average channel power
};

/** Running 400 ms means of left², right² and left x right of the output,
    published for the editor under a sequence counter (odd while writing).

    The audio thread calls `process`; the editor switches it on and off and
    reads with `read`, which retries while a write is in progress. Nothing
    allocates or locks. */
class StereoAnalysis
{
public:
    static constexpr double kAverageSeconds = 0.4;

    void prepare (double sampleRate) noexcept;
    void setEnabled (bool on) noexcept { enabled.store (on); }
    bool isEnabled() const noexcept { return enabled.load(); }

    /** One block; `right` may be null (mono: right = left). Audio thread. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** The latest readings; false when no consistent copy was seen in eight tries. Any thread. */
    bool read (StereoReadings& readings) const noexcept;

private:
    void publish() noexcept;

    std::atomic<bool> enabled{ false };
    bool primed = false;
    double coefficient = 0.0;
    double meanLeft = 0.0, meanRight = 0.0, meanCross = 0.0;
    std::atomic<uint32_t> sequence{ 0 };
    std::atomic<float> leftRms{ 0.0f }, rightRms{ 0.0f }, correlation{ 0.0f }, midLevelDb{ 0.0f };
};

} // namespace velmor
