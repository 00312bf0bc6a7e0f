#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "services/diagnostics/DiagnosticService.h"

#include <gtest/gtest.h>

namespace
{

using velmor::services::diagnostics::DiagnosticService;
using velmor::services::diagnostics::EventKind;

TEST (ProcessorLifecycle, PluginEntryMakesAProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<VelmoraAudioProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getName(), "Velmora");
}

TEST (ProcessorLifecycle, ConsecutiveInstancesGetConsecutiveNumbers)
{
    VelmoraAudioProcessor first;
    VelmoraAudioProcessor second;
    EXPECT_EQ (second.getInstanceNumber(), first.getInstanceNumber() + 1);
}

TEST (ProcessorLifecycle, ReportsCreationAndClosing)
{
    auto service = DiagnosticService::getSharedInstance();
    service->takeQueuedEvents();

    uint32_t instance = 0;
    {
        VelmoraAudioProcessor processor;
        instance = processor.getInstanceNumber();
        processor.prepareToPlay (44100.0, 256);
        processor.releaseResources();
    }

    std::vector<EventKind> kinds;
    for (const auto& event : service->takeQueuedEvents())
        if (event.instance == instance)
            kinds.push_back (event.kind);

    const std::vector<EventKind> expected { EventKind::instanceCreated, EventKind::prepared, EventKind::released,
                                            EventKind::instanceClosed };
    EXPECT_EQ (kinds, expected);
}

TEST (ProcessorLifecycle, StartsWithTheCoreBankAndInitPreset)
{
    VelmoraAudioProcessor processor;

    for (int source = 0; source < 4; ++source)
    {
        EXPECT_NE (processor.getSourceBank (source), nullptr);
        EXPECT_EQ (processor.getSourceWavetableId (source), "factory:core");
    }

    EXPECT_EQ (processor.getParameterTree().state.getProperty ("oscAWavetableId").toString(), "factory:core");
    EXPECT_EQ (processor.getParameterTree().state.getProperty ("oscDWavetableId").toString(), "factory:core");
    EXPECT_EQ (processor.getParameterTree().state.getType().toString(), "VelmoraState");
    EXPECT_EQ (processor.getPresetManager().getPresetId(), "factory:init");
    EXPECT_EQ (processor.getPresetManager().getStatus(), "Ready");
}

TEST (ProcessorLifecycle, NewInstanceHasNothingToUndo)
{
    VelmoraAudioProcessor processor;
    processor.getParameterTree().copyState();
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST (ProcessorLifecycle, NestedBatchesOpenAndCloseTheGenerationOnce)
{
    VelmoraAudioProcessor processor;
    const auto start = processor.getParameterEditGeneration();
    ASSERT_EQ (start % 2, 0u);

    processor.beginParameterBatch();
    processor.beginParameterBatch();
    processor.endParameterBatch();
    EXPECT_EQ (processor.getParameterEditGeneration() % 2, 1u) << "still open after the inner end";

    processor.endParameterBatch();
    EXPECT_EQ (processor.getParameterEditGeneration(), start + 2);

    {
        VelmoraAudioProcessor::ScopedParameterBatch batch (processor);
        EXPECT_EQ (processor.getParameterEditGeneration() % 2, 1u);
    }
    EXPECT_EQ (processor.getParameterEditGeneration(), start + 4);
}

TEST (ProcessorLifecycle, UnknownIdsHaveNoIndex)
{
    VelmoraAudioProcessor processor;
    EXPECT_EQ (processor.findParameterIndex ("noSuchParameter"), -1);
    EXPECT_EQ (processor.findParameterIndex (""), -1);

    const auto& all = processor.getParameters();
    for (int i = 0; i < all.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
            ASSERT_EQ (processor.findParameterIndex (ranged->getParameterID()), i);
}

TEST (ProcessorLifecycle, DestructionReleasesLatchedNotes)
{
    int noteOffs = 0;

    struct Counter : juce::MidiKeyboardState::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { ++count; }
    } counter (noteOffs);

    {
        VelmoraAudioProcessor processor;
        processor.getKeyboardState().addListener (&counter);
        processor.getKeyboardLatch().setEnabled (true);
        processor.getKeyboardState().noteOn (1, 60, 0.8f);
        processor.getKeyboardState().noteOn (1, 64, 0.8f);
        EXPECT_EQ (processor.getKeyboardLatch().countLatchedNotes(), 2);
        EXPECT_EQ (noteOffs, 0);
    }

    EXPECT_EQ (noteOffs, 2) << "the latched notes end before the keyboard state goes";
}

} // namespace
