/*
 * Checks how a saved state that lacks parameters is completed, from single id lookups up to a full
 * load. The first tests compare the lookups that turn a child's id into a layout position, with
 * and without the packed id table. The next ones pin down which ids the default rules name and how
 * number text is read. The fixture then runs the migration steps on hand-built trees over a small
 * layout whose parameters have been moved off their defaults, so a filled default can be told from
 * a kept value. The last tests save a processor, cut children out of the block and load the result
 * into a second processor.
 */
#include "ProcessorStateSupport.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/ParameterLayoutBuilder.h"
#include "processor/ClampedNumber.h"
#include "processor/StateMigration.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor::state;

//==============================================================================
struct OrderLookupCase
{
    const char* label;
    const char* id;
    // The layout position at which the caller guesses the id stands. It is a hint that may be
    // wrong or outside the layout, and it must not change the answer.
    int expected;
    // The position the lookup must give, or -1 for an id the layout lacks.
    int found;
};

/** A layout of bare parameters with the given ids, and its map. */
struct SmallIndexedLayout
{
    // Positions follow the order of the ids: { "a", "b", "c" } puts "b" at 1. A repeated id is
    // accepted and gets a parameter for each occurrence.
    explicit SmallIndexedLayout (std::initializer_list<const char*> ids)
    {
        juce::Array<juce::AudioProcessorParameter*> list;
        for (const auto* id : ids)
        {
            // The list takes raw pointers, so the parameters are kept in a member that outlives
            // this constructor. Growth of the vector moves the unique_ptrs but not the parameters,
            // and pointers already in the list stay valid.
            owned.push_back (
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, 0.0f, 1.0f, 0.0f));
            list.add (owned.back().get());
        }
        map.build (list);
    }

    // Declared before the map, so the parameters are destroyed after it.
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    ParameterIndexMap map;
};

void expectOrderLookups (bool packed);

// In the second layout "b" comes twice, and the map names its last position.
// Both layouts are asked again once their packed id tables are made.
TEST (LayoutOrderLookup, GivesWhatTheMapGivesWhereverTheWalkExpectsTheId)
{
    // A fresh layout is built for each pass, since a map that has its table cannot serve for the
    // pass without one.
    for (const bool packed : { false, true })
    {
        SCOPED_TRACE (packed ? "with the packed id table" : "through the map");
        expectOrderLookups (packed);
    }
}

void expectOrderLookups (bool packed)
{
    // Distinct ids: whatever position is guessed, the answer is the id's own position.
    SmallIndexedLayout unique ({ "a", "b", "c" });
    if (packed)
        unique.map.makeIdTable();
    // The guesses cover a hit, a miss on either side and positions outside 0 to 2. With "b"
    // guessed at 2 the lookup meets "c" there and must still come back with 1. Guesses of 3, 1000
    // and -1 must not index the layout. "bb" guessed at the place of "b" checks that a shared
    // beginning does not count as a match.
    const OrderLookupCase uniqueCases[] = {
        { "where expected", "b", 1, 1 },
        { "expected elsewhere", "b", 2, 1 },
        { "expected before it", "c", 0, 2 },
        { "expected past the end", "a", 3, 0 },
        { "expected far past the end", "a", 1000, 0 },
        { "expected before the start", "c", -1, 2 },
        { "not in the layout", "d", 0, -1 },
        { "an empty id", "", 0, -1 },
        { "a longer id than the one expected", "bb", 1, -1 },
    };
    for (const auto& c : uniqueCases)
        EXPECT_EQ (findInLayoutOrder (unique.map, c.id, c.expected), c.found) << c.label;

    // "b" stands at 1 and at 3 here, so a guess can hit an occurrence that is not the one the map
    // names.
    SmallIndexedLayout repeated ({ "a", "b", "c", "b" });
    if (packed)
        repeated.map.makeIdTable();
    // The cases below rest on this: the map's answer for a repeated id is the last position. If it
    // fails, their expected values mean nothing, hence the assertion that stops.
    ASSERT_EQ (repeated.map.find ("b"), 3);
    // Guessing "b" at 1 finds a matching id right there, yet the answer must be 3. A shortcut that
    // accepted any match at the guessed position would give 1 and disagree with the map.
    const OrderLookupCase repeatedCases[] = {
        { "the first of a repeated id expected", "b", 1, 3 },
        { "the last of a repeated id expected", "b", 3, 3 },
        { "another id expected where it is", "c", 2, 2 },
    };
    for (const auto& c : repeatedCases)
        EXPECT_EQ (findInLayoutOrder (repeated.map, c.id, c.expected), c.found) << c.label;
}

