// Engine-set effect slots of types 47 to 50, filter key center, output peak
// ceiling, route transfer shapes, oscillator sample, spectrum, ratio and grain
// controls, note clip switches, spectral mask, ring and formant circuits and the
// envelope time-modulation law.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* kFamilyName = "TransferShapeAndSpectral";
// Absolute layout position of the family's first row once every family before it is in place.
constexpr int kFirstPosition = 18261;
// Equals the 2170 floats plus the 239 choices counted in the first test, and the span of the
// anchor table: 20669 - 18261 + 1 = 2409. Adding or removing a row changes this constant, one of
// the two kind counts and the anchors after that row together.
constexpr int kFamilySize = 2409;
constexpr int kSlotCount = 16;
// Interval shared by the 0 to 1 slot controls and by many of the percent rows below. Changing it
// moves the expectation for all of them at once, so a row with a different step needs its own
// literal.
constexpr float kControlStep = 0.000001f;

// Traits handed to the fixture template as its type argument. They tie the expected first position
// to the catalogue function that adds the rows, so the tests and the layout speak about the same
// block.
struct TransferShapeAndSpectralFamily
{
    static constexpr const char* name = kFamilyName;
    static constexpr int firstPosition = kFirstPosition;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addTransferShapeAndSpectralParameters (context); }
};

// Empty on purpose: TEST_F needs a class to name the suite after, and the helpers used below, such
// as find, idAfter and expectDefault, are not defined here but come in through the base.
class TransferShapeAndSpectral : public CatalogueFamilyTest<TransferShapeAndSpectralFamily>
{
};

// Checks the block as a whole before the others look at single rows. The size is asserted first,
// because the kind counts and the first and last ids mean little once the bounds are off.
TEST_F (TransferShapeAndSpectral, AddsItsRowsAsFloatsAndChoicesWithDistinctIds)
{
    // The bounds are half open: begin is the first row of the family and end is one past its last,
    // which is why the last id is read at end - 1.
    const auto bounds = familyBounds();
    ASSERT_EQ (bounds.end - bounds.begin, kFamilySize);

    const auto counts = countKindsIn (bounds);
    EXPECT_EQ (counts.floats, 2170);
    // The four slot types give 4 * 16 * 2 = 128 of these through Sync and Division, the Via Invert
    // rows give 64, and the remaining 47 are the output, oscillator, note clip, filter and
    // envelope switches and lists.
    EXPECT_EQ (counts.choices, 239);
    // Distinct ids equal to the row count means no id occurs twice in the family; one duplicate
    // would give 2408.
    EXPECT_EQ (counts.distinctIds, kFamilySize);
    EXPECT_EQ (atIndex (bounds.begin)->getParameterID(), "fxSlot1VectorToneMode");
    EXPECT_EQ (atIndex (bounds.end - 1)->getParameterID(), "env4VectorTimeV98");
}

