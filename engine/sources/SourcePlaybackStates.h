#pragma once

#include "engine/sources/ZoneInstrumentState.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The playback sub-states and switches that an oscillator unit carries for
    its sampled sources. Only the fields the unit itself touches (reset, seed,
    side output, start position) live here so far; the sample player, the
    transport, the grain cloud and spectral playback extend them when their
    renderers arrive. Plain records; real-time safe. */

/** The sample player's controls as the unit's model settings set them: the
    raw Lumen percentages (-1 = not set) with their converted values, the
    resonator controls and the switches. Converted only when a raw value
    changes. */
struct SamplePlayerControls
{
    static constexpr int lumenControlCount = 9;

    std::array<int32_t, 5> words{};
    bool quantizePitch = false;
    int32_t scaleMask = 4095;

    /** Clock rate, level A, level B, grain length, decay shape, pitch random,
        start width, aux level, jitter, in percent as last received. */
    std::array<float, lumenControlCount> lumenPercent{ -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    float lumenClockPercent = -1.0f;
    double lumenFreeRate = 0.05; ///< Hz
    int32_t grainCountdown = 0;
    int32_t cachedSyncSteps = 0;
    float tempoBpm = 120.0f;
    double levelGain = 1.0;
    double lumenLengthRatio = 0.0; ///< clock periods; 0 = not set
    float decayShape = -1.0f;
    float pitchRandomSemitones = -1.0f;
    float startWidth = -1.0f;
    double auxLevel = 0.0;
    float jitter = -1.0f;

    float resonatorMix = 0.0f;           ///< 0..1
    float resonatorCoarse = 0.0f;        ///< semitones
    float resonatorResonance = 0.3f;     ///< 0..1
    float resonatorInharmonicity = 0.0f; ///< -1..1
    bool resonatorModel = false;
    double resonatorLastFrequency = -1.0;
    bool lumenActive = false;
    bool applySampleGain = false;
};

/** The sample player's state inside a unit. */
struct SamplePlayerState
{
    SamplePlayerControls controls;
    ZoneInstrumentState zone;
    double position = -1.0; ///< below 0: not yet started
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    void reset() noexcept
    {
        position = -1.0;
        sideOutput = 0.0f;
        zone.reset();
    }
};

/** The sample transport's state: position -1 means not yet started. */
struct SampleTransportState
{
    double position = -1.0;
    int32_t direction = 1;
    bool finished = false;
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    void reset() noexcept
    {
        position = -1.0;
        direction = 1;
        finished = false;
        sideOutput = 0.0f;
    }
};

/** The grain cloud's state. */
struct GrainCloudState
{
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    void reset() noexcept { sideOutput = 0.0f; }
};

/** The sample source switches of a source's model settings. */
struct SampleSourceSettings
{
    bool transportOn = false;
    bool spectralPlayback = false;

    bool operator== (const SampleSourceSettings&) const = default;
};

/** The grain cloud switches of a source's model settings. */
struct GrainCloudSettings
{
    bool independentGrains = false;

    bool operator== (const GrainCloudSettings&) const = default;
};

} // namespace velmor
