#pragma once

#include "engine/sources/LinearRamp.h"
#include "fx/algorithms/BrandedStageSupport.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The settings of a DUSKEL slot, as the rack hands them to configure. */
struct DuskelSettings
{
    float heat = 0.6f;
    float body = 0.5f;
    float pressure = 0.35f;
    float toneHz = 7500.0f;
    bool keepLow = false;
    bool mode = false; ///< false "Velvet", true "Furnace"
};

/** One channel of the DUSKEL stage. */
struct DuskelChannel
{
    float low = 0.0f;   ///< the kept low band's one-pole
    float tone1 = 0.0f; ///< the two poles of the tone low-pass
    float tone2 = 0.0f;
    float dc = 0.0f;             ///< the tracker that takes the bias's DC out
    double previousDriven = 0.0; ///< the shaper's previous input

    void clear() noexcept { *this = {}; }
};

/** The compressor's figures for one detector value. */
struct DuskelCompression
{
    float threshold = 1.0f; ///< linear
    float ratio = 1.0f;
    float gain = 1.0f;
    float reductionDb = 0.0f;
    float drive = 1.0f; ///< 2^pressure x gain
};

/** The compressor that sets DUSKEL's drive: threshold -12 dBFS at pressure 0
    down to -30 dBFS at 1, ratio 1 to 12. Pure. */
DuskelCompression duskelCompression (float detector, float pressure) noexcept;

/** FX type 13: a warm saturator. A level detector and compressor set the
    drive (pressure, body), a biased anti-aliased saturator adds even
    harmonics (heat, mode), a two-pole low-pass tames the top (tone) and an
    optional band below 180 Hz bypasses the saturation.

    Plain record held by each rack slot. prepare runs off the audio thread;
    configure, reset and processFrame run on it and never allocate. */
struct DuskelStage
{
    enum Ramp
    {
        heatRamp,
        bodyRamp,
        pressureRamp,
        log2ToneRamp,
        keepLowRamp,
        modeRamp,
        rampCount
    };

    std::array<DuskelChannel, 2> channels{};
    BrandedModulation modulation{};
    DuskelSettings settings{};
    std::array<LinearRamp, rampCount> ramps{};
    double sampleRate = 48000.0;
    float keepLowCoefficient = 0.0f;
    float toneCoefficient = 0.0f;
    float modulationCoefficient = 0.0f;
    float dcCoefficient = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float detector = 0.0f;
    float reductionDb = 0.0f; ///< the slot's display value
    BrandedStageLatch latch{};

    /** Rate, coefficients and ramp times, then configure with the stored
        settings and reset. */
    void prepare (double rate) noexcept;
    void configure (const DuskelSettings& newSettings) noexcept;
    /** Clears every state and snaps the ramps to their targets. */
    void reset() noexcept;
    /** Clears the channel states, modulation values, detector and reduction. */
    void clear() noexcept;
    /** Clears once after samples were processed; later calls do nothing. */
    void clearOnce() noexcept;
    /** The tone low-pass's coefficient for a tone frequency. */
    void updateTone (float toneHz) noexcept;
    float processSample (DuskelChannel& channel,
                         float input,
                         float heat,
                         float body,
                         float drive,
                         float toneHz,
                         float keepLow,
                         float mode) noexcept;

    /** One stereo sample of the slot, in place, with the slot's four
        modulation offsets (heat, body, pressure, tone in octaves). A parked
        slot (switched off and faded out) clears once and passes its input. */
    void processFrame (float& left, float& right, const std::array<float, 4>& offsets, bool parked) noexcept;
};

} // namespace velmor
