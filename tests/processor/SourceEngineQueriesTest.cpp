/*
 * Checks what a processor says about its four sources: which engine plays, which parameter a
 * generic control edits, and which bank or FM set is in use. The answers are compared with a
 * filled snapshot or with the parameter tree, so that they cannot drift from what is rendered or
 * saved. The second half covers two edits, copying the shared FM and resetting an overtone copy,
 * and how they group into undo steps. Sources are counted from 0 in calls and from 1 in parameter
 * ids, so source 1 is "osc2".
 */
#include "ProcessorStateSupport.h"
#include "ProcessorTestRig.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OvertoneParameterIds.h"
#include "library/LibraryTestSupport.h"
#include "processor/EngineSnapshotFill.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using statetest::plainValue;
using statetest::setPlain;

//==============================================================================
// Which engine a source plays, against the snapshot the engine renders.

struct SelectorSetting
{
    const char* label;
    float engine;
    float engineV2;
    float engineV3;
    float architectureV4;
    float overtoneV17;
    int expectedEngine;
};

// A newer selector wins over an older one unless it is 0, which passes the choice down. In these
// rows Engine counts as it stands, EngineV2 less 1 (3 gives 2), EngineV3 at 1 gives 6,
// ArchitectureV4 adds 6 (1 gives 7, 6 gives 12), and OvertoneV17 gives 13 over all of them.
const SelectorSetting selectorSettings[]{
    { "Wavetable", 0, 0, 0, 0, 0, 0 },
    { "Engine Vintage", 1, 0, 0, 0, 0, 1 },
    { "Engine FM Operators", 4, 0, 0, 0, 0, 4 },
    { "EngineV2 Hard Digital over Engine", 1, 3, 0, 0, 0, 2 },
    { "EngineV2 Voltage", 0, 6, 0, 0, 0, 5 },
    { "EngineV3 Poly Circuit over EngineV2", 0, 4, 1, 0, 0, 6 },
    { "ArchitectureV4 Reed", 2, 2, 1, 1, 0, 7 },
    { "ArchitectureV4 Lumen", 0, 0, 0, 6, 0, 12 },
    { "Overtone over the architecture", 0, 0, 0, 3, 1, 13 },
};

// Uses a default context and a new cache for each call, so the result depends on the processor's
// parameters alone and not on an earlier fill.
std::unique_ptr<velmor::EngineParameterSnapshot> filledSnapshot (VelmoraAudioProcessor& processor)
{
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    velmor::SnapshotBatchCache cache;
    velmor::fillEngineSnapshot (*snapshot, processor.getParameterValueCache(), {}, cache);
    return snapshot;
}

TEST (SourceEngineQueries, TheEngineIsTheOneTheSnapshotRenders)
{
    VelmoraAudioProcessor processor;
    for (const auto& c : selectorSettings)
        for (int source = 0; source < 4; ++source)
        {
            const auto prefix = "osc" + juce::String (source + 1);
            // All five selectors are written for every row, zeros included. The processor is
            // shared by the rows, and a newer selector left over from one would override the next.
            setPlain (processor, prefix + "Engine", c.engine);
            setPlain (processor, prefix + "EngineV2", c.engineV2);
            setPlain (processor, prefix + "EngineV3", c.engineV3);
            setPlain (processor, prefix + "ArchitectureV4", c.architectureV4);
            setPlain (processor, prefix + "OvertoneV17", c.overtoneV17);

            EXPECT_EQ (processor.getSourceEngine (source), c.expectedEngine) << c.label << " source " << source;
            // The query and the fill are two routes to the same answer. If they parted, the
            // processor would report an engine other than the one in the snapshot.
            EXPECT_EQ (filledSnapshot (processor)->synth.sources[(size_t) source].model, c.expectedEngine)
                << c.label << " source " << source;
        }
}

