/*
 * Steps Lfo objects sample by sample and compares the values they return, and often their public
 * fields, with worked results. Most tests follow one order: edit a default settings record,
 * configure with a seed, reset where the start state matters, then step with nextValue() or
 * render(). Writes to fields or later setter calls come after configure, so that the settings do
 * not replace them. Exact comparisons mark results that have to land on a precise number,
 * tolerances those that gather rounding. The last test calls the curve and sync-division functions
 * without an Lfo.
 */
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModulationCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using namespace velmor;

constexpr double twoPi = 6.283185307179586;

/** A settings record with the snapshot defaults. */
LfoSettings defaultSettings()
{
    return LfoSettings{};
}

// Steps the caller's own Lfo, so the state moves on and a second call continues where the first
// stopped.
std::vector<float> render (Lfo& lfo, int samples)
{
    std::vector<float> out;
    out.reserve (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
        out.push_back (lfo.nextValue());
    return out;
}

// Neither prepare() nor configure() is called, so this pins down the constructed state. Sample 0
// has to be sin(0), which means that nextValue() evaluates at the current phase and advances
// afterwards.
TEST (Lfo, NewLfoIsAOneHertzSineAt44100)
{
    Lfo lfo;
    for (int n = 0; n < 2000; ++n)
        ASSERT_NEAR (lfo.nextValue(), std::sin (twoPi * n / 44100.0), 1.0e-6) << "sample " << n;
}

TEST (Lfo, FirstNoteModeHoldsAtZeroUntilTheFirstNote)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.triggerMode = Lfo::firstNote;
    // At phase 0.25 the sine stands at 1, so a held 0 cannot be mistaken for a sine that runs from
    // phase 0.
    settings.startPhase = 0.25f;
    lfo.configure (settings, 0, true);

    for (float value : render (lfo, 100))
        ASSERT_EQ (value, 0.0f);

    // The argument false means the note is not a new one. It still ends the initial hold, which
    // any first note does.
    lfo.noteOn (false);
    EXPECT_NEAR (lfo.nextValue(), 1.0f, 1.0e-6f); // sin at phase 0.25
    // Moves the phase well away from 0.25, so that a restart by the next note would show in the
    // comparison.
    render (lfo, 500);
    const double phaseBefore = lfo.phase;

    lfo.noteOn (false); // no longer held: a note without newNote does not restart it
    EXPECT_EQ (lfo.phase, phaseBefore);
}

TEST (Lfo, DelayOutputsZeroThenTheStartPhase)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    auto settings = defaultSettings();
    settings.delaySeconds = 0.5f;
    settings.startPhase = 0.25f;
    lfo.configure (settings, 0, true);
    lfo.reset();

    // The delay is 0.5 s * 48000 = 24000 samples, indices 0 to 23999. One further sample is
    // rendered because index 24000 is the first that sounds, and it has to be at the start phase:
    // the phase must not run on during the delay.
    const auto out = render (lfo, 24001);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << i;
    EXPECT_NEAR (out[24000], 1.0f, 1.0e-6f);
}

TEST (Lfo, FadeInStartsAtExactlyZeroAfterTheDelay)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.delaySeconds = 0.01f;
    settings.fadeInSeconds = 0.1f;
    settings.startPhase = 0.25f;
    lfo.configure (settings, 0, true);
    lfo.reset();

    // The delay takes 0.01 s * 44100 = 441 samples, so index 441 is the first of the fade and has
    // gain 0. The start phase puts the sine near 1 there, so the 0 can only come from the fade;
    // index 442 is already above it.
    const auto out = render (lfo, 441 + 2);
    EXPECT_EQ (out[441], 0.0f);
    EXPECT_GT (out[442], 0.0f);
}

// One start phase for the one-shot test. The label ends up in the test's name, so it may hold only
// letters, digits and underscores and has to be unique.
struct OneShotCase
{
    const char* label;
    float startPhase;
};

class LfoOneShot : public testing::TestWithParam<OneShotCase>
{
};

