// Engine-set effect slots of types 41 to 46, filter steep split and phase blend,
// glide mode, envelope cycle gates, oscillator spectrum options, vector motion
// choices, patch trim and the first group of generation 88.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* kFamilyName = "TapEchoGlideAndMotion";
// Absolute layout position of the family's first row once every family before it is in place.
constexpr int kFirstPosition = 16738;
// Sixteen slots times the 86 block rows of the six slot types give 1376 rows, and the 147 rows
// outside those blocks bring the total to 1523. The last row therefore stands at 16738 + 1523 - 1
// = 18260, which is also the last anchor below, so a changed size moves both.
constexpr int kFamilySize = 1523;
constexpr int kSlotCount = 16;
// Interval that the sampled control and detail rows must carry. It is far finer than the 0.01 to
// 0.0001 steps of the other float rows here, so it is kept apart from their table.
constexpr float kControlStep = 0.000001f;

// Compile-time description of the family, handed to the fixture template as a type. The fixture
// therefore needs no virtual calls or constructor arguments. The same adder is called again
// directly by the last test, which wants a context holding this family alone.
struct TapEchoGlideAndMotionFamily
{
    static constexpr const char* name = kFamilyName;
    static constexpr int firstPosition = kFirstPosition;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addTapEchoGlideAndMotionParameters (context); }
};

// Adds nothing to the base; it exists so the tests get their own suite name while sharing the
// lookups inherited from the fixture, such as find, atIndex, atPosition and idAfter.
class TapEchoGlideAndMotion : public CatalogueFamilyTest<TapEchoGlideAndMotionFamily>
{
};

TEST_F (TapEchoGlideAndMotion, AddsItsRowsAsFloatsAndChoicesWithDistinctIds)
{
    // The bounds are half open: begin is the first row of the family and end is one past its last.
    // The size is asserted before anything else because the first and last id checks below index
    // through these bounds.
    const auto bounds = familyBounds();
    ASSERT_EQ (bounds.end - bounds.begin, kFamilySize);

    const auto counts = countKindsIn (bounds);
    // The two kinds add up to the family size, 1211 + 312 = 1523, so no row can be of a third
    // kind. The slot blocks supply 208 of the choices: 3 for each of 16 Vector Tap slots and 2 for
    // each of 80 slots of the other types.
    EXPECT_EQ (counts.floats, 1211);
    EXPECT_EQ (counts.choices, 312);
    // Equal to the row count only when no id occurs twice; a duplicated id would leave the kind
    // counts right and lower just this one.
    EXPECT_EQ (counts.distinctIds, kFamilySize);
    EXPECT_EQ (atIndex (bounds.begin)->getParameterID(), "fxSlot1VectorTapMode");
    EXPECT_EQ (atIndex (bounds.end - 1)->getParameterID(), "filter2VectorOutputLawV88");
}

