#include "Bench.h"
#include "HeldNotesBench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <array>

// 64 held notes of the default state with source A on a partial engine of
// engine 13: the Overtone live bank and designer, and the Lumen harmonic
// and modal sources, at their default 32 partials and at 256 and 512.

namespace
{

constexpr int runs = 3;
constexpr int heldNotes = 64;

struct PartialChoice
{
    const char* label;
    float synthesisCore; ///< 2 plays engine 13 as a Lumen source
    bool modal;
    bool designer;
    float partials; ///< plain value of the engine's PARTIALS; 0 leaves the default
};

/** The first four choices play each engine at its default 32 partials. */
constexpr size_t defaultCases = 4;

constexpr std::array<PartialChoice, 10> choices{ {
    { "Overtone live bank, 32 partials", 0.0f, false, false, 0.0f },
    { "Overtone designer, 32 partials", 0.0f, false, true, 0.0f },
    { "Lumen Harmonic, 32 partials", 2.0f, false, false, 0.0f },
    { "Lumen Modal, 32 partials", 2.0f, true, false, 0.0f },
    { "Overtone live bank, 256 partials", 0.0f, false, false, 256.0f },
    { "Overtone designer, 512 partials", 0.0f, false, true, 512.0f },
    { "Lumen Harmonic, 256 partials", 2.0f, false, false, 256.0f },
    { "Lumen Harmonic, 512 partials", 2.0f, false, false, 512.0f },
    { "Lumen Modal, 256 partials", 2.0f, true, false, 256.0f },
    { "Overtone designer, 256 partials", 0.0f, false, true, 256.0f },
} };

/** Source A on the choice's engine, at its partial count. */
void setUpChoice (VelmoraAudioProcessor& processor, const PartialChoice& choice)
{
    bench::setPlain (processor, "osc1OvertoneV17", 1.0f);
    bench::setPlain (processor, "osc1SynthesisCoreV54", choice.synthesisCore);
    bench::setPlain (processor, "osc1LumenModalV206", choice.modal ? 1.0f : 0.0f);
    bench::setPlain (processor, "osc1PartialStructureV19", choice.designer ? 1.0f : 0.0f);
    if (choice.partials <= 0.0f)
        return;
    const bool structure = choice.designer || (choice.synthesisCore > 1.5f && !choice.modal);
    if (structure)
    {
        bench::setPlain (processor, "osc1PartialStructureP1V19", choice.partials);
        bench::setPlain (processor, "osc1PartialStructureP2V19", choice.partials);
    }
    else
        bench::setPlain (processor, "osc1Architecture13P2", choice.partials);
}

void renderChoice (const PartialChoice& choice)
{
    bench::renderHeldNotes (
        choice.label, [&] (VelmoraAudioProcessor& processor) { setUpChoice (processor, choice); }, heldNotes, runs);
}

/** The four engines at their default 32 partials (the budget's case). */
void benchPartialEngines()
{
    for (size_t i = 0; i < defaultCases; ++i)
        renderChoice (choices[i]);
}

/** The dense cases, 256 and 512 partials, reported beside the budget. */
void benchDensePartialEngines()
{
    for (size_t i = defaultCases; i < choices.size(); ++i)
        renderChoice (choices[i]);
}

const bench::Registration partialEngines ("sources/partialEngines64", benchPartialEngines);
const bench::Registration densePartialEngines ("sources/densePartialEngines64", benchDensePartialEngines);

/** Each engine alone in one short run of 8 notes, so that callgrind counts one engine per process. */
constexpr int quickNotes = 8;
void renderQuick (size_t choice)
{
    const PartialChoice& c = choices[choice];
    bench::renderHeldNotes (
        c.label, [&] (VelmoraAudioProcessor& processor) { setUpChoice (processor, c); }, quickNotes, 1);
}
const bench::Registration quickOvertoneLive ("sources/quick8/overtoneLive", [] { renderQuick (0); });
const bench::Registration quickOvertoneDesigner ("sources/quick8/overtoneDesigner", [] { renderQuick (1); });
const bench::Registration quickLumenHarmonic ("sources/quick8/lumenHarmonic", [] { renderQuick (2); });
const bench::Registration quickLumenModal ("sources/quick8/lumenModal", [] { renderQuick (3); });

} // namespace
