/*
 * Checks the numbers that the design steps leave in public fields, mostly without measuring audio.
 * Three parameterised suites each build a bare stage, set its rate, run its design once with a
 * row's inputs and let the row's lambda compare coefficients; small helpers turn coefficients back
 * into Hz so that rows can state frequencies. The single tests around them cover run-time
 * behaviour: cached designs, cleared states and non-finite samples. The last group works through a
 * whole channel and checks that its configuration calls switch, clear and redesign those same
 * stages, which depends on the order of calls and on states left by earlier samples.
 */
#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

// Designs and configuration of the diffuser network, the spectrum cascade
// and the vowel formant bank: stated values, clamps and what a non-finite
// input (a broken state or modulation) takes.

namespace
{

using velmor::CurveBank;
using velmor::DiffuserStage;
using velmor::FilterUnit;
using velmor::SpectrumCascade;
using velmor::VowelFormantBank;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = std::numbers::pi;

/** The corner (Hz) of a one-pole damping coefficient c = exp(-2 pi f / rate). */
double dampingCornerHz (const DiffuserStage& stage)
{
    // Inverts the coefficient formula: at 48 kHz a 20 kHz corner gives c = exp(-2.618) = 0.0729,
    // and -ln(0.0729) x 48000 / (2 pi) leads back to 20 kHz.
    return -std::log (stage.dampingCoefficient) * stage.sampleRate / (2.0 * pi);
}

//==============================================================================
struct DiffuserCase
{
    std::string label;
    double cutoffHz;
    double resonance;
    double dampingAmount;
    double levelDb;
    std::function<void (const DiffuserStage&)> check;
};

void PrintTo (const DiffuserCase& c, std::ostream* os)
{
    *os << c.label;
}

class DiffuserDesign : public testing::TestWithParam<DiffuserCase>
{
};

TEST_P (DiffuserDesign, GivesTheStatedDelaysAndGains)
{
    const auto& c = GetParam();
    DiffuserStage stage;
    // The rate has to be set before the design, because delays in samples and the damping
    // coefficient are both derived from it.
    stage.setRate (48000.0);
    stage.design (c.cutoffHz, c.resonance, c.dampingAmount, c.levelDb);
    c.check (stage);
}

const DiffuserCase diffuserCases[]{
    { "resonance 0: m = 0.29",
      1000.0,
      0.0,
      0.0,
      0.0,
      [] (const DiffuserStage& s)
      {
          // The gain is the square root of m, so m = 0.29 gives 0.5385. The normalisation divides
          // by the square root of 1 + m, here 0.93 / 1.1358 = 0.8188.
          EXPECT_NEAR (s.diffusionGain, 0.5385165, 1.0e-7);
          EXPECT_NEAR (s.feedbackNormalisation, 0.93 / std::sqrt (1.29), 1.0e-12);
      } },
    { "resonance 1: the exponent floor 0.003",
      1000.0,
      1.0,
      0.0,
      0.0,
      [] (const DiffuserStage& s)
      {
          // With an exponent of 0, m would be 1 and so would the gain. The floor leaves m =
          // 0.99629 and a gain of 0.99814, just under 1. The numerator of the normalisation is 1.3
          // at this end and 0.93 at resonance 0.
          const double m = std::pow (0.29, 0.003);
          EXPECT_NEAR (s.diffusionGain, std::sqrt (m), 1.0e-12);
          EXPECT_NEAR (s.feedbackNormalisation, 1.3 / std::sqrt (m + 1.0), 1.0e-12);
      } },
    { "cutoff 20 Hz: the longest delays, every long line inside the 0.082 fs bound",
      20.0,
      0.5,
      0.0,
      0.0,
      [] (const DiffuserStage& s)
      {
          // 2400 samples per period: 0.8135 to 1.619 periods, the last 3885.6 under 3936.
          EXPECT_NEAR (s.lines.delaySamples[0], 2400.0 * 0.8135, 1.0e-9);
          EXPECT_NEAR (s.lines.delaySamples[7], 2400.0 * 1.619, 1.0e-9);
          for (int i = 0; i < DiffuserStage::longLineCount; ++i)
              EXPECT_LT (s.lines.delaySamples[static_cast<size_t> (i)], 0.082 * 48000.0) << "line " << i;
          EXPECT_NEAR (s.lines.delaySamples[11], 48000.0 * 0.113 / 20.0, 1.0e-9);
      } },
    { "cutoff 1 kHz: delays follow the cutoff's period",
      1000.0,
      0.5,
      0.0,
      0.0,
      [] (const DiffuserStage& s)
      {
          EXPECT_NEAR (s.lines.delaySamples[0], 48.0 * 0.8135, 1.0e-9);
          EXPECT_NEAR (s.lines.delaySamples[7], 48.0 * 1.619, 1.0e-9);
          // This is 1.488 samples, so the delays are fractional and are compared before any
          // rounding.
          EXPECT_NEAR (s.lines.delaySamples[8], 48.0 * 0.031, 1.0e-9);
      } },
    { "cutoff 20 kHz: short lines at least one sample, long lines at least two",
      20000.0,
      0.5,
      0.0,
      0.0,
      [] (const DiffuserStage& s)
      {
          EXPECT_DOUBLE_EQ (s.lines.delaySamples[8], 1.0);
          EXPECT_DOUBLE_EQ (s.lines.delaySamples[0], 2.0);
          EXPECT_NEAR (s.lines.delaySamples[7], 48000.0 * 1.619 / 20000.0, 1.0e-12);
      } },
    { "damping 0: a 20 kHz corner",
      1000.0,
      0.5,
      0.0,
      0.0,
      [] (const DiffuserStage& s) { EXPECT_NEAR (dampingCornerHz (s), 20000.0, 1.0e-6); } },
    { "damping 1: 400 Hz",
      1000.0,
      0.5,
      1.0,
      0.0,
      [] (const DiffuserStage& s) { EXPECT_NEAR (dampingCornerHz (s), 400.0, 1.0e-6); } },
    { "level 12 dB",
      1000.0,
      0.5,
      0.0,
      12.0,
      [] (const DiffuserStage& s) { EXPECT_NEAR (s.outputLevel, std::pow (10.0, 0.6), 1.0e-12); } },
    { "NaN cutoff gives 160 Hz",
      std::nan (""),
      0.5,
      0.0,
      0.0,
      [] (const DiffuserStage& s) { EXPECT_NEAR (s.lines.delaySamples[0], 48000.0 * 0.8135 / 160.0, 1.0e-9); } },
    { "level 60 dB gives 48 dB",
      1000.0,
      0.5,
      0.0,
      60.0,
      [] (const DiffuserStage& s) { EXPECT_NEAR (s.outputLevel, std::pow (10.0, 48.0 / 20.0), 1.0e-9); } },
    { "NaN resonance, damping and level give 0",
      1000.0,
      std::nan (""),
      std::nan (""),
      std::nan (""),
      [] (const DiffuserStage& s)
      {
          // Each fallback shows in its own field: resonance 0 gives m = 0.29, damping 0 gives the
          // 20 kHz corner, and a level of 0 dB gives a factor of 1.
          EXPECT_NEAR (s.diffusionGain, std::sqrt (0.29), 1.0e-12);
          EXPECT_NEAR (dampingCornerHz (s), 20000.0, 1.0e-6);
          EXPECT_DOUBLE_EQ (s.outputLevel, 1.0);
      } },
};

INSTANTIATE_TEST_SUITE_P (Cases, DiffuserDesign, testing::ValuesIn (diffuserCases));

TEST (DiffuserDesign, CapsTheDampingCornerAtTheRatesShare)
{
    DiffuserStage stage;
    stage.setRate (8000.0);
    stage.design (1000.0, 0.5, 0.0, 0.0);
    // Damping 0 asks for 20 kHz, which is above half of this rate, so the corner stops at 3600 Hz.
    EXPECT_NEAR (dampingCornerHz (stage), 0.45 * 8000.0, 1.0e-6);
}

TEST (DiffuserDesign, LinesHoldTheLongestDelaysTheDesignGives)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 192000.0, 768000.0 })
    {
        const auto lengths = DiffuserStage::lineLengthsFor (rate);
        DiffuserStage stage;
        stage.setRate (rate);
        stage.design (20.0, 0.0, 0.0, 0.0);
        for (size_t i = 0; i < lengths.size(); ++i)
            EXPECT_GT (lengths[i], stage.lines.delaySamples[i] + 1.0) << "line " << i << " at " << rate;
    }
    // Above 768 kHz the lines stay at that rate's lengths.
    EXPECT_EQ (DiffuserStage::lineLengthsFor (2.0e6), DiffuserStage::lineLengthsFor (768000.0));
}

