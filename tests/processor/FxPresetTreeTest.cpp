/*
 * Checks how effect presets and whole rack presets are saved and loaded, first as ValueTrees and
 * then as files. createFxPreset turns one slot or the rack into a tree and loadFxPreset writes it
 * back; the file functions put XML on disk in between. Saved states from before and after a load
 * are compared to see what it changed. A refused preset has to leave the processor as it was, so
 * the refusal tests set a known Mix before the load. Slots count from 0 in calls and from 1 in
 * parameter ids and rack keys.
 */
#include "FxEditTestSupport.h"
#include "ImpulseTestSupport.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "presets/FxPresetFile.h"
#include "processor/FxPresetCommands.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace fxedit;

// Type numbers as getFxSlotType returns them. TypeCode holds the type plus one, so type 15 is
// saved as 16.
constexpr int characterDelayType = 15;
constexpr int spaceReverbType = 14;
constexpr int toneFilterType = 33;
constexpr int vectorDynamicsType = 40;
constexpr int settingsType20 = 20;

juce::ValueTree firstValueWithId (const juce::ValueTree& preset, const juce::String& id)
{
    // A ValueTree is a handle to shared data, so setting a property on the returned child edits
    // the preset itself. If no child has the id, the result is an invalid tree.
    for (const auto& child : preset)
        if (child.hasType ("Value") && child["id"].toString() == id)
            return child;
    return {};
}

/** The slot numbers 1..16 of the "fxSlot" ids among `ids`, and -1 for any other id. */
std::set<int> slotsOf (const juce::StringArray& ids)
{
    // substring (6) cuts off "fxSlot" and getIntValue reads the digits that follow, so
    // "fxSlot16Mix" gives 16. The "FxRackState" entry of differences() gives -1, as startsWith
    // respects case.
    std::set<int> slots;
    for (const auto& id : ids)
        slots.insert (id.startsWith ("fxSlot") ? id.substring (6).getIntValue() : -1);
    return slots;
}

/** A Character Delay in slot 3 with values away from its defaults and a chosen impulse. */
void prepareDelayInSlot3 (VelmoraAudioProcessor& p)
{
    // Index 2 is slot 3. HoldCc gets a value too, so that the tests can show that a preset does
    // not carry it.
    setType (p, 2, characterDelayType);
    set (p, 2, "Mix", 42.0f);
    set (p, 2, "EchoP1", 0.3f);
    set (p, 2, "OutputDb", -3.5f);
    set (p, 2, "HoldCc", 20.0f);
    // These keys go straight into the shared rack state without an undo manager, so they make no
    // undo step. The slot number is appended to the key: "impulseDecayV91" and 3 give
    // "impulseDecayV913".
    auto rack = p.ensureFxRackState();
    rack.setProperty ("impulseId3", impulsetest::liveRoom, nullptr);
    rack.setProperty ("impulseScale3", 0.5, nullptr);
    rack.setProperty ("impulseDecayV91" + juce::String (3), 2.5, nullptr);
    p.setFxSlotBranch (2, 1);
}

