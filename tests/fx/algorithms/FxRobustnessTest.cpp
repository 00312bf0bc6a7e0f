/*
 * Checks the slot engine's sound models for bounded output, freedom from allocation, a real effect
 * on the signal, tails that end in exact zeros and clean switches between models. The table of
 * harness models drives it: a row gives a type and two optional functions, and the settings are
 * built as catalogue defaults, then select, then stress. Parameterised tests expand the rows into
 * modes and quality settings, while the tail and storage tests look rows up by name. The adjust
 * functions write either plain values or, for the engine-set types, positions converted through
 * the descriptor of the current mode, so the mode has to be set before they run.
 */
#include "FxEngineTestSupport.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

// Used as a sample count, so kRate / 2 is half a second, or 24000 samples. It has to agree with
// the default rate of 48000.0 in makeFxEngine and the signal helpers, because the tests do not
// pass it to them; changing it alone would alter the durations but not the engine's rate.
constexpr int kRate = 48000;

/** One model the slot engine plays: its type, the settings that select it
    (a circuit switch, a variant), the values that make it work hardest for
    the bound, and whether its modes matter (a circuit block replaces the
    modes). A new model joins every harness test below with one row. */
struct HarnessModel
{
    using Adjust = void (*) (FxEngineSettings&);
    // Serves as the lookup key for modelNamed and as the start of the test names, so it has to be
    // unique and made of characters googletest accepts in a name.
    const char* name;
    // Several rows may share a type. FxEveryType takes the first row of a type, so the order of
    // the rows decides which model stands for it there.
    int type;
    // Runs before stress and also in the tail tests; null leaves the catalogue defaults as they
    // are.
    Adjust select;
    // Left out when settingsOf is called with stressed false, as the tail tests do. It must not
    // undo what select chose, since it writes last.
    Adjust stress;
    // False limits modeCases to mode 0 instead of the type's whole modeCount.
    bool everyMode;
    /** For models that add sound of their own (noise, clicks): true for the
        modes whose output on silence is not silence. */
    bool (*soundsOnSilence) (int mode) = nullptr;
};

// Turns on the switch alone; the DiffusionTank row's stress then fills tankValues, the separate
// value set used for this circuit.
void tankCircuit (FxEngineSettings& s)
{
    s.reverbCircuit = true;
}
// Needs both flags: the width switch is added on top of the tank circuit.
void tankMidSide (FxEngineSettings& s)
{
    s.reverbCircuit = s.reverbWidth = true;
}
// The CurveDynamics row follows this with a stress that fills the whole multibandCurve with 48.
void curveDynamics (FxEngineSettings& s)
{
    s.multibandTransfer = true;
}
// The silent-start flag is set together with the transfer switch, so this row differs from
// CurveDynamics in that flag and in its stress.
void curveSilentStart (FxEngineSettings& s)
{
    s.multibandTransfer = s.multibandSilentStart = true;
}
void bandsCircuit (FxEngineSettings& s)
{
    s.dynamicsCircuit = true;
}
// The bandCrossover flag is shared with another model: spectrumEffectsSwitches sets it for type 35
// as well.
void bandsParallel (FxEngineSettings& s)
{
    s.dynamicsCircuit = s.bandCrossover = true;
}
void peakCircuit (FxEngineSettings& s)
{
    s.compressorCircuit = true;
}
// Shared by all the type 19 rows, whose select functions choose a circuit or fold variant and
// leave this field alone. 48 dB is an amplitude ratio of about 251.
void strongestDrive (FxEngineSettings& s)
{
    s.characteristicDriveDb = 48.0f;
}
/** Pitch / Harmony's strongest feedback, cross feed and reverb, and the widest shift. */
void strongestPitchFeedback (FxEngineSettings& s)
{
    s.mainValues[0] = 24.0f;    // SHIFT / STEPS
    s.mainValues[1] = 4.0f;     // VOICES
    s.mainValues[6] = 85.0f;    // FEEDBACK
    s.detailValues[3] = 85.0f;  // FEEDBACK B
    s.detailValues[5] = 60.0f;  // CROSS FEED
    s.detailValues[8] = 20.0f;  // REVERB DECAY
    s.detailValues[15] = 25.0f; // MOTION DEPTH
}
void heldBlurredTilt (FxEngineSettings& s)
{
    s.mainValues[0] = 1.0f;  // HOLD
    s.mainValues[1] = 60.0f; // BLUR
    s.mainValues[2] = 12.0f; // TILT: the loudest top
}
// A switch without values; everyBandBoosted supplies the gain for this row.
void contourEq (FxEngineSettings& s)
{
    s.contourEq = true;
}
// Stress for both the ParametricEq and the ContourEq row, which is why it writes the main values
// and the contour's own values.
void everyBandBoosted (FxEngineSettings& s)
{
    // Three values belong to a band and the gain is the second, so bands 0 to 3 write indices 1,
    // 4, 7 and 10.
    for (int band = 0; band < 4; ++band)
        s.mainValues[static_cast<std::size_t> (3 * band + 1)] = 18.0f;
    s.contourEqValues[1] = 18.0f;
}
/** The vocoder's slot values are positions: its descriptor's defaults, MODULATOR at a source. */
void vocoderFrom (FxEngineSettings& s, float source)
{
    // Both lookups use mode 0 whatever s.mode is, so the rows come out the same for each mode the
    // harness runs.
    const auto descriptor = describeEngineSetFx (56, 0);
    const auto positions = computeEngineSetFxDefaults (56, 0);
    // Copies as many positions as there are main values, so the detail values keep what
    // makeFxSettings gave them.
    std::copy_n (positions.begin(), s.mainValues.size(), s.mainValues.begin());
    // Has to follow the copy, which would otherwise put the default back into row 10. The harness
    // passes 0, 1 and 2 as the source, for three separate rows of the table.
    s.mainValues[10] = descriptor.rows[10].convertTo0to1 (source);
}
/** The narrowest bands (output gain 2), all 40 of them, full sibilance. */
void narrowBandsFullSibilance (FxEngineSettings& s)
{
    // The three writes leave row 10 alone, so the modulator source picked by vocoderFrom survives
    // the stress.
    const auto descriptor = describeEngineSetFx (56, 0);
    s.mainValues[0] = descriptor.rows[0].convertTo0to1 (10.0f);
    s.mainValues[5] = descriptor.rows[5].convertTo0to1 (100.0f);
    s.mainValues[6] = descriptor.rows[6].convertTo0to1 (40.0f);
}

/** Sets a row of an engine-set type's current mode in its unit: rows 0..15
    are main positions, 16..31 detail positions. */
void setEngineSetRow (FxEngineSettings& s, int type, int row, float value)
{
    // The conversion depends on s.mode, because the same row number can be a different control
    // with a different range in another mode. Set the mode first. As an example of the split, row
    // 15 goes to mainValues[15] and row 20 to detailValues[4].
    const float position = describeEngineSetFx (type, s.mode).rows[static_cast<std::size_t> (row)].convertTo0to1 (value);
    if (row < FxEngineSettings::mainControlCount)
        s.mainValues[static_cast<std::size_t> (row)] = position;
    else
        s.detailValues[static_cast<std::size_t> (row - FxEngineSettings::mainControlCount)] = position;
}
/** The descriptor's default positions of the type's mode. */
template <int Type>
void engineSetDefaults (FxEngineSettings& s)
{
    // Used as a select function: it rewrites all the rows of the mode, so anything that sets
    // single rows has to come after it. Switches outside the rows, such as driveStages or
    // widthScale, are not touched.
    const auto descriptor = describeEngineSetFx (Type, s.mode);
    for (int row = 0; row < descriptor.count; ++row)
        setEngineSetRow (s, Type, row, descriptor.rows[static_cast<std::size_t> (row)].defaultValue);
}
/** Vector Stereo's widest spread, or the output stage's widest, loudest side with both filters. */
void widestStereo (FxEngineSettings& s)
{
    // The two halves are separate because row 0 is SIZE in mode 0 and LEVEL in the other mode;
    // writing one mode's values in the other would be converted through the wrong range.
    if (s.mode == 0)
    {
        setEngineSetRow (s, 36, 0, 100.0f); // SIZE
        setEngineSetRow (s, 36, 1, 100.0f); // AMOUNT
        setEngineSetRow (s, 36, 2, 4.0f);   // MOTION
        return;
    }
    setEngineSetRow (s, 36, 0, 24.0f);  // LEVEL
    setEngineSetRow (s, 36, 1, 200.0f); // WIDTH
    setEngineSetRow (s, 36, 2, 1.0f);   // MONO BASS
    setEngineSetRow (s, 36, 3, 2000.0f); // CROSSOVER
    setEngineSetRow (s, 36, 5, 1.0f);   // CUT ENABLE
    // A plain field rather than a row, so it needs no conversion; it is set in the output stage
    // branch alone.
    s.widthScale = 4.0f;
}
/** Spectrum Motion's deepest, fastest sweep at full feedback. */
void strongestMotionSet (FxEngineSettings& s)
{
    // Rows are given in the control's unit and converted on the way in. The tail test for mode 1
    // also uses this function, so its 90 % feedback has to die out within that test's wait.
    setEngineSetRow (s, 37, 0, 0.6f);  // DELAY: the sweep reaches the shortest delay
    setEngineSetRow (s, 37, 1, 10.0f); // DEPTH
    setEngineSetRow (s, 37, 2, 5.0f);  // RATE
    setEngineSetRow (s, 37, 3, 90.0f); // FEEDBACK
    setEngineSetRow (s, 37, 5, 1.0f);  // triangle
}
void strongestVectorPhase (FxEngineSettings& s)
{
    // Also the tail setting for VectorPhase mode 1, so a stronger value here affects both the
    // bound test and the decay test.
    setEngineSetRow (s, 39, 0, 20000.0f); // FREQUENCY
    setEngineSetRow (s, 39, 2, 100.0f);   // FEEDBACK
}
/** Vector Dynamics lifting every band by its most and compressing hard above. */
void strongestLinkedBands (FxEngineSettings& s)
{
    // Each band has five rows, so the bands start at rows 0, 5 and 10: band 1 writes rows 5, 7, 8
    // and 9. The second row of a band, offset 1, keeps its default.
    for (int b = 0; b < 3; ++b)
    {
        setEngineSetRow (s, 40, 5 * b, 40.0f);     // BELOW
        setEngineSetRow (s, 40, 5 * b + 2, 100.0f); // UP
        setEngineSetRow (s, 40, 5 * b + 3, 1000.0f); // RATIO
        setEngineSetRow (s, 40, 5 * b + 4, 48.0f); // GAIN
    }
    // Rows 28, 30 and 17 lie past the main values and land in detailValues[12], [14] and [1].
    setEngineSetRow (s, 40, 28, 48.0f); // INPUT
    setEngineSetRow (s, 40, 30, 60.0f); // MAX BOOST
    setEngineSetRow (s, 40, 17, 100.0f); // HIGH CROSSOVER under the low one
}
void everyBandExpands (FxEngineSettings& s)
{
    // The select function has to supply the default positions itself, as plain engineSetDefaults
    // does for the other VectorDynamics row. belowExpansion is not a row, so strongestLinkedBands
    // leaves it in force.
    engineSetDefaults<40> (s);
    s.belowExpansion = 7;
}
/** Vector Effects at its hardest in each sub-model: full drive, the longest
    feedback, the sharpest resonance and the loudest gains. */