TEST (SourceEngineQueries, AStateWithoutTheNewerSelectorsKeepsTheOlderChoice)
{
    VelmoraAudioProcessor saved;
    setPlain (saved, "osc2Engine", 3.0f);
    setPlain (saved, "osc2EngineV2", 2.0f);
    setPlain (saved, "osc2EngineV3", 1.0f);
    setPlain (saved, "osc2ArchitectureV4", 4.0f);
    // Shows that the newest selector was in force before the save: ArchitectureV4 at 4 gives 4 + 6
    // = 10, over the three older choices.
    ASSERT_EQ (saved.getSourceEngine (1), 10);

    const auto older = statetest::editedSave (
        saved,
        [] (juce::XmlElement& root)
        {
            // With these gone, the state reads like one saved when Engine was the sole selector.
            // OvertoneV17 was not set above but is removed as well, so that none of the newer ones
            // remains.
            for (const auto* id : { "osc2EngineV2", "osc2EngineV3", "osc2ArchitectureV4", "osc2OvertoneV17" })
                statetest::removeParam (root, id);
        });
    // A new processor, so the selectors set on the saved one cannot linger and mask what the load
    // does.
    VelmoraAudioProcessor loaded;
    statetest::load (loaded, older);
    EXPECT_EQ (loaded.getSourceEngine (1), 3);
    EXPECT_EQ (loaded.getSourceArchitectureName (1), "Electric");
    EXPECT_EQ (filledSnapshot (loaded)->synth.sources[1].model, 3);
}

TEST (SourceEngineQueries, SourcesOutOfRangeAreClamped)
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "osc1EngineV2", 2.0f);
    setPlain (processor, "osc4EngineV3", 1.0f);

    // -1 reads source 0, where EngineV2 at 2 gives 1, and 9 reads source 3, where EngineV3 at 1
    // gives 6. The two ends were set differently so that clamping to the wrong one would show.
    EXPECT_EQ (processor.getSourceEngine (-1), 1);
    EXPECT_EQ (processor.getSourceEngine (9), 6);
    // The architecture counts from 1 where the engine counts from 0, so engine 1 is architecture
    // 2.
    EXPECT_EQ (processor.getSourceArchitecture (-1), 2);
    EXPECT_EQ (processor.getSourceArchitectureName (9), "Poly Circuit");
    EXPECT_EQ (processor.getSourceControlParameterId (9, "Character"), "osc4Character");
    EXPECT_EQ (processor.getSourceBank (-1), processor.getSourceBank (0));
    EXPECT_EQ (processor.getSourceBank (9), processor.getSourceBank (3));
    // Two null banks would also compare equal, so the line above needs this one to mean anything.
    EXPECT_NE (processor.getSourceBank (9), nullptr);
    EXPECT_EQ (processor.getSourceBankId (-4), "factory:core");
    EXPECT_EQ (processor.getSourceBankId (17), "factory:core");
}

//==============================================================================
// The parameter a generic control edits.

struct ControlCase
{
    const char* label;
    int source;
    const char* control;
    const char* engineId; ///< the selector set for the source, or null
    float engineValue;
    const char* expected;
};

// The first source's table position has no "osc1" in its id, unlike the third's. The number in an
// Architecture id is the engine: ArchitectureV4 at 2 gives 8, and SourceShape becomes plain Shape
// there. The last row sets no engine at all, since the playback switch alone redirects Wave.
const ControlCase controlCases[]{
    { "first source's table position", 0, "Wave", nullptr, 0.0f, "wavetablePosition" },
    { "third source's table position", 2, "Wave", nullptr, 0.0f, "osc3WavetablePosition" },
    { "engine 8 Wave", 0, "Wave", "osc1ArchitectureV4", 2.0f, "osc1Architecture8Wave" },
    { "engine 9 SourceShape", 1, "SourceShape", "osc2ArchitectureV4", 3.0f, "osc2Architecture9Shape" },
    { "engine 13 P2", 3, "P2", "osc4OvertoneV17", 1.0f, "osc4Architecture13P2" },
    { "classic engine Wave", 1, "Wave", "osc2EngineV2", 2.0f, "osc2Wave" },
    { "classic engine Character", 0, "Character", "osc1EngineV3", 1.0f, "osc1Character" },
    { "sample transport start", 1, "Wave", "osc2VectorPlaybackV90", 1.0f, "osc2InstrumentStart" },
};

// Needs no members of its own. Each case runs as a separate test with a new processor, so no
// selector carries over between cases.
class SourceControlIds : public testing::TestWithParam<ControlCase>
{
};