TEST (FxEffectPreset, HoldsSlotRelativeIdsOfItsSlotOnly)
{
    EditRig r;
    prepareDelayInSlot3 (r.processor);
    const auto preset = r.processor.createFxPreset (2, false);

    EXPECT_EQ (preset.getType().toString(), "VelmoraFxPreset");
    EXPECT_EQ ((int) preset["schema"], 1);
    EXPECT_EQ (preset["kind"].toString(), "effect");
    EXPECT_EQ ((int) preset["branch"], 1);
    EXPECT_EQ (preset["impulseId"].toString(), impulsetest::liveRoom);
    EXPECT_DOUBLE_EQ ((double) preset["impulseScale"], 0.5);
    EXPECT_DOUBLE_EQ ((double) preset["impulseDecayV91"], 2.5);

    // The expected count comes from the processor's own parameters, so it follows when a slot
    // gains a control. The prefix "fxSlot3" fits slot 3 alone because the slots end at 16.
    int expected = 0;
    for (auto* parameter : r.processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        if (id.startsWith ("fxSlot3") && !id.endsWith ("HoldCc") && !id.endsWith ("HoldLatch"))
            ++expected;
    }
    EXPECT_EQ (preset.getNumChildren(), expected);
    EXPECT_FALSE (firstValueWithId (preset, "HoldCc").isValid());
    EXPECT_FALSE (firstValueWithId (preset, "HoldLatch").isValid());
    EXPECT_NEAR ((double) firstValueWithId (preset, "Mix")["value"], 42.0, 1.0e-3);
    EXPECT_NEAR ((double) firstValueWithId (preset, "TypeCode")["value"], 16.0, 1.0e-6);
}

TEST (FxEffectPreset, OfSlot1CarriesNothingOfSlots10To16)
{
    EditRig r;
    const auto preset = r.processor.createFxPreset (0, false);
    // Without a minimum count the loop below would also pass on a preset with no children.
    ASSERT_GT (preset.getNumChildren(), 100);
    for (const auto& child : preset)
    {
        const auto id = child["id"].toString();
        // Cutting "fxSlot1" off "fxSlot12Mix" would leave "2Mix", so a leading digit gives away a
        // value from slots 10 to 16.
        EXPECT_FALSE (juce::CharacterFunctions::isDigit (id[0])) << id;
        EXPECT_TRUE (r.processor.getParameterTree().getParameter ("fxSlot1" + id) != nullptr) << id;
    }
}

TEST (FxEffectPreset, ASlotThreePresetLoadedIntoSlotSevenChangesOnlySlotSeven)
{
    EditRig r;
    prepareDelayInSlot3 (r.processor);
    const auto preset = r.processor.createFxPreset (2, false);
    // The target's hold differs from the 20 in the source slot, so a copied hold would show.
    set (r.processor, 6, "HoldCc", 5.0f);
    r.forgetHistory();
    const auto before = save (r.processor);

    ASSERT_TRUE (r.processor.loadFxPreset (preset, 6));
    const auto after = save (r.processor);
    // 7 stands for the parameters of slot 7 and -1 for the rack state, where the branch and the
    // impulse data live.
    EXPECT_EQ (slotsOf (differences (before, after)), (std::set<int>{ -1, 7 }));

    EXPECT_EQ (r.processor.getFxSlotType (6), characterDelayType);
    for (const auto* suffix : { "Mix", "EchoP1", "OutputDb", "TypeCode" })
        EXPECT_SLOT_VALUE (value (r.processor, 6, suffix), value (r.processor, 2, suffix)) << suffix;
    EXPECT_SLOT_VALUE (value (r.processor, 6, "HoldCc"), 5.0f) << "the hold is a performance control";
    EXPECT_EQ (r.processor.getFxSlotBranch (6), 1);

    const auto rack = fxedit::rack (r.processor);
    EXPECT_EQ (rack["impulseId7"].toString(), impulsetest::liveRoom);
    EXPECT_DOUBLE_EQ ((double) rack["impulseScale7"], 0.5);
    EXPECT_DOUBLE_EQ ((double) rack["impulseDecayV91" + juce::String (7)], 2.5);

    // Only slot 7's keys of the rack state changed.
    const juce::StringArray slot7Keys{ "impulseId7",         "impulseScale7",    "impulsePeakV887", "impulseDesignV917",
                                       "impulseMinimumV917", "impulseDecayV917", "slot7Branch" };
    // rackProperties gives one "key=value" line for each property, so a line found only after the
    // load is a key that was added or got a new value.
    juce::StringArray beforeLines, afterLines;
    beforeLines.addLines (before.rack);
    afterLines.addLines (after.rack);
    for (const auto& line : afterLines)
        if (!beforeLines.contains (line))
        {
            const auto key = line.upToFirstOccurrenceOf ("=", false, false);
            EXPECT_TRUE (slot7Keys.contains (key)) << key;
        }
}