void strongestVectorEffects (FxEngineSettings& s)
{
    // Pulled out as a constant because each call below looks up this type's descriptor for s.mode.
    constexpr int type = 34;
    // Row numbers are reused between the sub-models: row 1 is LOW GAIN in mode 2, RESONANCE in
    // mode 3 and STAGES in mode 4. A value is therefore meaningful only inside its own case.
    switch (s.mode)
    {
        case 0:
            setEngineSetRow (s, type, 0, 100.0f); // DRIVE
            setEngineSetRow (s, type, 2, 2.0f);   // FILTER POSITION after
            setEngineSetRow (s, type, 4, 10.0f);  // FILTER Q
            // Not a descriptor row, so engineSetDefaults neither sets nor clears it.
            s.driveStages = 8;
            break;
        case 1:
            setEngineSetRow (s, type, 0, 1.0f);  // LEFT
            setEngineSetRow (s, type, 2, 94.0f); // FEEDBACK
            setEngineSetRow (s, type, 4, 0.05f); // Q
            setEngineSetRow (s, type, 5, 1.0f);  // PING PONG
            break;
        case 2:
            setEngineSetRow (s, type, 1, 24.0f); // LOW GAIN
            setEngineSetRow (s, type, 2, 10.0f); // LOW Q
            setEngineSetRow (s, type, 4, 24.0f); // HIGH GAIN
            setEngineSetRow (s, type, 6, 1.0f);  // LOW TYPE peak
            setEngineSetRow (s, type, 7, 1.0f);  // HIGH TYPE peak
            break;
        case 3:
            setEngineSetRow (s, type, 1, 100.0f); // RESONANCE
            setEngineSetRow (s, type, 2, 36.0f);  // DRIVE
            setEngineSetRow (s, type, 4, 1.0f);   // SLOPE 24
            setEngineSetRow (s, type, 7, 30.0f);  // OUTPUT
            break;
        case 4: setEngineSetRow (s, type, 1, 128.0f); break; // STAGES
        case 5:
            setEngineSetRow (s, type, 0, 24.0f);  // LEVEL
            setEngineSetRow (s, type, 1, 200.0f); // WIDTH
            break;
        default:
            // Covers the remaining mode. Rows 0 to 15 go to the main values and rows 16 to 23 to
            // detailValues[0] to [7].
            for (int row = 0; row < 24; ++row)
                setEngineSetRow (s, type, row, 48.0f); // every curve point at +48 dB
            break;
    }
}
void saturationCircuit (FxEngineSettings& s, float circuit, float savedCurve, float position)
{
    // Defaults come first because they rewrite all rows, including the three set next. The table
    // rows that call this have everyMode false, so the mode is 0, the one in which rows 1, 2 and 6
    // have the meanings used here.
    engineSetDefaults<34> (s);
    setEngineSetRow (s, 34, 1, circuit);
    setEngineSetRow (s, 34, 6, savedCurve);
    setEngineSetRow (s, 34, 2, position);
}
// Changes the drive and nothing else. strongestVectorEffects would not do here, because in mode 0
// it also sets row 2 and would replace the position that saturationCircuit was asked for.
void fullSaturationDrive (FxEngineSettings& s)
{
    setEngineSetRow (s, 34, 0, 100.0f); // DRIVE
}
/** Vector Tone at full resonance and drive, a low cutoff (the longest combs). */
void strongestVectorTone (FxEngineSettings& s)
{
    // Row 0 is VOWEL in mode 13 and a cutoff in the modes below it, so the same row needs two
    // values.
    setEngineSetRow (s, 47, 0, s.mode == 13 ? 100.0f : 60.0f); // CUTOFF, or VOWEL
    setEngineSetRow (s, 47, 1, 100.0f);                        // RESONANCE
    setEngineSetRow (s, 47, 2, 100.0f);                        // DRIVE
    // Row 3 is written just for modes 12 and 13, where it adds to the strength of the loop or the
    // structure; lower modes keep their default.
    if (s.mode >= 12)
        setEngineSetRow (s, 47, 3, 100.0f); // LOOP COLOUR, or STRUCTURE
}
void strongestEnsemble (FxEngineSettings& s)
{
    // Only the first element names its type: the list deduces std::pair<int, float> from it and
    // the bare braces convert to that. Dropping the name would stop the loop from compiling.
    for (const auto& [row, value] : { std::pair{ 0, 8.0f }, { 1, 100.0f }, { 2, 100.0f }, { 3, 100.0f }, { 4, 100.0f }, { 5, 100.0f } })
        setEngineSetRow (s, 53, row, value);
}
void referenceEnsemble (FxEngineSettings& s)
{
    // Defaults first, then the two switches. strongestEnsemble writes rows 0 to 5 and so leaves
    // both switches on when it runs after this.
    engineSetDefaults<53> (s);
    // Stored directly as 1.0f, without going through setEngineSetRow and its conversion.
    s.detailValues[15] = 1.0f; // REFERENCE DIMENSION
    s.detailValues[0] = 1.0f;  // STORED INITIAL PHASES
}
/** Spectrum Pitch Echo two octaves up from its shortest time, with near-full feedback and jitter. */
void strongestPitchEcho (FxEngineSettings& s)
{
    // All five rows are converted from their units, so the 24 is a shift in semitones and not a
    // position.
    setEngineSetRow (s, 44, 0, 16.0f);   // TIME
    setEngineSetRow (s, 44, 1, 24.0f);   // PITCH
    setEngineSetRow (s, 44, 2, 95.0f);   // FEEDBACK
    setEngineSetRow (s, 44, 3, 40.0f);   // JITTER
    setEngineSetRow (s, 44, 6, 20.0f);   // TIME OFFSET
}
/** Vector Echo's shortest lines at full feedback through the widest, highest band. */
void strongestVectorEcho (FxEngineSettings& s)
{
    // Odd modes read LEFT and RIGHT as tempo divisions and even modes as milliseconds, so the same
    // rows need different numbers. 0.0078125 is 1/128; on the scale where 0.125 gives 62.5 ms at
    // 120 BPM it is about 3.9 ms.
    const bool clock = s.mode % 2 == 1;
    setEngineSetRow (s, 45, 0, clock ? 0.0078125f : 1.0f); // LEFT
    setEngineSetRow (s, 45, 1, clock ? 0.0078125f : 1.0f); // RIGHT
    setEngineSetRow (s, 45, 2, 100.0f);   // FEEDBACK
    setEngineSetRow (s, 45, 3, 22000.0f); // TONE
    setEngineSetRow (s, 45, 5, 0.125f);   // LEFT OFFSET
}
/** Vector Shift at the widest shift with full, shortest, blurred feedback. */
/** Spectrum Shaper at full drive and output through three resonant stages, dark. */
void strongestShaper (FxEngineSettings& s)
{
    // Also the base of postLowShaper, so a change here reaches both SpectrumShaper rows and the
    // tail cases built on them.
    setEngineSetRow (s, 38, 0, 48.0f);    // DRIVE
    setEngineSetRow (s, 38, 2, 3.0f);     // OUTPUT
    setEngineSetRow (s, 38, 3, 1.0f);     // FILTER ENABLE
    setEngineSetRow (s, 38, 4, 20000.0f); // FREQUENCY
    setEngineSetRow (s, 38, 5, 15.0f);    // Q
    setEngineSetRow (s, 38, 6, 3.0f);     // band-pass
    setEngineSetRow (s, 38, 7, 3.0f);     // SLOPE
    setEngineSetRow (s, 38, 9, 1.0f);     // DARK
}
/** The same cascade after the shaper, as a low-pass at its lowest frequency. */
void postLowShaper (FxEngineSettings& s)
{
    // The base settings have to come first, since they write FREQUENCY and the filter type too.
    // Calling them last would bring back 20000 Hz and the band-pass.
    strongestShaper (s);
    setEngineSetRow (s, 38, 4, 20.0f); // FREQUENCY
    setEngineSetRow (s, 38, 6, 0.0f);  // low-pass
    setEngineSetRow (s, 38, 8, 1.0f);  // POST FILTER
}
/** Spectrum Gain Dynamics at its hardest: everything over -60 dB at ratio 100, fastest times, loudest output. */
void strongestGainDynamics (FxEngineSettings& s)
{
    setEngineSetRow (s, 43, 0, -60.0f); // THRESHOLD
    setEngineSetRow (s, 43, 1, 100.0f); // RATIO
    // Rows 2 to 5 are the time controls and take the same very short value.
    for (int row = 2; row <= 5; ++row)
        setEngineSetRow (s, 43, row, 0.01f);
    setEngineSetRow (s, 43, 6, 24.0f); // DETECTOR TRIM
    setEngineSetRow (s, 43, 7, 24.0f); // OUTPUT
}
/** Ratio 1 with the loudest output: only the output gain acts. */
void loudestPlainGain (FxEngineSettings& s)
{
    // The other half of the pair with strongestGainDynamics: there the gain computer works
    // hardest, here it has nothing to do. 24 dB is an amplitude factor of about 15.8.
    setEngineSetRow (s, 43, 1, 1.0f);  // RATIO
    setEngineSetRow (s, 43, 7, 24.0f); // OUTPUT
}
/** Each Spectrum Effects sub-model at its loudest, longest or fastest: rows
    as (row, value) in the mode's units. */
