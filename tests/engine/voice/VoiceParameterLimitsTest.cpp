/*
 * Runs clampToVoiceLimits over one parameter block at a time and checks what becomes of a value
 * outside its range. Each table row carries a setter, a reader and the expected result; the
 * parameterised test builds a fresh block, applies the setter, clamps the block in place and reads
 * the field back. A separate test covers NaN inputs that come through unchanged, which the table
 * cannot express because its comparison fails for NaN.
 */
#include "engine/voice/VoiceParameterLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{

using velmor::SynthParameterBlock;

// NaN compares false with every number, so a limit made only of less-than and greater-than tests
// can let it through. The tests below fix which fields replace it.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

struct LimitCase
{
    // Becomes the test's name, so it has to be unique in the table and made of letters, digits and
    // underscores.
    std::string label;
    std::function<void (SynthParameterBlock&)> set;
    std::function<float (const SynthParameterBlock&)> read;
    float expected;
};

class VoiceParameterLimits : public testing::TestWithParam<LimitCase>
{
};

TEST_P (VoiceParameterLimits, PullsTheValueToItsLimit)
{
    const auto& limitCase = GetParam();
    // A new block per case leaves the fields the setter does not write at their defaults, so no
    // row depends on another.
    auto block = std::make_unique<SynthParameterBlock>();
    limitCase.set (*block);

    velmor::clampToVoiceLimits (*block);

    // Also catches a NaN left in place, since EXPECT_FLOAT_EQ never holds when one side is NaN.
    EXPECT_FLOAT_EQ (limitCase.read (*block), limitCase.expected) << limitCase.label;
}

