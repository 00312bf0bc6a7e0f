/*
 * Drives two voices through processMainFiltersRunPair and holds the result against twins that take
 * the same chunks through processMainFiltersRun. A table of cases supplies, for each voice, a
 * parameter edit, a kind of input and an optional hook that disturbs the voice before a chunk; one
 * parameterised test builds four rigs from each case and walks them through a fixed list of chunk
 * lengths. Filter state carries over from chunk to chunk, so the chunks run in order and a
 * mismatch ends the case there. The number of frames the pair reports as paired is then held
 * against what the case expects, so a pair that wrongly refuses work fails even when its sound is
 * right. A last test covers a run of zero frames.
 */
#include "FilterRunPassage.h"

#include "engine/filters/FilterKernels.h"
#include "engine/voice/VoiceMainFiltersPair.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{

/** Two voices' main filters run side by side (processMainFiltersRunPair)
    against twins of the same voices each running its own
    processMainFiltersRun: every output and every filter state bit for bit,
    chunk after chunk, whether the pair takes the chunks or refuses them. */
using velmor::EngineParameterSnapshot;
using voicetest::clearedFirst;
using voicetest::filter1;
using voicetest::filter2;
using voicetest::FilterRunEdit;
using voicetest::FilterRunInputs;
using voicetest::FilterRunVoice;
using voicetest::onKernel;
using voicetest::onStage;
using voicetest::routing;
using Frames = std::vector<std::array<float, 2>>;

/** Chunk lengths: whole steady chunks of a block (512 at 2x), a pipeline's
    block and a remainder, one too short for the pair, and odd lengths. */
constexpr std::array<int, 9> chunkLengths{ 512, 512, 300, 256, 15, 16, 512, 37, 512 };

// How much of the passage the pair is expected to take. The test reads `always` from the second
// chunk on: the first chunk may run partly paired. `some` needs at least one paired frame and at
// least one unpaired frame within the chunks long enough for the pair.
enum class Pairs
{
    always, ///< every chunk long enough runs paired whole
    some,   ///< some frames run paired
    never   ///< the pair refuses every chunk
};

/** Something done to a voice (and to its twin that runs alone) before chunk `chunk`. */
using BeforeChunk = std::function<void (FilterRunVoice&, int chunk)>;

// One row of the table, filled by position. The hook for the second voice stands before the one
// for the first, so a row that ends in a single hook disturbs the second voice, and a row that
// disturbs only the first writes an empty {} in between.
struct PairCase
{
    // Shown through SCOPED_TRACE when a check fails; the test's own name carries only the row's
    // index.
    const char* label;
    // An empty edit leaves the voice on the sound that withWetTail sets up.
    FilterRunEdit first;
    FilterRunEdit second;
    FilterRunInputs firstInputs;
    FilterRunInputs secondInputs;
    // Expectation for the pair's return value alone; outputs and states must match the twins
    // whichever value stands here.
    Pairs pairs;
    BeforeChunk beforeSecond{}; ///< applied to the second voice
    BeforeChunk beforeFirst{};  ///< applied to the first voice
};

// Moves filter 1 alone; filter 2 keeps its cutoff, so the two voices then differ in a single
// coefficient set.
void cutoff (EngineParameterSnapshot& s, float hz)
{
    filter1 (s).cutoffHz = hz;
}

// Works because withWetTail applies the case's edit last: its mix of 1 is written first and this 0
// replaces it.
void tailHeldInBypass (EngineParameterSnapshot& s)
{
    filter2 (s).mix = 0.0f;
}

// Joins two edits into one, a before b, so b wins where both write the same field. Both are called
// without a check and must not be empty.
FilterRunEdit both (FilterRunEdit a, FilterRunEdit b)
{
    // Captured by value, since the joined edit is kept in the static table long after the
    // arguments are gone.
    return [a, b] (EngineParameterSnapshot& s)
    {
        a (s);
        b (s);
    };
}

// Kernel numbers for the second argument of onKernel. Rows that pass a plain 0 instead choose
// their path by onStage or by the steepSplit flag.
constexpr int ladder6 = 2, ladder24 = 5, resonantA = 6, resonantM = 8, vectorSvf = 1, vectorRing = 9,
              vectorFormants = 10, contour24 = 11, contourShelf = 12, contourState = 13, contourOne = 14;

