// Engine-set effect slots of types 34 to 40 and the spectrum circuits of LFOs,
// filters and oscillators.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Checks one block of 3971 parameters: 35-row control sets for seven effect types in sixteen
// slots, with short runs of LFO, filter, oscillator and graph rows between and after them. The
// fixture tests find rows by id or by layout position and compare them with fixed tables.
// Position, block order, names, ranges and defaults are tested separately, so a failure shows
// which of them moved. The last test calls the adder on its own context to read the list of filter
// 2 rows kept for cloning.
constexpr const char* kFamilyName = "EngineSetEffect";
// Absolute layout position of the family's first row once every family before it is in place.
constexpr int kFirstPosition = 12767;
// Seven types in sixteen slots make 112 blocks of 35 rows, or 3920; the LFO, filter, oscillator
// and graph rows supply the other 51. The last position is therefore 12767 + 3971 - 1 = 16737,
// which is also the final anchor below.
constexpr int kFamilySize = 3971;
constexpr int kSlotCount = 16;
// One mode, 16 controls, sync, division and 16 details: 1 + 16 + 1 + 1 + 16 = 35.
constexpr int kRowsPerSlotBlock = 35;
// Share of a default's own size that is allowed as error. It matters for large values, where
// neighbouring floats can be further apart than the range's interval.
constexpr float kFloatRoundingRelative = 1.0e-7f;

struct EngineSetEffectFamily
{
    static constexpr const char* name = kFamilyName;
    static constexpr int firstPosition = kFirstPosition;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addEngineSetEffectParameters (context); }
};

class EngineSetEffect : public CatalogueFamilyTest<EngineSetEffectFamily>
{
};

TEST_F (EngineSetEffect, AddsItsRowsAsFloatsAndChoices)
{
    const auto bounds = familyBounds();
    // Fatal, so that the counts below are not compared for a block of the wrong size.
    ASSERT_EQ (bounds.end - bounds.begin, kFamilySize);

    const auto counts = countKindsIn (bounds);
    // Each of the 112 slot blocks has 32 floats and 3 choices, which gives 3584 and 336. The rows
    // outside the blocks add 19 floats and 32 choices.
    EXPECT_EQ (counts.floats, 3603);
    EXPECT_EQ (counts.choices, 368);
    // As many distinct ids as rows means that no id occurs twice within the family.
    EXPECT_EQ (counts.distinctIds, kFamilySize);
}

TEST_F (EngineSetEffect, AnchorsStandAtTheirPositions)
{
    struct Anchor
    {
        int position;
        const char* id;
    };

    // The anchors mark starts and ends of runs. VectorSet and SpectrumSet alternate inside a slot,
    // so a slot takes 70 rows and slot 2 starts at 12767 + 70 = 12837. Each later type goes
    // through the sixteen slots by itself and takes 16 x 35 = 560 rows: VectorSpread runs from
    // 13887 to 14446, and the LFO rows start at 14447.
    constexpr Anchor anchors[]{
        { 12767, "fxSlot1VectorSetMode" },      { 12802, "fxSlot1SpectrumSetMode" },
        { 12837, "fxSlot2VectorSetMode" },      { 13886, "fxSlot16SpectrumSetD16" },
        { 13887, "fxSlot1VectorSpreadMode" },   { 14446, "fxSlot16VectorSpreadD16" },
        { 14447, "lfo1ShapeCircuitV55" },       { 14462, "lfo8ShapeMorphV55" },
        { 14463, "filter1CombP1V56" },          { 14474, "filter2CombP6V56" },
        { 14475, "fxSlot1SpectrumMotionMode" }, { 15035, "fxSlot1SpectrumShaperMode" },
        { 15595, "fxSlot1VectorPhaseMode" },    { 16155, "filter1BiquadP1V57" },
        { 16158, "filter2BiquadP2V57" },        { 16159, "fxSlot1VectorDynamicsMode" },
        { 16718, "fxSlot16VectorDynamicsD16" }, { 16719, "filter1LadderCircuitV58" },
        { 16721, "osc1SpectrumSyncV59" },       { 16725, "audioGraphDEnabledV59" },
        { 16730, "audioGraphDSendOnlyV59" },    { 16731, "osc1SpectrumACV60" },
        { 16735, "audioGraphBalanceLawV61" },   { 16736, "filter1CascadeCircuitV62" },
        { 16737, "filter2CascadeCircuitV62" },
    };

    for (const auto& anchor : anchors)
    {
        auto* parameter = atPosition (anchor.position);
        ASSERT_NE (parameter, nullptr) << anchor.id;
        EXPECT_EQ (parameter->getParameterID(), juce::String (anchor.id)) << "position " << anchor.position;
    }
}

