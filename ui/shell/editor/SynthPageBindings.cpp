/*
 * Maps the synth page's knobs and choices to parameter ids, modulation destinations and display
 * names. Fixed tables give each slot its caption, unit suffix and first binding, and the slot
 * lists pick out the slots of an oscillator, filter or envelope group. A position in such a list
 * is the column that the id, destination and name lookups take, so the tables of one group must
 * keep the same column order. Rebinding a group means asking again with the same column and
 * another oscillator, filter or envelope index. Nothing here holds mutable state, so the calls may
 * come in any order.
 */
#include "ui/shell/editor/SynthPageBindings.h"

namespace velmor::ui::synthpage
{
// The position in this table is the slot number used by the slot lists below and by the page
// layout's cells. Inserting or reordering an entry shifts every later number: MIX stands last, at
// 34, although it belongs with the filter knobs at 19 to 22.
const std::array<KnobSlot, numKnobs>& knobSlots()
{
    static constexpr std::array<KnobSlot, numKnobs> slots{ {
        { "WT POS", " %", "wavetablePosition" },
        { "PHASE", " deg", "phaseDegrees" },
        { "RANDOM", " %", "randomPhase" },
        { "PHASE SPREAD", " %", "unisonPhaseSpread" },
        { "VOICES", "", "unisonVoices" },
        { "DETUNE", " ct", "detuneCents" },
        { "STEREO", " %", "stereoSpread" },
        { "PAN", " %", "pan" },
        { "COARSE", " st", "coarseSemitones" },
        { "FINE", " ct", "fineCents" },
        { "LEVEL", " dB", "oscillatorGain" },
        { "WT POS", " %", "osc2WavetablePosition" },
        { "PHASE", " deg", "osc2PhaseDegrees" },
        { "PAN", " %", "osc2Pan" },
        { "COARSE", " st", "osc2CoarseSemitones" },
        { "FINE", " ct", "osc2FineCents" },
        { "LEVEL", " dB", "osc2Gain" },
        { "SUB LEVEL", " dB", "subGain" },
        { "NOISE", " dB", "noiseGain" },
        { "CUTOFF", " Hz", "filterCutoffHz" },
        { "RESONANCE", " %", "filterResonance" },
        { "DRIVE", " dB", "filterDriveDb" },
        { "KEY TRACK", " %", "filterKeyTracking" },
        { "ATTACK", " ms", "attackMs" },
        { "DECAY", " ms", "decayMs" },
        { "SUSTAIN", " %", "sustainPercent" },
        { "RELEASE", " ms", "releaseMs" },
        { "VEL AMOUNT", " %", "velocityAmount" },
        { "GLIDE", " ms", "glideMs" },
        { "MASTER", " dB", "masterGain" },
        { "HOLD", " ms", "ampEnvHoldMs" },
        { "A CURVE", " %", "ampEnvAttackCurve" },
        { "D CURVE", " %", "ampEnvDecayCurve" },
        { "R CURVE", " %", "ampEnvReleaseCurve" },
        { "MIX", " %", "filter1Mix" },
    } };
    return slots;
}

// Row order is shared with the layout's cells and with envelopeRetriggerRow, which expects ENV
// RETRIG at index 5.
const std::array<ChoiceRow, numChoiceRows>& choiceRows()
{
    static constexpr std::array<ChoiceRow, numChoiceRows> rows{ {
        { "WAVE", "subWaveform" },
        { "OCTAVE", "subOctave" },
        { "RESPONSE", "filterMode" },
        { "MODE", "voiceMode" },
        { "RETRIGGER", "retriggerMode" },
        { "ENV RETRIG", "ampEnvRetrigger" },
    } };
    return rows;
}

// The left group jumps from 1 to 7 because slots 2 to 6 are the shared unison knobs. Any side
// other than 0 gives the right group.
const std::array<int, numOscillatorColumns>& oscillatorSlots (int side)
{
    static constexpr std::array<int, numOscillatorColumns> left{ 0, 1, 7, 8, 9, 10 };
    static constexpr std::array<int, numOscillatorColumns> right{ 11, 12, 13, 14, 15, 16 };
    return side == 0 ? left : right;
}

juce::String oscillatorParameterId (int oscillator, int column)
{
    // Oscillator A kept the unprefixed ids of the first layout; the others carry "oscN".
    static constexpr std::array<const char*, numOscillatorColumns> firstIds{
        "wavetablePosition", "phaseDegrees", "pan", "coarseSemitones", "fineCents", "oscillatorGain"
    };
    static constexpr std::array<const char*, numOscillatorColumns> suffixes{
        "WavetablePosition", "PhaseDegrees", "Pan", "CoarseSemitones", "FineCents", "Gain"
    };
    // Clamping comes before the cast, since a negative column cast to size_t would become a huge
    // index. Column -1 reads as 0 and 9 as 5.
    const auto c = (size_t) juce::jlimit (0, numOscillatorColumns - 1, column);
    const auto osc = juce::jlimit (0, 3, oscillator);
    if (osc == 0)
        return firstIds[c];
    // The number in the id is one above the index: oscillator 2, column 3 gives
    // "osc3CoarseSemitones". For oscillator 1 the results equal the ids stored in knob slots 11 to
    // 16.
    return "osc" + juce::String (osc + 1) + suffixes[c];
}

int oscillatorDestination (int oscillator, int column)
{
    // Named destinations of the modulation matrix, per oscillator A..D in the
    // column order wave, phase (none), pan, pitch, fine (none), level.
    static constexpr std::array<std::array<int, numOscillatorColumns>, 4> destinations{ {
        { 1, 0, 7, 5, 0, 9 },
        { 2, 0, 8, 6, 0, 10 },
        { 17, 0, 21, 19, 0, 23 },
        { 18, 0, 22, 20, 0, 24 },
    } };
    // A result of 0 means the column has no destination, unlike the envelope lookup, which reports
    // that with -1. Oscillator 2, column 2 gives 21, the destination named "OSC C PAN".
    return destinations[(size_t) juce::jlimit (0, 3, oscillator)]
                       [(size_t) juce::jlimit (0, numOscillatorColumns - 1, column)];
}

static juce::String oscillatorName (int oscillator)
{
    // The cast makes charToString receive a character code, so index 2 yields the letter C.
    // Appending the sum as an int would print 67 instead.
    return "OSC " + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 3, oscillator)));
}