// Pins absolute positions at the group boundaries, so a row inserted, dropped or moved between two
// anchors shows up as a shift from the next anchor onwards. The first mismatch in the output
// therefore tells which group changed.
TEST_F (TransferShapeAndSpectral, GroupsStartAtTheirPositions)
{
    struct Anchor
    {
        int position;
        const char* id;
    };

    // The gaps follow from rows per item. Vector Tone has 6 rows in each of 16 slots, so 18261 +
    // 96 = 18357 starts the filter rows. A transfer shape has 1 count and 32 * 3 point rows, so
    // 18680 + 97 = 18777 starts shape 2, and 18680 + 16 * 97 = 20232 starts the oscillator
    // playback rows.
    constexpr Anchor anchors[]{
        { 18261, "fxSlot1VectorToneMode" },
        { 18357, "filter1VectorKeyCenterV88" },
        { 18359, "vectorOutputLimitV88" },
        { 18360, "fxSlot1VectorEqualizerMode" },
        { 18535, "fxSlot16VectorEqualizerDivision" },
        { 18536, "fxSlot1VectorToneP4" },
        { 18551, "fxSlot16VectorToneP4" },
        { 18552, "mod1SourceTransferV89" },
        { 18679, "mod64ViaTransferV89" },
        { 18680, "modTransfer1CountV89" },
        { 18777, "modTransfer2CountV89" },
        { 20231, "modTransfer16Curve32V89" },
        { 20232, "osc1VectorPlaybackV90" },
        { 20264, "mod1ViaInvertedV90" },
        { 20328, "osc1VectorScanRateV90" },
        { 20348, "osc1VectorPitchV91" },
        { 20364, "osc1VectorGrainV92" },
        { 20384, "noteClipEnabledV92" },
        { 20386, "osc1VectorSpectralMaskV93" },
        { 20457, "osc4VectorSpectralMaskLevel16V93" },
        { 20458, "osc1VectorSpectralMaskMixV93" },
        { 20462, "filter1VectorRingV94" },
        { 20464, "fxSlot1VectorRingMode" },
        { 20544, "filter1VectorFormantsV95" },
        { 20550, "fxSlot1VectorFormantsMode" },
        { 20662, "osc1VectorGrainKeyTrackV96" },
        { 20666, "ampEnvVectorTimeV98" },
        { 20669, "env4VectorTimeV98" },
    };

    for (const auto& anchor : anchors)
    {
        auto* parameter = atPosition (anchor.position);
        // Stops the test on a null pointer, since the next line dereferences it. The id comparison
        // is an EXPECT instead, so the remaining anchors are still reported after a mismatch.
        ASSERT_NE (parameter, nullptr) << anchor.id;
        EXPECT_EQ (parameter->getParameterID(), juce::String (anchor.id)) << "position " << anchor.position;
    }
}

// What differs between the four slot types; all else about a slot block is the same and is written
// straight into the test that walks this table.
struct SlotTypeCase
{
    const char* key;
    const char* displayName;
    int blockControls; // P rows inside the block
    // Upper end of the mode range. With a start of 0 and a step of 1, a value of 13 allows the
    // fourteen modes 0 to 13.
    float lastMode;
    // Interval of P1 alone; the later controls use kControlStep in all four types. An interval of
    // 0 in a JUCE range means values are not snapped.
    float firstControlStep;
};

constexpr SlotTypeCase kSlotTypes[]{
    // Vector Tone's fourth control is a later family; its first control is continuous.
    { "VectorTone", "Vector Tone", 3, 13.0f, 0.0f },
    { "VectorEqualizer", "Vector Equalizer", 8, 1.0f, kControlStep },
    { "VectorRing", "Vector Ring", 2, 1.0f, kControlStep },
    { "VectorFormants", "Vector Formants", 4, 1.0f, kControlStep },
};