// A child's position is that of its id as text, whatever the child's type; a
// child appended after the positions were found is looked up when asked for.
TEST (ChildPositions, NameEachChildsLayoutPositionAndLookUpLaterChildren)
{
    for (const bool packed : { false, true })
    {
        SCOPED_TRACE (packed ? "with the packed id table" : "through the map");
        // The id "2" is there to be matched by a child whose id property is a number, not text.
        SmallIndexedLayout layout ({ "a", "b", "c", "2" });
        if (packed)
            layout.map.makeIdTable();

        juce::ValueTree tree ("VelmoraState");
        // A void id leaves the property off altogether, which is a different case from an empty
        // id.
        const auto addChild = [&] (const char* type, const juce::var& id)
        {
            juce::ValueTree child (type);
            if (!id.isVoid())
                child.setProperty ("id", id, nullptr);
            tree.appendChild (child, nullptr);
        };
        addChild ("PARAM", "c");
        addChild ("PARAM", "a");
        addChild ("Settings", "b");
        addChild ("PARAM", {});
        addChild ("PARAM", "unknown");
        addChild ("PARAM", 2);

        // Six children exist at this point; the seventh is added afterwards, so its position
        // cannot be among those found here.
        const ChildPositions positions (tree, layout.map);
        addChild ("PARAM", "b");

        // In child order: "c" is 2, "a" is 0, "b" is 1 although its type is Settings, the child
        // without an id and the unknown id give -1, the number 2 reads as "2" and is 3, and the
        // late "b" is 1.
        const int expected[] = { 2, 0, 1, -1, -1, 3, 1 };
        for (int i = 0; i < (int) std::size (expected); ++i)
            EXPECT_EQ (positions.of (i), expected[i]) << "child " << i;

        // The ids present, from the positions found beforehand: a child of
        // any type counts, a child without an id does not.
        const PresentIds present (tree, layout.map, positions);
        // "unknown" counts as present: presence is about the tree's children, not about the
        // layout.
        for (const auto* id : { "a", "b", "c", "2", "unknown" })
            EXPECT_TRUE (present.contains (id)) << id;
        EXPECT_FALSE (present.contains ("absent"));
        // Seven children give five ids: one child has no id, and "b" occurs twice but counts once.
        EXPECT_EQ (present.size(), 5u);
        // The layout's "a", "b", "c" and "2" are all in the tree; the extra "unknown" does not
        // spoil the answer.
        EXPECT_TRUE (present.holdsEveryLayoutId());
    }
}

//==============================================================================
struct RuleCase
{
    const char* id;
    // True when a rule names the id, so that a block without it gets the default; false when it is
    // left to the other steps or keeps its value.
    bool filled;
};

