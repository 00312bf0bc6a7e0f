// The Lumen wavetable source (the wavetable engine's source kind 2) on a
// private unit: its pitch, the carrier reset at the modulator's wrap, the
// 2 ms gain smoothing, the 2 Hz coupling stage, the asymmetric fold law, the
// silent cases, and the synthesis core's way from the snapshot to the unit.

#include "BlockAgainstSamples.h"
#include "UnitSpectrum.h"

#include "engine/snapshot/SourceBlock.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/WaveCircuitDesign.h"
#include "engine/voice/VoiceSourceSettings.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;
using velmor::test::decibels;
using namespace velmor::wavecircuit;
namespace option = velmor::wavetableoption;

// Plays the source on single oscillator units and checks it against closed formulas, against a
// second unit with other settings, or against itself rendered in blocks. lumenSettings builds the
// settings and lumenUnit a unit that has started its note; renderOne then advances it by one
// sample. The phase helpers read the unit's state before and after such a sample, so they move the
// sound on as well. Units that are compared must be rendered equally often, because carrier,
// modulator, noise and smoothed gains all carry over from sample to sample. The tests near the end
// check how a SourceBlock becomes settings and that blocks leave the same state as samples.
constexpr double rate = 48000.0;
constexpr int lumenKind = 2;

using Controls = std::array<float, 40>;
using Edit = std::function<void (SourceModelSettings&)>;

Controls defaults()
{
    return SourceModelSettings::defaults().waveCircuitControls;
}

// The edit runs last, so it can override the controls passed in as well as the head. An empty edit
// is skipped, because calling an empty std::function throws.
SourceModelSettings lumenSettings (const Controls& controls, const Edit& edit = {})
{
    auto s = SourceModelSettings::defaults();
    s.head.sourceKind = lumenKind;
    s.waveCircuitControls = controls;
    if (edit)
        edit (s);
    return s;
}

/** A private unit playing the Lumen wavetable source on a bank at hz (note -1: none). */
std::unique_ptr<OscillatorUnit> lumenUnit (const Controls& controls,
                                           double hz = 220.0,
                                           int note = 57,
                                           const Edit& edit = {},
                                           const velmor::WavetableBank* bank = velmor::getFactoryCoreTables())
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, bank, 0.0);
    unit->applyModelSettings (lumenSettings (controls, edit), {});
    // The fixed seed gives two units with equal settings the same noise, which the bit-for-bit
    // comparisons rely on.
    unit->setSeed (11);
    unit->setFrequency (hz);
    unit->setNoteAndVelocity (1.0f, false, note);
    // Phase 0 gives every unit the same starting point, so two of them stay aligned sample by
    // sample.
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    return unit;
}

