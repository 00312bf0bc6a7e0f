#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <array>
#include <cstdint>
#include <cstring>

/** What the filter-configuration passages read back from a voice, and the
    setups they share. */
namespace voicetest
{

/** Filters 3 and 4 fed from source 1, half mixed, so that a mix route moves
    the configured value both ways. */
inline void feedFilters34 (velmor::EngineParameterSnapshot& s)
{
    s.synth.voiceExtras.filters34InUse = true;
    s.synth.filterRouting.sourceFilter34Routes[0] = 3;
    for (auto& setup : s.synth.filterRouting.filter34Setups)
        setup.mix = 0.5f;
}

/** What the filter configuration leaves in the voice. */
struct ConfiguredFilters
{
    std::array<float, 4> mainCutoffHz{};
    std::array<float, 4> mainResonance{};
    std::array<int32_t, 4> mainModels{};
    std::array<float, 4> extraCutoffHz{};
    std::array<float, 4> extraResonance{};
    std::array<float, 6> stageGains{};

    bool operator== (const ConfiguredFilters& other) const
    {
        return std::memcmp (this, &other, sizeof (ConfiguredFilters)) == 0;
    }
};

inline ConfiguredFilters configuredFilters (velmor::Voice& voice)
{
    ConfiguredFilters c;
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<size_t> (k);
        c.mainCutoffHz[i] = voice.mainFilters[i].cutoffHz;
        c.mainResonance[i] = voice.mainFilters[i].resonance;
        c.mainModels[i] = voice.mainFilters[i].model;
        c.extraCutoffHz[i] = voice.extraFilter (k).cutoffHz;
        c.extraResonance[i] = voice.extraFilter (k).resonance;
    }
    for (size_t k = 0; k < c.stageGains.size(); ++k)
        c.stageGains[k] = voice.filterStageGains[k];
    return c;
}

} // namespace voicetest
