#pragma once

// The effect type ids, modes and plot scales that the FX performance panel's
// strip, handles and pictures share. Constants and one pure helper only.

namespace velmor::ui::fxperformance
{
static constexpr int spaceReverb = 14, pitchHarmony = 16, stereoTools = 17, granularGlitch = 21, spectralFormant = 22,
                     chorusEnsemble = 23, flanger = 25, parametricEq = 26, dynamicsTools = 27, compressorExtended = 28,
                     vectorEffects = 34, spectrumEffects = 35, belowExpansion = 40;
static constexpr int firstEngineSet = 34, lastEngineSet = 56;
static constexpr int shimmerMode = 6;

/** The EQ plot: 20 Hz .. 20 kHz across (three decades), +-24 dB over the picture. */
static constexpr float lowestHz = 20.0f, decadesSpan = 1000.0f, plotRangeDb = 24.0f;
static constexpr int numEqBands = 4, contourBand = 4;

/** A parameter value read as the integer choice it stores. */
inline bool truncatedIs (float value, int expected) noexcept
{
    return static_cast<int> (value) == expected;
}
} // namespace velmor::ui::fxperformance
