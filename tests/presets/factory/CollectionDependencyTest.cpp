/*
 * Checks how preset documents that name Factory collection wavetables are refused or loaded. The
 * refusal cases each build root attributes and a Dependencies block, then send one text through
 * three routes: the document check, a load through the manager and a rescan. The first two must
 * give the same sentence, and the catalogue must not list the file. The remaining tests load a
 * valid document, save a sound that plays such a table and check the result, and show that a
 * document without such tables passes the dependency checks without a reader version or
 * Dependencies block.
 */
#include "presets/PresetDocument.h"
#include "presets/PresetManagerFixture.h"
#include "presets/factory/CompiledDependencies.h"
#include "presets/factory/FactoryResources.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::PresetManagerFixture;

juce::String amberBloomId()
{
    // Takes the first row of the pack table. The load test below expects this id to give the bank
    // named "Amber Bloom", so putting another row first breaks that test.
    return velmor::factoryResources::collectionPackTable()[0].contentId;
}

/** A Dependencies block of these references (oscillator letter, id). */
juce::String dependencyBlock (const std::vector<std::pair<const char*, juce::String>>& references)
{
    juce::String text = "  <Dependencies schemaVersion=\"2\">\r\n";
    // Writes the references in the order given and keeps repeats, so a case can name one
    // oscillator twice or leave one out.
    for (const auto& [letter, id] : references)
        text << "    <Wavetable oscillator=\"" << letter << "\" id=\"" << id << "\" policy=\"reference\"/>\r\n";
    return text + "  </Dependencies>\r\n";
}

/** The four references of a document whose oscillator A names `idA`. */
juce::String dependencies (const juce::String& idA)
{
    // Oscillators B to D name factory:core here and in rootFor, so a document made from both with
    // the same idA agrees with itself, and a refusal comes from the one thing a case alters.
    return dependencyBlock (
        { { "A", idA }, { "B", "factory:core" }, { "C", "factory:core" }, { "D", "factory:core" } });
}

juce::String rootFor (const juce::String& idA, int reader = 3, int dependencySchema = 2)
{
    // Reader 3 and dependency schema 2 are the lowest pair the refusal sentence asks for; the
    // readerTwo case lowers the reader to 2 and leaves the rest as it is.
    return "formatVersion=\"2\" name=\"Collection\" minimumReaderVersion=\"" + juce::String (reader) +
           "\" dependencySchemaVersion=\"" + juce::String (dependencySchema) + "\" oscAWavetableId=\"" + idA +
           "\" oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" oscDWavetableId=\"factory:core\"";
}

struct DependencyCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold letters,
    // digits or underscores alone, as GoogleTest demands.
    const char* name;
    // The three texts are functions so that they are built when a test runs; ids read from the
    // pack table are then not needed while the static case table is being initialised.
    std::function<juce::String()> rootAttributes;
    std::function<juce::String()> children;
    std::function<juce::String()> message;
};

class CollectionDependencies : public PresetManagerFixture, public ::testing::WithParamInterface<DependencyCase>
{
};

TEST_P (CollectionDependencies, RefuseTheDocumentWithTheirSentenceAndChangeNothing)
{
    const auto text = documentText (GetParam().rootAttributes(), { { "vectorAmount", "0.75" } }, GetParam().children());
    const auto xml = juce::parseXML (text);
    // The text must parse: a case has to fail on its dependencies, not on broken XML, and the next
    // line dereferences the pointer.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (velmor::checkPresetDocument (*xml), GetParam().message());

    const auto file = writeUserFile ("Refused.velmorapreset", text);
    // Read before the load, so that a refused load which opened an undo step under its own name
    // would show up in the comparison.
    const auto undoBefore = undo().getUndoDescription();
    bool performance = false;
    EXPECT_FALSE (manager().loadPresetFile (file, performance));
    EXPECT_EQ (manager().getStatus(), GetParam().message());
    EXPECT_EQ (undo().getUndoDescription(), undoBefore);
    // Each case names another id for oscillator A, so this value would differ if the load had
    // written the root attributes before it refused.
    EXPECT_EQ (root().getProperty ("oscAWavetableId").toString(), "factory:core");

    manager().rescanPresets();
    EXPECT_EQ (entryOfFile (file), nullptr) << "the catalogue does not list it";
}