TEST (FxEffectPreset, ASlotWithoutAnImpulseSavesTheEmptyDefaults)
{
    EditRig r;
    const auto preset = r.processor.createFxPreset (4, false);
    EXPECT_EQ (preset["impulseId"].toString(), "");
    // A property that a tree lacks reads as 0.0, so 1.0 shows that the scale was really written.
    EXPECT_DOUBLE_EQ ((double) preset["impulseScale"], 1.0);
    EXPECT_FALSE ((bool) preset["impulsePeak"]);
}

TEST (FxEffectPreset, AValueJustBelowTheRangeIsClampedAndOneFurtherOffRefuses)
{
    EditRig r;
    auto preset = r.processor.createFxPreset (0, false);
    // -0.005 is near enough to the lower bound of 0 to be clamped, while -0.02 makes the whole
    // load fail. Mix is set to 50 before each load so that both outcomes can be told from the
    // starting value.
    firstValueWithId (preset, "Mix").setProperty ("value", -0.005, nullptr);
    set (r.processor, 0, "Mix", 50.0f);
    ASSERT_TRUE (r.processor.loadFxPreset (preset, 0));
    EXPECT_SLOT_VALUE (value (r.processor, 0, "Mix"), 0.0f);

    set (r.processor, 0, "Mix", 50.0f);
    firstValueWithId (preset, "Mix").setProperty ("value", -0.02, nullptr);
    EXPECT_FALSE (r.processor.loadFxPreset (preset, 0));
    EXPECT_SLOT_VALUE (value (r.processor, 0, "Mix"), 50.0f);
}

/** Removes every "Value" child whose id is `id`. */
void drop (juce::ValueTree& preset, const juce::String& id)
{
    // Counting down keeps the indices still to be visited valid after a child is removed.
    for (int i = preset.getNumChildren(); --i >= 0;)
        if (preset.getChild (i)["id"].toString() == id)
            preset.removeChild (i, nullptr);
}

TEST (FxEffectPreset, AnOlderPresetFillsInTheDefaultsOfLaterControls)
{
    EditRig r;
    const auto type20 = juce::String (velmor::getFxTypeInfo (settingsType20).key) + "Mode";
    const auto type40 = juce::String (velmor::getFxTypeInfo (vectorDynamicsType).key) + "Mode";
    const auto type40P1 = juce::String (velmor::getFxTypeInfo (vectorDynamicsType).key) + "P1";

    auto preset = r.processor.createFxPreset (1, false);
    for (const auto& id : { juce::String ("ShimmerGate"), type20, type40, type40P1 })
        drop (preset, id);

    // The slot's values are moved off their defaults, so a default filled in by the load can be
    // told from a value left alone.
    set (r.processor, 1, "ShimmerGate", 1.0f);
    set (r.processor, 1, type20, 2.0f);
    set (r.processor, 1, type40, 3.0f);
    set (r.processor, 1, type40P1, 0.9f);
    ASSERT_TRUE (r.processor.loadFxPreset (preset, 1));

    auto* gate = statetest::parameter (r.processor, id (1, "ShimmerGate"));
    // getDefaultValue gives a 0..1 position, so it is converted to the plain value before the
    // comparison.
    EXPECT_SLOT_VALUE (value (r.processor, 1, "ShimmerGate"), gate->convertFrom0to1 (gate->getDefaultValue()));
    // A missing id is not treated alike for all types: the mode of type 20 keeps the slot's 2,
    // while the mode and P1 of type 40 go back to their defaults.
    EXPECT_SLOT_VALUE (value (r.processor, 1, type20), 2.0f) << "modes of the older types stay";
    auto* mode40 = statetest::parameter (r.processor, id (1, type40));
    EXPECT_SLOT_VALUE (value (r.processor, 1, type40), mode40->convertFrom0to1 (mode40->getDefaultValue()));
    auto* p40 = statetest::parameter (r.processor, id (1, type40P1));
    EXPECT_SLOT_VALUE (value (r.processor, 1, type40P1), p40->convertFrom0to1 (p40->getDefaultValue()));
}

