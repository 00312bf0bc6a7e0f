/*
 * Follows a processor's state through whole saves and restores, as a host would make them. The
 * fixture's processor is edited away from the defaults and saved; the tests load that block,
 * changed or damaged as needed, into a second processor and compare parameters, root properties
 * and children. A good block replaces the sound, clears the undo history and releases latched
 * notes, while a refused one must leave the target as it was. Other tests pin the exact saved
 * bytes and the diagnostics log entries. The last test covers the generation guard that lets a
 * reader notice a replacement that overlapped its read.
 */
#include "ProcessorStateSupport.h"
#include "StateBlockBytes.h"

#include "presets/VelmoraPresetManager.h"
#include "presets/factory/Sha256Text.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "services/diagnostics/DiagnosticService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

using namespace statetest;

/** A processor whose state differs from a new instance's in parameters, root
    properties and children. */
class StateBlock : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each value is changed from a new instance's, so a restore that skips one can't pass by
        // matching the default.
        setPlain (source, "masterGain", -7.5f);
        setPlain (source, "qualityMode", 2.0f);
        setPlain (source, "velocityAmount", 33.0f);
        setPlain (source, "fxRackMode", 0.0f);
        source.setUiSkin (5);
        source.setRenderLock ("lockFx", true);
        source.getParameterTree().state.setProperty ("uiScale", 1.25, nullptr);

        // A child that is no parameter, to show that the tree's other contents are saved as well.
        juce::ValueTree metadata ("SceneMetadata");
        metadata.setProperty ("bank", 2, nullptr);
        source.getParameterTree().state.appendChild (metadata, nullptr);
    }

    VelmoraAudioProcessor source;
};

TEST_F (StateBlock, HoldsOneParamChildPerParameterAndTheRootProperties)
{
    const auto xml = xmlOf (save (source));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VelmoraState"));

    // A set, so the size compared below is the number of different ids.
    std::set<juce::String> ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.insert (param->getStringAttribute ("id"));

    EXPECT_EQ ((int) ids.size(), source.getParameters().size());
    EXPECT_EQ (xml->getIntAttribute ("uiSkin"), 5);
    EXPECT_TRUE (xml->getBoolAttribute ("lockFx"));
    EXPECT_EQ (xml->getStringAttribute ("oscAWavetableId"), "factory:core");
    EXPECT_NE (xml->getChildByName ("SceneMetadata"), nullptr);

    auto* master = findParam (*xml, "masterGain");
    ASSERT_NE (master, nullptr);
    EXPECT_NEAR (master->getDoubleAttribute ("value"), -7.5, 1.0e-4) << "values are saved in their own units";
}

TEST_F (StateBlock, RestoresIntoANewInstance)
{
    // Two kinds of additions: the first two children are known ones that exist only in saved
    // blocks, the other two stand for things this version doesn't know and has to carry along.
    const auto block = editedSave (source,
                                   [] (juce::XmlElement& root)
                                   {
                                       root.createNewChildElement ("HardwareXY")->setAttribute ("version", 1);
                                       root.createNewChildElement ("ParameterMidiMappings");
                                       root.createNewChildElement ("FutureChild")->setAttribute ("x", 1);
                                       auto* unknown = root.createNewChildElement ("PARAM");
                                       unknown->setAttribute ("id", "parameterOfALaterVersion");
                                       unknown->setAttribute ("value", 4);
                                   });

    VelmoraAudioProcessor restored;
    setPlain (restored, "masterGain", 3.0f);
    // Parameter changes reach the tree with a delay. Copying the state flushes them at once and so
    // records the undo step that the load has to clear.
    restored.getParameterTree().copyState();
    ASSERT_TRUE (restored.getUndoManager().canUndo());
    const auto generationBefore = restored.getStateReplacementGuard().readGeneration();

    load (restored, block);

    EXPECT_EQ (parameterValues (restored), parameterValues (source));
    const auto& state = restored.getParameterTree().state;
    EXPECT_EQ (restored.getUiSkin(), 5);
    EXPECT_TRUE (restored.getStateBool ("lockFx"));
    EXPECT_DOUBLE_EQ (static_cast<double> (state.getProperty ("uiScale")), 1.25);
    EXPECT_EQ (static_cast<int> (state.getChildWithName ("SceneMetadata").getProperty ("bank")), 2);
    EXPECT_TRUE (state.getChildWithName ("FutureChild").isValid()) << "unknown children travel unchanged";
    EXPECT_TRUE (state.getChildWithProperty ("id", "parameterOfALaterVersion").isValid());

    EXPECT_FALSE (state.getChildWithName ("HardwareXY").isValid()) << "saved-only children leave the tree";
    EXPECT_FALSE (state.getChildWithName ("ParameterMidiMappings").isValid());

    // Flushed again before the check, because a change left pending by the load would otherwise
    // become an undo step only later.
    restored.getParameterTree().copyState();
    EXPECT_FALSE (restored.getUndoManager().canUndo()) << "a load clears the undo history";
    EXPECT_EQ (restored.getPresetManager().getStatus(), "Project state loaded.");
    // A load raises the generation by two, so a reader that noted the earlier value can tell that
    // the state was replaced.
    EXPECT_EQ (restored.getStateReplacementGuard().readGeneration(), generationBefore + 2);
    EXPECT_FALSE (restored.getStateReplacementGuard().isReplacing());

    // Saved again, the unknown PARAM child is still there.
    EXPECT_NE (findParam (*xmlOf (save (restored)), "parameterOfALaterVersion"), nullptr);
}

