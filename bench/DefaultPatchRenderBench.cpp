#include "Bench.h"

#include "engine/SynthEngine.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/FilterUnit.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoicePool.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 375; // 2 s of audio at 48 kHz
constexpr int runs = 3;
constexpr int lowestNote = 24;
constexpr std::array<int, 5> heldNoteCounts{ 1, 8, 16, 32, 64 };

/** Changes the default state before the notes start (the parameters a
    host would set); empty keeps the default sound. */
using StateChange = std::function<void (VelmoraAudioProcessor&)>;

/** Plays `count` held notes (a chromatic cluster from C1 upwards, velocity
    100) through the processor with its default state: every source, filter
    and effect the default sound has, exactly as a host would hear it. The
    first block carries the notes; the measured blocks carry no MIDI. With
    displayPublishing every block publishes the display record, as while the
    editor shows live state. `change` and `changeName` alter the state first. */
void renderDefaultStateNotes (int count,
                              int repeats,
                              bool displayPublishing = false,
                              const StateChange& change = {},
                              const char* changeName = nullptr)
{
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    {
        VelmoraAudioProcessor processor;
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (auto* limit = processor.getParameterTree().getParameter ("voiceLimit"))
            limit->setValueNotifyingHost (1.0f);
        processor.getEngine().setDisplaySnapshotEnabled (displayPublishing);
        if (change)
            change (processor);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer silence;
        for (int i = 0; i < 4; ++i)
            processor.processBlock (buffer, silence);

        juce::MidiBuffer chord;
        for (int k = 0; k < count; ++k)
            chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), 0);
        processor.processBlock (buffer, chord);
        // Delay lines that the sounding filters asked for (comb model,
        // diffuser), served as the message thread would between blocks.
        processor.getEngine().serviceMemory();

        const auto renderRun = [&]
        {
            for (int block = 0; block < blocksPerRun; ++block)
                processor.processBlock (buffer, silence);
        };
        renderRun(); // warm-up
        const auto times = bench::timeRepeated (repeats, renderRun);

        char label[128];
        std::snprintf (label,
                       sizeof (label),
                       "default state%s%s: %d notes, 2 s at 48 kHz, block 256%s",
                       changeName != nullptr ? ", " : "",
                       changeName != nullptr ? changeName : "",
                       count,
                       displayPublishing ? ", display publishing" : "");
        bench::report (label, times);

        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        const double medianMillis = std::max (sorted[sorted.size() / 2], 1.0e-9);
        std::printf ("  real-time factor %.2f x   %.2f %% of one core   %.4f %% per note\n",
                     audioMillis / medianMillis,
                     100.0 * medianMillis / audioMillis,
                     100.0 * medianMillis / audioMillis / count);
        processor.releaseResources();
    }
}

void benchDefaultStateRender()
{
    for (const int count : heldNoteCounts)
        renderDefaultStateNotes (count, runs);
}

/** One short run of 8 notes of the default state, for counting instructions
    with callgrind (4 s of audio: 2 x 96,000 frames per note at the default 2x). */
void benchQuickDefaultState()
{
    renderDefaultStateNotes (8, 1);
}

/** The quick run with a second measured run: for callgrind, the difference
    from the quick run is the cost of 2 s of sustained notes alone (the quick
    run's warm-up holds the attack and decay). */
void benchSustainedDefaultState()
{
    renderDefaultStateNotes (8, 2);
}

/** The same 8 notes while every block publishes the display record. */
void benchDisplayPublishingDefaultState()
{
    renderDefaultStateNotes (8, 1, true);
}

/** Sets a parameter of the processor's tree to a plain value. */
void setPlain (VelmoraAudioProcessor& processor, const char* id, float plain)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    else
        std::printf ("  (no parameter %s)\n", id);
}

/** Filter 1's kernel: kernels 1 to 8 are choices of its response law, the
    later ones each a switch of its own. */
void selectKernel (VelmoraAudioProcessor& processor, int kernel)
{
    constexpr int lastLawKernel = 8;
    static constexpr std::array<const char*, 6> switches{ "filter1VectorRingV94",     "filter1VectorFormantsV95",
                                                          "filter1VectorContourV100", "filter1VectorShelfV104",
                                                          "filter1DiscreteStateV132", "filter1VectorOnePoleV141" };
    if (kernel <= lastLawKernel)
        setPlain (processor, "filter1VectorKernelV88", static_cast<float> (kernel));
    else
        setPlain (processor, switches[static_cast<size_t> (kernel - lastLawKernel - 1)], 1.0f);
}