TEST_P (LfoOneShot, ParksJustBeforeItsStartPhase)
{
    const auto& c = GetParam();
    Lfo lfo;
    auto settings = defaultSettings();
    settings.waveform = Lfo::sawUp;
    settings.oneShot = true;
    settings.startPhase = c.startPhase;
    lfo.configure (settings, 0, true);
    lfo.reset();

    // A cycle at 1 Hz is 44100 samples. The 50 extra ones would carry a free-running phase visibly
    // past the end point.
    render (lfo, 44100 + 50);
    // The cycle ends where it began (within the rounding of the summed
    // increments); from phase 0 it parks below 1 instead of wrapping to 0.
    const double end = c.startPhase == 0.0f ? 1.0 : c.startPhase;
    EXPECT_NEAR (lfo.phase, end, 1.0e-9);
    EXPECT_LT (lfo.phase, 1.0);
    EXPECT_TRUE (lfo.oneShotDone);

    // Once parked, more samples must change neither the phase nor the output.
    const float parked = lfo.nextValue();
    for (float value : render (lfo, 100))
        ASSERT_EQ (value, parked);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          LfoOneShot,
                          testing::Values (OneShotCase{ "fromZero", 0.0f }, OneShotCase{ "fromQuarter", 0.25f }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (Lfo, OneShotSawHoldsJustUnderOne)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.waveform = Lfo::sawUp;
    settings.oneShot = true;
    lfo.configure (settings, 0, true);
    lfo.reset();
    render (lfo, 44200);
    // Taken 100 samples after the end of the cycle. A wrap to phase 0 would put the saw at the
    // bottom of its ramp. The upper bound admits 1.0f itself because a phase a hair below 1 can
    // round up to it as a float.
    const float held = lfo.nextValue();
    EXPECT_LE (held, 1.0f);
    EXPECT_GT (held, 0.9999f);
}

float bitPatternOutputAtCycle (Lfo& lfo, int cycle)
{
    // 441 Hz at 44100: one cycle every 100 samples.
    float value = 0.0f;
    for (int i = 0; i <= cycle * 100; ++i)
        value = lfo.nextValue();
    return value;
}

TEST (Lfo, OneBitPatternWithProbabilityZeroStaysAtMinusOne)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.shiftBitCount = 1;
    settings.flipProbability = 0.0f;
    lfo.configure (settings, 0, true);
    lfo.reset();
    // 110.25 Hz at 44100 is 400 samples per cycle, so the 2000 samples below cover five cycles and
    // the bit gets several chances to flip.
    lfo.setRateExtended (441.0f / 4.0f, false);

    for (float value : render (lfo, 2000))
        ASSERT_EQ (value, -1.0f);
}

TEST (Lfo, OneBitPatternWithProbabilityOneAlternatesEachCycle)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.shiftBitCount = 1;
    settings.flipProbability = 1.0f;
    settings.rateHz = 40.0f;
    lfo.configure (settings, 0, true);
    lfo.reset();
    // Replaces the 40 Hz from the settings. That rate would give 1102.5 samples per cycle, and the
    // blocks of 1000 below would drift against the cycles.
    lfo.setRateExtended (44.1f, false); // 1000 samples per cycle

    std::vector<float> perCycle;
    for (int cycle = 0; cycle < 6; ++cycle)
    {
        // Keeps only the last sample of each 1000, which is one output per cycle.
        float value = 0.0f;
        for (int i = 0; i < 1000; ++i)
            value = lfo.nextValue();
        perCycle.push_back (value);
    }

    for (size_t k = 1; k < perCycle.size(); ++k)
        EXPECT_EQ (perCycle[k], -perCycle[k - 1]) << k;
    // Needed beside the alternation check: a row of zeros would pass that one, since 0 equals -0.
    // The sign of the first cycle is left open.
    EXPECT_EQ (std::abs (perCycle[0]), 1.0f);
}

// Thirty-two is the edge case of the register width, because shifting a 32-bit value by 32 is
// undefined in C++ and a mask has to be formed another way. With all bits set the scaling has to
// reach 1 without a rounding error.
TEST (Lfo, ThirtyTwoBitAllOnesRegisterGivesExactlyOne)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.shiftBitCount = 32;
    lfo.configure (settings, 0, true);
    lfo.bitRegister = 0xFFFFFFFFu;
    EXPECT_EQ (lfo.nextValue(), 1.0f);
}