// Walks 4 types by 16 slots and checks the row order by offset from the Mode row, then the range,
// name and default of each row in the block.
TEST_F (TransferShapeAndSpectral, EachSlotBlockRunsFloatModeControlsAndClock)
{
    for (const auto& type : kSlotTypes)
    {
        for (int slot = 1; slot <= kSlotCount; ++slot)
        {
            const auto idStart = "fxSlot" + juce::String (slot) + type.key;
            const auto nameStart = "FX Slot " + juce::String (slot) + " " + type.displayName + " ";
            const auto label = idStart.toStdString();

            // The cast gives null both when the id is missing and when the row is another
            // parameter class, so the assertion after it covers both cases.
            auto* mode = dynamic_cast<juce::AudioParameterFloat*> (find (idStart + "Mode"));
            ASSERT_NE (mode, nullptr) << label << ": the mode is a float";
            // The argument to getName is a maximum length. It is far above the longest name here,
            // so the full text is compared and not a shortened one.
            EXPECT_EQ (mode->getName (1024), nameStart + "Mode") << label;
            EXPECT_FLOAT_EQ (mode->range.start, 0.0f) << label;
            EXPECT_FLOAT_EQ (mode->range.end, type.lastMode) << label;
            EXPECT_FLOAT_EQ (mode->range.interval, 1.0f) << label;
            // Reads the live value, not the stored default. It holds because the tests in this
            // file do not write to the shared layout; a test that did could break this line
            // depending on run order.
            EXPECT_EQ (mode->get(), 0.0f) << label;

            EXPECT_EQ (idAfter (idStart + "Mode", 1), idStart + "P1") << label;
            // The clock rows sit straight after the block's own controls. For Vector Tone, P1 to
            // P3 take offsets 1 to 3, Sync is at 4 and Division at 5; for Vector Equalizer the two
            // are at 9 and 10.
            EXPECT_EQ (idAfter (idStart + "Mode", type.blockControls + 1), idStart + "Sync") << label;
            EXPECT_EQ (idAfter (idStart + "Mode", type.blockControls + 2), idStart + "Division") << label;
            EXPECT_EQ (find (idStart + "D1"), nullptr) << label;

            for (int i = 1; i <= type.blockControls; ++i)
            {
                auto* control = dynamic_cast<juce::AudioParameterFloat*> (find (idStart + "P" + juce::String (i)));
                ASSERT_NE (control, nullptr) << label << " P" << i;
                EXPECT_EQ (control->getName (1024), nameStart + "CONTROL " + juce::String (i)) << label;
                EXPECT_FLOAT_EQ (control->range.start, 0.0f) << label;
                EXPECT_FLOAT_EQ (control->range.end, 1.0f) << label;
                EXPECT_FLOAT_EQ (control->range.interval, i == 1 ? type.firstControlStep : kControlStep) << label;
                // The first control starts at 0.3 and the rest at 0, for all four types alike.
                expectDefault (*control, i == 1 ? 0.3f : 0.0f, label + " P" + std::to_string (i));
            }

            auto* sync = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Sync"));
            ASSERT_NE (sync, nullptr) << label;
            EXPECT_EQ (sync->getName (1024), nameStart + "Clock") << label;
            // The array comparison is sensitive to order as well as content. A choice is selected
            // by its index, so swapping two entries would change what an index stands for even
            // with the same words in the list.
            EXPECT_EQ (sync->choices, juce::StringArray ("Free", "Host Sync")) << label;
            EXPECT_EQ (sync->getIndex(), 0) << label;

            auto* division = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Division"));
            ASSERT_NE (division, nullptr) << label;
            EXPECT_EQ (division->getName (1024), nameStart + "Division") << label;
            // An assertion and not an expectation, because index 12 is read next and is the last
            // valid one in a list of 13.
            ASSERT_EQ (division->choices.size(), 13) << label;
            EXPECT_EQ (division->choices[12], juce::String ("1/4")) << label;
            EXPECT_EQ (division->getCurrentChoiceName(), juce::String ("1/16")) << label;
        }
    }

    // Shows that the blocks end where the table says: the loop above proves that P1 to
    // blockControls exist, but would not notice one control too many. Vector Tone is left out here
    // since its P4 does exist, further along in the layout.
    EXPECT_EQ (find ("fxSlot1VectorRingP3"), nullptr);
    EXPECT_EQ (find ("fxSlot1VectorFormantsP5"), nullptr);
    EXPECT_EQ (find ("fxSlot1VectorEqualizerP9"), nullptr);
}