TEST_F (EngineSetEffect, EachSlotBlockRunsModeControlsSyncDivisionDetails)
{
    struct TypeCase
    {
        // Part of the parameter ids, while displayName is part of the visible names. The two are
        // kept apart because they differ in wording: VectorSet appears as Vector Effects.
        const char* key;
        const char* displayName;
        int modeCount;
        const char* firstMode;
        const char* lastMode;
    };

    constexpr TypeCase types[]{
        { "VectorSet", "Vector Effects", 7, "Saturation", "Three-Band Transfer" },
        { "SpectrumSet", "Spectrum Effects", 9, "Characteristic Drive", "Bucket Chorus" },
        { "VectorSpread", "Vector Stereo", 2, "Stereo Spread", "Output Stage" },
        { "SpectrumMotion", "Spectrum Motion", 2, "Phase Chorus", "Inverse Chorus" },
        { "SpectrumShaper", "Spectrum Shaper", 8, "Exponential", "Phase Fold" },
        { "VectorPhase", "Vector Phase", 2, "Feedback Phase", "Inverse Phase" },
        { "VectorDynamics", "Vector Dynamics", 2, "Power Detector", "Level Detector" },
    };

    for (const auto& type : types)
    {
        for (int slot = 1; slot <= kSlotCount; ++slot)
        {
            const auto idStart = "fxSlot" + juce::String (slot) + type.key;
            const auto nameStart = "FX Slot " + juce::String (slot) + " " + type.displayName + " ";
            // Added to the messages because the checks run for 112 combinations of type and slot,
            // and a bare mismatch would not show which one failed.
            const auto label = idStart.toStdString();

            auto* mode = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Mode"));
            ASSERT_NE (mode, nullptr) << label;
            EXPECT_EQ (mode->getName (1024), nameStart + "Mode") << label;
            ASSERT_EQ (mode->choices.size(), type.modeCount) << label;
            EXPECT_EQ (mode->choices[0], juce::String (type.firstMode)) << label;
            EXPECT_EQ (mode->choices[type.modeCount - 1], juce::String (type.lastMode)) << label;
            // The default is compared in the parameter's own units, which for a choice is the list
            // index. It arrives as a float and is rounded before the comparison.
            EXPECT_EQ (juce::roundToInt (defaultOf (*mode)), 0) << label;

            // The block is contiguous: Mode, P1..P16, Sync, Division, D1..D16.
            const int modeIndex = mode->getParameterIndex();
            // Reads ids by distance from the mode row in the harness. Looking rows up by id would
            // find them wherever they stood, so only this step proves that the block has no gaps
            // and keeps its order.
            auto idAt = [&] (int offset) {
                return dynamic_cast<juce::RangedAudioParameter*> (harness().getParameters()[modeIndex + offset])
                    ->getParameterID();
            };
            EXPECT_EQ (idAt (1), idStart + "P1") << label;
            EXPECT_EQ (idAt (16), idStart + "P16") << label;
            // Sync follows the 16 controls, at 1 + 16 = 17. The details start at 19, behind sync
            // and division, and the last one is at 34.
            EXPECT_EQ (idAt (17), idStart + "Sync") << label;
            EXPECT_EQ (idAt (18), idStart + "Division") << label;
            EXPECT_EQ (idAt (19), idStart + "D1") << label;
            EXPECT_EQ (idAt (kRowsPerSlotBlock - 1), idStart + "D16") << label;

            auto* sync = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Sync"));
            ASSERT_NE (sync, nullptr) << label;
            EXPECT_EQ (sync->getName (1024), nameStart + "Clock") << label;
            EXPECT_EQ (sync->choices, juce::StringArray ("Free", "Host Sync")) << label;
            EXPECT_EQ (juce::roundToInt (defaultOf (*sync)), 0) << label;

            auto* division = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Division"));
            ASSERT_NE (division, nullptr) << label;
            EXPECT_EQ (division->getName (1024), nameStart + "Division") << label;
            ASSERT_EQ (division->choices.size(), 13) << label;
            EXPECT_EQ (division->choices[12], juce::String ("1/4")) << label;
            // Looks up the default's text and not its index, so the check still holds its meaning
            // if the list of divisions is rearranged.
            EXPECT_EQ (division->choices[juce::roundToInt (defaultOf (*division))], juce::String ("1/16")) << label;
        }
    }
}