TEST_F (TapEchoGlideAndMotion, GroupsStartAtTheirPositions)
{
    struct Anchor
    {
        int position;
        const char* id;
    };

    // Each anchor opens or closes a run of rows, so the gaps between them check the run lengths.
    // Vector Tap runs from 16738 to 17297, which is 560 rows or 16 slots of 35, and Vector
    // Resonant Phase follows with 96 rows or 16 slots of 6. A row added in the middle shifts the
    // anchors after it.
    constexpr Anchor anchors[]{
        { 16738, "fxSlot1VectorTapMode" },
        { 17297, "fxSlot16VectorTapD16" },
        { 17298, "fxSlot1VectorResonantPhaseMode" },
        { 17394, "filter1SteepSplitV64" },
        { 17398, "glideOnDetachedV65" },
        { 17399, "filter1PhaseBlendV66" },
        { 17401, "fxSlot1SpectrumGainDynamicsMode" },
        { 17577, "env2CycleGateV68" },
        { 17580, "osc1SpectrumClusterTailV69" },
        { 17588, "osc1VectorLivePhaseTapV71" },
        { 17592, "fxSlot1SpectrumPitchEchoMode" },
        { 17768, "lfo1LorenzV73" },
        { 17776, "fxSlot1BandsTopologyV74" },
        { 17792, "osc1SpectrumChordStackV75" },
        { 17804, "vectorMotionShapeV84" },
        { 17807, "patchTrimDbV85" },
        { 17810, "vectorMotionPausesV87" },
        { 17811, "osc1VectorStackV88" },
        { 17823, "filter1VectorKernelV88" },
        { 17825, "lfo1VectorSyncBeatsV88" },
        { 17833, "fxSlot1VectorOutputV88" },
        { 17849, "vectorPitchOffsetV88" },
        { 17851, "fxSlot1VectorEchoMode" },
        { 18010, "fxSlot16VectorEchoDivision" },
        { 18011, "fxSlot1VectorShiftMode" },
        { 18218, "fxSlot16VectorShiftDivision" },
        { 18219, "osc1VectorSampleV88" },
        { 18239, "fxSlot1VectorMixV88" },
        { 18255, "vectorVoiceAmpV88" },
        { 18256, "filter1VectorOutputV88" },
        { 18258, "vectorVoiceAmpLawV88" },
        { 18260, "filter2VectorOutputLawV88" },
    };

    for (const auto& anchor : anchors)
    {
        // Takes an absolute position from the complete layout, unlike atIndex, which is used with
        // the indices that familyBounds returns. The two must not be swapped.
        auto* parameter = atPosition (anchor.position);
        ASSERT_NE (parameter, nullptr) << anchor.id;
        EXPECT_EQ (parameter->getParameterID(), juce::String (anchor.id)) << "position " << anchor.position;
    }
}

// One slot effect type as the block test expects it: how its ids and names are built, how many
// controls it has and which form its mode row takes. The key goes into ids and the display name
// into names, and they can differ, as with VectorTap and "Vector Tap Filter".
struct SlotTypeCase
{
    const char* key;
    const char* displayName;
    int controlCount;
    bool modeIsChoice; // only type 41 keeps a mode choice and detail rows
    // Highest valid mode index, not the number of modes. A choice row must have one more entry
    // than this, and a float row must end exactly here: the 5 of Vector Echo means a range of 0 to
    // 5, which holds six whole-number modes.
    int lastModeIndex;
    const char* firstMode; // choice modes only
    const char* lastMode;
};

// The types stand in layout order, but their blocks are not all adjacent: filter, glide, envelope,
// oscillator and other rows lie between some of them. The block test therefore measures from each
// slot's own Mode row and not from the previous type.
constexpr SlotTypeCase kSlotTypes[]{
    { "VectorTap", "Vector Tap Filter", 16, true, 1, "Low Pass", "High Pass" },
    { "VectorResonantPhase", "Vector Resonant Phase", 3, false, 1, nullptr, nullptr },
    { "SpectrumGainDynamics", "Spectrum Gain Dynamics", 8, false, 1, nullptr, nullptr },
    { "SpectrumPitchEcho", "Spectrum Pitch Echo", 8, false, 2, nullptr, nullptr },
    { "VectorEcho", "Vector Echo", 7, false, 5, nullptr, nullptr },
    { "VectorShift", "Vector Shift", 10, false, 1, nullptr, nullptr },
};