/** The ladder's states of both channels of filter 1 turned non-finite before
    the fourth chunk, alike, so that the channels stay twins. */
void poisonedLadder (FilterRunVoice& rig, int chunk)
{
    // Chunks count from zero, so 3 is the fourth. It starts at frame 512 + 512 + 300 = 1324, when
    // three chunks have already run and the states hold a sounding filter rather than one at rest.
    if (chunk != 3)
        return;
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
    {
        // Has to be a reference: a copy would take the bad values and leave the voice untouched.
        auto& states = rig.voice->mainFilters[k].kernels.vectorLadder.states;
        // One NaN and one infinity, so both sorts of non-finite value sit in the same record when
        // the chunk begins.
        states[1] = std::numeric_limits<double>::quiet_NaN();
        states[3] = std::numeric_limits<double>::infinity();
    }
}

/** Contour Shelf's states of both channels of filter 1 turned non-finite
    before the fourth chunk, alike. */
void poisonedShelf (FilterRunVoice& rig, int chunk)
{
    if (chunk != 3)
        return;
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
        rig.voice->mainFilters[k].kernels.contourShelf.section.ic1 = std::numeric_limits<double>::quiet_NaN();
}

/** Contour 24's states of both channels of filter 1 turned non-finite
    before the fourth chunk, alike: the first section's and the second's. */
void poisonedContour24 (FilterRunVoice& rig, int chunk)
{
    if (chunk != 3)
        return;
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
    {
        auto& sections = rig.voice->mainFilters[k].kernels.contour24.sections;
        // The two bad values lie in different sections and in different states of them, so a check
        // that looked at the first section alone, or at one state alone, would miss one of them.
        sections[0].ic2 = std::numeric_limits<double>::quiet_NaN();
        sections[1].ic1 = std::numeric_limits<double>::infinity();
    }
}

/** Vector Ring's carrier phase of both channels of filter 1 made not a
    number before the fourth chunk, alike: the carrier starts again. */
void poisonedRing (FilterRunVoice& rig, int chunk)
{
    if (chunk != 3)
        return;
    // Adding to a NaN gives NaN again, so the phase cannot recover by running on; it has to be
    // noticed and reset, in the pair just as in the voice running alone.
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
        rig.voice->mainFilters[k].kernels.vectorRing.phase = std::numeric_limits<double>::quiet_NaN();
}

/** A formant resonator's second state of both channels of filter 1 turned
    infinite, and an input that the impulse still reads turned NaN in the
    second channel, which clears its whole record. */
void poisonedFormants (FilterRunVoice& rig, int chunk)
{
    if (chunk != 3)
        return;
    // Both channels get the infinite resonator state; what follows touches the second channel
    // alone, so here, unlike in the other hooks, the two channels no longer hold the same record.
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
        rig.voice->mainFilters[k].kernels.vectorFormants.resonators.s2[3] = std::numeric_limits<double>::infinity();
    auto& second = rig.voice->mainFilters[1].kernels.vectorFormants;
    // Index of the input written last. The mask wraps the step back: with writePosition at 0, -1
    // masked gives maximumTaps - 1, the end of the ring. It acts as a modulo only while
    // maximumTaps is a power of two.
    const auto newest =
        static_cast<size_t> ((second.writePosition - 1) & (velmor::VectorFormantKernel::maximumTaps - 1));
    // The history holds each input twice, maximumTaps apart, so both copies must change together;
    // with one changed, the two halves would disagree about the same input.
    second.history[newest] = second.history[newest + velmor::VectorFormantKernel::maximumTaps] =
        std::numeric_limits<double>::quiet_NaN();
}

/** Contour State on the band-pass with its second section. */
void stateBandPasses (EngineParameterSnapshot& s)
{
    // The table's modes are 0 for the low-pass, 1 for the high-pass and 2 for the band-pass.
    filter1 (s).mode = 2;
    filter1 (s).slope = true;
}

/** The SVF's states of both channels of filter 1 set near the largest
    floats before the fourth chunk, alike: their sum overflows within a few
    samples of the run, which clears the record. */