// Phase modulation can read the held waveform in the cycle after or before the current one. The
// value shown there has to be the one the generator really holds in that cycle, or the output
// would jump when the phase wraps.
TEST (Lfo, SampleAndHoldShowsNeighbourValuesUnderPhaseModulation)
{
    Lfo reference;
    auto settings = defaultSettings();
    settings.waveform = Lfo::sampleAndHold;
    reference.configure (settings, 7, true);
    reference.reset();
    const float current = reference.randomValue;

    // The copy shares the reference's random state, so its look-ahead can be checked against what
    // the reference draws later. Phase 0.5 plus 0.99 is 1.49, one cycle ahead.
    Lfo forward = reference;
    forward.setPhaseModulation (0.99f); // from phase 0.5: carried past 1
    forward.phase = 0.5;
    const float next = forward.evaluateWaveform (forward.phase, forward.randomValue, forward.randomState);

    // Run the reference through one wrap: its new held value is the one shown ahead of time.
    for (int i = 0; i < 44101; ++i)
        reference.nextValue();
    EXPECT_EQ (next, reference.randomValue);
    // Rules out a look-ahead that merely returns the present value.
    EXPECT_NE (next, current);

    Lfo backward;
    backward.configure (settings, 7, true);
    backward.reset();
    const uint32_t before = backward.randomState;
    for (int i = 0; i < 44101; ++i)
        backward.nextValue();
    // Proves that a wrap has drawn a new value. Without one, the previous and the present value
    // would be the same and the check below would show nothing.
    ASSERT_NE (backward.randomState, before);
    backward.setPhaseModulation (-0.5f);
    backward.phase = 0.25; // carried below 0: the previous held value
    EXPECT_EQ (backward.evaluateWaveform (backward.phase, backward.randomValue, backward.randomState), current);
}

// The seed given to configure decides the sequence, while a new note puts the generator into one
// fixed state whatever the seed was. At 40 Hz a cycle lasts 1102.5 samples, so 5000 samples
// compare several draws and not just the first.
TEST (Lfo, SameSeedGivesTheSameSequenceAndNoteRetriggerTheDefaultState)
{
    auto settings = defaultSettings();
    settings.waveform = Lfo::sampleAndHold;
    settings.rateHz = 40.0f;

    Lfo a, b, c;
    a.configure (settings, 1234, true);
    b.configure (settings, 1234, true);
    c.configure (settings, 99, true);
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ (render (a, 5000), render (b, 5000));

    // These two were seeded with 1234 and 99 and have drawn different amounts, yet they have to
    // end in the same state.
    a.noteOn (true);
    c.noteOn (true);
    EXPECT_EQ (a.randomState, 0x28f2889au);
    EXPECT_EQ (c.randomState, 0x28f2889au);
    EXPECT_NEAR (a.randomValue, 0.89479387f, 1.0e-7f);
}

// At whole morph positions the blend has to return one shape unchanged, without a trace of its
// neighbour: the triangle at 1, the high level of the square at 2, and at 3 the held random value
// passed in as 0.3.
TEST (Lfo, MorphEndPointsAreExact)
{
    Lfo lfo;
    const double phase = 0.1;
    // Has to equal the skew of a default Lfo, since evaluateWaveform takes no skew argument.
    const float skew = 0.5f;

    lfo.morph = 1.0f;
    EXPECT_EQ (lfo.evaluateWaveform (phase, 0.3f, 1), shapedPhaseValue (phase, 1.0f, skew));
    lfo.morph = 2.0f;
    EXPECT_EQ (lfo.evaluateWaveform (phase, 0.3f, 1), 1.0f);
    lfo.morph = 3.0f;
    EXPECT_EQ (lfo.evaluateWaveform (phase, 0.3f, 1), 0.3f);
}

// Shape 0 is the sine and shape 1 the triangle. Both start at 0 and peak at phase 0.25, so a morph
// between them does not shift the phase.
TEST (Lfo, ShapedPhaseValueIsASineAndATriangleInPhase)
{
    for (double phase : { 0.0, 0.125, 0.25, 0.6, 0.9 })
        EXPECT_NEAR (shapedPhaseValue (phase, 0.0f, 0.5f), std::sin (twoPi * phase), 1.0e-6) << phase;
    EXPECT_NEAR (shapedPhaseValue (0.0, 1.0f, 0.5f), 0.0f, 1.0e-7f);
    EXPECT_NEAR (shapedPhaseValue (0.25, 1.0f, 0.5f), 1.0f, 1.0e-7f);
}