const LimitCase limitCases[] = {
    { "unisonVoicesZero",
      [] (auto& b) { b.sourceCore.unisonVoices[0] = 0; },
      [] (const auto& b) { return static_cast<float> (b.sourceCore.unisonVoices[0]); },
      1.0f },
    { "unisonVoicesSeventeen",
      [] (auto& b) { b.sourceCore.unisonVoices[0] = 17; },
      [] (const auto& b) { return static_cast<float> (b.sourceCore.unisonVoices[0]); },
      16.0f },
    { "phaseAboveOne",
      [] (auto& b) { b.sourceCore.phase[0] = 1.25f; },
      [] (const auto& b) { return b.sourceCore.phase[0]; },
      0.25f },
    { "phaseNegative",
      [] (auto& b) { b.sourceCore.phase[2] = -0.25f; },
      [] (const auto& b) { return b.sourceCore.phase[2]; },
      0.75f },
    { "releaseShortEnvelopes",
      [] (auto& b) { b.noteHandling.ampEnvelope.releaseSeconds = 45.0f; },
      [] (const auto& b) { return b.noteHandling.ampEnvelope.releaseSeconds; },
      20.0f },
    { "releaseLongEnvelopes",
      [] (auto& b)
      {
          // The switch raises the release limit from 20 to 60 seconds, so 45 is kept here, while
          // the same 45 without it comes back as 20.
          b.noteHandling.longEnvelopes = true;
          b.noteHandling.ampEnvelope.releaseSeconds = 45.0f;
      },
      [] (const auto& b) { return b.noteHandling.ampEnvelope.releaseSeconds; },
      45.0f },
    { "releaseLongEnvelopesCapped",
      [] (auto& b)
      {
          b.noteHandling.longEnvelopes = true;
          b.noteHandling.ampEnvelope.releaseSeconds = 75.0f;
      },
      [] (const auto& b) { return b.noteHandling.ampEnvelope.releaseSeconds; },
      60.0f },
    { "attackShortEnvelopes",
      [] (auto& b) { b.noteHandling.ampEnvelope.attackSeconds = 12.0f; },
      [] (const auto& b) { return b.noteHandling.ampEnvelope.attackSeconds; },
      10.0f },
    { "coarsePlusTranspose",
      [] (auto& b)
      {
          b.sourceCore.coarseSemitones[1] = 60;
          // The transpose is added to the coarse tuning of the same source before the limit
          // applies: 60 + 100 = 160, held at 144.
          b.pitchReference.referenceTranspose[1] = 100;
      },
      [] (const auto& b) { return static_cast<float> (b.sourceCore.coarseSemitones[1]); },
      144.0f },
    { "subOctaveOldLawLow",
      [] (auto& b) { b.subNoise.subOctave = -3; },
      [] (const auto& b) { return static_cast<float> (b.subNoise.subOctave); },
      -2.0f },
    { "subOctaveOldLawHigh",
      [] (auto& b) { b.subNoise.subOctave = 0; },
      [] (const auto& b) { return static_cast<float> (b.subNoise.subOctave); },
      -1.0f },
    { "subOctaveNewLaw",
      [] (auto& b)
      {
          // Selects the wider law, whose lowest octave is -4. Without it the value is held between
          // -2 and -1, so that even 0 becomes -1.
          b.subNoise.subOctaveV2 = 1;
          b.subNoise.subOctave = -7;
      },
      [] (const auto& b) { return static_cast<float> (b.subNoise.subOctave); },
      -4.0f },
    { "filterStereoSpreadNaN",
      [] (auto& b) { b.filterPair.stereoSpread = notANumber; },
      [] (const auto& b) { return b.filterPair.stereoSpread; },
      0.0f },
    { "cutoffSpreadNaN",
      [] (auto& b) { b.filterPair.cutoffSpreads[1] = notANumber; },
      [] (const auto& b) { return b.filterPair.cutoffSpreads[1]; },
      0.0f },
    { "env2AmountNaN",
      [] (auto& b) { b.envelopeBlock.envelope (2).tail.amount = notANumber; },
      [] (const auto& b) { return b.envelopeBlock.envelope (2).tail.amount; },
      1.0f },
    { "ampEnvAmountNaN",
      [] (auto& b) { b.noteHandling.ampEnvelope.tail.amount = notANumber; },
      [] (const auto& b) { return b.noteHandling.ampEnvelope.tail.amount; },
      1.0f },
    { "unisonRandomDetune",
      [] (auto& b) { b.voiceExtras.unisonRandomDetune = 80.0f; },
      [] (const auto& b) { return b.voiceExtras.unisonRandomDetune; },
      50.0f },
    { "vectorXNegative",
      [] (auto& b) { b.scene.vectorX = -0.2f; },
      [] (const auto& b) { return b.scene.vectorX; },
      0.0f },
    { "nebulaSizeHigh",
      [] (auto& b) { b.voiceExtras.nebula.sizeMs = 300.0f; },
      [] (const auto& b) { return b.voiceExtras.nebula.sizeMs; },
      250.0f },
    { "nebulaSizeLow",
      [] (auto& b) { b.voiceExtras.nebula.sizeMs = 5.0f; },
      [] (const auto& b) { return b.voiceExtras.nebula.sizeMs; },
      15.0f },
    { "noiseTypeExtended",
      [] (auto& b) { b.subNoise.noiseType = 20; },
      [] (const auto& b) { return static_cast<float> (b.subNoise.noiseType); },
      14.0f },
    { "filterCutoffLow",
      [] (auto& b) { b.filterPair.filter2.cutoffHz = 2.0f; },
      [] (const auto& b) { return b.filterPair.filter2.cutoffHz; },
      10.0f },
    { "filterDriveHigh",
      [] (auto& b) { b.filterPair.filter1.drive = 40.0f; },
      [] (const auto& b) { return b.filterPair.filter1.drive; },
      32.0f },
    { "glideLong",
      [] (auto& b) { b.noteHandling.glideSeconds = 9.0f; },
      [] (const auto& b) { return b.noteHandling.glideSeconds; },
      5.0f },
    { "subRouteHigh",
      [] (auto& b) { b.filterRouting.subFilterRoute = 7; },
      [] (const auto& b) { return static_cast<float> (b.filterRouting.subFilterRoute); },
      3.0f },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          VoiceParameterLimits,
                          testing::ValuesIn (limitCases),
                          [] (const testing::TestParamInfo<LimitCase>& info) { return info.param.label; });

// The wavetable position and the amp envelope's release keep a NaN, unlike the fields in the
// table's NaN rows, so code that reads them after the clamp cannot count on a finite number.
TEST (VoiceParameterLimitsNaN, PassesNaNWhereNoReplacementIsNamed)
{
    auto block = std::make_unique<SynthParameterBlock>();
    block->sourceCore.wavetablePosition[0] = notANumber;
    block->noteHandling.ampEnvelope.releaseSeconds = notANumber;

    velmor::clampToVoiceLimits (*block);

    EXPECT_TRUE (std::isnan (block->sourceCore.wavetablePosition[0]));
    EXPECT_TRUE (std::isnan (block->noteHandling.ampEnvelope.releaseSeconds));
}

} // namespace
