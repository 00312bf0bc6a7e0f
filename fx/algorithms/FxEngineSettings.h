#pragma once

#include "fx/rack/FxCircuitControls.h"

#include <array>
#include <cstddef>

namespace velmor
{

/** The settings of one effect type as the slot engine reads them: the
    slot's parameters for the current block, handed over by the rack's
    configure. The rack fills one record per slot and type from its own
    per-type settings; every field has the parameter's default.

    Plain value record; copied by the engine's configure on the audio thread. */
template <std::size_t N>
std::array<float, N> fxCircuitDefaults (const std::array<FxControlSpec, N>& rows) noexcept
{
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = rows[i].defaultValue;
    return values;
}

struct FxEngineSettings
{
    static constexpr int mainControlCount = 16;
    static constexpr int detailControlCount = 24;
    static constexpr int stackUnisonValueCount = 7;

    int mode = 0;
    std::array<float, mainControlCount> mainValues{};
    std::array<float, detailControlCount> detailValues{};
    bool tempoSync = false;
    int divisionIndex = 6;
    double tempoBpm = 120.0;
    bool quality = false;

    /** Type 15 "EchoVariant": 0 keeps the mode, 1 selects "Clean Echo", 2 and above "Diffuse Taps". */
    int echoVariant = 0;

    /** Type 14 "MovingSpaceV186", "TankCircuitV42" and the width/mid-side switch. */
    bool movingSpace = false;
    bool reverbCircuit = false;
    bool reverbWidth = false;

    /** Type 14 "ShimmerGate", "ShimmerCascade" and the shimmer circuit
        "ShimmerWidthLawV224" (0 "Saved Shimmer", 1 "Lumen Shimmer"). */
    bool shimmerGate = false;
    bool shimmerCascade = false;
    int shimmerCircuit = 0;

    /** Type 19 "MathFoldV25" (0..2), "DriveCircuitV38" (0..7) and "DriveCompensateV38". */
    int foldVariant = 0;
    int driveCircuit = 0;
    bool driveCompensate = false;

    /** Type 23 "StackUnisonV218" and its seven values: voices, detune, rate,
        width, high pass Hz, low pass Hz, retrigger. */
    bool stackUnison = false;
    std::array<float, stackUnisonValueCount> stackUnisonValues{ 5.0f, 30.0f, 0.5f, 100.0f, 20.0f, 20000.0f, 1.0f };

    /** Type 18: the "Frequency Shifter" moves continuously with "DRIVE / SHIFT"
        instead of jumping between -FREQUENCY and +FREQUENCY at 50 %. */
    bool continuousShift = false;

    /** Type 25 "LumenFlangerV210", type 26 "ContourEQV39", type 17 "MixerCircuitV45". */
    int flangerEngine = 0;
    bool contourEq = false;
    bool stereoCircuit = false;

    /** Type 27 "BandsCircuitV43", types 27 and 35 "BandsTopologyV74", type 28 "PeakCircuitV44". */
    bool dynamicsCircuit = false;
    bool bandCrossover = false;
    bool compressorCircuit = false;

    /** Type 36 "UtilityWidthScaleV162" (0..4, the output stage's side
        scale) and type 40 "BelowExpansionV161" (0..7, the bands whose lift
        becomes downward expansion: bit 0 low, 1 mid, 2 high). */
    float widthScale = 1.0f;
    int belowExpansion = 0;

    /** Type 34 "OverdriveStagesV160": the "Saturation" chain's stage count (1..8). */
    int driveStages = 1;

    /** Type 19 "DriveAmountV41" in dB, type 17 "MixerLevelV45" x 0.01. */
    float characteristicDriveDb = 0.0f;
    float stereoLevel = 0.66995054f;

    /** Type 26 contour EQ: frequency Hz, gain dB, Q, scale 0..1. */
    std::array<float, 4> contourEqValues{ 8000.0f, 0.0f, 0.70710677f, 1.0f };

    /** The circuit controls of types 14, 27 and 28 in their units. */
    std::array<float, kTankControlCount> tankValues = fxCircuitDefaults (tankControls);
    std::array<float, kBandDynamicsControlCount> bandValues = fxCircuitDefaults (bandDynamicsControls);
    std::array<float, kPeakCompressorControlCount> peakValues = fxCircuitDefaults (peakCompressorControls);

    /** Type 27 "ReferenceMultibandV3" (the three-band curve dynamics in place
        of the mode) with its silent start "MultibandGateV6", the linear gains
        of the multiband compressor's low, mid and high band, and the 24 curve
        points in dB, band by band. */
    bool multibandTransfer = false;
    bool multibandSilentStart = false;
    std::array<float, 3> multibandGains{ 1.0f, 1.0f, 1.0f };
    std::array<float, 24> multibandCurve{};
};

/** Builds the engine's settings from the rack's per-type settings record
    (`velmor::FxSlotSettings`, whose field names this reads). A template, so
    that this folder needs no rack header; the rack instantiates it in its
    configure. Copies a few hundred bytes, allocates nothing. */
template <typename RackSettings>
FxEngineSettings makeFxEngineSettings (const RackSettings& r) noexcept
{
    FxEngineSettings s;
    s.mode = r.mode;
    s.mainValues = r.controlValues;
    s.detailValues = r.detailValues;
    s.tempoSync = r.syncEnabled;
    s.divisionIndex = r.syncDivision;
    s.tempoBpm = r.tempoBpm;
    s.quality = r.highQuality;
    s.echoVariant = r.echoVariant;
    s.movingSpace = r.movingSpace;
    s.reverbCircuit = r.tankCircuit;
    s.reverbWidth = r.tankWidthLaw;
    s.shimmerGate = r.shimmerGate;
    s.shimmerCascade = r.shimmerCascade;
    s.shimmerCircuit = r.shimmerWidthLaw ? 1 : 0;
    s.foldVariant = r.mathFold;
    s.driveCircuit = r.driveCircuit;
    s.driveCompensate = r.driveCompensate;
    s.stackUnison = r.stageEnabled;
    s.stackUnisonValues = r.stageValues;
    s.flangerEngine = r.lumenFlanger;
    s.continuousShift = r.continuousShift;
    s.contourEq = r.contourEqEnabled;
    s.stereoCircuit = r.mixerCircuit;
    s.dynamicsCircuit = r.bandsCircuit;
    s.bandCrossover = r.bandsTopology;
    s.compressorCircuit = r.peakCircuit;
    s.characteristicDriveDb = r.driveAmount;
    s.stereoLevel = r.mixerLevel;
    s.contourEqValues = { r.contourEqFrequency, r.contourEqGain, r.contourEqQ, r.contourEqScale };
    s.tankValues = r.tankValues;
    s.bandValues = r.bandsValues;
    s.peakValues = r.peakValues;
    s.multibandTransfer = r.multibandTransfer;
    s.multibandSilentStart = r.multibandSilentStart;
    s.multibandGains = r.multibandGains;
    s.multibandCurve = r.multibandCurve;
    s.widthScale = r.utilityWidthScale;
    s.belowExpansion = r.belowExpansion;
    s.driveStages = r.overdriveStages;
    return s;
}

} // namespace velmor