TEST (DiffuserStage, PassesItsInputWithoutLines)
{
    DiffuserStage stage;
    // Neither a rate nor any line memory has been given. The 24 dB level would multiply a sample
    // by almost 16, so exact equality shows that the whole stage is bypassed, output level
    // included.
    stage.design (1000.0, 0.9, 0.0, 24.0);
    EXPECT_EQ (stage.process (0.3f), 0.3f);
    EXPECT_EQ (stage.process (-0.7f), -0.7f);
}

//==============================================================================
/** A block of four shapes whose bands all share one setting. */
CurveBank uniformBlock (int kind, float position, float width, int mode, float level)
{
    CurveBank block;
    block.graphicEnabled = 1;
    for (auto& shape : block.curves)
    {
        shape.value = level;
        for (auto& band : shape.points)
            band = { kind, position, width, mode };
    }
    return block;
}

double sectionHz (const SpectrumCascade& cascade, size_t band)
{
    // Undoes the tangent prewarping g = tan(pi f / internalRate), so the result depends on the
    // internal rate the design used.
    return std::atan (cascade.sections[band].g) * cascade.internalRate / pi;
}

struct CascadeCase
{
    std::string label;
    // A function that builds the block, so the table holds a recipe and each run gets a fresh
    // block that the row may have altered.
    std::function<CurveBank()> block;
    float position;
    float resonance;
    float shift;
    std::function<void (const SpectrumCascade&)> check;
};

void PrintTo (const CascadeCase& c, std::ostream* os)
{
    *os << c.label;
}

class SpectrumCascadeDesign : public testing::TestWithParam<CascadeCase>
{
};

TEST_P (SpectrumCascadeDesign, GivesTheStatedSections)
{
    const auto& c = GetParam();
    SpectrumCascade cascade;
    // Written straight into the field before configure, since g and the upper frequency limit are
    // derived from it. 96 kHz puts that limit at 42240 Hz.
    cascade.internalRate = 96000.0;
    cascade.configure (c.block(), c.position, c.resonance, c.shift);
    c.check (cascade);
}