/** Table position 0 of the core bank is its sine. */
float renderOne (OscillatorUnit& unit, float position = 0.0f)
{
    return unit.renderSample (position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
}

// Measures the carrier's advance over one sample and renders that sample in doing so. A wrap makes
// the difference negative and one cycle is added: from 0.998 to 0.00258 gives -0.99542 + 1 =
// 0.00458, which is 220 Hz at 48 kHz. This holds for forward steps of less than a cycle.
double phaseStep (OscillatorUnit& unit)
{
    const double before = unit.phase;
    renderOne (unit);
    const double d = unit.phase - before;
    return d < 0.0 ? d + 1.0 : d;
}

// Does the same for the modulator, whose phase this source keeps in randomStart.
double modulatorStep (OscillatorUnit& unit)
{
    const double before = unit.lumenWavetableState.randomStart;
    renderOne (unit);
    const double d = unit.lumenWavetableState.randomStart - before;
    return d < 0.0 ? d + 1.0 : d;
}

// Compares 0.1 s bit for bit, so even a rounding difference counts as a change. Use it for
// settings that must leave the computation alone, not for ones that merely sound alike.
bool sameOutput (const Controls& a, const Controls& b, float position = 0.3f)
{
    auto x = lumenUnit (a);
    auto y = lumenUnit (b);
    for (int i = 0; i < 4800; ++i)
        if (std::bit_cast<uint32_t> (renderOne (*x, position)) != std::bit_cast<uint32_t> (renderOne (*y, position)))
            return false;
    return true;
}

//==============================================================================
// Pitch and the plain sound

TEST (LumenWavetableSource, DefaultsPlayTheTableAtTheKeyFollowedPitchAtUnityGain)
{
    auto unit = lumenUnit (defaults(), 220.0, 57);
    for (int i = 0; i < 2000; ++i)
    {
        // The phase is read before rendering because the sample is taken there and the unit
        // advances afterwards.
        const double phase = unit->phase;
        const float y = renderOne (*unit);
        ASSERT_NEAR (y, std::sin (2.0 * M_PI * phase), 2e-3) << i;
        // MIXER LEVEL 0.669951 is unity: the output is the pre-mixer value.
        ASSERT_NEAR (y, unit->preMixerOutput, 1e-5) << i;
    }
    // Note 57 is 220 Hz, so at full key follow the carrier steps by exactly the frequency that was
    // set.
    EXPECT_NEAR (phaseStep (*unit), 220.0 / rate, 1e-12);

    const velmor::test::UnitSpectrum spectrum ([&] { return renderOne (*unit); }, rate);
    EXPECT_GT (spectrum.at (220.0), 1.0);
    EXPECT_LT (decibels (spectrum.between (220.0, 15000.0, 30.0) / spectrum.at (220.0)), -60.0);
}

struct PitchCase
{
    const char* label;
    float keyFollow;
    float tuneOffset;
    int note;
    double hz;
    double expectedHz;
};

// The expected values fit hz x 2^((tuneOffset - (1 - keyFollow / 100) x (note - 60)) / 12). For
// note 72 at KEY FOLLOW 50 this takes 6 semitones off 523.25 Hz and leaves 369.99 Hz. With no note
// the distance from 60 is zero, so 200 Hz with an offset of -12 becomes 100 Hz.
const PitchCase pitchCases[]{
    { "KEY FOLLOW 100 plays the note", 100.0f, 0.0f, 72, 523.2511306, 523.2511306 },
    { "KEY FOLLOW 0 plays note 60's pitch", 0.0f, 0.0f, 72, 523.2511306, 261.6255653 },
    { "KEY FOLLOW 0 from below", 0.0f, 0.0f, 48, 130.8127827, 261.6255653 },
    { "TUNE OFFSET shifts it", 0.0f, 7.0f, 72, 523.2511306, 261.6255653 * std::exp2 (7.0 / 12.0) },
    { "KEY FOLLOW 50 plays halfway", 50.0f, 0.0f, 72, 523.2511306, 261.6255653 * std::exp2 (0.5) },
    { "without a note it is note 60", 0.0f, -12.0f, -1, 200.0, 100.0 },
};

class LumenWavetablePitch : public testing::TestWithParam<PitchCase>
{
};

TEST_P (LumenWavetablePitch, FollowsTheKeyAsSet)
{
    const auto& c = GetParam();
    auto controls = defaults();
    controls[keyFollow] = c.keyFollow;
    controls[tuneOffset] = c.tuneOffset;
    auto unit = lumenUnit (controls, c.hz, c.note);
    EXPECT_NEAR (phaseStep (*unit), c.expectedHz / rate, 1e-9) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases, LumenWavetablePitch, testing::ValuesIn (pitchCases));

TEST (LumenWavetableSource, ANewFrequencyRetunesTheCarrierOnTheNextSample)
{
    auto unit = lumenUnit (defaults(), 220.0, 57);
    EXPECT_NEAR (phaseStep (*unit), 220.0 / rate, 1e-12);
    // Neither the settings nor the note are sent again, so a pitch worked out earlier must be
    // renewed by the frequency alone.
    unit->setFrequency (233.0819); // a bend: the same note, a new frequency
    EXPECT_NEAR (phaseStep (*unit), 233.0819 / rate, 1e-12);
}

TEST (LumenWavetableSource, ModTuningOneFollowsTheNoteOrFallsBackToTheRatio)
{
    auto controls = defaults();
    controls[modTuning] = 1.0f;
    controls[modCoarse] = 12.0f;
    // 300 Hz is deliberately not the pitch of note 69, so the two rules give different results:
    // 440 x 2 = 880 Hz from the note and 300 x 2 = 600 Hz from the carrier.
    auto withNote = lumenUnit (controls, 300.0, 69); // the modulator follows note 69, not the frequency
    EXPECT_NEAR (modulatorStep (*withNote), 880.0 / rate, 1e-9);
    auto withoutNote = lumenUnit (controls, 300.0, -1); // the coarse ratio of the carrier
    EXPECT_NEAR (modulatorStep (*withoutNote), 600.0 / rate, 1e-9);
}

TEST (LumenWavetableSource, NeutralSettingsLeaveTheSoundAsItIs)
{
    const auto base = defaults();

    auto centred = base;
    centred[widthShape] = 1.0f;
    EXPECT_TRUE (sameOutput (base, centred)) << "PULSE WIDTH 0.5 with the centred shape";
    // The narrower pulse must be heard. Without this counter-check, the equality above would also
    // pass if the width controls never reached the unit.
    auto narrow = base;
    narrow[pulseWidth] = 0.3f;
    EXPECT_FALSE (sameOutput (base, narrow));

    for (const float shape : { 1.0f, 2.0f })
    {
        auto foldShaped = base;
        foldShaped[foldShape] = shape;
        EXPECT_TRUE (sameOutput (base, foldShaped)) << "FOLD 0 and FOLD MOD 0 never fold";
    }
    auto folded = base;
    folded[fold] = 2.0f;
    EXPECT_FALSE (sameOutput (base, folded));
}

TEST (LumenWavetableSource, AmplitudeModulationAddsTheSideLines)
{
    auto controls = defaults();
    controls[modType] = 2.0f;
    controls[freqMod] = 0.5f;
    controls[modCoarse] = 7.0f;
    constexpr double hz = 220.0;
    // Seven semitones above 220 Hz is about 329.6 Hz, which puts the side lines near 109.6 and
    // 549.6 Hz.
    const double modulator = hz * std::exp2 (7.0 / 12.0);
    auto unit = lumenUnit (controls, hz, 57);
    const velmor::test::UnitSpectrum spectrum ([&] { return renderOne (*unit); }, rate);
    const double carrier = spectrum.at (hz);
    EXPECT_GT (carrier, 1.0);
    // The levels match a carrier gain of 0.5 + 0.5 x modulator. The product of two sines splits
    // its 0.5 into two lines of 0.25, each about 6 dB below the carrier's 0.5.
    EXPECT_NEAR (decibels (spectrum.at (modulator - hz) / carrier), decibels (0.25 / 0.5), 1.0);
    EXPECT_NEAR (decibels (spectrum.at (modulator + hz) / carrier), decibels (0.25 / 0.5), 1.0);
    EXPECT_LT (decibels (spectrum.at (modulator) / carrier), -60.0) << "no modulator line at MOD LEVEL 0";
}

//==============================================================================
// The carrier reset

TEST (LumenWavetableSource, ResetOnModulatorRestartsTheCarrierAtEachWrapWithTheRemainder)
{
    auto controls = defaults();
    controls[modCoarse] = -5.0f; // the modulator a fourth below: its wraps fall inside samples
    for (const bool reset : { false, true })
    {
        auto unit =
            lumenUnit (controls,
                       220.0,
                       57,
                       [reset] (SourceModelSettings& s) { s.head.wavetableOptions[option::resetOnModulator] = reset; });
        const double j = 220.0 / rate;
        renderOne (*unit); // the first sample works the pitch out
        int restarts = 0;
        for (int i = 1; i < 4800; ++i)
        {
            // All three values are read before the sample is rendered, since rendering moves both
            // phases on.
            const double carrier = unit->phase;
            const double m = unit->lumenWavetableState.randomStart;
            const double d = unit->lumenWavetableState.modulatorIncrement;
            renderOne (*unit);
            ASSERT_NEAR (d, 220.0 * std::exp2 (-5.0 / 12.0) / rate, 1e-12);
            double expected = frac (carrier + j);
            if (reset && m + d >= 1.0)
            {
                // (m + d - 1) / d is the part of the sample left after the wrap, and the restarted
                // carrier runs for that part only. With d = 0.003434 and m = 0.998 the part is
                // about 0.4175, so the carrier lands at 0.4175 x 0.004583, about 0.0019.
                // Restarting at plain 0 would tie the reset to the sample grid.
                expected = j * (m + d - 1.0) / d;
                ++restarts;
            }
            ASSERT_NEAR (unit->phase, expected, 1e-12) << (reset ? "reset " : "free ") << i;
        }
        // 0.1 s of a 164.8 Hz modulator wraps 16 times.
        EXPECT_EQ (restarts, reset ? 16 : 0);
    }
}

//==============================================================================
// Gain smoothing

/** The ratio of a unit's output to a reference's, sample by sample, where the reference is loud enough. */
std::vector<double> gainRatios (OscillatorUnit& unit, OscillatorUnit& reference, int count)
{
    std::vector<double> ratios;
    for (int i = 0; i < count; ++i)
    {
        const double y = renderOne (unit, 0.0f);
        const double r = renderOne (reference, 0.0f);
        // Near a zero crossing the quotient says little about the gain, so a NaN takes its place.
        // Leaving the entry out would shift the later ones, and the index has to remain the sample
        // number that the decay formula uses.
        ratios.push_back (std::abs (r) > 0.2 ? y / r : std::nan (""));
    }
    return ratios;
}

TEST (LumenWavetableSource, SmoothedGainsFollowAChangeWithATwoMillisecondTimeConstant)
{
    // The time constant is 0.002 x 48000 = 96 samples, so k is about 0.01036. After 96 samples
    // some 37 percent of the distance to the target is left, and the 960 samples compared span ten
    // time constants.
    const double k = 1.0 - std::exp (-1.0 / (0.002 * rate));
    auto quieter = defaults();
    quieter[sourceLevel] = 0.5f;
    const double target = velmor::levelLawA (0.5);
    ASSERT_LT (target, 0.2);

    for (const bool smooth : { false, true })
    {
        const Edit edit = [smooth] (SourceModelSettings& s) { s.head.lumenWavetableOption = smooth; };
        auto unit = lumenUnit (defaults(), 220.0, 57, edit);
        auto reference = lumenUnit (defaults(), 220.0, 57, edit);
        // Identical output up to here shows that the two units are aligned, so that any later
        // ratio comes from the level change alone.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (renderOne (*unit), renderOne (*reference));

        unit->applyModelSettings (lumenSettings (quieter, edit), {});
        const auto ratios = gainRatios (*unit, *reference, 960);
        for (size_t n = 0; n < ratios.size(); ++n)
        {
            if (std::isnan (ratios[n]))
                continue;
            // The exponent is n + 1 because the first sample after the change has already taken
            // one smoothing step: at n = 0 about 0.9896 of the distance remains. Without smoothing
            // the target applies at once.
            const double expected =
                smooth ? target + (1.0 - target) * std::pow (1.0 - k, static_cast<double> (n + 1)) : target;
            ASSERT_NEAR (ratios[n], expected, 1e-4 * expected) << (smooth ? "smooth " : "direct ") << n;
        }
    }
}

TEST (LumenWavetableSource, SwitchingSmoothingOnStartsItAtTheTargets)
{
    // The direct mixer leaves the smoothed gains where the note started them
    // (SOURCE LEVEL 1); turning smoothing on must not ramp from there.
    auto quieter = defaults();
    quieter[sourceLevel] = 0.5f;
    auto unit = lumenUnit (defaults());
    auto reference = lumenUnit (defaults());
    unit->applyModelSettings (lumenSettings (quieter), {});
    // The quieter level has been in force for 50 samples before smoothing is switched on. Both
    // units are rendered so that their phases still match for the ratios.
    for (int i = 0; i < 50; ++i)
    {
        renderOne (*unit);
        renderOne (*reference);
    }
    unit->applyModelSettings (
        lumenSettings (quieter, [] (SourceModelSettings& s) { s.head.lumenWavetableOption = true; }), {});
    // The 480 samples are five time constants, so a ramp down from 1 would show clearly in the
    // early ratios.
    for (const double r : gainRatios (*unit, *reference, 480))
    {
        if (!std::isnan (r))
            ASSERT_NEAR (r, velmor::levelLawA (0.5), 1e-4 * velmor::levelLawA (0.5)) << "no ramp from a stale gain";
    }
}

//==============================================================================
// The coupling stage and the fold law

TEST (LumenWavetableSource, DcRemovalTakesAHeldOffsetAwayWhileDcSavedKeepsIt)
{
    auto controls = defaults();
    controls[modInput] = 1.0f;    // the live input replaces the modulator ...
    controls[modLevel] = 1.0f;    // ... and reaches the mixer at 0 dB
    controls[sourceLevel] = 0.0f; // the wave is off
    for (const bool remove : { false, true })
    {
        auto unit =
            lumenUnit (controls,
                       220.0,
                       57,
                       [remove] (SourceModelSettings& s) { s.head.wavetableOptions[option::dcRemoval] = remove; });
        // With the wave off and the modulator at full level, this held value is all that reaches
        // the mixer, which gives the coupling stage a pure step.
        unit->waveCircuit.liveModulationInput = 0.5f;
        const double mixer = velmor::levelLawB (controls[mixerLevel]);
        const float first = renderOne (*unit);
        EXPECT_NEAR (first, 0.5 * mixer, 1e-3) << "the first sample passes the step";
        float last = first;
        for (int i = 0; i < 24000; ++i)
            last = renderOne (*unit);
        // A 2 Hz high-pass decays with a time constant of about 80 ms. After 24000 samples, or 0.5
        // s, a step of 0.5 has shrunk to roughly 0.001, below the limit; without the stage the
        // offset stays in full.
        if (remove)
            EXPECT_LT (std::abs (last), 0.005f) << "a 2 Hz high-pass after 0.5 s";
        else
            EXPECT_NEAR (last, 0.5 * mixer, 1e-6);
    }
}

TEST (LumenWavetableSource, TheAsymmetricLawFoldsOnlyNegativeSamples)
{
    // Three units run side by side: one without folding as the reference, one folding under the
    // asymmetric option and one under the ordinary law. The sign of the reference tells which half
    // a sample belongs to.
    auto dry = defaults();
    auto folded = defaults();
    folded[fold] = 3.0f;
    const Edit asymmetric = [] (SourceModelSettings& s) { s.head.wavetableOptions[option::asymmetricFold] = true; };

    auto reference = lumenUnit (dry, 220.0, 57, asymmetric);
    auto unit = lumenUnit (folded, 220.0, 57, asymmetric);
    auto symmetric = lumenUnit (folded);
    int negativeChanged = 0;
    int positiveChangedBySine = 0;
    for (int i = 0; i < 2400; ++i)
    {
        const float r = renderOne (*reference);
        const float y = renderOne (*unit);
        const float z = renderOne (*symmetric);
        // Samples at or above zero must match bit for bit, so the fold has to pass them through
        // untouched. The 0.05 margin keeps samples close to zero out of the counts of changed
        // ones.
        if (r >= 0.0f)
            ASSERT_EQ (std::bit_cast<uint32_t> (y), std::bit_cast<uint32_t> (r)) << i;
        else if (r < -0.05f && y != r)
            ++negativeChanged;
        if (r > 0.05f && z != r)
            ++positiveChangedBySine;
    }
    // 2400 samples hold 11 cycles of 220 Hz, about 1200 samples on each side of zero, so 500 is
    // well within reach when folding works.
    EXPECT_GT (negativeChanged, 500);
    EXPECT_GT (positiveChangedBySine, 500) << "the symmetric law folds both halves";

    // FOLD SHAPE 1 keeps the sine law under the asymmetric option.
    auto triangle = folded;
    triangle[foldShape] = 1.0f;
    auto shaped = lumenUnit (triangle, 220.0, 57, asymmetric);
    auto plain = lumenUnit (dry, 220.0, 57, asymmetric);
    bool positiveFolded = false;
    for (int i = 0; i < 480; ++i)
    {
        const float r = renderOne (*plain);
        // Once a folded sample has been found, the || no longer renders the shaped unit and it
        // falls behind the plain one. That does not matter, because the flag stays true.
        positiveFolded = positiveFolded || (renderOne (*shaped) != r && r > 0.05f);
    }
    EXPECT_TRUE (positiveFolded);
}

//==============================================================================
// Silent cases

TEST (LumenWavetableSource, AnAbsentBankCopyGivesSilenceWhileTheUnitKeepsItsPhase)
{
    auto unit = lumenUnit (defaults());
    // Only the source's own bank pointer is cleared here; the unit was prepared with a bank. The
    // second unit below gets none from the start, and both must end up silent.
    unit->lumenWavetableState.bank = nullptr;
    unit->setPhase (0.3);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (renderOne (*unit), 0.0f);
    // Exact equality is meant: the silent path must not advance the phase at all, not even by a
    // rounding error.
    EXPECT_EQ (unit->phase, 0.3);
    EXPECT_EQ (unit->lastOutput, 0.0f);

    auto bankless = lumenUnit (defaults(), 220.0, 57, {}, nullptr);
    bankless->setPhase (0.6);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (renderOne (*bankless), 0.0f);
    EXPECT_EQ (bankless->phase, 0.6);
}

TEST (LumenWavetableSource, ExtremeControlsStayFiniteAndAllocateNothing)
{
    auto controls = defaults();
    controls[freqMod] = 1.0f;
    controls[fmRange] = 5.0f;
    controls[fold] = 6.0f;
    controls[foldMod] = 1.0f;
    controls[noiseMod] = 0.6f;
    controls[noiseLevel] = 0.5f;
    controls[noiseTone] = 0.7f;
    controls[phaseSkew] = 0.6f;
    controls[skewMod] = 1.0f;
    controls[phaseShape] = 6.0f;
    controls[pulseWidth] = 0.1f;
    controls[dcCut] = 20.0f;
    controls[mixerLevel] = 1.0f;
    controls[modLevel] = 1.0f;
    const Edit allOptions = [] (SourceModelSettings& s)
    {
        s.head.lumenWavetableOption = true;
        s.head.wavetableOptions = { true, true, true };
    };
    // The frequencies run from a standing carrier at 0 Hz to 20 kHz, close to half the sample
    // rate, with a fresh unit for each.
    for (const double hz : { 0.0, 20.0, 3000.0, 20000.0 })
    {
        auto unit = lumenUnit (controls, hz, 100, allOptions);
        std::vector<float> out (24000);
        // Set up after the unit and the buffer, and read before the value checks, so that only the
        // rendering is counted.
        velmor::test::ScopedAllocationCounter counter;
        for (auto& y : out)
            y = renderOne (*unit, 0.7f);
        EXPECT_EQ (counter.allocations(), 0u) << hz;
        for (const float y : out)
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 16.0f) << hz;
    }
}

