/*
 * Drives a complete processor through its preset manager and checks what a load leaves behind:
 * parameter values, state properties, status text, undo steps, compare slots and the preset
 * identity. Tests of file loading write a small document into the user folder, rescan where the
 * preset must be found by id, load it and read the result through the fixture's helpers. The save
 * test writes the current state to disk, loads it in a second processor and compares both the
 * parameters and the rendered audio. The PresetAdjustments tests cover values that are written
 * after the document itself has been applied.
 */
#include "PresetManagerFixture.h"

#include "presets/PresetIdentifiers.h"

#include <cmath>
#include <vector>

namespace
{

using PresetLoading = velmor::test::PresetManagerFixture;

/** A fixed note (A3 at velocity 100, held for a third of a second) rendered by
    a processor driven directly; the left channel, then the right. */
std::vector<float> renderFixedNote (VelmoraAudioProcessor& processor)
{
    // 64 blocks of 256 give 16384 samples per channel, about 0.34 seconds at 48 kHz, so the result
    // holds 32768 values. Renders are compared index by index and depend on this fixed length.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocks = 64;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        // A new MIDI buffer per block keeps the note-on in the first block. No note-off is sent,
        // so the note is still held when the render ends.
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

        // processBlock works in place, so the last output is cleared to keep it from becoming the
        // next block's input.
        buffer.clear();
        processor.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }

    processor.releaseResources();
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// Root mean square of the samples. The sum is kept in double so that many small squares don't lose
// precision, and an empty vector gives 0 instead of a division by zero.
double rmsOf (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float x : samples)
        sum += (double) x * x;
    return samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
}

// Level of what separates two renders, 0 when they are equal. The length of a drives the loop, so
// b must be at least as long. For a = {0.5, 0.5} and b = {0.5, 0.1} the difference is {0, 0.4} and
// the result about 0.28.
double rmsOfDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> difference (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        difference[i] = a[i] - b[i];
    return rmsOf (difference);
}

TEST_F (PresetLoading, UserPresetLoadIsANamedUndoStepWithStatusAndRecent)
{
    // The file lies in a Keys folder but declares the category Pad. The status below shows Pad, so
    // the attribute decides and not the folder.
    const auto file = writeUserFile (
        "Keys/Warm Pad.velmorapreset",
        documentText ("formatVersion=\"2\" presetId=\"user:0123456789abcdef0123456789abcdef\" name=\"Warm Pad\" "
                      "category=\"Pad\" performanceControlsVersion=\"1\"",
                      { { "vectorAmount", "0.25" } }));
    manager().rescanPresets();
    const auto before = normalised ("vectorAmount");
    ASSERT_TRUE (manager().loadPresetById ("user:0123456789abcdef0123456789abcdef"));

    EXPECT_EQ (manager().getStatus(), "User / Pad / Warm Pad");
    EXPECT_EQ (manager().getPresetName(), "Warm Pad");
    EXPECT_EQ (manager().getPresetFile(), file);
    EXPECT_EQ (manager().getRecent()[0], "user:0123456789abcdef0123456789abcdef");
    // The macro templates written after the load form the next, unnamed step.
    EXPECT_EQ (undo().getUndoDescription(), "");
    EXPECT_NEAR (normalised ("vectorAmount"), 0.25f, 0.0001f);
    // The load sequence is even once a load has ended; the tests check this after successful loads
    // and refusals alike.
    EXPECT_EQ (manager().getLoadSequence() % 2, 0);

    // The first undo takes back only the unnamed template step, so vectorAmount stays at the
    // loaded 0.25 and the named load step comes to the top. The second undo returns the value held
    // before the load.
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (undo().getUndoDescription(), "Load user preset Warm Pad");
    EXPECT_NEAR (normalised ("vectorAmount"), 0.25f, 0.0001f);
    ASSERT_TRUE (undo().undo());
    EXPECT_NEAR (normalised ("vectorAmount"), before, 0.0001f);

    // The identity is kept without undo, so it still names the loaded preset
    // and a sync after the undo changes nothing.
    manager().syncPresetIdentity();
    EXPECT_EQ (manager().getStatus(), "User / Pad / Warm Pad");
}

TEST_F (PresetLoading, LegacyDocumentsShowTheUpgradeHintAndTakeTheirPathId)
{
    // With neither formatVersion nor presetId this counts as a version 1 document. The catalogue
    // must list it under the id that makeLegacyUserPresetId derives from its path.
    const auto file = writeUserFile ("Pad.velmorapreset",
                                     documentText ("name=\"Pad\" category=\"Keys\"", { { "vectorAmount", "0.5" } }));
    manager().rescanPresets();
    const auto legacyId = velmor::makeLegacyUserPresetId (file);
    ASSERT_NE (manager().findPreset (legacyId), nullptr);

    ASSERT_TRUE (manager().loadPresetById (legacyId));
    EXPECT_EQ (manager().getStatus(), "User / Keys / Pad  [Legacy v1 - save to upgrade]");
}