void strongestSpectrumEffects (FxEngineSettings& s)
{
    using Rows = std::vector<std::pair<int, float>>;
    // The index is the mode, so the order of the lists is part of their meaning: the third list,
    // for example, is mode 2, the tank. Lists hold just the rows to change, and the rest stay at
    // what select gave them.
    const Rows rows[] = {
        { { 0, 7.0f }, { 1, 48.0f }, { 2, 0.0f }, { 3, 3.0f } },                                  // the last circuit, hardest
        { { 1, 24.0f }, { 2, 20.0f }, { 4, 24.0f }, { 5, 20.0f }, { 7, 24.0f }, { 13, 24.0f }, { 14, 20.0f } }, // every band up, narrow
        { { 0, 0.0f }, { 1, 92.5f }, { 2, 0.0f }, { 5, 1.9f }, { 7, 2.0f }, { 8, 5.0f } },         // the longest, brightest tank
        { { 2, 101.0f }, { 7, 101.0f }, { 12, 101.0f }, { 4, 24.0f }, { 20, 24.0f }, { 21, 24.0f }, { 18, 0.02f } },
        { { 0, -60.0f }, { 1, 100.0f }, { 2, 0.01f }, { 3, 1.0f }, { 5, 24.0f }, { 6, 1.0f } },
        { { 1, 10.0f }, { 2, 10.0f }, { 3, 0.0f } },                                              // sharpest formants, full dry
        { { 0, 100.0f } },                                                                         // +12 dB
        { { 0, 36.0f }, { 1, 1.0f }, { 2, 24.0f } },                                               // hardest fold
        { { 0, 10.0f }, { 1, 6.0f }, { 2, 180.0f } },                                              // deepest, fastest chorus
    };
    // The clamp keeps the index inside the nine lists. A tenth mode would silently reuse the last
    // list, so adding a mode means adding a list.
    for (const auto& [row, value] : rows[std::clamp (s.mode, 0, 8)])
        setEngineSetRow (s, 35, row, value);
}
/** Spectrum Effects with the band crossover and reverb width switches on. */
void spectrumEffectsSwitches (FxEngineSettings& s)
{
    // Both flags go on together and apply in all modes of the type; strongestSpectrumEffects
    // writes rows alone and leaves them on.
    engineSetDefaults<35> (s);
    s.bandCrossover = s.reverbWidth = true;
}

void strongestVectorShift (FxEngineSettings& s)
{
    setEngineSetRow (s, 46, 0, 100.0f);   // SHIFT
    setEngineSetRow (s, 46, 1, 16000.0f); // RANGE
    setEngineSetRow (s, 46, 4, 100.0f);   // FEEDBACK
    // Mode 1 takes a tempo division here and the other mode milliseconds.
    setEngineSetRow (s, 46, 5, s.mode == 1 ? 0.0078125f : 1.0f); // TIME
    setEngineSetRow (s, 46, 6, 100.0f);   // BALANCE
    setEngineSetRow (s, 46, 7, 100.0f);   // BLUR
}
void halfShiftFeedback (FxEngineSettings& s)
{
    // Settings for the tail test rather than for the bound. At 60 % feedback the gain alone loses
    // 60 dB in about 14 passes, roughly 0.7 s for a 50 ms loop, whereas full feedback would not
    // give the tail a bound to end in.
    setEngineSetRow (s, 46, 0, 40.0f);                       // SHIFT
    setEngineSetRow (s, 46, 4, 60.0f);                       // FEEDBACK
    setEngineSetRow (s, 46, 5, s.mode == 1 ? 0.125f : 50.0f); // TIME: a 62.5 or 50 ms loop
    setEngineSetRow (s, 46, 7, 50.0f);                       // BLUR
}
/** Vector Echo's default 35 % feedback on lines of 100 ms, or 1/8 note (62.5 ms at 120 BPM). */
void shortEchoLines (FxEngineSettings& s)
{
    // The same split as in strongestVectorEcho: odd modes read a tempo division. FEEDBACK is not
    // touched and stays at its default.
    const bool clock = s.mode % 2 == 1;
    setEngineSetRow (s, 45, 0, clock ? 0.125f : 100.0f); // LEFT
    setEngineSetRow (s, 45, 1, clock ? 0.125f : 100.0f); // RIGHT
}

/** Motion / Ring's strongest rotary feedback and drive at full depth. */
void strongestMotion (FxEngineSettings& s)
{
    // Plain values in the controls' own units, since this type does not use descriptor positions.
    // The ContinuousShifter row shares the function.
    s.mainValues[1] = 100.0f; // DEPTH
    s.mainValues[3] = 90.0f;  // FEEDBACK
    s.mainValues[6] = 100.0f; // DRIVE / SHIFT
}
// Replaces the mode handed to makeFxSettings. The ContinuousShifter row has everyMode false, so
// its test names say Mode0 while the engine runs mode 7.
void continuousShifter (FxEngineSettings& s)
{
    s.mode = 7;
    s.continuousShift = true;
}
/** Chorus / Ensemble's strongest feedback, cross feed and drive over the deepest sweep. */
void strongestChorus (FxEngineSettings& s)
{
    s.mainValues[1] = 20.0f;   // DEPTH
    s.mainValues[3] = 80.0f;   // FEEDBACK
    s.detailValues[9] = 50.0f; // CROSS FEED
    s.detailValues[11] = 18.0f; // DRIVE
}
// Sets the voice count in index 0; the stress function that follows writes indices 1, 4 and 5 and
// leaves the eight voices in place.
void stackUnisonAtEightVoices (FxEngineSettings& s)
{
    s.stackUnison = true;
    s.stackUnisonValues[0] = 8.0f;
}
/** Stack Unison's widest detune and a narrow band between its filters. */
void narrowStackUnison (FxEngineSettings& s)
{
    // The filters are set at 400 and 800, one octave apart, which leaves a narrow band between
    // them.
    s.stackUnisonValues[1] = 100.0f;
    s.stackUnisonValues[4] = 400.0f;
    s.stackUnisonValues[5] = 800.0f;
}
/** Phaser Extended's strongest feedback and drive, swept by the envelope too. */
void strongestPhaser (FxEngineSettings& s)
{
    s.mainValues[1] = 100.0f;   // DEPTH
    s.mainValues[3] = 90.0f;    // FEEDBACK
    s.mainValues[6] = 12.0f;    // OUTPUT
    s.detailValues[3] = 18.0f;  // DRIVE
    s.detailValues[4] = 100.0f; // ENVELOPE DEPTH
    s.detailValues[5] = 100.0f; // DEPTH MOTION
}
/** Flanger Extended's strongest negative feedback and drive. */
void strongestFlanger (FxEngineSettings& s)
{
    // All three flanger rows use this stress; their select functions choose the engine and, for
    // one of them, the tempo.
    s.mainValues[3] = -90.0f;  // FEEDBACK
    s.mainValues[1] = 8.0f;    // DEPTH
    s.detailValues[2] = 18.0f; // DRIVE
    s.detailValues[3] = 4.0f;  // SECOND DEPTH
}
void loFiWorn (FxEngineSettings& s)
{
    s.mainValues[0] = 2.0f;     // BITS
    s.mainValues[1] = 1000.0f;  // SAMPLE RATE
    s.mainValues[2] = 100.0f;   // WOW
    s.mainValues[3] = 100.0f;   // NOISE
    s.mainValues[4] = 100.0f;   // CRACKLE
    s.mainValues[5] = 20000.0f; // TONE
    s.mainValues[6] = 100.0f;   // DROPOUT
}
// The matching table row has no stress, because loFiWorn would put NOISE back to 100. CRACKLE is
// left at its default, which is why one mode still sounds on silence.
void loFiNoiseless (FxEngineSettings& s)
{
    s.mainValues[3] = 0.0f;
}
// Ignores the mode: with LoFi's settings silence at the input gives sound in all modes. The
// function exists to fit the soundsOnSilence pointer.
bool everyLoFiMode (int)
{
    return true;
}
// With the noise turned down, mode 3 is the one that still makes sound by itself. The tail cases
// for LoFiNoiseless skip this mode for the same reason, since its output does not settle to zero.
bool vinylOnly (int mode)
{
    return mode == 3;
}
void denseRegrains (FxEngineSettings& s)
{
    s.mainValues[1] = 24.0f;  // PITCH
    s.mainValues[2] = 100.0f; // DENSITY
    s.mainValues[3] = 100.0f; // SPRAY
    s.mainValues[6] = 85.0f;  // FEEDBACK
}
/** SIZE synced to one beat at 20 BPM: 3 s slices, a "Stutter" read reaching 18 s back. */
void threeSecondSlices (FxEngineSettings& s)
{
    // One beat lasts 60 / 20 = 3 s. The select function sets the timing while denseRegrains, the
    // stress, leaves these three fields alone, so both act together.
    s.tempoSync = true;
    s.tempoBpm = 20.0;
    s.divisionIndex = 12;
}
void longestResonance (FxEngineSettings& s)
{
    s.mainValues[1] = 98.0f;   // RESONANCE
    s.mainValues[2] = 20.0f;   // DECAY
    s.mainValues[3] = 24.0f;   // ROOT: the longest lines
    s.mainValues[8] = 85.0f;   // FEEDBACK
    s.mainValues[11] = 100.0f; // DIFFUSION
    // Indices 12 to 15 hold the levels of the four voices.
    for (int i = 12; i < 16; ++i)
        s.mainValues[static_cast<std::size_t> (i)] = 6.0f; // every voice at +6 dB
}
void highestResonance (FxEngineSettings& s)
{
    // Starts from the longest case for its resonance, feedback and levels, then overrides ROOT.
    // The order matters because longestResonance sets ROOT as well.
    longestResonance (s);
    s.mainValues[3] = 96.0f; // ROOT
    s.mainValues[6] = 24.0f; // VOICE 4 at +24 st: the shortest line
}
void sixtyFourTaps (FxEngineSettings& s)
{
    // Also the base of choppedSwell, so a change here alters both TapField rows.
    s.mainValues[1] = 85.0f;    // FEEDBACK
    s.mainValues[2] = 20000.0f; // TONE
    s.mainValues[3] = 100.0f;   // DIFFUSION
    s.mainValues[4] = 90.0f;    // SPREAD
    s.mainValues[6] = 64.0f;    // TAPS
    s.mainValues[8] = -100.0f;  // TAPER: the late taps loudest
}
void choppedSwell (FxEngineSettings& s)
{
    // The three values that follow use indices the base function does not write, so the swell and
    // the chop are added to its feedback and 64 taps.
    sixtyFourTaps (s);
    s.mainValues[10] = 300.0f; // SWELL
    s.mainValues[11] = 100.0f; // CHOP DEPTH
    s.mainValues[12] = 20.0f;  // CHOP RATE
}

