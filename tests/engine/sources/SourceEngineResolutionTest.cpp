/*
 * Feeds selector values and bank facts to the resolver functions and compares engine,
 * architecture, name and Lumen variant with a table of expected results. Each row is a complete
 * input, so a single test body serves the whole table and shows that the separate resolvers agree
 * on the same source. The engine follows from the selectors alone; the bank comes in only for the
 * architecture, the name and the variant. Further tests cover the checks that need a bank, the
 * engine names inside and outside the id range, and the variant lookup.
 */
#include "engine/sources/SourceEngineResolution.h"
#include "engine/sources/SourceEngineDescriptors.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace
{

using velmor::SourceBankFacts;
using velmor::SourceSelectorValues;

// The flags are given by position, so reordering the struct's fields would still compile but
// change what these four banks mean. The first is false only for the missing bank, and the third
// alone separates a zone instrument from sampled audio.
constexpr SourceBankFacts plainTable{ true, false, false };
constexpr SourceBankFacts zoneInstrument{ true, true, true };
constexpr SourceBankFacts sampledAudio{ true, true, false };
constexpr SourceBankFacts noBank{ false, false, false };

/** A layout's full set of selectors at their defaults (every id present, at 0). */
SourceSelectorValues allPresent()
{
    // Zero is a present selector that is switched off, which is a different input from a
    // default-constructed set; the table tests both.
    SourceSelectorValues v;
    v.overtone = v.architecture = v.engineV3 = v.engineV2 = v.engine = 0.0f;
    v.synthesisCore = v.lumenModal = v.lumenSample = v.waveCircuit = v.partialStructure = 0.0f;
    v.overtoneDesignBank = 0.0f;
    return v;
}

struct SelectorCase
{
    const char* label;
    SourceSelectorValues values;
    SourceBankFacts bank;
    int engine;
    // For a plain engine this is the engine id plus 1, so engine 7 is architecture 8. Special
    // forms use ids from 1001 up and leave the engine id as it was.
    int architecture;
    const char* name;
    // -1 means the source is not a Lumen variant; 0 is a real variant, so a test for zero or
    // non-zero would be wrong.
    int variant;
};

// Edits a copy of the all-zero set, so each row names only the selectors that matter to it and the
// rest stay present but off.
template <typename Edit>
SourceSelectorValues with (Edit edit)
{
    auto v = allPresent();
    edit (v);
    return v;
}

// The first rows show how an architecture value is read: 0.7 already counts as on and gives engine
// 7, while 9 is beyond the range and stops at engine 12.
const SelectorCase selectorCases[]{
    { "defaults", allPresent(), plainTable, 0, 1, "Wavetable", -1 },
    { "architecture 0.7", with ([] (auto& v) { v.architecture = 0.7f; }), plainTable, 7, 8, "Reed", -1 },
    { "architecture 9", with ([] (auto& v) { v.architecture = 9.0f; }), plainTable, 12, 13, "Lumen / DCO", 0 },
    { "architecture 0.4 is off",
      with (
          [] (auto& v)
          {
              // 0.4 counts as off, so the choice falls through to Engine, whose 2 is used directly
              // as the engine id.
              v.architecture = 0.4f;
              v.engine = 2.0f;
          }),
      plainTable,
      2,
      3,
      "Hard Digital",
      -1 },
    { "Overtone over every other selector",
      with (
          [] (auto& v)
          {
              // The other selectors hold values that would each pick a different engine, so a 13
              // here can only come from Overtone.
              v.overtone = 1.0f;
              v.architecture = 3.0f;
              v.engineV3 = 1.0f;
              v.engineV2 = 4.0f;
          }),
      plainTable,
      13,
      14,
      "Overtone",
      -1 },
    { "EngineV3 over EngineV2",
      with (
          [] (auto& v)
          {
              v.engineV3 = 1.0f;
              v.engineV2 = 2.0f;
          }),
      plainTable,
      6,
      7,
      "Poly Circuit",
      -1 },
    { "EngineV2 6 is Voltage",
      with (
          [] (auto& v)
          {
              // EngineV2 counts from 1 because its 0 means off: 6 gives engine 5. Engine is set to
              // 1 to show that it is not consulted.
              v.engineV2 = 6.0f;
              v.engine = 1.0f;
          }),
      plainTable,
      5,
      6,
      "Voltage",
      -1 },
    { "EngineV2 above its range", with ([] (auto& v) { v.engineV2 = 40.0f; }), plainTable, 5, 6, "Voltage", -1 },
    { "EngineV2 0 falls through to Engine",
      with ([] (auto& v) { v.engine = 3.0f; }),
      plainTable,
      3,
      4,
      "Electric",
      -1 },
    { "Engine 7 is the FM operators", SourceSelectorValues{ .engine = 7.0f }, plainTable, 4, 5, "FM Operators", -1 },
    { "Engine negative", SourceSelectorValues{ .engine = -3.0f }, plainTable, 0, 1, "Wavetable", -1 },
    { "nothing present", SourceSelectorValues{}, plainTable, 0, 1, "Wavetable", -1 },
    { "Engine not a number",
      SourceSelectorValues{ .engine = std::numeric_limits<float>::quiet_NaN() },
      plainTable,
      0,
      1,
      "Wavetable",
      -1 },
    { "vector table", with ([] (auto& v) { v.synthesisCore = 1.0f; }), plainTable, 0, 1001, "Vector Table", -1 },
    { "Lumen wavetable", with ([] (auto& v) { v.synthesisCore = 2.0f; }), plainTable, 0, 1002, "Lumen / Wavetable", 1 },
    { "Lumen sample",
      with (
          [] (auto& v)
          {
              v.synthesisCore = 2.0f;
              v.lumenSample = 1.0f;
          }),
      plainTable,
      0,
      1007,
      "Lumen / Sample",
      4 },
    { "Lumen sample on a zone instrument",
      with (
          [] (auto& v)
          {
              // The zone instrument would be named \"Instruments\" by itself; the Lumen sample
              // choice goes ahead of it.
              v.synthesisCore = 2.0f;
              v.lumenSample = 1.0f;
          }),
      zoneInstrument,
      0,
      1007,
      "Lumen / Sample",
      4 },
    { "zone instrument", allPresent(), zoneInstrument, 0, 1, "Instruments", -1 },
    { "sampled audio is no instrument", allPresent(), sampledAudio, 0, 1, "Wavetable", -1 },
    { "Wave Circuit", with ([] (auto& v) { v.waveCircuit = 1.0f; }), plainTable, 0, 1005, "Wave Circuit", -1 },
    { "Wave Circuit on sampled audio",
      with ([] (auto& v) { v.waveCircuit = 1.0f; }),
      sampledAudio,
      0,
      1,
      "Wavetable",
      -1 },
    { "Wave Circuit without a bank", with ([] (auto& v) { v.waveCircuit = 1.0f; }), noBank, 0, 1, "Wavetable", -1 },
    { "Lumen modal",
      with (
          [] (auto& v)
          {
              // The engine stays 13 from Overtone, while the Lumen core and the modal switch
              // change the architecture to 1006. Without the modal switch the same pair gives
              // 1003, as the next row shows.
              v.overtone = 1.0f;
              v.synthesisCore = 2.0f;
              v.lumenModal = 1.0f;
          }),
      plainTable,
      13,
      1006,
      "Lumen / Modal",
      3 },
    { "Lumen harmonic",
      with (
          [] (auto& v)
          {
              v.overtone = 1.0f;
              v.synthesisCore = 2.0f;
          }),
      plainTable,
      13,
      1003,
      "Lumen / Harmonic",
      2 },
    { "Overtone partials",
      with (
          [] (auto& v)
          {
              v.overtone = 1.0f;
              v.partialStructure = 1.0f;
          }),
      plainTable,
      13,
      1004,
      "Overtone Partials",
      -1 },
    { "Overtone partial design",
      with (
          [] (auto& v)
          {
              // The design bank cancels the partial structure: the row above gives 1004, and this
              // one goes back to Overtone's own 13 + 1 = 14.
              v.overtone = 1.0f;
              v.partialStructure = 1.0f;
              v.overtoneDesignBank = 1.0f;
          }),
      plainTable,
      13,
      14,
      "Overtone",
      -1 },
    { "Hard Digital with Lumen kind",
      with (
          [] (auto& v)
          {
              // EngineV2 3 gives engine 2, and there the Lumen core has no effect; in this table
              // it acts only on engines 0 and 13.
              v.engineV2 = 3.0f;
              v.synthesisCore = 2.0f;
          }),
      plainTable,
      2,
      3,
      "Hard Digital",
      -1 },
};

class SourceSelectors : public testing::TestWithParam<SelectorCase>
{
};

TEST_P (SourceSelectors, ResolveEngineArchitectureNameAndVariant)
{
    const auto& c = GetParam();
    // The label is printed on failure because this suite is instantiated without a name function,
    // so GoogleTest shows just an index for each row.
    EXPECT_EQ (velmor::resolveSourceEngine (c.values), c.engine) << c.label;
    EXPECT_EQ (velmor::resolveSourceArchitecture (c.values, c.bank), c.architecture) << c.label;
    // Wrapped in a string_view so that the characters are compared; two plain char pointers would
    // be compared by address.
    EXPECT_EQ (std::string_view (velmor::sourceArchitectureName (c.values, c.bank)), c.name) << c.label;
    EXPECT_EQ (velmor::resolveSourceLumenVariant (c.values, c.bank), c.variant) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Combinations, SourceSelectors, testing::ValuesIn (selectorCases));

TEST (SourceSelectors, InstrumentAndWaveCircuitNeedABank)
{
    const auto circuit = with ([] (auto& v) { v.waveCircuit = 1.0f; });
    EXPECT_TRUE (velmor::sourcePlaysWaveCircuit (circuit, plainTable));
    EXPECT_FALSE (velmor::sourcePlaysWaveCircuit (circuit, noBank));
    EXPECT_TRUE (velmor::sourcePlaysZoneInstrument (allPresent(), zoneInstrument));
    EXPECT_FALSE (velmor::sourcePlaysZoneInstrument (allPresent(), noBank));

    // Only engine 0 plays either.
    const auto vintage = with (
        [] (auto& v)
        {
            v.engine = 1.0f;
            v.waveCircuit = 1.0f;
        });
    // The bank would allow both forms, so the refusal comes from engine 1 alone.
    EXPECT_FALSE (velmor::sourcePlaysWaveCircuit (vintage, plainTable));
    EXPECT_FALSE (velmor::sourcePlaysZoneInstrument (vintage, zoneInstrument));
}

TEST (SourceEngineNames, CoverEveryIdAndClampTheRest)
{
    // Listed in engine id order, with the loop bound of 14 matching the number of names. A new
    // engine needs a name here, a higher bound and a new upper id in the clamp check below.
    constexpr const char* names[]{ "Wavetable", "Vintage",      "Hard Digital", "Electric", "FM Operators",
                                   "Voltage",   "Poly Circuit", "Reed",         "Ember",    "Crosswind",
                                   "Foundry",   "Prism",        "Lumen",        "Overtone" };
    for (int engine = 0; engine < 14; ++engine)
        EXPECT_EQ (std::string_view (velmor::getSourceEngineName (engine)), names[engine]) << engine;
    EXPECT_EQ (std::string_view (velmor::getSourceEngineName (-1)), "Wavetable");
    EXPECT_EQ (std::string_view (velmor::getSourceEngineName (14)), "Overtone");
}

TEST (SourceEngineNames, LumenVariantsOfTheArchitectures)
{
    // The keys are architecture ids, not engine ids: 13 is engine 12, Lumen / DCO, and 14 is
    // Overtone. 1004 shows that an id above 1000 need not be a Lumen variant.
    const std::pair<int, int> cases[]{ { 13, 0 },   { 1002, 1 }, { 1003, 2 }, { 1006, 3 },
                                       { 1007, 4 }, { 1, -1 },   { 14, -1 },  { 1004, -1 } };
    for (const auto& [architecture, variant] : cases)
        EXPECT_EQ (velmor::lumenVariantIndex (architecture), variant) << architecture;
}

} // namespace