TEST_F (PresetLoading, LoadByFullPathNameFindsTheUserPreset)
{
    const auto file = writeUserFile ("Path.velmorapreset",
                                     documentText ("formatVersion=\"2\" presetId=\"user:feed\" name=\"Path\"", {}));
    manager().rescanPresets();
    // The document's own id is user:feed, yet "user:" followed by the full path finds it as well.
    // After the load the manager reports the document's id, not the path that was asked for.
    EXPECT_TRUE (manager().loadPresetById ("user:" + file.getFullPathName()));
    EXPECT_EQ (manager().getPresetId(), "user:feed");

    EXPECT_FALSE (manager().loadPresetById ("user:missing"));
    EXPECT_EQ (manager().getStatus(), "Preset not found.");
    EXPECT_FALSE (manager().loadPresetAtIndex (9999, true));
    EXPECT_EQ (manager().getStatus(), "Preset index is out of range.");
}

TEST_F (PresetLoading, EnvelopeAmountsMigrateFromVelocityOnlyDocuments)
{
    // loadPresetFile reports through this flag whether the document declares
    // performanceControlsVersion.
    bool performance = false;
    const auto velocityOnly = writeUserFile (
        "Old.velmorapreset", documentText ("", { { "velocityAmount", "0.3" }, { "env2Velocity", "nan" } }));
    ASSERT_TRUE (manager().loadPresetFile (velocityOnly, performance));
    EXPECT_NEAR (plain ("velocityAmount"), 30.0f, 0.01f);
    // The document has no envelope amount, so it is derived as 100 minus the velocity share: 0.3
    // reads as 30, which leaves 70.
    EXPECT_NEAR (plain ("ampEnvAmount"), 70.0f, 0.01f);
    EXPECT_NEAR (plain ("env2Amount"), 100.0f, 0.01f); // "nan" falls back to the velocity default of 0
    EXPECT_FALSE (performance);

    // This document declares the version and states both amounts, so ampEnvAmount is the stored
    // 0.4, or 40, where the derivation above would give 70.
    const auto both = writeUserFile (
        "Both.velmorapreset",
        documentText ("performanceControlsVersion=\"1\"", { { "velocityAmount", "0.3" }, { "ampEnvAmount", "0.4" } }));
    ASSERT_TRUE (manager().loadPresetFile (both, performance));
    EXPECT_NEAR (plain ("ampEnvAmount"), 40.0f, 0.01f);
    EXPECT_TRUE (performance);
}

TEST_F (PresetLoading, StateChildrenAndWavetableIdsComeFromTheDocument)
{
    // This block exists before the load and isn't in the document, so it must be gone afterwards
    // and not linger beside the new sound's blocks.
    root().appendChild (juce::ValueTree ("NoteClipV92"), nullptr);
    const auto file =
        writeUserFile ("Blocks.velmorapreset",
                       documentText ("oscAWavetableId=\"user:a.wav\" oscCWavetableId=\"user:c.wav\"",
                                     {},
                                     "  <Dependencies schemaVersion=\"1\"><Wavetable oscillator=\"A\" id=\"\"/>"
                                     "<Wavetable oscillator=\"B\" id=\"user:b.wav\"/></Dependencies>\r\n"
                                     "  <Macro2State name1=\"Wobble\"/>\r\n  <SceneMetadata scenes=\"2\"/>\r\n"));
    bool performance = false;
    ASSERT_TRUE (manager().loadPresetFile (file, performance));

    // The oscillators take different routes. A has an empty id under Dependencies, so the root
    // attribute holds; B is named only under Dependencies; C only by its root attribute; D by
    // neither, which gives factory:core.
    EXPECT_EQ (root().getProperty ("oscAWavetableId").toString(), "user:a.wav");
    EXPECT_EQ (root().getProperty ("oscBWavetableId").toString(), "user:b.wav");
    EXPECT_EQ (root().getProperty ("oscCWavetableId").toString(), "user:c.wav");
    EXPECT_EQ (root().getProperty ("oscDWavetableId").toString(), "factory:core");
    EXPECT_EQ (root().getChildWithName ("Macro2State").getProperty ("name1").toString(), "Wobble");
    EXPECT_TRUE (root().getChildWithName ("SceneMetadata").isValid());
    EXPECT_FALSE (root().getChildWithName ("NoteClipV92").isValid());
}