/** Every row of the type's mode at its maximum: the strongest resonance,
    drive and gain, the highest cutoff. */
template <int Type>
void rowsAtMaximum (FxEngineSettings& s)
{
    // The descriptor is that of s.mode, so the rows and their maxima follow the mode under test.
    // Switch and choice rows also end up at their last setting.
    const auto descriptor = describeEngineSetFx (Type, s.mode);
    for (int row = 0; row < descriptor.count; ++row)
        setEngineSetRow (s, Type, row, descriptor.rows[static_cast<std::size_t> (row)].maximum);
}
/** The same with the first row (the cutoff, carrier or frequency) near its minimum: the longest rings. */
template <int Type>
void resonantAtTheBottom (FxEngineSettings& s)
{
    // The maxima have to be written first, since they include row 0, which is then lowered.
    rowsAtMaximum<Type> (s);
    const auto descriptor = describeEngineSetFx (Type, s.mode);
    // Twice the minimum, so a row 0 that starts at 20 is set to 40: close to the bottom without
    // sitting on the limit.
    setEngineSetRow (s, Type, 0, 2.0f * descriptor.rows[0].minimum);
}
/** Vector Equalizer with both bands as +24 dB bells at full resonance, low and high. */
void loudestBells (FxEngineSettings& s)
{
    // Rows 0 to 2 are the low bell, rows 3 to 5 the high one, and rows 6 and 7 select the bell
    // shape for the two bands. The kernel tails reuse this and then move the low bell.
    for (const auto& [row, value] : { std::pair{ 0, 20.0f },
                                      { 1, 24.0f },
                                      { 2, 100.0f },
                                      { 3, 20000.0f },
                                      { 4, 24.0f },
                                      { 5, 100.0f },
                                      { 6, 1.0f },
                                      { 7, 1.0f } })
        setEngineSetRow (s, 48, row, value);
}
/** A high RESONANCE (row 1) at the default cutoff: a ring of a few thousand
    samples. (Vector Resonant Phase at 100 % feeds back 0.9995 of a loop
    about 140 samples long and rings for minutes before its states flush.) */
template <int Type, int Percent>
void resonanceAt (FxEngineSettings& s)
{
    // The amount is a template argument so that resonanceAt<42, 90> is an ordinary function that
    // fits the Adjust pointer; a lambda capturing the percentage would not convert to one.
    setEngineSetRow (s, Type, 1, static_cast<float> (Percent));
}

// clang-format off
const HarnessModel kModels[] = {
    { "SpaceReverb", 14, nullptr, nullptr, true },
    { "DiffusionTank", 14, tankCircuit, [] (FxEngineSettings& s) { s.tankValues[1] = 92.5f; s.tankValues[0] = 0.0f; }, false },
    { "DiffusionTankMidSide", 14, tankMidSide, [] (FxEngineSettings& s) { s.tankValues[5] = 0.1f; }, false },
    { "CharacterDelay", 15, nullptr, [] (FxEngineSettings& s) { s.mainValues[1] = 90.0f; }, true },
    { "PitchHarmony", 16, nullptr, strongestPitchFeedback, true },
    { "FuzzDrive", 19, nullptr, strongestDrive, true },
    { "DriveCircuit1", 19, [] (FxEngineSettings& s) { s.driveCircuit = 1; }, strongestDrive, false },
    { "DriveCircuit2", 19, [] (FxEngineSettings& s) { s.driveCircuit = 2; }, strongestDrive, false },
    { "DriveCircuit3", 19, [] (FxEngineSettings& s) { s.driveCircuit = 3; }, strongestDrive, false },
    { "DriveCircuit4", 19, [] (FxEngineSettings& s) { s.driveCircuit = 4; }, strongestDrive, false },
    { "DriveCircuit5", 19, [] (FxEngineSettings& s) { s.driveCircuit = 5; }, strongestDrive, false },
    { "DriveCircuit6", 19, [] (FxEngineSettings& s) { s.driveCircuit = 6; }, strongestDrive, false },
    { "DriveCircuit7", 19, [] (FxEngineSettings& s) { s.driveCircuit = 7; }, strongestDrive, false },
    { "SineFold", 19, [] (FxEngineSettings& s) { s.foldVariant = 1; }, strongestDrive, false },
    { "TriangleFold", 19, [] (FxEngineSettings& s) { s.foldVariant = 2; }, strongestDrive, false },
    { "DynamicsTools", 27, nullptr, [] (FxEngineSettings& s) { s.mainValues[1] = 20.0f; s.mainValues[6] = 24.0f; }, true },
    { "CurveDynamics", 27, curveDynamics, [] (FxEngineSettings& s) { s.multibandCurve.fill (48.0f); }, false },
    { "CurveDynamicsSilentStart", 27, curveSilentStart, [] (FxEngineSettings& s) { s.multibandCurve[3] = -60.0f; }, false },
    { "UpDownBands", 27, bandsCircuit, [] (FxEngineSettings& s) { s.bandValues[2] = 101.0f; s.bandValues[21] = 24.0f; }, false },
    { "UpDownBandsParallel", 27, bandsParallel, [] (FxEngineSettings& s) { s.bandValues[7] = 101.0f; }, false },
    { "CompressorExtended", 28, nullptr, [] (FxEngineSettings& s) { s.mainValues[5] = 24.0f; }, true },
    { "PeakDynamics", 28, peakCircuit, [] (FxEngineSettings& s) { s.peakValues = { -60.0f, 100.0f, 1000.0f, 2000.0f, 0.0f, 24.0f, 1.0f }; }, false },
    { "LookaheadLimiter", 29, nullptr, nullptr, true },
    { "SpectralFormant", 22, nullptr, heldBlurredTilt, true },
    { "ParametricEq", 26, nullptr, everyBandBoosted, true },
    { "ContourEq", 26, contourEq, everyBandBoosted, false },
    { "StereoTools", 17, nullptr, [] (FxEngineSettings& s) { s.mainValues[0] = 200.0f; s.mainValues[6] = 12.0f; }, true },
    { "MotionRing", 18, nullptr, strongestMotion, true },
    { "ContinuousShifter", 18, continuousShifter, strongestMotion, false },
    { "ChorusEnsemble", 23, nullptr, strongestChorus, true },
    { "StackUnison", 23, stackUnisonAtEightVoices, narrowStackUnison, false },
    { "PhaserExtended", 24, nullptr, strongestPhaser, true },
    { "FlangerExtended", 25, nullptr, strongestFlanger, true },
    { "LumenFlanger", 25, [] (FxEngineSettings& s) { s.flangerEngine = 1; }, strongestFlanger, true },
    { "TempoFlanger", 25, [] (FxEngineSettings& s) { s.flangerEngine = 2; s.tempoBpm = 240.0; }, strongestFlanger, true },
    { "Vocoder", 56, [] (FxEngineSettings& s) { vocoderFrom (s, 0.0f); }, narrowBandsFullSibilance, true },
    { "VocoderAux1", 56, [] (FxEngineSettings& s) { vocoderFrom (s, 1.0f); }, narrowBandsFullSibilance, false },
    { "VocoderAux2", 56, [] (FxEngineSettings& s) { vocoderFrom (s, 2.0f); }, narrowBandsFullSibilance, false },
    { "VectorStereo", 36, engineSetDefaults<36>, widestStereo, true },
    { "SpectrumMotion", 37, engineSetDefaults<37>, strongestMotionSet, true },
    { "VectorPhase", 39, engineSetDefaults<39>, strongestVectorPhase, true },
    { "VectorDynamics", 40, engineSetDefaults<40>, strongestLinkedBands, true },
    { "VectorDynamicsExpansion", 40, everyBandExpands, strongestLinkedBands, true },
    { "VectorEnsemble", 53, engineSetDefaults<53>, strongestEnsemble, true },
    { "VectorEnsembleReference", 53, referenceEnsemble, strongestEnsemble, true },
    { "VectorEffects", 34, engineSetDefaults<34>, strongestVectorEffects, true },
    { "VectorSaturationSavedCurve0", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 0.0f, 0.0f, 1.0f); }, fullSaturationDrive, false },
    { "VectorSaturationSavedCurve1", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 0.0f, 1.0f, 2.0f); }, fullSaturationDrive, false },
    { "VectorSaturationSavedCurve2", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 0.0f, 2.0f, 0.0f); }, fullSaturationDrive, false },
    { "VectorSaturationTable1", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 1.0f, 0.0f, 1.0f); }, fullSaturationDrive, false },
    { "VectorSaturationTable12", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 12.0f, 0.0f, 0.0f); }, fullSaturationDrive, false },
    { "VectorSaturationTable13", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 13.0f, 0.0f, 2.0f); }, fullSaturationDrive, false },
    { "VectorSaturationTable16", 34, [] (FxEngineSettings& s) { saturationCircuit (s, 16.0f, 0.0f, 0.0f); }, fullSaturationDrive, false },
    { "VectorTone", 47, engineSetDefaults<47>, strongestVectorTone, true },
    { "SpectrumPitchEcho", 44, engineSetDefaults<44>, strongestPitchEcho, true },
    { "VectorEcho", 45, engineSetDefaults<45>, strongestVectorEcho, true },
    { "VectorShift", 46, engineSetDefaults<46>, strongestVectorShift, true },
    { "SpectrumShaper", 38, engineSetDefaults<38>, strongestShaper, true },
    { "SpectrumShaperPostLow", 38, engineSetDefaults<38>, postLowShaper, true },
    { "SpectrumGainDynamics", 43, engineSetDefaults<43>, strongestGainDynamics, true },
    { "SpectrumGainDynamicsRatioOne", 43, engineSetDefaults<43>, loudestPlainGain, true },
    { "SpectrumEffects", 35, engineSetDefaults<35>, strongestSpectrumEffects, true },
    { "SpectrumEffectsSwitches", 35, spectrumEffectsSwitches, strongestSpectrumEffects, true },
    { "LoFi", 20, nullptr, loFiWorn, true, everyLoFiMode },
    { "LoFiNoiseless", 20, loFiNoiseless, nullptr, true, vinylOnly },
    { "Granular", 21, nullptr, denseRegrains, true },
    { "GranularThreeSecondSlices", 21, threeSecondSlices, denseRegrains, true },
    { "VectorTapFilter", 41, engineSetDefaults<41>, rowsAtMaximum<41>, true },
    { "VectorTapFilterLow", 41, engineSetDefaults<41>, resonantAtTheBottom<41>, true },
    { "VectorResonantPhase", 42, engineSetDefaults<42>, rowsAtMaximum<42>, true },
    { "VectorResonantPhaseLow", 42, engineSetDefaults<42>, resonantAtTheBottom<42>, true },
    { "VectorEqualizer", 48, engineSetDefaults<48>, loudestBells, true },
    { "VectorEqualizerCuts", 48, engineSetDefaults<48>, resonantAtTheBottom<48>, true },
    { "VectorRing", 49, engineSetDefaults<49>, rowsAtMaximum<49>, true },
    { "VectorRingLow", 49, engineSetDefaults<49>, resonantAtTheBottom<49>, true },
    { "VectorFormants", 50, engineSetDefaults<50>, rowsAtMaximum<50>, true },
    { "VectorFormantsFirstVowel", 50, engineSetDefaults<50>, resonantAtTheBottom<50>, true },
    { "Contour24", 51, engineSetDefaults<51>, rowsAtMaximum<51>, true },
    { "Contour24Low", 51, engineSetDefaults<51>, resonantAtTheBottom<51>, true },
    { "ContourShelf", 52, engineSetDefaults<52>, rowsAtMaximum<52>, true },
    { "ContourShelfLow", 52, engineSetDefaults<52>, resonantAtTheBottom<52>, true },
    { "ContourPeak", 54, engineSetDefaults<54>, rowsAtMaximum<54>, true },
    { "ContourPeakLow", 54, engineSetDefaults<54>, resonantAtTheBottom<54>, true },
    { "ContourState", 55, engineSetDefaults<55>, rowsAtMaximum<55>, true },
    { "ContourStateLow", 55, engineSetDefaults<55>, resonantAtTheBottom<55>, true },
    { "TunedResonance", 30, nullptr, longestResonance, true },
    { "TunedResonanceHighest", 30, nullptr, highestResonance, true },
    { "TapField", 31, nullptr, sixtyFourTaps, true },
    { "TapFieldChoppedSwell", 31, nullptr, choppedSwell, true },
};
// clang-format on