juce::String oscillatorDisplayName (int oscillator, int column)
{
    static constexpr std::array<const char*, numOscillatorColumns> words{
        "WT", "PHASE", "PAN", "PITCH", "FINE", "LEVEL"
    };
    return oscillatorName (oscillator) + " " + words[(size_t) juce::jlimit (0, numOscillatorColumns - 1, column)];
}

juce::String waveDisplayName (int oscillator, bool instrument)
{
    return oscillatorName (oscillator) + (instrument ? " START" : " WAVE");
}

const std::array<int, numFilterKnobs>& filterSlots()
{
    // The fifth column is slot 34, outside the run 19 to 22, so a filter slot can't be computed as
    // 19 plus the column.
    static constexpr std::array<int, numFilterKnobs> slots{ 19, 20, 21, 22, 34 };
    return slots;
}

juce::String filterParameterId (int filter, int column)
{
    static constexpr std::array<const char*, numFilterKnobs> first{
        "filterCutoffHz", "filterResonance", "filterDriveDb", "filterKeyTracking", "filter1Mix"
    };
    static constexpr std::array<const char*, numFilterKnobs> second{
        "filter2CutoffHz", "filter2Resonance", "filter2DriveDb", "filter2KeyTracking", "filter2Mix"
    };
    const auto c = (size_t) juce::jlimit (0, numFilterKnobs - 1, column);
    // Only filter 1 selects the second set. Other values, including 2, fall back to the first
    // rather than clamping to the nearest, and the destination and display name lookups follow the
    // same rule.
    return filter == 1 ? second[c] : first[c];
}

int filterDestination (int filter, int column)
{
    // Cutoff, resonance, drive, key track and mix of filter 1, then of filter 2.
    static constexpr std::array<std::array<int, numFilterKnobs>, 2> destinations{ {
        { 3, 4, 38, 40, 39 },
        { 11, 12, 41, 43, 42 },
    } };
    // The numbers don't rise with the column: key track (column 3) is 40 and mix (column 4) is 39
    // for filter 1, with 43 and 42 for filter 2. Hence a table instead of a base plus offset.
    return destinations[filter == 1 ? 1u : 0u][(size_t) juce::jlimit (0, numFilterKnobs - 1, column)];
}

juce::String filterDisplayName (int filter, int column)
{
    static constexpr std::array<const char*, numFilterKnobs> words{ "CUTOFF", "RES", "DRIVE", "KEY TRACK", "MIX" };
    return "FILTER " + juce::String (filter == 1 ? 2 : 1) + " " +
           words[(size_t) juce::jlimit (0, numFilterKnobs - 1, column)];
}

// The envelope columns that carry a destination: ATTACK, DECAY and RELEASE,
// at offsets 0, 1, 2 of the envelope's three (ENV 1 Attack is 65).
static int envelopeStage (int column)
{
    // Hold, sustain, the three curves and velocity are columns 1, 3 and 5 to 8. They fall to -1,
    // as does a column out of range, so callers must test the result before indexing with it.
    switch (column)
    {
        case 0:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        default:
            return -1;
    }
}

