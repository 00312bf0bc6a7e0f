/*
 * Checks how controller bindings are written into the processor's saved block and read back from
 * it. The tests replace the "ParameterMidiMappings" child in a real save, load the edited block
 * and compare the resulting table with a map from controller to mapping word. Values seen from a
 * controller are not part of the saved binding, so a restored word has an empty lower half.
 * Loading replaces the table as a whole, and a bad entry costs only itself.
 */
#include "ProcessorStateSupport.h"

#include "processor/MidiMappingState.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

using namespace statetest;
using velmor::midimapping::boundWord;

/** One "Mapping" element (or another type) with its attributes as text. */
struct Entry
{
    juce::String type = "Mapping";
    // Values are kept as text so that a test can write a controller such as "abc" or leave an
    // attribute out.
    std::map<juce::String, juce::String> attributes;
};

Entry mapping (const juce::String& cc, const juce::String& parameter)
{
    return { "Mapping", { { "cc", cc }, { "parameter", parameter } } };
}

/** A saved block of the processor whose "ParameterMidiMappings" child holds the entries. */
juce::MemoryBlock
withMappings (VelmoraAudioProcessor& processor, const std::vector<Entry>& entries, bool withChild = true)
{
    return editedSave (processor,
                       [&] (juce::XmlElement& root)
                       {
                           // The save may already carry a child from the source's own bindings. It
                           // is removed first, and deleted by the true argument, so the block
                           // holds just the given entries.
                           while (auto* existing = root.getChildByName ("ParameterMidiMappings"))
                               root.removeChildElement (existing, true);

                           // A block with no mappings child is a different case from one whose
                           // child is empty, and withChild chooses between them.
                           if (!withChild)
                               return;

                           auto* mappings = root.createNewChildElement ("ParameterMidiMappings");
                           for (const auto& entry : entries)
                           {
                               auto* element = mappings->createNewChildElement (entry.type);
                               for (const auto& [name, value] : entry.attributes)
                                   element->setAttribute (name, value);
                           }
                       });
}

std::map<int, uint64_t> boundControllers (const VelmoraAudioProcessor& processor)
{
    std::map<int, uint64_t> words;
    // Covers all 128 controllers, including those that can't be learned, so a binding that slipped
    // past the filter appears in the map. The full word is kept, so a leftover controller value
    // would also break a comparison.
    for (int controller = 0; controller < 128; ++controller)
        if (const auto word = processor.getMidiMappingWord (controller); word != 0)
            words[controller] = word;
    return words;
}

class MidiMappingState : public testing::Test
{
protected:
    void SetUp() override { VELMORA_REQUIRE_PARAMETERS (source, "masterGain", "velocityAmount", "qualityMode") }

    int indexOf (const char* id) const { return source.findParameterIndex (id); }

    VelmoraAudioProcessor source;
};

TEST_F (MidiMappingState, TravelsWithTheStateBlock)
{
    setPlain (source, "masterGain", -5.0f);
    // The entries are given out of controller order on purpose, so that the sorted order of the
    // save below can't come from the input.
    load (
        source,
        withMappings (
            source, { mapping ("119", "qualityMode"), mapping ("1", "masterGain"), mapping ("7", "velocityAmount") }));

    const std::map<int, uint64_t> expected{ { 1, boundWord (indexOf ("masterGain")) },
                                            { 7, boundWord (indexOf ("velocityAmount")) },
                                            { 119, boundWord (indexOf ("qualityMode")) } };
    ASSERT_EQ (boundControllers (source), expected) << "restored with no value seen yet";
    // The loaded child is not left in the live parameter tree. The bindings live in the
    // processor's table, and saving writes the child again from there.
    EXPECT_FALSE (source.getParameterTree().state.getChildWithName ("ParameterMidiMappings").isValid());

    const auto block = save (source);
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    auto* saved = xml->getChildByName ("ParameterMidiMappings");
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (xml->getChildElement (xml->getNumChildElements() - 1), saved) << "the last child of the block";
    ASSERT_EQ (saved->getNumChildElements(), 3);
    EXPECT_EQ (saved->getChildElement (0)->getIntAttribute ("cc"), 1) << "in controller order";
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("parameter"), "masterGain");
    EXPECT_EQ (saved->getChildElement (2)->getIntAttribute ("cc"), 119);

    VelmoraAudioProcessor restored;
    load (restored, block);
    EXPECT_EQ (boundControllers (restored), expected);
    EXPECT_NEAR (plainValue (restored, "masterGain"), -5.0f, 1.0e-3f);
}

