/*
 * Reads small hand-written state blocks twice, with and without a table of known parameter ids,
 * and holds the two results against each other. With the table, a PARAM child in the plain
 * id-then-value form leaves the tree and becomes a record in parameterValues; without it the child
 * stays in the tree. Putting the records back with insertRecordsAsChildren must give the tree that
 * was read without the table, child order included. The later tests take the same path through a
 * whole processor: a block is saved, sometimes edited as XML, loaded into a second processor and
 * compared by value or by bytes.
 */
#include "ProcessorStateSupport.h"
#include "StateBlockBytes.h"

#include "processor/LayoutIdTable.h"
#include "processor/ParameterIndexMap.h"
#include "processor/StateBlockCodec.h"
#include "processor/StateMigration.h"
#include "processor/StateParameterValues.h"
#include "processor/StateTextReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using namespace velmor::state;

/** Three bare parameters ("level" and "mix" in 0..1, "cutoff" in 20..20000),
    their layout map and its packed ids. */
struct SmallLayout
{
    // The order of the adds fixes the order of the list that build receives. The id table is made
    // last, once the map is built, and the tests dereference idTable without a check, so it has to
    // be there when the constructor ends.
    SmallLayout()
    {
        add ("level", 0.0f, 1.0f);
        add ("cutoff", 20.0f, 20000.0f);
        add ("mix", 0.0f, 1.0f);
        map.build (list);
        map.makeIdTable();
    }

    // The last argument makes the low end the default as well, so "cutoff" starts at 20 and the
    // other two at 0.
    void add (const char* id, float low, float high)
    {
        owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, low, high, low));
        list.add (owned.back().get());
    }

    // Owns the parameters, since list holds bare pointers to them. They sit on the heap, so those
    // pointers stay good while the vector grows. Being declared first it is destroyed last, after
    // the map and the list.
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    juce::Array<juce::AudioProcessorParameter*> list;
    ParameterIndexMap map;
};

struct RecordCase
{
    const char* label;
    const char* text;
    int records; // how many PARAM children become records; -1: the block is refused

    // Lets a failing case print as its label in place of a dump of the struct's bytes.
    friend std::ostream& operator<< (std::ostream& out, const RecordCase& c) { return out << c.label; }
};