// The 64-voice filter runs: 64 held notes of the default sound, then the same
// with filter 1 on each kernel of the clean model, each response stage and
// network, and each solved model (low-pass response, the sound's own cutoff).
// Three entries under one prefix, so that a part can be measured on its own;
// each starts with the default sound for scale.
constexpr int filterRunNotes = 64;
constexpr float cleanMultiModel = 1.0f; // "Clean / Multi"
constexpr float lowPassResponse = 1.0f; // "LP"

/** One filter 1 setting of the 64-voice runs: its name and the state change that makes it. */
struct FilterRunRow
{
    std::string name;
    StateChange change;
};

/** Filter 1 on each kernel of the clean model, as a low-pass. */
const std::vector<FilterRunRow>& kernelRows()
{
    static const std::vector<FilterRunRow> rows = []
    {
        std::vector<FilterRunRow> r;
        for (int kernel = 1; kernel < velmor::filterKernelCount; ++kernel)
            r.push_back ({ std::string ("filter 1 on ") + velmor::filterKernelRows[static_cast<size_t> (kernel)].name,
                           [kernel] (VelmoraAudioProcessor& processor)
                           {
                               setPlain (processor, "filter1ModelV2", cleanMultiModel);
                               setPlain (processor, "filter1ResponseV2", lowPassResponse);
                               selectKernel (processor, kernel);
                           } });
        return r;
    }();
    return rows;
}

void benchFilterKernels64()
{
    constexpr int notes = filterRunNotes;
    renderDefaultStateNotes (notes, runs);
    for (const auto& row : kernelRows())
        renderDefaultStateNotes (notes, runs, false, row.change, row.name.c_str());
}

/** The clean model's response stages: the steep split through its
    parameter; the others have no parameter of their own, so their switch
    is written into filter 1's channels of every voice. */
const std::vector<FilterRunRow>& responseStageRows()
{
    static const std::vector<FilterRunRow> rows = []
    {
        const auto onCleanLowPass = [] (VelmoraAudioProcessor& processor)
        {
            setPlain (processor, "filter1ModelV2", cleanMultiModel);
            setPlain (processor, "filter1ResponseV2", lowPassResponse);
        };
        std::vector<FilterRunRow> r;
        r.push_back ({ "filter 1 on the steep split",
                       [onCleanLowPass] (VelmoraAudioProcessor& processor)
                       {
                           onCleanLowPass (processor);
                           setPlain (processor, "filter1SteepSplitV64", 1.0f);
                       } });
        struct StageRow
        {
            velmor::FilterStageSwitch stage;
            int cascadeOrder;
            const char* name;
        };
        for (const StageRow row :
             { StageRow{ velmor::FilterStageSwitch::responseCascade, 3, "filter 1 on the cascade, order 3" },
               StageRow{ velmor::FilterStageSwitch::responseBiquad, 2, "filter 1 on the default stage" },
               StageRow{ velmor::FilterStageSwitch::tabledStage, 2, "filter 1 on the tabled stage" } })
            r.push_back ({ row.name,
                           [onCleanLowPass, row] (VelmoraAudioProcessor& processor)
                           {
                               onCleanLowPass (processor);
                               auto& pool = processor.getEngine().getVoicePool();
                               for (int v = 0; v < velmor::VoicePool::voiceCount; ++v)
                                   for (const int channel : { 0, 1 })
                                   {
                                       auto& unit = pool[v].mainFilters[static_cast<size_t> (channel)];
                                       unit.setStageEnabled (row.stage, true);
                                       unit.cascadeOrder = row.cascadeOrder;
                                   }
                           } });
        return r;
    }();
    return rows;
}