// Checks the mode row in one of its two forms. The casts return null both for a missing row and
// for one of the wrong kind, so one assertion covers both. A failed ASSERT in here leaves only
// this helper, and the calling test carries on.
void expectModeRow (juce::RangedAudioParameter* mode, const SlotTypeCase& type, const std::string& label)
{
    ASSERT_NE (mode, nullptr) << label;

    if (type.modeIsChoice)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (mode);
        ASSERT_NE (choice, nullptr) << label;
        // The size is asserted before the entries are read, because a juce::StringArray answers an
        // index outside its range with an empty string, which would hide a short list behind a
        // confusing text mismatch.
        ASSERT_EQ (choice->choices.size(), type.lastModeIndex + 1) << label;
        EXPECT_EQ (choice->choices[0], juce::String (type.firstMode)) << label;
        EXPECT_EQ (choice->choices[type.lastModeIndex], juce::String (type.lastMode)) << label;
        EXPECT_EQ (choice->getIndex(), 0) << label;
        return;
    }

    auto* value = dynamic_cast<juce::AudioParameterFloat*> (mode);
    ASSERT_NE (value, nullptr) << label << ": the mode is a whole-number float, not a choice";
    EXPECT_FLOAT_EQ (value->range.start, 0.0f) << label;
    EXPECT_FLOAT_EQ (value->range.end, static_cast<float> (type.lastModeIndex)) << label;
    // The step of 1 is what keeps a float mode on whole numbers; with a smaller step a host could
    // leave the value between two modes.
    EXPECT_FLOAT_EQ (value->range.interval, 1.0f) << label;
    EXPECT_EQ (normalisedDefault (*value), 0.0f) << label;
}

TEST_F (TapEchoGlideAndMotion, EachSlotBlockRunsModeControlsClockAndOnlyTypeFortyOneHasDetails)
{
    for (const auto& type : kSlotTypes)
    {
        // Slot numbers are one-based because they are written into the ids and names as they are.
        for (int slot = 1; slot <= kSlotCount; ++slot)
        {
            const auto idStart = "fxSlot" + juce::String (slot) + type.key;
            const auto nameStart = "FX Slot " + juce::String (slot) + " " + type.displayName + " ";
            const auto label = idStart.toStdString();

            auto* mode = find (idStart + "Mode");
            expectModeRow (mode, type, label);
            // Repeated although the helper already checks for null: the helper's assertion cannot
            // stop this test, and the next line dereferences the pointer.
            ASSERT_NE (mode, nullptr);
            EXPECT_EQ (mode->getName (1024), nameStart + "Mode") << label;

            // Contiguous: Mode, P1..Pn, Sync, Division, then D1..D16 for type 41 only.
            EXPECT_EQ (idAfter (idStart + "Mode", 1), idStart + "P1") << label;
            // With the first control at offset 1 and the last at offset n, Sync must sit at n + 1
            // and Division at n + 2. For Vector Echo, n is 7, so P7 is at 7, Sync at 8 and
            // Division at 9, and the next slot's Mode follows at 10.
            EXPECT_EQ (idAfter (idStart + "Mode", type.controlCount), idStart + "P" + juce::String (type.controlCount))
                << label;
            EXPECT_EQ (idAfter (idStart + "Mode", type.controlCount + 1), idStart + "Sync") << label;
            EXPECT_EQ (idAfter (idStart + "Mode", type.controlCount + 2), idStart + "Division") << label;
            // Looks for one control too many anywhere in the layout, so a surplus P row is caught
            // even if it was added outside the block.
            EXPECT_EQ (find (idStart + "P" + juce::String (type.controlCount + 1)), nullptr) << label;

            if (type.modeIsChoice)
            {
                EXPECT_EQ (idAfter (idStart + "Division", 1), idStart + "D1") << label;
                // Details follow the clock rows, not the controls. Counted from Mode, Division is
                // at 18 for the 16-control type, so D1 is at 19 and D16 at 34, which gives the
                // block its 35 rows.
                EXPECT_EQ (idAfter (idStart + "Division", 16), idStart + "D16") << label;
            }
            else
            {
                EXPECT_EQ (find (idStart + "D1"), nullptr) << label;
            }

            auto* sync = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Sync"));
            ASSERT_NE (sync, nullptr) << label;
            // The id ends in Sync while the displayed name ends in Clock, so neither can be
            // derived from the other.
            EXPECT_EQ (sync->getName (1024), nameStart + "Clock") << label;
            EXPECT_EQ (sync->choices, juce::StringArray ("Free", "Host Sync")) << label;
            EXPECT_EQ (sync->getIndex(), 0) << label;

            auto* division = dynamic_cast<juce::AudioParameterChoice*> (find (idStart + "Division"));
            ASSERT_NE (division, nullptr) << label;
            EXPECT_EQ (division->getName (1024), nameStart + "Division") << label;
            ASSERT_EQ (division->choices.size(), 13) << label;
            EXPECT_EQ (division->choices[0], juce::String ("1/64")) << label;
            EXPECT_EQ (division->choices[12], juce::String ("1/4")) << label;
            // The default is checked by its text and not by its index, so this line would still
            // pass if entries were reordered around "1/16"; the size, first and last entries are
            // pinned separately above.
            EXPECT_EQ (division->getCurrentChoiceName(), juce::String ("1/16")) << label;
        }
    }
}