TEST_F (MidiMappingState, BlockWithoutMappingsLeavesNone)
{
    // Binds one controller first, so that the load without a child has something to clear.
    load (source, withMappings (source, { mapping ("1", "masterGain") }));
    ASSERT_EQ (boundControllers (source).size(), 1u);

    load (source, withMappings (source, {}, false));
    EXPECT_TRUE (boundControllers (source).empty());
}

TEST_F (MidiMappingState, BrokenEntriesAreSkippedAndTheRestLoads)
{
    const auto gain = boundWord (indexOf ("masterGain"));
    const auto velocity = boundWord (indexOf ("velocityAmount"));

    struct Case
    {
        const char* label;
        std::vector<Entry> entries;
        std::map<int, uint64_t> expected;
    };

    std::vector<Entry> tooMany;
    // The first 300 entries name velocityAmount and the last 300 masterGain. Entries 300 to 599
    // run through controllers 44 to 127, 0 to 127 and 0 to 87, so each controller meets masterGain
    // last.
    for (int i = 0; i < 600; ++i)
        tooMany.push_back (mapping (juce::String (i % 128), i < 300 ? "velocityAmount" : "masterGain"));
    std::map<int, uint64_t> tooManyExpected;
    // The 119 learnable controllers all end on the same parameter. Loading thus accepts several
    // controllers for one parameter, whereas a learn releases the parameter's former one.
    for (int cc = 0; cc < 120; ++cc)
        if (cc != 64)
            tooManyExpected[cc] = gain;

    // An empty expected map means that no entry may bind. Text such as "7abc" must be refused as a
    // whole and not read as controller 7, and a bad entry must not stop the good one after it, as
    // the first row shows.
    const Case cases[] = {
        { "sustain controller 64", { mapping ("64", "masterGain"), mapping ("2", "masterGain") }, { { 2, gain } } },
        { "mode controllers 120 and 127", { mapping ("120", "masterGain"), mapping ("127", "velocityAmount") }, {} },
        { "negative and huge controllers", { mapping ("-1", "masterGain"), mapping ("1e9", "masterGain") }, {} },
        { "controller not a number",
          { mapping ("abc", "masterGain"), mapping ("7abc", "masterGain"), mapping ("", "masterGain") },
          {} },
        { "controller missing", { { "Mapping", { { "parameter", "masterGain" } } } }, {} },
        { "unknown parameter id", { mapping ("3", "noSuchParameter"), mapping ("4", "") }, {} },
        { "parameter missing", { { "Mapping", { { "cc", "5" } } } }, {} },
        { "later mapping for controller 7 wins",
          { mapping ("7", "masterGain"), mapping ("7", "velocityAmount") },
          { { 7, velocity } } },
        { "children of another type count too",
          { { "Binding", { { "cc", "9" }, { "parameter", "masterGain" } } } },
          { { 9, gain } } },
        { "600 entries", tooMany, tooManyExpected },
    };

    for (const auto& c : cases)
    {
        // The gain stands for the rest of the block: it must arrive at -11 even when no mapping in
        // the row is usable.
        setPlain (source, "masterGain", -11.0f);
        const auto block = withMappings (source, c.entries);

        // A new processor for each row keeps bindings from an earlier row out of the comparison.
        VelmoraAudioProcessor restored;
        load (restored, block);

        EXPECT_EQ (boundControllers (restored), c.expected) << c.label;
        EXPECT_NEAR (plainValue (restored, "masterGain"), -11.0f, 1.0e-3f)
            << c.label << ": the rest of the block loads";
    }
}

TEST (MidiMappingWord, HoldsThePositionAboveTheValue)
{
    EXPECT_EQ (boundWord (0), uint64_t (1) << 32);
    EXPECT_EQ (velmor::midimapping::boundParameter (boundWord (23660)), 23660);
    // The upper half holds 5, which is position 4 plus one; the 65 below it is a seen value of 64
    // and plays no part. A zero word has no position, so it gives -1.
    EXPECT_EQ (velmor::midimapping::boundParameter ((uint64_t (5) << 32) | 65), 4)
        << "a seen value leaves the position";
    EXPECT_EQ (velmor::midimapping::boundParameter (0), -1);

    // Runs a little past both ends of the MIDI range, so negative numbers and 128 and above are
    // checked as well as the gap at 64 and the limit at 119.
    for (int cc = -2; cc < 130; ++cc)
        EXPECT_EQ (velmor::midimapping::isLearnableController (cc), cc >= 0 && cc <= 119 && cc != 64) << cc;
}

} // namespace
