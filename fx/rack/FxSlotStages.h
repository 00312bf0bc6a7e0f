#pragma once

#include "engine/snapshot/FxSlotSettingsRecord.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The three branded stages of an FX slot (types 11, 12, 13).

    Their algorithms are later work: for now every stage keeps the settings,
    smoothed values and fields that the rack sets and reads, and its
    processSample passes the input through unchanged. Plain records; the rack
    prepares them off the audio thread and runs them on it without
    allocation. */

/** A smoothed stage value that moves toward its target by a fixed share. */
struct StageSmoother
{
    double sampleRate = 48000.0;
    float seconds = 0.03f;
    float current = 0.0f;
    float target = 0.0f;

    void prepare (double rate, float smoothingSeconds) noexcept
    {
        sampleRate = rate;
        seconds = smoothingSeconds;
    }
    void jumpTo (float value) noexcept { current = target = value; }
    float next() noexcept;
};

/** The state of one channel of a branded stage. */
struct BrandedChannelState
{
    std::array<float, 4> filters{};
    void clear() noexcept { filters.fill (0.0f); }
};

struct QuorrelValues
{
    bool on = true;
    float amount = 0.5f;
    float bodyHz = 600.0f;
    float bite = 0.3f;
    float coupling = 0.15f;
    bool keepLow = true;
    int32_t character = 0;
    bool quality = true;
};

/** Type 11. Smoothers: amount, log2 body frequency, bite, coupling, keep-low, character, quality. */
struct QuorrelStage
{
    QuorrelValues values{};
    std::array<StageSmoother, 7> smoothers{};
    double sampleRate = 48000.0;
    float toneCoefficient = 0.0f;
    float offsetCoefficient = 0.0f;
    std::array<BrandedChannelState, 2> channels{};
    std::array<float, 4> offsetTargets{};
    std::array<float, 4> offsets{};
    bool cleared = true;
    bool idle = true;
    bool qualityWasOn = false;
    int32_t coefficientCounter = 0;

    void configure (const QuorrelValues& newValues) noexcept;
    /** Clears the state; the smoothers jump to their targets. */
    void prepare() noexcept;
    void clear() noexcept;
    void updateCoefficients (float amount, float log2FrequencyHz) noexcept;
    float processSample (BrandedChannelState& channel,
                         float input,
                         float bite,
                         float coupling,
                         float keepLow,
                         float character,
                         float quality) noexcept;
};

struct KettrixValues
{
    float metal = 0.65f;
    float toneHz = 1100.0f;
    float attack = 0.5f;
    float raw = 0.5f;
    bool keepLow = true;
    bool quality = true;
};

/** Type 12. Smoothers: metal, log2 tone, attack, raw, keep-low, quality. */
struct KettrixStage
{
    KettrixValues values{};
    std::array<StageSmoother, 6> smoothers{};
    double sampleRate = 48000.0;
    std::array<float, 5> coefficients{};
    std::array<BrandedChannelState, 2> channels{};
    std::array<float, 4> offsetTargets{};
    std::array<float, 4> offsets{};
    float fastDetector = 0.0f;
    float slowDetector = 0.0f;
    double motionPhaseA = 0.0;
    double motionPhaseB = 0.0;
    bool cleared = true;
    bool idle = true;
    bool qualityWasOn = false;
    int32_t coefficientCounter = 0;

    void configure (const KettrixValues& newValues) noexcept;
    void prepare() noexcept;
    void clear() noexcept;
    void updateBands (float toneHz, float quality) noexcept;
    float processSample (int channel,
                         float input,
                         float metal,
                         float raw,
                         float keepLow,
                         float quality,
                         float drive,
                         float motion) noexcept;
};

struct DuskelValues
{
    float heat = 0.6f;
    float body = 0.5f;
    float pressure = 0.35f;
    float toneHz = 7500.0f;
    bool keepLow = false;
    bool mode = false;
};

/** Type 13. Smoothers: heat, body, pressure, log2 tone, keep-low, mode. */
struct DuskelStage
{
    DuskelValues values{};
    std::array<StageSmoother, 6> smoothers{};
    double sampleRate = 48000.0;
    float offsetCoefficient = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float toneCoefficient = 0.0f;
    std::array<BrandedChannelState, 2> channels{};
    std::array<float, 4> offsetTargets{};
    std::array<float, 4> offsets{};
    float envelope = 0.0f;
    float reductionDb = 0.0f;
    bool cleared = true;
    bool idle = true;
    int32_t coefficientCounter = 0;

    void prepare (double rate) noexcept;
    void configure (const DuskelValues& newValues) noexcept;
    void clear() noexcept;
    float processSample (int channel,
                         float input,
                         float heat,
                         float body,
                         float drive,
                         float toneHz,
                         float keepLow,
                         float mode) noexcept;
};

} // namespace velmor
