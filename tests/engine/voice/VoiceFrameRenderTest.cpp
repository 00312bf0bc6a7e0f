/*
 * Runs one voice frame by frame from a 48 kHz base rate and checks the state it leaves behind,
 * rather than the sound. A test builds a prepared voice, starts a note or writes the fields it
 * needs by hand, renders an exact number of frames and reads the voice again. Frame counts are in
 * the voice's internal rate, so times are turned into frames with renderRate and control periods
 * with controlBlock. The two glide tests in the middle need no voice and call advanceGlide
 * directly.
 */
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::Envelope;
using velmor::Voice;

constexpr double baseRate = 48000.0;

// The quality mode is written before prepare() so that the preparation can see it. Tests that read
// renderRate, oversamplingFactor or controlBlock do so on the voice returned here.
std::unique_ptr<Voice> preparedVoice (int qualityMode)
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = qualityMode;
    voice->prepare (baseRate, {});
    return voice;
}

// Counts internal frames, not output samples: with an oversampling factor of 2, eight output
// samples take 16 calls. The rendered sound is dropped, as callers look only at the voice's state.
void renderFrames (Voice& voice, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        float left = 0.0f;
        float right = 0.0f;
        voice.renderFrame (left, right);
    }
}

TEST (VoiceFrameRender, AnIdleVoiceAddsNothingAndDropsItsNote)
{
    auto voice = preparedVoice (1);
    voice->note = 64;
    voice->control.driftPhase = 0.3;
    ASSERT_TRUE (voice->envelopes[0].isIdle());

    // Non-zero starting values show both an added signal and an overwrite with silence.
    float left = 0.25f;
    float right = -0.5f;
    voice->renderFrame (left, right);

    EXPECT_EQ (voice->note, -1);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.5f);
    EXPECT_EQ (voice->control.driftPhase, 0.3); // nothing else ran
}

TEST (VoiceFrameRender, ControlUpdateRunsOnceEveryEightOutputSamples)
{
    for (int mode : { 0, 1, 2 })
    {
        auto voice = preparedVoice (mode);
        voice->startNote (60, 1.0f, 1, 1);
        // A countdown of zero makes the update due on the very next frame, whatever startNote left
        // there.
        voice->controlCountdown = 0;
        const int interval = voice->controlBlock;
        ASSERT_EQ (interval, 8 * voice->oversamplingFactor);

        // The first frame of a note runs the update and reloads the countdown.
        renderFrames (*voice, 1);
        EXPECT_EQ (voice->controlCountdown, interval) << mode;

        int updates = 0;
        // The countdown equals the interval only right after a reload, so each match is one
        // update. With an interval of 16 this renders 160 frames; a period of 17 would fit only 9
        // times and fail.
        for (int frame = 0; frame < 10 * interval; ++frame)
        {
            renderFrames (*voice, 1);
            if (voice->controlCountdown == interval)
                ++updates;
        }
        EXPECT_EQ (updates, 10) << mode;
    }
}

TEST (VoiceFrameRender, ANonFiniteGlideEndsAtItsTargetAndRecomputesThePitch)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* label;
        double current;
        double step;
    };
    for (const auto& c : { Case{ "NaN position", nan, 0.1 },
                           Case{ "infinite position", infinity, 0.1 },
                           Case{ "NaN step", 60.0, nan },
                           Case{ "infinite step", 60.0, -infinity } })
    {
        std::array<double, 2> pitch{ c.current, 67.0 };
        // 37 is chosen so that one step leads to 36, not a multiple of 16. A true result can then
        // come only from the non-finite value ending the glide, not from a regular pitch update.
        int32_t framesLeft = 37;
        EXPECT_TRUE (velmor::advanceGlide (pitch, c.step, framesLeft, 16)) << c.label;
        EXPECT_EQ (pitch[0], 67.0) << c.label;
        EXPECT_EQ (framesLeft, 0) << c.label;
        // The step is still the case's own, possibly non-finite, but with no frames left it must
        // not reach the pitch.
        EXPECT_FALSE (velmor::advanceGlide (pitch, c.step, framesLeft, 16)) << c.label;
        EXPECT_EQ (pitch[0], 67.0) << c.label;
    }
}

