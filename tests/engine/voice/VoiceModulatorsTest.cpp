/*
 * Covers how a voice turns stored parameters into the settings its envelopes, followers, LFOs and
 * MSEGs run with. Plain functions for tempo sync, contours and seeds are tested by value, then the
 * configure calls and setTempo are run on a prepared voice and the resulting fields are read.
 * Parameter edits take effect at the next configure call, whereas setTempo updates synced
 * modulators by itself. The last part checks modulation applied once at note start, which may
 * shape the envelopes but must leave the stored parameters untouched.
 */
#include "engine/modulation/ParameterModTargets.h"
#include "engine/voice/EnvelopeTiming.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceModulatorSeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

namespace
{

using velmor::Voice;

// A quiet NaN, used to check that unusable settings lead to a defined value instead of spreading
// into coefficients.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The quality mode has to be in place before prepare, since it decides the render rate that later
// coefficients are based on.
std::unique_ptr<Voice> preparedVoice (int qualityMode = 0)
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = qualityMode;
    voice->prepare (48000.0, {});
    return voice;
}

//==============================================================================
TEST (EnvelopeTiming, SyncSecondsTable)
{
    // The stored seconds pick a note length, and the tempo turns that into time: 1 s picks 2/3
    // beat, which at 120 BPM is 2/3 x 0.5 = 1/3 s. The last row stops at the longest step, 128
    // beats. Tiny positive times go to the shortest step, but 0, negative and NaN times give 0,
    // and a NaN tempo counts as 120.
    struct Case
    {
        float seconds;
        double bpm;
        float expected;
    };
    const Case cases[] = {
        { 1.0f, 120.0, 1.0f / 3.0f },                    // step 23: 2/3 beat
        { 32.0f, 120.0, 64.0f },                         // step 46: 128 beats
        { 1.0e-9f, 120.0, 0.75f / 256.0f * 0.5f },       // step 0: 0.75/256 beat
        { 1.0f, 2000.0, 2.0f / 3.0f * 60.0f / 1000.0f }, // tempo clamped to 1000
        { 1.0f, std::numeric_limits<double>::quiet_NaN(), 1.0f / 3.0f },
        { 0.0f, 120.0, 0.0f },
        { -1.0f, 120.0, 0.0f },
        { nan, 120.0, 0.0f },
        { 500.0f, 60.0, 128.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (velmor::envelopeSyncSeconds (c.seconds, c.bpm), c.expected, 1.0e-6f) << c.seconds << " " << c.bpm;
}

TEST (EnvelopeTiming, TimeLaws)
{
    // Modulation works in octaves: 0.5 x 2 = 1 and 0.5 / 2 = 0.25. The third value, 40 x 4 = 160,
    // stops at the limit of 60 s.
    EXPECT_FLOAT_EQ (velmor::modulatedEnvelopeTime (0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::modulatedEnvelopeTime (0.5f, -1.0f), 0.25f);
    EXPECT_FLOAT_EQ (velmor::modulatedEnvelopeTime (40.0f, 2.0f), 60.0f);

    // The contour is added to the square root of the sustain and the sum squared again: (0.5 +
    // 0.5)^2 = 1 and (0.5 - 0.25)^2 = 0.0625. A sum below 0 is held at 0 first; squaring -0.5
    // would otherwise give 0.25.
    EXPECT_FLOAT_EQ (velmor::contouredSustain (0.25f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::contouredSustain (0.25f, -0.25f), 0.0625f);
    EXPECT_FLOAT_EQ (velmor::contouredSustain (0.25f, -1.0f), 0.0f);

    // The flag selects the scale. Without it the contour acts on the fourth root of time / 20,
    // here 0.5, so 20 x 0.75^4 is about 6.33 s. With it the contour acts on the fifth root of time
    // / 32, again 0.5, so 32 x 0.6^5 is about 2.49 s.
    EXPECT_NEAR (velmor::contouredEnvelopeTime (1.25f, 0.25f, false), 20.0f * std::pow (0.5f + 0.25f, 4.0f), 1.0e-5f);
    EXPECT_NEAR (velmor::contouredEnvelopeTime (1.0f, 0.1f, true),
                 32.0f * std::pow (std::pow (1.0f / 32.0f, 0.2f) + 0.1f, 5.0f),
                 1.0e-4f);
    // Full contour ends at the scale's maximum of 32 s even when the time is NaN, and the next
    // line shows a strong negative contour ending at 0.
    EXPECT_FLOAT_EQ (velmor::contouredEnvelopeTime (nan, 1.0f, true), 32.0f);
    EXPECT_FLOAT_EQ (velmor::contouredEnvelopeTime (5.0f, -2.0f, false), 0.0f);

    // Follows 10^(2 x position - 1), so the middle leaves times unchanged. Positions above 1 are
    // treated as 1.
    EXPECT_FLOAT_EQ (velmor::envelopeDurationScale (1.0f), 10.0f);
    EXPECT_FLOAT_EQ (velmor::envelopeDurationScale (0.0f), 0.1f);
    EXPECT_FLOAT_EQ (velmor::envelopeDurationScale (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::envelopeDurationScale (3.0f), 10.0f);
}

//==============================================================================
TEST (VoiceModulators, DurationPositionScalesTheTimesOfEnvelopesOneToFour)
{
    struct Case
    {
        float position;
        float scale;
    };

    for (const auto& c : { Case{ 1.0f, 10.0f }, Case{ 0.0f, 0.1f }, Case{ 0.5f, 1.0f } })
    {
        auto voice = preparedVoice();
        auto& block = voice->params.synth;
        block.contours.envelopeDurationPosition = c.position;
        // Given a nonzero hold time because scaling 0 would show nothing.
        block.noteHandling.ampEnvelope.holdSeconds = 0.02f;
        voice->configureEnvelopes();

        const auto& amp = block.noteHandling.ampEnvelope;
        EXPECT_NEAR (voice->envelopes[0].attackSeconds, amp.attackSeconds * c.scale, 1.0e-6f) << c.position;
        EXPECT_NEAR (voice->envelopes[0].decaySeconds, amp.decaySeconds * c.scale, 1.0e-6f) << c.position;
        EXPECT_NEAR (voice->envelopes[0].releaseSeconds, amp.releaseSeconds * c.scale, 1.0e-6f) << c.position;
        EXPECT_NEAR (voice->envelopes[0].holdSeconds, 0.02f * c.scale, 1.0e-6f) << c.position;
        // Sustain is a level and not a time, so the duration position must not touch it.
        EXPECT_FLOAT_EQ (voice->envelopes[0].sustainLevel, amp.sustain) << c.position;

        // envelope (3) counts from one and envelopes[2] from zero; both are ENV 3.
        const auto& env3 = block.envelopeBlock.envelope (3);
        EXPECT_NEAR (voice->envelopes[2].releaseSeconds, env3.releaseSeconds * c.scale, 1.0e-6f) << c.position;

        // ENV 5..8 take their stored times.
        const auto& env6 = block.envelopeBlock.envelope (6);
        // Must hold for the positions 0 and 1 too, where the first four envelopes are scaled by
        // 0.1 and 10.
        EXPECT_FLOAT_EQ (voice->envelopes[5].attackSeconds, env6.attackSeconds) << c.position;
    }
}

TEST (VoiceModulators, ContoursAndTimeModulationShapeTheStoredSettings)
{
    auto voice = preparedVoice();
    auto& block = voice->params.synth;
    block.envelopeBlock.envelope (2).sustain = 0.25f;
    block.contours.sustainContours[1] = 0.5f;          // ENV 2 sustain: (0.5 + 0.5)^2
    // Three contours are stored per envelope in the order attack, decay, release, so ENV 2's
    // release is at 3 x 1 + 2 = 5.
    block.contours.envelopeContours[3 * 1 + 2] = 0.1f; // ENV 2 release contour
    // The live offsets of the envelope times use the same stride of three, starting at 84. An
    // offset of -1 halves the attack, which is the 0.5 x below.
    voice->control.liveOffsets[84 + 3 * 1] = -1.0f;    // ENV 2 attack, one octave shorter
    block.noteHandling.ampEnvelope.tail.loop = true;
    // One switch for the voice as a whole, checked on the first and the last envelope.
    block.pitchReference.envelopeCurveLaw = true;

    voice->configureEnvelopes();

    const auto& env2 = block.envelopeBlock.envelope (2);
    EXPECT_FLOAT_EQ (voice->envelopes[1].sustainLevel, 1.0f);
    EXPECT_FLOAT_EQ (voice->envelopes[1].attackSeconds, 0.5f * env2.attackSeconds);
    // The third argument stays false although the curve law is on: that switch reaches the
    // envelopes' curveLaw field and does not choose the contour scale here.
    EXPECT_FLOAT_EQ (voice->envelopes[1].releaseSeconds,
                     velmor::contouredEnvelopeTime (env2.releaseSeconds, 0.1f, false));
    // A time without contour or offset comes through exactly as stored.
    EXPECT_FLOAT_EQ (voice->envelopes[1].decaySeconds, env2.decaySeconds);
    EXPECT_TRUE (voice->envelopes[0].loop);
    EXPECT_TRUE (voice->envelopes[0].curveLaw);
    EXPECT_TRUE (voice->envelopes[7].curveLaw);
}

TEST (VoiceModulators, SpectralFramesGiveTheAmpEnvelopeAMinimalAttackAndRelease)
{
    auto voice = preparedVoice();
    auto& amp = voice->params.synth.noteHandling.ampEnvelope;
    amp.attackSeconds = 0.0f;
    amp.releaseSeconds = 0.0f;

    voice->configureEnvelopes();
    // Without spectral frames a zero attack is allowed and stays exactly 0, so the minimum below
    // comes from the flag alone.
    EXPECT_EQ (voice->envelopes[0].attackSeconds, 0.0f);

    voice->anySpectralFrames = true;
    voice->configureEnvelopes();
    EXPECT_FLOAT_EQ (voice->envelopes[0].attackSeconds, 0.0003f);
    EXPECT_FLOAT_EQ (voice->envelopes[0].releaseSeconds, 0.001f);
}

//==============================================================================
TEST (VoiceModulators, FollowerCoefficients)
{
    auto voice = preparedVoice (0);
    // The expected coefficients are worked out for 48000 Hz, so a different render rate must stop
    // the test here.
    ASSERT_EQ (voice->renderRate, 48000.0);
    auto& follower = voice->params.synth.contours.followers[1];
    follower.enabled = true;
    follower.attackMs = 0.0f;
    follower.releaseMs = 5000.0f;
    follower.gainDb = 6.0f;
    follower.thresholdDb = -20.0f;

    voice->configureEnvelopes();

    // A reference, so the later checks see what each new configure call wrote.
    const auto& state = voice->envelopeFollowers[1];
    EXPECT_TRUE (voice->control.anyFollowerEnabled);
    // A time of 0 gives a coefficient of 0 directly instead of dividing by zero in the exponent.
    EXPECT_EQ (state.attackCoefficient, 0.0f);
    // The divisor is 5000 ms x 48000 Hz = 240000000. The release exponent has 5000 on top where
    // the attack has 1000, so for equal times the release closes in five times as fast.
    EXPECT_FLOAT_EQ (state.releaseCoefficient, static_cast<float> (std::exp (-5000.0 / 240000000.0)));
    // Decibels become linear gain through 10^(dB / 20): 6 dB gives 10^0.3, and the threshold of
    // -20 dB gives a floor of 0.1.
    EXPECT_FLOAT_EQ (state.outputGain, std::pow (10.0f, 0.3f));
    EXPECT_FLOAT_EQ (state.floor, 0.1f);

    // Non-finite settings fall back to 5 ms, 300 ms, 0 dB and -50 dB; out-of-range ones clamp.
    follower.attackMs = nan;
    follower.releaseMs = nan;
    follower.gainDb = nan;
    follower.thresholdDb = nan;
    voice->configureEnvelopes();
    EXPECT_FLOAT_EQ (state.attackCoefficient, static_cast<float> (std::exp (-1000.0 / (5.0 * 48000.0))));
    EXPECT_FLOAT_EQ (state.releaseCoefficient, static_cast<float> (std::exp (-5000.0 / (300.0 * 48000.0))));
    EXPECT_FLOAT_EQ (state.outputGain, 1.0f);
    EXPECT_FLOAT_EQ (state.floor, std::pow (10.0f, -2.5f));

    follower.releaseMs = 1.0f;
    follower.gainDb = 40.0f;
    voice->configureEnvelopes();
    // 1 ms is raised to the shortest release of 5 ms. The gain of 40 dB is lowered to 24 dB, hence
    // 10^(24 / 20) = 10^1.2.
    EXPECT_FLOAT_EQ (state.releaseCoefficient, static_cast<float> (std::exp (-5000.0 / (5.0 * 48000.0))));
    EXPECT_FLOAT_EQ (state.outputGain, std::pow (10.0f, 1.2f));

    // A switched-off follower keeps its coefficients.
    follower.enabled = false;
    follower.gainDb = 0.0f;
    voice->configureEnvelopes();
    EXPECT_FALSE (voice->control.anyFollowerEnabled);
    // The new gain of 0 dB would have given 1.0, so the old value shows that the settings of a
    // disabled follower are not taken over.
    EXPECT_FLOAT_EQ (state.outputGain, std::pow (10.0f, 1.2f));
}

//==============================================================================
TEST (VoiceModulators, TempoClampsForTheVoiceAndItsModulators)
{
    auto voice = preparedVoice();

    voice->setTempo (2000.0);
    // The voice accepts 10 to 1000 BPM, while its LFOs and MSEGs stop at 20 and 400, so one call
    // can leave them at different tempos.
    EXPECT_EQ (voice->tempoBpm, 1000.0);
    for (const auto& lfo : voice->lfos)
        EXPECT_EQ (lfo.tempoBpm, 400.0);
    for (int k = 0; k < velmor::MsegLanes::laneCount; ++k)
        EXPECT_EQ (voice->msegs[k].tempoBpm, 400.0);

    voice->setTempo (5.0);
    EXPECT_EQ (voice->tempoBpm, 10.0);
    EXPECT_EQ (voice->lfos[3].tempoBpm, 20.0);

    voice->setTempo (std::numeric_limits<double>::quiet_NaN());
    // NaN is handled differently on the two levels: the voice falls back to 120, but its
    // modulators keep the last tempo they accepted, here 20 from the call before.
    EXPECT_EQ (voice->tempoBpm, 120.0);
    EXPECT_EQ (voice->lfos[3].tempoBpm, 20.0);
    EXPECT_EQ (voice->msegs[0].tempoBpm, 20.0);
}

TEST (VoiceModulators, TempoChangeRetimesSyncedLfos)
{
    auto voice = preparedVoice();
    voice->params.synth.lfoBlock.lfos[0].tempoSync = true;
    // Hands the sync setting to the LFO. After that setTempo alone has to update the phase
    // increment.
    voice->configureModulators();

    voice->setTempo (120.0);
    const double at120 = voice->lfos[0].phaseIncrement;
    voice->setTempo (240.0);
    EXPECT_NEAR (voice->lfos[0].phaseIncrement, 2.0 * at120, 1.0e-12);
}

TEST (VoiceModulators, SyncedEnvelopeTimesFollowTheTempo)
{
    auto voice = preparedVoice();
    auto& block = voice->params.synth;
    auto& env2 = block.envelopeBlock.envelope (2);
    env2.attackSeconds = 1.0f;  // step 23: 2/3 beat
    env2.decaySeconds = 32.0f;  // step 46: 128 beats
    env2.releaseSeconds = 0.0f; // stays 0
    block.contours.envelopeSync[1] = true;

    voice->setTempo (120.0);
    voice->configureEnvelopes();
    EXPECT_NEAR (voice->envelopes[1].attackSeconds, 1.0f / 3.0f, 1.0e-6f);
    EXPECT_NEAR (voice->envelopes[1].decaySeconds, 64.0f, 1.0e-4f);
    EXPECT_EQ (voice->envelopes[1].releaseSeconds, 0.0f);
    // Set here with a decay of 64 s in place, well beyond the unsynced limit of 32 s in the scales
    // tested above.
    EXPECT_TRUE (voice->envelopes[1].longTimes);

    // A tempo change reconfigures the synced envelope by itself.
    voice->setTempo (60.0);
    // No configureEnvelopes call stands between the tempo change and this check. At 60 BPM a beat
    // lasts 1 s, so 2/3 beat is 2/3 s.
    EXPECT_NEAR (voice->envelopes[1].attackSeconds, 2.0f / 3.0f, 1.0e-6f);
    EXPECT_NEAR (voice->envelopes[1].decaySeconds, 128.0f, 1.0e-4f);

    // A tempo that is not a number times the envelope at 120 BPM.
    voice->setTempo (std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (voice->envelopes[1].attackSeconds, 1.0f / 3.0f, 1.0e-6f);

    // ENV 3 is not synced: its stored attack stays.
    EXPECT_EQ (voice->envelopes[2].attackSeconds, block.envelopeBlock.envelope (3).attackSeconds);
}

TEST (VoiceModulators, SyncedAmpEnvelopeAndTheTimeScaleCombine)
{
    auto voice = preparedVoice();
    auto& block = voice->params.synth;
    block.noteHandling.ampEnvelope.attackSeconds = 1.0f;
    block.contours.envelopeSync[0] = true;
    // The order matters: 1 s is synced to 1/3 s and then scaled to 10/3 s. Scaling first would
    // sync a time of 10 s, which picks a longer note length.
    block.contours.envelopeDurationPosition = 1.0f; // times x 10 after the sync

    voice->setTempo (120.0);
    voice->configureEnvelopes();
    EXPECT_NEAR (voice->envelopes[0].attackSeconds, 10.0f / 3.0f, 1.0e-5f);
}

TEST (VoiceModulators, VoiceMsegsTakeTheirBlocksAdvanceAndFollowTheTempo)
{
    auto voice = preparedVoice();
    auto& msegs = voice->params.synth.msegs;
    msegs[0].rateMode = 1; // synced
    // Point counts are held within 2 to 32, so 33 and 1 test both ends.
    msegs[1].pointCount = 33;
    msegs[2].pointCount = 1;
    msegs[3].durationSeconds = 0.5f;
    voice->configureModulators();

    EXPECT_EQ (voice->msegs[1].settings.pointCount, 32) << "never 33 points";
    EXPECT_EQ (voice->msegs[2].settings.pointCount, 2);
    EXPECT_EQ (voice->msegs[3].settings.durationSeconds, 0.5f);

    // A synced MSEG runs twice as fast at twice the tempo; a NaN tempo leaves it as it was.
    voice->setTempo (120.0);
    const double at120 = voice->msegs[0].increment;
    // If both increments were 0 the ratio checks below would pass without meaning anything.
    ASSERT_GT (at120, 0.0);
    voice->setTempo (240.0);
    EXPECT_NEAR (voice->msegs[0].increment, 2.0 * at120, 1.0e-15);
    voice->setTempo (std::numeric_limits<double>::quiet_NaN());
    // Still the increment for 240 BPM: the NaN is ignored by the MSEG even though the voice itself
    // goes to 120.
    EXPECT_NEAR (voice->msegs[0].increment, 2.0 * at120, 1.0e-15);
    voice->setTempo (1000.0);
    EXPECT_NEAR (voice->msegs[0].increment, 400.0 / 120.0 * at120, 1.0e-15) << "MSEG tempos stop at 400 BPM";

    // The free MSEG takes its duration's period whatever the tempo.
    EXPECT_NEAR (voice->msegs[3].increment, 1.0 / (0.5 * voice->msegs[3].sampleRate), 1.0e-15);
}

//==============================================================================
TEST (VoiceModulators, PerNoteSeedOfPolyLfos)
{
    // Seed 0 stays 0 whatever the scope; other seeds hash with the note identity.
    const uint32_t a = velmor::perVoiceLfoSeed (7, 1, 60, 1);
    // The arguments are seed, note stamp, note and channel. Changing any one of the last three
    // must give another seed, and equal arguments must repeat it, so that a note can be rendered
    // again identically.
    const uint32_t b = velmor::perVoiceLfoSeed (7, 2, 60, 1);
    EXPECT_NE (a, b);
    EXPECT_EQ (a, velmor::perVoiceLfoSeed (7, 1, 60, 1));
    EXPECT_NE (a, velmor::perVoiceLfoSeed (7, 1, 61, 1));
    EXPECT_NE (a, velmor::perVoiceLfoSeed (7, 1, 60, 2));
    // This stamp differs from 1 in its upper half alone, so a hash that cut the stamp to 32 bits
    // would fail here.
    EXPECT_NE (a, velmor::perVoiceLfoSeed (7, uint64_t{ 1 } << 32 | 1u, 60, 1));

    struct Case
    {
        int32_t seed;
        int32_t scope;
        uint64_t stamp;
        uint32_t expected;
    };
    // Scope 0 passes the seed through unchanged, so 7 stays 7. Scope 1 hashes it with the note,
    // and the last two rows show a new note stamp leading to a new seed.
    const Case cases[] = {
        { 0, 1, 5, 0u },
        { 0, 0, 5, 0u },
        { 7, 0, 5, 7u },
        { 7, 1, 5, velmor::perVoiceLfoSeed (7, 5, 64, 3) },
        { 7, 1, 6, velmor::perVoiceLfoSeed (7, 6, 64, 3) },
    };

    for (const auto& c : cases)
    {
        auto voice = preparedVoice();
        // The note identity is written directly, which gives the exact stamp and channel the table
        // expects without starting a note.
        voice->note = 64;
        voice->channel = 3;
        voice->noteStamp = c.stamp;
        auto& settings = voice->params.synth.lfoBlock.lfos[2];
        settings.shiftSeed = c.seed;
        settings.scope = c.scope;
        voice->configureModulators();
        EXPECT_EQ (voice->lfos[2].seed, c.expected) << c.seed << " " << c.scope << " " << c.stamp;
    }
}

TEST (VoiceModulators, SwitchedOffLfoFiveKeepsItsBlockButTakesRateAndLevel)
{
    auto voice = preparedVoice();
    auto& block = voice->params.synth.lfoBlock;
    block.lfos[4].waveform = velmor::Lfo::square;
    block.ratePosition[4] = 1.7f;
    block.lfoLevels[4] = 0.5f;
    ASSERT_FALSE (block.lfo5to8Enabled[0]);

    // Copied before configureModulators so that it starts from the same state. The position of 1.7
    // is out of range and should act as 1.0, which is the value given to the reference.
    velmor::Lfo reference = voice->lfos[4];
    reference.setRate (1.0f, block.rateLaw[4], block.syncGrid[4]);

    voice->configureModulators();
    // The square waveform belongs to the LFO's block and is not taken while the LFO is off, unlike
    // the rate and level checked next.
    EXPECT_NE (voice->lfos[4].waveform, velmor::Lfo::square);
    EXPECT_FLOAT_EQ (voice->lfos[4].rateHz, reference.rateHz);
    EXPECT_DOUBLE_EQ (voice->lfos[4].phaseIncrement, reference.phaseIncrement);
    EXPECT_FLOAT_EQ (voice->lfos[4].amount, 0.5f); // an idle voice jumps
    EXPECT_FLOAT_EQ (voice->lfos[4].amountRamp.current, 0.5f);

    block.lfo5to8Enabled[0] = true;
    block.lfos[4].rateHz = 150.0f;
    // A negative position leaves the rate to the stored rateHz. Its 150 Hz is then limited to 100
    // Hz.
    block.ratePosition[4] = -1.0f;
    voice->configureModulators();
    EXPECT_EQ (voice->lfos[4].waveform, velmor::Lfo::square);
    EXPECT_FLOAT_EQ (voice->lfos[4].rateHz, 100.0f); // per-voice LFO 5..8 reach 100 Hz
}

TEST (VoiceModulators, LevelOfTwoChangesNothingAndASoundingVoiceSlews)
{
    auto voice = preparedVoice();
    auto& block = voice->params.synth.lfoBlock;
    const float before = voice->lfos[1].amount;
    // 2 lies outside the range of levels and means that none is set, so the amount must stay as it
    // was. NaN is treated the same way below.
    block.lfoLevels[1] = 2.0f;
    voice->configureModulators();
    EXPECT_FLOAT_EQ (voice->lfos[1].amount, before);

    block.lfoLevels[1] = nan;
    voice->configureModulators();
    EXPECT_FLOAT_EQ (voice->lfos[1].amount, before);

    // A sounding voice has to glide to a new level to avoid a jump in the output, so the target
    // moves at once while the current value is still on its way.
    voice->startNote (60, 1.0f, 1, 1);
    voice->lfos[1].running = true;
    block.lfoLevels[1] = -0.5f;
    voice->configureModulators();
    EXPECT_FLOAT_EQ (voice->lfos[1].amountRamp.target, -0.5f);
    EXPECT_NE (voice->lfos[1].amountRamp.current, -0.5f);
}

} // namespace

namespace
{

// Finds a target's row by its parameter id, so the cases need not know table positions. An unknown
// id returns -1, which the caller has to check.
int rowOf (std::string_view id)
{
    const auto& table = velmor::parameterModTargets();
    for (size_t row = 0; row < table.size(); ++row)
        if (table[row].parameterId() == id)
            return static_cast<int> (row);
    return -1;
}

// A route given by source, via and target, with the outcome expected at note start. A via of 0
// means that no second source is involved.
struct NoteStartCase
{
    const char* label;
    int source;
    int via;
    const char* target;
    bool shapesSustain;
};

class NoteStartEnvelopeModulation : public ::testing::TestWithParam<NoteStartCase>
{
};

TEST_P (NoteStartEnvelopeModulation, OnlyNoteStartSourcesShapeTheEnvelopes)
{
    const auto& c = GetParam();
    auto voice = preparedVoice();
    // Velocity and macro 3 are both at full value for each case, so a route that has no effect was
    // rejected and did not just read 0.
    voice->velocity = 1.0f;
    voice->noteState.macros[2] = 1.0f;
    const int row = rowOf (c.target);
    // Without this check a misspelt target would give row -1 and destination 92, a different route
    // altogether, and the cases expecting no change could pass wrongly.
    ASSERT_GE (row, 0) << c.target;

    auto& route = voice->params.synth.routes[3];
    route.enabled = true;
    route.source = c.source;
    route.via = c.via;
    // Table rows follow the fixed destinations, so row 0 is destination 93.
    route.destination = row + 93;
    // Negative, so an accepted route pulls the sustain down and the check can ask for a lower
    // level.
    route.amount = -0.5f;
    voice->routes.compile (voice->params.synth.routes);

    // A byte copy taken before the call. Comparing against it afterwards catches a write to any
    // parameter, not just to the sustain.
    velmor::SynthParameterBlock before;
    velmor::SynthParameterBlock::copyBytes (before, voice->params.synth);
    const float sustain = voice->envelopes[0].sustainLevel;

    voice->applyNoteStartEnvelopeModulation();

    EXPECT_TRUE (velmor::SynthParameterBlock::sameBytes (before, voice->params.synth)) << c.label;
    // The modulation must go straight to the envelopes, without leaving parameter overrides behind
    // for later control updates.
    EXPECT_EQ (voice->control.overrides.floatCount, 0) << c.label;
    if (c.shapesSustain)
        EXPECT_LT (voice->envelopes[0].sustainLevel, sustain) << c.label;
    else
        EXPECT_FLOAT_EQ (voice->envelopes[0].sustainLevel, sustain) << c.label;
}

// The first two rows use sources with a value fixed at note start. The next three are refused
// because of an LFO or chaos source, the fourth through its via alone, and the last has a usable
// source but a target outside the envelopes.
INSTANTIATE_TEST_SUITE_P (
    Table,
    NoteStartEnvelopeModulation,
    ::testing::Values (
        NoteStartCase{ "velocity", velmor::modSourceVelocity, 0, "sustainPercent", true },
        NoteStartCase{ "macro 3", velmor::modSourceMacro1 + 2, 0, "sustainPercent", true },
        NoteStartCase{ "LFO 1 is not known at note start", velmor::modSourceLfo1, 0, "sustainPercent", false },
        NoteStartCase{ "an LFO via disables the route",
                       velmor::modSourceVelocity,
                       velmor::modSourceLfo2,
                       "sustainPercent",
                       false },
        NoteStartCase{ "Lorenz Z is above 46", velmor::modSourceLfo1LorenzZ, 0, "sustainPercent", false },
        NoteStartCase{ "non-envelope targets stay out", velmor::modSourceVelocity, 0, "fineCents", false }));

} // namespace
