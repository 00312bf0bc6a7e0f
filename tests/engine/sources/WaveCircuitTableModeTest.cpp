/*
 * Plays table-mode notes on private oscillator units and checks the samples and the state they
 * leave behind, along with the fold curves on their own. The usual path starts from the default
 * controls, edits a few of them, builds a sounding unit and pulls samples one at a time, comparing
 * them with a formula, a spectrum or a second unit. Wherever two units are compared bit for bit,
 * both are built with the same seed and advanced in step, because the noise state and both phases
 * move with every sample. The last part renders the same passage by blocks and by single samples
 * and requires equal results, with control changes in between.
 */
#include "BlockAgainstSamples.h"
#include "UnitSpectrum.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WaveCircuitDesign.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;
using velmor::test::decibels;
using namespace velmor::wavecircuit;

constexpr double rate = 48000.0;

using Controls = std::array<float, 40>;

// Hands out a fresh copy, so a test can edit its own set without touching another's.
Controls defaults()
{
    return SourceModelSettings::defaults().waveCircuitControls;
}

/** A private unit in table mode on a bank, playing a note at hz (note -1: none). */
std::unique_ptr<OscillatorUnit> tableUnit (const Controls& controls,
                                           double hz = 220.0,
                                           int note = 57,
                                           const velmor::WavetableBank* bank = velmor::getFactoryCoreTables())
{
    // Settings start from the defaults and only the controls are replaced, so table mode is the
    // one head field this helper changes. Frame snapping has to be applied afterwards, as the
    // block tests do.
    auto s = SourceModelSettings::defaults();
    s.head.tableMode = true;
    s.waveCircuitControls = controls;
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, bank, 0.0);
    unit->applyModelSettings (s, {});
    // The fixed seed gives two units with equal controls the same noise, which the bit-for-bit
    // comparisons depend on.
    unit->setSeed (11);
    unit->setFrequency (hz);
    unit->setNoteAndVelocity (1.0f, false, note);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    return unit;
}

/** Table position 0 of the core bank is its sine. */
float renderOne (OscillatorUnit& unit, float position = 0.0f)
{
    return unit.renderSample (position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
}

// Allocates its result, so the allocation tests call renderOne into a buffer of their own instead.
std::vector<float> renderMany (OscillatorUnit& unit, int count, float position = 0.0f)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& x : out)
        x = renderOne (unit, position);
    return out;
}

// Renders one sample and returns how far the carrier phase moved, in cycles. A negative difference
// means the phase wrapped, so a cycle is added back: from 0.998 to 0.003 reads as -0.995 + 1 =
// 0.005. It holds for forward steps below one cycle, and it leaves the unit one sample further on.
double phaseStep (OscillatorUnit& unit)
{
    const double before = unit.phase;
    renderOne (unit);
    const double d = unit.phase - before;
    return d < 0.0 ? d + 1.0 : d;
}

// The same measure for the modulator, whose running phase in table mode is held in
// tableModeStartPhase.
double modulatorStep (OscillatorUnit& unit)
{
    const double before = unit.tableModeStartPhase;
    renderOne (unit);
    const double d = unit.tableModeStartPhase - before;
    return d < 0.0 ? d + 1.0 : d;
}

// Compares 4800 samples, a tenth of a second or 22 cycles at 220 Hz, and stops at the first
// difference. Comparing bits also tells 0.0 from -0.0, so a stage counts as neutral only if it
// leaves the sample exactly alone. Position 0.3 moves off the plain sine at position 0.
bool sameOutput (const Controls& a, const Controls& b, float position = 0.3f)
{
    auto x = tableUnit (a);
    auto y = tableUnit (b);
    for (int i = 0; i < 4800; ++i)
        if (std::bit_cast<uint32_t> (renderOne (*x, position)) != std::bit_cast<uint32_t> (renderOne (*y, position)))
            return false;
    return true;
}

