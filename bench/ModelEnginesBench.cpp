/*
 * Benchmarks held notes with source A of the synth switched to one sound engine or another. Every
 * case ends in bench::renderHeldNotes, which receives a label, a callback that sets source A's
 * parameters on a processor, a note count and a repeat count. Small tables pair labels with
 * parameter values, and thin functions turn a table entry into such a callback. The registrations
 * at the end give names to full runs of 64 notes and quick runs of 8 notes, the latter also split
 * so that one engine can be measured alone. The only shared state is constant, so the cases can
 * run in any order.
 */
#include "Bench.h"
#include "HeldNotesBench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <array>

namespace
{

// Repeats of a full case; the quick cases pass 1 instead, because an instruction count gains
// little from repetition and runs slowly.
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

// Kept out of the choices table, as is voltageChoice, so the loops over that table skip both and
// they run only under their own registrations. By the numbering above, 5 selects engine 4 here and
// 6 selects engine 5 for Voltage.
constexpr EngineChoice fmOperatorsChoice{ "source A on FM Operators", 5.0f, 0.0f };
constexpr EngineChoice voltageChoice{ "source A on Voltage", 6.0f, 0.0f };

// The order matters: the sources/quick8 registrations pick entries by index, so a new entry
// belongs at the end or their names would point at other engines. The size must match the list
// too, since a larger one would add zeroed entries with a null label.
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
    // The bench:: prefix is needed, because the plain name finds the function being defined here,
    // which takes other arguments.
    bench::renderHeldNotes (
        choice.label,
        [&] (VelmoraAudioProcessor& processor)
        {
            // Both selectors are written for every choice, zeros included, so an entry fully
            // states its engine: Poly Circuit is EngineV2 at 0 with EngineV3 at 1.
            bench::setPlain (processor, "osc1EngineV2", choice.engineV2);
            bench::setPlain (processor, "osc1EngineV3", choice.engineV3);
        },
        notes,
        repeats);
}

/** The architecture engines 7..12: "ArchitectureV4" k (1..6) selects engine k + 6. */
struct ArchitectureChoice
{
    const char* label;
    float architecture;
};

// Also picked by index below, where index i holds value i + 1 and so engine i + 7: Reed at index 0
// is engine 7, Lumen at index 5 is engine 12.
constexpr std::array<ArchitectureChoice, 6> architectureChoices{ {
    { "source A on Reed", 1.0f },
    { "source A on Ember", 2.0f },
    { "source A on Crosswind", 3.0f },
    { "source A on Foundry", 4.0f },
    { "source A on Prism", 5.0f },
    { "source A on Lumen", 6.0f },
} };

void renderArchitecture (const ArchitectureChoice& choice, int notes = heldNotes, int repeats = runs)
{
    // Only the architecture parameter is written; the two selectors used by renderHeldNotes keep
    // the values the processor already has.
    bench::renderHeldNotes (
        choice.label,
        [&] (VelmoraAudioProcessor& processor)
        { bench::setPlain (processor, "osc1ArchitectureV4", choice.architecture); },
        notes,
        repeats);
}

void benchArchitectures()
{
    for (const auto& choice : architectureChoices)
        renderArchitecture (choice);
}

/** Source A through the Wave Circuit design, in table mode and as the Lumen
    wavetable source (synthesis core "Spectrum"), at its defaults and with
    frequency modulation, the fold and noise on. */
/** One Wave Circuit form on source A (see benchWaveCircuit). */
void playWaveCircuit (const char* label, bool lumen, bool modulated, int notes, int repeats)
{
    bench::renderHeldNotes (
        label,
        [lumen, modulated] (VelmoraAudioProcessor& processor)
        {
            // The two forms are switched on by different parameters, and just one of them is
            // written per run.
            if (lumen)
                bench::setPlain (processor, "osc1SynthesisCoreV54", 2.0f);
            else
                bench::setPlain (processor, "osc1WaveCircuitV19", 1.0f);
            // Returning here leaves the four settings below at their defaults, so a default and a
            // modulated run of one form differ in these four values alone.
            if (!modulated)
                return;
            bench::setPlain (processor, "osc1WaveCircuitP4V19", 0.5f);  // FREQ MOD
            bench::setPlain (processor, "osc1WaveCircuitP2V19", 2.0f);  // FOLD
            bench::setPlain (processor, "osc1WaveCircuitP25V19", 0.3f); // NOISE MOD
            bench::setPlain (processor, "osc1WaveCircuitP27V19", 0.2f); // NOISE LEVEL
        },
        notes,
        repeats);
}