/** The solved models, each chosen by its own switch of filter 1. */
const std::vector<FilterRunRow>& solvedModelRows()
{
    static const std::vector<FilterRunRow> rows = []
    {
        struct SolvedModel
        {
            const char* name;
            const char* parameter;
            float choice;
        };
        static constexpr std::array<SolvedModel, 7> solvedModels{ {
            { "filter 1 on State Variable", "filter1ModelV2", 3.0f },
            { "filter 1 on Voltage LP", "filter1ModelV3", 1.0f },
            { "filter 1 on Palisade", "filter1ModelV4", 1.0f },
            { "filter 1 on Contour", "filter1ModelV4", 2.0f },
            { "filter 1 on Cinder", "filter1ModelV4", 3.0f },
            { "filter 1 on Compass", "filter1ModelV4", 4.0f },
            { "filter 1 on Prism", "filter1ModelV4", 5.0f },
        } };
        std::vector<FilterRunRow> r;
        for (const auto& model : solvedModels)
            r.push_back ({ model.name,
                           [model] (VelmoraAudioProcessor& processor)
                           {
                               setPlain (processor, model.parameter, model.choice);
                               setPlain (processor, "filter1ResponseV2", lowPassResponse);
                           } });
        return r;
    }();
    return rows;
}

/** The diffuser network, the spectrum cascade and the formant bank of filter 1, through their parameters. */
const std::vector<FilterRunRow>& networkRows()
{
    static const std::vector<FilterRunRow> rows{
        { "filter 1 on the diffuser",
          [] (VelmoraAudioProcessor& processor)
          {
              setPlain (processor, "filter1ReverbP1V226", 1.0f);
              setPlain (processor, "filter1ReverbP2V226", 30.0f);
          } },
        { "filter 1 on the spectrum cascade, 8 bells",
          [] (VelmoraAudioProcessor& processor)
          {
              setPlain (processor, "filter1GraphicV164", 1.0f);
              for (int frame = 1; frame <= 4; ++frame)
                  for (int node = 1; node <= 8; ++node)
                  {
                      const auto id = [frame, node] (const char* field) {
                          return "filter1GraphicFrame" + std::to_string (frame) + "Node" + std::to_string (node) +
                                 field;
                      };
                      setPlain (processor, id ("EnabledV164").c_str(), 1.0f);
                      setPlain (processor, id ("PositionV164").c_str(), 0.1f * static_cast<float> (node));
                      setPlain (processor, id ("KindV166").c_str(), 6.0f);
                  }
          } },
        { "filter 1 on the formant bank",
          [] (VelmoraAudioProcessor& processor)
          {
              setPlain (processor, "filter1ModelV2", 4.0f); // Formant
              setPlain (processor, "filter1SpectrumP1V54", 1.0f);
              setPlain (processor, "filter1SpectrumP2V54", 30.0f);
          } },
    };
    return rows;
}

void benchFilterStages64()
{
    constexpr int notes = filterRunNotes;
    renderDefaultStateNotes (notes, runs);
    for (const auto& row : responseStageRows())
        renderDefaultStateNotes (notes, runs, false, row.change, row.name.c_str());
}

void benchFilterNetworks64()
{
    constexpr int notes = filterRunNotes;
    renderDefaultStateNotes (notes, runs);
    for (const auto& row : networkRows())
        renderDefaultStateNotes (notes, runs, false, row.change, row.name.c_str());
}

void benchSolvedFilterModels64()
{
    constexpr int notes = filterRunNotes;
    renderDefaultStateNotes (notes, runs);
    for (const auto& row : solvedModelRows())
        renderDefaultStateNotes (notes, runs, false, row.change, row.name.c_str());
}

/** Two unison voices spread in stereo (the default spread), so that the two
    channels of each filter get different inputs and run apart. */
void withStereoUnison (VelmoraAudioProcessor& processor)
{
    setPlain (processor, "unisonVoices", 2.0f);
}

/** A solved model row with the stereo unison on. */
StateChange stereoUnisonRow (const FilterRunRow& row)
{
    return [&row] (VelmoraAudioProcessor& processor)
    {
        withStereoUnison (processor);
        row.change (processor);
    };
}

void benchSolvedFilterModelsStereo64()
{
    constexpr int notes = filterRunNotes;
    renderDefaultStateNotes (notes, runs, false, withStereoUnison, "two unison voices in stereo");
    for (const auto& row : solvedModelRows())
        renderDefaultStateNotes (notes, runs, false, stereoUnisonRow (row), (row.name + ", stereo unison").c_str());
}

