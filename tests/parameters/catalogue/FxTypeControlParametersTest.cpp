// The FX type controls of slots 1 to 8 and the copies of every recorded slot-1
// parameter for slots 9 to 16: counts, anchors, the rows with traps (cut mode
// and control lists, clock and division on every type, switches as floats) and
// the fidelity of each copy to its source.

#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Expected index of this family's first row in the whole parameter list. The absolute positions
// checked further down follow from it, such as 2129 + 1320 = 3449 for the first copied row.
constexpr int familyBegin = 2129;     // directly behind the branded effect controls
constexpr int typeControlRows = 1320; // 165 rows x slots 1 to 8
constexpr int copiedSlots = 8;        // slots 9 to 16
// With 243 recorded rows per slot the family holds 1320 + 8 x 243 = 3264 parameters, and its last
// index is 2129 + 3264 - 1 = 5392. A change in the number of slot-1 rows moves all three figures
// together.
constexpr size_t completeSlotOneRecord = 243;

/** The slot-1 parameters recorded when the copies are made: the families up to
    and including this one, run on their own context. The copies themselves are
    never recorded, so the record after this family is the one that was copied. */
size_t recordedSlotOneParameters()
{
    // A fresh context keeps this count independent of the layout the fixture works on. The size is
    // read after the last call, so the slot-1 rows that this family adds itself are counted along
    // with the earlier ones.
    velmor::AdderContext context;
    velmor::catalogue::addFirstGenerationParameters (context);
    velmor::catalogue::addModulatorAndSlotExtensionParameters (context);
    velmor::catalogue::addFxTargetAndBrandedEffectParameters (context);
    velmor::catalogue::addFxTypeControlParameters (context);
    return context.slotOneParameters.size();
}

struct FxTypeControlParametersFamily
{
    static constexpr const char* name = "FxTypeControl";
    static constexpr int firstPosition = familyBegin;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addFxTypeControlParameters (context); }
};

class FxTypeControlParameters : public CatalogueFamilyTest<FxTypeControlParametersFamily>
{
protected:
    // gtest calls this static by name, and it hides the base version, so the base setup has to be
    // called explicitly. The record is counted once here and then shared by the tests of the
    // suite.
    static void SetUpTestSuite()
    {
        CatalogueFamilyTest::SetUpTestSuite();
        recorded = recordedSlotOneParameters();
    }

    // The bounds are half-open: offsets run from 0 to size() - 1, and at (size() - 1) is the
    // family's last row.
    static int size() { return bounds.end - bounds.begin; }

    /** True when the earlier catalogue families hold their slot 1 rows. */
    static bool earlierFamiliesComplete() { return bounds.begin == familyBegin; }

    // Stays 0 until the suite setup has run. It is also the stride between two copied slots, so
    // the offsets of the copies depend on it.
    static inline size_t recorded = 0;
};

TEST_F (FxTypeControlParameters, CopiesEveryRecordedSlotOneParameterForEightSlots)
{
    // With an empty record the size check below would reduce to 1320 == 1320 and pass without a
    // single copy, so zero is ruled out first.
    ASSERT_GT (recorded, 0u);
    ASSERT_EQ (size(), typeControlRows + copiedSlots * static_cast<int> (recorded));

    int copies = 0;
    for (int offset = typeControlRows; offset < size(); ++offset)
    {
        const auto id = at (offset).getParameterID();
        // getIntValue reads the leading digits and stops at the first other character:
        // "fxSlot12EchoP7" becomes "12EchoP7" and then 12. An id without "fxSlot" gives an empty
        // string, hence 0, and fails the range check.
        const int slot = id.fromFirstOccurrenceOf ("fxSlot", false, false).getIntValue();
        EXPECT_TRUE (slot >= 9 && slot <= 16) << id;
        copies += (slot >= 9 && slot <= 16) ? 1 : 0;
    }
    // The size is already asserted, so a lower count here means that a row behind the type
    // controls belongs to a slot outside 9 to 16, not that rows are absent.
    EXPECT_EQ (copies, copiedSlots * static_cast<int> (recorded));

    if (earlierFamiliesComplete())
    {
        EXPECT_EQ (recorded, completeSlotOneRecord);
        EXPECT_EQ (size(), 3264);
    }
}

