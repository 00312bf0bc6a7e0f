/*
 * Renders held notes with source A playing a sample, to compare looping, one-shot and grain
 * playback, mono and stereo, with and without the resonator. Two tables describe the passages, and
 * one function turns a row into a render through the shared held-notes helper. The registrations
 * at the end pick a row, a note count and a repeat count: 64 notes with 5 repeats for timing, or 8
 * notes once for a quick run.
 */
#include "Bench.h"
#include "HeldNotesBench.h"
#include "HeldSampleNotes.h"

#include "processor/VelmoraAudioProcessor.h"

namespace
{

/** The three sample modes the bench plays: a loop, and the grain clock with
    its 32-grain cloud (offset random and pitch random spread the grains),
    150 grains/s of 200 ms, so that about 30 grains sound per voice. */
const char* loopSettings = R"(<VelmoraWavetable sampleMode="3" sampleRoot="60"/>)";
const char* onceSettings = R"(<VelmoraWavetable sampleMode="1" sampleRoot="60"/>)";
// The adjacent literals join into one XML element. The space that ends each of the first two
// pieces separates its last attribute from the next one, so it has to stay.
const char* grainSettings = R"(<VelmoraWavetable sampleMode="2" sampleRoot="60" grainsPerSecond="150" )"
                            R"(grainLengthMs="200" grainOffsetRandom="0.5" grainPitchRandom="0.3" )"
                            R"(grainPanRandom="0.5"/>)";

// Rows fill these fields by position, so a new field belongs at the end with a default. The
// default for stereo is what lets the mono rows stop after five values.
struct Passage
{
    const char* label;
    const char* fileName;
    const char* settings;
    float resonatorMix;  ///< percent
    int resonatorModel;  ///< 0 eight-band, 1 six-band
    bool stereo = false; ///< two channels that differ: the source carries a side signal
};

// The resonance is set to 80 for every passage, also where the mix is 0, so a dry row and a
// resonator row on the same sample differ only in mix and model.
void renderSampleNotes (const Passage& passage, int notes, int repeats)
{
    bench::renderHeldSampleNotes (
        passage.label,
        passage.fileName,
        passage.settings,
        [&] (VelmoraAudioProcessor& processor)
        {
            bench::setPlain (processor, "osc1LumenResonatorMixV217", passage.resonatorMix);
            bench::setPlain (processor, "osc1LumenResonatorResonanceV217", 80.0f);
            bench::setPlain (processor, "osc1LumenResonatorModelV229", (float) passage.resonatorModel);
        },
        notes,
        repeats,
        passage.stereo);
}

// The single-passage registrations below address these rows by index: 0 loop, 1 grain, 2 six-band,
// 3 eight-band. Reordering or inserting rows changes what those names measure without any compile
// error. Rows 0, 2 and 3 share one sample and its settings, so their differences show what each
// resonator adds.
const Passage passages[] = {
    { "source A on a looped sample", "LoopBench.wav", loopSettings, 0.0f, 0 },
    { "source A on the grain clock, 32-grain cloud", "GrainBench.wav", grainSettings, 0.0f, 0 },
    { "source A looped through the six-band resonator", "LoopBench.wav", loopSettings, 100.0f, 1 },
    { "source A looped through the eight-band resonator", "LoopBench.wav", loopSettings, 100.0f, 0 },
};

/** The same sources on a stereo sample (the full entry keeps its four mono passages). */
const Passage stereoPassages[] = {
    { "source A on a looped stereo sample", "StereoLoopBench.wav", loopSettings, 0.0f, 0, true },
    { "source A on a stereo sample played once", "StereoOnceBench.wav", onceSettings, 0.0f, 0, true },
    { "source A on a looped stereo sample through the six-band resonator",
      "StereoLoopBench.wav",
      loopSettings,
      100.0f,
      1,
      true },
};

// Walks the mono table only; stereo passages run solely through their own registrations.
void benchSamplePlayer (int notes, int repeats)
{
    for (const auto& passage : passages)
        renderSampleNotes (passage, notes, repeats);
}

// The lambdas capture nothing, because the tables have static storage and are read when the bench
// runs.
const bench::Registration samplePlayer ("sources/samplePlayer64", [] { benchSamplePlayer (64, 5); });
const bench::Registration quickSamplePlayer ("sources/quickSamplePlayer8", [] { benchSamplePlayer (8, 1); });

// One passage each, for profiles, instruction counts and figures of a single passage.
const bench::Registration loopPassage64 ("sources/samplePassage64/loop",
                                         [] { renderSampleNotes (passages[0], 64, 5); });
// Index 2 is the six-band row, although its model value is 1.
const bench::Registration sixBandPassage64 ("sources/samplePassage64/sixBand",
                                            [] { renderSampleNotes (passages[2], 64, 5); });
const bench::Registration eightBandPassage64 ("sources/samplePassage64/eightBand",
                                              [] { renderSampleNotes (passages[3], 64, 5); });
const bench::Registration grainPassage64 ("sources/samplePassage64/grain",
                                          [] { renderSampleNotes (passages[1], 64, 5); });
// From here the indices refer to the stereo table, where 0 is the loop, 1 the sample played once
// and 2 the loop through the six-band resonator.
const bench::Registration stereoLoopPassage64 ("sources/samplePassage64/stereoLoop",
                                               [] { renderSampleNotes (stereoPassages[0], 64, 5); });
const bench::Registration stereoOncePassage64 ("sources/samplePassage64/stereoOnce",
                                               [] { renderSampleNotes (stereoPassages[1], 64, 5); });
const bench::Registration stereoSixBandPassage64 ("sources/samplePassage64/stereoSixBand",
                                                  [] { renderSampleNotes (stereoPassages[2], 64, 5); });
// The 8-note variants render once, which keeps them short enough for instruction counting but
// gives no spread between runs.
const bench::Registration loopPassage ("sources/samplePassage8/loop", [] { renderSampleNotes (passages[0], 8, 1); });
const bench::Registration grainPassage ("sources/samplePassage8/grain", [] { renderSampleNotes (passages[1], 8, 1); });
const bench::Registration sixBandPassage ("sources/samplePassage8/sixBand",
                                          [] { renderSampleNotes (passages[2], 8, 1); });
const bench::Registration eightBandPassage ("sources/samplePassage8/eightBand",
                                            [] { renderSampleNotes (passages[3], 8, 1); });
const bench::Registration stereoLoopPassage ("sources/samplePassage8/stereoLoop",
                                             [] { renderSampleNotes (stereoPassages[0], 8, 1); });
const bench::Registration stereoSixBandPassage ("sources/samplePassage8/stereoSixBand",
                                                [] { renderSampleNotes (stereoPassages[2], 8, 1); });

} // namespace
