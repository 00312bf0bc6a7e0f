/*
 * Sets up a unit or a LumenWavetableState, performs one operation and reads the resulting public
 * fields or samples. Tests that need a bank or a definite rate start from preparedUnit, while
 * seeding, note and clamping checks use a bare unit as constructed. Banks reach the unit as plain
 * pointers, so a test that builds its own keeps the owning pointer in a local variable. State is
 * often overwritten by hand between two calls, so that the later call alone can account for what
 * is checked.
 */
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/WavetableBankBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

// Prepares the unit without starting a note or applying settings. The bank is not owned by the
// unit and has to stay alive for as long as the unit reads it.
std::unique_ptr<velmor::OscillatorUnit> preparedUnit (const velmor::WavetableBank* bank, double rate = 48000.0)
{
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (rate, bank, 0.0);
    return unit;
}

/** A bank of n frames; frame f holds the constant f at every level (so a read tells the frame). */
velmor::WavetableBankPtr constantFramesBank (int n)
{
    // Filling whole rows makes the phase irrelevant to a read: a single frame gives its own
    // number, and a blend of two gives a fraction between their numbers.
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (static_cast<size_t> (n));
    for (int f = 0; f < n; ++f)
        for (auto& level : bank->frames[static_cast<size_t> (f)].levels)
            level.fill (static_cast<float> (f));
    return bank;
}

TEST (OscillatorUnitBandLevel, FollowsTheFrequency)
{
    struct Case
    {
        double hz;
        int level;
    };
    // At 48 kHz, lower pitches take higher levels, and 0 Hz takes level 0 like the top of the
    // range. The 22 and 23 Hz rows sit on either side of the step from 10 to 9. One unit serves
    // all rows, so the level must move in both directions.
    const Case cases[]{ { 440.0, 5 }, { 20000.0, 0 }, { 10.0, 10 }, { 0.0, 0 }, { 23.0, 9 }, { 22.0, 10 } };
    auto unit = preparedUnit (velmor::getFactoryCoreTables());

    for (const auto& c : cases)
    {
        unit->setFrequency (c.hz);
        EXPECT_EQ (unit->bandLevel, c.level) << c.hz << " Hz";
    }
}

TEST (OscillatorUnitBandLevel, WithoutABankTheLevelStaysButTheIncrementChanges)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    unit->setFrequency (440.0);
    // Takes the bank away while the level is 5, from 440 Hz. With a bank, 10 Hz would select level
    // 10, so a level still at 5 shows that it was left alone, while the step follows the new
    // pitch.
    unit->prepare (48000.0, nullptr, 0.0);
    unit->setFrequency (10.0);
    EXPECT_EQ (unit->bandLevel, 5);
    EXPECT_DOUBLE_EQ (unit->phaseIncrement, 10.0 / 48000.0);

    // A NaN pitch is stored as 0, so it does not spread into the phase step.
    unit->setFrequency (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (unit->frequency, 0.0);
}