TEST_F (FxTypeControlParameters, AnchorsStandAtTheirPositions)
{
    // Rows are grouped by slot, 165 to each: offset 164 closes slot 1, offset 165 opens slot 2 and
    // offset 1319 closes slot 8.
    EXPECT_EQ (at (0).getParameterID(), "fxSlot1SpaceMode");
    EXPECT_EQ (at (164).getParameterID(), "fxSlot1LimitV2Division");
    EXPECT_EQ (at (165).getParameterID(), "fxSlot2SpaceMode");
    EXPECT_EQ (at (typeControlRows - 1).getParameterID(), "fxSlot8LimitV2Division");
    // Just the slot prefix is checked, because which parameter was recorded first depends on the
    // earlier families. The exact id, fxSlot9Type, is checked below once those are complete.
    EXPECT_TRUE (at (typeControlRows).getParameterID().startsWith ("fxSlot9"));
    // Copies keep the order of the record. This family's slot-1 rows are recorded last, so the
    // final row of slot 16 is the copy of fxSlot1LimitV2Division.
    EXPECT_EQ (at (size() - 1).getParameterID(), "fxSlot16LimitV2Division");
    EXPECT_EQ (at (size() - 1).getName (128), "FX Slot 16 Lookahead Limiter Division");

    if (earlierFamiliesComplete())
    {
        const auto& parameters = harness().getParameters();
        EXPECT_EQ (parameters.indexOf (find ("fxSlot1SpaceMode")), 2129);
        EXPECT_EQ (parameters.indexOf (find ("fxSlot9Type")), 3449);
        EXPECT_EQ (parameters.indexOf (find ("fxSlot16LimitV2Division")), 5392);
        EXPECT_EQ (find ("fxSlot9Type")->getName (128), "FX Slot 9 Type");
    }
}

TEST_F (FxTypeControlParameters, ModeListsAndControlListsAreCutWhereTheGenerationHadFewer)
{
    auto* echoMode = dynamic_cast<juce::AudioParameterChoice*> (find ("fxSlot1EchoMode"));
    ASSERT_NE (echoMode, nullptr);
    // The length is part of the contract: a choice maps index i to i / (count - 1), so index 6 is
    // 6/7 in a list of eight but 6/9 in a list of ten. Extra entries would change what a stored
    // normalised value selects.
    ASSERT_EQ (echoMode->choices.size(), 8);
    EXPECT_EQ (echoMode->choices[7], "Filter Pong");
    EXPECT_FALSE (echoMode->choices.contains ("Clean Echo"));
    EXPECT_FALSE (echoMode->choices.contains ("Diffuse Taps"));

    auto* spaceMode = dynamic_cast<juce::AudioParameterChoice*> (find ("fxSlot5SpaceMode"));
    ASSERT_NE (spaceMode, nullptr);
    EXPECT_EQ (spaceMode->choices.size(), 12);
    EXPECT_EQ (spaceMode->choices[11], "Distorted");

    // Later families add the Space Reverb's controls 10 to 16, so look only here.
    std::set<juce::String> ids;
    for (int offset = 0; offset < size(); ++offset)
        ids.insert (at (offset).getParameterID());

    // These are the first and last slots of both halves: 1 and 8 come from the type control rows,
    // 9 and 16 from the copies. A control 10 that slipped into slot 1 would therefore show up in
    // the copies too.
    for (int slot : { 1, 8, 9, 16 })
    {
        EXPECT_EQ (ids.count ("fxSlot" + juce::String (slot) + "SpaceP9"), 1u) << slot;
        for (int control = 10; control <= 16; ++control)
            EXPECT_EQ (ids.count ("fxSlot" + juce::String (slot) + "SpaceP" + juce::String (control)), 0u)
                << slot << " P" << control;
    }

    // The last control of the type with 16 controls, and no P8 for a type with 7.
    EXPECT_NE (find ("fxSlot3ParamEQP16"), nullptr);
    EXPECT_EQ (find ("fxSlot3FuzzP8"), nullptr);
    EXPECT_EQ (find ("fxSlot3LimitV2P4"), nullptr);
}