// P4 shares the Vector Tone prefix but stands apart from the slot block: P3 is followed by Sync,
// and the sixteen P4 rows form a run of their own. Moving P4 next to P3 would shift the positions
// of the rows in between.
TEST_F (TransferShapeAndSpectral, VectorToneFourthControlFollowsTheEqualizerSlots)
{
    EXPECT_EQ (idAfter ("fxSlot1VectorToneP3", 1), "fxSlot1VectorToneSync");
    EXPECT_EQ (idAfter ("fxSlot16VectorEqualizerDivision", 1), "fxSlot1VectorToneP4");

    for (int slot = 1; slot <= kSlotCount; ++slot)
    {
        const auto id = "fxSlot" + juce::String (slot) + "VectorToneP4";
        auto* loopColour = dynamic_cast<juce::AudioParameterFloat*> (find (id));
        ASSERT_NE (loopColour, nullptr) << id;
        EXPECT_EQ (loopColour->getName (1024), "FX Slot " + juce::String (slot) + " Vector Tone Loop Colour");
        EXPECT_FLOAT_EQ (loopColour->range.start, 0.0f) << id;
        EXPECT_FLOAT_EQ (loopColour->range.end, 1.0f) << id;
        EXPECT_FLOAT_EQ (loopColour->range.interval, kControlStep) << id;
        expectDefault (*loopColour, 0.5f, id);

        // Slot 1 has no P4 row before it; its predecessor, the last Division of the equalizer
        // slots, is checked above the loop.
        if (slot > 1)
        {
            EXPECT_EQ (idAfter ("fxSlot" + juce::String (slot - 1) + "VectorToneP4", 1), id);
        }
    }
}