// The flag selects the law: position 1 gives 200 Hz with true and 100 Hz with false. A NaN
// position falls to the lowest rate, 0.01 Hz, instead of spreading into the phase.
TEST (Lfo, RatePositionLaws)
{
    Lfo exponential;
    exponential.setRate (1.0f, true, 0);
    EXPECT_EQ (exponential.rateHz, 200.0f);

    Lfo old;
    old.setRate (1.0f, false, 0);
    EXPECT_EQ (old.rateHz, 100.0f);

    EXPECT_NEAR (lfoRateFromNormalised (0.0f), 0.01f, 1.0e-7f);
    EXPECT_NEAR (lfoRateFromNormalised (std::nanf ("")), 0.01f, 1.0e-7f);
}

TEST (Lfo, TempoSyncRates)
{
    Lfo lfo;
    auto settings = defaultSettings();
    settings.tempoSync = true;
    settings.syncBeats = 1.0f;
    lfo.configure (settings, 0, true);
    lfo.setTempo (120.0);
    // phaseIncrement times sampleRate is the rate in Hz. 120 beats per minute are 2 per second, so
    // a cycle of one beat runs at 2 Hz.
    EXPECT_NEAR (lfo.phaseIncrement * lfo.sampleRate, 2.0, 1.0e-9);

    // Too short a length is raised to the minimum of 1/24 beat, which bounds the rate.
    settings.syncBeats = 0.001f;
    lfo.configure (settings, 0, true);
    EXPECT_EQ (lfo.syncBeats, 0.0416667f);

    // Two beats per cycle at 2 beats per second give 1 Hz. The tempo set earlier survives
    // configure, and a vectorSyncBeats of 0 leaves syncBeats in charge.
    settings.syncBeats = 2.0f;
    settings.vectorSyncBeats = 0.0f;
    lfo.configure (settings, 0, true);
    EXPECT_NEAR (lfo.phaseIncrement * lfo.sampleRate, 1.0, 1.0e-9);
}

TEST (Lfo, ChaosStartsOnTheAttractorPoint)
{
    Lfo lfo;
    lfo.setChaosMode (true);
    EXPECT_EQ (lfo.lorenzZ, 29.94424321);
    lfo.nextValue();
    // The first output still belongs to the starting point: 0.02 * 29.94424321 - 0.05 = 0.5489.
    EXPECT_NEAR (lfo.lorenzZOutput, 0.02 * 29.94424321 - 0.05, 1.0e-6);
    EXPECT_NEAR (lfo.lorenzZOutput, 0.5489f, 1.0e-4f);

    render (lfo, 1000);
    const double z = lfo.lorenzZ;
    lfo.setChaosMode (true); // already on: nothing changes
    EXPECT_EQ (lfo.lorenzZ, z);
    // Confirms that the 1000 samples moved the point, so the equality above really shows that no
    // restart took place.
    EXPECT_NE (z, 29.94424321);
}

// Before the first sample after a reset there is nothing audible to smooth, so the amount jumps.
// Once running it ramps over 220 samples, about 5 ms at 44100, one step per nextValue(). After 219
// steps it is still short of the target, and the 220th lands on it exactly.
TEST (Lfo, AmountJumpsBeforeRunningAndSlewsAfterwards)
{
    Lfo lfo;
    lfo.prepare (44100.0);
    lfo.reset();
    lfo.setAmount (0.5f, false);
    EXPECT_EQ (lfo.amountRamp.current, 0.5f);
    EXPECT_EQ (lfo.amountRamp.stepsLeft, 0);

    lfo.nextValue();
    lfo.setAmount (1.0f, false);
    EXPECT_EQ (lfo.amountRamp.stepsLeft, 220);
    for (int i = 0; i < 219; ++i)
        lfo.nextValue();
    EXPECT_LT (lfo.amountRamp.current, 1.0f);
    lfo.nextValue();
    EXPECT_EQ (lfo.amountRamp.current, 1.0f);
}