void hugeSvfStates (FilterRunVoice& rig, int chunk)
{
    if (chunk != 3)
        return;
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
    {
        auto& section = rig.voice->mainFilters[k].kernels.vectorSvf.sections[0];
        // Still finite, at under a third of the largest float (about 3.4e38), so a check of the
        // states before the run finds nothing wrong and the overflow has to be caught inside it.
        section.ic1eq = 1.0e38f;
        section.ic2eq = -1.0e38f;
    }
}

/** The sound as the engine's held notes play it: filter 2 fully wet on the
    low-pass after filter 1, then the case's own edit. */
FilterRunEdit withWetTail (const FilterRunEdit& edit)
{
    // The edit is copied into the closure, so the result may outlive the argument.
    return [edit] (EngineParameterSnapshot& s)
    {
        // Written before the case's edit, so that a row can still change filter 2, as
        // tailHeldInBypass does with the mix.
        filter2 (s).mode = 0;
        filter2 (s).mix = 1.0f;
        // Many rows leave an edit empty, and calling an empty std::function throws
        // std::bad_function_call.
        if (edit)
            edit (s);
    };
}

using Stage = velmor::FilterStageSwitch;

/** Filter 1 on the steep split, on the clean model's low-pass or high-pass. */
FilterRunEdit onSteepSplit (int mode)
{
    return [mode] (EngineParameterSnapshot& s)
    {
        // Applied first, so the mode and the split set below stand whatever this edit writes.
        onKernel (1, 0) (s);
        filter1 (s).mode = mode;
        // Setups count from 0 while onKernel numbers the filters from 1: index 0 is filter 1.
        s.synth.filterPair.setups[0].steepSplit = true;
    };
}

/** Two things done to a voice before each chunk, one after the other (a
    stage switched on clears its states, so clearedFirst then finds the
    whole voice at rest). */
BeforeChunk bothBefore (BeforeChunk a, BeforeChunk b)
{
    // Neither hook is checked for being empty, so both must be given. The order matters: the
    // cascade row switches its stage on with the first and has clearedFirst look at the voice with
    // the second.
    return [a, b] (FilterRunVoice& rig, int chunk)
    {
        a (rig, chunk);
        b (rig, chunk);
    };
}

/** The steep split's states of both channels of filter 1 turned NaN before
    the fourth chunk, alike. */
void poisonedSteepSplit (FilterRunVoice& rig, int chunk)
{
    if (chunk != 3)
        return;
    // The steep split keeps its states in steepKernel, not in the `kernels` member that the other
    // hooks write to.
    for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
        rig.voice->mainFilters[k].steepKernel.cascadeA.states[6][1] = std::numeric_limits<double>::quiet_NaN();
}

