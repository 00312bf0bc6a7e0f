/*
 * Builds small preset documents in memory and checks the minimum reader version derived from their
 * contents. The first test hands over one parameter at a time and compares the number that
 * computePresetReaderRequirement returns. The other two call updatePresetReaderRequirements, which
 * writes its results into the document as attributes, and read those back. No file or preset
 * manager takes part, so the input of a case is just the document it builds.
 */
#include "presets/PresetReaderRequirements.h"

#include <gtest/gtest.h>

namespace
{

// Apart from its single Parameter the document holds just a Dependencies element at schema 1, so a
// requirement above 1 can be put down to that parameter's id and value.
std::unique_ptr<juce::XmlElement> documentWith (const juce::String& id, double value)
{
    auto root = std::make_unique<juce::XmlElement> ("VelmoraPreset");
    auto* dependencies = root->createNewChildElement ("Dependencies");
    dependencies->setAttribute ("schemaVersion", 1);
    auto* parameter = root->createNewChildElement ("Parameters")->createNewChildElement ("Parameter");
    parameter->setAttribute ("id", id);
    parameter->setAttribute ("value", value);
    return root;
}

struct RequirementCase
{
    const char* id;
    double value;
    int expected;
};

TEST (PresetReaderRequirements, EachRuleRaisesTheRequirementToItsVersion)
{
    // Neighbouring rows sit on both sides of a boundary: 1874 / 65535 expects 91 and 1875 / 65535
    // expects 92, so being one step off when turning the normalised value back into a code fails a
    // row.
    const RequirementCase cases[] = {
        { "osc1Gain", 0.7, 1 },
        { "osc1OvertoneV17", 0.5, 4 },
        { "osc1OvertoneV17", 0.49, 1 },
        { "mod3LevelV47", 0.99, 6 },
        { "mod3LevelV47", 1.0, 1 },
        { "fxSlot1TypeCode", 57.0 / 255.0, 87 },
        { "fxSlot2TypeCode", 45.0 / 255.0, 31 },
        { "fxSlot3TypeCode", 36.0 / 255.0, 7 },
        { "fxSlot3TypeCode", 34.0 / 255.0, 1 },
        { "mod1SynthTargetV2", 1875.0 / 65535.0, 92 },
        { "mod1SynthTargetV2", 1874.0 / 65535.0, 91 },
        { "mod1SynthTargetV2", 919.2 / 65535.0, 82 },
        { "mod1SynthTargetV2", 918.5 / 65535.0, 1 },
        { "mod1SynthTargetV2", 1520.0 / 65535.0, 82 },
        { "patchTrimDbV85", 0.5, 1 },
        { "patchTrimDbV85", 0.51, 37 },
        { "filter34Input", 0.49, 1 },
        { "filter34Input", 0.5, 109 },
        { "voice1TuningV149", 0.6, 43 },
        { "noiseSamplePitchPositionV154", 0.5, 1 },
        { "noiseSampleStartV154", 0.1, 48 },
        { "fxSlot2GraphicNode3PositionV164", 2.5 * 0.125, 1 },
        { "fxSlot2GraphicNode3PositionV164", 0.5, 58 },
        { "fxSlot2GraphicGainV164", 0.5, 1 },
        { "osc3PhaseExtraOffsetV175", 2.0 * 111.0 / 4096.0, 1 },
        { "osc3PhaseExtraOffsetV175", 0.2, 68 },
        { "fxSlot1UtilityWidthScaleV162", 0.25, 1 },
        { "lfo2FirstNoteV205", 1.0, 86 },
        { "osc2FirstNoteV205", 1.0, 1 },
    };

    for (const auto& c : cases)
    {
        const auto root = documentWith (c.id, c.value);
        EXPECT_EQ (velmor::computePresetReaderRequirement (*root), c.expected) << c.id << " = " << c.value;
    }
}

TEST (PresetReaderRequirements, CollectionWavetablesRaiseTheFloorAndTheDependencySchema)
{
    auto plain = documentWith ("osc1Gain", 0.5);
    velmor::updatePresetReaderRequirements (*plain);
    EXPECT_EQ (plain->getIntAttribute ("minimumReaderVersion"), 1);
    EXPECT_EQ (plain->getIntAttribute ("dependencySchemaVersion"), 1);

    auto collection = documentWith ("osc1Gain", 0.5);
    // The id goes on the root element, not among the parameters. Its tail is one letter repeated
    // 64 times, so no real table stands behind it.
    collection->setAttribute ("oscBWavetableId", "factory:collection:v1:" + juce::String::repeatedString ("a", 64));
    velmor::updatePresetReaderRequirements (*collection);
    EXPECT_EQ (collection->getIntAttribute ("minimumReaderVersion"), 3);
    EXPECT_EQ (collection->getIntAttribute ("dependencySchemaVersion"), 2);
    EXPECT_EQ (collection->getChildByName ("Dependencies")->getIntAttribute ("schemaVersion"), 2);
}

TEST (PresetReaderRequirements, NoteClipNeedsReader38AndStatedRequirementsNeverDrop)
{
    auto clip = documentWith ("osc1Gain", 0.5);
    clip->createNewChildElement ("NoteClipV92");
    velmor::updatePresetReaderRequirements (*clip);
    EXPECT_EQ (clip->getIntAttribute ("minimumReaderVersion"), 38);

    auto stated = documentWith ("osc1CascadeCircuitV62", 1.0);
    // Replacing a higher stated number with a lower computed one would let a reader open a
    // document that had declared itself too new for it.
    stated->setAttribute ("minimumReaderVersion", 100);
    velmor::updatePresetReaderRequirements (*stated);
    EXPECT_EQ (stated->getIntAttribute ("minimumReaderVersion"), 100);
}

} // namespace
