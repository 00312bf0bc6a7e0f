#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One grain slot of a sample entry: a played range with its pitch, gain and pan. */
struct GrainSlot
{
    int32_t first = 0;
    int32_t end = 0;
    float pitchRatio = 1.0f;
    float gain = 1.0f;
    float pan = 0.0f;
};

/** The sample-mode settings of a wavetable entry, named after the attributes
    of the wavetable settings file that fills them. Plain data; copied into the
    sample data of a bank built from sample audio. */
struct SampleSettings
{
    static constexpr int maximumGrainSlots = 6;

    /** 0 cuts the audio into wavetable frames; 1..4 are the sample modes; 4 is
        the multi-zone instrument, which needs at least one zone. */
    int32_t sampleMode = 0;
    int32_t sampleRoot = 60;
    float grainLengthMs = 125.0f;
    float grainsPerSecond = 8.0f;
    float lumenGrainRatio = 0.0f;
    float lumenClockJitter = 0.0f;
    float lumenSlotGain = 1.0f;
    float lumenDecayShape = -1.0f;
    float lumenAuxRatio = 0.0f;
    float lumenAuxFrequency = 0.0f;
    int32_t lumenAuxWave = 0;
    int32_t lumenWindow = 0;
    float lumenTukeyShape = 0.5f;
    bool lumenJitterSlower = false;
    float lumenStartWidth = 0.0f;
    std::array<GrainSlot, maximumGrainSlots> grainSlots{};
    int32_t grainSlotCount = 0;
    int32_t lumenClockMode = 0;
    int32_t lumenSyncSteps = 10;
    float grainLengthRandom = 0.0f;
    float grainPanRandom = 0.0f;
    int32_t grainScanMode = 0;
    float grainScanRate = 0.0f;
    float grainScanStart = 0.0f;
    float grainScanEnd = 1.0f;
    float grainOffsetRandom = 0.0f;
    float grainReverseChance = 0.0f;
    float grainPitchRandom = 0.0f;
    int32_t grainOffsetDirection = 0;
    bool grainScanKeyTrack = false;
    bool grainPhaseLock = false;
    bool regionStartFromPosition = false;
    bool selectRegionByMidiNote = false;
    bool pitchedRegionSelection = false;
    bool spectralAnalysis = false;
};

/** The sample mode of the Lumen grain clock and of the looped sample; modes
    0, 1 and every unknown mode play once. */
inline constexpr int32_t grainClockSampleMode = 2;
inline constexpr int32_t loopSampleMode = 3;

/** The sample mode of a multi-zone instrument. */
inline constexpr int32_t zoneInstrumentSampleMode = 4;

} // namespace velmor