TEST (OscillatorUnitPhase, SetPhaseWrapsAndRejectsNan)
{
    velmor::OscillatorUnit unit;
    unit.setPhase (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (unit.phase, 0.0);
    // 2.75 loses its two whole cycles. The values are exact in binary, so the phase can be
    // compared without tolerance; the sub phase is half of it, and the offset phase is moved in
    // the same call.
    unit.setPhase (2.75);
    EXPECT_EQ (unit.phase, 0.75);
    EXPECT_DOUBLE_EQ (unit.subPhase, 0.375);
    EXPECT_NEAR (unit.offsetPhase, 0.06, 1.0e-12);
}

TEST (OscillatorUnitSeed, ZeroSeedsGeneratorsWithOneButHashesTraitsFromZero)
{
    // Two derivations are kept apart: the generators replace a seed of 0 with 1, while the traits
    // and drift phases are computed from the 0 itself. Replacing the seed before both would change
    // the traits.
    velmor::OscillatorUnit unit;
    unit.setSeed (0);
    EXPECT_EQ (unit.seedIndex, 0u);
    EXPECT_EQ (unit.samplePlayerForRender()->randomState, 1u);
    EXPECT_EQ (unit.scanState.randomState, 1u);
    EXPECT_EQ (unit.grainSeed, 1u);
    const velmor::UnitRandomTraits fromZero (0u);
    EXPECT_EQ (unit.randomTrait1, fromZero.trait1);
    EXPECT_EQ (unit.randomTrait4, fromZero.trait4);
    EXPECT_EQ (unit.driftPhases[2], fromZero.trait1);
}

TEST (OscillatorUnitSeed, NewUnitCarriesTheConstructionTraitsAndItsOwnSeedIndex)
{
    // Neither setSeed nor prepare has run. The traits come from one constant and seedIndex holds
    // another, and the drift steps are the trait rates divided by 44100, the rate in force before
    // prepare.
    velmor::OscillatorUnit unit;
    const velmor::UnitRandomTraits traits (0x4F524741u);
    EXPECT_EQ (unit.randomTrait2, traits.trait2);
    EXPECT_DOUBLE_EQ (unit.driftIncrements[2], traits.trait3 / 44100.0);
    EXPECT_EQ (unit.seedIndex, 0x1234567u);
}

TEST (OscillatorUnitNote, VelocityIsSanitised)
{
    velmor::OscillatorUnit unit;
    // NaN counts as full velocity, not as silence, and 1.5 is limited to the same 1.0.
    unit.setNoteAndVelocity (std::numeric_limits<float>::quiet_NaN(), false, 60);
    EXPECT_EQ (unit.velocity, 1.0f);
    unit.setNoteAndVelocity (1.5f, true, 61);
    EXPECT_EQ (unit.velocity, 1.0f);
    EXPECT_EQ (unit.note, 61);
    EXPECT_TRUE (unit.legato);
}

TEST (OscillatorUnitFrames, SnappingGivesEachFrameAnEqualShare)
{
    const auto bank = constantFramesBank (5);
    auto unit = preparedUnit (bank.get());
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.snapFrames = true;
    unit->applyModelSettings (settings, {});

    struct Case
    {
        float position;
        float frame;
    };
    // With five frames a share is 0.2 wide and its upper edge belongs to the lower frame: 0.2
    // still reads frame 0, while 0.21 reads frame 1. Position 1.0 stays on frame 4 and does not
    // run past the end.
    for (const auto& c :
         { Case{ 0.0f, 0.0f }, Case{ 0.2f, 0.0f }, Case{ 0.21f, 1.0f }, Case{ 0.99f, 4.0f }, Case{ 1.0f, 4.0f } })
        EXPECT_FLOAT_EQ (unit->renderSample (c.position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false), c.frame) << c.position;
}

// Blending spreads the position over the four gaps between five frames: 0.2 times 4 is 0.8, so the
// result is 0.2 of frame 0 plus 0.8 of frame 1, or 0.8. Snapping gives frame 0 at the same
// position.
TEST (OscillatorUnitFrames, WithoutSnappingPositionsBlendFrames)
{
    const auto bank = constantFramesBank (5);
    auto unit = preparedUnit (bank.get());
    EXPECT_FLOAT_EQ (unit->renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false), 0.8f);
}

TEST (OscillatorUnitDispatch, LumenSampleSourceWithoutSampleDataIsSilent)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.sourceKind = 2;
    settings.head.lumenSample = true;
    unit->applyModelSettings (settings, {});
    unit->setFrequency (220.0);
    // Taken after the setup, so only the 64 renders could move it. The silent path must leave the
    // phase exactly where it was, not merely output zeros.
    const double phaseBefore = unit->phase;

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (unit->renderSample (0.5f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false), 0.0f);
    EXPECT_EQ (unit->sideSample(), 0.0f);
    EXPECT_EQ (unit->phase, phaseBefore);
}

// The bank pointer decides: the same bank at another rate keeps the player's position, and a
// different bank puts it back to -1. The feedback delay follows the rate in either case, 1 sample
// at 96 kHz and 2 at 192 kHz, which is the same length of time.
TEST (OscillatorUnitLifecycle, PrepareKeepsPlaybackOnARateChangeAndResetsOnABankChange)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    unit->samplePlayerForRender()->position = 123.0;
    unit->prepare (96000.0, velmor::getFactoryCoreTables(), 48000.0);
    EXPECT_EQ (unit->samplePlayerForRender()->position, 123.0);
    EXPECT_EQ (unit->feedback.delay, 1);

    const auto other = constantFramesBank (2);
    unit->prepare (192000.0, other.get(), 48000.0);
    EXPECT_EQ (unit->samplePlayerForRender()->position, -1.0);
    EXPECT_EQ (unit->feedback.delay, 2);
}

