#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The stereo pitch shifter of the shimmer reverb: two (four with quality)
    overlapping sin²-windowed grains read from a short history, each
    restarting grain placed by a cross-correlation search so that it lines up
    with the grain already sounding, blended with the dry input.

    Its two history arrays point into storage the owner reserves
    (`floatsNeeded`); prepare attaches and zeroes them (message thread);
    reset and process never allocate (audio thread). */
class GranularPitchShifter
{
public:
    /** Floats of storage both history arrays take at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Rate clamped to 8000..384000 (non-finite as 48000); attaches and zeroes
        both history arrays in `storage` (at least floatsNeeded floats); reset state. */
    void prepare (double sampleRate, float* storage) noexcept;

    /** The reset state; the arrays keep their samples (reads never reach
        beyond the written count). */
    void reset() noexcept;

    /** Writes the pair into the history and replaces it with the blend of
        the input and the shifted grains. Does nothing before prepare. */
    void process (float& left, float& right, float semitones, float mix, bool quality) noexcept;

    /** The history at a delay (1 the last sample written), linear or, with
        quality and enough history, Catmull-Rom; 0 beyond the written part. */
    float readInterpolated (int channel, double delay, bool quality) const noexcept;

    /** The whole-sample offset that best lines a grain at delay `a` up with
        the one sounding at delay `b`; 0 when the reference is silent. */
    double findAlignment (double a, double b) const noexcept;

    double getRatio() const noexcept { return ratio; }
    float getPrefilterCoefficient() const noexcept { return prefilterCoefficient; }
    int32_t getWrittenCount() const noexcept { return writtenCount; }
    double getSampleRate() const noexcept { return sampleRate; }
    float historyAt (int channel, int32_t index) const noexcept { return (channel == 0 ? left : right)[index]; }
    int32_t getHistorySize() const noexcept { return historySize; }
    int32_t getWritePosition() const noexcept { return writePosition; }

private:
    static constexpr int maxGrains = 4;

    float* left = nullptr;
    float* right = nullptr;
    int32_t historySize = 0;
    int32_t writePosition = 0;
    int32_t writtenCount = 0;
    int32_t countdown = 0;
    double sampleRate = 48000.0;
    double grainPhase = 0.0;
    double ratio = 1.0;
    float lastSemitones = 99.0f;
    float prefilterCoefficient = 1.0f;
    std::array<std::array<float, 4>, 2> prefilterStates{};
    std::array<double, maxGrains> grainOffsets{};
    std::array<double, maxGrains> lastGrainPhases{};
};

} // namespace velmor
