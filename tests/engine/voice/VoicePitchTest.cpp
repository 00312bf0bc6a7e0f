/*
 * Checks the frequencies and start phases that a voice gives its oscillator units. A test edits
 * the snapshot, has it applied to the voice, starts a note and reads the units back. Inputs that
 * move during a note, such as bend, live modulation offsets and the glide pitch, are written
 * straight to the voice and take effect at the next updatePitch, which skips its work while its
 * inputs are unchanged. Expected values come from separate pitch arithmetic here, in semitones or
 * cents around A4.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;

constexpr double hostRate = 48000.0;
// Passed to startNote in place of a pitch to glide from; the note then sounds at its own pitch at
// once.
constexpr double noGlide = -1.0;
// An absolute error in Hz. It can be this tight because most tunings used here, such as 0.5 or
// -25, are exact in binary floating point.
constexpr double hzTolerance = 1.0e-9;

// Equal temperament with note 69 at 440 Hz; fractions of a semitone are allowed. Pitch 81 gives
// 880, and at 69 the exponent is 0, so the result is exactly 440.
double hzOf (double pitch)
{
    return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
}

// Signed distance in cents: 880 against 440 gives 1200. Both frequencies must be above zero for
// the logarithm.
double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** A prepared voice (2x oversampling, the default quality) started on a note. */
class VoicePitch : public testing::Test
{
protected:
    void SetUp() override
    {
        voice->applyParameters (*snapshot);
        voice->prepare (hostRate, {});
    }

    void apply() { voice->applyParameters (*snapshot); }

    // Applies the snapshot right before the note, so edits to the snapshot need no separate
    // apply(). Tests that change the voice itself between the two steps call startNote directly,
    // because the snapshot would be applied once more here. The stamp selects the entry of the
    // per-note tunings.
    void start (int note, uint64_t stamp = 1)
    {
        apply();
        voice->startNote (note, 0.8f, 1, stamp, noGlide, 0.0f, false, nullptr);
    }

    double unitHz (int source, int unit) const
    {
        return voice->sourceUnits (source)[static_cast<size_t> (unit)].frequency;
    }

    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

//==============================================================================
TEST_F (VoicePitch, A4GivesExactly440HzInEveryUnitAtTheRenderRate)
{
    // In shared unison the first entry counts for all sources, so the 12 cents of the other three
    // have no effect and all units stay at 440.
    snapshot->synth.sourceCore.unisonVoices = { 16, 1, 1, 1 };
    snapshot->synth.sourceCore.detuneCents = { 0.0f, 12.0f, 12.0f, 12.0f };
    start (69);

    // The host's 48000 Hz times the 2x oversampling. A phase increment is in cycles per sample at
    // this rate; dividing by the host rate instead would sound an octave too high.
    ASSERT_EQ (voice->renderRate, 96000.0);
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (int u = 0; u < Voice::unitsPerSource; ++u)
        {
            const auto& unit = voice->sourceUnits (s)[static_cast<size_t> (u)];
            ASSERT_EQ (unit.frequency, 440.0) << "source " << s << " unit " << u;
            ASSERT_EQ (unit.phaseIncrement, 440.0 / 96000.0) << "source " << s << " unit " << u;
        }
}

struct TuningCase
{
    const char* label;
    int note;
    int coarse;
    float fineCents;
    float bendSemitones;
    // In semitones: note + coarse + fineCents / 100 + bend. The last case gives 48 + 7 - 0.25 -
    // 1.5 = 53.25.
    double expectedPitch;
};

class VoicePitchTuning : public VoicePitch, public testing::WithParamInterface<TuningCase>
{
};

TEST_P (VoicePitchTuning, TheUnitsSoundThePlayedPitchPlusTheTunings)
{
    const auto& c = GetParam();
    snapshot->synth.sourceCore.coarseSemitones = { c.coarse, c.coarse, c.coarse, c.coarse };
    snapshot->synth.sourceCore.fineCents = { c.fineCents, c.fineCents, c.fineCents, c.fineCents };
    start (c.note);
    // The bend belongs to the note state and not to the snapshot, so it is set once the note runs
    // and reaches the units through updatePitch.
    voice->noteState.pitchBendSemitones = c.bendSemitones;
    voice->updatePitch();

    for (int s = 0; s < Voice::sourceCount; ++s)
        EXPECT_NEAR (unitHz (s, 0), hzOf (c.expectedPitch), hzTolerance * hzOf (c.expectedPitch)) << "source " << s;
}

// Tests are named by index because the labels contain spaces, which GoogleTest does not accept in
// names.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VoicePitchTuning,
                          testing::Values (TuningCase{ "A4", 69, 0, 0.0f, 0.0f, 69.0 },
                                           TuningCase{ "coarse octave", 69, 12, 0.0f, 0.0f, 81.0 },
                                           TuningCase{ "coarse down", 69, -24, 0.0f, 0.0f, 45.0 },
                                           TuningCase{ "fine 50 cents", 69, 0, 50.0f, 0.0f, 69.5 },
                                           TuningCase{ "bend", 60, 0, 0.0f, 2.0f, 62.0 },
                                           TuningCase{ "all at once", 48, 7, -25.0f, -1.5f, 53.25 }),
                          [] (const auto& info) { return std::to_string (info.index); });