//==============================================================================
// The fold curve's rows

TEST (WaveFoldTable, HoldsTheCurveRowsAtTheirBreakpoints)
{
    using namespace velmor::wavefold;
    EXPECT_EQ (breakpoints.front(), 0.0);
    EXPECT_EQ (breakpoints[8], 0.36);
    EXPECT_EQ (breakpoints.back(), 1.0);
    for (const double c : rows[0])
        EXPECT_EQ (c, 0.0) << "row 0 does not fold";
    EXPECT_EQ (rows[1][0], -0.013857);
    EXPECT_EQ (rows[1][12], 9.8e-07);
    EXPECT_EQ (rows[5][1], 0.9454);
    EXPECT_EQ (rows[9][9], -0.00045342);
    EXPECT_EQ (rows[12][12], 0.017771);
    // The breakpoints must rise strictly: two equal ones would leave no interval to blend across.
    for (size_t i = 1; i < breakpoints.size(); ++i)
        EXPECT_LT (breakpoints[i - 1], breakpoints[i]);
}

TEST (WaveFoldTable, RowsBlendBetweenTheBreakpointsAroundTheDepth)
{
    using namespace velmor::wavefold;
    // L = 0.02 lies halfway between rows 0 and 1, L = 0.3 a quarter of the way from 0.28 to 0.36.
    const auto half = foldCoefficients (0.02);
    // The weight is (0.3 - 0.28) / (0.36 - 0.28) = 0.25, between rows 7 and 8.
    const auto quarter = foldCoefficients (0.3);
    for (size_t j = 0; j < half.size(); ++j)
    {
        // Row 0 is all zeros, so halfway to row 1 is simply half of row 1.
        EXPECT_NEAR (half[j], 0.5 * rows[1][j], 1e-12) << j;
        EXPECT_NEAR (quarter[j], rows[7][j] + 0.25 * (rows[8][j] - rows[7][j]), 1e-12) << j;
    }
    // Depth 1 sits on the last breakpoint, with no row above to blend towards; the result must be
    // the last row itself.
    const auto end = foldCoefficients (1.0);
    for (size_t j = 0; j < end.size(); ++j)
        EXPECT_NEAR (end[j], rows[12][j], 1e-15);
}

TEST (WaveFoldLaws, TheAsymmetricLawFoldsOnlyNegativeSamples)
{
    // Zero belongs to the untouched side, and the comparison is exact: samples from 0 up come back
    // unchanged at every depth tried.
    for (const double y : { 0.0, 0.25, 0.9, 1.0 })
        for (const double f : { 0.5, 3.0, 6.0 })
            EXPECT_EQ (foldAsymmetric (y, f), y) << y << " at " << f;
    for (const double y : { -0.2, -0.7, -1.0 })
    {
        EXPECT_EQ (foldAsymmetric (y, 0.0), y) << "FOLD 0";
        EXPECT_NE (foldAsymmetric (y, 3.0), y) << y;
        EXPECT_TRUE (std::isfinite (foldAsymmetric (y, 6.0)));
    }
    // The curve's sum S(x) by Clenshaw is the Chebyshev series: S(1) is the sum of the coefficients.
    double sum = 0.0;
    for (const double c : velmor::wavefold::rows[12])
        sum += c;
    // Every Chebyshev polynomial is 1 at x = 1, so the series collapses to the sum of its
    // coefficients. The folded value is the input plus the curve, -1 + S(1), and FOLD 6 must reach
    // the last row for this to match.
    EXPECT_NEAR (foldAsymmetric (-1.0, 6.0), sum - 1.0, 1e-12);
}