TEST (FxEffectPreset, IsOneUndoStepNamedByTheBranchChange)
{
    EditRig r;
    prepareDelayInSlot3 (r.processor);
    const auto preset = r.processor.createFxPreset (2, false);

    r.forgetHistory();
    const auto before = save (r.processor);
    ASSERT_TRUE (r.processor.loadFxPreset (preset, 8));
    EXPECT_EQ (undoSteps (r.processor), 1);
    // The preset has branch 1 and the slot is on branch 0, so the load also changes the branch,
    // and that change gives the single step its name.
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescription(), "Change FX branch");
    undo (r.processor);
    EXPECT_TRUE (differences (before, save (r.processor)).isEmpty())
        << differences (before, save (r.processor)).joinIntoString (" ");
    EXPECT_EQ (r.processor.getFxSlotBranch (8), 0);

    // With the slot already on branch 1 the load has no branch to change, and the step keeps the
    // name of the load.
    r.processor.setFxSlotBranch (8, 1);
    r.forgetHistory();
    ASSERT_TRUE (r.processor.loadFxPreset (preset, 8));
    EXPECT_EQ (undoSteps (r.processor), 1);
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescription(), "Load FX effect preset");
}

TEST (FxRackPreset, CopiesTheLayoutAndIsOneStep)
{
    EditRig source;
    prepareDelayInSlot3 (source.processor);
    source.processor.setFxRoutingMode (1);
    set (source.processor, 0, "HoldCc", 7.0f);
    statetest::setPlain (source.processor, "fxDryDb", -9.0f);
    statetest::setPlain (source.processor, "fxLevelMatch", 1.0f);
    // The slot index does not narrow a rack preset: 5 is passed, yet the delay of slot 3 and the
    // values of slot 16 are in the result.
    const auto preset = source.processor.createFxPreset (5, true);

    EXPECT_EQ (preset["kind"].toString(), "rack");
    // The rack state comes after the Value children, whose ids are full parameter ids here, unlike
    // the slot-relative ids of an effect preset.
    EXPECT_TRUE (preset.getChild (preset.getNumChildren() - 1).hasType ("FxRackState"));
    EXPECT_TRUE (firstValueWithId (preset, "fxSlot16Mix").isValid());
    EXPECT_TRUE (firstValueWithId (preset, "fxDryDb").isValid());
    EXPECT_FALSE (firstValueWithId (preset, "fxLevelMatch").isValid());
    EXPECT_FALSE (firstValueWithId (preset, "fxSlot1HoldCc").isValid());

    EditRig r;
    const auto before = save (r.processor);
    ASSERT_TRUE (r.processor.loadFxPreset (preset, 0));
    EXPECT_EQ (r.processor.getFxSlotType (2), characterDelayType);
    EXPECT_EQ (r.processor.getFxRoutingMode(), 1);
    EXPECT_EQ (r.processor.getFxSlotBranch (2), 1);
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxDryDb"), -9.0f);
    // The source had level match at 1. The preset does not carry it, so the target keeps its own
    // 0.
    EXPECT_SLOT_VALUE (statetest::plainValue (r.processor, "fxLevelMatch"), 0.0f);
    EXPECT_EQ (fxedit::rack (r.processor)["impulseId3"].toString(), impulsetest::liveRoom);
    EXPECT_EQ (undoSteps (r.processor), 1);
    EXPECT_EQ (r.processor.getUndoManager().getUndoDescription(), "Load FX rack preset");

    // One undo has to bring back the parameters and the rack state together, as both belong to the
    // same step.
    undo (r.processor);
    EXPECT_TRUE (differences (before, save (r.processor)).isEmpty());
    EXPECT_EQ (r.processor.getFxRoutingMode(), 0);
}

