#pragma once

#include "engine/snapshot/FxSlotSettingsRecord.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmor
{

class ImpulseReverb;

/** Settings of the effects that old states held as a fixed chain. The rack
    stores them; the scene system moves four of them (distortion drive, chorus,
    delay and reverb mix). */
struct LegacyFxChain
{
    bool distortionEnabled = false;
    int32_t distortionMode = 1;
    float distortionDriveDb = 6.0f;
    float distortionMix = 0.35f;
    float distortionOutputDb = 0.0f;

    bool chorusEnabled = false;
    float chorusRateHz = 0.35f;
    float chorusDepthMs = 5.0f;
    float chorusDelayMs = 12.0f;
    float chorusFeedback = 0.1f;
    float chorusMix = 0.25f;

    bool phaserEnabled = false;
    float phaserRateHz = 0.22f;
    float phaserDepth = 0.65f;
    float phaserFeedback = 0.15f;
    float phaserMix = 0.25f;

    bool delayEnabled = false;
    float delayTimeLeftMs = 360.0f;
    float delayTimeRightMs = 520.0f;
    float delayFeedback = 0.34f;
    float delayCrossFeedback = 0.12f;
    float delayLowpassHz = 8500.0f;
    float delayMix = 0.24f;
    float delayValueA = 0.75f;
    float delayValueB = 1.0f;
    double delayTempoBpm = 120.0;

    bool reverbEnabled = false;
    float reverbSize = 0.58f;
    float reverbDamping = 0.42f;
    float reverbWidth = 0.9f;
    float reverbPreDelayMs = 12.0f;
    float reverbMix = 0.2f;
    float reverbValue = 0.03125f;
    double reverbTempoBpm = 120.0;
};

/** The per-slot settings of the built-in effect types of old states, in the
    order in which old states stored them. */
struct LegacySlotEffects
{
    // Tone filter
    float filterFrequencyHz = 1000.0f;
    float filterResonance = 0.1f;
    float filterGain = 1.0f;
    float filterPosition = 0.5f;
    bool filterFlag = true;
    float shaperValue = 1.0f;
    // Distortion
    int32_t distortionMode = 1;
    float distortionDriveDb = 6.0f;
    float distortionMix = 0.35f;
    // Chorus
    float chorusRateHz = 0.35f;
    float chorusDepthMs = 5.0f;
    float chorusDelayMs = 12.0f;
    float chorusFeedback = 0.1f;
    float chorusMix = 0.25f;
    // Phaser
    float phaserRateHz = 0.22f;
    float phaserDepth = 0.65f;
    float phaserFeedback = 0.15f;
    float phaserMix = 0.25f;
    // Dimension and flanger
    std::array<float, 5> dimension { 0.28f, 2.2f, 14.0f, 0.85f, 0.35f };
    std::array<float, 6> flanger { 0.18f, 4.0f, 2.5f, 0.35f, 0.666667f, 0.35f };
    // Three-band EQ
    float eqLowHz = 120.0f;
    float eqMidHz = 1000.0f;
    float eqMidQ = 0.9f;
    float eqHighHz = 8000.0f;
    // Compressor
    float compressorThresholdDb = -18.0f;
    float compressorRatio = 4.0f;
    float compressorAttackMs = 10.0f;
    float compressorReleaseMs = 120.0f;
    float compressorMakeupDb = 6.0f;
    // Limiter
    std::array<float, 4> limiter { -3.0f, -0.3f, 80.0f, 0.5f };
    // Delay
    float delayTimeLeftMs = 360.0f;
    float delayTimeRightMs = 520.0f;
    float delayFeedback = 0.34f;
    float delayCrossFeedback = 0.12f;
    float delayLowpassHz = 8500.0f;
    float delayMix = 0.24f;
    float delayValueA = 0.75f;
    float delayValueB = 1.0f;
    double delayTempoBpm = 120.0;
    // Reverb
    float reverbSize = 0.58f;
    float reverbDamping = 0.42f;
    float reverbWidth = 0.9f;
    float reverbPreDelayMs = 12.0f;
    float reverbMix = 0.2f;
    float reverbValue = 0.03125f;
    double reverbTempoBpm = 120.0;
    // Quorrel
    float quorrelTwist = 0.5f;
    float quorrelBodyHz = 600.0f;
    float quorrelBite = 0.3f;
    float quorrelCoupling = 0.15f;
    bool quorrelOn = true;
    bool quorrelKeepLow = true;
    // KETTRIX and DUSKEL
    float kettrixMetal = 0.65f;
    float kettrixToneHz = 1100.0f;
    float kettrixAttack = 0.5f;
    float kettrixRaw = 0.5f;
    bool kettrixKeepLow = true;
    bool kettrixQuality = true;
    float duskelHeat = 0.6f;
    float duskelBody = 0.5f;
    float duskelPressure = 0.35f;
    float duskelToneHz = 7500.0f;

    // Values of the classic blocks that the older order above has no place for.
    float distortionOutputDb = 0.0f;
    float eqLowGainDb = 0.0f;
    float eqMidGainDb = 0.0f;
    float eqHighGainDb = 0.0f;
    float compressorKneeDb = 6.0f;
    bool delayTempoSync = false;   ///< the delay times follow delayValueA / delayValueB beats
    bool reverbPreDelaySync = false; ///< the pre-delay follows reverbValue beats
    uint8_t reserved0[2] {};
    int32_t reverbInputMode = 0;   ///< 0..1
};

/** One FX slot of the rack configuration. Copying a slot shares its impulse
    response; every other field is plain data. */
struct FxSlotConfig
{
    static constexpr int settingsCount = 42;
    static constexpr int catalogueValueCount = 16;

    std::shared_ptr<const ImpulseReverb> impulse; ///< set only for type 32
    int32_t type = 0;                 ///< FX type id 0..56
    int32_t processor = 0;            ///< processor override 0..8 (0 runs the type)
    int32_t position = 0;
    int32_t index = -1;
    float gain = 1.0f;
    bool enabled = true;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float mix = 1.0f;                 ///< 0..1
    float levelA = 0.0f;              ///< the two level values the scene system moves
    float levelB = 0.0f;
    bool legacyEffect = false;
    bool quality = false;

    // Slot options
    bool filterLow6 = false;          ///< one-pole filter model
    float filterOutputGain = 0.0f;    ///< filter processor post gain, dB
    int32_t mixLaw = 0;               ///< non-zero selects the squared-sine law when no other law applies
    int32_t legacyMixLaw = 0;         ///< 0..3
    int32_t diffuserStages = 0;       ///< 0..128 (0 means 32)
    bool absoluteOutput = false;
    int32_t filterKernel = 0;
    int32_t referenceMode = 0;        ///< 3 makes the clean delay's times tempo-relative
    bool vectorOutput = false;        ///< forces absoluteOutput on
    int32_t vectorMix = 0;            ///< explicit mix law + 1 (0 automatic)
    bool outputPostMix = false;       ///< the output gain applies to the mixed signal
    bool singleCompPath = false;
    float utilityWidthScale = 0.0f;

    // Processor fields
    std::array<int32_t, 2> eqBandType {}; ///< 0 Shelf, 1 Bell, 2 Cut
    int32_t shaperFilter = 0;         ///< 0 none, 1 before the shaper, 2 after it
    int32_t shaperType = 0;           ///< 0..16
    int32_t filterModel = 0;          ///< filter unit model, already resolved (0..20)
    int32_t filterMode = 0;           ///< filter unit response 0..8
    bool filterSlope24 = false;
    float filterFrequency = 1000.0f;  ///< Hz
    float filterResonance = 0.1f;     ///< 0..1
    float filterDrive = 0.0f;         ///< dB 0..36
    float keyTrack = 0.0f;            ///< 0..1, set by the rack for the Tone Filter
    float shaperDrive = 0.0f;         ///< 0..1
    float utilityGain = 0.0f;         ///< dB -60..24
    float utilityWidth = 1.0f;        ///< 0..2
    float outputPosition = 0.5f;      ///< 0..1
    int32_t delayRouting = 0;         ///< clean delay: 1 ping-pong
    int32_t quorrelCharacter = 0;
    bool quorrelQuality = true;
    bool duskelKeepLow = false;
    bool duskelMode = false;

    LegacySlotEffects legacy {};

    /** Model settings of the catalogue types as the engine compares them
        between snapshots (value 0 is the model variant). */
    std::array<float, catalogueValueCount> catalogueValues {};

    /** One settings block per selectable type: index type - 14 for 14..31,
        type - 15 for 33..56 (type 32 has none). */
    std::array<FxSlotSettings, settingsCount> settings {};

    /** The settings block of a type, or null for a type without one. */
    const FxSlotSettings* settingsFor (int32_t fxType) const noexcept
    {
        if (fxType >= 14 && fxType <= 31)
            return &settings[static_cast<size_t> (fxType - 14)];
        if (fxType >= 33 && fxType <= 56)
            return &settings[static_cast<size_t> (fxType - 15)];
        return nullptr;
    }

    FxSlotSettings* settingsFor (int32_t fxType) noexcept
    {
        return const_cast<FxSlotSettings*> (static_cast<const FxSlotConfig&> (*this).settingsFor (fxType));
    }
};

/** The FX rack part of the snapshot: the fixed chain of old states, the
    audio-graph outputs, rack-wide routing, the 16 slots and their order.
    The rack's configure step consumes it. */
struct FxRackConfiguration
{
    static constexpr int slotCount = 16;
    /** A slot mask with every slot's bit set (bit n stands for slots[n]). */
    static constexpr uint32_t everySlot = (1u << slotCount) - 1u;

    LegacyFxChain legacy {};

    // Audio graph outputs
    bool mainParallel = false;
    bool aux1After = false;
    bool aux2After = false;
    bool aux1Pass = false;
    bool aux2Pass = false;
    float postSend = 0.0f;            ///< value x 0.01
    bool postSendLaw = false;
    bool cascade = false;
    std::array<float, 3> returnLevels { 1.0f, 1.0f, 1.0f };

    std::array<int32_t, slotCount> slotBranch {}; ///< 0 A, 1 B, 2 POST
    std::array<int32_t, slotCount> slotBus {};    ///< 0 main, 1 bus 1, 2 bus 2
    std::array<int32_t, slotCount> slotStage {};  ///< split stage: 0 Before, 1 Low, 2 High, 3 After

    bool audioGraphEnabled = false;
    int32_t routingMode = 0;          ///< 0 LINEAR, 1 PARALLEL A/B, 2 SEND / RETURN

    bool splitEnabled = false;
    float splitFrequencyHz = 1000.0f;
    bool splitFlag = true;
    float parallelMix = 0.5f;
    float sendDb = 0.0f;
    float returnDb = -12.0f;
    float dryDb = 0.0f;
    bool levelMatch = false;

    std::array<FxSlotConfig, slotCount> slots {};
    std::array<int32_t, slotCount> order { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    /** True when some slot is switched on and holds a processor, a legacy effect or an effect type 11..56. */
    bool hasSoundingSlot() const noexcept
    {
        for (const auto& slot : slots)
            if (slot.enabled && (slot.processor != 0 || slot.legacyEffect || (slot.type >= 11 && slot.type <= 56)))
                return true;
        return false;
    }
};

/** Copies `from` into `to`: everything outside the slots, and the slots whose
    bit is set in `slots` (bit n: slots[n]). The slot configurations are
    nearly all of the record's bytes, so a caller that knows which slots
    moved since `to` was last copied from the same source copies only those.
    Impulse responses are shared, not copied. */
void copyFxRackConfiguration (FxRackConfiguration& to, const FxRackConfiguration& from, uint32_t slots) noexcept;

/** Default-constructs `count` slot configurations in place. */
inline void initFxSlotConfigs (FxSlotConfig* slots, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        slots[i] = FxSlotConfig {};
}

} // namespace velmor
