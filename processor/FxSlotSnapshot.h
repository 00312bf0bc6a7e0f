#pragma once

#include "fx/rack/FxSlotSettings.h"

#include <juce_core/juce_core.h>

#include <array>

namespace velmor
{

/** One FX slot captured completely: its type, its common controls, 86 value
    cells, the settings of every catalogue type (whatever type the slot holds)
    and its impulse fields. The slot clipboard is one, each slot's A/B store
    another. Plain data; empty (no data) when built. */
struct FxSlotSnapshot
{
    static constexpr int cellCount = 86;
    static constexpr int settingsCount = 42;

    /** Where the frame values sit among the cells; the 71 fixed-effect
        values follow from `firstFixedEffectCell` in fxFixedEffectSuffixes order. */
    static constexpr int firstStackUnisonCell = 0; ///< the switch, then its seven controls
    static constexpr int overdriveStagesCell = 8;
    static constexpr int belowExpansionCell = 9;
    static constexpr int movingSpaceCell = 10;
    static constexpr int utilityWidthScaleCell = 11;
    static constexpr int outputPositionCell = 12;
    static constexpr int branchCell = 13;
    static constexpr int qualityCell = 14;
    static constexpr int firstFixedEffectCell = 15;

    bool hasData = false;
    int type = 0;
    int enabled = 1;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float mix = 100.0f;
    int mixLaw = 0;
    int vectorMix = 0;
    int vectorOutput = 0;
    int outputAfterMix = 0;
    int singleCompressorPath = 0;
    std::array<float, cellCount> cells{};
    std::array<FxSlotSettings, settingsCount> settings{};
    juce::String impulseId;
    double impulseScale = 1.0;
    bool impulsePeakNormalise = false;
    juce::var impulseDesign, impulseMinimumPhase, impulseDecay; ///< copied as the state tree holds them
};

/** The id suffixes of the 71 values of the fixed effects (the classic types
    and the three branded ones), in the order the snapshot cells keep them. */
extern const std::array<const char*, 71> fxFixedEffectSuffixes;

/** The catalogue type of settings record 0..41: 14..31, then 33..56. */
constexpr int fxSettingsRecordType (int record) noexcept
{
    return record < 18 ? 14 + record : 15 + record;
}

} // namespace velmor