TEST (StateMigrationRules, FillTheFamiliesAddedLaterAndNothingElse)
{
    // Many entries come in near pairs that differ in the result, such as "lfo3OneShot" and
    // "lfo3Rate". A version suffix alone does not decide: "osc1SourceV16" is not filled while
    // "oscillatorOwnUnisonMaskV16" is. Nor does the last digit, as "osc1SourceV6" and
    // "osc1SourceV26" are filled but "osc1SourceV206" is not. When a rule is widened, the false
    // entries show what it must not swallow.
    const RuleCase cases[]{
        { "fxSlot3QuorrelTwist", true },
        { "quorrelTwist", false },
        { "finishDrive", true },
        { "filter2LoopToneHz", true },
        { "lfo3OneShot", true },
        { "lfo3Rate", false },
        { "env3DelayMs", true },
        { "ampEnvADMode", true },
        { "filterEnvDelayMs", false },
        { "osc2Enabled", true },
        { "subEnabled", true },
        { "osc1FmRatio", true },
        { "osc2EngineV3", true },
        { "osc2EngineDetailP1", true },
        { "osc3ArchitectureV4", true },
        { "filter1ModelV4", true },
        { "filter1Model", false },
        { "fxSlot9Quality", true },
        { "fxSendDb", true },
        { "fxSendDbV2", false },
        { "fxSlot4HoldCc", true },
        { "sceneCustom3Target", true },
        { "soundDnaSeed", true },
        { "osc1SourceV6", true },
        { "osc1SourceV16", false },
        { "osc1SourceV206", false },
        { "osc1SourceV26", true },
        { "osc1SourceV28", false },
        { "fxSlot2Band3GainV2", true },
        { "fxSlot2GainV2", false },
        { "lfo2CustomShapeV2", true },
        { "lfo2ShapeV2", false },
        { "audioGraphBus1", true },
        { "oscillatorOwnUnisonMaskV16", true },
        { "fxSlot12EQTypeV2", true },
        { "fxSlot12TypeV2", false },
        { "fxSlot1MultibandCurveB2V3", true },
        { "delayTimeScale", true },
        { "fxSlot5ImpulseV88", true },
        { "masterGain", false },
        { "velocityAmount", false },
        { "fxSlot3TypeCode", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchesDefaultFamilyRule (c.id), c.filled) << c.id;
}

/** The quick lookup against the rule table tried rule by rule: every id of
    the real layout, each cut short by a byte, lengthened by a version
    suffix, and ids of no byte or one. */
TEST (StateMigrationRules, TheQuickLookupAgreesWithEveryRuleTriedInTurn)
{
    VelmoraAudioProcessor processor;
    // Ids shorter than, or equal to, a piece that a rule might look for, where a lookup by first
    // or last characters could read past the text.
    juce::StringArray ids{ "", "V", "2", "f", "fxSlot", "V17" };
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();
            // Besides the id itself, the altered forms miss a rule narrowly at the end, gain a new
            // ending, or lose their first character, so both ends of the match are tried.
            ids.addArray ({ id, id.dropLastCharacters (1), id + "V2", id.substring (1) });
        }

    int matched = 0;
    for (const auto& id : ids)
    {
        const bool expected = matchesDefaultFamilyRuleTryingEveryRule (id);
        // Stops at the first disagreement, because one wrong rule could otherwise report a great
        // many ids.
        ASSERT_EQ (matchesDefaultFamilyRule (id), expected) << id;
        matched += expected ? 1 : 0;
    }
    // Two lookups that both answered false to everything would agree as well; this count rules
    // that out.
    EXPECT_GT (matched, 1000) << "the layout holds many ids of the later families";
}

// The number is read whole, so "fxSlot16Mode" is 16 and not 1. Zero means that the id names no
// slot, whether the digits are lacking or the beginning differs, which lets callers compare with
// >= 9 directly.
TEST (StateMigrationRules, ReadsTheSlotNumberOfFxSlotIds)
{
    EXPECT_EQ (fxSlotNumberOfId ("fxSlot9SpaceD1"), 9);
    EXPECT_EQ (fxSlotNumberOfId ("fxSlot16Mode"), 16);
    EXPECT_EQ (fxSlotNumberOfId ("fxSlot1Mode"), 1);
    EXPECT_EQ (fxSlotNumberOfId ("fxSlotMode"), 0);
    EXPECT_EQ (fxSlotNumberOfId ("fxRackMode"), 0);
}

struct NumberCase
{
    const char* text;
    float expected;
};