TEST (OscillatorUnitLifecycle, LegatoStartKeepsPlaybackWhileHeldAndResetsTransportAfterRelease)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (1);
    // Sixteen zero samples a channel are enough, since the test reads positions and never renders.
    auto data = std::make_unique<velmor::SampleSourceData>();
    data->settings.sampleMode = 3;
    data->channels[0].assign (16, 0.0f);
    data->channels[1].assign (16, 0.0f);
    bank->sampleData = std::move (data);

    auto unit = preparedUnit (bank.get());
    unit->startNote (true);
    unit->samplePlayerForRender()->position = 5.0;
    unit->scanState.position = 6.0;
    unit->startNote (false);
    EXPECT_EQ (unit->samplePlayerForRender()->position, 5.0);
    EXPECT_EQ (unit->scanState.position, 6.0);

    // Clearing noteHeld stands for a release. The next legato start then resets the scan position
    // to -1 but still leaves the sample player at 5, and marks the note as held again.
    unit->noteHeld = false;
    unit->startNote (false);
    EXPECT_EQ (unit->samplePlayerForRender()->position, 5.0);
    EXPECT_EQ (unit->scanState.position, -1.0);
    EXPECT_TRUE (unit->noteHeld);
}

TEST (OscillatorUnitSettings, IdenticalSettingsChangeNothing)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.engineId = 1;
    unit->applyModelSettings (settings, {});
    // Cleared by hand so that only the second, identical call could set it. The wave change below
    // then has to raise it, because engine 1 is active.
    unit->declickPending = false;
    unit->applyModelSettings (settings, {});
    EXPECT_FALSE (unit->declickPending);

    settings.head.baseWave = 2;
    unit->applyModelSettings (settings, {});
    EXPECT_TRUE (unit->declickPending);
}

// The counterpart of the case above: with the engine left at zero, a new base wave raises no
// declick.
TEST (OscillatorUnitSettings, WaveChangeOnEngineZeroDoesNotDeclick)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.baseWave = 3;
    unit->applyModelSettings (settings, {});
    EXPECT_FALSE (unit->declickPending);
}

TEST (OscillatorUnitSettings, SwitchToVoltageMovesThePhase)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    unit->setPhase (0.9);
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.engineId = 5;
    settings.head.characterSetting = 0.5f;
    unit->applyModelSettings (settings, {});
    // The move depends on the character setting: 0.9 + 0.1585 + 0.123456789 is 1.181956789, which
    // wraps to 0.181956789.
    const double expected = 0.9 + 0.317 * 0.5 + 0.123456789;
    EXPECT_NEAR (unit->phase, expected - std::floor (expected), 1.0e-12);
    EXPECT_TRUE (unit->declickPending);
}

TEST (OscillatorUnitSettings, WaveCircuitControlsAreSanitisedAndTheLumenFastPathKeepsDeclick)
{
    std::array<velmor::OscillatorUnit, 3> units;
    for (auto& u : units)
        u.prepare (48000.0, velmor::getFactoryCoreTables(), 0.0);

    // The first call brings all three units to source kind 2, and the flags are cleared after it.
    // The second call then differs in the circuit controls alone, so a raised flag could only come
    // from those.
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.sourceKind = 2;
    velmor::applySourceModelSettings (units.data(), 3, settings, {});
    for (auto& u : units)
        u.declickPending = false;

    // NaN falls back to a value of about 0.669951 and 100 is limited to 64. The limited value must
    // also reach the copy in lumenWavetableState, and in every unit of the array.
    settings.waveCircuitControls[16] = std::numeric_limits<float>::quiet_NaN();
    settings.waveCircuitControls[4] = 100.0f;
    velmor::applySourceModelSettings (units.data(), 3, settings, {});

    for (const auto& u : units)
    {
        EXPECT_NEAR (u.settings.waveCircuitControls[16], 0.669951f, 1.0e-6f);
        EXPECT_EQ (u.settings.waveCircuitControls[4], 64.0f);
        EXPECT_EQ (u.lumenWavetableState.controls[4], 64.0f);
        EXPECT_FALSE (u.declickPending);
    }
}

// Setting and modulation are added before limiting: 0.8 + 0.5 stops at 1, and 10 + 5 stops at 12.
TEST (OscillatorUnitSettings, ModOffsetsAreClamped)
{
    velmor::OscillatorUnit unit;
    unit.settings.head.characterSetting = 0.8f;
    unit.settings.head.driftSetting = 10.0f;
    unit.characterModulation = 0.5f;
    unit.driftModulation = 5.0f;
    velmor::applyUnitModOffsets (unit);
    EXPECT_EQ (unit.characterTarget, 1.0f);
    EXPECT_EQ (unit.driftTarget, 12.0f);
}

} // namespace