TEST_P (SourceControlIds, NameTheParameterOfTheEngine)
{
    const auto& c = GetParam();
    VelmoraAudioProcessor processor;
    if (c.engineId != nullptr)
    {
        // Checks the case's own data first, so a mistyped selector id stops here and is not
        // mistaken for a wrong answer.
        ASSERT_NE (statetest::parameter (processor, c.engineId), nullptr) << c.engineId;
        setPlain (processor, c.engineId, c.engineValue);
    }
    const auto id = processor.getSourceControlParameterId (c.source, c.control);
    EXPECT_EQ (id, c.expected) << c.label;
    // The expected text could be wrong in the same way as the answer, so the id must also belong
    // to a real parameter.
    EXPECT_NE (statetest::parameter (processor, id), nullptr) << c.label << ": " << id << " is a parameter";
}

INSTANTIATE_TEST_SUITE_P (Controls, SourceControlIds, testing::ValuesIn (controlCases));

// The partial design takes three switches together: the overtone engine, the partial structure and
// the design bank. While it is active, SourceShape and P3 lead to copies 1 and 7, but Gain keeps
// its ordinary engine 13 parameter.
TEST (SourceEngineQueries, AnOvertonePartialDesignEditsItsCopies)
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "osc2OvertoneV17", 1.0f);
    setPlain (processor, "osc2PartialStructureV19", 1.0f);
    setPlain (processor, "osc2OvertoneDesignBankV94", 1.0f);
    ASSERT_TRUE (processor.isOvertonePartialDesignActive (1));

    EXPECT_EQ (processor.getSourceControlParameterId (1, "SourceShape"), "osc2OvertoneCopy1V94");
    EXPECT_EQ (processor.getSourceControlParameterId (1, "P3"), "osc2OvertoneCopy7V94");
    EXPECT_EQ (processor.getSourceControlParameterId (1, "Gain"), "osc2Architecture13Gain");
    EXPECT_EQ (processor.getSourceArchitecture (1), 14);
    EXPECT_FALSE (processor.sourceUsesOvertonePartials (1));

    // The design needs a synthesis core below 1.5.
    setPlain (processor, "osc2SynthesisCoreV54", 2.0f);
    EXPECT_FALSE (processor.isOvertonePartialDesignActive (1));
    // The three switches are still on, so the core alone ends the redirection and the control
    // returns to the engine's own shape.
    EXPECT_EQ (processor.getSourceControlParameterId (1, "SourceShape"), "osc2Architecture13Shape");
}

TEST (SourceEngineQueries, FmPrefixFollowsTheOwnBankSwitch)
{
    VelmoraAudioProcessor processor;
    EXPECT_FALSE (processor.sourceUsesOwnFm (2));
    EXPECT_EQ (processor.getSourceFmParameterPrefix (2), "fm4");
    setPlain (processor, "osc3FmOwn", 1.0f);
    EXPECT_TRUE (processor.sourceUsesOwnFm (2));
    EXPECT_EQ (processor.getSourceFmParameterPrefix (2), "osc3Fm4");
}

TEST (SourceEngineQueries, WavetableUseFollowsTheEngine)
{
    VelmoraAudioProcessor processor;
    EXPECT_TRUE (processor.sourceUsesWavetable (0));
    // ArchitectureV4 at 5 is engine 11, which still uses the table. The next step, 4, is engine
    // 10, which does not, so the answer follows the engine and not merely whether ArchitectureV4
    // is set.
    setPlain (processor, "osc1ArchitectureV4", 5.0f); // Prism reads the table
    EXPECT_TRUE (processor.sourceUsesWavetable (0));
    setPlain (processor, "osc1ArchitectureV4", 4.0f);
    EXPECT_FALSE (processor.sourceUsesWavetable (0));

    setPlain (processor, "osc2WaveCircuitV19", 1.0f);
    EXPECT_TRUE (processor.sourceUsesWaveCircuit (1)); // the core bank has no sample data
    EXPECT_EQ (processor.getSourceArchitectureName (1), "Wave Circuit");
    EXPECT_FALSE (processor.sourcePlaysInstrument (1));
}

//==============================================================================
// Bank names.