TEST (WaveFoldLaws, TheSineLawWetMixStaysFullAboveOne)
{
    // FOLD 2 folds at twice the angle of FOLD 1, with the same full wet mix.
    EXPECT_NEAR (foldSine (0.25, 1.0, 0), std::sin (M_PI * 0.25), 1e-12);
    EXPECT_NEAR (foldSine (0.25, 2.0, 0), std::sin (M_PI * 0.5), 1e-12);
    // Below 1 the depth scales the wet mix and the angle stays at that of FOLD 1: sin(pi/4) is
    // 0.7071, so half wet gives 0.25 + 0.4571 * 0.5 = 0.4786. Above 1 the mix stays full and the
    // angle grows instead.
    EXPECT_NEAR (foldSine (0.25, 0.5, 0), 0.25 + (std::sin (M_PI * 0.25) - 0.25) * 0.5, 1e-12);
    EXPECT_NEAR (foldSine (0.5, 1.0, 1), 1.0, 1e-9) << "the triangle law";
    EXPECT_EQ (foldSine (0.4, 0.0, 2), 0.4);
}

//==============================================================================
// Table mode on a private unit

TEST (WaveCircuitTableMode, DefaultsPlayTheTableAtTheKeyFollowedPitchAtUnityGain)
{
    auto unit = tableUnit (defaults(), 220.0, 57);
    const double step = 220.0 / rate;
    for (int i = 0; i < 2000; ++i)
    {
        // The phase is read before rendering, because the sample belongs to the phase the unit
        // held before it stepped on.
        const double phase = unit->phase;
        const float y = renderOne (*unit);
        ASSERT_NEAR (y, std::sin (2.0 * M_PI * phase), 2e-3) << i;
    }
    EXPECT_NEAR (phaseStep (*unit), step, 1e-12);
}

// One pitch setting and the carrier frequency it should give. KEY FOLLOW scales the distance from
// note 60: at 50 percent, note 72 plays 6 semitones above it, 261.63 * 2^0.5 = 370.0 Hz. TUNE
// OFFSET then adds its semitones.
struct PitchCase
{
    const char* label;
    float keyFollow;
    float tuneOffset;
    int note;
    double hz;
    double expectedHz;
};

const PitchCase pitchCases[]{
    { "KEY FOLLOW 100 plays the note", 100.0f, 0.0f, 72, 523.2511306, 523.2511306 },
    { "KEY FOLLOW 0 plays note 60's pitch", 0.0f, 0.0f, 72, 523.2511306, 261.6255653 },
    { "KEY FOLLOW 0 from below", 0.0f, 0.0f, 48, 130.8127827, 261.6255653 },
    { "TUNE OFFSET shifts it", 0.0f, 7.0f, 72, 523.2511306, 261.6255653 * std::exp2 (7.0 / 12.0) },
    { "KEY FOLLOW 50 plays halfway", 50.0f, 0.0f, 72, 523.2511306, 261.6255653 * std::exp2 (0.5) },
};

class TableModePitch : public testing::TestWithParam<PitchCase>
{
};

TEST_P (TableModePitch, FollowsTheKeyAsSet)
{
    const auto& c = GetParam();
    auto controls = defaults();
    controls[keyFollow] = c.keyFollow;
    controls[tuneOffset] = c.tuneOffset;
    auto unit = tableUnit (controls, c.hz, c.note);
    // The tolerance is in cycles per sample; 1e-9 at 48 kHz is about 0.00005 Hz.
    EXPECT_NEAR (phaseStep (*unit), c.expectedHz / rate, 1e-9) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases, TableModePitch, testing::ValuesIn (pitchCases));

TEST (WaveCircuitTableMode, ModTuningOneFollowsTheNoteOrFallsBackToTheRatio)
{
    auto controls = defaults();
    controls[modTuning] = 1.0f;
    // Twelve semitones double whichever pitch is the base: note 69 is 440 Hz and gives 880, the
    // 300 Hz carrier gives 600. Since 300 Hz is not the pitch of note 69, the two bases cannot be
    // mistaken for each other.
    controls[modCoarse] = 12.0f;
    auto withNote = tableUnit (controls, 300.0, 69); // the modulator follows note 69, not the frequency
    EXPECT_NEAR (modulatorStep (*withNote), 880.0 / rate, 1e-9);
    auto withoutNote = tableUnit (controls, 300.0, -1); // the coarse ratio of the carrier
    EXPECT_NEAR (modulatorStep (*withoutNote), 600.0 / rate, 1e-9);
}