// The range says 0 to 1 in whole steps, yet the mode is expected to stay at 0. Both facts are
// pinned: the published range and the conversion that ignores the input.
TEST_F (TransferShapeAndSpectral, EqualizerModeReadsBackZeroWhateverIsWritten)
{
    // A layout of its own: writing values must not disturb the shared one.
    LayoutHarness fresh (velmor::buildParameterLayout());
    auto* mode =
        dynamic_cast<juce::AudioParameterFloat*> (fresh.parameters.getParameter ("fxSlot3VectorEqualizerMode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_FLOAT_EQ (mode->range.start, 0.0f);
    EXPECT_FLOAT_EQ (mode->range.end, 1.0f);
    EXPECT_FLOAT_EQ (mode->range.interval, 1.0f);

    // 0.5 and 1.0 are the telling inputs. A plain 0 to 1 range with step 1 would snap both to 1,
    // while 0 and 0.25 would give 0 anyway.
    for (const float normalised : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        mode->setValueNotifyingHost (normalised);
        EXPECT_EQ (mode->get(), 0.0f) << "normalised " << normalised;
        // getValue is private in AudioParameterFloat but public in its base class, hence the cast.
        // It checks the normalised value a host reads, next to the plain value from get.
        EXPECT_EQ (static_cast<juce::RangedAudioParameter&> (*mode).getValue(), 0.0f) << "normalised " << normalised;
    }

    *mode = 1.0f;
    // Plain assignment is a second way to write the parameter, and the line after it calls the
    // conversion directly: 0.75 would snap to 1 in an ordinary range with this step.
    EXPECT_EQ (mode->get(), 0.0f);
    EXPECT_EQ (mode->convertFrom0to1 (0.75f), 0.0f);
}

// Points are stored as X, Y, Curve triples and not as three separate runs, so the row of a point
// is found from the count row by stepping in threes. The test follows the chain across the first
// triple and over the borders between shapes.
TEST_F (TransferShapeAndSpectral, TransferShapesInterleaveTheirPointsWithEvenlySpreadDefaults)
{
    EXPECT_EQ (idAfter ("modTransfer1CountV89", 1), "modTransfer1X1V89");
    EXPECT_EQ (idAfter ("modTransfer1X1V89", 1), "modTransfer1Y1V89");
    EXPECT_EQ (idAfter ("modTransfer1Y1V89", 1), "modTransfer1Curve1V89");
    EXPECT_EQ (idAfter ("modTransfer1Curve1V89", 1), "modTransfer1X2V89");
    EXPECT_EQ (idAfter ("modTransfer1Curve32V89", 1), "modTransfer2CountV89");
    EXPECT_EQ (idAfter ("modTransfer16Curve32V89", 1), "osc1VectorPlaybackV90");
    // One past the last shape and one past the last point, to show that both loops stop at 16 and
    // 32.
    EXPECT_EQ (find ("modTransfer17CountV89"), nullptr);
    EXPECT_EQ (find ("modTransfer1X33V89"), nullptr);

    auto* count = dynamic_cast<juce::AudioParameterFloat*> (find ("modTransfer1CountV89"));
    ASSERT_NE (count, nullptr);
    EXPECT_EQ (count->getName (1024), "Transfer Shape 1 Point Count");
    EXPECT_FLOAT_EQ (count->range.end, 32.0f);
    EXPECT_FLOAT_EQ (count->range.interval, 1.0f);
    EXPECT_EQ (normalisedDefault (*count), 0.0f) << "no points in use although 32 follow";

    struct PointDefault
    {
        int point;
        float value;
    };

    // Single-precision (i - 1) * 100 / 31.
    constexpr PointDefault defaults[]{
        { 1, 0.0f }, { 2, 3.2258065f }, { 3, 6.451613f }, { 31, 96.77419f }, { 32, 100.0f }
    };

    // First and last shape stand for the rest here, with the full name, range and curve checks.
    // The X and Y defaults of all sixteen shapes are covered by the next test.
    for (const int shape : { 1, 16 })
    {
        const auto idStart = "modTransfer" + juce::String (shape);
        const auto nameStart = "Transfer Shape " + juce::String (shape) + " ";

        for (const auto& entry : defaults)
        {
            const auto number = juce::String (entry.point);

            // Input and output share one default, so the unedited points lie on the diagonal, from
            // 0, 0 to 100, 100.
            for (const auto* axis : { "X", "Y" })
            {
                const auto id = idStart + axis + number + "V89";
                auto* point = dynamic_cast<juce::AudioParameterFloat*> (find (id));
                ASSERT_NE (point, nullptr) << id;
                EXPECT_EQ (point->getName (1024),
                           nameStart + "Point " + number + (juce::String (axis) == "X" ? " Input" : " Output"));
                EXPECT_FLOAT_EQ (point->range.end, 100.0f) << id;
                EXPECT_FLOAT_EQ (point->range.interval, kControlStep) << id;
                expectDefault (*point, entry.value, id);
                // Goes from the normalised default back to a plain value. Near 3.2258 neighbouring
                // floats are about 0.00000024 apart, so a few steps of drift pass. Near 96.774
                // they are about 0.0000076 apart, wider than the tolerance, so there the result
                // has to be the very same float.
                EXPECT_NEAR (point->convertFrom0to1 (normalisedDefault (*point)), entry.value, kControlStep) << id;
            }

            const auto curveId = idStart + "Curve" + number + "V89";
            auto* curve = dynamic_cast<juce::AudioParameterFloat*> (find (curveId));
            ASSERT_NE (curve, nullptr) << curveId;
            EXPECT_EQ (curve->getName (1024), nameStart + "Segment " + number + " Bend");
            EXPECT_FLOAT_EQ (curve->range.start, -1000.0f) << curveId;
            EXPECT_FLOAT_EQ (curve->range.end, 1000.0f) << curveId;
            EXPECT_FLOAT_EQ (curve->range.interval, 0.00001f) << curveId;
            expectDefault (*curve, 0.0f, curveId);
        }
    }
}

// Covers 16 * 32 * 2 = 1024 rows, because the points where the two ways of computing differ are
// not among the five sampled in the test before.
TEST_F (TransferShapeAndSpectral, EveryTransferPointDefaultIsComputedInSinglePrecision)
{
    // (i - 1) * 100 first, then / 31, each step rounded to float: points 14 and
    // 27 differ in their last bit from (i - 1) * (100 / 31).
    for (int shape = 1; shape <= 16; ++shape)
    {
        for (int point = 1; point <= 32; ++point)
        {
            // The product is a whole number of at most 3100, which a float holds exactly, so the
            // division is the one step that really rounds. For point 14 that is 1300 / 31. Folding
            // the two constants into one factor first would round twice.
            const float product = static_cast<float> (point - 1) * 100.0f;
            const float expected = product / 31.0f;

            for (const auto* axis : { "X", "Y" })
            {
                const auto id = "modTransfer" + juce::String (shape) + axis + juce::String (point) + "V89";
                auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (id));
                ASSERT_NE (parameter, nullptr) << id;
                expectDefault (*parameter, expected, id);
            }
        }
    }
}

// Samples rows from many of the numbered groups, with different oscillators, filters and routes,
// so that names built from a loop index are tested with more than the first index.
TEST_F (TransferShapeAndSpectral, FloatRowsKeepTheirRangesAndDefaults)
{
    struct FloatRow
    {
        const char* id;
        const char* name;
        // The initialisers below are positional, in this order: minimum, maximum, interval,
        // default. All four are floats, so a swapped pair would compile without complaint.
        float minimum, maximum, interval, defaultValue;
    };

    constexpr FloatRow rows[]{
        { "filter2VectorKeyCenterV88", "Filter 2 Key Center", 0.0f, 127.0f, 0.001f, 60.0f },
        { "mod1SourceTransferV89", "Route 1 Source Transfer Shape", 0.0f, 16.0f, 1.0f, 0.0f },
        { "mod64ViaTransferV89", "Route 64 Via Transfer Shape", 0.0f, 16.0f, 1.0f, 0.0f },
        { "osc1VectorLoopStartV90", "OSC 1 Loop Start", 0.0f, 100.0f, kControlStep, 0.0f },
        { "osc2VectorLoopEndV90", "OSC 2 Loop End", 0.0f, 100.0f, kControlStep, 100.0f },
        { "osc3VectorLoopFadeV90", "OSC 3 Loop Crossfade", 0.0f, 100.0f, kControlStep, 0.0f },
        { "osc4VectorRandomStartV90", "OSC 4 Random Start", 0.0f, 100.0f, kControlStep, 0.0f },
        { "osc1VectorKeyLowV90", "OSC 1 Low Key", 0.0f, 127.0f, 1.0f, 0.0f },
        { "osc1VectorKeyHighV90", "OSC 1 High Key", 0.0f, 127.0f, 1.0f, 127.0f },
        { "osc2VectorScanRateV90", "OSC 2 Spectrum Scan Rate", -400.0f, 400.0f, 0.0001f, 100.0f },
        // Starts at 1, not 0, with its default at 20.
        { "osc1VectorSpectralLowV90", "OSC 1 Spectrum Low Edge", 1.0f, 24000.0f, 0.001f, 20.0f },
        { "osc1VectorSpectralHighV90", "OSC 1 Spectrum High Edge", 1.0f, 24000.0f, 0.001f, 20000.0f },
        { "osc4VectorSpectralMixV90", "OSC 4 Spectrum Filter Mix", 0.0f, 100.0f, 0.0001f, 100.0f },
        { "osc1VectorPitchRatioV91", "OSC 1 Ratio Position", -1.0f, 64.0f, kControlStep, 1.0f },
        { "osc3VectorPitchHzV91", "OSC 3 Frequency Offset", -20000.0f, 20000.0f, 0.001f, 0.0f },
        { "osc1VectorGrainLengthV92", "OSC 1 Grain Length", 1.0f, 32000.0f, 0.001f, 125.0f },
        // Starts at 0.001, not 0.
        { "osc1VectorGrainDensityV92", "OSC 1 Grain Density", 0.001f, 2000.0f, kControlStep, 4.0f },
        { "osc2VectorGrainPitchRandomV92", "OSC 2 Grain Random Pitch", 0.0f, 48.0f, kControlStep, 0.0f },
        { "osc1VectorSpectralMaskShiftV93", "OSC 1 Spectral Mask Shift", -100.0f, 100.0f, 0.00001f, 0.0f },
        // The id says "Level", the name "Point".
        { "osc2VectorSpectralMaskLevel16V93", "OSC 2 Spectral Mask Point 16", 0.0f, 100.0f, kControlStep, 50.0f },
        { "osc4VectorSpectralMaskMixV93", "OSC 4 Spectral Mask Mix", 0.0f, 100.0f, kControlStep, 100.0f },
        { "filter1VectorVowelPositionV95", "Filter 1 Vowel Position", 0.0f, 100.0f, kControlStep, 50.0f },
        { "filter2VectorVowelStructureV95", "Filter 2 Vowel Structure", 0.0f, 100.0f, kControlStep, 50.0f },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.interval, row.interval) << row.id;
        // A skew of 1 keeps the mapping linear, also for wide ranges such as the spectrum edges,
        // which run from 1 to 24000.
        EXPECT_FLOAT_EQ (parameter->range.skew, 1.0f) << row.id;
        expectDefault (*parameter, row.defaultValue, row.id);
    }
}