CurveBank morphedToLastShape()
{
    // Shape 3 alone must show at morph 1: its bands sit elsewhere than the others'.
    auto block = uniformBlock (1, 0.5f, 0.5f, 6, 0.5f);
    // The shape index is three times the morph, so 1 lands on 3, the last shape, with nothing
    // after it to blend in.
    block.morph = 1.0f;
    for (auto& band : block.curves[3].points)
        band = { 1, 0.75f, 0.5f, 1 };
    // The other shapes keep level 0.5, so the output gain also tells whether they leak in: level 1
    // alone gives the full 3.998596.
    block.curves[3].value = 1.0f;
    return block;
}

CurveBank halfwayBetweenShapesOneAndTwo()
{
    auto block = uniformBlock (1, 0.5f, 0.5f, 0, 0.5f);
    block.morph = 0.5f; // o = 1.5: shapes 1 and 2, d = 0.5
    // Kind 0 makes the bands of shape 2 inactive, while their position still takes part in the
    // blend.
    for (auto& band : block.curves[2].points)
        band = { 0, 0.7f, 0.5f, 1 };
    return block;
}

// The rows fit one formula: f = 514.46 Hz x 2500^(offset + band position - 1 + shift / 136.8),
// then limited. Offset 0 with band 0.25 and a shift of 136.8 leaves the exponent 0.25, a factor of
// 7.07, so about 3638 Hz.
const CascadeCase cascadeCases[]{
    { "position offset 0.5, band 0.5, no shift: 514.46 Hz",
      [] { return uniformBlock (1, 0.5f, 0.5f, 6, 0.5f); },
      0.5f,
      0.5f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          for (size_t i = 0; i < 8; ++i)
              EXPECT_NEAR (sectionHz (c, i), 514.46085720908479, 1.0e-6) << "band " << i;
      } },
    { "a shift of 136.8 semitones moves a band by 2500 times",
      [] { return uniformBlock (1, 0.25f, 0.5f, 6, 0.5f); },
      0.0f,
      0.5f,
      136.8f,
      [] (const SpectrumCascade& c)
      { EXPECT_NEAR (sectionHz (c, 0), 514.46085720908479 * std::pow (2500.0, 0.25), 1.0e-2); } },
    { "frequencies stay within 1 Hz and 0.44 of the internal rate",
      [] { return uniformBlock (1, 1.0f, 0.5f, 6, 0.5f); },
      1.0f,
      0.5f,
      144.0f,
      [] (const SpectrumCascade& c) { EXPECT_NEAR (sectionHz (c, 0), 0.44 * 96000.0, 1.0e-6); } },
    { "the lowest band stops at 1 Hz",
      [] { return uniformBlock (1, 0.0f, 0.5f, 6, 0.5f); },
      0.0f,
      0.5f,
      -144.0f,
      [] (const SpectrumCascade& c) { EXPECT_NEAR (sectionHz (c, 0), 1.0, 1.0e-9); } },
    { "width 0: k = 2, N = 0",
      [] { return uniformBlock (1, 0.5f, 0.0f, 6, 0.5f); },
      0.5f,
      1.0f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          // L is twice resonance times width, so width 0 gives L = 0 even at full resonance. Then
          // k = 1 / (52.9457 x L^4 + 0.5) falls back to 1 / 0.5 = 2, and the second damping, which
          // also scales with L^4, vanishes.
          EXPECT_DOUBLE_EQ (c.sections[0].k, 2.0);
          EXPECT_DOUBLE_EQ (c.sections[0].secondDamping, 0.0);
          const double g = c.sections[0].g;
          // With k = 2 the denominator is (1 + g) squared.
          EXPECT_DOUBLE_EQ (c.sections[0].h, 1.0 / ((g + 2.0) * g + 1.0));
      } },
    { "full width at full resonance: L = 1",
      [] { return uniformBlock (1, 0.5f, 1.0f, 6, 0.5f); },
      0.5f,
      1.0f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          // Twice 1 times 1 would be 2, so L is capped at 1. That leaves k at about 0.0187, the
          // smallest damping a band can reach.
          EXPECT_DOUBLE_EQ (c.sections[0].k, 1.0 / (52.945751744713228 + 0.5));
          EXPECT_DOUBLE_EQ (c.sections[0].secondDamping, 1.6580792685042935);
      } },
    { "output gain 3.998596 w^2",
      [] { return uniformBlock (1, 0.5f, 0.5f, 6, 0.25f); },
      0.5f,
      0.5f,
      0.0f,
      [] (const SpectrumCascade& c) { EXPECT_DOUBLE_EQ (c.outputGain, 3.998596 * 0.25 * 0.25); } },
    { "morph 1 uses shape 3 alone",
      morphedToLastShape,
      0.5f,
      0.5f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          // Offset 0.5 and band 0.75 leave the exponent 0.25. Any share of the other shapes, whose
          // bands sit at 0.5, would pull the frequency down.
          EXPECT_NEAR (sectionHz (c, 0), 514.46085720908479 * std::pow (2500.0, 0.25), 1.0e-6);
          EXPECT_FALSE (c.sections[0].bell);
          EXPECT_DOUBLE_EQ (c.sections[0].lowMix, 1.0); // low-pass
          EXPECT_DOUBLE_EQ (c.sections[0].inputMix, 0.0);
          EXPECT_DOUBLE_EQ (c.outputGain, 3.998596);
      } },
    { "morph 0.5 blends shapes 1 and 2 halfway: gain, position and mix",
      halfwayBetweenShapesOneAndTwo,
      0.5f,
      0.5f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          // An active band counts as 1 and an inactive one as 0, so halfway between them the gain
          // is 0.5.
          EXPECT_DOUBLE_EQ (c.sections[0].gain, 0.5);
          // Positions 0.5 and 0.7 blend to 0.6, which with offset 0.5 leaves the exponent 0.1,
          // about 1125 Hz. The wide tolerance covers the float rounding of 0.7.
          EXPECT_NEAR (sectionHz (c, 0), 514.46085720908479 * std::pow (2500.0, 0.1), 1.0e-2);
          // High-pass (1, -k, -1) against an inactive band (1, 0, 0).
          EXPECT_DOUBLE_EQ (c.sections[0].inputMix, 1.0);
          // Both shapes have width 0.5, so k is the same on both sides and only the mix changes:
          // halfway from -k to 0.
          EXPECT_DOUBLE_EQ (c.sections[0].bandMix, -0.5 * c.sections[0].k);
          EXPECT_DOUBLE_EQ (c.sections[0].lowMix, -0.5);
      } },
    { "band modes 9 and -2 act as 6 and 0",
      []
      {
          auto block = uniformBlock (1, 0.5f, 0.5f, 9, 0.5f);
          // Two shapes need the change because a morph blends neighbours. The exact -1 expected
          // below holds only while the block's untouched morph reads nothing but shapes 0 and 1.
          block.curves[0].points[1].shape = -2;
          block.curves[1].points[1].shape = -2;
          return block;
      },
      0.5f,
      0.5f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          EXPECT_TRUE (c.sections[0].bell);
          EXPECT_FALSE (c.sections[1].bell);
          EXPECT_DOUBLE_EQ (c.sections[1].lowMix, -1.0); // high-pass
      } },
    { "shift 500 semitones acts as 144",
      [] { return uniformBlock (1, 0.0f, 0.5f, 6, 0.5f); },
      0.0f,
      0.5f,
      500.0f,
      [] (const SpectrumCascade& c)
      {
          // The cache holds the limited shift, not the 500 that was passed in.
          EXPECT_FLOAT_EQ (c.cachedShift, 144.0f);
          // The exponent is -1 + 1.05263 = 0.05263, a factor of about 1.51, so the band lands near
          // 777 Hz and well inside the limits. The shift's own clamp is what shows here.
          EXPECT_NEAR (sectionHz (c, 0), 514.46085720908479 * std::pow (2500.0, -1.0 + 144.0 / 136.8), 1.0e-6);
      } },
    { "NaN morph, band position, width and level: 0, 0.5, 0.5, 0.5",
      []
      {
          // The NaN level reaches the output gain as 0.5 squared. The NaN width shows in k: width
          // 0.5 at resonance 1 gives exactly L = 1.
          auto block = uniformBlock (1, nan, nan, 6, nan);
          block.morph = nan;
          return block;
      },
      0.5f,
      1.0f,
      0.0f,
      [] (const SpectrumCascade& c)
      {
          EXPECT_NEAR (sectionHz (c, 0), 514.46085720908479, 1.0e-6);
          EXPECT_DOUBLE_EQ (c.sections[0].k, 1.0 / (52.945751744713228 + 0.5)); // L = 2 x 1 x 0.5
          EXPECT_DOUBLE_EQ (c.outputGain, 3.998596 * 0.25);
      } },
    { "NaN position offset, resonance and shift: 0.5, 0, 0",
      [] { return uniformBlock (1, 0.5f, 0.5f, 6, 0.5f); },
      nan,
      nan,
      nan,
      [] (const SpectrumCascade& c)
      {
          EXPECT_NEAR (sectionHz (c, 0), 514.46085720908479, 1.0e-6);
          // The band's width is 0.5, so a k of 2 can only come from the resonance having become 0.
          EXPECT_DOUBLE_EQ (c.sections[0].k, 2.0); // resonance 0 gives L = 0
      } },
    { "an inactive band does not run",
      [] { return uniformBlock (0, 0.5f, 0.5f, 2, 0.5f); },
      0.5f,
      0.5f,
      0.0f,
      [] (const SpectrumCascade& c) { EXPECT_DOUBLE_EQ (c.sections[0].gain, 0.0); } },
};

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumCascadeDesign, testing::ValuesIn (cascadeCases));