TEST_F (TapEchoGlideAndMotion, ControlAndDetailRowsAreGenericPositions)
{
    struct ControlRow
    {
        const char* id;
        const char* name;
        float defaultValue;
    };

    // Samples first and last positions of each type at various slots. In these samples CONTROL 1
    // starts at 0.3 and the other controls and details start at 0.
    constexpr ControlRow rows[]{
        { "fxSlot1VectorTapP1", "FX Slot 1 Vector Tap Filter CONTROL 1", 0.3f },
        { "fxSlot1VectorTapP16", "FX Slot 1 Vector Tap Filter CONTROL 16", 0.0f },
        { "fxSlot4VectorTapD1", "FX Slot 4 Vector Tap Filter Detail 1", 0.0f },
        { "fxSlot16VectorTapD16", "FX Slot 16 Vector Tap Filter Detail 16", 0.0f },
        { "fxSlot1VectorResonantPhaseP3", "FX Slot 1 Vector Resonant Phase CONTROL 3", 0.0f },
        { "fxSlot9SpectrumGainDynamicsP1", "FX Slot 9 Spectrum Gain Dynamics CONTROL 1", 0.3f },
        { "fxSlot2SpectrumPitchEchoP8", "FX Slot 2 Spectrum Pitch Echo CONTROL 8", 0.0f },
        { "fxSlot7VectorEchoP7", "FX Slot 7 Vector Echo CONTROL 7", 0.0f },
        { "fxSlot1VectorShiftP1", "FX Slot 1 Vector Shift CONTROL 1", 0.3f },
        { "fxSlot1VectorShiftP10", "FX Slot 1 Vector Shift CONTROL 10", 0.0f },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.start, 0.0f) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.end, 1.0f) << row.id;
        // EXPECT_FLOAT_EQ compares within a few units in the last place, so it stays strict at
        // this tiny step. A fixed tolerance such as 0.00001 would also accept an interval of 0.
        EXPECT_FLOAT_EQ (parameter->range.interval, kControlStep) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.skew, 1.0f) << row.id;
        expectDefault (*parameter, row.defaultValue, row.id);
    }
}

TEST_F (TapEchoGlideAndMotion, AllSlotsOfVectorEchoComeBeforeVectorShift)
{
    // Type is the outer order and slot the inner one. Position 18010 holds the last Vector Echo
    // row and 18011 the first Vector Shift row; if the two types shared one slot loop, slot 1's
    // Shift rows would directly follow slot 1's Echo rows instead.
    EXPECT_EQ (idAfter ("fxSlot16VectorEchoDivision", 1), "fxSlot1VectorShiftMode");
    EXPECT_EQ (idAfter ("fxSlot16VectorEchoDivision", 2), "fxSlot1VectorShiftP1");
    EXPECT_EQ (idAfter ("fxSlot1VectorEchoDivision", 1), "fxSlot2VectorEchoMode");
}