TEST (StateMigrationRules, NumberTextRuleFallsBackAndLimits)
{
    // Lies inside the range and equals neither limit nor any number in the table, so a fallback
    // cannot be mistaken for a limited value.
    constexpr float fallback = 42.0f;
    // Empty and non-finite text gives the fallback, while finite numbers are limited to 0 to 100.
    // "abc" counts as 0, not as unreadable. "1e300" is too large for a float but is still a finite
    // number, so it must end at 100 and not take the fallback as "Infinity" does.
    const NumberCase cases[]{
        { "30", 30.0f },     { " 12.5 ", 12.5f },  { "", fallback },         { "nan", fallback },
        { "NaN", fallback }, { "-inf", fallback }, { "Infinity", fallback }, { "-5", 0.0f },
        { "250", 100.0f },   { "1e300", 100.0f },  { "abc", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (velmor::parseClampedNumber (c.text, fallback, 100.0f), c.expected) << "\"" << c.text << "\"";
}

//==============================================================================
/** A small layout with one member of each kind of migrated family, every
    parameter moved away from its default, so that a test sees which absent
    parameters took their default and which kept their value. */
class Migration : public testing::Test
{
protected:
    // Static because the harness member is initialised from it. The defaults are chosen to be told
    // apart: velocity has 100 and env 2 velocity 20, and the rack mode's default is its second
    // choice.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        velmor::AdderContext context;
        // The interval of 1 is what makes a velocity of 30.4 snap to 30 in the tests below.
        const auto percent = velmor::linearRange (0.0f, 100.0f, 1.0f);
        velmor::appendFloatParameter (context, "velocityAmount", "Velocity", percent, 100.0f);
        velmor::appendFloatParameter (context, "ampEnvAmount", "Amp Env", percent, 0.0f);
        velmor::appendFloatParameter (context, "env2Velocity", "Env 2 Velocity", percent, 20.0f);
        velmor::appendFloatParameter (context, "env2Amount", "Env 2 Amount", percent, 0.0f);
        velmor::appendChoiceParameter (context, "fxRackMode", "FX Rack", { "A", "B" }, 1);
        velmor::appendFloatParameter (context, "masterGain", "Master", velmor::linearRange (-60.0f, 12.0f, 0.0f), 0.0f);
        velmor::appendFloatParameter (context, "osc2SourceV6", "Source V6", percent, 5.0f);
        velmor::appendFloatParameter (context, "osc2SourceV16", "Source V16", percent, 5.0f);
        velmor::appendFloatParameter (context, spaceModeId (3), "Slot 3 Mode", percent, 1.0f);
        velmor::appendFloatParameter (context, "fxSlot3TypeCode", "Slot 3 Type", percent, 0.0f);
        velmor::appendFloatParameter (context, "fxSlot9TypeCode", "Slot 9 Type", percent, 0.0f);
        velmor::appendFloatParameter (context, "fxSlot16TypeCode", "Slot 16 Type", percent, 0.0f);
        velmor::appendChoiceParameter (context, "voiceLimit", "Polyphony", { "4", "8", "16", "32", "64" }, 2);
        return context.takeLayout();
    }

    // Takes the middle of the id from the effect type catalogue, so that the layout and the
    // expectations use the same key.
    static juce::String spaceModeId (int slot)
    {
        return "fxSlot" + juce::String (slot) + velmor::getFxTypeInfo (14).key + "Mode";
    }

    void SetUp() override
    {
        // The map refers to the harness's own parameters, so values set through either are seen by
        // both.
        map.build (harness.getParameters());

        // Lands at least a quarter of the range from the default before any snapping: a normalised
        // default of 0 goes to 0.75, one of 1 goes to 0.25.
        for (auto* parameter : map.parameters)
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.75f : 0.25f);
    }

    /** A block tree holding PARAM children for the given ids and values. */
    static juce::ValueTree blockWith (std::initializer_list<std::pair<const char*, const char*>> params)
    {
        juce::ValueTree tree ("VelmoraState");
        for (const auto& [id, value] : params)
        {
            juce::ValueTree child ("PARAM");
            // Values are stored as text, which lets a test pass "nan" or an empty string as a
            // block could hold it.
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", value, nullptr);
            tree.appendChild (child, nullptr);
        }
        return tree;
    }

    // A ValueTree is a handle to shared data, so the caller's tree is changed too, not just the
    // returned one. The present ids are collected before the migration, from the tree as the block
    // gave it.
    static juce::ValueTree migrated (juce::ValueTree tree, const ParameterIndexMap& layoutMap)
    {
        PresentIds present (tree);
        migrateOlderState (tree, present, layoutMap);
        return tree;
    }

    juce::ValueTree migrated (juce::ValueTree tree) const { return migrated (tree, map); }

    /** The value of the one child with the id, or NaN when there is none (or several). */
    static double valueOf (const juce::ValueTree& tree, const juce::String& id)
    {
        // NaN equals nothing, itself included, so a comparison with the result fails both for a
        // missing child and for one that was added twice.
        int found = 0;
        double value = std::nan ("");
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
            {
                ++found;
                value = static_cast<double> (child.getProperty ("value"));
            }
        return found == 1 ? value : std::nan ("");
    }

    // Must stay ahead of the map, which holds pointers to the harness's parameters.
    LayoutHarness harness{ layout() };
    ParameterIndexMap map;
};

