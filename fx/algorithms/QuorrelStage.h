#pragma once

#include "engine/sources/LinearRamp.h"
#include "fx/algorithms/BrandedStageSupport.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The settings of a Quorrel slot, as the rack hands them to configure. */
struct QuorrelSettings
{
    bool enabled = false; ///< set by the rack's configure; a stage never configured passes its input
    float twist = 0.5f;
    float bodyHz = 600.0f;
    float bite = 0.3f;
    float coupling = 0.15f;
    bool keepLow = true;
    int32_t character = 0; ///< 0 "Warm", 1 "Razor", 2 "Prism"
    bool quality = true;   ///< false "ECO 8 stages", true "HIGH 16 stages"
};

/** One channel of the Quorrel stage. */
struct QuorrelChannel
{
    static constexpr int stageCount = 16;

    std::array<float, stageCount> allPass{};
    double previousDriven = 0.0; ///< the shaper's previous input
    float low = 0.0f;            ///< the kept low band's one-pole
    float feedback = 0.0f;       ///< the cascade output fed back by coupling

    void clear() noexcept { *this = {}; }
};

/** FX type 11: a stereo phase effect. The input, minus an optionally kept low
    band, runs through 8 or 16 first-order normalised-lattice all-pass stages
    spread around a body frequency; the cascade output is fed back (coupling),
    driven into an anti-aliased waveshaper (bite, character) and mixed back.

    Plain record held by each rack slot. prepare runs off the audio thread;
    configure, reset and processFrame run on it and never allocate. */
struct QuorrelStage
{
    enum Ramp
    {
        twistRamp,
        log2BodyRamp,
        biteRamp,
        couplingRamp,
        keepLowRamp,
        characterRamp,
        qualityRamp,
        rampCount
    };

    QuorrelSettings settings{};
    std::array<QuorrelChannel, 2> channels{};
    BrandedModulation modulation{};
    std::array<LinearRamp, rampCount> ramps{};
    std::array<float, QuorrelChannel::stageCount> a{};
    std::array<float, QuorrelChannel::stageCount> b{};
    double sampleRate = 48000.0;
    float keepLowCoefficient = 0.0f;
    float modulationCoefficient = 0.0f;
    BrandedStageLatch latch{};
    bool qualityWasOn = false;

    /** Rate, one-pole coefficients and ramp times, then configure with the
        stored settings and reset. */
    void prepare (double rate) noexcept;
    /** Sanitises the settings and retargets the ramps. */
    void configure (const QuorrelSettings& newSettings) noexcept;
    /** Clears every state, modulation value and flag, snaps the ramps and
        designs the coefficients for the snapped values. */
    void reset() noexcept;
    /** Clears the channel states and modulation values. */
    void clear() noexcept;
    /** Clears once after samples were processed; later calls do nothing. */
    void clearOnce() noexcept;
    void updateCoefficients (float twist, float log2BodyHz) noexcept;
    float processSample (QuorrelChannel& channel,
                         float input,
                         float bite,
                         float coupling,
                         float keepLow,
                         float character,
                         float quality) noexcept;

    /** One stereo sample of the slot, in place, with the slot's four
        modulation offsets (twist, body in octaves, bite, coupling). A parked
        slot (switched off and faded out) clears once and passes its input. */
    void processFrame (float& left, float& right, const std::array<float, 4>& offsets, bool parked) noexcept;
};

} // namespace velmor