TEST (VoiceFrameRender, GlideLandsExactlyAndRecomputesPitchAtControlMultiples)
{
    std::array<double, 2> pitch{ 60.0, 67.0 };
    int32_t framesLeft = 37;
    // 7 / 37 has no exact binary form, so adding it 37 times may miss 67.0 by rounding. The exact
    // comparison below therefore needs the last frame to set the target itself.
    const double step = (pitch[1] - pitch[0]) / framesLeft;
    constexpr int32_t interval = 16;

    std::vector<int32_t> recomputedAt;
    // The call counts framesLeft down by reference, which ends the loop. The value recorded is the
    // one after the step: calls 5, 21 and 37 leave 32, 16 and 0.
    while (framesLeft > 0)
        if (velmor::advanceGlide (pitch, step, framesLeft, interval))
            recomputedAt.push_back (framesLeft);

    EXPECT_EQ (pitch[0], 67.0);
    EXPECT_EQ (recomputedAt, (std::vector<int32_t>{ 32, 16, 0 }));

    // Nothing left: the pitch stays and nothing is recomputed.
    EXPECT_FALSE (velmor::advanceGlide (pitch, step, framesLeft, interval));
    EXPECT_EQ (pitch[0], 67.0);
    EXPECT_EQ (framesLeft, 0);
}

TEST (VoiceFrameRender, TheFrameStepsTheGlideOfASoundingVoice)
{
    auto voice = preparedVoice (1);
    voice->startNote (60, 1.0f, 1, 1);
    // Written after startNote so that the note start cannot replace the hand-made glide. After 100
    // of 101 frames the pitch is one step short of 50.5, within summed rounding; the last frame
    // must hit it exactly.
    voice->glidePitch = { 48.0, 50.5 };
    voice->glideFramesLeft = 101;
    voice->glideStep = 2.5 / 101.0;

    renderFrames (*voice, 100);
    EXPECT_NEAR (voice->glidePitch[0], 50.5 - voice->glideStep, 1.0e-9);
    renderFrames (*voice, 1);
    EXPECT_EQ (voice->glidePitch[0], 50.5);
    EXPECT_EQ (voice->glideFramesLeft, 0);
    renderFrames (*voice, 5);
    EXPECT_EQ (voice->glidePitch[0], 50.5);
}

TEST (VoiceFrameRender, DriftRunsAtItsMotionRate)
{
    struct Case
    {
        float motion;
        double hz;
    };

    // The expected rates lie on a straight line, 0.08 + 0.42 motion: a motion of 0.5 gives 0.29
    // Hz. One second of frames therefore moves the phase by 0.29 of a cycle.
    for (const auto& c : { Case{ 0.0f, 0.08 }, Case{ 1.0f, 0.5 }, Case{ 0.5f, 0.29 } })
    {
        auto voice = preparedVoice (1);
        voice->startNote (60, 1.0f, 1, 1);
        // Current and target are set together so the motion does not ramp during the measured
        // second.
        voice->dnaMotionRamp.setCurrentAndTargetValue (c.motion);
        voice->params.synth.scene.soundDnaMotion = c.motion;

        const int frames = static_cast<int> (voice->renderRate); // one second
        renderFrames (*voice, frames);
        EXPECT_NEAR (voice->control.driftPhase, std::fmod (c.hz, 1.0), 1.0e-9) << c.motion;
    }
}