TEST (WaveCircuitTableMode, NeutralSettingsLeaveTheSoundAsItIs)
{
    const auto base = defaults();

    auto centred = base;
    centred[widthShape] = 1.0f;
    EXPECT_TRUE (sameOutput (base, centred)) << "PULSE WIDTH 0.5 with the centred shape";
    auto narrow = base;
    narrow[pulseWidth] = 0.3f;
    EXPECT_FALSE (sameOutput (base, narrow));
    auto narrowCentred = narrow;
    narrowCentred[widthShape] = 1.0f;
    EXPECT_FALSE (sameOutput (narrow, narrowCentred)) << "the two width shapes differ off 0.5";

    // With no depth and no modulation the fold has to drop out entirely, whichever law is chosen;
    // even a rounding difference would fail here.
    for (const float shape : { 1.0f, 2.0f })
    {
        auto foldShaped = base;
        foldShaped[foldShape] = shape;
        EXPECT_TRUE (sameOutput (base, foldShaped)) << "FOLD 0 and FOLD MOD 0 never fold";
    }
    // The counter-check: a real fold depth must show up in the comparison that the neutral
    // settings pass.
    auto folded = base;
    folded[fold] = 2.0f;
    EXPECT_FALSE (sameOutput (base, folded));
}

TEST (WaveCircuitTableMode, AmplitudeModulationAddsTheSideLines)
{
    auto controls = defaults();
    controls[modType] = 2.0f;
    controls[freqMod] = 0.5f;
    controls[modCoarse] = 7.0f;
    constexpr double hz = 220.0;
    // Seven semitones up is 329.6 Hz, which puts the side lines at 109.6 and 549.6 Hz, clear of
    // the carrier and of the modulator itself.
    const double modulator = hz * std::exp2 (7.0 / 12.0);
    auto unit = tableUnit (controls, hz, 57);
    const velmor::test::UnitSpectrum spectrum ([&] { return renderOne (*unit); }, rate);
    const double carrier = spectrum.at (hz);
    // The lines below are measured relative to the carrier, so it must be present first.
    EXPECT_GT (carrier, 1.0);
    // At depth 0.5 the carrier keeps 0.5, and the product of two sines splits the other 0.5 into
    // two lines of 0.25. Each side line is therefore half the carrier, about -6 dB.
    EXPECT_NEAR (decibels (spectrum.at (modulator - hz) / carrier), decibels (0.25 / 0.5), 1.0);
    EXPECT_NEAR (decibels (spectrum.at (modulator + hz) / carrier), decibels (0.25 / 0.5), 1.0);
    EXPECT_LT (decibels (spectrum.at (modulator) / carrier), -60.0) << "no modulator line at MOD LEVEL 0";
}

TEST (WaveCircuitTableMode, AnAbsentBankGivesSilenceAndKeepsThePhase)
{
    auto unit = tableUnit (defaults(), 220.0, 57, nullptr);
    // Set after the note has started, since the helper resets the phase to 0. A value other than 0
    // shows that the phase is held rather than reset.
    unit->setPhase (0.3);
    for (const float y : renderMany (*unit, 256))
        ASSERT_EQ (y, 0.0f);
    EXPECT_EQ (unit->phase, 0.3);
}

// An input and the value the renderer must treat it as. Non-finite inputs become 0 and finite ones
// are limited to -64..64, so infinity does not end up at the limit.
struct LiveInputCase
{
    const char* label;
    float input;
    float readsAs;
};

