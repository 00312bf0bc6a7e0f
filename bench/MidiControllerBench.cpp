#include "Bench.h"

#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerRun = 400;
constexpr int controllersPerBlock = 1000;
/** A lighter stream that moves the same parameters, scenes and holds every
    block: the storm's extra time over it is the cost of the messages themselves. */
constexpr int lightControllersPerBlock = 100;
constexpr int boundControllers = 24;
/** The FX slot hold's controller: one of the parameter number controllers,
    which no binding here uses and a hardware XY learn never takes, so a run
    can carry the storm's hold messages alone. */
constexpr int holdController = 99;
/** Every controller of the stream goes into the block. */
constexpr int everyController = -1;
/** Blocks of each kind in the counted passage: enough for a steady figure
    under an instruction counter, few enough to take a minute there. */
constexpr int countedBlocks = 100;

/** How a run hands each block to the processor. */
using BlockCall = void (*) (VelmoraAudioProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&);

void processBlockPlainly (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

/** The per-user folder moved to a fresh temporary folder: a completed hardware
    XY learn writes its settings file there, not into the user's own. */
struct TemporaryUserFolder
{
    TemporaryUserFolder() { VelmoraPresetManager::setDataRootForTesting (folder); }
    ~TemporaryUserFolder()
    {
        VelmoraPresetManager::setDataRootForTesting (previous);
        folder.deleteRecursively();
    }

    juce::File previous = VelmoraPresetManager::getDataRoot();
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-bench-", "");
};

/** Milliseconds of processBlock over a run of blocks, each carrying `controllers`
    controller messages spread over the block, and with `notes` a note that
    starts every eighth block and ends four blocks later. With `onlyController`
    the stream is drawn alike but only that controller's messages go into the
    blocks. Between blocks the message thread writes back what the block asked
    for and re-arms a hardware XY learn. */
double renderRun (VelmoraAudioProcessor& processor,
                  int controllers,
                  std::mt19937& random,
                  bool notes = true,
                  int onlyController = everyController,
                  int blocks = blocksPerRun,
                  BlockCall process = processBlockPlainly)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) controllers * 8 + 64);
    // Every controller but the sustain pedal and the channel mode messages,
    // which would stop the notes of the passage.
    constexpr int sustainPedal = 64, lastPlainController = 119;
    std::uniform_int_distribution<int> number (0, lastPlainController - 1), value (0, 127), offset (0, blockSize - 1);
    const auto plainController = [&]
    {
        const int n = number (random);
        return n >= sustainPedal ? n + 1 : n;
    };

    double total = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        if (notes && block % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (block / 8) % 24, (juce::uint8) 100), 0);
        if (notes && block % 8 == 4)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block / 8) % 24), 0);
        for (int i = 0; i < controllers; ++i)
        {
            const int controller = plainController(), controllerValue = value (random), at = offset (random);
            if (onlyController == everyController || controller == onlyController)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, controller, controllerValue), at);
        }

        processor.beginHardwareXyLearn (block % 2);
        const auto start = std::chrono::steady_clock::now();
        process (processor, buffer, midi);
        total += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        processor.runRequestedMessageThreadWork();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
    return total;
}

/** The processor's own per-message work on the same storm without the
    engine: hardware XY matching with a learn armed, and the mapping table
    binding and feeding controllers. Milliseconds per block of messages. */
double processorMessageWork (VelmoraAudioProcessor& processor, std::mt19937& random)
{
    std::uniform_int_distribution<int> number (0, 118), value (0, 127);
    double total = 0.0;
    for (int block = 0; block < blocksPerRun; ++block)
    {
        processor.beginHardwareXyLearn (block % 2);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < controllersPerBlock; ++i)
        {
            const int n = number (random), v = value (random);
            const int controller = n >= 64 ? n + 1 : n;
            (void) processor.matchHardwareXyMidi (velmor::hardwarexy::kMessageController, 1 + i % 16, controller, v);
            (void) processor.assignLearnedController (controller, v);
        }
        total += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
    return total / blocksPerRun;
}

/** Hardware XY on controllers 16 and 17, two dozen controllers bound to
    parameters, two macros and an FX slot hold on controllers. */
void setUpStormSound (VelmoraAudioProcessor& processor)
{
    processor.prepareToPlay (sampleRate, blockSize);

    velmor::HardwareXySettings settings;
    settings.enabled = true;
    settings.x = { velmor::HardwareXyAxis::sourceController, 16, 0 };
    settings.y = { velmor::HardwareXyAxis::sourceController, 17, 0 };
    processor.applyHardwareXySettings (settings, false);

    const char* const bound[] = { "filterCutoffHz", "velocityAmount", "masterGain", "detuneCents" };
    for (int i = 0; i < boundControllers; ++i)
    {
        processor.setParameterLearnTarget (processor.findParameterIndex (bound[i % 4]));
        processor.assignLearnedController (20 + i, 0);
    }
    processor.setParameterIfChanged ("macro1CC", 2.0f);
    processor.setParameterIfChanged ("macro2CC", 75.0f);
    processor.setParameterIfChanged ("fxSlot1TypeCode", 15.0f);
    processor.setParameterIfChanged ("fxSlot1HoldCc", (float) (holdController + 1));
}

