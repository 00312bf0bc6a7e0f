// The source and filter selector edits: which layers of a source's engine
// stack and a filter's model stack each choice writes, what the processor then
// reads back, and the undo steps they leave.

#include "ParameterEditFixture.h"

#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceEngineDescriptors.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{

namespace arch = velmor::sourcearchitecture;

// Calls the processor's source and filter selectors and checks the result from several sides: the
// plain values of single parameters, the getters that work out the choice from them, and the undo
// steps. Sources and filters are passed by a zero-based index while the parameter ids count from
// one, so source 1 is osc2 and filter 0 is filter1. Several tests first call copyState, which
// flushes pending parameter values into the tree, so that earlier edits do not mix with the one
// under test.
class SourceFilterEdits : public edittest::ParameterEditFixture
{
};

//==============================================================================
struct EngineCase
{
    int engine;
    /** Expected plain values; std::nullopt: the id is not written (keeps its marker). */
    std::optional<float> overtone, architecture, first, second, third;
};

// Each layer is preset to a marker that differs from the value the case expects there, so both a
// missing write and an unwanted one show up.
TEST_F (SourceFilterEdits, EngineWritesOnlyItsLayers)
{
    const auto none = std::nullopt;
    // Engine 5 expects 6 in osc2EngineV2, 0 in the overtone, architecture and osc2EngineV3 layers,
    // and osc2Engine left alone. Engines 20 and -4 lie outside 0 to 13 and must write the same as
    // 13 and 0.
    const EngineCase cases[] = {
        { 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },  { 3, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f },
        { 5, 0.0f, 0.0f, none, 6.0f, 0.0f },  { 6, 0.0f, 0.0f, none, 0.0f, 1.0f },
        { 7, 0.0f, 1.0f, none, none, none },  { 9, 0.0f, 3.0f, none, none, none },
        { 12, 0.0f, 6.0f, none, none, none }, { 13, 1.0f, none, none, none, none },
        { 20, 1.0f, none, none, none, none }, { -4, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    const std::vector<juce::String> ids{
        "osc2OvertoneV17", "osc2ArchitectureV4", "osc2Engine", "osc2EngineV2", "osc2EngineV3"
    };
    for (const auto& c : cases)
    {
        // Markers: overtone on, architecture 2, Engine 1, EngineV2 2, EngineV3 1.
        set (ids[0], c.overtone == 1.0f ? 0.0f : 1.0f);
        set (ids[1], 2.0f);
        set (ids[2], 1.0f);
        set (ids[3], 2.0f);
        // Engine 6 expects 1 here, so its marker has to be 0. A nullopt compares unequal to 1.0f
        // and gets the marker 1.
        set (ids[4], c.third == 1.0f ? 0.0f : 1.0f);
        const float markers[] = { plain (ids[0]), 2.0f, 1.0f, 2.0f, plain (ids[4]) };

        processor.writeSourceEngineParameters (1, c.engine);
        const std::optional<float> expected[] = { c.overtone, c.architecture, c.first, c.second, c.third };
        // Engine 13 names a value for the overtone layer only, so the other four must still read
        // their markers 2, 1, 2 and 1.
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_FLOAT_EQ (plain (ids[i]), expected[i].value_or (markers[i]))
                << "engine " << c.engine << " " << ids[i];
        const int effective = std::clamp (c.engine, 0, 13);
        // The getter has to cope with markers still lying in the unwritten layers: engine 7 reads
        // back as 7 although osc2Engine, osc2EngineV2 and osc2EngineV3 keep 1, 2 and 1.
        EXPECT_EQ (processor.getSourceEngine (1), effective) << "engine " << c.engine;
    }
}

// Source 0 is not reset between choices, so each one must also clear whatever the choice before it
// left on that would change the reading.
TEST_F (SourceFilterEdits, ArchitecturesReadBackAsChosen)
{
    const int architectures[] = { arch::wavetable,
                                  2,
                                  6,
                                  9,
                                  12,
                                  arch::lumenDco,
                                  arch::overtone,
                                  arch::vectorTable,
                                  arch::lumenWavetable,
                                  arch::lumenHarmonic,
                                  arch::overtonePartials,
                                  arch::waveCircuit,
                                  arch::lumenModal };
    for (const int a : architectures)
    {
        processor.setSourceArchitecture (0, a);
        EXPECT_EQ (processor.getSourceArchitecture (0), a) << a;
    }
}

TEST_F (SourceFilterEdits, ArchitectureOutsideTheRangesOrUnchangedDoesNothing)
{
    processor.setSourceArchitecture (0, arch::lumenHarmonic);
    // The returned copy is dropped; the call is made for its flush, which can record undo actions
    // and so has to come before the history is cleared.
    processor.getParameterTree().copyState();
    processor.getUndoManager().clearUndoHistory();
    const auto before = processor.getParameterTree().copyState().toXmlString();

    for (const int bad : { 0, 15, 1000, 1008, -1 })
        processor.setSourceArchitecture (0, bad);
    processor.setSourceArchitecture (0, arch::lumenHarmonic);
    processor.setSourceArchitecture (4, arch::vectorTable);
    // Source 0 holds lumenHarmonic, so clamping -1 to source 0 would write vectorTable there and
    // alter the snapshot.
    processor.setSourceArchitecture (-1, arch::vectorTable);
    EXPECT_EQ (processor.getParameterTree().copyState().toXmlString(), before);
}

TEST_F (SourceFilterEdits, LumenHarmonicAndVectorWriteTheirCoreAndSwitches)
{
    processor.setSourceArchitecture (2, arch::lumenModal);
    EXPECT_FLOAT_EQ (plain ("osc3LumenModalV206"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("osc3OvertoneV17"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("osc3SynthesisCoreV54"), 2.0f);

    // lumenModal left both its own switch and the overtone switch at 1; vectorTable must clear the
    // two and move the core from 2 to 1.
    processor.setSourceArchitecture (2, arch::vectorTable);
    EXPECT_FLOAT_EQ (plain ("osc3LumenModalV206"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("osc3OvertoneV17"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("osc3SynthesisCoreV54"), 1.0f);

    processor.setSourceArchitecture (2, arch::waveCircuit);
    EXPECT_FLOAT_EQ (plain ("osc3WaveCircuitV19"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("osc3SynthesisCoreV54"), 0.0f);
    processor.setSourceArchitecture (2, arch::wavetable);
    EXPECT_FLOAT_EQ (plain ("osc3WaveCircuitV19"), 0.0f);
}

TEST_F (SourceFilterEdits, ModelChoicesMapToArchitectures)
{
    const int expected[] = { arch::lumenDco, arch::lumenWavetable, arch::lumenHarmonic, arch::lumenModal };
    for (int choice = 0; choice < 4; ++choice)
    {
        processor.selectSourceModel (3, choice);
        EXPECT_EQ (processor.getSourceArchitecture (3), expected[choice]) << choice;
    }

    processor.getParameterTree().copyState();
    const auto before = processor.getParameterTree().copyState().toXmlString();
    processor.selectSourceModel (3, 5);
    // Source 3 is on lumenModal after the loop. Clamping -1 to choice 0 would select lumenDco and
    // show in the snapshot.
    processor.selectSourceModel (3, -1);
    EXPECT_EQ (processor.getParameterTree().copyState().toXmlString(), before) << "choice 5 does nothing";
}

TEST_F (SourceFilterEdits, FirstDesignBankStartsAsACopyOfThePlainControls)
{
    // Distinct plain Overtone controls; the copies hold other values.
    for (int i = 0; i < velmor::overtoneControlCount; ++i)
    {
        auto* control = processor.findParameter (velmor::makeOvertoneParameterId (0, i, false));
        auto* copy = processor.findParameter (velmor::makeOvertoneParameterId (0, i, true));
        ASSERT_NE (control, nullptr) << i;
        ASSERT_NE (copy, nullptr) << i;
        // These are normalised values, not plain ones: controls 0 to 3 get 0.0, 0.7, 0.4 and 0.1.
        // The sequence repeats only after ten controls, and none of them is given the 0.95 of the
        // copies.
        control->setValueNotifyingHost ((float) ((i * 7) % 10) / 10.0f);
        copy->setValueNotifyingHost (0.95f);
    }
    ASSERT_FLOAT_EQ (plain ("osc1OvertoneDesignBankV94"), 0.0f);

    processor.setOvertoneDesignBank (0, 1);
    for (int i = 0; i < velmor::overtoneControlCount; ++i)
        EXPECT_FLOAT_EQ (processor.findParameter (velmor::makeOvertoneParameterId (0, i, true))->getValue(),
                         processor.findParameter (velmor::makeOvertoneParameterId (0, i, false))->getValue())
            << "control " << i;
    EXPECT_FLOAT_EQ (plain ("osc1OvertoneDesignBankV94"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("osc1PartialStructureV19"), 1.0f);
    EXPECT_EQ (processor.getOvertoneDesignMode (0), 1);
    EXPECT_TRUE (processor.isOvertonePartialDesignActive (0));

    // A filled bank is not copied over again.
    processor.findParameter (velmor::makeOvertoneParameterId (0, 3, true))->setValueNotifyingHost (0.05f);
    // Plain control 3 was set to 0.1, since 3 * 7 % 10 is 1, so a second copy would replace the
    // 0.05.
    processor.setOvertoneDesignBank (0, 1);
    EXPECT_FLOAT_EQ (processor.findParameter (velmor::makeOvertoneParameterId (0, 3, true))->getValue(), 0.05f);
}

// The stored bank value also tells whether the first bank was filled: 3 is the second bank without
// it, 2 the second bank with it. The getters report the 3 as bank 2.
TEST_F (SourceFilterEdits, SecondDesignBankAndBackToThePlainControls)
{
    processor.setOvertoneDesignBank (1, 2);
    EXPECT_FLOAT_EQ (plain ("osc2OvertoneDesignBankV94"), 3.0f) << "second bank before the first was filled";
    EXPECT_EQ (processor.getOvertoneDesignMode (1), 2);
    EXPECT_EQ (processor.getOvertoneDesignBank (1), 2);
    EXPECT_EQ (processor.getSourceArchitecture (1), arch::overtonePartials);

    processor.setOvertoneDesignBank (1, 0);
    EXPECT_FLOAT_EQ (plain ("osc2PartialStructureV19"), 0.0f);
    EXPECT_EQ (processor.getOvertoneDesignMode (1), 0);
    EXPECT_EQ (processor.getSourceArchitecture (1), arch::overtone);

    processor.setOvertoneDesignBank (1, 1);
    processor.setOvertoneDesignBank (1, 2);
    EXPECT_FLOAT_EQ (plain ("osc2OvertoneDesignBankV94"), 2.0f) << "after the first bank was filled";
}

TEST_F (SourceFilterEdits, FmBankSwitchCopiesOnceThenSwitchesAsItsOwnStep)
{
    set ("fm4Index", 60.0f);
    processor.getParameterTree().copyState();
    processor.getUndoManager().beginNewTransaction();

    processor.switchSourceFmBank (1, true);
    EXPECT_TRUE (processor.sourceUsesOwnFm (1));
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Copy shared FM to OSC 2");

    // Switching back leaves osc2FmOwnInitialized at 1, the record that the copy was made, so the
    // next switch to the source's own FM does not copy again.
    processor.switchSourceFmBank (1, false);
    EXPECT_FALSE (processor.sourceUsesOwnFm (1));
    EXPECT_FLOAT_EQ (plain ("osc2FmOwnInitialized"), 1.0f);
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Switch OSC 2 FM bank");

    processor.switchSourceFmBank (1, true);
    EXPECT_TRUE (processor.sourceUsesOwnFm (1));
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Switch OSC 2 FM bank") << "no second copy";
    // The last two steps have the same description, so only the undo tells them apart: had they
    // merged, it would land on the state after the copy, where the source uses its own FM.
    ASSERT_TRUE (undo());
    EXPECT_FALSE (processor.sourceUsesOwnFm (1));
}

//==============================================================================
const char* const kSwitches[] = { "ReverbP1V226",      "KernelV6",          "VectorKernelV88", "VectorRingV94",
                                  "VectorFormantsV95", "VectorContourV100", "VectorShelfV104", "DiscreteStateV132",
                                  "VectorOnePoleV141", "LumenCircuitV211" };

TEST_F (SourceFilterEdits, FilterModelSelectionWritesTheModelStack)
{
    // The switches start at 1 so that the selection has something to clear. Each id is looked up
    // first, and a suffix the filter does not have is skipped.
    for (const auto* suffix : kSwitches)
        if (processor.findParameter (juce::String ("filter1") + suffix) != nullptr)
            set (juce::String ("filter1") + suffix, 1.0f);

    processor.selectFilterModel (0, 2);
    EXPECT_FLOAT_EQ (plain ("filter1ModelV4"), 6.0f);
    EXPECT_FLOAT_EQ (plain ("filter1ModelV3"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("filter1ModelV2"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("filter1Model"), 2.0f);
    for (const auto* suffix : kSwitches)
        if (processor.findParameter (juce::String ("filter1") + suffix) != nullptr)
            EXPECT_FLOAT_EQ (plain (juce::String ("filter1") + suffix), 0.0f) << suffix;
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Select filter circuit");
    EXPECT_EQ (processor.getEffectiveFilterModel (0), 2);

    // The 1 in filter1KernelV6 comes from the loop at the top, so undoing the selection must not
    // take back those presets as well.
    ASSERT_TRUE (undo());
    EXPECT_FLOAT_EQ (plain ("filter1ModelV4"), 0.0f) << "one step holds every write";
    EXPECT_FLOAT_EQ (plain ("filter1KernelV6"), 1.0f);
}

TEST_F (SourceFilterEdits, EveryModelReadsBackOnEveryFilter)
{
    for (int filter = 0; filter < 4; ++filter)
        for (int model = 0; model < 12; ++model)
        {
            processor.selectFilterModel (filter, model);
            EXPECT_EQ (processor.getEffectiveFilterModel (filter), model) << "filter " << filter << " model " << model;
        }
    processor.selectFilterModel (9, 40);
    EXPECT_EQ (processor.getEffectiveFilterModel (3), 11) << "filter and model are clamped";
}

TEST_F (SourceFilterEdits, ReselectingTheModelOnlyActsWhenASwitchIsOn)
{
    processor.selectFilterModel (1, 8);
    processor.getParameterTree().copyState();
    processor.getUndoManager().clearUndoHistory();
    processor.selectFilterModel (1, 8);
    // Without this flush a stray write could still be pending and canUndo would miss it.
    processor.getParameterTree().copyState();
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << "already in force: nothing";

    // With a switch on, model 8 no longer counts as already in force, so selecting it again has to
    // clear the switch as an undoable step.
    set ("filter2VectorRingV94", 1.0f);
    processor.getParameterTree().copyState();
    processor.getUndoManager().beginNewTransaction();
    processor.selectFilterModel (1, 8);
    EXPECT_FLOAT_EQ (plain ("filter2VectorRingV94"), 0.0f);
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Select filter circuit");
}

} // namespace