TEST (SpectrumCascadeDesign, MixTriplesFollowTheBandMode)
{
    // k of width 0.5 at resonance 0.5: L = 0.5.
    const double l4 = std::pow (0.5, 4.0);
    const double k = 1.0 / (52.945751744713228 * l4 + 0.5);
    const double n = 1.6580792685042935 * l4;
    // Each row holds the weights of input, band and low output for one mode. Mode 0 is the
    // high-pass x - k band - low, mode 1 takes the low output alone, and mode 2 hands the input on
    // unchanged. Mode 6 is left out because it sets the bell flag.
    const std::array<std::array<double, 3>, 6> expected{ { { 1.0, -k, -1.0 },
                                                           { 0.0, 0.0, 1.0 },
                                                           { 1.0, 0.0, 0.0 },
                                                           { 1.0, -2.0 * k, 0.0 },
                                                           { k / 2.0, (1.0 - k / 2.0) * k, 0.0 },
                                                           { 1.0, -k, 0.0 } } };
    for (int mode = 0; mode < 6; ++mode)
    {
        // A new cascade for each mode, so that no cached design or state carries over.
        SpectrumCascade cascade;
        cascade.configure (uniformBlock (1, 0.5f, 0.5f, mode, 0.5f), 0.5f, 0.5f, 0.0f);
        const auto& s = cascade.sections[0];
        EXPECT_FALSE (s.bell) << "mode " << mode;
        EXPECT_DOUBLE_EQ (s.inputMix, expected[static_cast<size_t> (mode)][0]) << "mode " << mode;
        EXPECT_DOUBLE_EQ (s.bandMix, expected[static_cast<size_t> (mode)][1]) << "mode " << mode;
        EXPECT_DOUBLE_EQ (s.lowMix, expected[static_cast<size_t> (mode)][2]) << "mode " << mode;
        EXPECT_DOUBLE_EQ (s.secondDamping, n);
    }
}

