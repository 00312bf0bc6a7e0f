#pragma once

#include "engine/sources/LinearRamp.h"
#include "fx/algorithms/BrandedStageSupport.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The settings of a KETTRIX slot, as the rack hands them to configure. */
struct KettrixSettings
{
    float metal = 0.65f;
    float toneHz = 1100.0f;
    float attack = 0.5f;
    float raw = 0.5f;
    bool keepLow = true;
    bool quality = true; ///< false "ECO 4 modes", true "HIGH 8 modes"
};

/** One channel of the KETTRIX stage. */
struct KettrixChannel
{
    static constexpr int bandCount = 8;

    std::array<double, bandCount> real{};
    std::array<double, bandCount> imaginary{};
    double previousDriven = 0.0; ///< the shaper's previous input
    float low = 0.0f;            ///< the kept low band's one-pole
    float excitation = 0.0f;     ///< the smoothed drive into the resonators

    void clear() noexcept { *this = {}; }
    void clearBands (int first) noexcept;
};

/** FX type 12: a metallic resonance. The input, minus an optionally kept low
    band and boosted on transients, is softly saturated and excites 4 or 8
    damped complex resonators tuned to inharmonic ratios of a tone; the bank
    and the excitation ring-modulated by two audio-rate sines are mixed in by
    metal.

    Plain record held by each rack slot. prepare runs off the audio thread;
    configure, reset and processFrame run on it and never allocate. */
struct KettrixStage
{
    enum Ramp
    {
        metalRamp,
        log2ToneRamp,
        attackRamp,
        rawRamp,
        keepLowRamp,
        qualityRamp,
        rampCount
    };

    /** The bands' frequencies as multiples of the tone. */
    static constexpr std::array<double, KettrixChannel::bandCount> bandRatios{ 1.0,   1.414213562, 1.932, 2.618,
                                                                               3.743, 4.311,       5.273, 6.791 };

    std::array<KettrixChannel, 2> channels{};
    std::array<double, KettrixChannel::bandCount> cosines{};
    std::array<double, KettrixChannel::bandCount> sines{};
    std::array<double, KettrixChannel::bandCount> decays{};
    BrandedModulation modulation{};
    KettrixSettings settings{};
    std::array<LinearRamp, rampCount> ramps{};
    double sampleRate = 48000.0;
    double phase1 = 0.0;
    double phase2 = 0.0;
    float keepLowCoefficient = 0.0f;
    float excitationCoefficient = 0.0f;
    float modulationCoefficient = 0.0f;
    float fastCoefficient = 0.0f;
    float slowCoefficient = 0.0f;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    BrandedStageLatch latch{};
    bool qualityWasOn = false;

    /** Rate, coefficients and ramp times, then configure with the stored
        settings and reset. */
    void prepare (double rate) noexcept;
    void configure (const KettrixSettings& newSettings) noexcept;
    /** Clears, snaps the ramps and designs the bands for the snapped values. */
    void reset() noexcept;
    /** Clears the channel states, envelopes, oscillator phases and modulation values. */
    void clear() noexcept;
    /** Clears once after samples were processed; later calls do nothing. */
    void clearOnce() noexcept;
    void updateBands (float toneHz, float quality) noexcept;

    /** The transient boost of the drive: 1 + 3 x attack x the rise of the
        fast envelope over the slow one (0..2). Advances both envelopes. */
    float transientDrive (float left, float right, float attack) noexcept;
    /** The ring oscillator's value; advances both phases for the tone. */
    float nextOscillator (float toneHz) noexcept;

    float processSample (KettrixChannel& channel,
                         float input,
                         float metal,
                         float raw,
                         float keepLow,
                         float quality,
                         float drive,
                         float oscillator) noexcept;

    /** One stereo sample of the slot, in place, with the slot's four
        modulation offsets (metal, tone in octaves, attack, raw). A parked slot
        (switched off and faded out) clears once and passes its input. */
    void processFrame (float& left, float& right, const std::array<float, 4>& offsets, bool parked) noexcept;
};

} // namespace velmor