const HarnessModel& modelNamed (const std::string& name)
{
    // Compares by content and returns a reference into the static table, so callers may keep it.
    // With duplicate names the first row would win.
    for (const auto& m : kModels)
        if (name == m.name)
            return m;
    // A misspelt name in a case list stops with the name in the message instead of testing the
    // wrong model.
    throw std::invalid_argument ("no harness model " + name);
}

/** The model's settings in a mode; `stressed` adds its hardest values. */
FxEngineSettings settingsOf (const HarnessModel& m, int mode, bool quality = false, bool stressed = true)
{
    // The mode goes in before the adjust functions run, because many of them choose rows or ranges
    // by s.mode.
    auto s = makeFxSettings (m.type, mode);
    s.quality = quality;
    // The order of this list is the order of effect: select overwrites defaults and stress
    // overwrites select. Either pointer may be null and is then skipped, as is stress when the
    // caller did not ask for it.
    for (const auto adjust : { m.select, stressed ? m.stress : nullptr })
        if (adjust != nullptr)
            adjust (s);
    return s;
}

struct ModeCase
{
    // Points into the static model table, so cases can be copied freely by googletest without
    // owning anything.
    const HarnessModel* model;
    int mode;
    bool quality;
    const char* variant = ""; ///< the name of a switch the case sets, for the test name
    int variantValue = 0;
    void (*applyVariant) (FxEngineSettings&, int) = nullptr;
};

std::string variantName (const ModeCase& c)
{
    return c.applyVariant == nullptr ? std::string() : c.variant + std::to_string (c.variantValue);
}

// Names the test and marks its failure messages, for example SpaceReverbMode3Quality. Model, mode
// and quality together keep the names distinct.
std::string label (const ModeCase& c)
{
    return std::string (c.model->name) + "Mode" + std::to_string (c.mode) + (c.quality ? "Quality" : "");
}

// Builds the parameter list. A model with three modes gives six cases, three plain and three with
// quality on; a model with everyMode false gives two.
std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases;
    for (const bool quality : { false, true })
        for (const auto& m : kModels)
        {
            // The number of modes comes from the catalogue, so a mode added to a type is tested
            // without an edit here.
            const int modes = m.everyMode ? getFxTypeInfo (m.type).modeCount : 1;
            for (int mode = 0; mode < modes; ++mode)
                cases.push_back ({ &m, mode, quality });
        }
    return cases;
}

// A test input with the flag that tells the bound test to expect exact zeros.
struct SignalCase
{
    const char* name;
    // The noise functions carry a generator state that copies share, so a list used twice would
    // continue the sequence rather than repeat it. signalCases therefore makes new ones at each
    // call.
    test::SignalFunction signal;
    bool silent;
};

std::vector<SignalCase> signalCases()
{
    // The hot noise reaches 500, about 54 dB above full scale, and has to meet the same output
    // bound as the others. It checks that the bound comes from the engine and not from a
    // well-behaved input.
    return { { "noise", test::noiseSignal (1.0f), false },
             { "hot noise", test::noiseSignal (500.0f), false },
             { "sine", test::sineSignal (0.8f, 440.0), false },
             { "impulse", test::impulseSignal, false },
             { "silence", test::silenceSignal, true } };
}

// Holds no state of its own; the tests build their engines locally, so cases do not influence each
// other.
class FxRobustness : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (FxRobustness, EverySignalGivesBoundedFiniteOutput)
{
    const auto& c = GetParam();
    // A model without a predicate is expected to be silent on silence in all its modes.
    const bool soundsOnSilence = c.model->soundsOnSilence != nullptr && c.model->soundsOnSilence (c.mode);
    for (const auto& signal : signalCases())
    {
        // A new engine per signal, so the tail of the noise or the impulse cannot reach the
        // silence check, which accepts nothing but zeros.
        auto engine = makeFxEngine (c.model->type, settingsOf (*c.model, c.mode, c.quality));
        const auto out = renderFx (*engine, kRate / 2, signal.signal);
        for (std::size_t n = 0; n < out.left.size(); ++n)
        {
            // The bound of 32 is about 30 dB above full scale: room for resonance and gain, but
            // not for a runaway loop. ASSERT leaves the test at the first bad sample, so a failure
            // gives one message and not thousands.
            ASSERT_TRUE (std::isfinite (out.left[n]) && std::fabs (out.left[n]) <= 32.0f)
                << label (c) << " " << signal.name << " at " << n;
            ASSERT_TRUE (std::isfinite (out.right[n]) && std::fabs (out.right[n]) <= 32.0f)
                << label (c) << " " << signal.name << " at " << n;
            // Compares for exact zero, so even a tiny remainder from a filter or an offset fails;
            // a negative zero passes, as it equals 0.0f.
            if (signal.silent && !soundsOnSilence)
                ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << label (c) << " at " << n;
        }
        // The opposite check for models marked as sounding: if their noise or clicks vanish, the
        // mark is out of date and the test says so. The RMS over the left channel is enough to
        // tell.
        if (signal.silent && soundsOnSilence)
            EXPECT_GT (test::rms (out.left, 0, out.left.size()), 0.0) << label (c) << ": its own noise or clicks";
    }
}