TEST_F (PresetLoading, ProjectEntriesAreRefusedWithoutTouchingTheStatus)
{
    VelmoraPresetManager::PresetEntry entry;
    entry.source = VelmoraPresetManager::PresetSource::Project;
    EXPECT_FALSE (manager().loadPresetEntry (entry, true));
    EXPECT_EQ (manager().getStatus(), "Ready");
    EXPECT_EQ (manager().getLoadSequence() % 2, 0);

    // A compiled index past the bound bank is refused with the bank's sentence.
    entry.source = VelmoraPresetManager::PresetSource::Factory;
    // Compiled programs are numbered 0 to 439, so 440 is the first index past the end.
    entry.compiledIndex = 440;
    EXPECT_FALSE (manager().loadPresetEntry (entry, true));
    EXPECT_EQ (manager().getStatus(), "Compiled bank not bound");
    EXPECT_EQ (manager().getLoadSequence() % 2, 0);
}

TEST_F (PresetLoading, GeneratedPresetsLoadAsProjectSoundsAndRefuseBadLists)
{
    velmor::GeneratedPatch patch;
    EXPECT_FALSE (manager().loadGeneratedPreset (patch));
    EXPECT_EQ (manager().getStatus(), "Generate a variation first.");

    patch.name = "Glow";
    patch.category = "Pad";
    // The valid vectorAmount stands before the unknown id. One bad id refuses the whole patch, and
    // the unchanged value checked below shows that the good entry wasn't left applied.
    patch.plainValues = { { "vectorAmount", 40.0f }, { "noSuchId", 1.0f } };
    const auto before = normalised ("vectorAmount");
    EXPECT_FALSE (manager().loadGeneratedPreset (patch));
    EXPECT_EQ (manager().getStatus(), "Invalid generator parameter: noSuchId");
    EXPECT_FLOAT_EQ (normalised ("vectorAmount"), before);

    patch.plainValues = { { "vectorAmount", 40.0f } };
    // Index 2 of the patch becomes the property impulseId3 in FxRackState, because the property
    // names count from 1.
    patch.impulseIds[2] = "factory:ir:v1:live-room";
    // A snapshot taken here survives the generated load, whereas loadInitPreset drops it.
    manager().captureCompareSnapshot (false, false);
    ASSERT_TRUE (manager().loadGeneratedPreset (patch));
    EXPECT_EQ (manager().getStatus(), "Generated: Glow");
    EXPECT_EQ (manager().getPresetName(), "Glow");
    EXPECT_EQ (manager().getPresetSource(), VelmoraPresetManager::PresetSource::Project);
    EXPECT_NEAR (plain ("vectorAmount"), 40.0f, 0.01f);
    EXPECT_EQ (root().getChildWithName ("FxRackState").getProperty ("impulseId3").toString(),
               "factory:ir:v1:live-room");
    EXPECT_EQ (undo().getUndoDescription(), "Load generated preset Glow");
    EXPECT_TRUE (manager().hasCompareSnapshot (false));
}

//==============================================================================
struct BadFileCase
{
    const char* label;
    // Puts the case's exact bytes at the given path, or removes the file.
    std::function<void (const juce::File&)> write;
    const char* message;
};

