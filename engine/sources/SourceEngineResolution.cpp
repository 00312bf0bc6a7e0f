/*
 * Turns the selector values of one source, some of them possibly absent, into its engine number,
 * architecture id, Lumen variant and display name. Each function depends on its arguments alone
 * and keeps no state. resolveSourceEngine settles the engine first; the synthesis core and the
 * bank facts then refine engine 0, and the core and the partial switches refine engine 13. Later
 * functions ask earlier ones again, so a change in engine precedence carries through to the
 * architecture, the variant and the name.
 */
#include "engine/sources/SourceEngineResolution.h"

#include "engine/sources/SourceEngineDescriptors.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr float switchOn = 0.5f;
constexpr int overtoneEngine = 13;
constexpr int circuitEngine = 6;      ///< the engine "EngineV3" switches on
constexpr int architectureOffset = 6; ///< "ArchitectureV4" k (1..6) is engine k + 6
constexpr int lastArchitectureIndex = 6;
constexpr int lastEngineV2Index = 6; ///< "EngineV2" k (1..6) is engine k - 1
constexpr int lastFirstEngine = 4;   ///< "Engine" chose engines 0..4
constexpr int vectorTableKind = 1;
constexpr int lumenKind = 2;
/** A synthesis core from 1.5 up reads as the Lumen kind for the partials. */
constexpr float lumenCoreThreshold = 1.5f;
constexpr int partialDesignBank = 1;

// An absent selector reads as off, and so does NaN, because its comparison is false.
bool isOn (const std::optional<float>& v) noexcept
{
    return v.has_value() && *v >= switchOn;
}

/** The value truncated toward 0 (absent or not a number counts as 0). */
int truncated (const std::optional<float>& v) noexcept
{
    if (!v.has_value() || std::isnan (*v))
        return 0;
    // Bounding the float first keeps the cast within int range: infinity becomes 1000000, which
    // callers clamp further or compare with small kinds.
    constexpr float limit = 1.0e6f; // far beyond every selector's range
    return static_cast<int> (std::clamp (*v, -limit, limit));
}

float valueOr0 (const std::optional<float>& v) noexcept
{
    return v.value_or (0.0f);
}

} // namespace

int resolveSourceEngine (const SourceSelectorValues& v) noexcept
{
    if (isOn (v.overtone))
        return overtoneEngine;

    // Values from 0.5 to just under 1 truncate to 0, so the lower bound lifts them to 1: 0.7 gives
    // engine 7, and 3.9 gives 3 + 6 = 9.
    if (isOn (v.architecture))
        return std::clamp (truncated (v.architecture), 1, lastArchitectureIndex) + architectureOffset;

    if (isOn (v.engineV3))
        return circuitEngine;

    // A stored 0 here means no choice and falls through to the oldest selector, while 3 gives
    // engine 2.
    if (v.engineV2.has_value())
        if (const int k = std::clamp (truncated (v.engineV2), 0, lastEngineV2Index); k > 0)
            return k - 1;

    return std::clamp (truncated (v.engine), 0, lastFirstEngine);
}

bool overtonePartialDesignActive (const SourceSelectorValues& v) noexcept
{
    return isOn (v.overtone) && valueOr0 (v.synthesisCore) < lumenCoreThreshold && isOn (v.partialStructure) &&
           truncated (v.overtoneDesignBank) == partialDesignBank;
}

bool sourcePlaysOvertonePartials (const SourceSelectorValues& v) noexcept
{
    if (!isOn (v.overtone))
        return false;
    // A core of 1.7 counts as Lumen here, while resolveSourceArchitecture truncates it to 1 and so
    // calls this function instead of taking its own Lumen branch.
    if (valueOr0 (v.synthesisCore) >= lumenCoreThreshold)
        return !isOn (v.lumenModal);
    return isOn (v.partialStructure) && !overtonePartialDesignActive (v);
}

bool sourcePlaysWaveCircuit (const SourceSelectorValues& v, SourceBankFacts bank) noexcept
{
    if (resolveSourceEngine (v) != 0)
        return false;

    const int kind = truncated (v.synthesisCore);
    // Decided before the bank is looked at: a Lumen source needs neither the switch nor a bank.
    if (kind == lumenKind)
        return !isOn (v.lumenSample);
    if (kind != 0)
        return false;
    return isOn (v.waveCircuit) && bank.present && !bank.hasSampleData;
}

bool sourcePlaysZoneInstrument (const SourceSelectorValues& v, SourceBankFacts bank) noexcept
{
    return resolveSourceEngine (v) == 0 && bank.present && bank.hasSampleData && bank.zoneInstrument;
}

int resolveSourceArchitecture (const SourceSelectorValues& v, SourceBankFacts bank) noexcept
{
    namespace a = sourcearchitecture;
    const int engine = resolveSourceEngine (v);
    const int kind = truncated (v.synthesisCore);

    if (engine >= 1 && engine < overtoneEngine)
        return engine + a::engineOffset;

    if (engine == overtoneEngine)
    {
        if (kind == lumenKind)
            return isOn (v.lumenModal) ? a::lumenModal : a::lumenHarmonic;
        return sourcePlaysOvertonePartials (v) ? a::overtonePartials : a::overtone;
    }

    if (kind == vectorTableKind)
        return a::vectorTable;
    if (kind == lumenKind)
        return isOn (v.lumenSample) ? a::lumenSample : a::lumenWavetable;
    // Engine 0 with a core kind outside 0 to 2 also ends here and reads as the wavetable.
    return sourcePlaysWaveCircuit (v, bank) ? a::waveCircuit : a::wavetable;
}

int resolveSourceLumenVariant (const SourceSelectorValues& v, SourceBankFacts bank) noexcept
{
    const int architecture = resolveSourceArchitecture (v, bank);
    // Tested before the zone instrument because both can hold at once, and the Lumen sample must
    // win.
    if (architecture == sourcearchitecture::lumenSample)
        return lumenVariantIndex (architecture);
    if (sourcePlaysZoneInstrument (v, bank))
        return -1;
    return lumenVariantIndex (architecture);
}

const char* sourceArchitectureName (const SourceSelectorValues& v, SourceBankFacts bank) noexcept
{
    const int architecture = resolveSourceArchitecture (v, bank);
    if (architecture == sourcearchitecture::lumenSample)
        return sourceArchitectureDisplayName (architecture);
    if (sourcePlaysZoneInstrument (v, bank))
        return "Instruments";
    if (const char* own = sourceArchitectureDisplayName (architecture))
        return own;
    return getSourceEngineName (resolveSourceEngine (v));
}

} // namespace velmor