// Compares name, full choice list and default index. Rows are matched by id alone, so the order of
// this table is free.
TEST_F (TransferShapeAndSpectral, ChoiceRowsKeepTheirListsAndDefaults)
{
    struct ChoiceRow
    {
        const char* id;
        const char* name;
        int defaultIndex;
        juce::StringArray choices;
    };

    // const and not constexpr, because juce::StringArray allocates and cannot be built at compile
    // time, unlike the float table above.
    const ChoiceRow rows[]{
        { "vectorOutputLimitV88", "Output Peak Ceiling", 0, { "Saved output", "Peak ceiling" } },
        { "osc1VectorPlaybackV90",
          "OSC 1 Sample Transport",
          0,
          { "Saved playback", "Time playback", "Spectral playback" } },
        { "osc4VectorLoopModeV90", "OSC 4 Sample Loop", 0, { "One Shot", "Forward", "Ping Pong" } },
        { "mod1ViaInvertedV90", "Route 1 Via Invert", 0, { "Off", "Inverted" } },
        { "mod64ViaInvertedV90", "Route 64 Via Invert", 0, { "Off", "Inverted" } },
        { "osc2VectorFreezeV90", "OSC 2 Spectrum Position", 0, { "Scan", "Freeze" } },
        { "osc1VectorPitchV91", "OSC 1 Ratio Tuning", 0, { "Saved tuning", "Ratio and offset" } },
        // Defaults to the last choice, "Note".
        { "osc1VectorPitchSourceV91", "OSC 1 Ratio Reference", 4, { "OSC A", "OSC B", "OSC C", "OSC D", "Note" } },
        { "osc3VectorGrainV92", "OSC 3 Grain Clock", 0, { "Saved grains", "Independent grains" } },
        { "osc1VectorGrainDensityModeV92", "OSC 1 Grain Density Mode", 0, { "Overlap", "Hz" } },
        { "noteClipEnabledV92", "Note Clip Playback", 0, { "Off", "On" } },
        { "noteClipInputV92", "Note Clip MIDI Input", 0, { "Layer input", "Clip only" } },
        { "osc2VectorSpectralMaskV93", "OSC 2 Spectral Mask", 0, { "Off", "On" } },
        { "filter2VectorRingV94", "Filter 2 Ring Circuit", 0, { "Off", "On" } },
        { "filter1VectorFormantsV95", "Filter 1 Formant Circuit", 0, { "Off", "On" } },
        { "osc4VectorGrainKeyTrackV96", "OSC 4 Grain Scan Key Track", 0, { "Off", "On" } },
        { "ampEnvVectorTimeV98", "ENV 1 Time Modulation", 0, { "Saved", "Quintic" } },
        { "env2VectorTimeV98", "ENV 2 Time Modulation", 0, { "Saved", "Quintic" } },
        { "env4VectorTimeV98", "ENV 4 Time Modulation", 0, { "Saved", "Quintic" } },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_EQ (parameter->choices, row.choices) << row.id;
        // Compares the default and not the current index, so this check does not depend on what
        // the parameter is set to.
        EXPECT_EQ (defaultIndexOf (*parameter), row.defaultIndex) << row.id;
    }
}