TEST_F (TapEchoGlideAndMotion, FloatRowsKeepTheirRangesAndDefaults)
{
    struct FloatRow
    {
        const char* id;
        const char* name;
        float minimum, maximum, interval, defaultValue;
    };

    // Percent rows do not share one step: the filter and envelope rows use 0.01 and the V88 rows
    // 0.001. An interval of 0, as in the beats rows, means that JUCE does not snap the value at
    // all.
    constexpr FloatRow rows[]{
        { "filter1SteepSpreadV64", "Filter 1 Split Spread", 0.0f, 100.0f, 0.01f, 50.0f },
        { "filter2SteepSpreadV64", "Filter 2 Split Spread", 0.0f, 100.0f, 0.01f, 50.0f },
        { "env2CycleGateV68", "Envelope 2 Cycle Gate", 0.0f, 100.0f, 0.01f, 0.0f },
        { "env4CycleGateV68", "Envelope 4 Cycle Gate", 0.0f, 100.0f, 0.01f, 0.0f },
        { "patchTrimDbV85", "Patch Trim", -60.0f, 60.0f, 0.01f, 0.0f },
        { "osc1VectorBlendV88", "OSC 1 Stack Blend", 0.0f, 100.0f, 0.001f, 75.0f },
        { "osc4VectorDetuneV88", "OSC 4 Stack Detune", 0.0f, 100.0f, 0.001f, 25.0f },
        // Continuous beats: step 0 over 0..128.
        { "lfo1VectorSyncBeatsV88", "LFO 1 Exact Beats", 0.0f, 128.0f, 0.0f, 0.0f },
        { "lfo8VectorSyncBeatsV88", "LFO 8 Exact Beats", 0.0f, 128.0f, 0.0f, 0.0f },
        { "vectorPitchOffsetV88", "Patch Tuning Offset", -48.0f, 48.0f, 0.0001f, 0.0f },
        // The default sits below zero, at the bottom of the range.
        { "vectorWheelStartV88", "Patch Initial Mod Wheel", -1.0f, 100.0f, 0.001f, -1.0f },
        { "osc2VectorSampleAttackV88", "OSC 2 Vector Sample Attack", 0.0f, 32000.0f, 0.001f, 0.0f },
        { "osc3VectorSampleDecayV88", "OSC 3 Vector Sample Decay", 0.0f, 32000.0f, 0.001f, 0.0f },
        { "osc1VectorSampleSustainV88", "OSC 1 Vector Sample Sustain", 0.0f, 100.0f, 0.001f, 100.0f },
        { "osc4VectorSampleReleaseV88", "OSC 4 Vector Sample Release", 0.0f, 32000.0f, 0.001f, 500.0f },
        { "vectorVoiceAmpV88", "Voice Amplifier Position", 0.0f, 100.0f, 0.001f, 50.0f },
        { "filter2VectorOutputV88", "Filter 2 Output Position", 0.0f, 100.0f, 0.001f, 50.0f },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (parameter->range.skew, 1.0f) << row.id;
        expectDefault (*parameter, row.defaultValue, row.id);
    }

    // getDefaultValue returns the normalised default. Here (-1 - -1) / 101 is 0, while a default
    // of 0 would give about 0.0099. Both checks sit on range ends, where exact comparison is
    // justified.
    EXPECT_EQ (find ("vectorWheelStartV88")->getDefaultValue(), 0.0f) << "-1 is the bottom of the range";
    EXPECT_EQ (find ("osc1VectorSampleSustainV88")->getDefaultValue(), 1.0f) << "100 is the top of the range";
}

