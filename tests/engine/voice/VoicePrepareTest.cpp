/*
 * Reads a Voice's public members to check the state that prepare, a quality change and reset leave
 * behind, without listening to its output. Most tests start from a voice prepared at 48 kHz with a
 * chosen quality mode; from that mode follow the oversampling factor, the render rate and the
 * control block, and from the render rate the coefficients and ramps. Later tests change the mode
 * on the prepared voice through applyParameters or setQualityMode and look at which ramps restart,
 * keep going or are retimed.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

using velmor::Voice;

constexpr double baseRate = 48000.0;
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

// The mode has to be in params before prepare runs, because prepare takes the oversampling factor
// from it and sizes everything that depends on the render rate.
std::unique_ptr<Voice> preparedVoice (int qualityMode)
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = qualityMode;
    voice->prepare (baseRate, nullBanks);
    return voice;
}

TEST (VoicePrepare, ARateOfZeroNegativeOrNaNGivesOneHertz)
{
    // NaN needs its own case because it compares false with every number, so a plain test for a
    // rate of zero or less would let it through.
    for (double rate : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        auto voice = std::make_unique<Voice>();
        voice->prepare (rate, nullBanks);
        EXPECT_EQ (voice->sampleRate, 1.0) << rate;
    }
}

TEST (VoicePrepare, NullBanksBindTheBuiltInSetWithoutSpectralFrames)
{
    auto voice = preparedVoice (1);

    for (int s = 0; s < Voice::sourceCount; ++s)
    {
        EXPECT_EQ (voice->banks[static_cast<size_t> (s)], velmor::getFactoryCoreTables());
        EXPECT_EQ (voice->spectralFrames[static_cast<size_t> (s)], nullptr);
        // Units carry a bank pointer of their own beside the voice's slot for the source, so
        // binding has to reach both levels.
        for (const auto& unit : voice->sourceUnits (s))
            EXPECT_EQ (unit.bank, velmor::getFactoryCoreTables());
    }
    EXPECT_FALSE (voice->anySpectralFrames);
    EXPECT_FALSE (voice->audioGraphActive);
}

// Expected values for one quality mode at 48 kHz. The render rate is 48000 times the factor and
// the control block 8 times the factor, so a block lasts the same time in each mode. The density
// gain is the square root of half the factor: 0.7071 at 1, 1 at 2 and 1.4142 at 4.
struct QualityCase
{
    int mode;
    int factor;
    double renderRate;
    int controlBlock;
    float noiseDensityGain;
    int holdFrames;
    int nebulaGrains;
};

class VoiceQuality : public testing::TestWithParam<QualityCase>
{
};

TEST_P (VoiceQuality, ModeSetsRatesBlocksAndRateDependentMembers)
{
    const auto& q = GetParam();
    auto voice = preparedVoice (q.mode);

    EXPECT_EQ (voice->oversamplingFactor, q.factor);
    EXPECT_EQ (voice->renderRate, q.renderRate);
    EXPECT_EQ (voice->controlBlock, q.controlBlock);
    EXPECT_FLOAT_EQ (voice->renderCoefficients.densityGain, q.noiseDensityGain);
    EXPECT_EQ (voice->renderCoefficients.holdLengthFrames, q.holdFrames);
    // The two smoothers store opposite parts of a one-pole filter. This one is the share of the
    // old value kept per frame with a 1 ms time constant, exp(-1/96) or about 0.9896 at 96 kHz;
    // the FM one below is the share of the distance covered per frame, with 15 ms.
    EXPECT_FLOAT_EQ (voice->frameSmoothing, static_cast<float> (std::exp (-1.0 / (q.renderRate * 0.001))));
    EXPECT_FLOAT_EQ (voice->fmSmoothingCoefficient,
                     static_cast<float> (1.0 - std::exp (-1.0 / (q.renderRate * 0.015))));
    EXPECT_FLOAT_EQ (voice->renderCoefficients.brownA,
                     static_cast<float> (std::exp (-2.0 * M_PI * 20.0 / q.renderRate)));

    for (const auto& cloud : voice->nebulaStates)
    {
        EXPECT_EQ (cloud.grainCount, q.nebulaGrains);
        // More grains mean a lower gain for the cloud: about 0.784 with 4 grains, 0.640 with 6 and
        // 0.555 with 8.
        EXPECT_FLOAT_EQ (cloud.gain, 1.0f / std::sqrt (static_cast<float> (q.nebulaGrains) * 0.40635f));
        EXPECT_EQ (cloud.sampleRate, q.renderRate);
    }

    // Every rate-dependent member follows the render rate.
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (const auto& unit : voice->sourceUnits (s))
            EXPECT_EQ (unit.sampleRate, q.renderRate);
    EXPECT_EQ (voice->subUnit.sampleRate, q.renderRate);
    for (const auto& filter : voice->mainFilters)
        EXPECT_EQ (filter.sampleRate, q.renderRate);
    for (const auto& filter : voice->extraFilters->channels)
        EXPECT_EQ (filter.sampleRate, q.renderRate);
    for (const auto& envelope : voice->envelopes)
        EXPECT_EQ (envelope.sampleRate, q.renderRate);
    for (const auto& lfo : voice->lfos)
        EXPECT_EQ (lfo.sampleRate, q.renderRate);
    EXPECT_EQ (voice->ramps.outputGain.sampleRate, q.renderRate);
    EXPECT_EQ (voice->ramps.outputGain.rampSeconds, 0.010f);
    EXPECT_EQ (voice->ramps.extraDrives[0].rampSeconds, 0.012f);
    EXPECT_EQ (voice->nebulaAmountRamp.rampSeconds, 0.030f);
    // The stages have a floor of 8 kHz on their rate, which does not come into play at the render
    // rates of this table.
    for (const auto& stage : voice->excitationStages)
        EXPECT_EQ (stage.sampleRate, std::max (q.renderRate, 8000.0));
}

// At 48 kHz. The grain count follows the oversampling factor, so mode 3 (2x) plays 6 grains.
INSTANTIATE_TEST_SUITE_P (At48kHz,
                          VoiceQuality,
                          testing::Values (QualityCase{ 0, 1, 48000.0, 8, 0.70710677f, 1, 4 },
                                           QualityCase{ 1, 2, 96000.0, 16, 1.0f, 1, 6 },
                                           QualityCase{ 2, 4, 192000.0, 32, 1.4142135f, 2, 8 },
                                           QualityCase{ 3, 2, 96000.0, 16, 1.0f, 1, 6 }));

TEST (VoiceQualityChange, ReapplyingTheSameModeKeepsTheRunningRampsAChangeRePreparesAtEachFactor)
{
    auto voice = preparedVoice (1);
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    snapshot->synth.filterRouting.qualityMode = 1;

    // A ramp that the quality set-up would restart stays put while the mode holds.
    voice->nebulaAmountRamp.setCurrentAndTargetValue (0.5f);
    // The parameter equals the ramp's value, so applying the snapshot gives the ramp nothing to
    // move to, and a changed value could come only from a repeated quality set-up.
    snapshot->synth.voiceExtras.nebula.amount = 0.5f;
    voice->applyParameters (*snapshot);
    EXPECT_FLOAT_EQ (voice->nebulaAmountRamp.current, 0.5f);

    // Starting from mode 1, the order 0, 2, 1 makes each round a real change of factor; repeating
    // a mode would leave the ramp alone.
    for (int mode : { 0, 2, 1 })
    {
        snapshot->synth.filterRouting.qualityMode = mode;
        voice->applyParameters (*snapshot);
        const int factor = mode == 0 ? 1 : mode == 2 ? 4 : 2;
        EXPECT_EQ (voice->oversamplingFactor, factor);
        EXPECT_EQ (voice->renderRate, baseRate * factor);
        EXPECT_EQ (voice->controlBlock, 8 * factor);
        // A quality change fades the cloud in again from silence.
        EXPECT_FLOAT_EQ (voice->nebulaAmountRamp.current, 0.0f);
        EXPECT_FLOAT_EQ (voice->nebulaAmountRamp.target, 0.5f);
        // Lifts the ramp off zero again, so that the next round's zero proves a new restart and is
        // not left over from this one.
        voice->nebulaAmountRamp.setCurrentAndTargetValue (0.5f);
    }
}

TEST (VoiceReset, LeavesAnIdleVoiceWithoutANoteAndTwiceGivesTheSameState)
{
    auto voice = preparedVoice (1);
    // The members are given values that differ from what reset must leave, so a member it skipped
    // would show.
    voice->envelopes[0].stage = velmor::Envelope::sustain;
    voice->envelopes[0].level = 0.7f;
    voice->note = 64;
    voice->channel = 3;
    voice->noteStamp = 12;
    voice->glidePitch = { 64.0, 64.0 };
    voice->noteState.noiseReadPosition = 100.0;
    voice->audioGraphDeclick.active = true;
    voice->sourceUnits (2)[5].phase = 0.4;

    voice->reset();

    const auto checkReset = [&voice]
    {
        EXPECT_FALSE (voice->isActive());
        for (const auto& envelope : voice->envelopes)
            EXPECT_TRUE (envelope.isIdle());
        EXPECT_EQ (voice->note, -1);
        EXPECT_EQ (voice->channel, 1);
        EXPECT_EQ (voice->noteStamp, 0u);
        EXPECT_EQ (voice->glidePitch[0], 69.0);
        EXPECT_EQ (voice->glidePitch[1], 69.0);
        EXPECT_EQ (voice->noteState.noiseReadPosition, -1.0);
        EXPECT_FALSE (voice->audioGraphDeclick.active);
        EXPECT_EQ (voice->sourceUnits (2)[5].phase, 0.0);
        EXPECT_EQ (voice->sourceUnits (2)[5].seedIndex, 0x4F524741u);
        // The running random state is derived again from the voice's own seed, so a reset voice
        // repeats its random sequence instead of going on with it.
        EXPECT_EQ (voice->randomSeedMixed, voice->voiceSeed ^ 0x6D2B79F5u);
        EXPECT_TRUE (voice->renderRebuildPending);
        EXPECT_FLOAT_EQ (voice->modSourceValues.one, 1.0f);
    };

    checkReset();
    const double renderRate = voice->renderRate;
    // This reset runs on an already reset voice and must change nothing, the render rate included.
    voice->reset();
    checkReset();
    EXPECT_EQ (voice->renderRate, renderRate) << "reset keeps the rates";
}

} // namespace

namespace
{

TEST (VoiceRamps, AdvanceMovesTheOutputGainAlwaysAndTheCountedRampsOnlyWhileTheCountdownRuns)
{
    auto voice = preparedVoice (1);
    auto& ramps = voice->ramps;
    ramps.outputGain.setCurrentAndTargetValue (0.0f);
    ramps.outputGain.setTargetValue (1.0f);
    ramps.subLevel.setCurrentAndTargetValue (0.0f);
    ramps.subLevel.setTargetValue (1.0f);
    // The sub level ramp still has its way to go, but a countdown of 0 makes advanceRamps pass
    // over it. Code that starts a counted ramp must therefore raise the countdown too, or the ramp
    // stands still.
    ramps.countdown = 0;

    voice->advanceRamps();
    EXPECT_GT (ramps.outputGain.current, 0.0f);
    EXPECT_EQ (ramps.subLevel.current, 0.0f) << "settled ramps are skipped";

    ramps.countdown = 1;
    voice->advanceRamps();
    EXPECT_GT (ramps.subLevel.current, 0.0f);
    EXPECT_EQ (ramps.countdown, 0);
}

TEST (VoiceRamps, AQualityChangeRetimesARunningRampWithoutMovingItsTarget)
{
    auto voice = preparedVoice (1);
    auto& cutoff = voice->ramps.cutoffs[0];
    cutoff.setCurrentAndTargetValue (100.0f);
    cutoff.setTargetValue (200.0f);
    // Ten steps take the ramp off its start but leave it running, as the check of the step size
    // divides by the steps left.
    for (int i = 0; i < 10; ++i)
        voice->ramps.cutoffs[0].getNextValue();
    const int stepsLeft = cutoff.stepsLeft;
    const float current = cutoff.current;

    voice->setQualityMode (2);

    EXPECT_EQ (cutoff.sampleRate, 192000.0);
    EXPECT_EQ (cutoff.rampSeconds, 0.020f);
    EXPECT_EQ (cutoff.stepsLeft, stepsLeft);
    EXPECT_EQ (cutoff.target, 200.0f);
    // The count of steps left is kept across the change of rate, so the step is the remaining
    // distance divided by that count.
    EXPECT_FLOAT_EQ (cutoff.step, (200.0f - current) / static_cast<float> (stepsLeft));
}

} // namespace