// One expected float row in plain units, not normalised ones. Skew has no column because the test
// expects 1, a linear range, for each case.
struct TypeRowCase
{
    const char* id;
    const char* name;
    float start;
    float end;
    float step;
    float defaultValue;
};

TEST_F (FxTypeControlParameters, ControlRowsTakeTheCatalogueValues)
{
    // Some rows appear for a low slot and again for a copied one, such as EchoP7 in slots 1 and 12
    // or LimitV2P2 in slots 8 and 16, so both halves are held to the same literal values.
    const TypeRowCase cases[] = {
        { "fxSlot1SpaceP1", "FX Slot 1 Space Reverb DECAY", 0.1f, 30.0f, 0.001f, 3.0f },
        { "fxSlot2SpaceP7", "FX Slot 2 Space Reverb FREEZE", 0.0f, 1.0f, 1.0f, 0.0f },
        { "fxSlot1EchoP7", "FX Slot 1 Character Delay TAPS", 2.0f, 8.0f, 1.0f, 4.0f },
        { "fxSlot12EchoP7", "FX Slot 12 Character Delay TAPS", 2.0f, 8.0f, 1.0f, 4.0f },
        { "fxSlot4PitchP1", "FX Slot 4 Pitch / Harmony SHIFT / STEPS", -24.0f, 24.0f, 0.01f, 7.0f },
        { "fxSlot6MotionP7", "FX Slot 6 Motion / Ring DRIVE / SHIFT", 0.0f, 100.0f, 0.001f, 50.0f },
        { "fxSlot3LoFiP2", "FX Slot 3 Lo-Fi SAMPLE RATE", 1000.0f, 48000.0f, 0.001f, 12000.0f },
        { "fxSlot7BufferP5", "FX Slot 7 Granular / Glitch SPEED", -2.0f, 2.0f, 0.001f, 1.0f },
        { "fxSlot8SpectralP4", "FX Slot 8 Spectral / Formant FORMANT", -12.0f, 12.0f, 0.001f, 4.0f },
        { "fxSlot1EnsembleP6", "FX Slot 1 Chorus / Ensemble VOICES", 2.0f, 6.0f, 1.0f, 4.0f },
        { "fxSlot2CombP3", "FX Slot 2 Flanger Extended DELAY", 0.1f, 10.0f, 0.001f, 2.0f },
        { "fxSlot5ParamEQP13", "FX Slot 5 4-Band Parametric EQ B1 ON", 0.0f, 1.0f, 1.0f, 1.0f },
        { "fxSlot5ParamEQP16", "FX Slot 5 4-Band Parametric EQ B4 ON", 0.0f, 1.0f, 1.0f, 1.0f },
        { "fxSlot1CompV2P7", "FX Slot 1 Compressor Extended DETECTOR HP", 20.0f, 2000.0f, 0.001f, 20.0f },
        { "fxSlot8LimitV2P2", "FX Slot 8 Lookahead Limiter CEILING", -12.0f, 0.0f, 0.001f, -0.3f },
        { "fxSlot16LimitV2P2", "FX Slot 16 Lookahead Limiter CEILING", -12.0f, 0.0f, 0.001f, -0.3f },
    };

    for (const auto& c : cases)
    {
        // Switches and counts must be float parameters as well: FREEZE is a float from 0 to 1 in
        // steps of 1, and TAPS one from 2 to 8. A bool, int or choice parameter makes this cast
        // null and ends the test.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (c.id));
        ASSERT_NE (parameter, nullptr) << c.id << " is a float parameter";
        // The tolerance for the default scales with the span of the range: about 0.047 for SAMPLE
        // RATE (1000 to 48000), but 0.000012 for CEILING (-12 to 0).
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->getName (128), juce::String (c.name));
        EXPECT_FLOAT_EQ (range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.step) << c.id;
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << c.id;
        // Snapping to the interval moves the default by a few float steps only.
        EXPECT_NEAR (snappedDefault (*parameter), c.defaultValue, 1.0e-6f * (c.end - c.start)) << c.id;
    }
}