TEST_F (StateBlock, SavingTwiceGivesTheSameBlock)
{
    // Saving must not itself change what the next save writes.
    EXPECT_EQ (save (source), save (source));
}

// The bytes of a saved block are what hosts keep in their projects: the same
// state must give the same block from one version to the next. These digests
// were recorded before the save and restore paths were last reworked; they
// change only when the parameter layout or the block's contents change on
// purpose, and then they are recorded again with the reason.
TEST_F (StateBlock, SavedBytesAreThoseOfEarlierVersions)
{
    struct Case
    {
        const char* name;
        size_t bytes;
        const char* digest;
    };

    // Built without edits, so a changed default or a new parameter shows in this row even when the
    // edited states hide it.
    VelmoraAudioProcessor fresh;
    const auto freshBlock = save (fresh);

    const auto fixtureBlock = save (source);

    VelmoraAudioProcessor moved;
    moveEveryParameter (moved, 0.7f);
    const auto movedBlock = save (moved);

    // A block restored into another instance, with every value changing, saves
    // as the same bytes again.
    VelmoraAudioProcessor restored;
    moveEveryParameter (restored, 0.6f);
    load (restored, movedBlock);
    const auto restoredBlock = save (restored);

    // Pointers avoid copying blocks of more than a megabyte; the blocks are locals declared above
    // and outlive the table. The last two rows have the same size and digest on purpose, as a
    // restore must lose nothing.
    const std::pair<Case, const juce::MemoryBlock*> cases[]{
        { { "a new instance", 1155688, "aeac47c281c3869c968d975f6dfb004f82c7d1c4d40ec3c8a706d0373597789a" },
          &freshBlock },
        { { "the fixture's edited state", 1155750, "b5f7cdd6708885b7739c09d41e16b144de23bbaac42480527d33bec95b07adaa" },
          &fixtureBlock },
        { { "every parameter moved", 1263539, "510d5bd3aedb58e904c678a82dc943d04b62f0adeac6589408417ee3928475c0" },
          &movedBlock },
        { { "every parameter moved, restored elsewhere",
            1263539,
            "510d5bd3aedb58e904c678a82dc943d04b62f0adeac6589408417ee3928475c0" },
          &restoredBlock },
    };

    for (const auto& [expected, block] : cases)
    {
        // The size is checked beside the digest because it shows how much the block grew or
        // shrank, which a digest can't. The fixture's block, for example, is 62 bytes longer than
        // a new instance's.
        EXPECT_EQ (block->getSize(), expected.bytes) << expected.name;
        EXPECT_EQ (velmor::sha256Hex (*block).toStdString(), expected.digest) << expected.name;
    }
}

std::vector<std::pair<const char*, juce::MemoryBlock>> brokenVersionsOf (const juce::MemoryBlock& good)
{
    // Strips the 8 header bytes and the closing zero, 9 bytes in all, so that the text can be
    // edited and wrapped again with a correct length.
    auto text = std::string (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);
    auto withDoctype = text;
    // A document type belongs between the XML declaration and the root element, hence the place
    // just after the first "?>".
    withDoctype.insert (withDoctype.find ("?>") + 2, "<!DOCTYPE VelmoraState [<!ENTITY x \"y\">]>");

    juce::MemoryBlock garbage (good.getSize());
    juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());

    std::string huge = text;
    // The tag's opening is 13 characters long, so the padding lands right behind the root's name
    // as its first attribute. The XML stays well formed, and only its size is wrong.
    huge.insert (huge.find ("<VelmoraState") + 13, " padding=\"" + std::string (100u * 1024u * 1024u, 'p') + "\"");

    return {
        { "garbage", garbage },
        { "truncated", stateblock::truncated (good, good.getSize() / 3) },
        { "wrongMagic", stateblock::wrapText (text, 0x0badf00du) },
        { "zeroLength", stateblock::wrapText (text, 0x21324356u, 0) },
        { "doctype", stateblock::wrapText (withDoctype) },
        { "hundredMegabytes", stateblock::wrapText (huge) },
    };
}