// Covers the order of nested and separate loops, which the anchor positions alone do not fully
// show: two neighbours swapped inside a group would leave the anchors in place.
TEST_F (TransferShapeAndSpectral, LoopsKeepTheirOrderAndUnits)
{
    // The mask mix has a loop of its own after every oscillator's points.
    EXPECT_EQ (idAfter ("osc1VectorSpectralMaskShiftV93", 1), "osc1VectorSpectralMaskLevel1V93");
    // An oscillator's mask rows are complete, with switch, shift and 16 levels, before the next
    // oscillator starts: 18 rows each, which matches 20386 + 4 * 18 = 20458 for the first mix row.
    EXPECT_EQ (idAfter ("osc1VectorSpectralMaskLevel16V93", 1), "osc2VectorSpectralMaskV93");
    EXPECT_EQ (idAfter ("osc4VectorSpectralMaskLevel16V93", 1), "osc1VectorSpectralMaskMixV93");
    // Source and via shapes alternate route by route. With two runs of 64 instead, the first and
    // last ids of the group would still sit at the same positions.
    EXPECT_EQ (idAfter ("mod1SourceTransferV89", 1), "mod1ViaTransferV89");
    EXPECT_EQ (idAfter ("mod1ViaTransferV89", 1), "mod2SourceTransferV89");
    EXPECT_EQ (idAfter ("filter1VectorVowelStructureV95", 1), "filter2VectorFormantsV95");

    // Envelope 1's row keeps the amplitude envelope's prefix.
    EXPECT_EQ (idAfter ("ampEnvVectorTimeV98", 1), "env2VectorTimeV98");

    // Ids just past the end of a loop, plus env1, which must not exist because the first envelope
    // goes by the ampEnv prefix.
    for (const char* id : { "env1VectorTimeV98",
                            "env5VectorTimeV98",
                            "mod65ViaInvertedV90",
                            "osc5VectorPlaybackV90",
                            "osc1VectorSpectralMaskLevel17V93",
                            "fxSlot17VectorRingMode" })
        EXPECT_EQ (find (id), nullptr) << id;

    // Scans the whole family, since a row for filter 3 or 4 could turn up in any group. Filters 1
    // and 2 are the ones this family adds itself.
    const auto bounds = familyBounds();
    for (int i = bounds.begin; i < bounds.end; ++i)
    {
        const auto id = atIndex (i)->getParameterID();
        EXPECT_FALSE (id.startsWith ("filter3") || id.startsWith ("filter4")) << id;
    }
}