const LiveInputCase liveInputCases[]{
    { "NaN reads as 0", std::numeric_limits<float>::quiet_NaN(), 0.0f },
    { "infinity reads as 0", std::numeric_limits<float>::infinity(), 0.0f },
    { "1e6 is clamped to 64", 1.0e6f, 64.0f },
    { "-1e6 is clamped to -64", -1.0e6f, -64.0f },
    { "0.3 passes", 0.3f, 0.3f },
};

class TableModeLiveInput : public testing::TestWithParam<LiveInputCase>
{
};

TEST_P (TableModeLiveInput, ReplacesTheModulatorWithinItsBounds)
{
    const auto& c = GetParam();
    auto controls = defaults();
    controls[modInput] = 1.0f;
    controls[phaseMod] = 0.01f;
    controls[modLevel] = 0.5f; // the input also reaches the mixer
    auto unit = tableUnit (controls);
    // The reference receives the already bounded value, so equal bits show that the bounding
    // happens before the input reaches the phase or the mixer.
    auto reference = tableUnit (controls);
    unit->waveCircuit.liveModulationInput = c.input;
    reference->waveCircuit.liveModulationInput = c.readsAs;
    for (int i = 0; i < 480; ++i)
    {
        const float y = renderOne (*unit);
        ASSERT_TRUE (std::isfinite (y)) << c.label;
        ASSERT_EQ (std::bit_cast<uint32_t> (y), std::bit_cast<uint32_t> (renderOne (*reference)))
            << c.label << " " << i;
    }
    // An input read as 0 sounds the same as no input, so those cases have no difference to find.
    if (c.readsAs != 0.0f)
    {
        // The input is heard: the same input against none.
        auto moved = tableUnit (controls);
        auto still = tableUnit (controls);
        moved->waveCircuit.liveModulationInput = c.input;
        bool differs = false;
        // Once a difference is found neither unit is rendered again; until then both advance
        // together.
        for (int i = 0; i < 48; ++i)
            differs = differs || renderOne (*moved) != renderOne (*still);
        EXPECT_TRUE (differs) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (Inputs, TableModeLiveInput, testing::ValuesIn (liveInputCases));

TEST (WaveCircuitTableMode, FmFoldAndNoiseStayFiniteAndAllocateNothing)
{
    auto controls = defaults();
    controls[freqMod] = 0.8f;
    controls[fmRange] = 5.0f;
    controls[fold] = 6.0f;
    controls[foldMod] = 1.0f;
    controls[noiseMod] = 0.6f;
    controls[noiseLevel] = 0.5f;
    controls[noiseTone] = -0.7f;
    controls[phaseSkew] = 0.6f;
    controls[skewMod] = 1.0f;
    controls[phaseShape] = 5.0f;
    controls[dcCut] = 20.0f;
    controls[mixerLevel] = 1.0f;
    auto unit = tableUnit (controls, 3000.0, 100);
    // The buffer and the unit are made before the counter starts, so only rendering is counted.
    // The samples are checked after the count has been read, which keeps the test framework's own
    // allocations out of it.
    std::vector<float> out (48000);
    velmor::test::ScopedAllocationCounter counter;
    for (auto& y : out)
        y = renderOne (*unit, 0.7f);
    EXPECT_EQ (counter.allocations(), 0u);
    for (const float y : out)
        ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 16.0f);
}

} // namespace

//==============================================================================
// Blocks against samples

namespace
{

/** The unit state a block leaves behind, bit for bit. */
struct UnitState
{
    // Floating-point fields are stored as bit patterns so that the defaulted comparison is exact:
    // 0.0 and -0.0 differ, and a NaN equals the same NaN, neither of which holds when comparing
    // doubles.
    uint64_t phase;
    uint64_t modulatorPhase;
    uint32_t random;
    uint32_t last;
    uint32_t preMixer;
    bool wrapped;
    uint64_t noise[2];
    uint64_t dc[4];