//==============================================================================
// From the snapshot

struct CoreCase
{
    const char* label;
    int model;
    int core;
    int expectedKind;
};

// For models 0 and 13 the core number becomes the source kind. The other two models ignore it and
// stay at kind 0.
const CoreCase coreCases[]{
    { "wavetable, saved core", 0, 0, 0 },
    { "wavetable, vector", 0, 1, 1 },
    { "wavetable, spectrum: the Lumen wavetable", 0, 2, 2 },
    { "Overtone, spectrum: the Lumen partials", 13, 2, 2 },
    { "Overtone, vector", 13, 1, 1 },
    { "a modelled engine has one form", 5, 2, 0 },
    { "the Lumen DCO has one form", 12, 1, 0 },
};

class SynthesisCore : public testing::TestWithParam<CoreCase>
{
};

TEST_P (SynthesisCore, PicksTheSourceKindOfTheEnginesWithForms)
{
    const auto& c = GetParam();
    velmor::SourceBlock block;
    block.model = c.model;
    block.spectralCore = c.core;
    EXPECT_EQ (velmor::makeSourceModelSettings (block, 120.0).head.sourceKind, c.expectedKind) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthesisCore, testing::ValuesIn (coreCases));

TEST (SynthesisCore, TheLumenWavetableOptionsReachTheUnitSettings)
{
    velmor::SourceBlock block;
    block.spectralCore = lumenKind;
    // A block with only the core chosen must leave all the options off, so picking this source
    // alone does not change its sound.
    EXPECT_EQ (velmor::makeSourceModelSettings (block, 120.0).head.wavetableOptions, (std::array<bool, 3>{}));
    EXPECT_FALSE (velmor::makeSourceModelSettings (block, 120.0).head.lumenWavetableOption);

    block.lumenSmoothLevels = true;
    block.spectrumSync = true;
    block.spectrumAC = true;
    block.spectrumAsymmetricFold = true;
    const auto s = velmor::makeSourceModelSettings (block, 120.0);
    EXPECT_TRUE (s.head.lumenWavetableOption);
    EXPECT_TRUE (s.head.wavetableOptions[option::resetOnModulator]);
    EXPECT_TRUE (s.head.wavetableOptions[option::dcRemoval]);
    EXPECT_TRUE (s.head.wavetableOptions[option::asymmetricFold]);
}