TEST (SourceEngineQueries, ABankTheLibraryNoLongerKnowsIsNamedAsTheCore)
{
    VelmoraAudioProcessor processor;
    EXPECT_EQ (processor.getSourceBankName (0), velmor::factoryCoreBankName);

    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable (velmor::test::libraryRootVariable, {}))
                            .getChildFile ("Wavetables");
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("Queried Table.wav");
    ASSERT_TRUE (velmor::test::writeMonoWav (wav, velmor::test::sawSignal (2048, 2048)));
    // Rescanned after the file is written, and again after it is deleted, so that the names asked
    // for below are looked up in the folder's present contents.
    processor.getWavetableLibrary().rescan();

    juce::String error;
    ASSERT_TRUE (processor.setSourceWavetable (2, "user:Queried Table.wav", error, false)) << error;
    EXPECT_EQ (processor.getSourceBankId (2), "user:Queried Table.wav");
    EXPECT_EQ (processor.getSourceBankName (2), "Queried Table");

    // The file goes away: the source keeps its id and its bank, the name falls back.
    ASSERT_TRUE (wav.deleteFile());
    processor.getWavetableLibrary().rescan();
    // The id is the source's own and outlasts the file. The name comes from the library, which can
    // no longer supply one for it.
    EXPECT_EQ (processor.getSourceBankId (2), "user:Queried Table.wav");
    EXPECT_EQ (processor.getSourceBankName (2), velmor::factoryCoreBankName);
}

//==============================================================================
// The two edit operations.

TEST (SourceEditOperations, CopySharedFmIsOneUndoStep)
{
    VelmoraAudioProcessor processor;
    auto& undo = processor.getUndoManager();
    setPlain (processor, "fm4Index", 62.0f);
    setPlain (processor, "fm4Op3Ratio", 5.0f);
    setPlain (processor, "fm4Op2Release", 900.0f);
    // Called for its side effect: copyState flushes waiting parameter values into the tree.
    // Without it the setup edits could arrive later and join the undo step under test.
    processor.getParameterTree().copyState();
    undo.beginNewTransaction();
    undo.clearUndoHistory();

    const float ownIndexBefore = plainValue (processor, "osc2Fm4Index");
    const float otherSourceIndex = plainValue (processor, "osc1Fm4Index");
    // The count rises once when a batch opens and once when it closes, so a single finished batch
    // adds 2.
    const auto generation = processor.getParameterEditGeneration();
    processor.copySharedFmToSource (1);

    EXPECT_FLOAT_EQ (plainValue (processor, "osc2Fm4Index"), 62.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2Fm4Op3Ratio"), 5.0f);
    // Compared with the shared parameter's reading and not with 900, so it does not matter if the
    // range adjusts the value that was set.
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2Fm4Op2Release"), plainValue (processor, "fm4Op2Release"));
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2FmOwn"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2FmOwnInitialized"), 1.0f);
    EXPECT_EQ (processor.getParameterEditGeneration(), generation + 2) << "one batch, closed";
    EXPECT_EQ (processor.getSourceFmParameterPrefix (1), "osc2Fm4");
    EXPECT_FLOAT_EQ (plainValue (processor, "osc1Fm4Index"), otherSourceIndex) << "only the named source";

    ASSERT_TRUE (undo.canUndo());
    EXPECT_EQ (undo.getUndoDescription(), "Copy shared FM to OSC 2");
    undo.undo();
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2Fm4Index"), ownIndexBefore);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2FmOwn"), 0.0f);
    // The two flags belong to the step as well. Had undo restored just the FM values, the source
    // would go on using its own set.
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2FmOwnInitialized"), 0.0f);
    EXPECT_FALSE (undo.canUndo()) << "the whole copy was one step";
}

// Starts with both flags already at 1 and a differing value in the source's own set. The copy must
// still replace 80 with 12 and not stop because the source is set up.
TEST (SourceEditOperations, CopySharedFmOntoAnOwnBankStillCopies)
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "osc4FmOwn", 1.0f);
    setPlain (processor, "osc4FmOwnInitialized", 1.0f);
    setPlain (processor, "osc4Fm4Feedback", 80.0f);
    setPlain (processor, "fm4Feedback", 12.0f);

    processor.copySharedFmToSource (3);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc4Fm4Feedback"), 12.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc4FmOwn"), 1.0f);
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Copy shared FM to OSC 4");
}