    bool operator== (const UnitState&) const = default;
};

// Fills the fields by position, so the order here must follow the struct: low-pass before previous
// white, then both DC inputs before both outputs. State that carries over between samples goes
// unchecked unless it is added in both places.
UnitState stateOf (const OscillatorUnit& u)
{
    const auto& w = u.waveCircuit;
    return { std::bit_cast<uint64_t> (u.phase),
             std::bit_cast<uint64_t> (u.tableModeStartPhase),
             u.randomState,
             std::bit_cast<uint32_t> (u.lastOutput),
             std::bit_cast<uint32_t> (u.preMixerOutput),
             u.cycleWrapped,
             { std::bit_cast<uint64_t> (w.noiseLowpass), std::bit_cast<uint64_t> (w.previousWhite) },
             { std::bit_cast<uint64_t> (w.dcInput[0]),
               std::bit_cast<uint64_t> (w.dcInput[1]),
               std::bit_cast<uint64_t> (w.dcOutput[0]),
               std::bit_cast<uint64_t> (w.dcOutput[1]) } };
}

using ControlEdit = void (*) (Controls&);

// A passage in two control sets. The second edit works on top of the first, so controls it does
// not name keep their values: going from everythingMoving to linearWithNoteModulator, SKEW MOD
// turns from 0.5 to -0.7 while FOLD stays at 1.5.
struct BlockCase
{
    const char* label;
    ControlEdit setUp;
    ControlEdit moved; ///< applied between blocks in the passage's middle
    float position = 0.0f;
    bool snapFrames = false;
    bool noBank = false;
};

// As the second edit it leaves the set unchanged, so the passage then covers settings applied
// again without a change.
void noEdit (Controls&) {}

void fmFoldAndNoise (Controls& c)
{
    c[freqMod] = 0.5f;
    c[fold] = 2.0f;
    c[noiseMod] = 0.3f;
    c[noiseLevel] = 0.2f;
}

void everythingMoving (Controls& c)
{
    c[modType] = static_cast<float> (exponentialFm);
    c[freqMod] = 0.8f;
    c[fold] = 1.5f;
    c[foldMod] = 0.4f;
    c[foldShape] = 2.0f;
    c[phaseSkew] = 0.3f;
    c[skewMod] = 0.5f;
    c[phaseShape] = 5.0f;
    c[phaseMod] = 0.2f;
    c[pulseWidth] = 0.3f;
    c[widthShape] = 1.0f;
    c[modWave] = 1.0f;
    c[modPhase] = 90.0f;
    c[linkPhase] = 1.0f;
    c[noiseMod] = 0.6f;
    c[noiseTone] = -0.5f;
    c[noiseLevel] = 0.3f;
    c[modLevel] = 0.4f;
    c[dcCut] = 20.0f;
    c[tableMorph] = 1.0f;
}

// The carrier follows the key only in part while the modulator stays at 31 Hz. For note 57, KEY
// FOLLOW 40 gives 60 - 0.4 * 3 = 58.8, and the offset of 5 makes it 63.8, about 326 Hz.
void amplitudeWithFixedModulator (Controls& c)
{
    c[modType] = static_cast<float> (amplitudeModulation);
    c[freqMod] = 0.5f;
    c[modTuning] = static_cast<float> (tuningHz);
    c[modHz] = 31.0f;
    c[noiseTone] = 0.6f;
    c[noiseLevel] = 0.1f;
    c[keyFollow] = 40.0f;
    c[tuneOffset] = 5.0f;
}

// The modulator runs 7 semitones above the played note: for note 57 that is note 64, 329.6 Hz.
void linearWithNoteModulator (Controls& c)
{
    c[modType] = static_cast<float> (linearFm);
    c[freqMod] = 0.7f;
    c[fmRange] = 5.0f;
    c[modTuning] = static_cast<float> (tuningNote);
    c[modCoarse] = 7.0f;
    c[modWave] = 4.0f;
    c[skewMod] = -0.7f;
    c[phaseShape] = 2.0f;
}

void squareModulatorWithFold (Controls& c)
{
    c[modWave] = 3.0f;
    c[modTuning] = static_cast<float> (tuningRatio);
    c[modRatio] = 2.5f;
    c[freqMod] = 0.9f;
    c[fold] = 5.0f;
    c[foldShape] = 1.0f;
    c[dcCut] = 5.0f;
}

const BlockCase blockCases[]{
    { "defaults", noEdit, fmFoldAndNoise },
    { "FM, fold and noise", fmFoldAndNoise, everythingMoving, 0.4f },
    { "exponential FM with every shape moving", everythingMoving, linearWithNoteModulator, 0.63f },
    { "AM with a fixed modulator and bright noise", amplitudeWithFixedModulator, squareModulatorWithFold, 0.2f },
    { "linear FM on a note-tracked modulator", linearWithNoteModulator, amplitudeWithFixedModulator, 0.9f },
    { "a square modulator into the fold, frames snapped", squareModulatorWithFold, noEdit, 0.55f, true },
    { "no bank", fmFoldAndNoise, everythingMoving, 0.3f, false, true },
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.label;
}

class TableModeBlocks : public testing::TestWithParam<BlockCase>
{
};

TEST_P (TableModeBlocks, RenderWhatTheSamplesRender)
{
    const auto& c = GetParam();
    auto controls = defaults();
    c.setUp (controls);
    auto moved = controls;
    c.moved (moved);
    const auto* bank = c.noBank ? nullptr : velmor::getFactoryCoreTables();

    auto byBlocks = tableUnit (controls, 220.0, 57, bank);
    auto bySamples = tableUnit (controls, 220.0, 57, bank);
    // Builds the whole settings again from the defaults, so table mode and frame snapping must be
    // set each time; otherwise a control change in mid-passage would also drop them.
    const auto apply = [&c] (OscillatorUnit& unit, const Controls& k)
    {
        auto s = SourceModelSettings::defaults();
        s.head.tableMode = true;
        s.head.snapFrames = c.snapFrames;
        s.waveCircuitControls = k;
        unit.applyModelSettings (s, {});
    };
    // Both units need this before the first sample, because tableUnit knows nothing of frame
    // snapping.
    apply (*byBlocks, controls);
    apply (*bySamples, controls);

    // The two callbacks switch to the moved controls and back again, acting on whichever unit they
    // are given, so both units get the same changes.
    blockpassage::expectBlocksRenderTheSamples (*byBlocks,
                                                *bySamples,
                                                c.label,
                                                c.position,
                                                [&] (OscillatorUnit& unit) { apply (unit, moved); },
                                                [&] (OscillatorUnit& unit) { apply (unit, controls); },
                                                stateOf);
    // A fatal assertion inside the helper only leaves the helper, so the test has to stop itself
    // here.
    if (testing::Test::HasFatalFailure())
        return;
    // Two silent units would agree as well, so a passage with a bank must end on a sound. Without
    // a bank silence is the right result.
    if (!c.noBank)
    {
        EXPECT_NE (byBlocks->lastOutput, 0.0f) << c.label << ": the passage is heard";
    }
}

INSTANTIATE_TEST_SUITE_P (Passages, TableModeBlocks, testing::ValuesIn (blockCases));

TEST (WaveCircuitTableMode, BlocksAllocateNothing)
{
    auto controls = defaults();
    everythingMoving (controls);
    // Uses the control set with the most stages running. The unit and the buffer exist before
    // counting begins, and 100 blocks of 256 make 25600 samples, a little over half a second.
    auto unit = tableUnit (controls, 1000.0, 80);
    std::vector<float> out (256);
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 100; ++b)
        unit->renderBlock (out.data(), 256, 0.5f, 0.0, 0, 0.0f, 0, 0.0f);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