TEST_F (EngineSetEffect, ControlRowsTakeLabelsAndDefaultsFromTheCatalogue)
{
    struct FloatRow
    {
        const char* id;
        const char* name;
        float defaultValue;
    };

    constexpr FloatRow rows[]{
        { "fxSlot1VectorSetP1", "FX Slot 1 Vector Effects CONTROL 1", 0.3f },
        { "fxSlot1VectorSetP2", "FX Slot 1 Vector Effects CONTROL 2", 0.0f },
        { "fxSlot1SpectrumSetP1", "FX Slot 1 Spectrum Effects CONTROL 1", 0.33333334f },
        { "fxSlot1SpectrumSetP2", "FX Slot 1 Spectrum Effects CONTROL 2", 0.375f },
        { "fxSlot1SpectrumSetP3", "FX Slot 1 Spectrum Effects CONTROL 3", 1.0f },
        { "fxSlot1SpectrumSetP4", "FX Slot 1 Spectrum Effects CONTROL 4", 0.5f },
        { "fxSlot9SpectrumSetP5", "FX Slot 9 Spectrum Effects CONTROL 5", 0.0f },
        { "fxSlot16VectorSpreadP1", "FX Slot 16 Vector Stereo CONTROL 1", 0.3f },
        { "fxSlot3VectorPhaseP12", "FX Slot 3 Vector Phase CONTROL 12", 0.0f },
        { "fxSlot3VectorPhaseD12", "FX Slot 3 Vector Phase Detail 12", 0.0f },
        { "fxSlot7SpectrumShaperP16", "FX Slot 7 Spectrum Shaper CONTROL 16", 0.0f },
        { "fxSlot16VectorDynamicsD16", "FX Slot 16 Vector Dynamics Detail 16", 0.0f },
        { "fxSlot2SpectrumMotionD1", "FX Slot 2 Spectrum Motion Detail 1", 0.0f },
    };

    // Serves both as the expected interval and as the tolerance for defaults. A default such as
    // 0.33333334 is not a multiple of the step; snapped to 0.333333 it is off by about 0.0000003,
    // which is within one step.
    constexpr float controlStep = 0.000001f;

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_FLOAT_EQ (range.start, 0.0f) << row.id;
        EXPECT_FLOAT_EQ (range.end, 1.0f) << row.id;
        EXPECT_FLOAT_EQ (range.interval, controlStep) << row.id;
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << row.id;
        EXPECT_NEAR (defaultOf (*parameter), row.defaultValue, controlStep) << row.id;
    }
}