/** Each stage and solved model row on its own, as the quick run does it
    (8 notes, one measured run): for counting instructions with callgrind,
    one process per row. */
const bool quickFilterRowsRegistered = []
{
    for (const auto* rows : { &kernelRows(), &responseStageRows(), &networkRows(), &solvedModelRows() })
        for (const auto& row : *rows)
        {
            const std::string shortName = row.name.substr (std::string ("filter 1 on ").size());
            bench::Registration ("voice/quickFilter8 " + shortName,
                                 [&row] { renderDefaultStateNotes (8, 1, false, row.change, row.name.c_str()); });
        }
    // The solved models with the two channels apart.
    for (const auto& row : solvedModelRows())
    {
        const std::string shortName = row.name.substr (std::string ("filter 1 on ").size());
        bench::Registration (
            "voice/quickFilter8 stereo " + shortName,
            [&row]
            { renderDefaultStateNotes (8, 1, false, stereoUnisonRow (row), (row.name + ", stereo unison").c_str()); });
    }
    // The solved models at quality 1x, where every frame is an output sample.
    for (const auto& row : solvedModelRows())
    {
        const std::string shortName = row.name.substr (std::string ("filter 1 on ").size());
        bench::Registration ("voice/quickFilter8 at 1x " + shortName,
                             [&row]
                             {
                                 const auto atSingleRate = [&row] (VelmoraAudioProcessor& processor)
                                 {
                                     row.change (processor);
                                     setPlain (processor, "qualityMode", 0.0f);
                                 };
                                 renderDefaultStateNotes (8, 1, false, atSingleRate, (row.name + ", 1x").c_str());
                             });
    }
    return true;
}();

constexpr int generatedSourceNotes = 64;

/** Excitation stage 1 on with its stereo band-passed noise colour. */
void withBandPassedStage (VelmoraAudioProcessor& processor)
{
    constexpr float bandPassedStereo = 16.0f;
    setPlain (processor, "excitation1EnabledV23", 1.0f);
    setPlain (processor, "excitation1P13V23", bandPassedStereo);
}

/** Excitation stage 1 on as a struck bar with a long decay (the tonal path
    with three partials). */
void withStruckBarStage (VelmoraAudioProcessor& processor)
{
    constexpr float barMode = 2.0f;
    constexpr float longDecayMs = 5000.0f;
    setPlain (processor, "excitation1EnabledV23", 1.0f);
    setPlain (processor, "excitation1P1V23", barMode);
    setPlain (processor, "excitation1P7V23", longDecayMs);
}

/** 64 held notes of the default sound with excitation stage 1 on, as a
    struck bar and as band-passed noise. */
void benchExcitation64()
{
    renderDefaultStateNotes (generatedSourceNotes, runs, false, withStruckBarStage, "exciter 1 struck bar");
    renderDefaultStateNotes (generatedSourceNotes, runs, false, withBandPassedStage, "exciter 1 band-passed noise");
}

/** The band-passed noise's notes once, for counting instructions with callgrind. */
void benchCountedBandPassedNoise64()
{
    renderDefaultStateNotes (generatedSourceNotes, 1, false, withBandPassedStage, "exciter 1 band-passed noise");
}

/** The struck bar's notes once, for counting instructions with callgrind. */
void benchCountedStruckBar64()
{
    renderDefaultStateNotes (generatedSourceNotes, 1, false, withStruckBarStage, "exciter 1 struck bar");
}

/** The noise source on, pink, 12 dB down. */
void withPinkNoise (VelmoraAudioProcessor& processor)
{
    constexpr float pink = 1.0f;
    setPlain (processor, "noiseEnabled", 1.0f);
    setPlain (processor, "noiseType", pink);
    setPlain (processor, "noiseGain", -12.0f);
}

/** 64 held notes of the default sound with its noise source on, pink. */
void benchNoise64()
{
    renderDefaultStateNotes (generatedSourceNotes, runs, false, withPinkNoise, "pink noise on");
}

/** The pink noise's notes once, for counting instructions with callgrind. */
void benchCountedNoise64()
{
    renderDefaultStateNotes (generatedSourceNotes, 1, false, withPinkNoise, "pink noise on");
}