TEST_F (VoicePitch, CoarseTuneActsPerSource)
{
    snapshot->synth.sourceCore.coarseSemitones = { 0, 12, -12, 7 };
    start (69);

    EXPECT_NEAR (unitHz (0, 0), 440.0, hzTolerance);
    EXPECT_NEAR (unitHz (1, 0), 880.0, hzTolerance);
    EXPECT_NEAR (unitHz (2, 0), 220.0, hzTolerance);
    EXPECT_NEAR (unitHz (3, 0), hzOf (76.0), hzTolerance);
}

// A single unit sits at the centre of the spread, so neither the 50 cents nor the curve may move
// it, not even by a rounding error.
TEST_F (VoicePitch, OneUnisonVoiceIsNeverDetuned)
{
    snapshot->synth.sourceCore.unisonVoices[0] = 1;
    snapshot->synth.sourceCore.detuneCents[0] = 50.0f;
    snapshot->synth.voiceExtras.unisonCurve = 0.7f;
    start (69);
    EXPECT_EQ (unitHz (0, 0), 440.0);
}

// Only source 0's unison settings are written, yet the units of each source must follow them: that
// is what sharing means here.
TEST_F (VoicePitch, SharedUnisonDetunesSymmetricallyByTheCurve)
{
    struct Case
    {
        int count;
        float detune;
        float curve;
        // Units sit at even steps from -1 to 1, scaled by the detune. At curve 0 the steps stay
        // linear; at curve 1 they match a cube, so with five units the position 0.5 gives 20 *
        // 0.125 = 2.5 cents.
        std::vector<double> cents;
    };
    for (const auto& c : { Case{ 3, 10.0f, 0.0f, { -10.0, 0.0, 10.0 } },
                           Case{ 5, 20.0f, 1.0f, { -20.0, -2.5, 0.0, 2.5, 20.0 } },
                           Case{ 2, 80.0f, 0.0f, { -50.0, 50.0 } } }) // detune capped at 50 cents
    {
        snapshot->synth.sourceCore.unisonVoices[0] = c.count;
        snapshot->synth.sourceCore.detuneCents[0] = c.detune;
        snapshot->synth.voiceExtras.unisonCurve = c.curve;
        // Random detune adds to the spread and would hide the exact cents expected here.
        snapshot->synth.voiceExtras.unisonRandomDetune = 0.0f;
        start (69);

        for (int u = 0; u < c.count; ++u)
            for (int s = 0; s < Voice::sourceCount; ++s)
                EXPECT_NEAR (centsBetween (unitHz (s, u), 440.0), c.cents[static_cast<size_t> (u)], 1.0e-9)
                    << c.count << " units, unit " << u << ", source " << s;
    }
}

