/*
 * Starts notes on a voice and compares the frequency of single units with the value worked out
 * from the tuning settings. One group covers ratio tuning, where a source takes its pitch from the
 * played note or another source, and the other covers the detune spread of a vector stack. Both
 * apply the snapshot before and after prepare, start one note without glide and read the unit's
 * frequency at once, so no audio is rendered. The law for the ratio itself is also checked
 * directly as a function.
 */
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::SynthParameterBlock;
using velmor::Voice;

constexpr double hostRate = 48000.0;
// Given to each startNote here. The frequency is read right after the start, when a glide would
// still be on its way to the pitch.
constexpr double noGlide = -1.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Equal temperament with pitch 69 at 440 Hz. Fractions are allowed; pitch 60 gives about 261.63 Hz
// and pitch 70 about 466.16 Hz.
double hzOf (double pitch)
{
    return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
}

// Signed distance in cents, positive when hz lies above the reference: 440 against 220 gives 1200.
// Both frequencies must be above zero for the logarithm to be finite.
double cents (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** One unit of one source after a note start with some settings. */
struct RatioCase
{
    const char* label;
    int note;
    // Edits the parameter block before it is first applied to the voice.
    std::function<void (SynthParameterBlock&)> set;
    int source;
    int unit;
    double expectedHz;
};

class VoiceRatioTuning : public testing::TestWithParam<RatioCase>
{
protected:
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

// Turns ratio tuning on for one source. In the cases below, reference 4 is the played note, a
// lower number is the index of another source, and a source may also name itself.
void ratioOn (SynthParameterBlock& b, int source, int reference, float ratio, float offsetHz = 0.0f)
{
    auto& block = b.sources[static_cast<size_t> (source)];
    block.ratioTuning = true;
    block.ratioReference = reference;
    block.ratioPosition = ratio;
    block.ratioOffsetHz = offsetHz;
}

TEST_P (VoiceRatioTuning, UnitSoundsAtItsRatio)
{
    const auto& c = GetParam();
    c.set (snapshot->synth);
    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->applyParameters (*snapshot);
    voice->startNote (c.note, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

    const double hz = voice->sourceUnits (c.source)[static_cast<size_t> (c.unit)].frequency;
    // The tolerance is one part in 1e9, about 4.4e-7 Hz at 440 Hz, and does not shrink further for
    // expected values below 1 Hz.
    EXPECT_NEAR (hz, c.expectedHz, 1.0e-9 * std::max (1.0, c.expectedHz)) << c.label;
}

// The labels contain spaces and punctuation, which GoogleTest does not accept in test names, so
// the tests are named by index and the label appears in the failure message. In the case where a
// source is its own reference there is no pitch to multiply: the ratio of 5 drops out and the
// offset of -150 Hz alone gives 150 Hz.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    VoiceRatioTuning,
    testing::Values (
        RatioCase{ "note reference at ratio 1 is the played pitch",
                   69,
                   [] (SynthParameterBlock& b) { ratioOn (b, 1, 4, 1.0f); },
                   1,
                   0,
                   440.0 },
        RatioCase{ "ratio 3 of the note",
                   60,
                   [] (SynthParameterBlock& b) { ratioOn (b, 1, 4, 3.0f); },
                   1,
                   0,
                   3.0 * hzOf (60.0) },
        RatioCase{ "ratio 0 is a half", 69, [] (SynthParameterBlock& b) { ratioOn (b, 2, 4, 0.0f); }, 2, 0, 220.0 },
        RatioCase{
            "ratio -1 is a quarter", 69, [] (SynthParameterBlock& b) { ratioOn (b, 2, 4, -1.0f); }, 2, 0, 110.0 },
        RatioCase{ "ratio below -1 is clamped to a quarter",
                   69,
                   [] (SynthParameterBlock& b) { ratioOn (b, 2, 4, -7.0f); },
                   2,
                   0,
                   110.0 },
        RatioCase{ "ratio 3 of OSC 1, which is an octave up",
                   57,
                   [] (SynthParameterBlock& b)
                   {
                       // Note 57 is 220 Hz, the octave up makes the reference 440 Hz, and ratio 3
                       // of that is 1320 Hz.
                       b.sourceCore.coarseSemitones[0] = 12;
                       ratioOn (b, 1, 0, 3.0f);
                   },
                   1,
                   0,
                   3.0 * 440.0 },
        RatioCase{ "the reference source's fine tune counts, not this source's",
                   69,
                   [] (SynthParameterBlock& b)
                   {
                       // 100 cents raise the reference from pitch 69 to 70. The 7 semitones set on
                       // source 3 itself must not count, because ratio tuning replaces that
                       // source's own pitch.
                       b.sourceCore.fineCents[0] = 100.0f;
                       b.sourceCore.coarseSemitones[3] = 7;
                       ratioOn (b, 3, 0, 2.0f);
                   },
                   3,
                   0,
                   2.0 * hzOf (70.0) },
        RatioCase{ "reference itself sounds at the offset's magnitude",
                   69,
                   [] (SynthParameterBlock& b) { ratioOn (b, 1, 1, 5.0f, -150.0f); },
                   1,
                   0,
                   150.0 },
        RatioCase{ "the offset adds after the ratio",
                   69,
                   [] (SynthParameterBlock& b) { ratioOn (b, 0, 4, 2.0f, 10.0f); },
                   0,
                   0,
                   890.0 },
        RatioCase{
            "capped at 200 kHz", 127, [] (SynthParameterBlock& b) { ratioOn (b, 0, 4, 64.0f); }, 0, 0, 200000.0 },
        RatioCase{ "NaN ratio counts as 1", 69, [] (SynthParameterBlock& b) { ratioOn (b, 1, 4, nan); }, 1, 0, 440.0 },
        RatioCase{
            "NaN offset counts as 0", 69, [] (SynthParameterBlock& b) { ratioOn (b, 1, 4, 2.0f, nan); }, 1, 0, 880.0 },
        RatioCase{ "ratio tuning off keeps the played pitch",
                   69,
                   [] (SynthParameterBlock& b)
                   {
                       ratioOn (b, 1, 4, 3.0f);
                       // The ratio and the reference stay in the block, so this shows that the
                       // switch alone decides whether they are used.
                       b.sources[1].ratioTuning = false;
                   },
                   1,
                   0,
                   440.0 }),
    [] (const testing::TestParamInfo<RatioCase>& info) { return "case" + std::to_string (info.index); });

TEST (RatioTunedHz, LawAndFallbacks)
{
    EXPECT_DOUBLE_EQ (velmor::ratioTunedHz (100.0, 1.0f, 0.0f), 100.0);
    // From 1 upwards the ratio multiplies directly, while below 1 it becomes a power of two,
    // 2^(ratio - 1). So 0.5 gives 2^-0.5, or about 70.7 Hz here, 0 gives a half and -1 a quarter.
    EXPECT_DOUBLE_EQ (velmor::ratioTunedHz (100.0, 0.5f, 0.0f), 100.0 * std::exp2 (-0.5));
    // 100 - 300 is -200 Hz, and the magnitude is what sounds.
    EXPECT_DOUBLE_EQ (velmor::ratioTunedHz (100.0, 1.0f, -300.0f), 200.0);
    EXPECT_DOUBLE_EQ (velmor::ratioTunedHz (100.0, std::numeric_limits<float>::infinity(), 0.0f), 100.0);
    // The cap acts after the offset is added, so it also holds when the reference is 0 Hz.
    EXPECT_DOUBLE_EQ (velmor::ratioTunedHz (0.0, 1.0f, 1.0e9f), 200000.0);
}

//==============================================================================
struct StackCase
{
    float detune;         ///< the stack detune 0..1 (clamped)
    double expectedCents; ///< the outer units' offset
};

class VoiceVectorStackDetune : public testing::TestWithParam<StackCase>
{
};

TEST_P (VoiceVectorStackDetune, OuterUnitsSpreadByTheStackLaw)
{
    const auto c = GetParam();
    auto voice = std::make_unique<Voice>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    auto& b = snapshot->synth;
    // The mask has one bit per source, so 2 is the bit of source index 1.
    b.voiceExtras.ownUnisonMask = 2; // OSC 2 runs its own unison
    // With three units, one stays on the played pitch and the other two lie at equal distances on
    // either side, the lowest first.
    b.sourceCore.unisonVoices[1] = 3;
    b.sourceCore.detuneCents[1] = 7.0f; // ignored under the stack law
    b.voiceExtras.vectorStack[1] = true;
    b.voiceExtras.vectorStackDetune[1] = c.detune;

    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->applyParameters (*snapshot);
    voice->startNote (69, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

    const auto& units = voice->sourceUnits (1);
    EXPECT_NEAR (cents (units[0].frequency, 440.0), -c.expectedCents, 1.0e-6);
    EXPECT_NEAR (units[1].frequency, 440.0, 1.0e-9);
    EXPECT_NEAR (cents (units[2].frequency, 440.0), c.expectedCents, 1.0e-6);
}

// The spread is 200 cents times the detune to the power 1.25, so 0.5 gives about 84.1 cents and
// 0.25 about 35.4. The detune is clamped first: 3 acts as 1, and both -1 and NaN act as 0.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VoiceVectorStackDetune,
                          testing::Values (StackCase{ 1.0f, 200.0 },
                                           StackCase{ 0.5f, 200.0 * std::pow (0.5, 1.25) },
                                           StackCase{ 0.25f, 200.0 * std::pow (0.25, 1.25) },
                                           StackCase{ 0.0f, 0.0 },
                                           StackCase{ 3.0f, 200.0 },
                                           StackCase{ -1.0f, 0.0 },
                                           StackCase{ nan, 0.0 }));

TEST (VoiceVectorStackDetune, StackLawOffUsesTheSourceDetune)
{
    auto voice = std::make_unique<Voice>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    auto& b = snapshot->synth;
    b.voiceExtras.ownUnisonMask = 2;
    b.sourceCore.unisonVoices[1] = 3;
    b.sourceCore.detuneCents[1] = 7.0f;
    // A full stack detune is set but the stack itself is not switched on, so the result must be
    // the source's 7 cents and not 200.
    b.voiceExtras.vectorStackDetune[1] = 1.0f;

    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->applyParameters (*snapshot);
    voice->startNote (69, 0.8f, 1, 1, noGlide, 0.0f, false, nullptr);

    EXPECT_NEAR (cents (voice->sourceUnits (1)[2].frequency, 440.0), 7.0, 1.0e-6);
}

} // namespace