TEST (FxRackPreset, KeepsOnlyKnownRackKeysAndRepairsTheirValues)
{
    EditRig r;
    auto preset = r.processor.createFxPreset (0, true);
    auto rack = preset.getChildWithName ("FxRackState");
    // The values are set as text, the form they have when read from a file. Position 99 lies
    // outside 0 to 15 and falls back to index 2, branch 7 ends at 2, and a decay of 400 ends at
    // 32.
    rack.setProperty ("position3", "99", nullptr);
    rack.setProperty ("routingMode", "x", nullptr);
    rack.setProperty ("slot4Branch", "7", nullptr);
    rack.setProperty ("shellCommand", "rm -rf /", nullptr);
    rack.setProperty ("impulseDecayV91" + juce::String (2), "400", nullptr);

    // Starting from routing mode 2 shows that a dropped mode gives 0 and does not keep the current
    // one.
    r.processor.setFxRoutingMode (2);
    ASSERT_TRUE (r.processor.loadFxPreset (preset, 0));
    const auto state = fxedit::rack (r.processor);
    EXPECT_FALSE (state.hasProperty ("shellCommand"));
    EXPECT_EQ (r.processor.getFxSlotAtPosition (2), 2) << "an out-of-range position falls back to its own slot";
    EXPECT_EQ ((int) state["position3"], 2);
    EXPECT_EQ (r.processor.getFxRoutingMode(), 0) << "a routing mode that is no number is dropped";
    EXPECT_EQ (r.processor.getFxSlotBranch (3), 2);
    EXPECT_DOUBLE_EQ ((double) state["impulseDecayV91" + juce::String (2)], 32.0);
}

TEST (FxRackPreset, WithoutRackStateChangesParametersOnly)
{
    EditRig r;
    // The preset is taken while slot 3 is still empty, so the load has to empty it again. The type
    // is a parameter and returns to 0, but routing, branch and impulse belong to the rack state
    // and keep what was set after the save.
    auto preset = r.processor.createFxPreset (0, true);
    preset.removeChild (preset.getChildWithName ("FxRackState"), nullptr);
    prepareDelayInSlot3 (r.processor);
    r.processor.setFxRoutingMode (2);

    ASSERT_TRUE (r.processor.loadFxPreset (preset, 0));
    EXPECT_EQ (r.processor.getFxSlotType (2), 0);
    EXPECT_EQ (r.processor.getFxRoutingMode(), 2);
    EXPECT_EQ (r.processor.getFxSlotBranch (2), 1);
    EXPECT_EQ (fxedit::rack (r.processor)["impulseId3"].toString(), impulsetest::liveRoom);
}

//==============================================================================
// Refusals, each through a real file.

struct Refusal
{
    // Becomes part of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Chooses both the kind of preset to create and the kind that the load command asks for.
    bool rack;
    int slot;
    // Takes the tree by reference, so a row can edit it or put another tree in its place.
    std::function<void (juce::ValueTree&)> edit;
};

void setValueOf (juce::ValueTree& preset, const juce::String& id, const juce::var& value)
{
    firstValueWithId (preset, id).setProperty ("value", value, nullptr);
}