TEST (SourceEditOperations, ResetOvertoneCopyTurnsTheSpectrumOnInTheCallersStep)
{
    VelmoraAudioProcessor processor;
    auto& undo = processor.getUndoManager();
    setPlain (processor, "osc1OvertoneV17", 1.0f);
    // Every partial starts at 25, away from the full level that the reset writes, so each one that
    // is checked has visibly moved.
    for (int k = 1; k <= 64; ++k)
        setPlain (processor, "osc1Partial" + juce::String (k) + "LevelV18", 25.0f);
    processor.getParameterTree().copyState();
    undo.clearUndoHistory();

    auto* edited = statetest::parameter (processor, "osc1Partial5LevelV18");
    // The caller opens the step and resetOvertoneCopy must not open another. The single undo below
    // depends on that, and so does the "Edit partial" label.
    undo.beginNewTransaction ("Edit partial");
    // Passing the edited parameter holds it back from the reset, so the caller's own write of 40
    // stands as the one value for it.
    processor.resetOvertoneCopy (0, edited);
    edited->setValueNotifyingHost (edited->convertTo0to1 (40.0f));
    // Flushes the edits into the tree so that they are in the open step before undo is called.
    processor.getParameterTree().copyState();

    EXPECT_FLOAT_EQ (plainValue (processor, "osc1PartialSpectrumV18"), 1.0f);
    // getValue is normalised, so 1 is the top of the range. The first and last of the 64 partials
    // are checked.
    EXPECT_EQ (statetest::parameter (processor, "osc1Partial1LevelV18")->getValue(), 1.0f);
    EXPECT_EQ (statetest::parameter (processor, "osc1Partial64LevelV18")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc1Partial5LevelV18"), 40.0f) << "the edited partial is the caller's";

    ASSERT_TRUE (undo.canUndo());
    EXPECT_EQ (undo.getUndoDescription(), "Edit partial");
    undo.undo();
    EXPECT_FLOAT_EQ (plainValue (processor, "osc1PartialSpectrumV18"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc1Partial1LevelV18"), 25.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc1Partial5LevelV18"), 25.0f);
    EXPECT_FALSE (undo.canUndo());
}

// The cases in which a call must change nothing at all: the source is not on the overtone engine,
// its spectrum is already on, or its synthesis core is another one.
TEST (SourceEditOperations, ResetOvertoneCopyLeavesOtherSourcesAlone)
{
    struct Case
    {
        const char* label;
        const char* switchId; ///< set to 1 before the call, or null
    };
    const Case cases[]{
        { "not an Overtone source", nullptr },
        { "spectrum already on", "osc3PartialSpectrumV18" },
        { "Lumen harmonic", "osc3SynthesisCoreV54" },
    };

    for (const auto& c : cases)
    {
        VelmoraAudioProcessor processor;
        // The first case is told apart by its label and leaves the engine off. The other two turn
        // it on, so that their own switch is what stops the reset.
        if (std::string_view (c.label) != "not an Overtone source")
            setPlain (processor, "osc3OvertoneV17", 1.0f);
        // The synthesis core gets 2, not 1, because the value has to lie above 1.5 to leave the
        // overtone partials. The spectrum switch gets 1.
        if (c.switchId != nullptr)
            setPlain (processor, c.switchId, std::string_view (c.switchId).ends_with ("V54") ? 2.0f : 1.0f);
        const auto before = statetest::parameterValues (processor);
        const auto generation = processor.getParameterEditGeneration();

        processor.resetOvertoneCopy (2, nullptr);
        EXPECT_EQ (statetest::parameterValues (processor), before) << c.label;
        // Equal values could also come from a batch that wrote nothing new. An unmoved count shows
        // that no batch was opened.
        EXPECT_EQ (processor.getParameterEditGeneration(), generation) << c.label;
    }
}

TEST (SourceEditOperations, ResetOvertoneCopyOnAPartialDesignWritesTheCopies)
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "osc2OvertoneV17", 1.0f);
    setPlain (processor, "osc2PartialStructureV19", 1.0f);
    setPlain (processor, "osc2OvertoneDesignBankV94", 1.0f);
    ASSERT_EQ (processor.getSourceArchitecture (1), 14);

    // With null, no parameter is held back for a caller's edit.
    processor.resetOvertoneCopy (1, nullptr);
    EXPECT_GE (plainValue (processor, "osc2OvertoneCopy8V94"), 0.5f);
    // Copies 9 to 72 are 64 in number, as many as the partials of the plain spectrum. The two ends
    // of that run are checked.
    EXPECT_EQ (statetest::parameter (processor, "osc2OvertoneCopy9V94")->getValue(), 1.0f);
    EXPECT_EQ (statetest::parameter (processor, "osc2OvertoneCopy72V94")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "osc2PartialSpectrumV18"), 0.0f) << "the plain spectrum stays off";
}

} // namespace