int envelopeDestination (int envelope, int column)
{
    static constexpr int firstStageDestination = 65;
    const auto stage = envelopeStage (column);
    // The envelope is clamped but an unsuitable column is refused. ENV 3 DECAY is envelope 2,
    // column 2, so stage 1: 65 + 3 * 2 + 1 = 72. The four envelopes together fill 65 to 76.
    return stage < 0 ? -1 : firstStageDestination + 3 * juce::jlimit (0, 3, envelope) + stage;
}

juce::String envelopeDisplayName (int envelope, int column)
{
    static constexpr std::array<const char*, 3> words{ "ATTACK", "DECAY", "RELEASE" };
    const auto stage = envelopeStage (column);
    // An empty name goes with the -1 destination of the same column, and returning here keeps -1
    // from indexing words.
    if (stage < 0)
        return {};
    return "ENV " + juce::String (juce::jlimit (0, 3, envelope) + 1) + " " + words[(size_t) stage];
}

int baseLevelDestination (int envelope)
{
    static constexpr int firstAmountDestination = 89;
    // One destination per envelope, 89 to 92, so ENV 2 AMOUNT is 90.
    return firstAmountDestination + juce::jlimit (0, 3, envelope);
}

juce::String baseLevelDisplayName (int envelope)
{
    return "ENV " + juce::String (juce::jlimit (0, 3, envelope) + 1) + " AMOUNT";
}

const std::array<int, numEnvelopeKnobs>& envelopeSlots()
{
    // Hold is slot 30 but sits in column 1, which puts decay in column 2 and release in column 4.
    // envelopeStage relies on these positions.
    static constexpr std::array<int, numEnvelopeKnobs> slots{ 23, 30, 24, 25, 26, 31, 32, 33, 27 };
    return slots;
}

juce::String envelopeParameterId (int envelope, int column)
{
    // The first envelope's ids share no common prefix ("attackMs" beside "ampEnvHoldMs"), so they
    // are listed whole. envelopePrefix can't be used to build them.
    static constexpr std::array<const char*, numEnvelopeKnobs> amp{
        "attackMs",         "ampEnvHoldMs",       "decayMs",       "sustainPercent", "releaseMs", "ampEnvAttackCurve",
        "ampEnvDecayCurve", "ampEnvReleaseCurve", "velocityAmount"
    };
    static constexpr std::array<const char*, numEnvelopeKnobs> suffixes{ "AttackMs",   "HoldMs",       "DecayMs",
                                                                         "Sustain",    "ReleaseMs",    "AttackCurve",
                                                                         "DecayCurve", "ReleaseCurve", "Velocity" };
    const auto c = (size_t) juce::jlimit (0, numEnvelopeKnobs - 1, column);
    const auto e = juce::jlimit (0, 3, envelope);
    if (e == 0)
        return amp[c];
    return "env" + juce::String (e + 1) + suffixes[c];
}

juce::String envelopePrefix (int envelope)
{
    const auto e = juce::jlimit (0, 3, envelope);
    return e == 0 ? juce::String ("ampEnv") : "env" + juce::String (e + 1);
}

WaveKnobContext waveKnobContext (int engine, bool instrument, int bankFrames, float prismP3)
{
    // The wavetable engine, and the Prism engine with its P3 control at the top
    // of its range, scan a table: a table of one frame leaves nothing to scan.
    static constexpr int wavetableEngine = 0, prismEngine = 11;
    static constexpr float prismTableFrom = 99.999f;
    // A NaN prismP3 fails the comparison, so the Prism engine then counts as not scanning a table.
    const bool tableMode = engine == wavetableEngine || (engine == prismEngine && prismP3 >= prismTableFrom);
    WaveKnobContext context;
    // The knob is disabled only for a table scan with at most one frame. Engine 0 with bankFrames
    // 1 is inactive, and so is engine 11 with prismP3 at 100 and one frame, while engine 4 stays
    // active even with 0 frames.
    context.active = instrument || !tableMode || bankFrames > 1;
    // The caption depends on the engine, not on tableMode, so Prism shows WAVE even while it scans
    // a table.
    context.caption = instrument ? "START" : (engine != wavetableEngine ? "WAVE" : "WT POS");
    if (instrument)
        context.tooltip =
            "Sample start for the next note or one-shot envelope cycle. Modulation is read at that point.";
    else if (context.active)
        context.tooltip =
            "Continuous wave selection. Assign LFO, envelope or Macro with DRAG MOD. Each sound engine has "
            "its own wave range.";
    else
        context.tooltip = "This table has one frame. Choose a multi-frame wavetable to enable position scanning.";
    return context;
}

juce::String envelopeRetriggerId (int envelope)
{
    // Envelope 0 gives "ampEnvRetrigger", the id already held by choice row 5, and envelope 2
    // gives "env3Retrigger".
    return envelopePrefix (envelope) + "Retrigger";
}
} // namespace velmor::ui::synthpage