// Each row breaks one thing in a freshly created preset. "1e300" is finite as a double but too
// large for a float. The id "0Mix" in a preset for slot 1 would join with "fxSlot1" to
// "fxSlot10Mix", which belongs to slot 10, so it is not enough for the joined name to exist.
const Refusal refusals[] = {
    { "OtherRoot",
      false,
      0,
      [] (juce::ValueTree& p)
      {
          // The type of a ValueTree is fixed when it is made, so another root needs a new tree
          // with the same properties and children.
          juce::ValueTree other ("VelmoraPreset");
          other.copyPropertiesAndChildrenFrom (p, nullptr);
          p = other;
      } },
    { "SchemaTwo", false, 0, [] (juce::ValueTree& p) { p.setProperty ("schema", 2, nullptr); } },
    { "SchemaMissing", false, 0, [] (juce::ValueTree& p) { p.removeProperty ("schema", nullptr); } },
    { "KindChain", false, 0, [] (juce::ValueTree& p) { p.setProperty ("kind", "chain", nullptr); } },
    { "ValueMissing",
      false,
      0,
      [] (juce::ValueTree& p) { firstValueWithId (p, "Mix").removeProperty ("value", nullptr); } },
    { "ValueInfinite", false, 0, [] (juce::ValueTree& p) { setValueOf (p, "Mix", "inf"); } },
    { "ValueNotANumber", false, 0, [] (juce::ValueTree& p) { setValueOf (p, "Mix", "nan"); } },
    { "ValueNoNumber", false, 0, [] (juce::ValueTree& p) { setValueOf (p, "Mix", "loud"); } },
    { "ValueBeyondFloat", false, 0, [] (juce::ValueTree& p) { setValueOf (p, "Mix", "1e300"); } },
    { "DuplicateId",
      false,
      0,
      [] (juce::ValueTree& p) { p.appendChild (firstValueWithId (p, "Mix").createCopy(), nullptr); } },
    { "UnknownId",
      false,
      0,
      [] (juce::ValueTree& p) { firstValueWithId (p, "Mix").setProperty ("id", "Loudness", nullptr); } },
    { "FarBelowRange", false, 0, [] (juce::ValueTree& p) { setValueOf (p, "Mix", -0.02); } },
    { "FarAboveRange", false, 0, [] (juce::ValueTree& p) { setValueOf (p, "Mix", 100.02); } },
    { "IdOfAnotherSlot",
      false,
      0,
      [] (juce::ValueTree& p) { firstValueWithId (p, "Mix").setProperty ("id", "0Mix", nullptr); } },
    { "OtherChildType", false, 0, [] (juce::ValueTree& p) { p.appendChild (juce::ValueTree ("Note"), nullptr); } },
    { "EffectWithRackState",
      false,
      0,
      [] (juce::ValueTree& p) { p.appendChild (juce::ValueTree ("FxRackState"), nullptr); } },
    { "Empty", false, 0, [] (juce::ValueTree& p) { p.removeAllChildren (nullptr); } },
    { "RackOnlyRackState",
      true,
      0,
      [] (juce::ValueTree& p)
      {
          for (int i = p.getNumChildren(); --i >= 0;)
              if (!p.getChild (i).hasType ("FxRackState"))
                  p.removeChild (i, nullptr);
      } },
    { "RackLevelMatch",
      true,
      0,
      [] (juce::ValueTree& p)
      {
          // Added at the front so that FxRackState stays the last child, as in a saved rack, and
          // the extra id is the only difference.
          juce::ValueTree v ("Value");
          v.setProperty ("id", "fxLevelMatch", nullptr).setProperty ("value", 1.0, nullptr);
          p.addChild (v, 0, nullptr);
      } },
    { "RackForeignParameter",
      true,
      0,
      [] (juce::ValueTree& p)
      {
          juce::ValueTree v ("Value");
          v.setProperty ("id", "masterGain", nullptr).setProperty ("value", 0.0, nullptr);
          p.addChild (v, 0, nullptr);
      } },
};

class FxPresetRefusal : public ::testing::TestWithParam<Refusal>
{
};

