/*
 * Checks the preset manager's own state: the identity of a new instance, the init preset,
 * parameter writes, section locks, and the favourites and recent list kept in BrowserState.xml.
 * Lock tests set a property on the state root, load or reset, and compare what was kept with what
 * was replaced. Browser tests change the lists through the manager and read the file back, or
 * write the file first and build a new processor that reads it.
 */
#include "PresetManagerFixture.h"

namespace
{

using PresetManager = velmor::test::PresetManagerFixture;

TEST_F (PresetManager, FreshManagerIsReadyOnTheInitIdentity)
{
    EXPECT_EQ (manager().getStatus(), "Ready");
    EXPECT_EQ (manager().getPresetId(), "factory:init");
    EXPECT_EQ (manager().getPresetName(), "Init");
    EXPECT_EQ (manager().getPresetCategory(), "Init");
    EXPECT_EQ (manager().getPresetSource(), VelmoraPresetManager::PresetSource::Factory);
    EXPECT_EQ (manager().getLoadSequence() % 2, 0);
    EXPECT_TRUE (VelmoraPresetManager::getUserPresetFolder().isDirectory());
    EXPECT_TRUE (VelmoraPresetManager::getPresetsFolder().isDirectory());
    // Only the compiled programs: no files in a fresh data root.
    ASSERT_EQ (manager().getCatalogue().size(), 440u);
    // Indices start at 0, so the last of 440 is 439. The size is asserted first because back() on
    // an empty vector is undefined.
    EXPECT_EQ (manager().getCatalogue().back().compiledIndex, 439);
    EXPECT_FALSE (manager().hasCompareSnapshot (false));
}

TEST_F (PresetManager, InitPresetIsOneNamedUndoStep)
{
    // Both values are moved away from the init sound, so the checks below can't pass on what was
    // there all along.
    setPlain ("masterGain", -30.0f);
    root().setProperty ("oscBWavetableId", "user:other.wav", nullptr);
    manager().loadInitPreset();

    EXPECT_EQ (manager().getStatus(), "Factory / Init / Init");
    ASSERT_FALSE (manager().getRecent().isEmpty());
    EXPECT_EQ (manager().getRecent()[0], "factory:init");
    EXPECT_EQ (undo().getUndoDescription(), "Init preset");
    EXPECT_EQ (manager().getLoadSequence() % 2, 0);
    EXPECT_NEAR (plain ("masterGain"), 0.0f, 0.01f);
    EXPECT_NEAR (plain ("ampOutputDb"), 3.0f, 0.01f);
    EXPECT_NEAR (plain ("osc2Gain"), -6.0f, 0.01f);

    for (const auto* property : velmor::kWavetableIdProperties)
        EXPECT_EQ (root().getProperty (property).toString(), "factory:core") << property;

    // The identity is stored in the state tree too, where source 0 stands for Factory.
    const auto identity = root().getChildWithName ("PresetIdentity");
    EXPECT_EQ (identity.getProperty ("id").toString(), "factory:init");
    EXPECT_EQ (static_cast<int> (identity.getProperty ("source")), 0);
}

TEST_F (PresetManager, ParameterWritesClampAndSkipTinyChanges)
{
    int gestures = 0;

    // Counts gesture starts, which tell a write that was carried out from one that was skipped.
    // The parameter's value alone couldn't show the difference for a tiny change.
    struct GestureCounter : juce::AudioProcessorListener
    {
        int& count;
        explicit GestureCounter (int& c)
            : count (c)
        {
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++count; }
    } counter (gestures);

    // Puts the parameter low, so that the write of 1.5 is a real change: it is clamped to 1 and
    // counts as one gesture.
    setPlain ("osc2Gain", -100.0f);
    processor->addListener (&counter);
    ASSERT_LT (normalised ("osc2Gain"), 0.5f);
    manager().setParameterValue ("osc2Gain", 1.5f);
    EXPECT_FLOAT_EQ (normalised ("osc2Gain"), 1.0f);
    EXPECT_EQ (gestures, 1);

    // A change of 0.0000005 is small enough to be skipped, and an unknown id is ignored, so the
    // count stays at 1.
    manager().setParameterValue ("osc2Gain", 1.0f - 0.0000005f);
    manager().setParameterValue ("noSuchParameter", 0.5f);
    EXPECT_EQ (gestures, 1);
    // The listener lives on this function's stack and the processor outlives it, so it has to be
    // removed here.
    processor->removeListener (&counter);
}

struct LockCase
{
    const char* lockProperty;
    const char* lockedId;
    float plainInPreset;
};

TEST_F (PresetManager, SectionLocksKeepTheirParametersThroughALoad)
{
    // The id doesn't always suggest the lock: fxSlot2HoldLatch is held by lockMidi despite its
    // fxSlot prefix.
    const LockCase cases[] = {
        { "lockMidi", "pitchBendRange", 24.0f },  { "lockMidi", "midiInputChannel", 5.0f },
        { "lockMidi", "fxSlot2HoldLatch", 1.0f }, { "lockMaster", "masterGain", -40.0f },
        { "lockFx", "fxSlot1Mix", 10.0f },
    };

    for (const auto& c : cases)
    {
        auto* parameter = processor->getParameterTree().getParameter (c.lockedId);
        ASSERT_NE (parameter, nullptr) << c.lockedId;
        const auto presetValue = parameter->convertTo0to1 (c.plainInPreset);
        const auto file =
            writeUserFile (juce::String (c.lockedId) + ".velmorapreset",
                           documentText ("formatVersion=\"2\" presetId=\"user:" + juce::String (c.lockedId) + "\"",
                                         { { c.lockedId, juce::String (presetValue) } }));
        const auto before = parameter->getValue();
        bool performance = false;

        // The same file is loaded twice. Under the lock the load reports success but the parameter
        // keeps its value; with the lock off the value arrives, which proves that the file would
        // have changed it.
        root().setProperty (c.lockProperty, true, nullptr);
        ASSERT_TRUE (manager().loadPresetFile (file, performance)) << c.lockedId;
        EXPECT_FLOAT_EQ (parameter->getValue(), before) << c.lockProperty << " " << c.lockedId;

        root().setProperty (c.lockProperty, false, nullptr);
        ASSERT_TRUE (manager().loadPresetFile (file, performance));
        EXPECT_NEAR (parameter->getValue(), presetValue, 0.0001f) << c.lockedId;
    }
}

TEST_F (PresetManager, FxLockKeepsTheRackBlockThroughTheReset)
{
    // The marker tells the original rack block from a newly made one. PatternBanks isn't held by
    // the FX lock, so the same reset removes it.
    root().getOrCreateChildWithName ("FxRackState", nullptr).setProperty ("marker", 7, nullptr);
    root().appendChild (juce::ValueTree ("PatternBanks"), nullptr);
    root().setProperty ("lockFx", true, nullptr);
    manager().resetStateForLoad();

    EXPECT_EQ (static_cast<int> (root().getChildWithName ("FxRackState").getProperty ("marker")), 7);
    EXPECT_FALSE (root().getChildWithName ("PatternBanks").isValid());
}

TEST_F (PresetManager, MacroControllerAssignmentsSurviveEveryLoad)
{
    setPlain ("macro1CC", 20.0f);
    const auto before = normalised ("macro1CC");
    manager().loadInitPreset();
    EXPECT_FLOAT_EQ (normalised ("macro1CC"), before);

    // The document asks for 0.9, but the assignment already in place is kept. Saving leaves these
    // ids out as well, so a preset neither carries nor changes them.
    const auto file =
        writeUserFile ("Macro.velmorapreset", documentText ("formatVersion=\"2\"", { { "macro1CC", "0.9" } }));
    bool performance = false;
    ASSERT_TRUE (manager().loadPresetFile (file, performance));
    EXPECT_FLOAT_EQ (normalised ("macro1CC"), before);

    const auto written = manager().createPresetXmlFromCurrentState();

    for (const auto* parameter : written->getChildByName ("Parameters")->getChildIterator())
        EXPECT_FALSE (parameter->getStringAttribute ("id").endsWith ("CC") &&
                      parameter->getStringAttribute ("id").startsWith ("macro"));
}

TEST_F (PresetManager, RecentListMovesRepeatsToTheFrontAndKeepsTwenty)
{
    // Adding 0, 1 and 2 gives the order 2, 1, 0, newest first. Adding 0 again moves it to the
    // front instead of listing it twice.
    for (int i = 0; i < 3; ++i)
        manager().addRecent ("user:" + juce::String (i));

    manager().addRecent ("user:0");
    EXPECT_EQ (manager().getRecent().joinIntoString (","), "user:0,user:2,user:1");

    // Eighteen more ids would make 21 entries. The list is cut to 20 at the back, where user:1 is
    // the oldest.
    for (int i = 3; i < 21; ++i)
        manager().addRecent ("user:" + juce::String (i));

    EXPECT_EQ (manager().getRecent().size(), 20);
    EXPECT_EQ (manager().getRecent()[0], "user:20");
    EXPECT_FALSE (manager().isRecent ("user:1"));
    EXPECT_EQ (manager().getRecentIndex ("user:20"), 0);
    EXPECT_EQ (manager().getRecentIndex ("user:nope"), -1);
}

TEST_F (PresetManager, BrowserStateFileIsTheGoldenText)
{
    for (const auto* id : { "factory:a", "user:b", "user:c" })
        ASSERT_TRUE (manager().toggleFavorite (id));

    // Empties the recent list, so the file holds just the two entries added next, newest first.
    manager().clearRecent();
    manager().addRecent ("user:old");
    manager().addRecent ("user:new");

    // The whole text is compared, so element order, indentation and CR LF line ends all count as
    // part of the format.
    const auto text = VelmoraPresetManager::getPresetsFolder().getChildFile ("BrowserState.xml").loadFileAsString();
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<VelmoraPresetBrowserState version=\"1\">\r\n"
                                  "  <Favorite id=\"factory:a\"/>\r\n"
                                  "  <Favorite id=\"user:b\"/>\r\n"
                                  "  <Favorite id=\"user:c\"/>\r\n"
                                  "  <Recent id=\"user:new\"/>\r\n"
                                  "  <Recent id=\"user:old\"/>\r\n"
                                  "</VelmoraPresetBrowserState>\r\n";
    EXPECT_EQ (text, expected);

    ASSERT_TRUE (manager().clearRecent());
    EXPECT_FALSE (VelmoraPresetManager::getPresetsFolder()
                      .getChildFile ("BrowserState.xml")
                      .loadFileAsString()
                      .contains ("Recent"));
}

TEST_F (PresetManager, FavouriteTogglesWriteTheFileAndEmptyIdsWriteNothing)
{
    const auto file = VelmoraPresetManager::getPresetsFolder().getChildFile ("BrowserState.xml");
    EXPECT_FALSE (manager().toggleFavorite (""));
    EXPECT_FALSE (file.exists());

    EXPECT_TRUE (manager().toggleFavorite ("user:x"));
    EXPECT_TRUE (manager().isFavorite ("user:x"));
    // The return value tells that the change was saved, not that the id is a favourite: this
    // second toggle returns true and leaves user:x unmarked.
    EXPECT_TRUE (manager().toggleFavorite ("user:x"));
    EXPECT_FALSE (manager().isFavorite ("user:x"));
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PresetManager, BrowserStateIsReadOnceAndForeignVersionsIgnored)
{
    const auto file = VelmoraPresetManager::getPresetsFolder().getChildFile ("BrowserState.xml");

    struct StateCase
    {
        const char* label;
        const char* text;
        int favourites;
        int recents;
    };

    // The entity row lacks a version attribute, but so does the last row, which is accepted; its
    // DOCTYPE is what gets it refused. In the last row the empty and repeated ids drop out,
    // leaving one favourite.
    const StateCase cases[] = {
        { "version 2",
          R"(<VelmoraPresetBrowserState version="2"><Favorite id="a"/></VelmoraPresetBrowserState>)",
          0,
          0 },
        { "foreign root", R"(<Other version="1"><Favorite id="a"/></Other>)", 0, 0 },
        { "truncated", R"(<VelmoraPresetBrowserState version="1"><Favorite id="a)", 0, 0 },
        { "entity",
          R"(<!DOCTYPE x [<!ENTITY e "a">]><VelmoraPresetBrowserState><Favorite id="&e;"/></VelmoraPresetBrowserState>)",
          0,
          0 },
        { "empty ids and duplicates",
          R"(<VelmoraPresetBrowserState><Favorite id=""/><Favorite id="a"/><Favorite id="a"/><Recent id="r"/><Other id="x"/></VelmoraPresetBrowserState>)",
          1,
          1 },
    };

    for (const auto& c : cases)
    {
        // The lists are read when a processor is built, so the file is replaced after the old one
        // is gone and before the new one starts.
        processor.reset();
        file.replaceWithText (c.text);
        processor = std::make_unique<VelmoraAudioProcessor>();
        EXPECT_EQ (manager().getFavourites().size(), c.favourites) << c.label;
        EXPECT_EQ (manager().getRecent().size(), c.recents) << c.label;
    }

    juce::String many = "<VelmoraPresetBrowserState>";

    for (int i = 0; i < 25; ++i)
        many << "<Recent id=\"user:" << i << "\"/>";

    // The limit of 20 holds for entries read from a file as well as for those added at run time.
    processor.reset();
    file.replaceWithText (many + "</VelmoraPresetBrowserState>");
    processor = std::make_unique<VelmoraAudioProcessor>();
    EXPECT_EQ (manager().getRecent().size(), 20);
}

} // namespace

namespace
{

using PresetBrowserStateFailure = velmor::test::PresetManagerFixture;

TEST_F (PresetBrowserStateFailure, AnUnwritablePresetsFolderFailsTheSaveAndKeepsTheLists)
{
    // A plain file where the folder belongs cannot be written into, even by root.
    const auto presets = VelmoraPresetManager::getPresetsFolder();
    ASSERT_TRUE (presets.deleteRecursively());
    ASSERT_TRUE (presets.replaceWithText ("not a folder"));

    // The toggle takes effect in memory although it returns false, because only the save failed.
    EXPECT_FALSE (manager().toggleFavorite ("user:kept"));
    EXPECT_TRUE (manager().isFavorite ("user:kept"));
    EXPECT_FALSE (manager().clearRecent());
    EXPECT_EQ (presets.loadFileAsString(), "not a folder");
}

} // namespace