//==============================================================================
// Blocks against samples

/** The unit and Lumen state a block leaves behind, bit for bit. */
std::vector<uint64_t> stateOf (const OscillatorUnit& u)
{
    // Floats are widened from their 32-bit patterns and doubles taken as they are, so the
    // comparison also tells -0 from 0. A state field missing from this list is not compared, so a
    // new one that carries over between samples needs an entry here.
    const auto& s = u.lumenWavetableState;
    const auto bits = [] (double x) { return std::bit_cast<uint64_t> (x); };
    std::vector<uint64_t> v{ bits (u.phase),
                             std::bit_cast<uint32_t> (u.lastOutput),
                             std::bit_cast<uint32_t> (u.preMixerOutput),
                             u.cycleWrapped,
                             bits (s.phase),
                             bits (s.randomStart),
                             s.randomState,
                             bits (s.noiseLowpass),
                             bits (s.previousWhite),
                             bits (s.dcRemovalInput),
                             bits (s.dcRemovalOutput),
                             std::bit_cast<uint32_t> (s.output),
                             std::bit_cast<uint32_t> (s.preLevelOutput),
                             s.wrapped };
    for (const double g : s.smoothedGains)
        v.push_back (bits (g));
    for (size_t i = 0; i < 2; ++i)
    {
        v.push_back (bits (s.dcCutInput[i]));
        v.push_back (bits (s.dcCutOutput[i]));
    }
    return v;
}

