#pragma once

#include <optional>

namespace velmor
{

/** The per-source parameters that decide which engine and architecture a
    source plays, as plain values: empty where the parameter does not exist.
    The processor reads them from its parameter tree (SourceEngineQueries). */
struct SourceSelectorValues
{
    std::optional<float> overtone;           ///< "OvertoneV17"
    std::optional<float> architecture;       ///< "ArchitectureV4"
    std::optional<float> engineV3;           ///< "EngineV3"
    std::optional<float> engineV2;           ///< "EngineV2"
    std::optional<float> engine;             ///< "Engine"
    std::optional<float> synthesisCore;      ///< "SynthesisCoreV54": 0 oscillator, 1 vector table, 2 Lumen
    std::optional<float> lumenModal;         ///< "LumenModalV206"
    std::optional<float> lumenSample;        ///< "LumenSampleV208"
    std::optional<float> waveCircuit;        ///< "WaveCircuitV19"
    std::optional<float> partialStructure;   ///< "PartialStructureV19"
    std::optional<float> overtoneDesignBank; ///< "OvertoneDesignBankV94"
};

/** What the source's installed bank says about it. */
struct SourceBankFacts
{
    bool present = false;        ///< a bank is installed
    bool hasSampleData = false;  ///< it plays sample data, not a table
    bool zoneInstrument = false; ///< its sample data is a zone instrument
};

/** The engine 0..13 the selectors give: the newest family that is set wins
    ("OvertoneV17", then "ArchitectureV4", "EngineV3", "EngineV2", "Engine"),
    so a state that lacks a newer selector keeps its older choice. */
int resolveSourceEngine (const SourceSelectorValues& values) noexcept;

/** The architecture id of the source (see sourcearchitecture). */
int resolveSourceArchitecture (const SourceSelectorValues& values, SourceBankFacts bank) noexcept;

/** The Overtone source edits its own partial design (its copy parameters
    stand in for the generic controls). */
bool overtonePartialDesignActive (const SourceSelectorValues& values) noexcept;

/** Engine 0 playing a zone instrument from its bank. */
bool sourcePlaysZoneInstrument (const SourceSelectorValues& values, SourceBankFacts bank) noexcept;

/** The Overtone engine plays its partial bank (a Lumen source unless modal,
    else the partial structure outside the partial design). */
bool sourcePlaysOvertonePartials (const SourceSelectorValues& values) noexcept;

/** Engine 0 runs the Wave Circuit: a Lumen source without its sample, or an
    oscillator with the switch on and a bank without sample data. */
bool sourcePlaysWaveCircuit (const SourceSelectorValues& values, SourceBankFacts bank) noexcept;

/** The Lumen variant -1..4 of the source: 4 for the Lumen sample even on a
    zone instrument, -1 for any other instrument. */
int resolveSourceLumenVariant (const SourceSelectorValues& values, SourceBankFacts bank) noexcept;

/** The display name of the source's architecture: "Lumen / Sample" first,
    "Instruments" for a zone instrument, the architecture's own name, else
    the engine's name. Constant text. */
const char* sourceArchitectureName (const SourceSelectorValues& values, SourceBankFacts bank) noexcept;

} // namespace velmor