// Changing values, modes and the quality switch while playing allocates nothing.
TEST_P (FxRobustness, ProcessAndConfigureDoNotAllocate)
{
    const auto& c = GetParam();
    // Kept as a changeable copy, because the loop alters it and hands it back to configure.
    auto s = settingsOf (*c.model, c.mode, c.quality);
    auto engine = makeFxEngine (c.model->type, s);
    // Made before the counter starts, since noiseSignal allocates its shared state. The same goes
    // for the engine and the settings above.
    const auto noise = test::noiseSignal (0.7f);
    // Counts from here on, so anything that allocates, including helpers of the test itself, has
    // to stay above this line.
    test::ScopedAllocationCounter counter;
    for (int n = 0; n < 4096; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        engine->process (l, r);
        // Reconfigures at samples 0, 512 and so on to 3584, eight times in all, with audio running
        // in between.
        if (n % 512 == 0)
        {
            // Writes the value sets of several models without asking which one is playing, so one
            // loop serves the whole table; the changes are small steps that accumulate, 0.9 to the
            // eighth power being about 0.43.
            s.mainValues[1] *= 0.9f;
            s.tankValues[1] *= 0.9f;
            s.peakValues[1] *= 0.9f;
            s.bandValues[16] *= 1.1f;
            // With n a multiple of 512 the index runs 0, 8, 16 and round again, so three points of
            // the curve change.
            s.multibandCurve[n % 24] = -6.0f;
            // Flips at each step, so a case started with quality off also runs with it on, and the
            // switch in both directions is counted.
            s.quality = !s.quality;
            engine->configure (c.model->type, s);
        }
    }
    // Inside the counted region, so reset is held to the same rule as process and configure.
    engine->reset();
    // The label is built only when the check fails, after the count has been read, so its strings
    // do not affect the result.
    EXPECT_EQ (counter.allocations(), 0u) << label (c);
}

// googletest needs distinct names within a suite, which label provides through model, mode and
// quality.
INSTANTIATE_TEST_SUITE_P (Models,
                          FxRobustness,
                          ::testing::ValuesIn (modeCases()),
                          [] (const auto& info) { return label (info.param); });

// Lets the test below report a type without a row as a readable failure before it searches for
// that row.
bool hasHarnessModel (int type)
{
    return std::any_of (std::begin (kModels), std::end (kModels), [type] (const auto& m) { return m.type == type; });
}

// Every type the slot engine plays runs a model of its own: at settings
// that engage it, it changes a noise input.
TEST (FxEveryType, ChangesANoiseInputAtSettingsThatEngageIt)
{
    // Walks the type numbers rather than the table, so a type that was added without a harness row
    // is noticed.
    for (int type = 14; type <= 56; ++type)
    {
        if (type == 32 || type == 33) // the rack plays these itself
            continue;
        // Must precede the search: find_if returns the end of the table for a missing type, and
        // that is dereferenced straight away.
        ASSERT_TRUE (hasHarnessModel (type)) << "type " << type << " has no model in the harness";
        // Picks the first row of the type, so type 14 is tested as SpaceReverb and not as one of
        // the tank rows.
        const auto& model =
            *std::find_if (std::begin (kModels), std::end (kModels), [type] (const auto& m) { return m.type == type; });
        // Mode 0 with the stress applied, so that a type whose defaults are neutral still has
        // something to do.
        auto engine = makeFxEngine (type, settingsOf (model, 0));
        auto noise = test::noiseSignal (0.5f, 777u);
        double changed = 0.0;
        for (int n = 0; n < kRate / 4; ++n)
        {
            const float x = noise (n, 0), y = noise (n, 1);
            // process works in place, so the input is copied first and kept for the comparison.
            float l = x, r = y;
            engine->process (l, r);
            // Keeps the largest difference on either channel over 12000 samples. A pure delay
            // counts as a change too, since output is compared with the input of the same sample.
            changed = std::max (
                { changed, std::fabs (static_cast<double> (l) - x), std::fabs (static_cast<double> (r) - y) });
        }
        // Against noise of amplitude 0.5 the limit is 2 %, far above rounding differences, so a
        // model that merely copies its input fails.
        EXPECT_GT (changed, 0.01) << model.name << " (type " << type << ") passes its input";
    }
}

// One tail test: a model, a mode and, where the defaults ring too long, a change to shorten them.
struct TailCase
{
    // A name rather than a pointer, resolved by modelNamed when the test runs; it also forms the
    // test name.
    const char* model;
    int mode;
    HarnessModel::Adjust shorten; ///< sets a tail short enough to end within the test, or null
};

// Three lists are instantiated on this fixture, under the prefixes Tails, VectorSetTails and
// KernelSetTails.
class FxTails : public ::testing::TestWithParam<TailCase>
{
};

TEST_P (FxTails, DecayToExactZero)
{
    const auto& c = GetParam();
    const auto& model = modelNamed (c.model);
    // Quality off and stress off: hardest settings are meant to ring long, so the tail is measured
    // at select's settings. The case's own function then has the last word, and for some cases
    // that is one of the stress functions.
    auto s = settingsOf (model, c.mode, false, false);
    if (c.shorten != nullptr)
        c.shorten (s);
    auto engine = makeFxEngine (model.type, s);
    // Fills the engine's delay lines and filters with a quarter of a second of noise. The output
    // is discarded, and the same engine carries its state into the silence.
    renderFx (*engine, kRate / 4, test::noiseSignal (0.5f));
    // 25 s at 48000 is 1200000 samples per channel.
    const auto tail = renderFx (*engine, 25 * kRate, test::silenceSignal);
    // Looks at the last second alone, from sample 1152000, which leaves the tail 24 s to end.
    // Exact zero is required, so a loop that stalls at a tiny value or lingers in denormals fails.
    for (std::size_t n = tail.left.size() - static_cast<std::size_t> (kRate); n < tail.left.size(); ++n)
        ASSERT_TRUE (tail.left[n] == 0.0f && tail.right[n] == 0.0f) << c.model << " mode " << c.mode << " at " << n;
}

// This type takes plain values, so the number goes in without a conversion.
void oneSecondDecay (FxEngineSettings& s)
{
    s.mainValues[0] = 1.0f;
} // Space Reverb's DECAY
// Works for two models because both keep their time in the first main value.
void hundredMsTime (FxEngineSettings& s)
{
    s.mainValues[0] = 100.0f;
} // Character Delay's TIME, Tap Field's LENGTH
// For the circuit with its own value set: the main values would not reach it. The SpaceReverb
// cases use oneSecondDecay instead.
void fifthTankDecay (FxEngineSettings& s)
{
    s.tankValues[1] = 20.0f;
} // the tank's DECAY %
void halfSecondRing (FxEngineSettings& s)
{
    s.mainValues[2] = 0.5f;
} // Tuned Resonance's DECAY
// The same index that strongestPitchFeedback raises to 20. Just the mode 6 case needs it; the
// other PitchHarmony cases run at their defaults.
void oneSecondCrystalReverb (FxEngineSettings& s)
{
    s.detailValues[8] = 1.0f;
} // Pitch / Harmony's REVERB DECAY