struct VelocityCase
{
    const char* label;
    const char* velocityText; // nullptr: the block has no velocity child
    // The velocity the tree must hold after the migration, which may differ from the text the
    // block gave.
    double velocity;
    double ampAmount;
};

// The amount is 100 minus the velocity once that has been made valid. "30.4" snaps to 30 and gives
// 70, "150" is limited to 100 and gives 0, and "-5" becomes 0 and gives 100. An absent or
// unreadable velocity counts as its default of 100, giving 0. The corrected velocity is written
// back to the tree as well.
TEST_F (Migration, DerivesEnvelopeAmountsFromLegacyVelocity)
{
    const VelocityCase cases[]{
        { "thirty", "30", 30.0, 70.0 },   { "absent", nullptr, 100.0, 0.0 },
        { "nan", "nan", 100.0, 0.0 },     { "aboveRange", "150", 100.0, 0.0 },
        { "negative", "-5", 0.0, 100.0 }, { "snappedToInterval", "30.4", 30.0, 70.0 },
    };

    for (const auto& c : cases)
    {
        auto tree = c.velocityText != nullptr ? blockWith ({ { "velocityAmount", c.velocityText } }) : blockWith ({});
        tree = migrated (tree);
        EXPECT_DOUBLE_EQ (valueOf (tree, "velocityAmount"), c.velocity) << c.label;
        EXPECT_DOUBLE_EQ (valueOf (tree, "ampEnvAmount"), c.ampAmount) << c.label;
    }

    // The second pair uses its own legacy default (20).
    const auto tree = migrated (blockWith ({}));
    // No velocity child exists, so the default of 20 is used and the amount is 100 - 20 = 80.
    // Using the first pair's default of 100 would give 0.
    EXPECT_DOUBLE_EQ (valueOf (tree, "env2Velocity"), 20.0);
    EXPECT_DOUBLE_EQ (valueOf (tree, "env2Amount"), 80.0);
}

// An amount in the block means there is nothing to derive, so the velocity is not even corrected:
// its text "nan" stays as written. Reading it as text is what shows that.
TEST_F (Migration, LeavesAPresentEnvelopeAmountAndItsLegacyValueAlone)
{
    const auto tree = migrated (blockWith ({ { "velocityAmount", "nan" }, { "ampEnvAmount", "12" } }));
    EXPECT_EQ (tree.getChildWithProperty ("id", "velocityAmount").getProperty ("value").toString(), "nan");
    EXPECT_DOUBLE_EQ (valueOf (tree, "ampEnvAmount"), 12.0);
}

// This parameter must not be filled by the general default rule, which would give 1. A value that
// the block does hold is left alone.
TEST_F (Migration, AbsentRackModeBecomesTheFirstChoice)
{
    EXPECT_DOUBLE_EQ (valueOf (migrated (blockWith ({})), "fxRackMode"), 0.0) << "not the layout default 1";
    EXPECT_DOUBLE_EQ (valueOf (migrated (blockWith ({ { "fxRackMode", "1" } })), "fxRackMode"), 1.0);
}