TEST_F (PresetLoading, BrokenFilesAreRefusedWithTheirMessageAndChangeNothing)
{
    // A correct document with vectorAmount at 0.75. The oversized and truncated cases are made
    // from it; had one been applied, the parameter would read 75 and not 100.
    const auto valid = documentText ("formatVersion=\"2\" name=\"Good\"", { { "vectorAmount", "0.75" } });
    // The returned function keeps its own copy of content, since it runs later, when the argument
    // it was built from is gone.
    const auto text = [] (juce::String content)
    { return [content] (const juce::File& f) { f.replaceWithText (content); }; };

    // The doctype row holds a complete root with a Parameters element, so its DOCTYPE alone leads
    // to the refusal.
    const BadFileCase cases[] = {
        { "17 MB",
          [&valid] (const juce::File& f)
          {
              // juce::FileOutputStream opens an existing file at its end, so the position is reset
              // and old content cut off first.
              juce::FileOutputStream out (f);
              out.setPosition (0);
              out.truncate();
              out << valid.upToLastOccurrenceOf ("</VelmoraPreset>", false, false);
              // Each comment holds 1 << 20 = 1048576 characters, so 17 of them exceed 17 MiB. They
              // stand before the closing tag, which keeps the XML well formed and leaves only its
              // size as a reason to refuse it.
              const juce::String padding = "<!-- " + juce::String::repeatedString ("x", 1 << 20) + " -->\r\n";

              for (int i = 0; i < 17; ++i)
                  out << padding;

              out << "</VelmoraPreset>";
          },
          "Preset file is too large." },
        { "truncated", text (valid.substring (0, valid.length() / 2)), "Invalid preset file." },
        { "empty", text (""), "Invalid preset file." },
        { "binary",
          [] (const juce::File& f)
          {
              // The size is passed along because the first byte is 0, which would end a C string
              // at once. Where char is signed, 0xff doesn't fit without the cast.
              const char bytes[] = { 0, 1, 2, (char) 0xff };
              f.replaceWithData (bytes, sizeof (bytes));
          },
          "Invalid preset file." },
        { "doctype",
          text ("<?xml version=\"1.0\"?><!DOCTYPE VelmoraPreset><VelmoraPreset><Parameters/></VelmoraPreset>"),
          "Invalid preset file." },
        { "entity expansion",
          text ("<!DOCTYPE VelmoraPreset [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                "<VelmoraPreset name=\"&b;\"><Parameters/></VelmoraPreset>"),
          "Invalid preset file." },
        { "foreign root", text ("<VelmoraWavetable/>"), "Invalid preset file." },
        { "newer format",
          text (documentText ("formatVersion=\"3\"", {})),
          "Preset was created by a newer Velmora format." },
        { "newer reader",
          text (documentText ("formatVersion=\"2\" minimumReaderVersion=\"110\"", {})),
          "Preset requires a newer Velmora reader." },
        { "format 0", text (documentText ("formatVersion=\"0\"", {})), "Preset format is too old or invalid." },
        { "no parameters", text ("<VelmoraPreset formatVersion=\"2\"/>"), "Preset contains no parameter data." },
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Invalid preset file." },
    };

    // The init preset moves vectorAmount from 10 to 100. The loop expects 100 after every case,
    // along with the id, undo description and load sequence saved here.
    setPlain ("vectorAmount", 10.0f);
    manager().loadInitPreset();
    const auto statusBefore = manager().getPresetId();
    const auto undoBefore = undo().getUndoDescription();
    const auto sequenceBefore = manager().getLoadSequence();

    for (const auto& c : cases)
    {
        const auto file = VelmoraPresetManager::getUserPresetFolder().getChildFile (juce::String ("bad-") + c.label +
                                                                                    ".velmorapreset");
        c.write (file);
        // Starts as true, so the check below proves that a refused load writes false and doesn't
        // just leave the flag alone.
        bool performance = true;

        EXPECT_FALSE (manager().loadPresetFile (file, performance)) << c.label;
        EXPECT_EQ (manager().getStatus(), juce::String (c.message)) << c.label;
        EXPECT_FALSE (performance) << c.label;
        EXPECT_NEAR (plain ("vectorAmount"), 100.0f, 0.01f) << c.label;
        EXPECT_EQ (undo().getUndoDescription(), undoBefore) << c.label;
        EXPECT_EQ (manager().getPresetId(), statusBefore) << c.label;
        EXPECT_EQ (manager().getLoadSequence(), sequenceBefore) << c.label;
    }

    // The catalogue lists only what passes the version checks; a document
    // without parameter data is listed and refused when it is loaded.
    manager().rescanPresets();
    // Of the files written above, only the one without Parameters is listed. It follows programs 0
    // to 439 and so stands at index 440.
    ASSERT_EQ (manager().getCatalogue().size(), 440u + 1u); // after the compiled programs
    EXPECT_EQ (manager().getCatalogue()[440].file.getFileName(), "bad-no parameters.velmorapreset");
}

TEST_F (PresetLoading, UnknownIdsOutOfRangeValuesAndMissingWavetablesFallBack)
{
    // None of these values makes the load fail. The unknown id is skipped, 7.5 is clamped to 1 and
    // -3 to 0, inf gives the parameter's default, and banana reads as 0.
    const auto file = writeUserFile ("Odd.velmorapreset",
                                     documentText ("formatVersion=\"2\" oscAWavetableId=\"user:gone.wav\"",
                                                   { { "noSuchParameter", "0.5" },
                                                     { "vectorAmount", "7.5" },
                                                     { "velocityAmount", "-3" },
                                                     { "osc2Gain", "inf" },
                                                     { "masterGain", "banana" } }));
    bool performance = false;
    ASSERT_TRUE (manager().loadPresetFile (file, performance));

    EXPECT_FLOAT_EQ (normalised ("vectorAmount"), 1.0f);
    EXPECT_FLOAT_EQ (normalised ("velocityAmount"), 0.0f);
    EXPECT_FLOAT_EQ (normalised ("osc2Gain"),
                     processor->getParameterTree().getParameter ("osc2Gain")->getDefaultValue());
    EXPECT_FLOAT_EQ (normalised ("masterGain"), 0.0f);
    // The id of the absent wavetable is kept as written, while source bank 0 is still present.
    EXPECT_EQ (root().getProperty ("oscAWavetableId").toString(), "user:gone.wav");
    EXPECT_NE (processor->getSourceBank (0), nullptr);
}