// Runs the adder on an empty context of its own, so the recorded lists hold what this family alone
// contributed.
TEST_F (TransferShapeAndSpectral, RecordsFilterTwoRowsForCloningAndSlotOneRowsWithoutCopies)
{
    velmor::AdderContext context;
    velmor::catalogue::addTransferShapeAndSpectralParameters (context);
    EXPECT_EQ (context.size(), kFamilySize);

    juce::StringArray filterTwo;
    for (auto* parameter : context.append.filterTwoParameters)
        filterTwo.add (parameter->getParameterID());

    // The comparison includes order, so it also pins the sequence in which the adder records the
    // rows. A new filter 2 row has to be added here at its place in that sequence.
    const juce::StringArray expectedFilterTwo{ "filter2VectorKeyCenterV88",
                                               "filter2VectorRingV94",
                                               "filter2VectorFormantsV95",
                                               "filter2VectorVowelPositionV95",
                                               "filter2VectorVowelStructureV95" };
    EXPECT_EQ (filterTwo, expectedFilterTwo);

    // Slot 1's blocks of types 47 to 50 and its Vector Tone fourth control.
    constexpr int slotOneRows = 6 + 11 + 5 + 7 + 1;
    // The five terms are mode, controls, Sync and Division per block: 1 + 3 + 2 = 6, 1 + 8 + 2 =
    // 11, 1 + 2 + 2 = 5 and 1 + 4 + 2 = 7, then 1 for the separate P4, which makes 30. The size is
    // cast because the sum is an int.
    EXPECT_EQ (static_cast<int> (context.slotOneParameters.size()), slotOneRows);
}

} // namespace