TEST_F (Migration, FillsNamedFamiliesAndLeavesOthersToKeepTheirValue)
{
    // An empty block makes every parameter absent, so each child found below was added by a
    // migration step.
    const auto tree = migrated (blockWith ({}));

    EXPECT_DOUBLE_EQ (valueOf (tree, "masterGain"), 0.0);
    EXPECT_DOUBLE_EQ (valueOf (tree, "osc2SourceV6"), 5.0) << "ends in V6";
    EXPECT_DOUBLE_EQ (valueOf (tree, spaceModeId (3)), 1.0) << "effect-type parameters of every slot";
    EXPECT_DOUBLE_EQ (valueOf (tree, "fxSlot9TypeCode"), 0.0) << "every parameter of slots 9 to 16";
    EXPECT_DOUBLE_EQ (valueOf (tree, "fxSlot16TypeCode"), 0.0);
    EXPECT_DOUBLE_EQ (valueOf (tree, "voiceLimit"), 2.0);

    // No child at all is the sign that a parameter was left alone; keeping its value is the work
    // of a later step.
    EXPECT_FALSE (tree.getChildWithProperty ("id", "osc2SourceV16").isValid()) << "V16 is named by no rule";
    EXPECT_FALSE (tree.getChildWithProperty ("id", "fxSlot3TypeCode").isValid()) << "slot 3 keeps its value";
}

// The order matters: the migration runs first, and the ids are collected anew from its result.
// With ids collected earlier, the migrated parameters would still look absent and could be added
// again with their current values.
TEST_F (Migration, AbsentParametersThatNoStepNamesKeepTheirCurrentValue)
{
    auto tree = migrated (blockWith ({}));
    PresentIds present (tree);
    keepCurrentValuesOfAbsentParameters (tree, present, map);

    auto* typeCode = harness.parameters.getParameter ("fxSlot3TypeCode");
    // The fixture moved this one from 0 to 0.75 of its range, so the kept value is 75 and not the
    // default.
    EXPECT_DOUBLE_EQ (valueOf (tree, "fxSlot3TypeCode"), typeCode->convertFrom0to1 (typeCode->getValue()));
    EXPECT_DOUBLE_EQ (valueOf (tree, "masterGain"), 0.0) << "a migrated default is not overwritten";
    // The tree began empty, so an equal count, together with unique ids, means one child for each
    // parameter.
    EXPECT_EQ (tree.getNumChildren(), harness.getParameters().size());
}

TEST_F (Migration, CompleteBlockGetsNothingAdded)
{
    auto tree = harness.parameters.copyState();
    // Counted before the call, because the migration works on this same tree through the shared
    // handle.
    const int children = tree.getNumChildren();
    EXPECT_EQ (migrated (tree).getNumChildren(), children);
}

// Only values whose id the layout knows are touched. "inf" for the master gain is replaced by the
// parameter's present value, which the fixture put at 0.25 of -60 to 12, that is -42. "250" is
// readable and is limited to 100, and "3" is a valid choice index that stays.
TEST_F (Migration, SanitisingKeepsTheCurrentValueForUnreadableText)
{
    auto tree = blockWith ({ { "masterGain", "inf" },
                             { "velocityAmount", "250" },
                             { "ampEnvAmount", "" },
                             { "unknownId", "nan" },
                             { "voiceLimit", "3" } });
    sanitiseParameterValues (tree, map);

    auto* master = harness.parameters.getParameter ("masterGain");
    EXPECT_DOUBLE_EQ (valueOf (tree, "masterGain"), master->convertFrom0to1 (master->getValue()));
    EXPECT_DOUBLE_EQ (valueOf (tree, "velocityAmount"), 100.0);
    EXPECT_DOUBLE_EQ (valueOf (tree, "voiceLimit"), 3.0);
    // The layout has no range or current value for this id, so even unreadable text passes through
    // unchanged.
    EXPECT_EQ (tree.getChildWithProperty ("id", "unknownId").getProperty ("value").toString(), "nan");
}

//==============================================================================
// The same rules through the processor and its full layout.

TEST (ProcessorMigration, CurrentBlockGetsNothingAdded)
{
    // Guards the full layout: a parameter that a fresh state does not save, yet a rule or step
    // names, would show up here as an added child.
    VelmoraAudioProcessor processor;
    ParameterIndexMap map;
    map.build (processor.getParameters());

    auto tree = processor.getParameterTree().copyState();
    const int children = tree.getNumChildren();
    PresentIds present (tree);
    migrateOlderState (tree, present, map);
    EXPECT_EQ (tree.getNumChildren(), children);
}