//==============================================================================
TEST_F (PresetLoading, CompareRestoreIsOneUndoStep)
{
    // The state to capture has vectorAmount at 20 and no NoteClipV92. In the compare calls false
    // selects slot A and true slot B.
    setPlain ("vectorAmount", 20.0f);
    root().appendChild (juce::ValueTree ("Macro2State").setProperty ("name1", "A", nullptr), nullptr);
    ASSERT_TRUE (manager().captureCompareSnapshot (false, true));
    EXPECT_EQ (manager().getStatus(), "Captured Compare A.");

    undo().beginNewTransaction ("Edit");
    setPlain ("vectorAmount", 80.0f);
    root().appendChild (juce::ValueTree ("NoteClipV92"), &undo());
    // Called for its side effect: copyState flushes pending parameter values into the tree. The
    // change to 80 then belongs to the Edit step and isn't swept into the restore step by a later
    // flush.
    processor->getParameterTree().copyState();

    ASSERT_TRUE (manager().restoreCompareSnapshot (false));
    EXPECT_EQ (manager().getStatus(), "Restored Compare A.");
    EXPECT_NEAR (plain ("vectorAmount"), 20.0f, 0.01f);
    EXPECT_FALSE (root().getChildWithName ("NoteClipV92").isValid());
    EXPECT_EQ (undo().getUndoDescription(), "Restore Compare A");

    // One undo brings back both the parameter and the child block, so the whole restore is a
    // single transaction.
    ASSERT_TRUE (undo().undo());
    EXPECT_NEAR (plain ("vectorAmount"), 80.0f, 0.01f);
    EXPECT_TRUE (root().getChildWithName ("NoteClipV92").isValid());
}

TEST_F (PresetLoading, CompareSlotsRefuseEmptyAndSwap)
{
    // Refusing an empty slot must leave the top of the undo history as it was.
    const auto undoBefore = undo().getUndoDescription();
    EXPECT_FALSE (manager().restoreCompareSnapshot (true));
    EXPECT_EQ (manager().getStatus(), "Compare snapshot is empty.");
    EXPECT_EQ (undo().getUndoDescription(), undoBefore);
    EXPECT_FALSE (manager().applyCompareSnapshot (juce::ValueTree ("VelmoraCompareSnapshot"), "x"));
    EXPECT_EQ (manager().getStatus(), "Compare snapshot contains no parameter data.");

    // Swapping needs at least one filled slot. With only A filled the snapshot moves to B, and a
    // second swap moves it back.
    EXPECT_FALSE (manager().swapCompareSnapshots());
    EXPECT_EQ (manager().getStatus(), "Compare A and B are both empty.");

    manager().captureCompareSnapshot (false, false);
    ASSERT_TRUE (manager().swapCompareSnapshots());
    EXPECT_FALSE (manager().hasCompareSnapshot (false));
    EXPECT_TRUE (manager().hasCompareSnapshot (true));
    ASSERT_TRUE (manager().swapCompareSnapshots());
    EXPECT_TRUE (manager().hasCompareSnapshot (false));

    manager().loadInitPreset();
    EXPECT_FALSE (manager().hasCompareSnapshot (false));
    EXPECT_FALSE (manager().hasCompareSnapshot (true));
}

TEST_F (PresetLoading, CompareRestoreUnderFxLockKeepsTheRack)
{
    // Slot B remembers a mix of 30, then the live value moves to 60. With lockFx set the restore
    // still succeeds, but leaves this parameter and the rack's state block alone.
    setPlain ("fxSlot1Mix", 30.0f);
    manager().captureCompareSnapshot (true, false);
    setPlain ("fxSlot1Mix", 60.0f);
    root().appendChild (juce::ValueTree ("FxRackState").setProperty ("marker", 1, nullptr), nullptr);
    root().setProperty ("lockFx", true, nullptr);

    ASSERT_TRUE (manager().restoreCompareSnapshot (true));
    EXPECT_NEAR (plain ("fxSlot1Mix"), 60.0f, 0.01f);
    EXPECT_TRUE (root().getChildWithName ("FxRackState").isValid());
}