// With the regular detune at zero, the random part stands alone: 30 cents times the unit's entry
// in table 0. The table is read after the start, so it holds the values the note used.
TEST_F (VoicePitch, RandomDetuneUsesTheFirstUnisonRandomTable)
{
    snapshot->synth.sourceCore.unisonVoices[0] = 4;
    snapshot->synth.sourceCore.detuneCents[0] = 0.0f;
    snapshot->synth.voiceExtras.unisonRandomDetune = 30.0f;
    start (69);

    for (int u = 0; u < 4; ++u)
        EXPECT_NEAR (
            centsBetween (unitHz (0, u), 440.0), 30.0 * voice->unisonRandoms[0][static_cast<size_t> (u)], 1.0e-9)
            << "unit " << u;
}

TEST_F (VoicePitch, OctaveStackRaisesTheEvenUnitsOfItsSourcesOnly)
{
    snapshot->synth.sourceCore.unisonVoices[0] = 4;
    snapshot->synth.sourceCore.detuneCents[0] = 0.0f;
    // Bit 0 stands for source 0. Its units 0 and 2, counted from zero, go up an octave, while the
    // other sources keep 440.
    snapshot->synth.pitchReference.octaveStackMask = 0b0001;
    start (69);

    const std::array<double, 4> expected{ 880.0, 440.0, 880.0, 440.0 };
    for (int u = 0; u < 4; ++u)
    {
        EXPECT_NEAR (unitHz (0, u), expected[static_cast<size_t> (u)], hzTolerance) << "unit " << u;
        EXPECT_NEAR (unitHz (1, u), 440.0, hzTolerance) << "source B is not stacked, unit " << u;
    }
}

// Each set repeats its intervals an octave higher until eight units are filled: set 3 is 0, 5, 7,
// then 12, 17, 19, then 24, 29. On note 45 its unit 4 therefore sounds pitch 62.
TEST_F (VoicePitch, StackIntervalsOfOwnUnisonLayEverySetAboveTheBase)
{
    struct Case
    {
        int set;
        std::array<int, 8> intervals;
    };
    for (const auto& c : { Case{ 1, { 0, 12, 24, 36, 48, 60, 72, 84 } },
                           Case{ 2, { 0, 7, 12, 19, 24, 31, 36, 43 } },
                           Case{ 3, { 0, 5, 7, 12, 17, 19, 24, 29 } },
                           Case{ 4, { 0, 3, 7, 12, 15, 19, 24, 27 } } })
    {
        auto& synth = snapshot->synth;
        synth.audioGraph.independentUnison = true;
        synth.sourceCore.unisonVoices[0] = 8;
        synth.sources[0].waveCircuit = true;
        synth.sources[0].waveCircuitValues[39] = static_cast<float> (c.set); // P40
        synth.sources[0].waveCircuitValues[37] = 0.0f;                       // no stack detune
        start (45);

        for (int u = 0; u < 8; ++u)
            EXPECT_NEAR (unitHz (0, u), hzOf (45.0 + c.intervals[static_cast<size_t> (u)]), 1.0e-6)
                << "set " << c.set << " unit " << u;
    }
}