TEST (SpectrumCascade, SectionOfGainZeroKeepsItsStates)
{
    SpectrumCascade cascade;
    auto block = uniformBlock (1, 0.5f, 0.5f, 1, 0.5f);
    // Switches off one band of shape 0. Its section then has gain 0, while the neighbouring
    // sections keep running.
    block.curves[0].points[2].kind = 0;
    cascade.configure (block, 0.5f, 0.5f, 0.0f);
    // Planted after configure, with values that any filter step would change, so exact equality
    // afterwards proves the section was skipped. Section 1 is checked last to show that the
    // cascade really ran.
    cascade.sections[2].s1 = 0.25;
    cascade.sections[2].s2 = -0.5;
    for (int n = 0; n < 100; ++n)
        cascade.process (std::sin (0.1 * n));
    EXPECT_EQ (cascade.sections[2].s1, 0.25);
    EXPECT_EQ (cascade.sections[2].s2, -0.5);
    EXPECT_NE (cascade.sections[1].s1, 0.0);
}

TEST (SpectrumCascade, RunawayStateClearsTheCascadeAndOutputsZero)
{
    SpectrumCascade cascade;
    cascade.configure (uniformBlock (1, 0.5f, 0.5f, 1, 0.5f), 0.5f, 0.5f, 0.0f);
    cascade.process (0.5);
    // One state far out of range must reset more than its own section. The held samples, the
    // decimation phase and an oversampler state are set by hand first, so that the zeros expected
    // below cannot be values left over from construction.
    cascade.sections[3].s2 = 2.0e12;
    cascade.heldInput = 0.3;
    cascade.heldOutput = 0.4;
    cascade.decimationPhase = 1;
    cascade.oversamplerA.delayedBranch = 0.1;
    EXPECT_EQ (cascade.process (0.5), 0.0f);
    for (const auto& s : cascade.sections)
    {
        EXPECT_EQ (s.s1, 0.0);
        EXPECT_EQ (s.s2, 0.0);
    }
    EXPECT_EQ (cascade.heldInput, 0.0);
    EXPECT_EQ (cascade.heldOutput, 0.0);
    EXPECT_EQ (cascade.decimationPhase, 0);
    EXPECT_EQ (cascade.oversamplerA.delayedBranch, 0.0);
    // It runs on afterwards.
    EXPECT_NE (cascade.process (0.5), 0.0f);
}

TEST (SpectrumCascade, NonFiniteInputCountsAsZero)
{
    SpectrumCascade cascade;
    // Mode 2 passes the input straight to the output, so a NaN or infinity that was not replaced
    // by 0 would appear in the result.
    cascade.configure (uniformBlock (1, 0.5f, 0.5f, 2, 0.5f), 0.5f, 0.5f, 0.0f);
    EXPECT_EQ (cascade.process (std::numeric_limits<double>::quiet_NaN()), 0.0f);
    EXPECT_EQ (cascade.process (std::numeric_limits<double>::infinity()), 0.0f);
}