namespace
{

TEST (OscillatorUnitSettings, SamplePlayerControlsAreConvertedFromTheSettings)
{
    auto unit = preparedUnit (velmor::getFactoryCoreTables());
    auto settings = velmor::SourceModelSettings::defaults();
    // Covers replacement, scaling and limits in one call: a NaN resonance becomes 0.3, a mix of
    // 150 ends at 1, length 50 becomes a ratio of 0.5 and pitch random 25 becomes 3 semitones. The
    // tempo stops at 1000, and the mask keeps its low twelve bits.
    settings.head.resonatorResonance = std::numeric_limits<float>::quiet_NaN();
    settings.head.resonatorMix = 150.0f;
    settings.head.lumenSampleControls[0] = 100.0f; // clock rate
    settings.head.lumenSampleControls[3] = 50.0f;  // grain length
    settings.head.lumenSampleControls[5] = 25.0f;  // pitch random
    settings.head.tempoBpm = 5000.0f;
    settings.head.scaleMask = 0x1fff;
    unit->applyModelSettings (settings, {});

    const auto& c = unit->samplePlayerForRender()->controls;
    EXPECT_FLOAT_EQ (unit->samplePlayerForRender()->resonator.resonance, 0.3f);
    EXPECT_FLOAT_EQ (unit->samplePlayerForRender()->resonator.mix, 1.0f);
    EXPECT_NEAR (c.lumenFreeRate, 250.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (c.lumenLengthRatio, 0.5);
    EXPECT_FLOAT_EQ (c.pitchRandomSemitones, 3.0f);
    EXPECT_EQ (c.tempoBpm, 1000.0f);
    EXPECT_EQ (c.scaleMask, 0xfff);
    EXPECT_EQ (c.decayShape, -1.0f);
    EXPECT_EQ (c.levelGain, 1.0);
}

} // namespace

namespace
{

TEST (LumenWavetableState, ControlsDeriveGainsOnlyWhenTheyChange)
{
    velmor::LumenWavetableState state;
    state.prepare (48000.0);
    EXPECT_NEAR (state.sourceGain, 1.0, 1.0e-12);
    EXPECT_NEAR (state.mixerGain, 1.0, 1.0e-5); // the default fader position sits at 0 dB

    auto requested = state.controls;
    requested[26] = 1.0f; // NOISE LEVEL
    requested[3] = 1.0f;  // FREQ MOD
    // Cleared so that a set flag can only come from applyControls. Noise level and frequency
    // modulation change their gains without asking for a retune, while key follow asks for both.
    state.retuneCarrier = state.retuneModulator = false;
    state.applyControls (requested);
    EXPECT_NEAR (state.noiseGain, 1.0, 1.0e-12);
    EXPECT_NEAR (state.fmDepthHz, 4000.0, 1.0e-9);
    EXPECT_FALSE (state.retuneCarrier);

    requested[15] = 50.0f; // KEY FOLLOW
    state.applyControls (requested);
    EXPECT_TRUE (state.retuneCarrier);
    EXPECT_TRUE (state.retuneModulator);
}

TEST (LumenWavetableState, ModulatorPitch)
{
    velmor::LumenWavetableState state;
    state.prepare (48000.0);
    state.bank = velmor::getFactoryCoreTables();
    state.frequency = 440.0;
    state.keyRatio = 0.5;
    state.modulatorValue = 2.0;
    // The carrier runs at 440 times 0.5, or 220 Hz, and the modulator at twice that, 440 Hz. The
    // modulator's band level is the one for the carrier's 220 Hz.
    state.updateModulatorPitch();
    EXPECT_DOUBLE_EQ (state.carrierFrequency, 220.0);
    EXPECT_DOUBLE_EQ (state.modulatorIncrement, 440.0 / 48000.0);
    EXPECT_EQ (state.modulatorBandLevel, velmor::bandLevelForFrequency (220.0, 48000.0));

    // The modulator value is now a frequency in Hz. 40000 / 48000 would be about 0.83 of a cycle a
    // sample, so the step is held at 0.49, just below half a cycle.
    state.fixedHzModulator = true;
    state.modulatorValue = 40000.0;
    state.updateModulatorPitch();
    EXPECT_DOUBLE_EQ (state.modulatorIncrement, 0.49);
}

} // namespace
