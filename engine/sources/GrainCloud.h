#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SourcePlaybackStates.h"

namespace velmor
{

/** "Independent grains": a cloud of up to 64 grains over the sample whose
    births follow a density in "Overlap" (expected concurrent grains) or "Hz"
    (births per second) mode, with the scan origin moving through the
    transport's loop region. Called by the oscillator unit's dispatcher on
    the audio thread; at most one birth and 64 grains per sample, no
    allocation, no failure. Unusable data or pitch gives silence with side 0
    and leaves the rest of the state as it was. */
struct GrainCloud
{
    static constexpr double minimumLengthSeconds = 0.001;
    static constexpr double maximumLengthSeconds = 32.0;
    static constexpr double defaultLengthSeconds = 0.125;
    static constexpr double minimumDensity = 0.001;
    static constexpr double maximumDensity = 2000.0;
    static constexpr double defaultDensity = 4.0;
    static constexpr double maximumPitchRandom = 48.0; ///< semitones
    static constexpr double maximumScanRate = 4.0;
    static constexpr double maximumGain = 16.0;

    /** One output sample: returns the mid sample and keeps the side in the
        state. position is the source's position control 0..1 (the scan
        origin); phaseOffset is in cycles of the root. */
    static float render (GrainCloudState& state,
                         const SamplePlaybackData& data,
                         const GrainCloudSettings& grains,
                         const SampleSourceSettings& transport,
                         double frequency,
                         double renderRate,
                         float position,
                         double phaseOffset) noexcept;

    /** frames calls of render with the same arguments: each mid into mid
        and each call's side into side, the same state left behind. Audio
        thread; never allocates. */
    static void renderRun (GrainCloudState& state,
                           const SamplePlaybackData& data,
                           const GrainCloudSettings& grains,
                           const SampleSourceSettings& transport,
                           double frequency,
                           double renderRate,
                           float position,
                           double phaseOffset,
                           float* mid,
                           float* side,
                           int frames) noexcept;

    /** The normaliser k = max(min(births per second x length, 64) / 2, 1). */
    static double normaliser (const GrainCloudSettings& grains) noexcept;

    /** Births per second: the density in Hz mode, density / length in Overlap mode. */
    static double birthRate (const GrainCloudSettings& grains) noexcept;
};

} // namespace velmor