TEST_F (StateBlock, RefusedBlocksChangeNothing)
{
    VelmoraAudioProcessor target;
    // Neither the defaults nor the source's values, so both a reset and a partial load would show.
    setPlain (target, "masterGain", 4.0f);
    target.setUiSkin (9);
    const auto valuesBefore = parameterValues (target);
    // A deep copy, which later changes to the target can't reach.
    const auto treeBefore = target.getParameterTree().copyState();

    for (const auto& [label, block] : brokenVersionsOf (save (source)))
    {
        load (target, block);
        EXPECT_EQ (parameterValues (target), valuesBefore) << label;
        EXPECT_TRUE (target.getParameterTree().copyState().isEquivalentTo (treeBefore)) << label;
        EXPECT_TRUE (target.getLastStateRejection().isNotEmpty()) << label;
        // The status still has its initial text, so a refused block isn't reported as a loaded
        // project.
        EXPECT_EQ (target.getPresetManager().getStatus(), "Ready") << label;
    }

    // A missing block with a size of zero or less is accepted quietly and changes nothing.
    target.setStateInformation (nullptr, 0);
    target.setStateInformation (nullptr, -5);
    EXPECT_EQ (parameterValues (target), valuesBefore);
}

TEST_F (StateBlock, AnotherPluginsStateIsIgnoredWithoutAReport)
{
    VelmoraAudioProcessor target;
    const auto treeBefore = target.getParameterTree().copyState();

    // A well-formed block with a different root name. Its PARAM child uses one of this plugin's
    // ids, so a reader that ignored the root's name would pick it up. Unlike a damaged block, it
    // leaves no rejection text.
    juce::XmlElement foreign ("SomeOtherSynthState");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "masterGain");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (foreign, block);
    load (target, block);

    EXPECT_TRUE (target.getParameterTree().copyState().isEquivalentTo (treeBefore));
    EXPECT_TRUE (target.getLastStateRejection().isEmpty());
}

TEST_F (StateBlock, UnreadableAndOutOfRangeValuesAreSanitised)
{
    // The elements found below are used without a null check, so the three parameters have to
    // exist.
    VELMORA_REQUIRE_PARAMETERS (source, "masterGain", "velocityAmount", "qualityMode")

    const auto block = editedSave (source,
                                   [] (juce::XmlElement& root)
                                   {
                                       // Three sorts of bad value: not a number, far out of range,
                                       // and a word where a number belongs. The root attributes
                                       // below get the same treatment.
                                       findParam (root, "masterGain")->setAttribute ("value", "nan");
                                       findParam (root, "velocityAmount")->setAttribute ("value", "1e9");
                                       findParam (root, "qualityMode")->setAttribute ("value", "two");
                                       root.setAttribute ("uiSkin", -3);
                                       root.setAttribute ("polyphonyOverride", 12);
                                       root.setAttribute ("renderQualityOverride", "high");
                                   });

    VelmoraAudioProcessor target;
    // Both differ from the source's -7.5 and 2, so a kept value can be told from a loaded one.
    setPlain (target, "masterGain", 2.0f);
    setPlain (target, "qualityMode", 0.0f);
    load (target, block);

    EXPECT_FLOAT_EQ (plainValue (target, "masterGain"), 2.0f) << "unreadable text keeps the current value";
    EXPECT_FLOAT_EQ (plainValue (target, "qualityMode"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "velocityAmount"), 100.0f) << "limited to the range";
    EXPECT_EQ (target.getUiSkin(), 0);
    // An override that isn't accepted becomes -1, for a number such as 12 as well as for a word.
    EXPECT_EQ (target.getPolyphonyOverride(), -1);
    EXPECT_EQ (target.getRenderQualityOverride(), -1);

    // One infinite or undefined value could spread through the audio, so the whole parameter list
    // is checked and not just the three edited.
    for (auto* parameter : target.getParameters())
        ASSERT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);
}

struct OverrideCase
{
    const char* label;
    const char* key;
    int stored;
    // What the getter returns after the load; -1 where the stored number isn't accepted.
    int expected;
};

