#pragma once

#include "fx/algorithms/FxStereoBiquadSection.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Vector Dynamics: linked three-band dynamics. Two fourth-order crossovers
    split the stereo input into low, mid and high; each band has a
    stereo-linked detector (power or level), a static curve that lifts (or,
    with the band's bit in the below-expansion mask, expands downward) below
    one threshold and compresses above another, a gain smoothed with its own
    attack and recovery, and a make-up gain. The bands are summed,
    DC-blocked and scaled.

    On the first sample after prepare or reset every band's gain starts at
    its target, so a reset never boosts the first samples.

    Held by value in the slot engine, which prepares it, clears it on reset,
    sets the detector mode and the mask and configures it every 16 samples,
    and reads the reduction meter after every sample. Plain record; no
    allocation. */
struct LinkedBandDynamicsFx
{
    static constexpr int kBands = 3;
    static constexpr double kStartingGainDb = 40.0;

    /** The control vector's rows. */
    enum Control
    {
        firstBandRow = 0, ///< per band b: BELOW, ABOVE, UP, RATIO, GAIN at 5b .. 5b + 4
        amount = 15,
        lowCrossover = 16,
        highCrossover = 17,
        firstTimeRow = 18, ///< per band b: DET ATTACK, DET RELEASE, RECOVERY at 18 + 3b .. 20 + 3b
        gainAttack = 27,
        input = 28,
        output = 29,
        maxBoost = 30,
        maxCut = 31,
    };

    struct Band
    {
        double belowDb = -24.0, aboveDb = -6.0;
        double up = 0.0;          ///< negative for downward expansion
        double ratioFactor = 0.0; ///< 1 - 1 / ratio
        double makeUpDb = 0.0;
        double detectorAttack = 0.0, detectorRelease = 0.0, recovery = 0.0;
    };

    /** The crossover pair after the rules: LOW within 20 Hz .. 0.1 x rate,
        HIGH at least 1.2 x LOW and at most 0.4 x rate. */
    static std::array<double, 2> crossoverFrequencies (float lowHz, float highHz, double sampleRate) noexcept;

    /** The static curve's gain (dB) of a band at a detected level (dB), limited to -cut .. +boost. */
    static double curveGainDb (const Band& band, double levelDb, double maxBoostDb, double maxCutDb) noexcept;

    void prepare (double rate) noexcept;
    void clear() noexcept;
    void configure (const std::array<float, 32>& v) noexcept;
    void processSample (float& left, float& right) noexcept;

    /** Eight sections: 0, 1 low-pass and 2, 3 high-pass at the low crossover;
        4, 5 low-pass and 6, 7 high-pass at the high crossover. */
    std::array<FxStereoBiquadSection, 8> sections{};
    std::array<Band, kBands> bands{};
    std::array<double, kBands> detectors{};
    std::array<double, kBands> gainStatesDb{ kStartingGainDb, kStartingGainDb, kStartingGainDb };
    std::array<double, 2> dcPreviousInput{}, dcPreviousOutput{};
    double sampleRate = 48000.0;
    double designedLowHz = 0.0, designedHighHz = 0.0;
    double dcC1 = 1.0, dcC2 = 1.0;
    double gainAttackCoefficient = 0.0;
    double amountFactor = 1.0;
    double inputGain = 1.0, outputGain = 1.0;
    double maxBoostDb = 40.0, maxCutDb = 40.0;
    float reductionMeterDb = 0.0f;
    bool levelDetector = false;
    int32_t belowExpansionMask = 0;
    bool firstSample = true;

private:
    void designSections() noexcept;
};

} // namespace velmor