TEST_F (TapEchoGlideAndMotion, ChoiceRowsKeepTheirListsAndDefaults)
{
    struct ChoiceRow
    {
        const char* id;
        const char* name;
        int defaultIndex;
        juce::StringArray choices;
    };

    // Only const, unlike the constexpr tables above, because juce::StringArray allocates its
    // strings at run time.
    const ChoiceRow rows[]{
        { "filter1SteepSplitV64", "Filter 1 Steep Split", 0, { "Off", "Steep Split" } },
        { "glideOnDetachedV65", "Glide Mode", 0, { "Held notes", "Always" } },
        { "filter2PhaseBlendV66", "Filter 2 Phase Blend", 0, { "Off", "Phase Blend" } },
        { "osc1SpectrumClusterTailV69", "OSC 1 Cluster Tail", 0, { "Reset", "Continue" } },
        { "osc2SpectrumSmoothPartialsV70", "OSC 2 Partial Smoothing", 0, { "Off", "Smooth" } },
        { "osc4VectorLivePhaseTapV71", "OSC 4 Phase Tap Timing", 0, { "Previous sample", "Same sample" } },
        { "lfo8LorenzV73", "LFO 8 Lorenz", 0, { "Off", "Lorenz" } },
        { "fxSlot16BandsTopologyV74", "FX Slot 16 Bands Crossover", 0, { "Compensated", "Parallel" } },
        { "osc3SpectrumChordStackV75", "OSC 3 Chord Stack", 0, { "Saved", "Center Out" } },
        { "osc1SpectrumLinearSplitV76", "OSC 1 Partial Panning", 0, { "Equal Power", "Linear Split" } },
        { "osc2SpectrumAsymmetricFoldV77", "OSC 2 Sine Fold", 0, { "Symmetric", "Asymmetric" } },
        { "vectorMotionShapeV84",
          "Vector Motion Extended Shape",
          0,
          { "Use saved shape",
            "Square",
            "Triangle",
            "Horizontal",
            "Vertical",
            "Double Orbit",
            "Butterfly",
            "Rose",
            "Zigzag" } },
        { "vectorMotionInterpolationV84", "Vector Motion Interpolation", 0, { "Smooth", "Step" } },
        // Texts, not numbers; the default is index 1, "8".
        { "vectorMotionStepsV84", "Vector Motion Steps", 1, { "4", "8", "12", "16", "24", "32" } },
        { "vectorMotionShapeV86", "Vector Motion Additional Shape", 0, { "Use saved shape", "Atom" } },
        { "vectorMotionCaptureV87", "Vector Motion Capture", 0, { "Continuous", "Points + gestures" } },
        { "vectorMotionPausesV87", "Vector Motion Pauses", 0, { "Keep pauses", "Skip pauses" } },
        { "osc2VectorStackV88", "OSC 2 Stack Law", 0, { "Saved stack", "Vector stack" } },
        { "filter2VectorKernelV88",
          "Filter 2 Response Law",
          0,
          { "Saved response",
            "Vector SVF",
            "Vector ladder 6",
            "Vector ladder 12",
            "Vector ladder 18",
            "Vector ladder 24",
            "Vector Resonant A",
            "Vector Resonant E",
            "Vector Resonant M" } },
        // The output law names say "FX N", the mix law names "FX Slot N".
        { "fxSlot5VectorOutputV88", "FX 5 Output Law", 0, { "Saved output", "Vector output" } },
        { "fxSlot5VectorMixV88",
          "FX Slot 5 Vector Mix Law",
          0,
          { "Saved mix", "Linear", "Power", "Contour", "Send", "Vector", "Phase", "Tap" } },
        { "osc3VectorSampleV88", "OSC 3 Vector Sample Law", 0, { "Saved sampler", "Vector sampler" } },
        { "vectorVoiceAmpLawV88", "Voice Amplifier Law", 0, { "Saved amplifier", "Vector amplifier" } },
        { "filter1VectorOutputLawV88", "Filter 1 Output Law", 0, { "Saved output", "Vector output" } },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        // Compares the entire list, including order and letter case. JUCE normalises a choice by
        // its index over the list length minus one, so index 1 of the six step counts is 0.2 and
        // would become about 0.167 if a seventh entry were added.
        EXPECT_EQ (parameter->choices, row.choices) << row.id;
        EXPECT_EQ (defaultIndexOf (*parameter), row.defaultIndex) << row.id;
    }
}