/** The grain cloud fully over OSC 1 at a quality mode (0: 1x, 1: 2x, 2:
    4x), OSC 2 to 4 at their lowest level (-100 dB, a level of 0): their
    gains are 0, so they render no cloud, and OSC 1's is the only one. */
void withCloudOnSourceA (VelmoraAudioProcessor& processor, float qualityMode)
{
    constexpr float silentDb = -100.0f;
    setPlain (processor, "qualityMode", qualityMode);
    setPlain (processor, "nebulaAmount", 100.0f);
    for (const char* gain : { "osc2Gain", "osc3Gain", "osc4Gain" })
        setPlain (processor, gain, silentDb);
}

/** 64 held notes with the grain cloud on OSC 1, at the three quality modes
    (4, 6 and 8 grains at 1x, 2x and 4x; the budget is the 1x line's). */
void benchNebula64()
{
    static constexpr std::array<std::pair<float, const char*>, 3> modes{ { { 0.0f, "grain cloud on OSC 1, 1x" },
                                                                           { 1.0f, "grain cloud on OSC 1, 2x" },
                                                                           { 2.0f, "grain cloud on OSC 1, 4x" } } };
    for (const auto& [mode, name] : modes)
    {
        const auto withCloud = [mode = mode] (VelmoraAudioProcessor& processor)
        { withCloudOnSourceA (processor, mode); };
        renderDefaultStateNotes (generatedSourceNotes, runs, false, withCloud, name);
    }
}

/** The grain cloud at 4x on four notes once, for counting instructions with
    callgrind (the 64 notes of nebula64 take too long under it). */
void benchCountedNebula4x()
{
    constexpr int notes = 4;
    constexpr float fourTimes = 2.0f;
    const auto withCloud = [] (VelmoraAudioProcessor& processor) { withCloudOnSourceA (processor, fourTimes); };
    renderDefaultStateNotes (notes, 1, false, withCloud, "grain cloud on OSC 1, 4x");
}

/** The 1x line of nebula64 once (64 notes, 4 grains a cloud), for counting
    instructions with callgrind. */
void benchCountedNebula1x()
{
    constexpr float oneTime = 0.0f;
    const auto withCloud = [] (VelmoraAudioProcessor& processor) { withCloudOnSourceA (processor, oneTime); };
    renderDefaultStateNotes (generatedSourceNotes, 1, false, withCloud, "grain cloud on OSC 1, 1x");
}

/** The source graph on: OSC 1 into the filters, filter 1 cascading into
    filter 2, a bus 1 send on OSC 1. */
void withSourceGraph (VelmoraAudioProcessor& processor)
{
    constexpr float filtersDestination = 1.0f;
    setPlain (processor, "audioGraphEnabled", 1.0f);
    setPlain (processor, "audioGraphNode0Destination", filtersDestination);
    setPlain (processor, "audioGraphNode5Destination", filtersDestination);
    setPlain (processor, "audioGraphNode0Send1", 50.0f);
    setPlain (processor, "audioGraphSeriesToParallelV24", 50.0f);
}

/** 64 held notes with the source graph on. */
void benchSourceGraph64()
{
    renderDefaultStateNotes (generatedSourceNotes, runs, false, withSourceGraph, "source graph");
}

/** The source graph's notes once, for counting instructions with callgrind. */
void benchCountedSourceGraph64()
{
    renderDefaultStateNotes (generatedSourceNotes, 1, false, withSourceGraph, "source graph");
}

/** 64 held notes of the default sound with OSC 1 also fed to filter 3 and
    OSC 2 to filter 4 (both on, low-pass at 2 kHz), so that the extra pair is
    configured and run in every voice. */
void benchFilters34Voices64()
{
    constexpr float toFilter3 = 1.0f; // "Filter 3"
    constexpr float toFilter4 = 2.0f; // "Filter 4"
    const auto withExtraPair = [] (VelmoraAudioProcessor& processor)
    {
        setPlain (processor, "osc2Enabled", 1.0f);
        setPlain (processor, "osc1SourceFilter", toFilter3);
        setPlain (processor, "osc2SourceFilter", toFilter4);
        setPlain (processor, "sourceFilter3Cutoff", 2000.0f);
        setPlain (processor, "sourceFilter4Cutoff", 2000.0f);
    };
    renderDefaultStateNotes (generatedSourceNotes, runs, false, withExtraPair, "OSC 1 to filter 3, OSC 2 to filter 4");
}