// Describes one passage: the unit starts with setUp, and moved is applied on top of it, not on the
// defaults. What setUp changed therefore stays unless moved sets it again.
struct LumenBlockCase
{
    const char* label;
    Edit setUp;
    Edit moved; ///< applied between blocks in the passage's middle
    float position = 0.0f;
    bool withoutBankCopy = false;
};

void fmFoldAndNoise (SourceModelSettings& s)
{
    auto& c = s.waveCircuitControls;
    c[freqMod] = 0.5f;
    c[fold] = 2.0f;
    c[noiseMod] = 0.3f;
    c[noiseLevel] = 0.2f;
}

// Turns on all the switches and moves most stages away from neutral at once, so a block has to
// carry every one of them across its borders. Choices such as the modulation type are stored as
// floats in the control array, hence the casts.
void everyOption (SourceModelSettings& s)
{
    s.head.lumenWavetableOption = true;
    s.head.wavetableOptions[option::resetOnModulator] = true;
    s.head.wavetableOptions[option::dcRemoval] = true;
    s.head.wavetableOptions[option::asymmetricFold] = true;
    auto& c = s.waveCircuitControls;
    c[modType] = static_cast<float> (exponentialFm);
    c[freqMod] = 0.6f;
    c[fold] = 3.0f;
    c[foldMod] = 0.3f;
    c[phaseSkew] = 0.4f;
    c[skewMod] = 0.5f;
    c[phaseShape] = 1.0f;
    c[pulseWidth] = 0.35f;
    c[modTuning] = static_cast<float> (tuningRatio);
    c[modRatio] = 1.5f;
    c[noiseLevel] = 0.3f;
    c[noiseTone] = -0.4f;
    c[modLevel] = 0.5f;
    c[sourceLevel] = 0.7f;
    c[dcCut] = 20.0f;
    c[tableMorph] = 1.0f;
}