TEST (SpectrumCascade, UnchangedInputsSkipTheDesign)
{
    SpectrumCascade cascade;
    const auto block = uniformBlock (1, 0.5f, 0.5f, 1, 0.5f);
    cascade.configure (block, 0.5f, 0.5f, 0.0f);
    // A marker value: it survives only if the second call finds its inputs equal to the cached
    // ones and returns before designing.
    cascade.sections[0].g = 123.0; // a redesign would overwrite it
    cascade.configure (block, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ (cascade.sections[0].g, 123.0);
    auto moved = block;
    // One field of one band in shape 2 is enough, so the comparison reaches beyond the first
    // shapes and bands.
    moved.curves[2].points[5].y = 0.6f;
    cascade.configure (moved, 0.5f, 0.5f, 0.0f);
    EXPECT_NE (cascade.sections[0].g, 123.0);
}

//==============================================================================
struct BankCase
{
    std::string label;
    float position;
    float scale;
    float q;
    float levelDb;
    std::function<void (const VowelFormantBank&)> check;
};

void PrintTo (const BankCase& c, std::ostream* os)
{
    *os << c.label;
}

class VowelBankDesign : public testing::TestWithParam<BankCase>
{
};

/** The centre frequency of a designed resonator: a1 = -2 cos(w) / (1 + alpha), a2 = (1 - alpha) / (1 + alpha). */
double resonatorHz (const VowelFormantBank& bank, size_t i)
{
    const auto& r = bank.resonators[i];
    // Adding 1 to a2 gives 2 / (1 + alpha), so half of it isolates the common factor. Dividing a1
    // by -2e then leaves cos(w), and the arc cosine gives the angle per sample.
    const double e = (1.0 + r.a2) / 2.0; // 1 / (1 + alpha)
    return std::acos (-r.a1 / (2.0 * e)) * bank.sampleRate / (2.0 * pi);
}

TEST_P (VowelBankDesign, GivesTheStatedFormants)
{
    const auto& c = GetParam();
    VowelFormantBank bank;
    // Comes before the parameters, because the resonator angles and the 0.45 limit are worked out
    // from the rate when those are set.
    bank.setSampleRate (48000.0);
    bank.setParameters (c.position, c.scale, c.q, c.levelDb);
    c.check (bank);
}

// Position 0 to 1 spans vowels 0 to 4 in four equal steps, so 0.125 is the middle of the first.
// The cosine weight is 0.5 there, and 525 Hz is the mean of 650 and 400. The limit of 0.45 x 48000
// = 21600 Hz catches the fourth formant at scale 10, where 2900 Hz would become 29000.
const BankCase bankCases[]{
    { "position 0: vowel 0",
      0.0f,
      1.0f,
      1.0f,
      -120.0f,
      [] (const VowelFormantBank& b)
      {
          EXPECT_NEAR (resonatorHz (b, 0), 650.0, 1.0e-6);
          EXPECT_NEAR (resonatorHz (b, 1), 1080.0, 1.0e-6);
          EXPECT_NEAR (resonatorHz (b, 3), 2900.0, 1.0e-6);
          EXPECT_NEAR (b.resonators[0].gain, 5.925, 1.0e-12);
          // The second formant lies 6 dB under the first, about 2.97 against 5.925.
          EXPECT_NEAR (b.resonators[1].gain, 5.925 * std::pow (10.0, -6.0 / 20.0), 1.0e-12);
      } },
    { "position 1: vowel 4 alone",
      1.0f,
      1.0f,
      1.0f,
      -120.0f,
      [] (const VowelFormantBank& b)
      {
          EXPECT_NEAR (resonatorHz (b, 0), 202.0, 1.0e-6);
          EXPECT_NEAR (resonatorHz (b, 3), 3800.0, 1.0e-6);
          // An exponent of -1 is -20 dB, so the gain is 0.5925.
          EXPECT_NEAR (b.resonators[3].gain, 5.925 * std::pow (10.0, -1.0), 1.0e-12);
      } },
    { "position 0.125: halfway along the cosine between vowels 0 and 1",
      0.125f,
      1.0f,
      1.0f,
      -120.0f,
      [] (const VowelFormantBank& b) { EXPECT_NEAR (resonatorHz (b, 0), 525.0, 1.0e-6); } },
    { "scale 2 doubles the formants",
      0.0f,
      2.0f,
      1.0f,
      -120.0f,
      [] (const VowelFormantBank& b) { EXPECT_NEAR (resonatorHz (b, 0), 1300.0, 1.0e-6); } },
    { "a formant stops at 0.45 of the rate",
      0.0f,
      10.0f,
      1.0f,
      -120.0f,
      [] (const VowelFormantBank& b) { EXPECT_NEAR (resonatorHz (b, 3), 21600.0, 1.0e-6); } },
    { "Q 4 narrows the band and lifts the gain by 4^0.6",
      0.0f,
      1.0f,
      4.0f,
      -120.0f,
      [] (const VowelFormantBank& b)
      {
          const double w = 2.0 * pi * 650.0 / 48000.0;
          // The 80 Hz bandwidth of the first formant divided by Q 4 leaves 20 Hz, and alpha is
          // about 0.0013. The gain rises to 5.925 x 2.297 = 13.61, which partly makes up for the
          // narrower band.
          const double alpha = (80.0 / 4.0) * std::sin (w) / (2.0 * 650.0);
          EXPECT_NEAR (b.resonators[0].b0, alpha / (1.0 + alpha), 1.0e-15);
          EXPECT_NEAR (b.resonators[0].b1, -alpha / (1.0 + alpha), 1.0e-15);
          EXPECT_NEAR (b.resonators[0].gain, 5.925 * std::pow (4.0, 0.6), 1.0e-12);
      } },
    { "level -120 dB mutes the direct path",
      0.5f,
      1.0f,
      1.0f,
      -120.0f,
      [] (const VowelFormantBank& b) { EXPECT_EQ (b.directGain, 0.0); } },
    { "level -6 dB",
      0.5f,
      1.0f,
      1.0f,
      -6.0f,
      [] (const VowelFormantBank& b) { EXPECT_NEAR (b.directGain, std::pow (10.0, -0.3), 1.0e-12); } },
    { "NaN position, scale 50, Q 0, NaN level: 0, 10, 0.1, -120 dB",
      nan,
      50.0f,
      0.0f,
      nan,
      [] (const VowelFormantBank& b)
      {
          EXPECT_EQ (b.position, 0.0);
          EXPECT_EQ (b.frequencyScale, 10.0);
          // The limit passes through a float, so 0.1 is compared with a small tolerance, while the
          // values around it are exact.
          EXPECT_NEAR (b.q, 0.1, 1.0e-7);
          EXPECT_EQ (b.levelDb, -120.0);
          // Exactly 0, not the 0.000001 that converting -120 dB would give: the lowest level
          // counts as off.
          EXPECT_EQ (b.directGain, 0.0);
      } },
    { "NaN scale and Q give 1, a level above 0 dB gives 0 dB",
      0.0f,
      nan,
      nan,
      20.0f,
      [] (const VowelFormantBank& b)
      {
          EXPECT_EQ (b.frequencyScale, 1.0);
          EXPECT_EQ (b.q, 1.0);
          EXPECT_EQ (b.directGain, 1.0);
      } },
};

INSTANTIATE_TEST_SUITE_P (Cases, VowelBankDesign, testing::ValuesIn (bankCases));

TEST (VowelFormantBank, ResonatorOfZeroCoefficientsStaysAtZero)
{
    VowelFormantBank bank;
    // Opens the direct path by hand without running a design. The resonators still have zero
    // coefficients, so they add nothing and the output equals the input.
    bank.directGain = 1.0;
    for (int n = 0; n < 64; ++n)
        EXPECT_FLOAT_EQ (bank.process (0.25f), 0.25f);
    for (const auto& r : bank.resonators)
    {
        EXPECT_EQ (r.s1, 0.0);
        EXPECT_EQ (r.s2, 0.0);
    }
}

TEST (VowelFormantBank, UnchangedInputsSkipTheDesignAndANewRateRedesigns)
{
    VowelFormantBank bank;
    bank.setSampleRate (48000.0);
    bank.setParameters (0.3f, 1.0f, 1.0f, -120.0f);
    bank.resonators[0].a1 = 9.0; // a redesign would overwrite it
    bank.setParameters (0.3f, 1.0f, 1.0f, -120.0f);
    EXPECT_EQ (bank.resonators[0].a1, 9.0);
    bank.setSampleRate (96000.0);
    // The same parameters as before, so the new rate alone must invalidate the cached design. The
    // marker is checked after this call, not straight after setSampleRate.
    bank.setParameters (0.3f, 1.0f, 1.0f, -120.0f);
    EXPECT_NE (bank.resonators[0].a1, 9.0);
}

TEST (VowelFormantBank, NonFiniteInputCountsAsZero)
{
    VowelFormantBank bank;
    // A level of 0 dB gives a direct gain of 1, so a bad sample could reach the output directly as
    // well as through the resonators.
    bank.setParameters (0.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ (bank.process (nan), 0.0f);
    EXPECT_EQ (bank.process (std::numeric_limits<float>::infinity()), 0.0f);
    for (const auto& r : bank.resonators)
        EXPECT_EQ (r.s1, 0.0);
}

//==============================================================================
// The channel's configuration calls.

std::unique_ptr<FilterUnit> preparedUnit (double renderRate = 48000.0, double hostRate = 0.0)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    return unit;
}

TEST (FilterChannelConfiguration, SpectrumSwitchClearsTheCascadeAndArmsTheChangeOver)
{
    auto unit = preparedUnit();
    unit->setMode (0);
    // The channel runs a sample before the cascade is switched on, so the switch happens on a live
    // channel and not on a fresh one.
    unit->processSample (0.5f, 1.0f, 0);
    const auto block = uniformBlock (1, 0.5f, 0.5f, 1, 0.5f);
    unit->configureSpectrumCascade (block, 0.5f, 0.5f, 0.0f);
    EXPECT_TRUE (unit->spectrumCascadeEnabled);
    EXPECT_TRUE (unit->changeOverPending);
    unit->processSample (0.5f, 1.0f, 0);
    EXPECT_NE (unit->spectrumCascade.sections[0].s1, 0.0);

    // Switched off: its states are cleared and the design stops.
    auto off = block;
    off.graphicEnabled = 0;
    // Moves a band in the block that also switches the cascade off. Had the design still run, the
    // first section would leave 514.46 Hz.
    off.curves[0].points[0].x = 0.9f;
    unit->configureSpectrumCascade (off, 0.5f, 0.5f, 0.0f);
    EXPECT_FALSE (unit->spectrumCascadeEnabled);
    EXPECT_EQ (unit->spectrumCascade.sections[0].s1, 0.0);
    EXPECT_NEAR (sectionHz (unit->spectrumCascade, 0), 514.46085720908479, 1.0e-6);
}

TEST (FilterChannelConfiguration, DiffuserSwitchClearsTheNetworkAndStoresItsInputs)
{
    auto unit = std::make_unique<FilterUnit>();
    // Called before prepare on purpose, so the diffuser is already wanted when its line memory is
    // set up; the assertion below depends on that.
    unit->setDiffuser (1.0f, 30.0f, 6.0f);
    unit->prepare (48000.0, 0.0);
    ASSERT_TRUE (unit->diffuser.hasLines());
    unit->setMode (0);
    unit->setCutoffAndResonance (500.0f, 0.5f);
    // An impulse followed by silence. At 500 Hz the longest line is about 155 samples, so 4000
    // samples let it go round many times and reach the damping states.
    for (int n = 0; n < 4000; ++n)
        unit->processSample (n == 0 ? 1.0f : 0.0f, 1.0f, 0);
    EXPECT_NE (unit->diffuser.dampingStates[0], 0.0);
    // Damping arrives as a percentage and is cached as a fraction, 30 as 0.3. The level is kept in
    // dB.
    EXPECT_NEAR (unit->diffuser.cachedInputs[2], 0.3, 1.0e-7);
    EXPECT_NEAR (unit->diffuser.cachedInputs[3], 6.0, 1.0e-7);

    // The same switch keeps the states; a new one clears them.
    unit->setDiffuser (0.7f, 30.0f, 6.0f);
    // 1.0 and 0.7 both mean on, so the states survive. 0.2 means off and clears them along with
    // each sample in the lines.
    EXPECT_NE (unit->diffuser.dampingStates[0], 0.0);
    unit->setDiffuser (0.2f, 10.0f, 0.0f);
    EXPECT_FALSE (unit->diffuserEnabled);
    EXPECT_EQ (unit->diffuser.dampingStates[0], 0.0);
    for (const auto& line : unit->diffuser.lines.samples)
        EXPECT_TRUE (std::all_of (line.begin(), line.end(), [] (float s) { return s == 0.0f; }));
    // The inputs are stored even while the diffuser is off.
    EXPECT_EQ (unit->diffuser.inputs[1], 10.0f);
}

TEST (FilterChannelConfiguration, ReverbOptionDrivesTheDiffuserAndGraphicDesignTheCascade)
{
    auto unit = preparedUnit();
    // 0.5 already counts as on. The three values land in the same switch, damping and level order
    // that setDiffuser uses.
    unit->setReverbOption ({ 0.5f, 40.0f, 3.0f });
    EXPECT_TRUE (unit->diffuserEnabled);
    EXPECT_EQ (unit->diffuser.inputs[2], 3.0f);
    unit->designGraphicEq (uniformBlock (1, 0.5f, 0.5f, 2, 0.5f), 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE (unit->spectrumCascadeEnabled);
    EXPECT_NEAR (sectionHz (unit->spectrumCascade, 0), 514.46085720908479, 1.0e-6);
}

TEST (FilterChannelConfiguration, SpectrumOptionSwitchesAndDesignsTheFormantBank)
{
    auto unit = preparedUnit();
    // The position is a percentage here: 100 selects the last vowel, whose first formant is 202
    // Hz.
    unit->setSpectrumOption ({ 1.0f, 100.0f, 1.0f, 1.0f, -120.0f });
    EXPECT_TRUE (unit->formantBankEnabled);
    EXPECT_NEAR (resonatorHz (unit->options.spectrum.formants, 0), 202.0, 1.0e-6);
    unit->options.spectrum.formants.resonators[0].s1 = 0.5;
    // Passes position 0 while switching off. A design at that position would move the first
    // formant to 650 Hz, so 202 Hz below proves that none ran.
    unit->setSpectrumOption ({ 0.0f, 0.0f, 1.0f, 1.0f, -120.0f });
    EXPECT_FALSE (unit->formantBankEnabled);
    EXPECT_EQ (unit->options.spectrum.formants.resonators[0].s1, 0.0);
    // While off the bank keeps its last design.
    EXPECT_NEAR (resonatorHz (unit->options.spectrum.formants, 0), 202.0, 1.0e-6);
}

TEST (FilterChannelConfiguration, CombOptionRestartsTheCombCircuitKeepingItsLength)
{
    auto unit = preparedUnit();
    unit->setModel (3);
    unit->setStageEnabled (velmor::FilterStageSwitch::combCircuit, true);
    unit->combCircuitLength = 0.5f;
    unit->setCutoffAndResonance (1000.0f, 0.5f);
    // Samples must run before the length is read, so that the circuit has taken up a delay and
    // filled part of it. The assertions make sure there is something for the restart to keep and
    // something to clear.
    for (int n = 0; n < 100; ++n)
        unit->processSample (0.5f, 1.0f, 0);
    const int length = unit->combCircuit.delays[static_cast<size_t> (unit->combCircuit.activeDelay)].delayLength;
    ASSERT_GT (length, 1);
    ASSERT_GT (unit->combCircuit.delays[static_cast<size_t> (unit->combCircuit.activeDelay)].fillCount, 0);

    unit->setCombOption ({ 1.0f, 2.0f, 300.0f, 40.0f, 8000.0f, 0.0f });
    EXPECT_EQ (unit->combCircuit.activeDelay, 0);
    EXPECT_EQ (unit->combCircuit.delays[0].delayLength, length);
    EXPECT_EQ (unit->combCircuit.delays[0].fillCount, 0);
    EXPECT_EQ (unit->combCircuit.targetLength, length);
    // -1 cannot equal the length setting of 0.5, so the next comparison with the cache sees a
    // change.
    EXPECT_EQ (unit->combCircuit.cachedLength, -1.0f);

    // Unchanged values keep the circuit running.
    for (int n = 0; n < 10; ++n)
        unit->processSample (0.5f, 1.0f, 0);
    // Identical options must not restart the circuit, or the fill count would be back at 0.
    unit->setCombOption ({ 1.0f, 2.0f, 300.0f, 40.0f, 8000.0f, 0.0f });
    EXPECT_GT (unit->combCircuit.delays[static_cast<size_t> (unit->combCircuit.activeDelay)].fillCount, 0);
}

struct RateCase
{
    double renderRate;
    double hostRate;
    double internalRate;
    int direction;
};

TEST (FilterChannelConfiguration, CascadeRunsAtTwiceTheHostRate)
{
    // In turn: no host rate, so no conversion; rendering at four times the host rate, where the
    // cascade runs at half the render rate; and rendering at the host rate, where it runs at twice
    // the render rate.
    for (const auto& c : { RateCase{ 48000.0, 0.0, 48000.0, 0 },
                           RateCase{ 192000.0, 48000.0, 96000.0, 1 },
                           RateCase{ 44100.0, 44100.0, 88200.0, -1 } })
    {
        auto unit = preparedUnit (c.renderRate, c.hostRate);
        EXPECT_DOUBLE_EQ (unit->spectrumCascade.internalRate, c.internalRate) << c.renderRate;
        EXPECT_EQ (unit->spectrumCascade.rateDirection, c.direction) << c.renderRate;
    }
}

TEST (FilterChannelConfiguration, FirstCascadeOutputAfterAResetAtDirectionPlusOneIsZero)
{
    auto unit = preparedUnit (192000.0, 48000.0);
    unit->setMode (0);
    unit->configureSpectrumCascade (uniformBlock (1, 0.5f, 0.5f, 2, 0.5f), 0.5f, 0.0f, 0.0f);
    // Clears what configuring left behind, so the zero expected next comes from the reset state.
    unit->reset();
    EXPECT_EQ (unit->processSample (0.8f, 1.0f, 0), 0.0f);
    unit->processSample (0.8f, 1.0f, 0);
    // At 192 kHz the cascade advances once per two render samples, so a non-zero output is
    // expected only by the third call.
    EXPECT_NE (unit->processSample (0.8f, 1.0f, 0), 0.0f);
}

} // namespace
