#pragma once

#include <cstdint>
#include <vector>

namespace velmor
{

/** How a run of mono samples divides into wavetable frames. Produced by the
    layout detection and by the declared-layout check; plain value. */
struct WavetableLayout
{
    int32_t frameSize = 2048;
    int32_t sourceFrames = 1;
    /** Frames a bank is built with: min (sourceFrames, 256). */
    int32_t frames = 1;
    float confidence = 0.0f;
    /** The winning candidate's cost, clamped to 0..1; lower is better. */
    float score = 1.0f;
    /** The sample count is a whole multiple of frameSize. */
    bool exactFit = false;
    /** No convincing frame layout: the audio is treated as a recording. */
    bool sampledAudio = false;
};

/** Result of checking a frame layout that the user declared. */
struct DeclaredLayoutCheck
{
    WavetableLayout layout;
    bool valid = false;
};

/** The frame sizes of single-cycle waves the detection tries, ascending. */
inline constexpr int32_t knownSingleCycleSizes[] = { 128, 256, 512, 1024, 2048, 4096 };

/** Most frames a bank is built with. */
inline constexpr int32_t maximumBankFrames = 256;

/** Guesses the frame size and frame count of the samples. Never fails: poor
    audio gives a low confidence or sampled audio. Reads the audio a bounded
    number of times. Any thread; allocates nothing. */
WavetableLayout detectWavetableLayout (const std::vector<float>& samples) noexcept;

/** Checks a declared frame size and frame count against the samples: a power
    of two within 32..65536, 1..256 frames, exactly frameSize x frameCount
    samples, all of them finite. */
DeclaredLayoutCheck
checkDeclaredLayout (const std::vector<float>& samples, int32_t declaredFrameSize, int32_t declaredFrameCount) noexcept;

/** Cuts the samples into the frames of a layout (at most 256). Frames of
    sampled audio are spread over the whole recording and Hann-windowed. */
std::vector<std::vector<float>> extractWavetableFrames (const std::vector<float>& samples,
                                                        const WavetableLayout& layout);

/** How alike each frame is to itself shifted by lag samples: a normalised
    correlation over at most 12 frames, clamped to 0..1. */
float lagCorrelation (const std::vector<float>& samples, int64_t lag, int64_t frameLength, int64_t frameCount) noexcept;

} // namespace velmor