// Starts from everyOption, so smoothing stays on while the noise and modulator levels drop to
// zero. The gains are still gliding after the change, and a block must not treat a level as silent
// before its glide has ended.
void quietedSmoothly (SourceModelSettings& s)
{
    everyOption (s);
    s.head.wavetableOptions[option::dcRemoval] = false;
    auto& c = s.waveCircuitControls;
    c[noiseLevel] = 0.0f;
    c[modLevel] = 0.0f;
    c[mixerLevel] = 0.2f;
}

// The modulator is set in hertz and does not follow the key. At KEY FOLLOW 40 the carrier of note
// 57 plays 1.2 semitones below note 60, about 244 Hz instead of 220.
void amplitudeOnAFixedModulator (SourceModelSettings& s)
{
    auto& c = s.waveCircuitControls;
    c[modType] = static_cast<float> (amplitudeModulation);
    c[freqMod] = 0.5f;
    c[modTuning] = static_cast<float> (tuningHz);
    c[modHz] = 31.0f;
    c[modWave] = 3.0f;
    c[modPhase] = 45.0f;
    c[linkPhase] = 1.0f;
    c[foldShape] = 2.0f;
    c[fold] = 0.7f;
    c[keyFollow] = 40.0f;
}

void linearFmResetByTheModulator (SourceModelSettings& s)
{
    s.head.wavetableOptions[option::resetOnModulator] = true;
    auto& c = s.waveCircuitControls;
    c[modType] = static_cast<float> (linearFm);
    c[freqMod] = 0.7f;
    c[fmRange] = 5.0f;
    c[modTuning] = static_cast<float> (tuningNote);
    c[modCoarse] = -5.0f;
    c[phaseMod] = 0.1f;
    c[noiseMod] = 0.5f;
    c[noiseTone] = 0.8f;
}