TEST_F (VoicePitch, ALumenChordVoicingStacksItsNotesAndAChordStackLeavesThemUndetuned)
{
    auto& synth = snapshot->synth;
    synth.audioGraph.independentUnison = true;
    synth.sourceCore.unisonVoices[0] = 8;
    synth.voiceExtras.synthesisCore[0] = 2;        // Lumen
    synth.sources[0].lumenValues[0] = 3.0f;        // chord 2: 0, 3, 7
    synth.sources[0].waveCircuitValues[37] = 0.5f; // stack detune
    const std::array<int, 8> chord{ 0, 3, 7, 12, 15, 19, 24, 27 };

    for (bool chordStack : { true, false })
    {
        apply();
        // Written to the voice after apply(), and followed by startNote instead of start(), so
        // that no further apply comes between the flag and the note.
        voice->sourceSettings.spectrumChordStack[0] = chordStack;
        voice->startNote (57, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

        for (int u = 0; u < 8; ++u)
        {
            const double cents = centsBetween (unitHz (0, u), hzOf (57.0 + chord[static_cast<size_t> (u)]));
            // With the flag set, the stack detune of 0.5 must have no effect. Without it, each
            // unit has to lie more than one cent off its chord note; direction and exact amount
            // are left open.
            if (chordStack)
                EXPECT_NEAR (cents, 0.0, 1.0e-6) << "unit " << u;
            else
                EXPECT_GT (std::abs (cents), 1.0) << "the stack detune spreads unit " << u;
        }
    }
}

TEST_F (VoicePitch, OwnUnisonSpreadsBySourceDetuneInCents)
{
    auto& synth = snapshot->synth;
    synth.audioGraph.independentUnison = true;
    // With independent unison, source 1 takes its own count and detune, so three units lie at -30,
    // 0 and 30 cents although source 0 has one unit and no detune.
    synth.sourceCore.unisonVoices = { 1, 3, 1, 1 };
    synth.sourceCore.detuneCents = { 0.0f, 30.0f, 0.0f, 0.0f };
    start (69);

    const std::array<double, 3> expected{ -30.0, 0.0, 30.0 };
    for (int u = 0; u < 3; ++u)
        EXPECT_NEAR (centsBetween (unitHz (1, u), 440.0), expected[static_cast<size_t> (u)], 1.0e-9) << "unit " << u;
    EXPECT_EQ (voice->unisonUnitFrequency (1, 1), 440.0);
}

TEST_F (VoicePitch, AFixedNoteReplacesThePlayedPitchOfItsSource)
{
    // An entry of -1 leaves its source on the played pitch; source 1 sounds note 60 whatever key
    // is pressed.
    snapshot->synth.pitchReference.fixedPitchNote = { -1, 60, -1, -1 };
    start (69);
    EXPECT_EQ (unitHz (0, 0), 440.0);
    EXPECT_NEAR (unitHz (1, 0), hzOf (60.0), hzTolerance);
}

TEST_F (VoicePitch, PerNoteTuningFollowsTheNoteCycleIndex)
{
    // In cents, picked by (stamp - 1) modulo 8. Stamp 3 reads entry 2 and sounds 70, stamp 8 reads
    // entry 7 and sounds 68.5, and stamp 11 wraps round to entry 2 again.
    snapshot->synth.contours.tunings = { 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, -50.0f };
    struct Case
    {
        uint64_t stamp;
        double pitch;
    };
    for (const auto& c : { Case{ 1, 69.0 }, Case{ 3, 70.0 }, Case{ 8, 68.5 }, Case{ 11, 70.0 } })
    {
        start (69, c.stamp);
        EXPECT_NEAR (unitHz (0, 0), hzOf (c.pitch), hzTolerance) << "stamp " << c.stamp;
        // The sub oscillator follows the per-note tuning too, one octave below.
        EXPECT_NEAR (voice->subUnit.frequency, hzOf (c.pitch - 12.0), hzTolerance) << "stamp " << c.stamp;
    }
}

TEST_F (VoicePitch, PitchModulationCanBeQuantisedToTheSourceScale)
{
    snapshot->synth.contours.pitchQuantize = { true, false, false, false };
    // Bit n allows pitch class n, counted from C, so bits 0, 4 and 7 are set for source 0. The
    // modulated pitch 62.6 is 2.6 from C and 1.4 from E, and moves to E at 64.
    snapshot->synth.contours.pitchScaleMask = { 0b000010010001, 4095, 4095, 4095 }; // C, E, G
    start (60);

    voice->control.liveOffsets[velmor::SourceOffsetEntries::pitch[0]] = 2.6f; // OSC1 Pitch
    voice->control.liveOffsets[velmor::SourceOffsetEntries::pitch[1]] = 2.6f; // OSC2 Pitch
    voice->updatePitch();
    EXPECT_NEAR (unitHz (0, 0), hzOf (64.0), hzTolerance) << "moved to E";
    // Quantising is off for this source, so 62.6 stays. The wider tolerance takes up the rounding
    // of 2.6f, which a float cannot hold exactly.
    EXPECT_NEAR (unitHz (1, 0), hzOf (62.6), 1.0e-4);
}

TEST_F (VoicePitch, GlobalModulationMovesTheSourcesAndMasterTuningTheSubOscillator)
{
    snapshot->synth.subNoise.subOctave = -1;
    start (69);
    EXPECT_NEAR (voice->subUnit.frequency, 220.0, hzTolerance);

    // Offsets are in semitones, so 12 doubles the four sources. The sub oscillator must not follow
    // this one.
    voice->control.liveOffsets[30] = 12.0f; // All OSC Pitch
    voice->updatePitch();
    for (int s = 0; s < Voice::sourceCount; ++s)
        EXPECT_NEAR (unitHz (s, 0), 880.0, hzTolerance) << "source " << s;
    EXPECT_NEAR (voice->subUnit.frequency, 220.0, hzTolerance);

    voice->control.liveOffsets[100] = 12.0f; // master tuning
    // Cleared by hand so that the next updatePitch recomputes whether or not its input check would
    // notice this offset.
    voice->pitchCacheReady = false;
    voice->updatePitch();
    EXPECT_NEAR (voice->subUnit.frequency, 440.0, hzTolerance);
}

// Here startNote is called directly because start() passes noGlide. The note is 72, but the units
// begin at the given 60 and then follow glidePitch, not the target note.
TEST_F (VoicePitch, TheCurrentGlidePitchReachesTheUnits)
{
    voice->startNote (72, 0.8f, 1, 1, 60.0, 0.5f, false, nullptr);
    EXPECT_NEAR (unitHz (0, 0), hzOf (60.0), hzTolerance) << "the glide starts at its source";

    voice->glidePitch[0] = 66.0;
    voice->updatePitch();
    EXPECT_NEAR (unitHz (0, 0), hzOf (66.0), hzTolerance);
}

TEST_F (VoicePitch, UnchangedInputsSkipTheComputation)
{
    start (69);
    auto& unit = voice->sourceUnits (2)[0];
    // A frequency the pitch computation would not produce here: if it is still there after
    // updatePitch, the units were not written.
    unit.setFrequency (123.0);

    voice->updatePitch();
    EXPECT_EQ (unit.frequency, 123.0) << "the cache holds";

    voice->noteState.pitchBendSemitones = 0.5f;
    voice->updatePitch();
    EXPECT_NEAR (unit.frequency, hzOf (69.5), hzTolerance) << "a moved input recomputes";

    unit.setFrequency (123.0);
    // New randoms must force a recomputation even though the bend and the other pitch inputs stand
    // still; otherwise the units would keep the old random detune.
    voice->drawUnisonRandoms();
    voice->updatePitch();
    EXPECT_NEAR (unit.frequency, hzOf (69.5), hzTolerance) << "new unison randoms invalidate the cache";
}

// There is one reference per source, not per unit. A new voice already holds 440 for each, so it
// is source 1, an octave up at 880, that shows the values are updated.
TEST_F (VoicePitch, CloudReferenceFrequenciesFollowTheBasePitchWhileACloudPlays)
{
    snapshot->synth.sourceCore.coarseSemitones = { 0, 12, 0, 0 };
    snapshot->synth.sourceCore.unisonVoices[0] = 3;
    snapshot->synth.voiceExtras.nebula.amount = 0.5f;
    start (69);
    EXPECT_NEAR (voice->sourceReferenceHz[0], 440.0, hzTolerance);
    EXPECT_NEAR (voice->sourceReferenceHz[1], 880.0, hzTolerance);
}

//==============================================================================
TEST_F (VoicePitch, SharedUnisonStartPhasesSpreadPerSource)
{
    auto& core = snapshot->synth.sourceCore;
    core.unisonVoices[0] = 3;
    core.unisonPhaseSpread[0] = 1.0f;
    core.randomPhase[0] = 0.0f;
    core.phase = { 0.25f, 0.25f, 0.25f, 0.25f };
    start (60);

    // Here p is -0.5, 0 and 0.5 for the three units, and results wrap into one turn. For D, unit 0
    // gives 0.25 - 0.375 = -0.125, which becomes 0.875.
    const std::array<std::array<double, 3>, 4> expected{ {
        { 0.75, 0.25, 0.75 },   // A: start + p
        { 0.5, 0.25, 0.0 },     // B: start - p / 2
        { 0.125, 0.25, 0.375 }, // C: start + p / 4
        { 0.875, 0.25, 0.625 }, // D: start + 3p / 4
    } };
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (int u = 0; u < 3; ++u)
            EXPECT_NEAR (voice->sourceUnits (s)[static_cast<size_t> (u)].phase,
                         expected[static_cast<size_t> (s)][static_cast<size_t> (u)],
                         1.0e-6)
                << "source " << s << " unit " << u;
}

TEST_F (VoicePitch, RandomPhaseFollowsNoteRandomZero)
{
    auto& core = snapshot->synth.sourceCore;
    core.randomPhase[0] = 1.0f;
    core.phase = { 0.5f, 0.5f, 0.5f, 0.5f };
    start (60);

    const double r = voice->noteState.randomValues[0];
    // Brings negative sums back into the range from 0 to 1 as well: with r = 0.75, source 1 gives
    // 0.5 - 0.75 = -0.25, which becomes 0.75.
    const auto wrap = [] (double x) { return x - std::floor (x); };
    EXPECT_NEAR (voice->sourceUnits (0)[0].phase, wrap (0.5 + r), 1.0e-6);
    EXPECT_NEAR (voice->sourceUnits (1)[0].phase, wrap (0.5 - r), 1.0e-6);
    EXPECT_NEAR (voice->sourceUnits (2)[0].phase, wrap (0.5 + 0.35 * r), 1.0e-6);
    EXPECT_NEAR (voice->sourceUnits (3)[0].phase, wrap (0.5 - 0.35 * r), 1.0e-6);
}

TEST_F (VoicePitch, OwnUnisonPhasesComeFromThePhaseStreamWhenItIsOn)
{
    auto& synth = snapshot->synth;
    synth.audioGraph.independentUnison = true;
    synth.sourceCore.unisonVoices = { 1, 4, 1, 1 };
    synth.sourceCore.randomPhase = { 0.0f, 0.5f, 0.0f, 0.0f };
    synth.sourceCore.phase = { 0.0f, 0.1f, 0.0f, 0.0f };
    synth.randomStreams.oscPhaseStream = { true, false, false };
    apply();
    // Fixed values replace the table's contents, written after apply() and before the note reads
    // them, so that the phases can be predicted.
    voice->startPhaseTable[1] = { 0.2f, 0.4f, 0.6f, 0.8f };
    voice->startNote (60, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

    // Start phase plus random amount times table entry: unit 0 gives 0.1 + 0.5 * 0.2 = 0.2, unit 3
    // gives 0.1 + 0.5 * 0.8 = 0.5.
    const std::array<double, 4> expected{ 0.2, 0.3, 0.4, 0.5 };
    for (size_t u = 0; u < 4; ++u)
        EXPECT_NEAR (voice->sourceUnits (1)[u].phase, expected[u], 1.0e-6) << "unit " << u;
}

// Puts a non-zero mark in each piece of state first, so that a table the restart leaves out shows
// up as a leftover value from the previous note.
TEST_F (VoicePitch, RestartClearsTheWorkTablesAndRestartsTheSubOscillator)
{
    start (60);
    voice->unitTables[1][3] = 0.5f;
    voice->renderScratch[2] = 0.5f;
    voice->subUnit.phase = 0.7;
    voice->frameRecords[0].halves[1].first = 9;
    voice->sourceRender.linearFmPhases[2][5][1] = 0.25;
    voice->sourceRender.previousOutputs[1][4] = 0.5f;

    voice->restartOscillators();
    EXPECT_EQ (voice->sourceRender.linearFmPhases[2][5][1], 0.0);
    EXPECT_EQ (voice->sourceRender.previousOutputs[1][4], 0.0f);
    EXPECT_EQ (voice->unitTables[1][3], 0.0f);
    EXPECT_EQ (voice->renderScratch[2], 0.0f);
    EXPECT_EQ (voice->subUnit.phase, 0.0);
    // This index goes back to 1 and not to 0, so filling the records with zeros would not be a
    // correct restart.
    EXPECT_EQ (voice->frameRecords[0].halves[1].first, 1);
}

} // namespace