// The table of cases, built on the first call and shared afterwards. Range takes its size and the
// test body indexes it, so both see the same rows; a row put in the middle renumbers the tests
// after it, which are named by index.
const std::vector<PairCase>& pairCases()
{
    using In = FilterRunInputs;
    // The rows trace the border of what pairs. Cutoff, resonance and drive may differ between the
    // voices, and so may the direction of plain serial routing. The pair is refused for a stereo
    // voice, parallel filters, a filter 2 held in bypass, strict beside plain serial, different
    // kernels or stages, different cascade orders, and different modes wherever the table tries
    // them. Silence, faint input or a non-finite state mostly costs some frames only; Vector Ring
    // on faint input and the poisoned Vector Formants still pair whole.
    static const std::vector<PairCase> cases{
        { "the default sound, both voices mono", {}, {}, In::monoFilter1, In::monoFilter1, Pairs::always },
        { "the second voice's cutoff an octave down",
          {},
          [] (EngineParameterSnapshot& s) { cutoff (s, 700.0f); },
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "both voices' filters into the direct pair", {}, {}, In::monoEverywhere, In::monoEverywhere, Pairs::always },
        { "serial 2 to 1, strict: some blocks stop inside",
          routing (2, true),
          routing (2, true),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::some },
        { "serial 1 to 2 beside serial 2 to 1, not strict",
          routing (1, false),
          routing (2, false),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::always },
        { "the second voice's inputs turning zero, subnormal, NaN or infinite every 41 frames: no block whole",
          {},
          {},
          In::monoFilter1,
          In::turning,
          Pairs::never },
        { "silent stretches in the first voice", {}, {}, In::silentStretches, In::monoFilter1, Pairs::some },
        { "faint then loud: values below the normal floats", {}, {}, In::faintThenLoud, In::monoFilter1, Pairs::some },
        { "the second voice stereo", {}, {}, In::monoFilter1, In::stereo, Pairs::never },
        { "the second voice's filter 2 held in bypass",
          {},
          tailHeldInBypass,
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "strict serial beside plain serial",
          routing (1, true),
          routing (1, false),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::never },
        { "parallel filters",
          routing (0, false),
          routing (0, false),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::never },
        { "both voices on the Vector ladder 24",
          onKernel (1, ladder24),
          onKernel (1, ladder24),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "both voices on Vector Resonant M, every input fed",
          onKernel (1, resonantM),
          onKernel (1, resonantM),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::always },
        { "the ladder beside one an octave down, resonance 0.9 and 18 dB of drive",
          onKernel (1, ladder24),
          both (onKernel (1, ladder24),
                [] (EngineParameterSnapshot& s)
                {
                    cutoff (s, 900.0f);
                    filter1 (s).resonance = 0.9f;
                    // The 18 dB of the label: 20 log10(8) is 18.06. The other driven rows use the
                    // same 8.
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "filter 2 on Resonant A, serial 2 to 1, strict: some blocks stop inside",
          both (routing (2, true), onKernel (2, resonantA)),
          both (routing (2, true), onKernel (2, resonantA)),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::some },
        { "the ladder 6 beside the ladder 24: other kernels",
          onKernel (1, ladder6),
          onKernel (1, ladder24),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "the ladder beside Resonant A",
          onKernel (1, ladder24),
          onKernel (1, resonantA),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "the ladder beside the default sound",
          onKernel (1, ladder24),
          {},
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "both voices on Vector SVF",
          onKernel (1, vectorSvf),
          onKernel (1, vectorSvf),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Vector SVF on the high-pass beside the band-pass",
          both (onKernel (1, vectorSvf), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          both (onKernel (1, vectorSvf), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 2; }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "both voices on Vector SVF high-passes, the second's states near the largest floats",
          both (onKernel (1, vectorSvf), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          both (onKernel (1, vectorSvf), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::some,
          hugeSvfStates },
        { "both voices on Contour One",
          onKernel (1, contourOne),
          onKernel (1, contourOne),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Contour One high-passes, the second an octave down with 18 dB of drive",
          both (onKernel (1, contourOne), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          both (onKernel (1, contourOne),
                [] (EngineParameterSnapshot& s)
                {
                    // The mode has to equal the first voice's, as a low-pass beside a high-pass is
                    // refused in the next row; cutoff and drive are free to differ.
                    filter1 (s).mode = 1;
                    cutoff (s, 900.0f);
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Contour One on the low-pass beside the high-pass",
          onKernel (1, contourOne),
          both (onKernel (1, contourOne), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "both voices on Contour Shelf, every input fed: some blocks stop inside",
          onKernel (1, contourShelf),
          onKernel (1, contourShelf),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::some },
        { "Contour Shelf beside one an octave down, resonance 0.99 and 18 dB of drive",
          onKernel (1, contourShelf),
          both (onKernel (1, contourShelf),
                [] (EngineParameterSnapshot& s)
                {
                    cutoff (s, 900.0f);
                    // Close to the top of the resonance, so states ring long and a difference of
                    // one bit between the pair and the single run has many samples in which to
                    // grow and show.
                    filter1 (s).resonance = 0.99f;
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Contour Shelf, the second voice's states turned NaN",
          onKernel (1, contourShelf),
          onKernel (1, contourShelf),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::some,
          poisonedShelf },
        { "both voices on Contour 24, the second notched with resonance 0.995",
          onKernel (1, contour24),
          both (onKernel (1, contour24),
                [] (EngineParameterSnapshot& s)
                {
                    cutoff (s, 900.0f);
                    filter1 (s).resonance = 0.995f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Contour 24, the second voice's states turned NaN and infinite",
          onKernel (1, contour24),
          onKernel (1, contour24),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::some,
          poisonedContour24 },
        { "both voices on Contour State band-passes, two sections, the second driven 18 dB",
          both (onKernel (1, contourState), stateBandPasses),
          both (onKernel (1, contourState),
                [] (EngineParameterSnapshot& s)
                {
                    // Called first to give this voice the same mode and slope as the other; the
                    // drive then is the one thing that sets the two apart.
                    stateBandPasses (s);
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Contour State on the low-pass beside the high-pass",
          onKernel (1, contourState),
          both (onKernel (1, contourState), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "Contour State, faint then loud from rest in the first voice",
          onKernel (1, contourState),
          onKernel (1, contourState),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::some,
          {},
          clearedFirst },
        { "Contour One, faint then loud from rest in the first voice",
          onKernel (1, contourOne),
          onKernel (1, contourOne),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::some,
          {},
          clearedFirst },
        { "both voices on Vector Ring, the second's carrier an octave down with 18 dB of drive",
          onKernel (1, vectorRing),
          both (onKernel (1, vectorRing),
                [] (EngineParameterSnapshot& s)
                {
                    // On this kernel the cutoff places the ring's carrier, so the two voices'
                    // phases advance at different rates within one paired run.
                    cutoff (s, 700.0f);
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "Vector Ring, the second voice's carrier phase turned NaN",
          onKernel (1, vectorRing),
          onKernel (1, vectorRing),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::some,
          poisonedRing },
        { "Vector Ring, faint then loud from rest in the first voice: the carrier keeps the pair whole",
          onKernel (1, vectorRing),
          onKernel (1, vectorRing),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::always,
          {},
          clearedFirst },
        { "the ladder, strict serial beside plain serial",
          both (routing (1, true), onKernel (1, ladder24)),
          both (routing (1, false), onKernel (1, ladder24)),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::never },
        { "the ladder, parallel filters",
          both (routing (0, false), onKernel (1, ladder24)),
          both (routing (0, false), onKernel (1, ladder24)),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::never },
        { "Resonant M, the second voice's inputs turning: no block whole",
          onKernel (1, resonantM),
          onKernel (1, resonantM),
          In::monoFilter1,
          In::turning,
          Pairs::never },
        { "the ladder, the second voice's states turned NaN and infinite",
          onKernel (1, ladder24),
          onKernel (1, ladder24),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::some,
          poisonedLadder },
        { "strict 1 to 2 on Vector SVF, faint then loud from rest in the first voice",
          both (routing (1, true), onKernel (1, vectorSvf)),
          both (routing (1, true), onKernel (1, vectorSvf)),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::some,
          {},
          clearedFirst },
        { "both voices on Vector Formants, every input fed",
          onKernel (1, vectorFormants),
          onKernel (1, vectorFormants),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::always },
        { "Vector Formants beside one with resonance 0.9 and 18 dB of drive, faint then loud from rest",
          onKernel (1, vectorFormants),
          both (onKernel (1, vectorFormants),
                [] (EngineParameterSnapshot& s)
                {
                    // The cutoff stays equal here and the level-dependent settings differ, while
                    // the first voice alone is the one started from rest.
                    filter1 (s).resonance = 0.9f;
                    filter1 (s).drive = 8.0f;
                }),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::some,
          {},
          clearedFirst },
        { "Vector Formants, a resonator of the second voice turned infinite: its record clears it alone",
          onKernel (1, vectorFormants),
          both (onKernel (1, vectorFormants), [] (EngineParameterSnapshot& s) { filter1 (s).resonance = 0.3f; }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always,
          poisonedFormants },
        { "Vector Formants beside the ladder",
          onKernel (1, vectorFormants),
          onKernel (1, ladder24),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "the ladder, faint then loud from rest in the first voice",
          onKernel (1, ladder24),
          onKernel (1, ladder24),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::some,
          {},
          clearedFirst },
        { "both voices on the cascade, order 3, the second an octave down",
          onKernel (1, 0),
          both (onKernel (1, 0), [] (EngineParameterSnapshot& s) { cutoff (s, 900.0f); }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always,
          onStage (Stage::responseCascade, 3),
          onStage (Stage::responseCascade, 3) },
        { "both voices on the cascade's band-pass, order 2, the second resonance 0.95 and 18 dB of drive",
          both (onKernel (1, 0), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 2; }),
          both (onKernel (1, 0),
                [] (EngineParameterSnapshot& s)
                {
                    // Repeats the first voice's band-pass. The hooks likewise put both voices on
                    // order 2, because order 3 beside order 2 is refused.
                    filter1 (s).mode = 2;
                    filter1 (s).resonance = 0.95f;
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always,
          onStage (Stage::responseCascade, 2),
          onStage (Stage::responseCascade, 2) },
        { "the cascade of order 3 beside order 2",
          onKernel (1, 0),
          onKernel (1, 0),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never,
          onStage (Stage::responseCascade, 2),
          onStage (Stage::responseCascade, 3) },
        { "the cascade, strict 1 to 2, faint then loud from rest in the first voice",
          both (routing (1, true), onKernel (1, 0)),
          both (routing (1, true), onKernel (1, 0)),
          In::faintThenLoud,
          In::monoFilter1,
          Pairs::some,
          onStage (Stage::responseCascade, 3),
          bothBefore (onStage (Stage::responseCascade, 3), clearedFirst) },
        { "both voices on the steep split, the second an octave down with 18 dB of drive",
          onSteepSplit (0),
          both (onSteepSplit (0),
                [] (EngineParameterSnapshot& s)
                {
                    // Runs after onSteepSplit(0) and leaves mode and split alone, so both voices
                    // stay on the same path.
                    cutoff (s, 900.0f);
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always },
        { "both voices on the steep split's high-pass, every input fed",
          onSteepSplit (1),
          both (onSteepSplit (1), [] (EngineParameterSnapshot& s) { cutoff (s, 300.0f); }),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::always },
        { "the steep split, the second voice's states turned NaN",
          onSteepSplit (0),
          onSteepSplit (0),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::some,
          poisonedSteepSplit },
        { "the steep split's low-pass beside its band-pass",
          onSteepSplit (0),
          onSteepSplit (2),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never },
        { "the steep split beside the cascade",
          onSteepSplit (0),
          onKernel (1, 0),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never,
          onStage (Stage::responseCascade, 3) },
        { "the steep split, the second voice's inputs turning: no block whole",
          onSteepSplit (0),
          onSteepSplit (0),
          In::monoFilter1,
          In::turning,
          Pairs::never },
        { "both voices on the tabled stage, the second an octave down with 18 dB of drive",
          onKernel (1, 0),
          both (onKernel (1, 0),
                [] (EngineParameterSnapshot& s)
                {
                    // Both hooks choose the same stage with the same argument, so only the numbers
                    // inside it differ between the voices.
                    cutoff (s, 900.0f);
                    filter1 (s).drive = 8.0f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always,
          onStage (Stage::tabledStage, 2),
          onStage (Stage::tabledStage, 2) },
        { "the tabled stage, strict 2 to 1 on filter 2, every input fed: some blocks stop inside",
          both (routing (2, true), onKernel (2, 0)),
          both (routing (2, true), onKernel (2, 0)),
          In::monoEverywhere,
          In::monoEverywhere,
          Pairs::some,
          onStage (Stage::tabledStage, 2, 2),
          onStage (Stage::tabledStage, 2, 2) },
        { "both voices on the default stage, the second an octave down, resonance 0.95",
          onKernel (1, 0),
          both (onKernel (1, 0),
                [] (EngineParameterSnapshot& s)
                {
                    // Mode and stage equal the first voice's; the row after this one changes the
                    // mode instead and expects a refusal.
                    cutoff (s, 900.0f);
                    filter1 (s).resonance = 0.95f;
                }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::always,
          onStage (Stage::responseBiquad, 2),
          onStage (Stage::responseBiquad, 2) },
        { "the default stage on the low-pass beside the high-pass",
          onKernel (1, 0),
          both (onKernel (1, 0), [] (EngineParameterSnapshot& s) { filter1 (s).mode = 1; }),
          In::monoFilter1,
          In::monoFilter1,
          Pairs::never,
          onStage (Stage::responseBiquad, 2),
          onStage (Stage::responseBiquad, 2) },
    };
    return cases;
}

/** A voice's inputs over the passage, from frame `from` of the case's kind. */
struct PassageInputs
{
    // Element i of each is frame `from + i` of the kind, so all three have the same length and one
    // offset serves them all.
    Frames filter1, filter2, direct;

    PassageInputs (FilterRunInputs kind, int from, int frames)
    {
        // The whole passage is laid out beforehand, so the pair and the single runs read the very
        // same samples.
        for (int n = from; n < from + frames; ++n)
        {
            const auto frame = voicetest::filterRunFrameAt (kind, n);
            filter1.push_back (frame.filter1);
            filter2.push_back (frame.filter2);
            direct.push_back (frame.direct);
        }
    }

    // Pointers to frame `first` of the inputs and of the given output buffer. They are valid while
    // both objects live and keep their size, and nothing is checked here: the caller keeps `first`
    // plus the run's length within the passage.
    velmor::MainFilterRunFrames at (size_t first, Frames& outputs) const
    {
        return { filter1.data() + first, filter2.data() + first, direct.data() + first, outputs.data() + first };
    }
};

// True when the two voices' filters agree in states, change counts, kernel, held records and
// record path, and the routing change-over ended on the same pair. A pair that sounded right but
// left a counter or a record behind would fail here, before a later chunk could make it audible.
bool sameFilters (const velmor::Voice& a, const velmor::Voice& b)
{
    for (size_t k = 0; k < a.mainFilters.size(); ++k)
    {
        const auto& unit = a.mainFilters[k];
        // The row comes from a's kernel alone. That is sound for b because the chain below
        // compares the kernel numbers first and leaves on a difference before it calls twins.
        const auto& kernel = velmor::filterKernelRows[static_cast<size_t> (unit.kernel)];
        // The order of the tests counts: kernel and record path are each compared before the check
        // that depends on them. Kernel records are compared only where the unit runs a kernel, and
        // path records only where a path is in use and the unit is not suspended.
        if (voicetest::channelStateBits (unit) != voicetest::channelStateBits (b.mainFilters[k]) ||
            unit.changeCounts() != b.mainFilters[k].changeCounts() || unit.kernel != b.mainFilters[k].kernel ||
            unit.kernels.heldRecords != b.mainFilters[k].kernels.heldRecords ||
            (unit.runsKernel() && !kernel.twins (unit.kernels, b.mainFilters[k].kernels)) ||
            unit.recordPath() != b.mainFilters[k].recordPath() ||
            (unit.recordPath() != velmor::FilterRecordPath::none && !unit.suspended &&
             !unit.isRecordTwinOf (b.mainFilters[k])))
            return false;
    }
    return voicetest::sameBitsOf (a.routingChangeOver.lastPair, b.routingChangeOver.lastPair);
}

// Compares bits, not values: the same NaN on both sides counts as equal, while 0 and -0 count as
// different. On a mismatch `at` gets the index within the whole passage, not within the chunk; on
// a match it is left as it was.
bool sameFrames (const Frames& a, const Frames& b, size_t first, size_t count, size_t& at)
{
    for (size_t i = first; i < first + count; ++i)
        if (!voicetest::sameBitsOf (a[i], b[i]))
        {
            at = i;
            return false;
        }
    return true;
}

// The parameter is an index into pairCases().
class MainFiltersPairLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (MainFiltersPairLockstep, EachVoiceMatchesItsOwnRunBitForBit)
{
    const auto& c = pairCases()[GetParam()];
    SCOPED_TRACE (c.label);
    // Each voice and its twin are built from one and the same edit, so any later difference comes
    // from the way they were run.
    const auto firstEdit = withWetTail (c.first), secondEdit = withWetTail (c.second);
    FilterRunVoice first (firstEdit), firstAlone (firstEdit), second (secondEdit), secondAlone (secondEdit);

    int total = 0;
    // The lengths add up to 2672 frames, the size of the inputs and outputs below.
    for (const int length : chunkLengths)
        total += length;
    // The second voice reads its kind from frame 1000 on, so two voices with the same kind get
    // different stretches of it: at position 1324 the first is at frame 1324 and the second at
    // 2324.
    const PassageInputs firstIn (c.firstInputs, 0, total), secondIn (c.secondInputs, 1000, total);
    Frames pairedA (static_cast<size_t> (total)), pairedB (pairedA), aloneA (pairedA), aloneB (pairedA);

    int pairedFrames = 0, longFrames = 0;
    size_t position = 0;
    int chunk = 0;
    for (const int length : chunkLengths)
    {
        // Pointers, so that the hooks reach the rigs themselves. Each hook runs on the voice and
        // on its twin with the same chunk number; disturbing one without the other would make the
        // comparison fail for no fault of the pair.
        for (const auto& [before, rig, alone] : { std::tuple{ &c.beforeFirst, &first, &firstAlone },
                                                  std::tuple{ &c.beforeSecond, &second, &secondAlone } })
            if (*before)
            {
                (*before) (*rig, chunk);
                (*before) (*alone, chunk);
            }
        // Counted up after the hooks, which therefore see the first chunk as 0.
        ++chunk;
        // Returns how many frames ran paired, not how many were processed: both voices must have
        // advanced by the full length even when it returns 0, since the whole chunk is compared
        // below.
        const int paired = velmor::processMainFiltersRunPair (
            *first.voice, firstIn.at (position, pairedA), *second.voice, secondIn.at (position, pairedB), length);
        const auto alone = [&] (FilterRunVoice& rig, const PassageInputs& in, Frames& out)
        {
            // The same input frames as the paired call, written to a buffer of the twin's own.
            const auto f = in.at (position, out);
            rig.voice->processMainFiltersRun (f.filter1, f.filter2, f.direct, f.outputs, length);
        };
        alone (firstAlone, firstIn, aloneA);
        alone (secondAlone, secondIn, aloneB);

        const auto n = static_cast<size_t> (length);
        size_t at = 0;
        // Outputs come before states, so a failure names the first wrong frame. ASSERT leaves the
        // case at once, as each later chunk would start from states that already differ.
        ASSERT_TRUE (sameFrames (pairedA, aloneA, position, n, at)) << "first voice, frame " << at;
        ASSERT_TRUE (sameFrames (pairedB, aloneB, position, n, at)) << "second voice, frame " << at;
        ASSERT_TRUE (sameFilters (*first.voice, *firstAlone.voice)) << "first voice's filters after " << position;
        ASSERT_TRUE (sameFilters (*second.voice, *secondAlone.voice)) << "second voice's filters after " << position;

        ASSERT_GE (paired, 0);
        ASSERT_LE (paired, length);
        // A chunk below the minimum must be refused outright, in every case. For `always`, the
        // chunks after the first must be taken whole.
        if (length < velmor::mainFiltersPairMinFrames)
            EXPECT_EQ (paired, 0) << "a chunk of " << length;
        else if (c.pairs == Pairs::always && position > 0)
            EXPECT_EQ (paired, length) << "a chunk of " << length;
        pairedFrames += paired;
        // Frames in chunks that the pair could have taken. If the 15 is the one length below the
        // minimum, this ends at 2672 - 15 = 2657.
        longFrames += length >= velmor::mainFiltersPairMinFrames ? length : 0;
        position += n;
    }
    if (c.pairs == Pairs::never)
        EXPECT_EQ (pairedFrames, 0);
    else
        EXPECT_GT (pairedFrames, 0);
    // Strictly fewer, so that at least one long chunk ran partly or wholly outside the pair;
    // otherwise the row would no longer reach the fallback it is there to exercise.
    if (c.pairs == Pairs::some)
        EXPECT_LT (pairedFrames, longFrames);
}

// Range leaves out its end, so the last index is size() - 1. Tests are named by index because
// GoogleTest accepts no spaces or punctuation in parameter names, which rules the labels out.
INSTANTIATE_TEST_SUITE_P (Cases,
                          MainFiltersPairLockstep,
                          ::testing::Range<size_t> (0, pairCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

/** No frames: nothing of either voice moves and no output is written. */
TEST (MainFiltersPairLockstep, ZeroFramesLeaveBothVoicesAsTheyAre)
{
    // The reference is built the same way and never run, so it shows what an untouched voice looks
    // like.
    FilterRunVoice first ({}), second ({}), reference ({});
    const PassageInputs in (FilterRunInputs::monoFilter1, 0, 16);
    // Filled with 7 beforehand, so that a write of silence or of filter output to the first frame
    // would show.
    Frames a (16, { 7.0f, 7.0f }), b (a);
    // Both calls to at() hand over valid pointers; the length of 0 alone is what must hold the
    // pair back.
    EXPECT_EQ (velmor::processMainFiltersRunPair (*first.voice, in.at (0, a), *second.voice, in.at (0, b), 0), 0);
    EXPECT_TRUE (sameFilters (*first.voice, *reference.voice));
    EXPECT_TRUE (sameFilters (*second.voice, *reference.voice));
    EXPECT_EQ (std::bit_cast<uint32_t> (a[0][0]), std::bit_cast<uint32_t> (7.0f));
}

} // namespace