// Serves as a callable edit that changes nothing. The test calls moved without checking it for
// emptiness, so a case without a change needs a function like this there.
void noEdit (SourceModelSettings&) {}

// GoogleTest finds this overload by its name and prints the label in place of the raw bytes of the
// case.
void PrintTo (const LumenBlockCase& c, std::ostream* os)
{
    *os << c.label;
}

// Later edits build on earlier ones. In the AM case, for example, KEY FOLLOW 40 still applies
// after the move to linear FM, because that edit does not touch it.
const LumenBlockCase lumenBlockCases[]{
    { "defaults", noEdit, fmFoldAndNoise },
    { "FM, fold and noise", fmFoldAndNoise, everyOption, 0.4f },
    { "every option, then quieted with the gains smoothed", everyOption, quietedSmoothly, 0.6f },
    { "AM on a fixed modulator", amplitudeOnAFixedModulator, linearFmResetByTheModulator, 0.25f },
    { "linear FM reset by the modulator", linearFmResetByTheModulator, everyOption, 0.85f },
    { "without a bank copy", fmFoldAndNoise, everyOption, 0.3f, true },
};

class LumenWavetableBlocks : public testing::TestWithParam<LumenBlockCase>
{
};

TEST_P (LumenWavetableBlocks, RenderWhatTheSamplesRender)
{
    const auto& c = GetParam();
    const auto first = lumenSettings (defaults(), c.setUp);
    // The copy is taken before moved runs, so first stays as it was and can be restored later in
    // the passage.
    auto second = first;
    c.moved (second);

    auto byBlocks = lumenUnit (first.waveCircuitControls, 220.0, 57, c.setUp);
    auto bySamples = lumenUnit (first.waveCircuitControls, 220.0, 57, c.setUp);
    // Both units lose the pointer, or one would play while the other stays silent.
    if (c.withoutBankCopy)
        byBlocks->lumenWavetableState.bank = bySamples->lumenWavetableState.bank = nullptr;

    blockpassage::expectBlocksRenderTheSamples (
        *byBlocks,
        *bySamples,
        c.label,
        c.position,
        [&second] (OscillatorUnit& unit) { unit.applyModelSettings (second, {}); },
        [&first] (OscillatorUnit& unit) { unit.applyModelSettings (first, {}); },
        stateOf);
    // A fatal failure inside the helper only leaves the helper, so the test has to stop here
    // itself.
    if (testing::Test::HasFatalFailure())
        return;
    if (!c.withoutBankCopy)
    {
        // Two silent units would agree as well, so the last sample must differ from zero. The case
        // without a bank copy is left out because silence is its correct result.
        EXPECT_NE (byBlocks->lastOutput, 0.0f) << c.label << ": the passage is heard";
    }
}

INSTANTIATE_TEST_SUITE_P (Passages, LumenWavetableBlocks, testing::ValuesIn (lumenBlockCases));

TEST (LumenWavetableSource, BlocksAllocateNothing)
{
    // All options are on, so 100 blocks of 256 samples, about half a second, take the allocation
    // count through the fullest path.
    auto unit = lumenUnit (defaults(), 1000.0, 80, everyOption);
    std::vector<float> out (256);
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 100; ++b)
        unit->renderBlock (out.data(), 256, 0.5f, 0.0, 0, 0.0f, 0, 0.0f);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