TEST_F (FxTypeControlParameters, EveryTypeHasAFreeClockAndASixteenthDivision)
{
    for (int slot : { 1, 8, 9, 16 })
        for (int typeId = 14; typeId <= 29; ++typeId)
        {
            // The id is built from the type's catalogue key, so this loop follows the catalogue
            // and needs no list of its own. For type ids 14 to 29 and four slots it checks 64
            // clock and division pairs.
            const auto prefix = "fxSlot" + juce::String (slot) + velmor::getFxTypeInfo (typeId).key;
            auto* clock = dynamic_cast<juce::AudioParameterChoice*> (find (prefix + "Sync"));
            auto* division = dynamic_cast<juce::AudioParameterChoice*> (find (prefix + "Division"));
            ASSERT_NE (clock, nullptr) << prefix;
            ASSERT_NE (division, nullptr) << prefix;

            EXPECT_EQ (clock->choices, juce::StringArray ({ "Free", "Host Sync" })) << prefix;
            EXPECT_EQ (juce::roundToInt (snappedDefault (*clock)), 0) << prefix;
            EXPECT_TRUE (clock->getName (128).endsWith (" Clock")) << prefix;
            ASSERT_EQ (division->choices.size(), 13) << prefix;
            EXPECT_EQ (division->choices[12], "1/4") << prefix;
            // For a choice the plain default is the index, held as a float, hence the rounding.
            // Index 6 must also read "1/16" below, so reordering the list fails even if the index
            // stays.
            EXPECT_EQ (juce::roundToInt (snappedDefault (*division)), 6) << prefix;
            EXPECT_EQ (division->choices[6], "1/16") << prefix;
        }

    // Ids and names use different words: the id takes the key ParamEQ and the ending Sync, the
    // name takes "4-Band Parametric EQ" and Clock.
    EXPECT_EQ (find ("fxSlot1ParamEQSync")->getName (128), "FX Slot 1 4-Band Parametric EQ Clock");
}

TEST_F (FxTypeControlParameters, EachCopyMatchesItsSource)
{
    for (int slot = 9; slot <= 16; ++slot)
    {
        // Copies lie slot by slot, each a full run of the record. With 243 rows, slot 16 begins at
        // 1320 + 7 x 243 = 3021 and ends at 3263, the last offset of the family.
        const int slotBegin = typeControlRows + (slot - 9) * static_cast<int> (recorded);

        for (int k = 0; k < static_cast<int> (recorded); ++k)
        {
            auto& copy = at (slotBegin + k);
            const auto copyId = copy.getParameterID();
            const auto prefix = "fxSlot" + juce::String (slot);
            ASSERT_TRUE (copyId.startsWith (prefix)) << copyId;

            // Swapping the slot prefix leads back to the source: "fxSlot12EchoP7" loses its
            // eight-character prefix and becomes "fxSlot1EchoP7".
            auto* source = find ("fxSlot1" + copyId.substring (prefix.length()));
            ASSERT_NE (source, nullptr) << copyId;
            EXPECT_EQ (copy.getName (128),
                       source->getName (128).replace ("FX Slot 1 ", "FX Slot " + juce::String (slot) + " "));
            EXPECT_EQ (copy.getVersionHint(), 1);

            const auto& copyRange = copy.getNormalisableRange();
            const auto& sourceRange = source->getNormalisableRange();
            // Exact comparison is intended here. A copy should carry the very same floats, so no
            // rounding tolerance applies, unlike the checks against typed literals.
            EXPECT_EQ (copyRange.start, sourceRange.start) << copyId;
            EXPECT_EQ (copyRange.end, sourceRange.end) << copyId;
            EXPECT_EQ (copyRange.interval, sourceRange.interval) << copyId;
            EXPECT_EQ (copyRange.skew, sourceRange.skew) << copyId;
            EXPECT_EQ (snappedDefault (copy), snappedDefault (*source)) << copyId;

            auto* copyChoice = dynamic_cast<juce::AudioParameterChoice*> (&copy);
            auto* sourceChoice = dynamic_cast<juce::AudioParameterChoice*> (source);
            // Both sides must be choices or neither. If neither is, the copy still has to be a
            // float parameter, so a bool or int copy fails in the last branch.
            ASSERT_EQ (copyChoice != nullptr, sourceChoice != nullptr) << copyId;
            if (copyChoice != nullptr)
                EXPECT_EQ (copyChoice->choices, sourceChoice->choices) << copyId;
            else
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&copy), nullptr) << copyId;
        }
    }
}