//==============================================================================
TEST_F (PresetLoading, HostRestoreTakesTheIdentityBack)
{
    struct IdentityCase
    {
        const char* label;
        std::function<void (juce::ValueTree&)> fill;
        const char* name;
        const char* status;
        VelmoraPresetManager::PresetSource source;
    };

    const auto longName = juce::String::repeatedString ("n", 300);
    // An identity counts only with schema 1 and a name that isn't blank; otherwise the name falls
    // back to Project State. An unknown source such as 7 keeps the name but is treated as Project,
    // while 1 means User.
    const IdentityCase cases[] = {
        { "no identity",
          [] (juce::ValueTree&) {},
          "Project State",
          "Project state loaded.",
          VelmoraPresetManager::PresetSource::Project },
        { "schema 2",
          [] (juce::ValueTree& t) { t.setProperty ("schema", 2, nullptr).setProperty ("name", "X", nullptr); },
          "Project State",
          "Project state loaded.",
          VelmoraPresetManager::PresetSource::Project },
        { "blank name",
          [] (juce::ValueTree& t) { t.setProperty ("schema", 1, nullptr).setProperty ("name", "   ", nullptr); },
          "Project State",
          "Project state loaded.",
          VelmoraPresetManager::PresetSource::Project },
        { "source 7",
          [] (juce::ValueTree& t) {
              t.setProperty ("schema", 1, nullptr)
                  .setProperty ("name", "Kept", nullptr)
                  .setProperty ("source", 7, nullptr);
          },
          "Kept",
          "Project state loaded: Kept",
          VelmoraPresetManager::PresetSource::Project },
        { "user",
          [] (juce::ValueTree& t) {
              t.setProperty ("schema", 1, nullptr)
                  .setProperty ("name", "Mine", nullptr)
                  .setProperty ("source", 1, nullptr);
          },
          "Mine",
          "Project state loaded: Mine",
          VelmoraPresetManager::PresetSource::User },
    };

    for (const auto& c : cases)
    {
        // The copy may carry the identity of the previous case, so that is removed before the
        // row's own block goes in. If fill leaves the block empty, none is added and the state has
        // no identity at all.
        auto state = processor->getParameterTree().copyState();
        state.removeChild (state.getChildWithName ("PresetIdentity"), nullptr);
        juce::ValueTree identity ("PresetIdentity");
        c.fill (identity);

        if (identity.getNumProperties() > 0)
            state.appendChild (identity, nullptr);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
        // Fills slot A, since the check after the restore means something only if there was a
        // snapshot to drop.
        manager().captureCompareSnapshot (false, false);
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (manager().getPresetName(), juce::String (c.name)) << c.label;
        EXPECT_EQ (manager().getStatus(), juce::String (c.status)) << c.label;
        EXPECT_EQ (manager().getPresetSource(), c.source) << c.label;
        EXPECT_FALSE (manager().hasCompareSnapshot (false)) << c.label;
    }

    // Here the identity is changed in the live tree and picked up by the sync. The name of 300
    // characters is cut to 128 and the id of 600 to 256.
    auto identity = root().getOrCreateChildWithName ("PresetIdentity", nullptr);
    identity.setProperty ("schema", 1, nullptr)
        .setProperty ("name", longName, nullptr)
        .setProperty ("id", longName + longName, nullptr);
    manager().syncPresetIdentity();
    EXPECT_EQ (manager().getPresetName().length(), 128);
    EXPECT_EQ (manager().getPresetId().length(), 256);
}

TEST_F (PresetLoading, UserIdentityFindsItsFileAgainAndAMatchingSyncChangesNothing)
{
    const auto file = writeUserFile ("Renamed.velmorapreset",
                                     documentText ("formatVersion=\"2\" presetId=\"user:abc\" name=\"New Name\"", {}));
    manager().rescanPresets();

    auto identity = root().getOrCreateChildWithName ("PresetIdentity", nullptr);
    identity.setProperty ("schema", 1, nullptr)
        .setProperty ("name", "Old Name", nullptr)
        .setProperty ("id", "user:abc", nullptr)
        .setProperty ("source", 1, nullptr);
    // The id leads back to the file in the catalogue, but the name comes from the project: Old
    // Name stays although the document says New Name.
    manager().restoreProjectState();
    EXPECT_EQ (manager().getPresetSource(), VelmoraPresetManager::PresetSource::User);
    EXPECT_EQ (manager().getPresetFile(), file);
    EXPECT_EQ (manager().getPresetName(), "Old Name");

    // A sync against the identity the manager already holds changes nothing.
    manager().captureCompareSnapshot (false, true);
    // Writes the name that is already there. The capture's status text acts as a marker, which a
    // sync that took the identity over again would replace.
    identity.setProperty ("name", "Old Name", nullptr);
    manager().syncPresetIdentity();
    EXPECT_EQ (manager().getStatus(), "Captured Compare A.");
}

