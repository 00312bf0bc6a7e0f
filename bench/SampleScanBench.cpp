/*
 * Renders held notes for three further ways source A can read a sample: time playback, a grain
 * cloud and spectral playback. Each passage bundles a sample name, an XML settings string and a
 * list of parameter values, and one function hands all of it to the shared held-notes helper. All
 * three use the same note and run counts, so their figures can be compared directly.
 */
#include "Bench.h"
#include "HeldNotesBench.h"
#include "HeldSampleNotes.h"

#include "processor/VelmoraAudioProcessor.h"

#include <utility>
#include <vector>

namespace
{

constexpr int heldNotes = 64;
constexpr int runs = 5;

/** A sample, its settings and the source controls of one passage. */
struct Passage
{
    const char* label;
    const char* fileName;
    const char* settings;
    // Parameter IDs with plain values, not normalised ones: a crossfade of 20 % is written as
    // 20.0f.
    std::vector<std::pair<const char*, float>> controls;
};

void render (const Passage& passage, int notes, int repeats)
{
    bench::renderHeldSampleNotes (
        passage.label,
        passage.fileName,
        passage.settings,
        [&] (VelmoraAudioProcessor& processor)
        {
            // Controls are written in list order, and a passage sets only what it lists, so every
            // other parameter keeps the value it had before.
            for (const auto& [id, value] : passage.controls)
                bench::setPlain (processor, id, value);
        },
        notes,
        repeats);
}

/** Time playback: a forward loop over the whole sample with a 20 % crossfade. */
const Passage transportPassage{ "source A in time playback, forward loop with crossfade",
                                "TransportBench.wav",
                                R"(<VelmoraWavetable sampleMode="1" sampleRoot="60"/>)",
                                { { "osc1VectorPlaybackV90", 1.0f },
                                  { "osc1VectorLoopModeV90", 1.0f },
                                  { "osc1VectorLoopEndV90", 100.0f },
                                  { "osc1VectorLoopFadeV90", 20.0f } } };

/** Independent grains in Overlap mode: four concurrent grains of 125 ms. */
const Passage grainPassage{
    "source A on the grain cloud, Overlap 4",
    "CloudBench.wav",
    R"(<VelmoraWavetable sampleMode="2" sampleRoot="60" grainOffsetRandom="0.2" grainPanRandom="0.5"/>)",
    { { "osc1VectorGrainV92", 1.0f },
      { "osc1VectorGrainDensityModeV92", 0.0f },
      { "osc1VectorGrainDensityV92", 4.0f },
      { "osc1VectorGrainLengthV92", 125.0f },
      { "osc1VectorLoopModeV90", 1.0f },
      { "osc1VectorLoopEndV90", 100.0f } }
};

/** Spectral playback looping forward at the recorded speed. */
const Passage spectralPassage{
    "source A in spectral playback, forward loop",
    "SpectralBench.wav",
    R"(<VelmoraWavetable sampleMode="1" sampleRoot="60" spectralAnalysis="1"/>)",
    { { "osc1VectorPlaybackV90", 2.0f }, { "osc1VectorLoopModeV90", 1.0f }, { "osc1VectorLoopEndV90", 100.0f } }
};

// The passages hold vectors and are therefore built during start-up. Standing above the
// registrations, they are initialised before them, and the lambdas refer to them directly instead
// of copying.
const bench::Registration sampleTransport ("sources/sampleTransport64",
                                           [] { render (transportPassage, heldNotes, runs); });
const bench::Registration grainCloud ("sources/grainCloud64", [] { render (grainPassage, heldNotes, runs); });
const bench::Registration spectralPlayback ("sources/spectralPlayback64",
                                            [] { render (spectralPassage, heldNotes, runs); });

} // namespace