// Tests both ends of the per-unit loops: the last unit must exist and the unit beyond it must not.
// The block rows get the same treatment, with P4 for a three-control type and D17 for the 16
// details.
TEST_F (TapEchoGlideAndMotion, UnitLoopsCoverOnlyTheirUnits)
{
    for (const char* id : { "env2CycleGateV68",
                            "env4CycleGateV68",
                            "osc4SpectrumClusterTailV69",
                            "lfo8LorenzV73",
                            "fxSlot16BandsTopologyV74",
                            "fxSlot16VectorOutputV88",
                            "filter2VectorKernelV88" })
        EXPECT_NE (find (id), nullptr) << id;

    // No cycle gate for envelope 1; filters 3 and 4 get their rows from the clone step.
    for (const char* id : { "env1CycleGateV68",
                            "ampEnvCycleGateV68",
                            "env5CycleGateV68",
                            "osc5SpectrumClusterTailV69",
                            "lfo9LorenzV73",
                            "fxSlot17BandsTopologyV74",
                            "fxSlot1VectorEchoD1",
                            "fxSlot1VectorResonantPhaseP4",
                            "fxSlot1VectorTapD17" })
        EXPECT_EQ (find (id), nullptr) << id;

    // Scans the whole family and not a list of ids, so a filter 3 or 4 row under an unforeseen
    // name fails too. Such a row would share its unit with those that the clone step supplies.
    const auto bounds = familyBounds();
    for (int i = bounds.begin; i < bounds.end; ++i)
    {
        const auto id = atIndex (i)->getParameterID();
        EXPECT_FALSE (id.startsWith ("filter3") || id.startsWith ("filter4")) << id;
    }
}

TEST_F (TapEchoGlideAndMotion, RecordsFilterTwoRowsForCloningAndSlotOneRowsWithoutCopies)
{
    // A context of its own, filled by this family's adder alone, so the recorded lists and the
    // total below contain no rows from other families.
    velmor::AdderContext context;
    velmor::catalogue::addTapEchoGlideAndMotionParameters (context);

    juce::StringArray filterTwo;
    for (auto* parameter : context.append.filterTwoParameters)
        filterTwo.add (parameter->getParameterID());

    // The comparison includes order, which is the order in which the adder recorded the rows. A
    // new filter 2 row must be entered here at its place in that sequence and not at the end.
    const juce::StringArray expectedFilterTwo{ "filter2SteepSplitV64",   "filter2SteepSpreadV64",
                                               "filter2PhaseBlendV66",   "filter2VectorKernelV88",
                                               "filter2VectorOutputV88", "filter2VectorOutputLawV88" };
    EXPECT_EQ (filterTwo, expectedFilterTwo);

    // Slot 1's rows are recorded like every slot 1 row, but this generation
    // follows the slot replication, so slots 9 to 16 come from the slot loops.
    constexpr int slotOneBlockRows = 35 + 6 + 11 + 11 + 10 + 13;
    // Rows per slot in type order, each one mode, n controls and two clock rows: 1 + 3 + 2 = 6 for
    // Vector Resonant Phase, 1 + 10 + 2 = 13 for Vector Shift. Vector Tap adds 16 details to its
    // 19 and reaches 35. The sum is 86.
    constexpr int slotOneSeriesRows = 3; // band crossover, output law, mix law
    // Expects 86 + 3 = 89. Ids of slots 10 to 16 also begin with "fxSlot1", so a plain prefix
    // match would record eight slots and give 712.
    EXPECT_EQ (static_cast<int> (context.slotOneParameters.size()), slotOneBlockRows + slotOneSeriesRows);
    EXPECT_EQ (context.size(), kFamilySize);

    for (auto* parameter : context.slotOneParameters)
        EXPECT_TRUE (velmor::isFxSlotOneId (parameter->getParameterID())) << parameter->getParameterID();
}

} // namespace