//==============================================================================
TEST_F (PresetLoading, PresetSavedInOneInstanceLoadsInAnother)
{
    setPlain ("vectorAmount", 33.0f);
    setPlain ("osc2Gain", -20.0f);
    setPlain ("pitchBendRange", 12.0f);
    root().setProperty ("oscCWavetableId", "user:table.wav", nullptr);
    // The saved sound already carries its macro templates, as every loaded
    // sound does, so the load in the other instance only names macros.
    manager().assignMacroTemplates ("Init", "Init");
    root().getOrCreateChildWithName ("Macro2State", nullptr).setProperty ("name2", "Bite", nullptr);

    const auto document = manager().createPresetXmlFromCurrentState();
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getIntAttribute ("formatVersion"), 2);
    EXPECT_EQ (document->getStringAttribute ("pluginVersion"), "1.0.106");
    EXPECT_EQ (document->getIntAttribute ("performanceControlsVersion"), 1);
    EXPECT_EQ (document->getChildByName ("Dependencies")->getNumChildElements(), 4);
    EXPECT_EQ (document->getChildByName ("Metadata")->getStringAttribute ("bank"), "User");
    EXPECT_EQ (document->getChildByName ("Metadata")->getIntAttribute ("brightness"), 50);

    // The set drops repeated ids while the counter doesn't, so equal sizes prove that no parameter
    // was written twice.
    std::set<juce::String> writtenIds;
    int writtenCount = 0;

    for (const auto* parameter : document->getChildByName ("Parameters")->getChildIterator())
    {
        writtenIds.insert (parameter->getStringAttribute ("id"));
        ++writtenCount;
    }

    EXPECT_EQ (writtenIds.size(), static_cast<size_t> (writtenCount));
    EXPECT_EQ (writtenIds.count ("macro1CC"), 0u);
    EXPECT_EQ (writtenIds.count ("vectorAmount"), 1u);

    const auto file = VelmoraPresetManager::getUserPresetFolder().getChildFile ("Shared.velmorapreset");
    // The file goes straight into the user folder. The data root is static and so shared by both
    // processors, which lets the second one find the file by a rescan.
    ASSERT_TRUE (velmor::writeXmlFileAtomically (*document, file));
    const auto written = file.loadFileAsString().toStdString();
    const auto lineFeeds = std::count (written.begin(), written.end(), '\n');
    EXPECT_GT (lineFeeds, 20000);
    EXPECT_EQ (std::count (written.begin(), written.end(), '\r'), lineFeeds);               // every line ends in CR LF
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file left

    VelmoraAudioProcessor second;
    auto& secondManager = second.getPresetManager();
    secondManager.rescanPresets();
    ASSERT_TRUE (secondManager.loadPresetById (document->getStringAttribute ("presetId")));

    int compared = 0;

    for (const auto& row : manager().getParameterReference())
    {
        if (!velmor::isPresetStoredParameter (row.id))
            continue;

        EXPECT_FLOAT_EQ (second.getParameterTree().getParameter (row.id)->getValue(), normalised (row.id)) << row.id;
        ++compared;
    }

    // Guards against a loop that compared next to nothing. Equality with writtenCount ties the
    // filter used here to what the writer put into the file.
    EXPECT_GT (compared, 20000);
    EXPECT_EQ (compared, writtenCount);
    EXPECT_EQ (second.getParameterTree().state.getProperty ("oscCWavetableId").toString(), "user:table.wav");
    EXPECT_EQ (second.getParameterTree().state.getChildWithName ("Macro2State").getProperty ("name2").toString(),
               "Bite");

    // The buffer isn't cleared, and juce::AudioBuffer leaves new contents undefined, so the
    // silence checked below has to come from processBlock itself.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    second.prepareToPlay (48000.0, 256);
    second.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    second.releaseResources();

    // The loaded preset plays the saved sound: the same note renders the same
    // samples in both instances, audibly, and unlike the init sound.
    VelmoraAudioProcessor initial;
    // The init sound is the contrast: if loading had no effect on the audio, the loaded render
    // would match this one too.
    initial.getPresetManager().loadInitPreset();
    const auto saver = renderFixedNote (*processor);
    const auto loader = renderFixedNote (second);
    const auto init = renderFixedNote (initial);
    ASSERT_EQ (loader.size(), saver.size());

    // Compares without tolerance and stops at the first difference, so a mismatch gives one
    // message and not up to 32768.
    for (size_t i = 0; i < saver.size(); ++i)
        ASSERT_EQ (loader[i], saver[i]) << "sample " << i;

    // Both sounds must be audible, as silence would also compare equal. The loaded sound must then
    // differ from init by over a tenth of init's level: at an init rms of 0.05 the difference has
    // to exceed 0.005.
    constexpr double minimumRms = 1.0e-3;
    EXPECT_GT (rmsOf (loader), minimumRms);
    EXPECT_GT (rmsOf (init), minimumRms);
    EXPECT_GT (rmsOfDifference (loader, init), 0.1 * rmsOf (init))
        << "loaded rms " << rmsOf (loader) << ", init rms " << rmsOf (init);
}

} // namespace

