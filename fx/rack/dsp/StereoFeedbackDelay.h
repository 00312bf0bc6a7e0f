#pragma once

#include "fx/rack/dsp/BiquadDesign.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor
{

/** Timing and feedback settings of a stereo feedback delay. Synced times are
    given at 120 BPM and scaled by 120 / bpm. */
struct StereoFeedbackDelaySettings
{
    float leftMs = 1.0f;
    float rightMs = 1.0f;
    float feedback = 0.0f;
    double bpm = 120.0;
    int32_t mode = 0; ///< 1 is ping-pong
    bool synced = false;
};

/** Two delay lines of 3.01 s with a band-pass tone filter on each repeat;
    returns only the wet signal.

    prepare() sizes the lines (message thread, or wherever the owner
    prepares); configure() and processSample() run on the owner's audio
    thread and allocate nothing. Before prepare() processing does nothing.

    An owner that keeps its lines in storage of its own (an effect slot's
    sample block) uses prepareOn() instead: the delay then owns no memory, and
    reset() restarts it without touching the samples (reads never reach
    further back than the written count). */
struct StereoFeedbackDelay
{
    static constexpr double bufferSeconds = 3.01;
    static constexpr int bufferPadding = 8;
    static constexpr float shortestMs = 1.0f;
    static constexpr float longestMs = 3000.0f;
    static constexpr float maximumFeedback = 0.94f;

    std::vector<float> leftBuffer;
    std::vector<float> rightBuffer;
    float* leftLine = nullptr;  ///< leftBuffer's data, or the owner's storage
    float* rightLine = nullptr;
    int32_t lineLength = 0;
    StereoBiquad leftTone;
    StereoBiquad rightTone;
    double sampleRate = 48000.0;
    int32_t writePosition = 0;
    int32_t filled = 0;
    float leftDelaySamples = 48.0f;
    float rightDelaySamples = 48.0f;
    float feedback = 0.0f;
    bool pingPong = false;

    /** Sizes both lines to trunc(3.01 x rate) + 8 samples and clears them. Allocates. */
    void prepare (double newSampleRate);

    /** Samples of one line at a rate: trunc(3.01 x rate) + 8. */
    static int32_t lineSamplesFor (double sampleRate) noexcept;

    /** Floats of both lines at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept { return 2 * static_cast<std::size_t> (lineSamplesFor (sampleRate)); }

    /** Takes the rate and points both lines into `storage` (floatsNeeded
        floats, or null to play nothing), then resets. Allocates nothing. */
    void prepareOn (double newSampleRate, float* storage) noexcept;

    /** Write position, written count and the tone filters' states back to 0; the samples stay. */
    void reset() noexcept;

    void configure (const StereoFeedbackDelaySettings& settings, float toneHz, float toneQ) noexcept;

    /** Clears the lines' contents and the tone filters' states; the size stays. */
    void clear() noexcept;

    void processSample (float& left, float& right) noexcept;

    int length() const noexcept { return lineLength; }

private:
    float readSide (const float* line, float delaySamples) const noexcept;
};

} // namespace velmor