/** 64 held notes of the default sound with the routes a loaded sound gets
    from its performance defaults and macro templates: the wheel on both
    cutoffs and filter 1's drive, eight macros on their targets. Wheel and
    macros sit at 0, so every route adds 0 and the voices keep the route-free
    paths; then the same with the wheel at 64, where they evaluate every frame. */
void benchRestingRoutes64()
{
    constexpr int notes = 64;
    constexpr int wheelSource = 6, macro1Source = 8;
    static constexpr std::array<int, 8> macroTargets{ 14, 37, 36, 9, 7, 31, 33, 38 };
    const auto withRoutes = [] (VelmoraAudioProcessor& processor)
    {
        const auto route = [&processor] (int n, int source, int destination, float amount)
        {
            const auto id = [n] (const char* field) { return "mod" + std::to_string (n) + field; };
            setPlain (processor, id ("Source").c_str(), static_cast<float> (source));
            setPlain (processor, id ("Destination").c_str(), static_cast<float> (destination));
            setPlain (processor, id ("Amount").c_str(), amount);
            setPlain (processor, id ("SmoothingMs").c_str(), 12.0f);
        };
        route (1, wheelSource, 36, -94.0f);
        route (2, wheelSource, 38, 68.0f);
        for (int k = 0; k < 8; ++k)
            route (57 + k, macro1Source + k, macroTargets[static_cast<size_t> (k)], 50.0f);
    };
    renderDefaultStateNotes (notes, runs, false, withRoutes, "wheel and macro routes at rest");

    const auto withWheelMoved = [withRoutes] (VelmoraAudioProcessor& processor)
    {
        withRoutes (processor);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer wheel;
        wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
        processor.processBlock (buffer, wheel);
    };
    renderDefaultStateNotes (notes, runs, false, withWheelMoved, "the same routes, wheel at 64");
}

/** The default sound with its per-voice modulation busy: ENV 2 and 3
    restarted by the cycles of LFO 1 and MSEG 1 (with a gate), ENV 4 by
    OSC A's cycles, MSEG 1 looping, and the times of ENV 1..4 tempo-synced.
    The quality stays at 2x, where the processor's adaptive control interval
    is off. */
void setTriggeredAndSynced (VelmoraAudioProcessor& processor)
{
    constexpr float lfo1Cycle = 1.0f;
    constexpr float mseg1Cycle = 5.0f;
    constexpr float oscillatorAGrains = 1.0f;
    setPlain (processor, "qualityMode", 1.0f);
    setPlain (processor, "env2TriggerSourceV24", lfo1Cycle);
    setPlain (processor, "env2CycleGateV68", 25.0f);
    setPlain (processor, "env3TriggerSourceV24", mseg1Cycle);
    setPlain (processor, "env3CycleGateV68", 50.0f);
    setPlain (processor, "env4GrainTriggerV227", oscillatorAGrains);
    for (const char* id : { "env1VectorSyncV147", "env2VectorSyncV147", "env3VectorSyncV147", "env4VectorSyncV147" })
        setPlain (processor, id, 1.0f);
    setPlain (processor, "lfo1RateHz", 3.0f);
    setPlain (processor, "mseg1Mode", 1.0f);
    setPlain (processor, "mseg1DurationMs", 500.0f);
}

/** setTriggeredAndSynced with MSEG 1 (the voice's own) routed to the cutoff. */
void setTriggeredSyncedAndRouted (VelmoraAudioProcessor& processor)
{
    constexpr float msegSource = 16.0f;
    constexpr float cutoffDestination = 3.0f;
    setTriggeredAndSynced (processor);
    setPlain (processor, "mod1Source", msegSource);
    setPlain (processor, "mod1Destination", cutoffDestination);
    setPlain (processor, "mod1Amount", 50.0f);
}