// A model and mode may appear once in this list, as the two form the test name. LoFiNoiseless
// leaves out mode 3, whose clicks go on without input.
INSTANTIATE_TEST_SUITE_P (Tails,
                          FxTails,
                          ::testing::Values (TailCase{ "SpaceReverb", 1, oneSecondDecay },
                                             TailCase{ "SpaceReverb", 3, oneSecondDecay },
                                             TailCase{ "SpaceReverb", 5, oneSecondDecay },
                                             TailCase{ "SpaceReverb", 9, oneSecondDecay },
                                             TailCase{ "CharacterDelay", 0, hundredMsTime },
                                             TailCase{ "CharacterDelay", 2, hundredMsTime },
                                             TailCase{ "CharacterDelay", 9, hundredMsTime },
                                             TailCase{ "PitchHarmony", 0, nullptr },
                                             TailCase{ "PitchHarmony", 1, nullptr },
                                             TailCase{ "PitchHarmony", 2, nullptr },
                                             TailCase{ "PitchHarmony", 3, nullptr },
                                             TailCase{ "PitchHarmony", 4, nullptr },
                                             TailCase{ "PitchHarmony", 5, nullptr },
                                             TailCase{ "PitchHarmony", 6, oneSecondCrystalReverb },
                                             TailCase{ "DiffusionTankMidSide", 0, fifthTankDecay },
                                             TailCase{ "DynamicsTools", 2, nullptr },
                                             TailCase{ "DynamicsTools", 3, nullptr },
                                             TailCase{ "CurveDynamics", 0, nullptr },
                                             TailCase{ "UpDownBands", 0, nullptr },
                                             TailCase{ "UpDownBandsParallel", 0, nullptr },
                                             TailCase{ "CompressorExtended", 1, nullptr },
                                             TailCase{ "PeakDynamics", 0, nullptr },
                                             TailCase{ "LookaheadLimiter", 1, nullptr },
                                             TailCase{ "SpectralFormant", 0, nullptr },
                                             TailCase{ "SpectralFormant", 1, nullptr },
                                             TailCase{ "ParametricEq", 0, nullptr },
                                             TailCase{ "ContourEq", 0, nullptr },
                                             TailCase{ "Vocoder", 2, nullptr },
                                             TailCase{ "StereoTools", 2, nullptr },
                                             TailCase{ "StereoTools", 3, nullptr },
                                             TailCase{ "MotionRing", 1, nullptr },
                                             TailCase{ "MotionRing", 3, nullptr },
                                             TailCase{ "MotionRing", 4, nullptr },
                                             TailCase{ "MotionRing", 5, nullptr },
                                             TailCase{ "MotionRing", 7, nullptr },
                                             TailCase{ "ChorusEnsemble", 0, nullptr },
                                             TailCase{ "ChorusEnsemble", 1, nullptr },
                                             TailCase{ "ChorusEnsemble", 5, nullptr },
                                             TailCase{ "StackUnison", 0, nullptr },
                                             TailCase{ "PhaserExtended", 4, nullptr },
                                             TailCase{ "FlangerExtended", 0, nullptr },
                                             TailCase{ "FlangerExtended", 1, nullptr },
                                             TailCase{ "FlangerExtended", 2, nullptr },
                                             TailCase{ "LumenFlanger", 0, nullptr },
                                             TailCase{ "TempoFlanger", 2, nullptr },
                                             TailCase{ "LoFiNoiseless", 0, nullptr },
                                             TailCase{ "LoFiNoiseless", 1, nullptr },
                                             TailCase{ "LoFiNoiseless", 2, nullptr },
                                             TailCase{ "LoFiNoiseless", 4, nullptr },
                                             TailCase{ "Granular", 0, nullptr },
                                             TailCase{ "Granular", 1, nullptr },
                                             TailCase{ "Granular", 3, nullptr },
                                             TailCase{ "Granular", 4, nullptr },
                                             TailCase{ "Granular", 5, nullptr },
                                             TailCase{ "TunedResonance", 0, halfSecondRing },
                                             TailCase{ "TunedResonance", 1, halfSecondRing },
                                             TailCase{ "TunedResonance", 2, halfSecondRing },
                                             TailCase{ "VectorStereo", 0, nullptr },
                                             TailCase{ "VectorStereo", 1, widestStereo },
                                             TailCase{ "SpectrumMotion", 0, nullptr },
                                             TailCase{ "SpectrumMotion", 1, strongestMotionSet },
                                             TailCase{ "VectorPhase", 0, nullptr },
                                             TailCase{ "VectorPhase", 1, strongestVectorPhase },
                                             TailCase{ "VectorDynamics", 0, nullptr },
                                             TailCase{ "VectorDynamicsExpansion", 1, nullptr },
                                             TailCase{ "VectorEnsemble", 0, strongestEnsemble },
                                             TailCase{ "VectorEnsembleReference", 0, nullptr },
                                             TailCase{ "SpectrumPitchEcho", 0, nullptr },
                                             TailCase{ "SpectrumPitchEcho", 1, nullptr },
                                             TailCase{ "SpectrumPitchEcho", 2, nullptr },
                                             TailCase{ "VectorEcho", 0, shortEchoLines },
                                             TailCase{ "VectorEcho", 1, shortEchoLines },
                                             TailCase{ "VectorEcho", 2, shortEchoLines },
                                             TailCase{ "VectorEcho", 3, shortEchoLines },
                                             TailCase{ "VectorEcho", 4, shortEchoLines },
                                             TailCase{ "VectorEcho", 5, shortEchoLines },
                                             TailCase{ "VectorShift", 0, halfShiftFeedback },
                                             TailCase{ "VectorShift", 1, halfShiftFeedback },
                                             TailCase{ "TapField", 0, hundredMsTime },
                                             TailCase{ "TapField", 1, hundredMsTime }),
                          [] (const auto& info)
                          { return std::string (info.param.model) + "Mode" + std::to_string (info.param.mode); });

/** 100 ms repeats: the default 375 ms at 35 % ring longer than the test waits. */
void shortStereoDelay (FxEngineSettings& s)
{
    // Falling by 0.35 a pass takes about 99 passes from 1 to below the smallest float, near
    // 1.4e-45. By gain alone that is about 10 s at 100 ms and 37 s at 375 ms, against the 24 s
    // available.
    setEngineSetRow (s, 34, 0, 100.0f);
    setEngineSetRow (s, 34, 1, 100.0f);
}

/** The post cascade at Q 0.7071: the 20 Hz resonance at Q 15 rings longer than the test waits. */
void plainShaperQ (FxEngineSettings& s)
{
    postLowShaper (s);
    // Comes after postLowShaper, which sets Q to 15. A second-order resonance at 20 Hz fades as
    // exp(-pi * 20 * t / Q): at Q 15 it needs nearly 25 s to drop below the smallest float, while
    // at 0.7071 little more than a second is enough.
    setEngineSetRow (s, 38, 5, 0.7071f);
}

/** Spectrum Effects' tank at 20 % decay: the default rings longer than the test waits. */
void fifthSpectrumTankDecay (FxEngineSettings& s)
{
    // Valid in mode 2, where row 1 is the tank's decay; in other modes that row is a different
    // control. Both uses below pass it for mode 2 alone.
    setEngineSetRow (s, 35, 1, 20.0f);
}

/** The vowel network's narrowest formants (FOCUS 10), where a tail rings longest. */
void sharpestFormants (FxEngineSettings& s)
{
    // Made for mode 5. strongestSpectrumEffects uses the same value there, but the tail test
    // leaves stress out, so it is set again here.
    setEngineSetRow (s, 35, 2, 10.0f);
}

/** Every sub-model of Vector Effects, every mode of Vector Tone and of the spectrum sets. */
std::vector<TailCase> vectorSetTails()
{
    // Yields 51 cases. The mode counts are written out, so a mode added to one of these types
    // needs its loop extended here.
    std::vector<TailCase> cases;
    // Mode 1 is the stereo delay and the one sub-model whose default tail is too long for the
    // wait.
    for (int mode = 0; mode < 7; ++mode)
        cases.push_back ({ "VectorEffects", mode, mode == 1 ? shortStereoDelay : nullptr });
    for (int mode = 0; mode < 14; ++mode)
        cases.push_back ({ "VectorTone", mode, nullptr });
    // Runs the shaper twice per mode: at its defaults, and with the filter after it as a low-pass,
    // which shows that the cascade also settles when nothing follows it.
    for (int mode = 0; mode < 8; ++mode)
    {
        cases.push_back ({ "SpectrumShaper", mode, nullptr });
        cases.push_back ({ "SpectrumShaperPostLow", mode, plainShaperQ });
    }
    cases.push_back ({ "SpectrumGainDynamics", 0, nullptr });
    cases.push_back ({ "SpectrumGainDynamicsRatioOne", 0, nullptr });
    for (int mode = 0; mode < 9; ++mode)
        cases.push_back ({ "SpectrumEffects", mode, mode == 2 ? fifthSpectrumTankDecay : nullptr });
    // Repeats the tank and the following mode with the crossover and width switches on; mode 2
    // needs the shorter decay here as well.
    for (const int mode : { 2, 3 })
        cases.push_back ({ "SpectrumEffectsSwitches", mode, mode == 2 ? fifthSpectrumTankDecay : nullptr });
    cases.push_back ({ "SpectrumEffectsSwitches", 5, sharpestFormants });
    return cases;
}

// A separate prefix keeps these names apart from the Tails list even if a model and mode appear in
// both.
INSTANTIATE_TEST_SUITE_P (VectorSetTails,
                          FxTails,
                          ::testing::ValuesIn (vectorSetTails()),
                          [] (const auto& info)
                          { return std::string (info.param.model) + "Mode" + std::to_string (info.param.mode); });

/** Every mode of the kernel engine sets at their defaults, and the resonant
    ones again at full resonance. */
std::vector<TailCase> kernelSetTails()
{
    std::vector<TailCase> cases;
    // The loop asks the catalogue for the mode count of each model, so these types pick up new
    // modes by themselves, unlike the lists in vectorSetTails.
    for (const char* model : { "VectorTapFilter",
                               "VectorResonantPhase",
                               "VectorEqualizer",
                               "VectorRing",
                               "VectorFormants",
                               "Contour24",
                               "ContourShelf",
                               "ContourPeak",
                               "ContourState" })
        for (int mode = 0; mode < getFxTypeInfo (modelNamed (model).type).modeCount; ++mode)
            cases.push_back ({ model, mode, nullptr });
    // 90 % and not 100, because this type at full resonance rings for minutes, far beyond the 24 s
    // the test allows.
    cases.push_back ({ "VectorResonantPhase", 0, resonanceAt<42, 90> });
    cases.push_back ({ "VectorEqualizer",
                       0,
                       [] (FxEngineSettings& s)
                       {
                           // The bells come first and the low one is then moved from 20 Hz to 1000
                           // Hz. At 20 Hz with full resonance it would fade fifty times more
                           // slowly for the same Q.
                           loudestBells (s);
                           setEngineSetRow (s, 48, 0, 1000.0f);
                       } });
    cases.push_back ({ "ContourPeak", 0, resonanceAt<54, 100> });
    // Covers modes 0 to 5 a second time, now at full resonance; the loop above already ran them at
    // their defaults.
    for (int mode = 0; mode < 6; ++mode)
        cases.push_back ({ "ContourState", mode, resonanceAt<55, 100> });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (KernelSetTails,
                          FxTails,
                          ::testing::ValuesIn (kernelSetTails()),
                          [] (const auto& info)
                          {
                              // The suffix is needed because ContourPeak mode 0 and others appear
                              // twice, with and without a function. Without it two tests would
                              // share a name, which googletest refuses.
                              return std::string (info.param.model) + "Mode" + std::to_string (info.param.mode) +
                                     (info.param.shorten != nullptr ? "Resonant" : "");
                          });

} // namespace