TEST_F (FxTypeControlParameters, CopiesKeepSkewCentresAndChoiceDefaults)
{
    auto* midQ = find ("fxSlot9EqMidQ");
    ASSERT_NE (midQ, nullptr);
    // The middle of the normalised range gives the skew centre. This checks the conversion itself,
    // beyond the equal range fields compared in the test before.
    EXPECT_NEAR (midQ->getNormalisableRange().convertFrom0to1 (0.5f), 0.9f, 1.0e-5f);
    EXPECT_EQ (midQ->getName (128), "FX Slot 9 EQ Mid Q");

    auto* leftDivision = dynamic_cast<juce::AudioParameterChoice*> (find ("fxSlot14DelaySyncLeftDivision"));
    ASSERT_NE (leftDivision, nullptr);
    // Defaults other than index 0 are used on purpose in this test, since a copy that dropped its
    // default and fell back to the first choice would go unnoticed with index 0.
    EXPECT_EQ (juce::roundToInt (snappedDefault (*leftDivision)), 10);
    EXPECT_EQ (juce::roundToInt (snappedDefault (*find ("fxSlot16QuorrelKeepLow"))), 1);

    // These rows are looked up just when the family starts at its expected index, because an
    // incomplete earlier family may not supply them.
    if (earlierFamiliesComplete())
    {
        auto* distMode = dynamic_cast<juce::AudioParameterChoice*> (find ("fxSlot9DistMode"));
        ASSERT_NE (distMode, nullptr);
        EXPECT_EQ (juce::roundToInt (snappedDefault (*distMode)), 1);

        auto* lowpass = find ("fxSlot9DelayLowpassHz");
        ASSERT_NE (lowpass, nullptr);
        EXPECT_NEAR (lowpass->getNormalisableRange().convertFrom0to1 (0.5f), 5000.0f, 0.05f);
    }
}

TEST_F (FxTypeControlParameters, IdsAreDistinctAndNoCopyIsRecordedAgain)
{
    // insert reports false in its second member when the id is already present, so a duplicate is
    // named at the row that repeats it.
    std::set<juce::String> ids;
    for (int offset = 0; offset < size(); ++offset)
        EXPECT_TRUE (ids.insert (at (offset).getParameterID()).second) << at (offset).getParameterID();

    // Ten to sixteen look like "fxSlot1" followed by a digit: never slot 1 rows.
    for (const char* id : { "fxSlot10TypeV2", "fxSlot16LimitV2Division", "fxSlot9SpaceMode" })
        EXPECT_FALSE (velmor::isFxSlotOneId (id)) << id;
    // The positive case stops a predicate that rejects everything from passing. It shares its
    // ending with fxSlot16LimitV2Division above, so the digit after "fxSlot1" is what decides.
    EXPECT_TRUE (velmor::isFxSlotOneId ("fxSlot1LimitV2Division"));
}

} // namespace