// The limit of 0.1 s belongs to setSmoothingSeconds, not to the field: setSmoothAmount may take
// the same field to 0.4 s.
TEST (Lfo, SmoothAmountReachesFurtherThanSmoothingSeconds)
{
    Lfo lfo;
    lfo.setSmoothAmount (4.0f);
    EXPECT_FLOAT_EQ (lfo.smoothingSeconds, 0.4f);
    lfo.setSmoothingSeconds (1.0f);
    EXPECT_FLOAT_EQ (lfo.smoothingSeconds, 0.1f);
}

// advanceDeferred() moves the phase but leaves the latest evaluation pending. A setter that
// changes the shape has to settle that evaluation first; otherwise the last sine sample would be
// computed as a square and smoothedValue would differ from the Lfo that evaluated every sample.
TEST (Lfo, DeferredEvaluationCapturesTheOldShapeBeforeAChange)
{
    Lfo evaluated;
    Lfo deferred;

    for (int i = 0; i < 300; ++i)
    {
        evaluated.nextValue();
        deferred.advanceDeferred();
    }

    EXPECT_TRUE (deferred.evaluationPending);
    deferred.setWaveform (Lfo::square);
    EXPECT_FALSE (deferred.evaluationPending);
    EXPECT_EQ (deferred.smoothedValue, evaluated.smoothedValue);
    EXPECT_EQ (deferred.phase, evaluated.phase);
}

TEST (Lfo, CustomShapeInterpolatesItsPoints)
{
    Lfo lfo;
    auto settings = defaultSettings();
    LfoCustomShape shape;
    shape.pointCount = 3;
    shape.pointPhase = { 0.0f, 0.5f, 1.0f };
    shape.pointValue = { 0.0f, 1.0f, 0.5f };
    // The settings carry the shape as raw bytes, so customPoints has to be at least as large as
    // LfoCustomShape and the record must be trivially copyable.
    std::memcpy (settings.customPoints.data(), static_cast<const void*> (&shape), sizeof (shape));
    lfo.configure (settings, 0, true);

    EXPECT_FLOAT_EQ (lfo.evaluateWaveform (0.25, 0.0f, 1), 0.0f); // half-way from -1 to 1
    EXPECT_FLOAT_EQ (lfo.evaluateWaveform (0.5, 0.0f, 1), 1.0f);
    // Half-way between the point values 1 and 0.5 is 0.75. Point values run from 0 to 1 and the
    // output from -1 to 1, so this gives 2 * 0.75 - 1 = 0.5.
    EXPECT_FLOAT_EQ (lfo.evaluateWaveform (0.75, 0.0f, 1), 0.5f);
}

TEST (ModulationCurves, LawsAndDivisions)
{
    EXPECT_EQ (expCurve (0.3f, 0.0f), 0.3f);
    // A curve amount of 40 acts as 20: the exponent is 0.5 * 20 = 10 over the full 20. The limit
    // keeps the exponential within float range.
    EXPECT_NEAR (expCurve (0.5f, 40.0f), std::expm1 (10.0f) / std::expm1 (20.0f), 1.0e-7f);
    EXPECT_EQ (expCurve (2.0f, 3.0f), 1.0f);
    EXPECT_EQ (segmentCurve (0.4f, 0.0f), 0.4f);
    EXPECT_NEAR (segmentCurve (1.0f, 5.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (segmentCurve (0.0f, -5.0f), 0.0f, 1.0e-6f);

    // The second argument picks the table: 0 runs from 48 beats down to 1/12 and 1 from 32 down to
    // 1/8. A NaN position takes the first entry. The middle position below shows a division of 2
    // beats scaled by 2/3 in mode 2 and by 3/2 in mode 3.
    EXPECT_EQ (syncDivisionBeats (0.0f, 0), 48.0f);
    EXPECT_EQ (syncDivisionBeats (1.0f, 0), 0.083333336f);
    EXPECT_EQ (syncDivisionBeats (std::nanf (""), 0), 48.0f);
    EXPECT_EQ (syncDivisionBeats (0.0f, 1), 32.0f);
    EXPECT_EQ (syncDivisionBeats (1.0f, 1), 0.125f);
    EXPECT_FLOAT_EQ (syncDivisionBeats (0.5f, 2), 2.0f * 0.6666667f);
    EXPECT_FLOAT_EQ (syncDivisionBeats (0.5f, 3), 3.0f);
}

} // namespace
