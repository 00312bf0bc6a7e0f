/*
 * Times the edits that the sequencer page and the source and filter panels make, by calling the
 * processor's own edit methods without an editor or audio. Each of the two benches builds one
 * processor and keeps it for all its measurements, so an edit starts from the state the previous
 * one left.
 */
#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

namespace
{

constexpr int repeats = 20;

/** The sequencer page's edits, each with its closed undo step and flush:
    randomise (192 writes), rotate, store and load a bank, clear. */
void benchPatternEdits()
{
    VelmoraAudioProcessor processor;
    // The value is normalised, so 1 selects the top of the length parameter's range.
    processor.findParameter ("seqLength")->setValueNotifyingHost (1.0f);
    bench::report ("randomize sequencer pattern",
                   bench::timeRepeated (repeats, [&] { processor.randomizeSequencerPattern(); }));
    bench::report ("rotate sequencer left (32 steps)",
                   bench::timeRepeated (repeats, [&] { processor.rotateSequencerPattern (-1); }));
    // The store and load measurements share this counter, and the remainder cycles it through
    // banks 0 to 7. Eight stores in a row therefore write every bank before the loads begin.
    int bank = 0;
    bench::report ("store sequencer bank",
                   bench::timeRepeated (repeats, [&] { processor.storeSequencerBank (bank++ % 8); }));
    bench::report ("load sequencer bank",
                   bench::timeRepeated (repeats, [&] { processor.loadSequencerBank (bank++ % 8); }));
    bench::report ("clear sequencer pattern",
                   bench::timeRepeated (repeats,
                                        [&]
                                        {
                                            // Refilling first gives each clear a pattern to
                                            // remove, so the reported time covers both edits.
                                            processor.randomizeSequencerPattern();
                                            processor.clearSequencerPattern();
                                        }));
}

/** The source and filter panels' selector edits, alternating so each one writes. */
void benchSelectorEdits()
{
    VelmoraAudioProcessor processor;
    int model = 0;
    bench::report ("select filter model",
                   bench::timeRepeated (repeats, [&] { processor.selectFilterModel (0, model++ % 12); }));
    // Neighbouring entries differ, also across the wrap from 9 back to 1, so no call repeats the
    // architecture before it.
    const int architectures[] = { 1, 1001, 1003, 1004, 14, 1005, 1006, 9 };
    int next = 0;
    bench::report (
        "set source architecture",
        bench::timeRepeated (repeats, [&] { processor.setSourceArchitecture (0, architectures[next++ % 8]); }));
}

const bench::Registration patternEdits ("processor/patternEdits", benchPatternEdits);
const bench::Registration selectorEdits ("processor/selectorEdits", benchSelectorEdits);

} // namespace