// The count covers the children that leave the tree, not the elements in the text:
// "amongOtherChildren" has five children, of which two become records and A, B and C stay. A
// number outside the parameter's range still makes a record, because range is dealt with by
// sanitising and not by reading. In "repeatedInBothForms" the middle value starts with a space, so
// it stays a child between two records of the same id, and that order has to survive.
const RecordCase kRecordCases[]{
    { "asWritten", R"(<S a="1"><PARAM id="level" value="0.25"/><PARAM id="mix" value="-0.5"/></S>)", 2 },
    { "exponent", R"(<S><PARAM id="level" value="2.5e-1"/><PARAM id="mix" value="1E0"/></S>)", 2 },
    { "outsideItsRange", R"(<S><PARAM id="cutoff" value="99999"/><PARAM id="level" value="-3"/></S>)", 2 },
    { "amongOtherChildren",
      R"(<S><A/><PARAM id="level" value="0.1"/><B x="2"/><PARAM id="cutoff" value="440"/><C/></S>)",
      2 },
    { "declarationAndSpaces",
      "<?xml version=\"1.0\"?>\n<S>\n  <PARAM id=\"level\" value=\"0.5\"/>\n  <T/>\n</S>\n",
      1 },
    // Every other form is read into a tree child, as before.
    { "unknownId", R"(<S><PARAM id="other" value="0.5"/><PARAM id="" value="0.5"/></S>)", 0 },
    { "idInOtherCase", R"(<S><PARAM id="Level" value="0.5"/></S>)", 0 },
    { "spaceBeforeTheEnd", R"(<S><PARAM id="level" value="0.5" /></S>)", 0 },
    { "valueFirst", R"(<S><PARAM value="0.5" id="level"/></S>)", 0 },
    { "anotherAttribute", R"(<S><PARAM id="level" value="0.5" x="1"/></S>)", 0 },
    { "noValue", R"(<S><PARAM id="level"/></S>)", 0 },
    { "referenceInValue", R"(<S><PARAM id="level" value="&#48;.5"/></S>)", 0 },
    { "referenceInId", R"(<S><PARAM id="l&#101;vel" value="0.5"/></S>)", 0 },
    { "spacesInValue", R"(<S><PARAM id="level" value=" 0.5"/><PARAM id="mix" value="0.5 "/></S>)", 0 },
    { "plusSign", R"(<S><PARAM id="level" value="+0.5"/></S>)", 0 },
    { "notANumber", R"(<S><PARAM id="level" value="abc"/><PARAM id="mix" value="nan"/></S>)", 0 },
    { "infinite", R"(<S><PARAM id="level" value="1e999"/><PARAM id="mix" value="-inf"/></S>)", 0 },
    { "longExponents", R"(<S><PARAM id="level" value="1e00001"/><PARAM id="mix" value="5e-400000"/></S>)", 0 },
    { "eighteenDigits", R"(<S><PARAM id="level" value="0.123456789012345678"/></S>)", 0 },
    { "openAndClosed", R"(<S><PARAM id="level" value="0.5"></PARAM></S>)", 0 },
    { "deeperThanTheRoot", R"(<S><G><PARAM id="level" value="0.5"/></G></S>)", 0 },
    { "theRootItself", R"(<PARAM id="level" value="0.5"/>)", 0 },
    { "repeatedInBothForms",
      R"(<S><PARAM id="level" value="0.1"/><PARAM id="level" value=" 0.2"/><PARAM id="level" value="0.3"/></S>)",
      2 },
    { "textAfterTheRoot", R"(<S><PARAM id="level" value="0.1"/></S><T/>)", 0 }, // the general parser takes it
    // Refused either way, with the same sentence.
    { "cutOff", R"(<S><PARAM id="level" value="0.1"/>)", -1 },
    { "cutOffInsideAChild", R"(<S><PARAM id="level" value="0.1)", -1 },
    { "entityDeclaration", R"(<!DOCTYPE S [<!ENTITY e "x">]><S><PARAM id="level" value="0.1"/></S>)", -1 },
};

class StateParameterRecords : public testing::TestWithParam<RecordCase>
{
};

/** Records put back as children as written give the tree the general form
    gives; put back as numbers, they give it once both are sanitised as a load
    sanitises them. A block is refused by both forms alike. */
TEST_P (StateParameterRecords, GiveTheTreeOfTheChildrenTheyStandFor)
{
    const auto& c = GetParam();
    const SmallLayout layout;
    const auto block = stateblock::wrapText (c.text);

    // No id table here, so no child can become a record; this tree is the reference for the two
    // others read from the same block.
    auto asChildren = readStateBlock (block.getData(), block.getSize());
    auto withRecords = readStateBlock (block.getData(), block.getSize(), *layout.map.idTable);
    EXPECT_TRUE (asChildren.parameterValues.empty());
    EXPECT_EQ (withRecords.error, asChildren.error);

    if (c.records < 0)
    {
        EXPECT_FALSE (asChildren.tree.isValid());
        EXPECT_FALSE (withRecords.tree.isValid());
        // Equal errors were checked above, but two empty ones would pass that check too, so a
        // refusal must also carry a sentence.
        EXPECT_FALSE (withRecords.error.isEmpty());
        return;
    }

    ASSERT_TRUE (asChildren.tree.isValid()) << asChildren.error;
    ASSERT_TRUE (withRecords.tree.isValid()) << withRecords.error;
    EXPECT_EQ (static_cast<int> (withRecords.parameterValues.size()), c.records);
    // No child may be lost or counted twice: for "amongOtherChildren" it is 3 left in the tree
    // plus 2 records against 5.
    EXPECT_EQ (withRecords.tree.getNumChildren() + c.records, asChildren.tree.getNumChildren());

    // A third read, because inserting empties the records and fills the tree, while withRecords is
    // still needed untouched for the pass with numbers below.
    auto asWritten = readStateBlock (block.getData(), block.getSize(), *layout.map.idTable);
    insertRecordsAsChildren (asWritten.tree, asWritten.parameterValues, layout.map, RecordValue::asWritten);
    EXPECT_TRUE (asWritten.parameterValues.empty());
    // Has to come before the sanitising below, which works on asChildren.tree itself; here that
    // tree still holds its values as they were read.
    EXPECT_TRUE (asWritten.tree.isEquivalentTo (asChildren.tree)) << asWritten.tree.toXmlString() << "\nversus\n"
                                                                  << asChildren.tree.toXmlString();

    // The reference tree is sanitised in one go, the other in two parts: children left in the
    // tree, such as the " 0.2" of "repeatedInBothForms", and then the records. Insertion comes
    // after both, so the records are sanitised as records and not as children.
    sanitiseParameterValues (asChildren.tree, layout.map);
    sanitiseParameterValues (withRecords.tree, layout.map);
    sanitiseRecordValues (withRecords.parameterValues, layout.map);
    insertRecordsAsChildren (withRecords.tree, withRecords.parameterValues, layout.map, RecordValue::asNumber);

    EXPECT_TRUE (withRecords.parameterValues.empty());
    EXPECT_TRUE (withRecords.tree.isEquivalentTo (asChildren.tree)) << withRecords.tree.toXmlString() << "\nversus\n"
                                                                    << asChildren.tree.toXmlString();
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Cases,
                          StateParameterRecords,
                          testing::ValuesIn (kRecordCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (StateParameterRecords, KeepTheirPlacesWhenChildrenBeforeThemAreRemoved)
{
    const SmallLayout layout;
    const char* text =
        R"(<S><PARAM id="level" value="0.1"/><A/><PARAM id="mix" value="0.2"/><B/><C/><PARAM id="cutoff" value="30"/></S>)";
    // The tree now holds A, B and C at indices 0, 1 and 2, while the records stand for places 0, 2
    // and 5 of the block's six children.
    auto read = readPlainStateText (text, kMaxStateElementDepth, *layout.map.idTable);
    ASSERT_TRUE (read.tree.isValid());
    ASSERT_EQ (read.parameterValues.size(), 3u);

    // B goes (index 1), then A (index 0): the records keep their order among A, C.
    removeChildKeepingRecordsInPlace (read.tree, read.parameterValues, 1);
    // The index counts the tree's own children, not the records. Going from the back keeps it
    // simple: had A gone first, B would have moved from index 1 to 0.
    removeChildKeepingRecordsInPlace (read.tree, read.parameterValues, 0);
    insertRecordsAsChildren (read.tree, read.parameterValues, layout.map, RecordValue::asNumber);

    juce::StringArray order;
    for (const auto& child : read.tree)
        order.add (child.getType().toString() + ":" + child.getProperty ("id").toString());
    // C has no id property, so nothing follows its colon.
    EXPECT_EQ (order.joinIntoString (" "), "PARAM:level PARAM:mix C: PARAM:cutoff");
    // Index 3 counts the records now back in the tree: level, mix, C, cutoff.
    EXPECT_EQ (static_cast<double> (read.tree.getChild (3).getProperty ("value")), 30.0);
}

TEST (StateParameterRecords, ADepthLimitBelowTheRootsChildrenTakesNone)
{
    const SmallLayout layout;
    const char* text = R"(<S><PARAM id="level" value="0.1"/></S>)";
    // A limit of 1 admits the root alone. The PARAM child is then one level too deep and the whole
    // read fails, so taking a child as a record does not get it past the depth limit; with 2 it is
    // read and gives one record.
    EXPECT_FALSE (readPlainStateText (text, 1, *layout.map.idTable).tree.isValid());
    EXPECT_EQ (readPlainStateText (text, 2, *layout.map.idTable).parameterValues.size(), 1u);
}

//==============================================================================
// Through the processor's load.

/** A parameter of the real layout whose plain range holds both test values. */
struct TwoValues
{
    // Belongs to the processor it was found in, so it must not be used after that processor is
    // gone. Null means that no suitable parameter was found.
    juce::RangedAudioParameter* parameter = nullptr;
    float first = 0.0f;
    float second = 0.0f;
};

// Takes the first continuous float parameter and its plain values at a quarter and three quarters
// of the normalised range; on a linear range of 0 to 1 these are 0.25 and 0.75. Callers have to
// check for the null pointer of the empty result.
TwoValues twoValuesOf (VelmoraAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (p); ranged != nullptr && !ranged->isDiscrete())
            return { ranged, ranged->convertFrom0to1 (0.25f), ranged->convertFrom0to1 (0.75f) };
    return {};
}

/** The saved block with one more PARAM child for `id` right after its own,
    whose value text is `later`. */
juce::MemoryBlock withSecondAppearance (VelmoraAudioProcessor& processor,
                                        const juce::String& id,
                                        const juce::String& earlier,
                                        const juce::String& later)
{
    return statetest::editedSave (processor,
                                  [&] (juce::XmlElement& root)
                                  {
                                      auto* own = statetest::findParam (root, id);
                                      // A failed ASSERT returns from the lambda alone, which is
                                      // why the lambda must return nothing.
                                      ASSERT_NE (own, nullptr);
                                      own->setAttribute ("value", earlier);
                                      auto* again = new juce::XmlElement ("PARAM");
                                      again->setAttribute ("id", id);
                                      again->setAttribute ("value", later);
                                      // Counts the siblings ahead of the child found: if it is the
                                      // third, index ends at 2 and the new element goes in at 3,
                                      // directly behind it. The walk ends on meeting that child,
                                      // so it has to be a direct child of the root.
                                      int index = 0;
                                      for (auto* child = root.getFirstChildElement(); child != own;
                                           child = child->getNextElement())
                                          ++index;
                                      // The root takes ownership of the new element here.
                                      root.insertChildElement (again, index + 1);
                                  });
}

TEST (StateParameterRecords, AParametersLaterAppearanceInABlockWinsWhicheverFormEachIsIn)
{
    VelmoraAudioProcessor source;
    const auto values = twoValuesOf (source);
    ASSERT_NE (values.parameter, nullptr);
    const auto id = values.parameter->getParameterID();
    // Written with six decimals, so the text may differ slightly from the float. The expected
    // values below are therefore parsed back from the text.
    const juce::String first (values.first, 6);
    const juce::String second (values.second, 6);

    struct Order
    {
        const char* label;
        juce::String earlier;
        juce::String later;
        float expected;
    };

    // A leading space keeps a value out of the record form.
    const Order orders[]{
        { "recordThenChild", first, " " + second, second.getFloatValue() },
        { "childThenRecord", " " + first, second, second.getFloatValue() },
        { "recordThenRecord", second, first, first.getFloatValue() },
    };

    for (const auto& order : orders)
    {
        // A new processor for each order, so that a value left by the previous load cannot pass
        // for the result of this one.
        VelmoraAudioProcessor target;
        statetest::load (target, withSecondAppearance (source, id, order.earlier, order.later));
        // The expected value makes the trip through the parameter's own conversion as well, so
        // snapping and float rounding count on both sides.
        EXPECT_FLOAT_EQ (statetest::plainValue (target, id),
                         values.parameter->convertFrom0to1 (values.parameter->convertTo0to1 (order.expected)))
            << order.label;
    }
}

TEST (StateParameterRecords, SavedOnlyChildrenAheadOfTheParametersLeaveTheRestoredBlockAsSaved)
{
    VelmoraAudioProcessor source;
    // The source goes to 0.7 and the target to 0.6 further down, so a parameter the load misses
    // shows up in the final comparison.
    statetest::moveEveryParameter (source, 0.7f);
    source.getParameterTree().state.setProperty ("uiScale", 1.25, nullptr);
    const auto original = statetest::save (source);

    // The two trailing children of a saved block moved to its front.
    auto xml = statetest::xmlOf (original);
    ASSERT_NE (xml, nullptr);
    // Collected first and moved afterwards, because unlinking a child during the iteration would
    // break the walk along the siblings.
    juce::Array<juce::XmlElement*> trailing;
    for (auto* child : xml->getChildIterator())
        if (child->hasTagName ("ParameterMidiMappings") || child->hasTagName ("HardwareXY"))
            trailing.add (child);
    ASSERT_EQ (trailing.size(), 2);
    for (auto* child : trailing)
    {
        // False detaches the element without deleting it; the prepend on the next line hands it
        // back to the root. Prepending one after the other also reverses the two.
        xml->removeChildElement (child, false);
        xml->prependChildElement (child);
    }
    juce::MemoryBlock reordered;
    juce::AudioProcessor::copyXmlToBinary (*xml, reordered);

    VelmoraAudioProcessor target;
    statetest::moveEveryParameter (target, 0.6f);
    statetest::load (target, reordered);
    // Compared with the original and not with the reordered block: the next save must have the two
    // children at the end again.
    EXPECT_TRUE (statetest::save (target) == original);
}

/** A live tree that lacks a parameter's child cannot be updated in place:
    the loaded tree replaces it, with the records back among its children. */
TEST (StateParameterRecords, ALiveTreeReplacedByTheLoadedOneGetsEveryValueInTheBlocksOrder)
{
    VelmoraAudioProcessor source;
    statetest::moveEveryParameter (source, 0.7f);
    const auto block = statetest::save (source);

    VelmoraAudioProcessor target;
    statetest::moveEveryParameter (target, 0.6f);
    // A reference to the live state and not a copy of its handle, so it still names the
    // processor's state if that is replaced.
    auto& live = target.getParameterTree().state;
    const auto firstParameter = live.getChildWithName ("PARAM");
    ASSERT_TRUE (firstParameter.isValid());
    live.removeChild (firstParameter, nullptr);

    statetest::load (target, block);
    for (auto* parameter : source.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();
            ASSERT_EQ (statetest::plainValue (target, id), ranged->convertFrom0to1 (ranged->getValue())) << id;
        }
    // Equal bytes cover the order of the children too, which the value checks above cannot see.
    EXPECT_TRUE (statetest::save (target) == block);
}

} // namespace