TEST (ProcessorMigration, VelocityThirtyWithoutEnvelopeAmountGivesSeventy)
{
    VelmoraAudioProcessor source;
    VELMORA_REQUIRE_PARAMETERS (source, "velocityAmount", "ampEnvAmount")

    statetest::setPlain (source, "velocityAmount", 30.0f);
    // The velocity of 30 stays in the block and only the amount is cut out, which is the condition
    // that makes the migration derive it.
    const auto block =
        statetest::editedSave (source, [] (juce::XmlElement& root) { statetest::removeParam (root, "ampEnvAmount"); });

    VelmoraAudioProcessor target;
    statetest::load (target, block);
    // The values pass through the normalised range on the way in and out, so they are compared
    // with a small tolerance.
    EXPECT_NEAR (statetest::plainValue (target, "velocityAmount"), 30.0f, 1.0e-3f);
    EXPECT_NEAR (statetest::plainValue (target, "ampEnvAmount"), 70.0f, 1.0e-3f);
}

TEST (ProcessorMigration, BlockWithoutRackModeInstallsTheFirstChoice)
{
    VelmoraAudioProcessor source;
    VELMORA_REQUIRE_PARAMETERS (source, "fxRackMode")

    const auto block =
        statetest::editedSave (source, [] (juce::XmlElement& root) { statetest::removeParam (root, "fxRackMode"); });
    VelmoraAudioProcessor target;
    // A new processor starts at 1. Without this check, the 0 after the load could be the value it
    // had all along.
    ASSERT_EQ (statetest::plainValue (target, "fxRackMode"), 1.0f);
    statetest::load (target, block);
    EXPECT_EQ (statetest::plainValue (target, "fxRackMode"), 0.0f);
}

// The pointers belong to the processor and are valid only while it lives. Ids that name no slot
// give 0 and so drop out.
std::vector<juce::RangedAudioParameter*> parametersOfSlotsNineToSixteen (VelmoraAudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> found;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged != nullptr && fxSlotNumberOfId (ranged->getParameterID()) >= 9)
            found.push_back (ranged);
    }

    return found;
}

TEST (ProcessorMigration, BlockWithSlotsOneToEightLeavesTheOthersAtTheirDefaults)
{
    VelmoraAudioProcessor source;
    VELMORA_REQUIRE_PARAMETERS (source, "fxSlot3TypeCode", "fxSlot9TypeCode", "fxSlot16TypeCode")
    ASSERT_FALSE (matchesDefaultFamilyRule ("fxSlot3TypeCode"));

    const auto block = statetest::editedSave (source,
                                              [] (juce::XmlElement& root)
                                              {
                                                  for (auto* child = root.getFirstChildElement(); child != nullptr;)
                                                  {
                                                      // Fetched before the removal, which deletes the
                                                      // child and with it the link to the next one.
                                                      auto* next = child->getNextElement();
                                                      const auto id = child->getStringAttribute ("id");
                                                      // The type code of slot 3 is cut out as well, as a
                                                      // counterexample: it is absent like the late slots
                                                      // but no rule names it.
                                                      if (fxSlotNumberOfId (id) >= 9 || id == "fxSlot3TypeCode")
                                                          root.removeChildElement (child, true);
                                                      child = next;
                                                  }
                                              });

    VelmoraAudioProcessor target;
    // A value set by hand before the load, so that keeping it can be told from a reset.
    statetest::setPlain (target, "fxSlot3TypeCode", 12.0f);
    const auto lateSlotParameters = parametersOfSlotsNineToSixteen (target);
    ASSERT_FALSE (lateSlotParameters.empty());

    // Moves each to the end of the range farther from its default; otherwise a load that ignored
    // these parameters would pass too.
    for (auto* parameter : lateSlotParameters)
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    statetest::load (target, block);

    // Covers every parameter of the late slots, including those whose ids no family would name in
    // a lower slot.
    for (auto* parameter : lateSlotParameters)
        ASSERT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getParameterID();

    EXPECT_FLOAT_EQ (statetest::plainValue (target, "fxSlot3TypeCode"), 12.0f) << "named by no step: keeps its value";
}

} // namespace
