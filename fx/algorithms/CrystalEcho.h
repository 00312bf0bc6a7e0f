#pragma once

#include "fx/algorithms/FxAngleWeights.h"
#include "fx/algorithms/FxDelayLine.h"
#include "fx/algorithms/ResamplingKernel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The two reverse-grain echoes of Pitch / Harmony's "Crystal Echo": each
    echo line (6.1 s) is read by 2 grains (4 in high quality) that move
    backwards through it at the pitch ratio of "SHIFT / STEPS" (echo A) or
    "SHIFT B" (echo B), under a window from sine to sine^4 ("WINDOW"); the
    grain signal passes three allpass diffusers ("SMEAR" blends them in), a
    tone low-pass and a DC blocker, and feeds back into the lines with
    "FEEDBACK", "FEEDBACK B" and "CROSS FEED". Echo A plays left and echo B
    right, balanced by "BALANCE A/B" when more than one voice is asked for.

    The 6.1 s lines hold "DELAY" 1000 ms plus a 1000 ms grain read backwards
    at +24 semitones (1 s + 10 samples + 5 x 1 s) with the sinc kernel's reach.

    Its lines point into storage the slot engine reserves (`floatsNeeded`);
    prepare attaches them (message thread, or the audio thread when a slot's
    block arrives: no allocation), reset and processSample run on the audio
    thread without allocating. */
class CrystalEcho
{
public:
    static constexpr int echoCount = 2;
    static constexpr int diffusersPerEcho = 3;

    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Attaches and zeroes the lines in `storage` (null detaches), then resets. */
    void prepare (double sampleRate, float* storage) noexcept;

    /** Positions, states and countdown 0; grain phases 0.07 and 0.43. */
    void reset() noexcept;

    /** One stereo sample: the slot's input pair in, the echo pair out.
        `controls` and `detail` are the Pitch / Harmony main and detail values. */
    void
    processSample (float& left, float& right, const float* controls, const float* detail, bool highQuality) noexcept;

    bool isAttached() const noexcept { return lines[0].size > 0; }
    int32_t lineSize() const noexcept { return lines[0].size; }
    double grainPhase (int echo) const noexcept { return echoes[static_cast<std::size_t> (echo)].grainPhase; }

private:
    struct Echo
    {
        double grainPhase = 0.0;
        double ratio = 1.0;
        int kernelClass = -1; ///< the sinc kernel's class for the ratio, -1 for the linear reads
        float feedback = 0.0f;
        float tone = 0.0f;
        float dc = 0.0f;
    };

    void refreshCoefficients (const float* controls, const float* detail) noexcept;
    float readGrains (int echo, double baseDelay, double grainLength, float windowShape, int grains) noexcept;
    float diffuse (int echo, float x) noexcept;

    std::array<FxDelayLine, echoCount> lines{};
    std::array<std::array<FxDelayLine, diffusersPerEcho>, echoCount> diffusers{};
    std::array<Echo, echoCount> echoes{};
    const ResamplingKernelTable* kernels = nullptr;
    FxAngleWeights balance;
    float sampleRate = 48000.0f;
    float toneCoefficient = 0.0f;
    float dcCoefficient = 0.0f;
    int32_t countdown = 0;
};

} // namespace velmor
