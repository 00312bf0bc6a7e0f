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

constexpr EngineChoice fmOperatorsChoice{ "source A on FM Operators", 5.0f, 0.0f };
constexpr EngineChoice voltageChoice{ "source A on Voltage", 6.0f, 0.0f };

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

void benchVoltage()
{
    renderHeldNotes (voltageChoice);
}

void benchFmOperators()
{
    renderHeldNotes (fmOperatorsChoice);
}

const bench::Registration modelEngines ("sources/modelEngines64", benchModelEngines);
const bench::Registration voltage ("sources/voltage64", benchVoltage);
const bench::Registration fmOperators ("sources/fmOperators64", benchFmOperators);
const bench::Registration quickModelEngines ("sources/quickModelEngines8", benchQuickModelEngines);

/** Each engine alone in one short run, so that callgrind counts one engine per process. */
const bench::Registration quickDefault ("sources/quick8/default", [] { renderHeldNotes (choices[0], quickNotes, 1); });
const bench::Registration quickVintage ("sources/quick8/vintage", [] { renderHeldNotes (choices[1], quickNotes, 1); });
const bench::Registration quickHardDigital ("sources/quick8/hardDigital",
                                            [] { renderHeldNotes (choices[2], quickNotes, 1); });
const bench::Registration quickElectric ("sources/quick8/electric",
                                         [] { renderHeldNotes (choices[3], quickNotes, 1); });
const bench::Registration quickPolyCircuit ("sources/quick8/polyCircuit",
                                            [] { renderHeldNotes (choices[4], quickNotes, 1); });
const bench::Registration quickVoltage ("sources/quick8/voltage",
                                        [] { renderHeldNotes (voltageChoice, quickNotes, 1); });
const bench::Registration quickFmOperators ("sources/quick8/fmOperators",
                                            [] { renderHeldNotes (fmOperatorsChoice, quickNotes, 1); });

} // namespace
