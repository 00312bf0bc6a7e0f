#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Settings of one effect type inside a slot configuration: the mode, the
    main and detail controls, the tempo sync values and the type's option
    switches. Every slot keeps one record per selectable type (14..31, 33..56).
    Plain data; default-constructed with the defaults of every field. */
struct FxSlotSettings
{
    bool stageEnabled = false;
    std::array<float, 7> stageValues{ 5.0f, 30.0f, 0.5f, 100.0f, 20.0f, 20000.0f, 1.0f };
    bool movingSpace = false;
    int32_t overdriveStages = 1;
    int32_t belowExpansion = 0;
    float utilityWidthScale = 1.0f;
    int32_t mode = 0;
    std::array<float, 16> controlValues{};
    bool syncEnabled = false;
    int32_t syncDivision = 6;
    double tempoBpm = 120.0;
    bool highQuality = false;
    bool shimmerGate = false;
    bool shimmerTails = true;
    bool shimmerCascade = false;
    bool shimmerWidthLaw = false;
    int32_t echoVariant = 0;
    int32_t mathFold = 0;
    int32_t driveCircuit = 0;
    bool driveCompensate = false;
    float driveAmount = 0.0f;
    bool contourEqEnabled = false;
    float contourEqFrequency = 8000.0f;
    float contourEqGain = 0.0f;
    float contourEqQ = 0.70710677f;
    float contourEqScale = 1.0f;
    bool tankCircuit = false;
    bool tankWidthLaw = false;
    int32_t lumenFlanger = 0;
    std::array<float, 13> tankValues{ 20.0f, 46.0f, 60.0f, 15000.0f, 200.0f, 1.0f, 100.0f,
                                      0.27f, 1.0f,  0.0f,  90.0f,    0.0f,   1.0f };
    bool bandsCircuit = false;
    bool bandsTopology = false;
    /** Three bands of threshold, ratio, attack, release and gain, then the values the bands share. */
    std::array<float, 25> bandsValues{ -36.0f, -6.0f,  1.0f,  1.5f, 0.0f, -36.0f, -6.0f,  1.0f,   1.5f,
                                       0.0f,   -36.0f, -6.0f, 1.0f, 1.5f, 0.0f,   100.0f, 150.0f, 2500.0f,
                                       2.0f,   45.0f,  0.0f,  0.0f, 1.0f, 1.0f,   20.0f };
    bool peakCircuit = false;
    std::array<float, 7> peakValues{ -18.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, 0.0f };
    bool mixerCircuit = false;
    float mixerLevel = 0.67f;
    std::array<float, 24> detailValues{};
    std::array<float, 3> multibandGains{ 1.0f, 1.0f, 1.0f }; ///< linear, low, mid, high
    bool multibandTransfer = false;
    bool multibandSilentStart = false;
    bool spareSwitch = false;
    bool continuousShift = false; ///< type 18: the frequency shifter's shift follows "DRIVE / SHIFT" continuously
    std::array<float, 24> multibandCurve{}; ///< dB, band by band
};

/** Default-constructs `count` settings records in place. */
inline void constructFxSlotSettingsArray (FxSlotSettings* settings, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        settings[i] = FxSlotSettings{};
}

} // namespace velmor
