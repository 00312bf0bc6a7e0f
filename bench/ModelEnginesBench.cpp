#include "Bench.h"
#include "HeldNotesBench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <array>

namespace
{

constexpr int runs = 5;
constexpr int heldNotes = 64;
constexpr int quickNotes = 8;

/** How a source picks an engine: "EngineV2" 1..6 selects engines 0..5, "EngineV3" turns engine 6 on. */
struct EngineChoice
{
    const char* label;
    float engineV2;
    float engineV3;
};

constexpr std::array<EngineChoice, 5> choices{ {
    { "default sound (wavetable)", 0.0f, 0.0f },
    { "source A on Vintage", 2.0f, 0.0f },
    { "source A on Hard Digital", 3.0f, 0.0f },
    { "source A on Electric", 4.0f, 0.0f },
    { "source A on Poly Circuit", 0.0f, 1.0f },
} };

/** 64 held notes of the default state with source A on one engine. */
void renderHeldNotes (const EngineChoice& choice, int notes = heldNotes, int repeats = runs)
{
    bench::renderHeldNotes (
        choice.label,
        [&] (VelmoraAudioProcessor& processor)
        {
            bench::setPlain (processor, "osc1EngineV2", choice.engineV2);
            bench::setPlain (processor, "osc1EngineV3", choice.engineV3);
        },
        notes,
        repeats);
}

void benchModelEngines()
{
    for (const auto& choice : choices)
        renderHeldNotes (choice);
}

/** One short run of 8 notes on each choice, for counting instructions with callgrind. */
void benchQuickModelEngines()
{
    for (const auto& choice : choices)
        renderHeldNotes (choice, quickNotes, 1);
}

const bench::Registration modelEngines ("sources/modelEngines64", benchModelEngines);
const bench::Registration quickModelEngines ("sources/quickModelEngines8", benchQuickModelEngines);

} // namespace