/** The same storm without notes: what is left is the controllers' own work
    (the messages, the parameter, scene and hold writes they make and the
    engine taking them) with none of the voices' cost of the sound they move.
    The two runs alternate, twice each. Each quiet run carries the hold
    messages of the storm run after it, at the same places, so the reverb
    holds and lets go in the same blocks in both and its render is not
    counted as the controllers' work. On its own entry as well, so that a
    profiler can take it without the much longer passage with notes. */
void benchControllersOwnWork()
{
    TemporaryUserFolder userFolder;
    std::mt19937 random (151);
    VelmoraAudioProcessor silent;
    setUpStormSound (silent);
    renderRun (silent, controllersPerBlock, random, false); // warm-up
    double silentQuiet = 0.0, silentStorm = 0.0;
    for (int round = 0; round < 2; ++round)
    {
        auto stormAhead = random;
        silentQuiet += renderRun (silent, controllersPerBlock, stormAhead, false, holdController);
        silentStorm += renderRun (silent, controllersPerBlock, random, false);
    }
    silent.releaseResources();

    const double blockMs = 1000.0 * blockSize / sampleRate;
    const double silentQuietPerBlock = silentQuiet / (2 * blocksPerRun);
    const double silentStormPerBlock = silentStorm / (2 * blocksPerRun);
    std::printf ("  no notes: without controllers    %8.4f ms per block (%5.2f %% of a core)\n",
                 silentQuietPerBlock,
                 100.0 * silentQuietPerBlock / blockMs);
    std::printf ("  no notes: with the storm         %8.4f ms per block (%5.2f %% of a core)\n",
                 silentStormPerBlock,
                 100.0 * silentStormPerBlock / blockMs);
    std::printf ("  the controllers' own work        %8.4f ms per block (%5.2f %% of a core)\n",
                 silentStormPerBlock - silentQuietPerBlock,
                 100.0 * (silentStormPerBlock - silentQuietPerBlock) / blockMs);
}

// The counted passage's blocks, each kind through a function of its own so
// that an instruction counter tells them apart (inclusive cost per call).
[[gnu::noinline]] void
processQuietCountedBlock (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

[[gnu::noinline]] void
processStormCountedBlock (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

/** The controllers' own work in a short form for an instruction counter
    (callgrind): one quiet and one storm run without notes, as above, after
    a warm-up. The own work per block is the storm block's processBlock
    (processStormCountedBlock, inclusive, per call) less the quiet one's
    (processQuietCountedBlock). */
void countControllersOwnWork()
{
    TemporaryUserFolder userFolder;
    std::mt19937 random (151);
    VelmoraAudioProcessor processor;
    setUpStormSound (processor);
    renderRun (processor, controllersPerBlock, random, false, everyController, countedBlocks);
    auto stormAhead = random;
    renderRun (
        processor, controllersPerBlock, stormAhead, false, holdController, countedBlocks, processQuietCountedBlock);
    renderRun (processor, controllersPerBlock, random, false, everyController, countedBlocks, processStormCountedBlock);
    processor.releaseResources();
    std::printf ("counted: %d quiet and %d storm blocks of %d controllers, no notes\n",
                 countedBlocks,
                 countedBlocks,
                 controllersPerBlock);
}

void benchControllerStorm()
{
    TemporaryUserFolder userFolder;
    VelmoraAudioProcessor processor;
    setUpStormSound (processor);

    std::mt19937 random (51);
    renderRun (processor, controllersPerBlock, random); // warm-up
    const double quiet = renderRun (processor, 0, random);
    const double storm = renderRun (processor, controllersPerBlock, random);
    const double light = renderRun (processor, lightControllersPerBlock, random);
    const double messageWork = processorMessageWork (processor, random);
    processor.releaseResources();

    const double blockMs = 1000.0 * blockSize / sampleRate;
    const double quietPerBlock = quiet / blocksPerRun, stormPerBlock = storm / blocksPerRun;
    std::printf ("midi controller storm: %d controllers per %d-sample block at 48 kHz, XY on, a learn armed\n",
                 controllersPerBlock,
                 blockSize);
    std::printf ("  processBlock without controllers %8.4f ms per block (%5.2f %% of a core)\n",
                 quietPerBlock,
                 100.0 * quietPerBlock / blockMs);
    std::printf ("  processBlock with the storm      %8.4f ms per block (%5.2f %% of a core)\n",
                 stormPerBlock,
                 100.0 * stormPerBlock / blockMs);
    std::printf ("  processBlock with %4d controllers %8.4f ms per block (%5.2f %% of a core)\n",
                 lightControllersPerBlock,
                 light / blocksPerRun,
                 100.0 * light / blocksPerRun / blockMs);

    // The sound reacts alike to both streams; what the extra 900 messages cost, scaled to 1,000.
    const double perMessageMs =
        (stormPerBlock - light / blocksPerRun) / (double) (controllersPerBlock - lightControllersPerBlock);
    std::printf ("  1,000 controllers' own handling  %8.4f ms per block (%5.2f %% of a core)\n",
                 perMessageMs * controllersPerBlock,
                 100.0 * perMessageMs * controllersPerBlock / blockMs);
    std::printf ("  XY matching and mapping table    %8.4f ms per block (%5.2f %% of a core)\n",
                 messageWork,
                 100.0 * messageWork / blockMs);

    benchControllersOwnWork();
}

const bench::Registration controllerStorm ("processor/midiControllerStorm", benchControllerStorm);
const bench::Registration controllersOwnWork ("processor/controllersOwnWork", benchControllersOwnWork);
const bench::Registration countedControllersOwnWork ("processor/countedControllersOwnWork", countControllersOwnWork);

} // namespace