TEST_F (StateBlock, RenderOverridesAreReadFromTheBlockAndLimited)
{
    // A bad number isn't moved to the nearest good one: quality 7 gives -1, not the highest
    // setting. Polyphony takes 16 but not 12, although 12 is the smaller number.
    const OverrideCase cases[]{
        { "engineQualitySeven", "engineQualityOverride", 7, -1 },
        { "engineQualityOne", "engineQualityOverride", 1, 1 },
        { "renderQualityTwo", "renderQualityOverride", 2, 2 },
        { "renderQualityMinusTwo", "renderQualityOverride", -2, -1 },
        { "polyphonySixteen", "polyphonyOverride", 16, 16 },
        { "polyphonyTwelve", "polyphonyOverride", 12, -1 },
    };

    for (const auto& c : cases)
    {
        const auto block = editedSave (source, [&] (juce::XmlElement& root) { root.setAttribute (c.key, c.stored); });
        VelmoraAudioProcessor target;
        load (target, block);

        // The key's prefix picks the getter, and polyphony is what remains. A row with any other
        // key would need a branch of its own.
        const int actual = juce::String (c.key).startsWith ("engine")   ? target.getEngineQualityOverride()
                           : juce::String (c.key).startsWith ("render") ? target.getRenderQualityOverride()
                                                                        : target.getPolyphonyOverride();
        EXPECT_EQ (actual, c.expected) << c.label;
    }

    const auto tails = editedSave (source, [] (juce::XmlElement& root) { root.setAttribute ("preserveFxTails", 1); });
    VelmoraAudioProcessor target;
    load (target, tails);
    EXPECT_TRUE (target.isPreservingFxTails());
}

TEST_F (StateBlock, LoadingReleasesLatchedNotes)
{
    VelmoraAudioProcessor target;
    target.getKeyboardLatch().setEnabled (true);
    // A key held by the latch keyboard.
    target.getKeyboardLatch().toggleKey (1, 60, 0.7f);
    // Both are checked first, as the checks after the load would mean nothing if the note had
    // never been held.
    ASSERT_EQ (target.getKeyboardLatch().getHeldNoteCount(), 1);
    ASSERT_TRUE (target.getKeyboardState().isNoteOn (1, 60));

    load (target, save (source));

    // The load switches the latch off and also ends its note in the keyboard state; clearing only
    // the count would leave the key sounding.
    EXPECT_FALSE (target.getKeyboardLatch().isEnabled());
    EXPECT_EQ (target.getKeyboardLatch().getHeldNoteCount(), 0);
    EXPECT_FALSE (target.getKeyboardState().isNoteOn (1, 60));
}

/** Waits (up to a few seconds) for the diagnostics thread to log an event of an instance. */
bool logShows (const juce::File& log, uint32_t instance, const juce::String& word)
{
    // The space after the number keeps instance 1 from matching the lines of instance 12.
    const auto line = " instance=" + juce::String (instance) + " event=" + word;

    // The log is written on another thread, so it is read again up to 100 times with 50 ms
    // between, about five seconds in all.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (log.loadFileAsString().contains (line))
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

TEST_F (StateBlock, RecordsRejectionsLoadsAndSavesInTheDiagnosticsLog)
{
    auto service = velmor::services::diagnostics::DiagnosticService::getSharedInstance();

    // Without a log file there is nothing to read, so the test is skipped rather than failed.
    if (!service->isStarted())
        GTEST_SKIP() << "the diagnostics folder cannot be written here";

    VelmoraAudioProcessor target;
    const auto block = save (source);
    // The first 20 bytes are the header and 12 characters of text, too little to hold the root
    // element.
    load (target, stateblock::truncated (block, 20));
    EXPECT_TRUE (logShows (service->getLogFile(), target.getInstanceNumber(), "state_rejected"));

    load (target, block);
    EXPECT_TRUE (logShows (service->getLogFile(), target.getInstanceNumber(), "state_loaded"));
    EXPECT_TRUE (logShows (service->getLogFile(), target.getInstanceNumber(), "sound_state_applied"));

    // The entry carries the block's size as a number with two decimals: 1155750 bytes would read
    // "a=1155750.00".
    const auto saved = save (target);
    EXPECT_TRUE (logShows (service->getLogFile(),
                           target.getInstanceNumber(),
                           "state_saved a=" + juce::String (saved.getSize()) + ".00 b=0.00"));
}

} // namespace

namespace
{

// A reader notes the generation, reads, and then asks whether it is still stable. The answer must
// be no if a replacement was running at the start, began during the read, or began and ended
// within it.
TEST (StateReplacementGuard, ReadsOverlappingAReplacementAreNotStable)
{
    velmor::StateReplacementGuard guard;
    const auto before = guard.readGeneration();
    EXPECT_TRUE (guard.isStableSince (before));

    {
        // The replacement lasts as long as this object, so the closing brace ends it.
        const velmor::StateReplacementGuard::Scope replacing (guard);
        EXPECT_TRUE (guard.isReplacing());
        EXPECT_FALSE (guard.isStableSince (before)) << "a replacement started after the read began";
        EXPECT_FALSE (guard.isStableSince (guard.readGeneration())) << "a read that began during a replacement";
    }

    EXPECT_FALSE (guard.isStableSince (before)) << "a replacement ran during the read";
    // Once the replacement is over, a newly noted generation is stable again; only the old one
    // stays invalid.
    EXPECT_TRUE (guard.isStableSince (guard.readGeneration()));
}

} // namespace