namespace
{

// The models share one storage block (Space Reverb, Character Delay, the
// diffusion tank, the limiter's peak ring and the spectral rings); a type or
// circuit change must leave the other model's samples inaudible, and a
// model's own filter states must not carry over either.
TEST (FxSharedStorage, TypeChangeLeavesNoStaleSamples)
{
    // One switch from a model that has been playing to another one, by their names in the harness
    // table.
    struct Case
    {
        const char* from;
        const char* to;
        int toMode;
        // Placed last so that a row may omit it and start from mode 0. The order in a row is
        // therefore to-mode, then from-mode: PitchHarmony, SpaceReverb, 2, 6 goes from mode 6 to
        // mode 2.
        int fromMode = 0;
    };
    // Many pairs occur in both directions, since a clean start has to hold for either side, and
    // some rows keep the model and change just its mode. A target must be silent on silence, hence
    // LoFiNoiseless in modes 2 and 4 rather than LoFi.
    const Case cases[] = { { "CharacterDelay", "SpaceReverb", 1 },
                           { "CharacterDelay", "SpaceReverb", 3 },
                           { "SpaceReverb", "CharacterDelay", 9 },
                           { "SpaceReverb", "CharacterDelay", 0 },
                           { "SpaceReverb", "DiffusionTank", 0 },
                           { "DiffusionTank", "CharacterDelay", 0 },
                           { "CharacterDelay", "LookaheadLimiter", 1 },
                           { "DiffusionTank", "LookaheadLimiter", 0 },
                           { "LookaheadLimiter", "DiffusionTank", 0 },
                           { "SpaceReverb", "UpDownBands", 0 },
                           { "CharacterDelay", "FuzzDrive", 2 },
                           { "FuzzDrive", "SpaceReverb", 1 },
                           { "SpaceReverb", "PitchHarmony", 6 },
                           { "CharacterDelay", "PitchHarmony", 6 },
                           { "PitchHarmony", "SpaceReverb", 2, 6 },
                           { "PitchHarmony", "CharacterDelay", 0, 6 },
                           { "PitchHarmony", "PitchHarmony", 6, 4 },
                           { "SpaceReverb", "SpectralFormant", 0 },
                           { "CharacterDelay", "SpectralFormant", 1 },
                           { "DiffusionTank", "SpectralFormant", 0 },
                           { "SpectralFormant", "SpaceReverb", 1 },
                           { "SpectralFormant", "CharacterDelay", 0 },
                           { "SpectralFormant", "LookaheadLimiter", 1 },
                           { "SpectralFormant", "ParametricEq", 0 },
                           { "ParametricEq", "Vocoder", 0 },
                           { "Vocoder", "ContourEq", 0 },
                           { "Vocoder", "SpectralFormant", 0 },
                           { "SpaceReverb", "TunedResonance", 0 },
                           { "CharacterDelay", "TunedResonance", 2 },
                           { "TunedResonance", "CharacterDelay", 9 },
                           { "TunedResonance", "TapField", 0 },
                           { "TapField", "TunedResonance", 1 },
                           { "SpectralFormant", "TunedResonance", 0 },
                           { "SpaceReverb", "TapField", 1 },
                           { "CharacterDelay", "Granular", 1 },
                           { "Granular", "TapField", 0 },
                           { "TapField", "Granular", 4 },
                           { "SpaceReverb", "LoFiNoiseless", 2 },
                           { "Granular", "LoFiNoiseless", 4 },
                           { "PitchHarmony", "TunedResonance", 0, 6 },
                           { "TunedResonance", "PitchHarmony", 6 },
                           { "SpaceReverb", "StereoTools", 1 },
                           { "CharacterDelay", "MotionRing", 3 },
                           { "SpaceReverb", "MotionRing", 4 },
                           { "DiffusionTank", "MotionRing", 7 },
                           { "CharacterDelay", "ChorusEnsemble", 0 },
                           { "SpaceReverb", "StackUnison", 0 },
                           { "SpectralFormant", "ChorusEnsemble", 2 },
                           { "CharacterDelay", "PhaserExtended", 4 },
                           { "SpaceReverb", "FlangerExtended", 1 },
                           { "DiffusionTank", "LumenFlanger", 0 },
                           { "ChorusEnsemble", "CharacterDelay", 0 },
                           { "FlangerExtended", "SpaceReverb", 1, 1 },
                           { "MotionRing", "StackUnison", 0, 4 },
                           { "StackUnison", "FlangerExtended", 0 },
                           { "Granular", "ChorusEnsemble", 0 },
                           { "TapField", "FlangerExtended", 0 },
                           { "SpaceReverb", "VectorStereo", 0 },
                           { "CharacterDelay", "SpectrumMotion", 0 },
                           { "TapField", "SpectrumMotion", 1 },
                           { "SpaceReverb", "VectorEnsemble", 0 },
                           { "TunedResonance", "VectorEnsembleReference", 0 },
                           { "SpectrumMotion", "VectorEnsemble", 0 },
                           { "VectorEnsemble", "VectorStereo", 0 },
                           { "VectorStereo", "SpectrumMotion", 0 },
                           { "VectorStereo", "VectorStereo", 1, 0 },
                           { "SpectrumMotion", "SpaceReverb", 1 },
                           { "VectorEnsemble", "CharacterDelay", 0 },
                           { "SpectrumMotion", "TapField", 0 },
                           { "SpaceReverb", "VectorEffects", 1 },
                           { "CharacterDelay", "VectorEffects", 1 },
                           { "VectorEffects", "SpaceReverb", 1, 1 },
                           { "VectorEffects", "TapField", 0, 1 },
                           { "VectorEffects", "VectorTone", 12, 1 },
                           { "SpaceReverb", "VectorTone", 12 },
                           { "TunedResonance", "VectorTone", 12 },
                           { "VectorTone", "CharacterDelay", 0, 12 },
                           { "VectorTone", "VectorEffects", 1, 12 },
                           { "VectorTone", "VectorTone", 13, 12 },
                           { "VectorEffects", "VectorEffects", 3, 1 },
                           { "SpaceReverb", "VectorEcho", 0 },
                           { "CharacterDelay", "VectorEcho", 3 },
                           { "Granular", "VectorEcho", 5 },
                           { "VectorEcho", "SpaceReverb", 1 },
                           { "VectorEcho", "CharacterDelay", 0 },
                           { "VectorEcho", "SpectrumPitchEcho", 0 },
                           { "VectorEcho", "VectorEcho", 4, 1 },
                           { "SpaceReverb", "SpectrumPitchEcho", 1 },
                           { "SpectrumPitchEcho", "VectorShift", 0 },
                           { "SpectrumPitchEcho", "VectorEcho", 2 },
                           { "TapField", "VectorShift", 1 },
                           { "VectorShift", "VectorEcho", 0 },
                           { "VectorShift", "SpectrumMotion", 0 },
                           { "SpaceReverb", "SpectrumShaper", 2 },
                           { "VectorEcho", "SpectrumShaper", 7 },
                           { "SpectrumShaper", "SpectrumShaper", 5, 0 },
                           { "SpectrumShaper", "CharacterDelay", 0, 4 },
                           { "CharacterDelay", "SpectrumGainDynamics", 0 },
                           { "SpectrumGainDynamics", "SpectrumShaper", 1 },
                           { "SpectrumShaperPostLow", "SpectrumGainDynamicsRatioOne", 0, 3 },
                           { "SpectrumGainDynamics", "VectorEcho", 0 },
                           { "SpaceReverb", "SpectrumEffects", 8 },
                           { "CharacterDelay", "SpectrumEffects", 2 },
                           { "VectorEcho", "SpectrumEffects", 8 },
                           { "DiffusionTank", "SpectrumEffects", 2 },
                           { "SpectrumEffects", "DiffusionTank", 0, 2 },
                           { "SpectrumEffects", "SpaceReverb", 1, 8 },
                           { "SpectrumEffects", "VectorEffects", 1, 8 },
                           { "SpectrumEffects", "SpectrumEffects", 8, 2 },
                           { "SpectrumEffects", "SpectrumEffects", 2, 8 },
                           { "SpectrumEffectsSwitches", "SpectrumEffects", 3, 3 },
                           { "SpectrumEffects", "SpectrumShaper", 0, 4 },
                           { "SpaceReverb", "VectorEqualizer", 0 },
                           { "VectorEqualizer", "ContourState", 5 },
                           { "ContourState", "ContourPeak", 0, 5 },
                           { "ContourPeak", "VectorTapFilter", 1 },
                           { "VectorTapFilter", "VectorResonantPhase", 0, 1 },
                           { "CharacterDelay", "VectorResonantPhase", 0 },
                           { "VectorResonantPhase", "Contour24", 0 },
                           { "Contour24", "ContourShelf", 0 },
                           { "ContourShelf", "VectorFormants", 0 },
                           { "VectorFormants", "VectorRing", 0 },
                           { "ContourState", "ContourState", 1, 4 } };
    // Builds a new engine for each pair, so what is found in the output can come only from the
    // model named first.
    for (const auto& c : cases)
    {
        const auto& from = modelNamed (c.from);
        const auto& to = modelNamed (c.to);
        // Stress is on by default here, so the first model runs with its strongest feedback and
        // gain and leaves its storage as full as it can.
        auto engine = makeFxEngine (from.type, settingsOf (from, c.fromMode));
        // One second of loud noise, discarded, to fill delay lines, rings and filter states.
        renderFx (*engine, kRate, test::noiseSignal (0.8f));
        // There is no reset here on purpose: makeFxEngine resets after configuring, but this test
        // is about what configure does by itself when the model changes.
        engine->configure (to.type, settingsOf (to, c.toMode));
        // With silence as input, any sample other than zero must come from what the first model
        // left behind, so half a second of exact zeros is the proof of a clean switch.
        const auto out = renderFx (*engine, kRate / 2, test::silenceSignal);
        for (std::size_t n = 0; n < out.left.size(); ++n)
            ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << c.from << " to " << c.to << " at " << n;
    }
}

} // namespace