TEST_P (FxPresetRefusal, ChangesNothing)
{
    const auto& refusal = GetParam();
    velmor::test::TemporaryFolder folder;
    EditRig r;
    prepareDelayInSlot3 (r.processor);

    auto preset = r.processor.createFxPreset (2, refusal.rack);
    refusal.edit (preset);
    const auto file = folder.child ("refused.vmfx");
    ASSERT_TRUE (velmor::writeFxPresetFile (preset, file));

    // Set after the preset was made, so that even a partial load would change a value and be seen.
    set (r.processor, refusal.slot, "Mix", 12.0f);
    r.forgetHistory();
    const auto before = save (r.processor);
    // The preset is refused both ways: from the file, where properties come back as text, and as
    // the tree in memory, where numbers are still numbers.
    EXPECT_FALSE (velmor::loadFxPresetFile (r.processor, refusal.slot, refusal.rack, file));
    EXPECT_FALSE (r.processor.loadFxPreset (preset, refusal.slot));
    EXPECT_TRUE (differences (before, save (r.processor)).isEmpty());
    EXPECT_EQ (undoSteps (r.processor), 0);
}

INSTANTIATE_TEST_SUITE_P (Presets,
                          FxPresetRefusal,
                          ::testing::ValuesIn (refusals),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The files themselves.

TEST (FxPresetFile, IsXmlWithCrLfLineEnds)
{
    velmor::test::TemporaryFolder folder;
    EditRig r;
    const auto file = folder.child (velmor::fxEffectPresetFileName);
    ASSERT_TRUE (velmor::saveFxPresetFile (r.processor, 0, false, file));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("<VelmoraFxPreset schema=\"1\" kind=\"effect\""));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CR LF pair taken out, a line feed that remains would be one without its carriage
    // return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST (FxPresetFile, LoadsOnlyTheKindOfItsCommand)
{
    velmor::test::TemporaryFolder folder;
    EditRig r;
    const auto effect = folder.child ("effect.vmfx");
    const auto rack = folder.child ("rack.vmfx");
    ASSERT_TRUE (velmor::saveFxPresetFile (r.processor, 0, false, effect));
    ASSERT_TRUE (velmor::saveFxPresetFile (r.processor, 0, true, rack));
    r.forgetHistory();
    // The third argument is the kind the command expects. The same files load at the end with the
    // matching kind, so the mismatch alone makes these two calls fail.
    EXPECT_FALSE (velmor::loadFxPresetFile (r.processor, 0, true, effect));
    EXPECT_FALSE (velmor::loadFxPresetFile (r.processor, 0, false, rack));
    EXPECT_EQ (undoSteps (r.processor), 0);
    EXPECT_TRUE (velmor::loadFxPresetFile (r.processor, 0, false, effect));
    EXPECT_TRUE (velmor::loadFxPresetFile (r.processor, 0, true, rack));
}

/** A real effect preset padded with an XML comment to exactly `bytes` bytes. */
void writePaddedPreset (VelmoraAudioProcessor& p, const juce::File& file, juce::int64 bytes)
{
    // A failed ASSERT ends only this helper; the calling test goes on.
    ASSERT_TRUE (velmor::saveFxPresetFile (p, 0, false, file));
    const auto text = file.loadFileAsString();
    const auto overhead = (juce::int64) text.getNumBytesAsUTF8() + 7; // "<!--" and "-->"
    ASSERT_LT (overhead, bytes);
    // "x" takes one byte in UTF-8, so characters and bytes count alike. For a text of 300 bytes
    // and a target of 1000, overhead is 307 and 693 characters are added: 300 + 4 + 693 + 3 =
    // 1000.
    const auto padded = text + "<!--" + juce::String::repeatedString ("x", (int) (bytes - overhead)) + "-->";
    // Written without a byte order mark and without converting line ends, as either could change
    // the size.
    ASSERT_TRUE (file.replaceWithText (padded, false, false, nullptr));
    ASSERT_EQ (file.getSize(), bytes);
}

TEST (FxPresetFile, TheLargestReadableSizeIsOneByteBelowAMebibyte)
{
    velmor::test::TemporaryFolder folder;
    EditRig r;
    const auto file = folder.child ("padded.vmfx");
    // The limit is inclusive: a file of exactly this many bytes loads, and one more byte is
    // refused.
    writePaddedPreset (r.processor, file, velmor::kMaximumFxPresetFileBytes);
    EXPECT_TRUE (velmor::loadFxPresetFile (r.processor, 0, false, file));

    writePaddedPreset (r.processor, file, velmor::kMaximumFxPresetFileBytes + 1);
    set (r.processor, 0, "Mix", 12.0f);
    r.forgetHistory();
    EXPECT_FALSE (velmor::loadFxPresetFile (r.processor, 0, false, file));
    EXPECT_SLOT_VALUE (value (r.processor, 0, "Mix"), 12.0f);
}

TEST (FxPresetFile, RefusesBrokenTextAndDeclarations)
{
    velmor::test::TemporaryFolder folder;
    EditRig r;
    const auto good = folder.child ("good.vmfx");
    ASSERT_TRUE (velmor::saveFxPresetFile (r.processor, 0, false, good));
    const auto text = good.loadFileAsString();

    // The two declaration entries keep the rest of a good preset intact, so the declaration itself
    // must cause the refusal.
    const juce::String broken[] = {
        "this is no preset",
        text.substring (0, text.length() / 2),
        text.replace ("<VelmoraFxPreset", "<!DOCTYPE VelmoraFxPreset [<!ENTITY a \"b\">]>\r\n<VelmoraFxPreset"),
        text.replace ("<VelmoraFxPreset", "<!ENTITY a \"b\">\r\n<VelmoraFxPreset"),
        {},
    };
    for (const auto& contents : broken)
    {
        const auto file = folder.child ("broken.vmfx");
        ASSERT_TRUE (file.replaceWithText (contents, false, false, nullptr));
        // Mix and history are set afresh in each pass, so the result of one text cannot carry over
        // to the next.
        set (r.processor, 0, "Mix", 12.0f);
        r.forgetHistory();
        EXPECT_FALSE (velmor::loadFxPresetFile (r.processor, 0, false, file)) << contents.substring (0, 40);
        EXPECT_SLOT_VALUE (value (r.processor, 0, "Mix"), 12.0f);
        EXPECT_EQ (undoSteps (r.processor), 0);
    }
    EXPECT_FALSE (velmor::loadFxPresetFile (r.processor, 0, false, folder.child ("missing.vmfx")));
}

TEST (FxPresetFile, ASlotThreeFileLoadsIntoSlotSeven)
{
    velmor::test::TemporaryFolder folder;
    // Two processors are used, so the file is the only way for the delay to get from one to the
    // other.
    EditRig source;
    prepareDelayInSlot3 (source.processor);
    const auto file = folder.child ("Delay.vmfx");
    ASSERT_TRUE (velmor::saveFxPresetFile (source.processor, 2, false, file));

    EditRig target;
    ASSERT_TRUE (velmor::loadFxPresetFile (target.processor, 6, false, file));
    const auto targetValues = statetest::parameterValues (target.processor);
    int compared = 0;
    for (const auto& [id, v] : statetest::parameterValues (source.processor))
        if (id.startsWith ("fxSlot3") && !id.endsWith ("HoldCc"))
        {
            // substring (7) drops "fxSlot3", so "fxSlot3Mix" is compared with "fxSlot7Mix". HoldCc
            // is skipped because the source has 20 there and the preset does not carry it.
            EXPECT_NEAR (targetValues.at ("fxSlot7" + id.substring (7)), v, 1.0e-6) << id;
            ++compared;
        }
    // Makes sure that the loop matched a slot's worth of ids and did not pass by comparing
    // nothing.
    EXPECT_GT (compared, 100);
    EXPECT_EQ (fxedit::rack (target.processor)["impulseId7"].toString(), impulsetest::liveRoom);
}

} // namespace