void benchWaveCircuit()
{
    // Fixes the full note and repeat counts, so the four calls differ only in form and modulation.
    const auto play = [] (const char* label, bool lumen, bool modulated)
    { playWaveCircuit (label, lumen, modulated, heldNotes, runs); };
    play ("source A Wave Circuit table mode, defaults", false, false);
    play ("source A Wave Circuit table mode, FM, fold and noise", false, true);
    play ("source A Lumen wavetable, defaults", true, false);
    play ("source A Lumen wavetable, FM, fold and noise", true, true);
}

// Covers the five entries of choices, so neither Voltage nor FM Operators is part of it.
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
const bench::Registration architectures ("sources/architectures64", benchArchitectures);
// All six architectures run in one process here, so an instruction count taken over it is their
// sum; the entries from sources/quick8/reed to sources/quick8/lumen separate them.
const bench::Registration quickArchitectures ("sources/quickArchitectures8",
                                              []
                                              {
                                                  for (const auto& choice : architectureChoices)
                                                      renderArchitecture (choice, quickNotes, 1);
                                              });
const bench::Registration waveCircuit ("sources/waveCircuit64", benchWaveCircuit);
const bench::Registration voltage ("sources/voltage64", benchVoltage);
const bench::Registration fmOperators ("sources/fmOperators64", benchFmOperators);
// Five engines in one process, again giving a combined count.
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
// Uses the named constant, as the FM Operators entry does, since neither is in the indexed table.
const bench::Registration quickVoltage ("sources/quick8/voltage",
                                        [] { renderHeldNotes (voltageChoice, quickNotes, 1); });
const bench::Registration quickFmOperators ("sources/quick8/fmOperators",
                                            [] { renderHeldNotes (fmOperatorsChoice, quickNotes, 1); });

/** Each Wave Circuit form alone in one short run, for callgrind. */
const bench::Registration quickTableMode ("sources/quick8/waveCircuit/tableDefaults",
                                          []
                                          { playWaveCircuit ("table mode, defaults", false, false, quickNotes, 1); });
const bench::Registration
    quickTableModeModulated ("sources/quick8/waveCircuit/tableModulated",
                             [] { playWaveCircuit ("table mode, FM, fold and noise", false, true, quickNotes, 1); });
const bench::Registration
    quickLumenTable ("sources/quick8/waveCircuit/lumenDefaults",
                     [] { playWaveCircuit ("Lumen wavetable, defaults", true, false, quickNotes, 1); });
const bench::Registration
    quickLumenTableModulated ("sources/quick8/waveCircuit/lumenModulated",
                              []
                              { playWaveCircuit ("Lumen wavetable, FM, fold and noise", true, true, quickNotes, 1); });

/** Each architecture engine alone in one short run, for callgrind. */
const bench::Registration quickReed ("sources/quick8/reed",
                                     [] { renderArchitecture (architectureChoices[0], quickNotes, 1); });
const bench::Registration quickEmber ("sources/quick8/ember",
                                      [] { renderArchitecture (architectureChoices[1], quickNotes, 1); });
const bench::Registration quickCrosswind ("sources/quick8/crosswind",
                                          [] { renderArchitecture (architectureChoices[2], quickNotes, 1); });
const bench::Registration quickFoundry ("sources/quick8/foundry",
                                        [] { renderArchitecture (architectureChoices[3], quickNotes, 1); });
const bench::Registration quickPrism ("sources/quick8/prism",
                                      [] { renderArchitecture (architectureChoices[4], quickNotes, 1); });
// Not the same case as sources/quick8/waveCircuit/lumenDefaults: this one sets osc1ArchitectureV4
// to 6, that one sets osc1SynthesisCoreV54 to 2.
const bench::Registration quickLumen ("sources/quick8/lumen",
                                      [] { renderArchitecture (architectureChoices[5], quickNotes, 1); });

} // namespace