TEST_F (EngineSetEffect, CircuitFloatRowsKeepTheirRangesAndDefaults)
{
    struct FloatRow
    {
        const char* id;
        const char* name;
        float minimum, maximum, interval, skew, defaultValue;
    };

    constexpr FloatRow rows[]{
        { "lfo5ShapeMorphV55", "LFO 5 Shape Morph", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f },
        { "filter1CombP3V56", "Filter 1 Comb Pitch", 20.0f, 2000.0f, 0.0001f, 0.35f, 129.0f },
        { "filter2CombP4V56", "Filter 2 Comb Feedback", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f },
        { "filter1CombP5V56", "Filter 1 Comb Damping", 10.0f, 22000.0f, 0.0001f, 0.3f, 8000.0f },
        { "filter2CombP6V56", "Filter 2 Comb Dispersion", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f },
        { "audioGraphDBalanceV59", "OSC D Graph Filter Balance", -100.0f, 100.0f, 0.01f, 1.0f, -100.0f },
        { "audioGraphDSend2V59", "OSC D Graph Bus 2 Send", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_FLOAT_EQ (range.start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (range.skew, row.skew) << row.id;
        // A symmetric skew would bend the range around its centre, so the same skew factor would
        // give other values. The flag is checked separately for that reason.
        EXPECT_FALSE (range.symmetricSkew) << row.id;
        // Skewed ranges give the default back to within a float rounding of its value.
        const float tolerance = std::max (row.interval, std::abs (row.defaultValue) * kFloatRoundingRelative);
        // The tolerance is the larger of the interval and the rounding share. For the damping
        // default of 8000 the share wins, 8000 x 0.0000001 = 0.0008 against an interval of 0.0001;
        // for the pitch default of 129 the interval wins.
        EXPECT_NEAR (defaultOf (*parameter), row.defaultValue, tolerance) << row.id;
    }
}

TEST_F (EngineSetEffect, CircuitChoiceRowsKeepTheirListsAndDefaults)
{
    struct ChoiceRow
    {
        const char* id;
        const char* name;
        int count;
        // Index and text are both listed, so a reordered list fails on the text even when the
        // default index is unchanged. This matters for the slope row, whose default is the third
        // of four entries.
        int defaultIndex;
        const char* defaultText;
        const char* lastText;
    };

    constexpr ChoiceRow rows[]{
        { "lfo1ShapeCircuitV55", "LFO 1 Shape Circuit", 2, 0, "Saved shape", "Spectrum morph" },
        { "filter2CombP1V56", "Filter 2 Comb Circuit", 2, 0, "Saved comb", "Spectrum comb" },
        { "filter1CombP2V56", "Filter 1 Comb Mode", 5, 0, "Feedback", "High 6" },
        { "filter1BiquadP1V57", "Filter 1 Spectrum Circuit", 2, 0, "Saved filter", "Spectrum filter" },
        { "filter2BiquadP2V57", "Filter 2 Spectrum Slope", 4, 2, "24 dB", "36 dB" },
        { "filter2LadderCircuitV58", "Filter 2 Ladder Circuit", 2, 0, "Saved ladder", "Spectrum LP 24" },
        { "osc3SpectrumSyncV59", "OSC 3 Spectrum Phase Reset", 2, 0, "Note", "Modulator" },
        { "audioGraphDEnabledV59", "OSC D Independent Graph Route", 2, 0, "Saved route", "Independent route" },
        { "audioGraphDDestinationV59", "OSC D Graph Destination", 5, 0, "Main", "Bus 2" },
        { "audioGraphDSendOnlyV59", "OSC D Graph Main Route", 2, 0, "Main and sends", "Sends only" },
        { "osc4SpectrumACV60", "OSC 4 Spectrum DC Removal", 2, 0, "Saved coupling", "AC 2 Hz" },
        { "audioGraphBalanceLawV61", "Source Filter Balance Curve", 2, 0, "Linear", "Curved" },
        { "filter2CascadeCircuitV62", "Filter 2 Tapped Cascade", 2, 0, "Off", "Tapped Cascade" },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        // Fatal, since the entries read below are indexed by the expected default and count.
        ASSERT_EQ (parameter->choices.size(), row.count) << row.id;
        EXPECT_EQ (juce::roundToInt (defaultOf (*parameter)), row.defaultIndex) << row.id;
        EXPECT_EQ (parameter->choices[row.defaultIndex], juce::String (row.defaultText)) << row.id;
        EXPECT_EQ (parameter->choices[row.count - 1], juce::String (row.lastText)) << row.id;
    }
}

TEST_F (EngineSetEffect, UnitLoopsStopWhereTheirFamiliesEnd)
{
    // The last unit of each loop has to exist, and the ids in the next list lie one step past an
    // end: LFO 9, oscillator 5, slot 17, control 17 and detail 17. Together they catch a loop that
    // stops early or runs too far.
    for (const char* id : { "lfo8ShapeCircuitV55", "osc4SpectrumSyncV59", "osc4SpectrumACV60", "filter2CombP6V56" })
        EXPECT_NE (find (id), nullptr) << id;

    // Filters 3 and 4 get these rows from the filter clone step, not from this family.
    for (const char* id : { "lfo9ShapeCircuitV55",
                            "osc5SpectrumACV60",
                            "fxSlot17VectorSetMode",
                            "fxSlot1VectorSetP17",
                            "fxSlot1VectorSetD17" })
        EXPECT_EQ (find (id), nullptr) << id;

    const auto bounds = familyBounds();
    // Restricted to the family's own rows, so filter 3 and 4 rows elsewhere in the harness do not
    // make it fail.
    for (int i = bounds.begin; i < bounds.end; ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (harness().getParameters()[i])->getParameterID();
        EXPECT_FALSE (id.startsWith ("filter3") || id.startsWith ("filter4")) << id;
    }
}

TEST_F (EngineSetEffect, RecordsTheFilterTwoRowsForCloning)
{
    velmor::AdderContext context;
    velmor::catalogue::addEngineSetEffectParameters (context);

    // Ids are collected in recording order, and the comparison below depends on that order.
    juce::StringArray recorded;
    for (auto* parameter : context.append.filterTwoParameters)
        recorded.add (parameter->getParameterID());

    // Follows the order in which the family adds the rows: comb, biquad, ladder, cascade. These
    // groups are far apart in the layout, with effect blocks between some of them, but the record
    // holds just the ten filter 2 rows one after another.
    const juce::StringArray expected{ "filter2CombP1V56",        "filter2CombP2V56",   "filter2CombP3V56",
                                      "filter2CombP4V56",        "filter2CombP5V56",   "filter2CombP6V56",
                                      "filter2BiquadP1V57",      "filter2BiquadP2V57", "filter2LadderCircuitV58",
                                      "filter2CascadeCircuitV62" };
    EXPECT_EQ (recorded, expected);
}

} // namespace
