/*
 * Follows the processor from creation to destruction: its instance number and log lines, the bank
 * and preset it starts with, its undo history, parameter batches, id lookup and the release of
 * latched notes. Each test makes its own processor, and where destruction is the point, an inner
 * scope ends the processor before the results are checked. Whatever must be read afterwards, such
 * as the instance number or the note-off count, therefore lives outside that scope.
 */
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "services/diagnostics/DiagnosticService.h"

#include <gtest/gtest.h>

namespace
{

using velmor::services::diagnostics::DiagnosticService;

TEST (ProcessorLifecycle, PluginEntryMakesAProcessor)
{
    // The entry point hands over a raw pointer, and the unique_ptr takes ownership of it.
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

// The event words that the diagnostics log holds for one instance, in log order. Waits (up to a few
// seconds) for the line of the last expected word, since the log is written on the service's own thread.
std::vector<juce::String> loggedEventsOfInstance (const juce::File& log, int instance, const juce::String& lastWord)
{
    // The text after the number is part of the marker, so a search for instance 1 does not match
    // the lines of instance 12.
    const auto marker = " instance=" + juce::String (instance) + " event=";
    std::vector<juce::String> words;

    // At most 100 attempts with pauses of 50 ms, about 5 seconds. If the last word never appears,
    // the words found so far are returned and the caller's comparison shows what is absent.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The whole log is read again on each attempt, so keeping the earlier words would list
        // them twice.
        words.clear();
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());

        for (const auto& line : lines)
            if (line.contains (marker))
                words.push_back (
                    line.fromFirstOccurrenceOf (marker, false, false).upToFirstOccurrenceOf (" ", false, false));

        if (!words.empty() && words.back() == lastWord)
            break;

        juce::Thread::sleep (50);
    }

    return words;
}

TEST (ProcessorLifecycle, ReportsCreationAndClosing)
{
    auto service = DiagnosticService::getSharedInstance();
    const auto log = service->getLogFile();

    int instance = 0;
    {
        VelmoraAudioProcessor processor;
        // Read while the processor lives, since the log is searched for this number after it has
        // been destroyed.
        instance = static_cast<int> (processor.getInstanceNumber());
        processor.prepareToPlay (44100.0, 256);
        processor.releaseResources();
    }

    // Letting go of the service writes everything still queued (when this was its last holder).
    service.reset();

    const std::vector<juce::String> expected{ "instance_created", "prepared", "released", "instance_closed" };
    EXPECT_EQ (loggedEventsOfInstance (log, instance, "instance_closed"), expected);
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
    // Moves pending parameter values into the state tree, so that a start-up value which would
    // create an undo step does so before the check.
    processor.getParameterTree().copyState();
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST (ProcessorLifecycle, NestedBatchesOpenAndCloseTheGenerationOnce)
{
    VelmoraAudioProcessor processor;
    // The generation is even while no batch is open and odd while one is. Starting from 0, the
    // outer begin makes it 1, the nested pair leaves it at 1, and the outer end makes it 2. A
    // nested begin that also counted would make it look closed in the middle of a batch.
    const auto start = processor.getParameterEditGeneration();
    ASSERT_EQ (start % 2, 0u);

    processor.beginParameterBatch();
    processor.beginParameterBatch();
    processor.endParameterBatch();
    EXPECT_EQ (processor.getParameterEditGeneration() % 2, 1u) << "still open after the inner end";

    processor.endParameterBatch();
    EXPECT_EQ (processor.getParameterEditGeneration(), start + 2);

    {
        // Opens the batch on construction and closes it at the end of the scope, adding 2 to the
        // generation in total.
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
    // The index of an id must equal its position in getParameters. Parameters that are not ranged
    // are skipped here, as the cast gives null for them.
    for (int i = 0; i < all.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
            ASSERT_EQ (processor.findParameterIndex (ranged->getParameterID()), i);
}

TEST (ProcessorLifecycle, DestructionReleasesLatchedNotes)
{
    // Declared before the processor's scope, as is the listener, because the note-offs arrive
    // during destruction and both must still exist then. This is also why the listener need not be
    // removed.
    int noteOffs = 0;

    struct Counter : juce::MidiKeyboardState::Listener
    {
        int& count;
        explicit Counter (int& c)
            : count (c)
        {
        }
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { ++count; }
    } counter (noteOffs);

    {
        VelmoraAudioProcessor processor;
        processor.getKeyboardState().addListener (&counter);
        processor.getKeyboardLatch().setEnabled (true);
        // Two keys held by the latch keyboard.
        processor.getKeyboardLatch().toggleKey (1, 60, 0.8f);
        processor.getKeyboardLatch().toggleKey (1, 64, 0.8f);
        EXPECT_EQ (processor.getKeyboardLatch().getHeldNoteCount(), 2);
        // No note-off may have come yet, so the two counted at the end can be put down to the
        // destruction.
        EXPECT_EQ (noteOffs, 0);
    }

    EXPECT_EQ (noteOffs, 2) << "the latched notes end before the keyboard state goes";
}

} // namespace