// The first two cases mark the edges of the id's form: 64 lower-case digits after the prefix. 63
// digits are one too few, and 64 upper-case letters have the right length but the wrong case. The
// later cases use well-formed ids and break one other condition each: reader version, block,
// number of references, agreement with the root, policy or availability.
const DependencyCase dependencyCases[] = {
    { "sixtyThreeDigits",
      [] { return rootFor ("factory:collection:v1:" + juce::String::repeatedString ("a", 63)); },
      [] { return dependencies ("factory:collection:v1:" + juce::String::repeatedString ("a", 63)); },
      [] { return juce::String ("Invalid compiled Factory dependency ID."); } },
    { "upperCaseDigits",
      [] { return rootFor ("factory:collection:v1:" + juce::String::repeatedString ("A", 64)); },
      [] { return dependencies ("factory:collection:v1:" + juce::String::repeatedString ("A", 64)); },
      [] { return juce::String ("Invalid compiled Factory dependency ID."); } },
    { "readerTwo",
      [] { return rootFor (amberBloomId(), 2); },
      [] { return dependencies (amberBloomId()); },
      []
      { return juce::String ("Compiled Factory dependencies require reader 3 or newer and dependency schema 2."); } },
    { "noDependencyBlock",
      [] { return rootFor (amberBloomId()); },
      [] { return juce::String(); },
      []
      { return juce::String ("Compiled Factory dependencies require reader 3 or newer and dependency schema 2."); } },
    { "twoForOscillatorA",
      [] { return rootFor (amberBloomId()); },
      []
      {
          // Four references, as in a valid block, but A stands twice and D is missing; counting
          // the entries alone would not find it.
          return dependencyBlock (
              { { "A", amberBloomId() }, { "A", amberBloomId() }, { "B", "factory:core" }, { "C", "factory:core" } });
      },
      [] { return juce::String ("Missing or duplicate compiled Factory dependency."); } },
    { "conflictingReference",
      [] { return rootFor (amberBloomId()); },
      []
      {
          // A also stands twice here, but the second id disagrees with the root attribute, and
          // then the conflict is reported rather than the duplicate.
          return dependencyBlock (
              { { "A", amberBloomId() }, { "A", "factory:core" }, { "B", "factory:core" }, { "C", "factory:core" } });
      },
      [] { return juce::String ("Conflicting compiled Factory dependency references."); } },
    { "copyPolicy",
      [] { return rootFor (amberBloomId()); },
      [] { return dependencies (amberBloomId()).replace ("policy=\"reference\"", "policy=\"copy\""); },
      [] { return juce::String ("Conflicting compiled Factory dependency references."); } },
    { "unknownTable",
      [] { return rootFor ("factory:collection:v1:" + juce::String::repeatedString ("0", 64)); },
      [] { return dependencies ("factory:collection:v1:" + juce::String::repeatedString ("0", 64)); },
      []
      {
          // The sentence quotes the whole id, so the expected text is built from the same
          // expression as the document.
          return "Compiled Factory dependency is unavailable: factory:collection:v1:" +
                 juce::String::repeatedString ("0", 64);
      } },
};

INSTANTIATE_TEST_SUITE_P (Cases,
                          CollectionDependencies,
                          ::testing::ValuesIn (dependencyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class CollectionPresets : public PresetManagerFixture
{
};

TEST_F (CollectionPresets, ADocumentNamingAmberBloomLoadsItIntoItsOscillator)
{
    const auto file = writeUserFile ("Amber.velmorapreset",
                                     documentText (rootFor (amberBloomId()), {}, dependencies (amberBloomId())));
    // The file was written after the manager was set up, so the catalogue needs a rescan before it
    // can hold an entry for it.
    manager().rescanPresets();
    const auto* entry = entryOfFile (file);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->wavetableIds[0], amberBloomId());

    bool performance = false;
    ASSERT_TRUE (manager().loadPresetFile (file, performance)) << manager().getStatus();
    // The id is checked in the state tree and in the processor, and then the bank itself: a load
    // that stored the id without bringing in the table would pass the first two and fail on the
    // bank.
    EXPECT_EQ (root().getProperty ("oscAWavetableId").toString(), amberBloomId());
    EXPECT_EQ (processor->getSourceWavetableId (0), amberBloomId());
    ASSERT_NE (processor->getSourceBank (0), nullptr);
    EXPECT_EQ (processor->getSourceBank (0)->name, "Amber Bloom");
}

TEST_F (CollectionPresets, ASavedSoundPlayingACollectionTableReadsBack)
{
    juce::String error;
    // Uses a source other than the first, so saving has to collect references from more than
    // oscillator A.
    ASSERT_TRUE (processor->setSourceWavetable (2, amberBloomId(), error, true)) << error;
    const auto xml = manager().createPresetXmlFromCurrentState();
    ASSERT_NE (xml, nullptr);

    // A lower bound, so the test still holds when a saved sound needs a newer reader than 3 for
    // another reason.
    EXPECT_EQ (xml->getIntAttribute ("minimumReaderVersion") >= 3, true);
    EXPECT_EQ (xml->getIntAttribute ("dependencySchemaVersion"), 2);
    // The dependency check runs alone first, because its error text tells more than the
    // whole-document check that follows.
    EXPECT_TRUE (velmor::factoryCollection::checkCompiledDependencies (*xml, error)) << error;
    EXPECT_EQ (velmor::checkPresetDocument (*xml), "");
}

TEST (CompiledDependencies, DocumentsWithoutCollectionTablesNeedNothing)
{
    // A user table id is not a collection id, so the missing version attributes and the missing
    // Dependencies block are no error here.
    const auto xml = juce::parseXML ("<VelmoraPreset oscAWavetableId=\"user:Pad.wav\"><Parameters/></VelmoraPreset>");
    // A marker text: success must leave the caller's string as it was, and a call that cleared it
    // would fail the last check.
    juce::String error = "untouched";
    EXPECT_TRUE (velmor::factoryCollection::checkCompiledDependencies (*xml, error));
    EXPECT_TRUE (velmor::factoryCollection::resolveCompiledDependencies (*xml, true, error));
    EXPECT_EQ (error, "untouched");
}

} // namespace