TEST (VoiceFrameRender, DefaultAmpEnvelopeAttacksSustainsAndReleases)
{
    auto voice = preparedVoice (1);
    const auto& amp = voice->params.synth.noteHandling.ampEnvelope;
    const double rate = voice->renderRate;
    const auto framesFor = [rate] (double seconds) { return static_cast<int> (std::lround (seconds * rate)); };

    voice->startNote (69, 0.8f, 1, 1);
    ASSERT_TRUE (voice->isActive());

    // Attack: rising to the peak over the attack time.
    renderFrames (*voice, framesFor (amp.attackSeconds * 0.5));
    const float halfway = voice->frame.ampEnvelopeLevel;
    EXPECT_GT (halfway, 0.05f);
    EXPECT_LT (halfway, 0.95f);
    renderFrames (*voice, framesFor (amp.attackSeconds * 0.5));
    EXPECT_NEAR (voice->frame.ampEnvelopeLevel, 1.0f, 0.02f);

    // Decay to the sustain level, which holds while the key is down.
    renderFrames (*voice, framesFor (amp.decaySeconds + 0.05));
    EXPECT_NEAR (voice->frame.ampEnvelopeLevel, amp.sustain, 1.0e-3f);
    // A further 0.2 s tells a held level from one that was merely passing through the sustain
    // value.
    renderFrames (*voice, framesFor (0.2));
    EXPECT_NEAR (voice->frame.ampEnvelopeLevel, amp.sustain, 1.0e-3f);
    EXPECT_EQ (voice->envelopes[0].stage, Envelope::sustain);

    // Release to silence; then the voice is idle and has no note.
    voice->release();
    renderFrames (*voice, framesFor (amp.releaseSeconds * 0.5));
    EXPECT_LT (voice->frame.ampEnvelopeLevel, amp.sustain);
    EXPECT_GT (voice->frame.ampEnvelopeLevel, 0.0f);
    renderFrames (*voice, framesFor (amp.releaseSeconds * 0.5 + 0.05));
    EXPECT_TRUE (voice->envelopes[0].isIdle());
    // A frame that finds the envelope already idle drops the note, so one more frame makes sure
    // such a frame has run.
    renderFrames (*voice, 1);
    EXPECT_EQ (voice->note, -1);
}

TEST (VoiceFrameRender, TheNoteStartUpdateClearsTheNoteStartFlag)
{
    auto voice = preparedVoice (1);
    voice->startNote (60, 1.0f, 1, 1);
    voice->control.noteStartPending = true;
    voice->controlCountdown = 0;

    renderFrames (*voice, 1);
    EXPECT_FALSE (voice->control.noteStartPending);
}

TEST (VoiceFrameRender, FramesAndControlUpdatesWithRoutesAllocateNothing)
{
    auto voice = preparedVoice (1);
    constexpr std::array<int, 6> destinations{
        105, 644, 636, 128, 101, 7
    }; // motion, output, unison, sustain, phase, pan
    for (size_t k = 0; k < destinations.size(); ++k)
    {
        auto& route = voice->params.synth.routes[k];
        route.enabled = true;
        route.source = velmor::modSourceModWheel;
        route.destination = destinations[k];
        route.amount = 0.5f;
    }
    // Compiled once all six routes are filled in, and before the counter exists, so only rendering
    // and the note-start modulation are counted.
    voice->routes.compile (voice->params.synth.routes);
    voice->startNote (60, 1.0f, 1, 1);
    voice->control.noteStartPending = true;
    voice->controlCountdown = 0;

    velmor::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        // The input cycles through 0, 0.5 and 1, and each block is one control interval long, so
        // successive updates see a changed value.
        voice->expressionInputs[0] = static_cast<float> (block % 3) * 0.5f;
        renderFrames (*voice, voice->controlBlock);
    }
    voice->applyNoteStartEnvelopeModulation();
    EXPECT_EQ (counter.allocations(), 0u);
    // Guards against an empty pass: without any route output, the zero allocation count would
    // prove little.
    EXPECT_GT (voice->control.routeOutput.count, 0);
}

} // namespace