namespace
{

using PresetAdjustments = velmor::test::PresetManagerFixture;

// One load with its document's id and version flag, the source given to the entry, and the plain
// value that one parameter must have afterwards.
struct AdjustmentCase
{
    const char* label;
    const char* presetId;
    bool performanceControls;
    VelmoraPresetManager::PresetSource source;
    const char* parameterId;
    float expectedPlain;
    bool adjusted; // the value was written by the passes after the load, not by the document
};

TEST_F (PresetAdjustments, SoundsWithoutPerformanceControlsGetFixUpsTrimAndLoudness)
{
    using Source = VelmoraPresetManager::PresetSource;
    // The documents hold no parameter values, so rows that share an id show what decides the
    // outcome. fxSlot6Mix is 65 without performance controls and 100 with them; for the limiter id
    // the trim is 2.2 as Factory and 0 as User.
    const AdjustmentCase cases[] = {
        { "fix-up", "user:52fd3c87-b81c-5a78-8a02-5012b2042537", false, Source::User, "fxSlot6Mix", 65.0f, true },
        { "no fix-up with performance controls",
          "user:52fd3c87-b81c-5a78-8a02-5012b2042537",
          true,
          Source::User,
          "fxSlot6Mix",
          100.0f,
          false },
        { "trim", "user:0242d734-a1fc-50de-a7ef-9bde6f10dc47", false, Source::User, "patchTrimDbV85", -2.0f, true },
        { "no trim with performance controls",
          "user:0242d734-a1fc-50de-a7ef-9bde6f10dc47",
          true,
          Source::User,
          "patchTrimDbV85",
          0.0f,
          false },
        { "limiter installed",
          "user:07b30912-dd5a-5071-a18a-dbabf12fa2ed",
          true,
          Source::Factory,
          "fxSlot16InputDb",
          5.1f,
          true },
        { "limiter threshold",
          "user:07b30912-dd5a-5071-a18a-dbabf12fa2ed",
          true,
          Source::Factory,
          "fxSlot16LimitV2P1",
          -3.5f,
          true },
        { "limiter extra trim",
          "user:07b30912-dd5a-5071-a18a-dbabf12fa2ed",
          true,
          Source::Factory,
          "patchTrimDbV85",
          2.2f,
          true },
        { "no loudness for user files",
          "user:07b30912-dd5a-5071-a18a-dbabf12fa2ed",
          true,
          Source::User,
          "patchTrimDbV85",
          0.0f,
          false },
    };

    for (const auto& c : cases)
    {
        const auto attributes = juce::String ("formatVersion=\"2\" presetId=\"") + c.presetId + "\" name=\"" + c.label +
                                "\"" + (c.performanceControls ? " performanceControlsVersion=\"1\"" : "");
        // Built by hand and not taken from the catalogue, so a file in the user folder can be
        // loaded as Factory, which the limiter rows need.
        VelmoraPresetManager::PresetEntry entry;
        entry.id = c.presetId;
        entry.name = c.label;
        entry.source = c.source;
        entry.file = writeUserFile (juce::String (c.label) + ".velmorapreset", documentText (attributes, {}));

        ASSERT_TRUE (manager().loadPresetEntry (entry, false)) << c.label;
        EXPECT_NEAR (plain (c.parameterId), c.expectedPlain, 0.01f) << c.label;
        // The after-load writes (the macro templates at least) form their
        // own, unnamed step; the load's named step lies below it.
        EXPECT_EQ (undo().getUndoDescription(), juce::String()) << c.label;
        // Takes back the after-load step alone. A value written by such a pass may go with it, so
        // only rows whose value came with the load itself are checked again.
        ASSERT_TRUE (undo().undo()) << c.label;
        EXPECT_EQ (undo().getUndoDescription(), "Load user preset " + juce::String (c.label)) << c.label;
        if (!c.adjusted)
            EXPECT_NEAR (plain (c.parameterId), c.expectedPlain, 0.01f) << c.label;
    }
}

// The step from 0 to 1 is 1 / 16777215, about 0.00000006 in normalised terms. A fixed threshold of
// 0.000001 for tiny changes would swallow this write and leave the seed at its old value.
TEST_F (PresetAdjustments, WideWholeStepParametersTakeASingleStep)
{
    // A seed over 0..16777215 moves by far less than 0.000001 per step.
    manager().setParameterRealValue ("lfo1LumenSeedV221", 1.0f);
    EXPECT_NEAR (plain ("lfo1LumenSeedV221"), 1.0f, 0.001f);
}

} // namespace