/** 64 held notes of the busy modulation, without and with the MSEG route. */
void benchModulatedDefault64()
{
    renderDefaultStateNotes (generatedSourceNotes, runs, false, setTriggeredAndSynced, "triggered envelopes, sync");
    renderDefaultStateNotes (
        generatedSourceNotes, runs, false, setTriggeredSyncedAndRouted, "triggered envelopes, routed MSEG, sync");
}

/** The routed sound alone, 16 notes and one measured run: for counting
    instructions with callgrind. */
void benchCountedRoutedMseg16()
{
    renderDefaultStateNotes (16, 1, false, setTriggeredSyncedAndRouted, "triggered envelopes, routed MSEG, sync");
}

/** 64 held notes of the default sound with the engine's MSEG 1 (looping
    over 500 ms) through 12 ms of smoothing on filter 1's cutoff: every voice
    reads the one engine MSEG, whose value moves at every sample. */
void benchEngineMsegSmoothed64()
{
    constexpr int notes = 64;
    constexpr float msegSource = 16.0f;
    constexpr float cutoffDestination = 3.0f;
    const auto engineMsegRouted = [] (VelmoraAudioProcessor& processor)
    {
        setPlain (processor, "qualityMode", 1.0f);
        setPlain (processor, "mseg1Scope", 0.0f);
        setPlain (processor, "mseg1Mode", 1.0f);
        setPlain (processor, "mseg1DurationMs", 500.0f);
        setPlain (processor, "mod1Source", msegSource);
        setPlain (processor, "mod1Destination", cutoffDestination);
        setPlain (processor, "mod1Amount", 50.0f);
        setPlain (processor, "mod1SmoothingMs", 12.0f);
    };
    renderDefaultStateNotes (notes, runs, false, engineMsegRouted, "engine MSEG 1 smoothed on filter 1's cutoff");
}

const bench::Registration defaultStateRender ("voice/defaultStateRender", benchDefaultStateRender);
const bench::Registration restingRoutes64 ("voice/restingRoutes64", benchRestingRoutes64);
const bench::Registration filters34Voices64 ("voice/filters34Voices64", benchFilters34Voices64);
const bench::Registration modulatedDefault64 ("voice/modulatedDefault64", benchModulatedDefault64);
const bench::Registration countedRoutedMseg16 ("voice/countedRoutedMseg16", benchCountedRoutedMseg16);
const bench::Registration engineMsegSmoothed64 ("voice/engineMsegSmoothed64", benchEngineMsegSmoothed64);
const bench::Registration excitation64 ("voice/excitation64", benchExcitation64);
const bench::Registration noise64 ("voice/noise64", benchNoise64);
const bench::Registration nebula64 ("voice/nebula64", benchNebula64);
const bench::Registration sourceGraph64 ("voice/sourceGraph64", benchSourceGraph64);
const bench::Registration countedBandPassedNoise64 ("voice/countedBandPassedNoise64", benchCountedBandPassedNoise64);
const bench::Registration countedStruckBar64 ("voice/countedStruckBar64", benchCountedStruckBar64);
const bench::Registration countedSourceGraph64 ("voice/countedSourceGraph64", benchCountedSourceGraph64);
const bench::Registration countedNebula4x ("voice/countedNebula4x", benchCountedNebula4x);
const bench::Registration countedNebula1x ("voice/countedNebula1x", benchCountedNebula1x);
const bench::Registration countedNoise64 ("voice/countedNoise64", benchCountedNoise64);
const bench::Registration filterKernels64 ("voice/filterModels64 kernels", benchFilterKernels64);
const bench::Registration filterStages64 ("voice/filterModels64 stages", benchFilterStages64);
const bench::Registration filterNetworks64 ("voice/filterModels64 networks", benchFilterNetworks64);
const bench::Registration solvedFilterModels64 ("voice/filterModels64 solved", benchSolvedFilterModels64);
const bench::Registration solvedFilterModelsStereo64 ("voice/filterModels64 stereo solved",
                                                      benchSolvedFilterModelsStereo64);
const bench::Registration quickDefaultState ("voice/quickDefault8", benchQuickDefaultState);
const bench::Registration sustainedDefaultState ("voice/sustainedDefault8", benchSustainedDefaultState);
const bench::Registration displayPublishing ("voice/displayPublishingDefault8", benchDisplayPublishingDefaultState);

} // namespace
