#include "engine/voice/Voice.h"

#include "engine/sources/BinadeStretch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

namespace velmor
{

/* Steady runs of the whole-block frame loop. Inside an open source run, an
   unread modulator run and a control interval, with the ramps, the glide
   and the motion settled and the source graph off, steps 1 to 8 of
   renderFrame change nothing but three counters from one frame to the next
   (the drift phase, the unread run's frames left and the control countdown)
   and ENV 1, held on its sustain or moving inside one timed stage. Of them
   the frame output reads only ENV 1's level, and no frame output writes
   what those steps read (ENV 1, the ramps, the glide, the motion ramp and
   the drift step's memo, the counters, the source graph switch and its
   de-click, the frame's flags). So the steps of a run of steady frames are
   taken ahead of their frame outputs, all at once, each frame's level of a
   moving ENV 1 kept for its output (steadyAmpLevels), and the frame outputs
   are rendered in one call.

   A run follows a frame rendered in full (the control update, the end of an
   unread run and the opening of a source run fall there). The frames after
   it join while each stays steady:
   - step 1: ENV 1 was sounding at the full frame and, held, does not step,
     or moving, stays inside its stage (the step that ends it is a full
     frame's), so the voice sounds through the run;
   - step 2: no ramp smooths (the output gain's, the counted ramps' countdown
     and the cloud amount's);
   - step 3: no glide;
   - steps 4 and 5: the motion ramp stands, and the full frame made the
     drift step's memo hold for it, so only the drift phase moves, frame by
     frame as renderFrame moves it;
   - step 6: inside the unread run, never the publishing frame (the frame
     loop leaves it out); the run's last frame, which hands the count to the
     modulators and lets go of ENV 1 (whose step then leaves it as it is),
     ends the chunk and takes those steps after the others;
   - step 7: short of the next control update, or across the updates ahead
     while they provably repeat and move nothing
     (steadyRunCrossesControlUpdates): the frame that reaches one restarts
     the countdown at its place among the steps, all the repeat path
     changes there;
   - step 8: the source run stays open, so the source values stand; the
     display record is the publishing frame's; ENV 1 is held or steps into
     the run's levels;
   - the frame output: with the source graph off and its send de-click
     idle no frame writes the frame's sends, which stay +0 from the zeroing
     before the run (the frame loop zeroes them before each frame); with
     the graph on each frame's sends go to the loop's send slots, from +0
     as the loop would zero them (the graph's gains read only what a
     control update or parameter application writes).
   The run's frame outputs see the horizon of its last sample: less than
   their own, which keeps every run they start within its bounds. They see
   the control countdown after its last frame, which only the unheard sub
   reads, as its run's bound; where the run crossed an update, the sub's run
   crosses the updates under the same verdict and does not read it. */

int32_t Voice::renderSteadyRun (std::array<float, 2>* slots,
                                int32_t frameInSample,
                                int32_t framesPerSample,
                                int32_t limitFrames,
                                std::array<float, sendCount>* sendSlots) noexcept
{
    // The frame before the run in full. It knows where it stands in its
    // sample, so the runs it opens reach the horizon's last frame; a horizon
    // that ends with this sample keeps the count at this frame (a voice told
    // no horizon renders every frame in full, the reference of the runs).
    auto& first = slots[0];
    first = { 0.0f, 0.0f };
    if (renderHorizonSamples > 1)
        horizonFramesInSample = framesPerSample - frameInSample;

    // A frame whose step 6 opens an unread run (the frame after a control
    // update that evaluated the routes, typically) and whose other steps are
    // steady renders as the first frame of the run it opens: its steps 1 to 5
    // move only the drift phase, its step 6 is renderFrame's own, its step 7
    // only counts, ENV 1 rests (held by the run) and its sources come from the
    // open source run, so its output goes with the steady frames' after it.
    // A step 6 that opens no run leaves the frame to finish as renderFrame does.
    const auto opensUnreadRunSteadily = [this]() noexcept
    {
        const bool steady = steadyRunsEnabled && !sceneGraphState.live && !envelopes[0].isIdle() &&
                            !ramps.outputGain.isSmoothing() && ramps.countdown <= 0 && glideFramesLeft <= 0 &&
                            !dnaMotionRamp.isSmoothing() && !nebulaAmountRamp.isSmoothing() &&
                            !audioGraphDeclick.active;
        // Step 4's memo holds for the motion and the rate (the last frame made it hold).
        const bool driftMemoHolds =
            std::bit_cast<uint32_t> (dnaMotionRamp.current) == std::bit_cast<uint32_t> (control.driftStepMotion) &&
            std::bit_cast<uint64_t> (renderRate) == std::bit_cast<uint64_t> (control.driftStepRate);
        return steady && driftMemoHolds && unreadRunFramesLeft == 0 && !frame.lastFrame && controlCountdown > 1 &&
               sourceRender.runFramesLeft > 0 && envelopes[0].restsUnread();
    };
    if (opensUnreadRunSteadily())
    {
        // Steps 1 to 6 (steps 1 to 3 have nothing to do).
        control.driftPhase += control.driftStep;
        if (control.driftPhase >= 1.0)
            control.driftPhase -= 1.0;
        advanceModulationSourcesOutsideRun();
        horizonFramesInSample = 1;
        // Step 7: no update (the countdown was above 1).
        --controlCountdown;

        if (unreadRunFramesLeft == 0)
        {
            // Steps 8 to 10 as renderFrame takes them (the source run stays open).
            if (!ampEnvelopeHeld)
                stepAmpEnvelope();
            renderSources();
            renderFrameOutput (first[0], first[1]);
            if (sendSlots != nullptr)
                sendSlots[0] = frame.sends;
            return 1;
        }

        // Step 8: the source values stand and ENV 1 is held. Then the frames
        // after it, short of the source run's end (this frame takes one of its frames).
        assert (ampEnvelopeHeld);
        const int32_t frames = std::min (steadyFramesAfter (limitFrames - 1), sourceRender.runFramesLeft - 1);
        if (frames > 0)
            takeSteadyFrameSteps (frames);
        const int32_t rendered = 1 + std::max (frames, 0);
        steadyRunFrames += static_cast<uint64_t> (rendered);

        const int32_t horizon = renderHorizonSamples;
        renderHorizonSamples = horizon - (frameInSample + rendered - 1) / framesPerSample;
        renderFrameOutputRun (slots, rendered, sendSlots);
        renderHorizonSamples = horizon;
        return rendered;
    }
    // What the per-sample step of the output decimation asks of the filters
    // (the parameter verdict first: the cheap one, false for most sounds).
    const auto filtersRearmHold = [this]() noexcept { return mayDriveNonlinearFilter() && hasDrivenNonlinearFilter(); };
    const bool modelEngineWasAudible = frameState.decimation.modelEngineAudible;
    const bool filtersRearmed = filtersRearmHold();
    renderFrame (first[0], first[1]);
    horizonFramesInSample = 1;
    if (sendSlots != nullptr)
        sendSlots[0] = frame.sends;

    // The samples a run covers take no verdict of their own: the one their
    // first sample took stands for them (the hold, the path). A full frame
    // that turns the model-engine flag (a source moved on or off a modelled
    // engine 7 or above) or whether a driven nonlinear filter re-arms the
    // hold (a control update that moved a filter's model, mode or mix) has
    // moved what that verdict read, so the run ends with its sample and the
    // next sample takes the verdict anew.
    if (frameState.decimation.modelEngineAudible != modelEngineWasAudible || filtersRearmHold() != filtersRearmed)
        limitFrames = std::min (limitFrames, framesPerSample - frameInSample);

    const int32_t frames = steadyFramesAfter (limitFrames - 1);
    if (frames <= 0)
        return 1;

    takeSteadyFrameSteps (frames);
    steadyRunFrames += static_cast<uint64_t> (frames);

    // The frame outputs see the horizon of the run's last sample.
    const int32_t horizon = renderHorizonSamples;
    renderHorizonSamples = horizon - (frameInSample + frames) / framesPerSample;
    renderFrameOutputRun (slots + 1, frames, sendSlots != nullptr ? sendSlots + 1 : nullptr);
    renderHorizonSamples = horizon;
    return 1 + frames;
}

int32_t Voice::steadyFramesAfter (int32_t limit) const noexcept
{
    // A voice that evaluates its scene may move its ramps and envelopes in any frame.
    if (!steadyRunsEnabled || limit <= 0 || sceneGraphState.live)
        return 0;

    // A held ENV 1 has not stepped since the step 1 of a frame that found it
    // sounding; the last frame's step 4 has made the drift step's memo hold
    // for the motion and the rate, which stand while the motion ramp does.
    const bool steady = !envelopes[0].isIdle() && !ramps.outputGain.isSmoothing() && ramps.countdown <= 0 &&
                        glideFramesLeft <= 0 && !dnaMotionRamp.isSmoothing() && !nebulaAmountRamp.isSmoothing() &&
                        !audioGraphDeclick.active;
    if (!steady)
        return 0;

    // A moving ENV 1 steps with the run's frames, inside its stage. While a
    // modelled engine is heard the frame loop renders the moving stages: the
    // engines' block path is only proven against it on a held ENV 1.
    if (!ampEnvelopeHeld)
    {
        if (frameState.decimation.modelEngineAudible || sourceValueCache.modelEngineHeard)
            return 0;
        limit = std::min (limit, ampEnvelopeStageFramesLeft());
    }

    // Each frame counts one frame of the unread run, down to its end (the
    // run's last frame then ends the chunk: endUnreadRunInSteadySteps), and
    // of the control interval, down to its end only where the updates ahead
    // provably repeat and move nothing, and takes one frame of the source run.
    int32_t controlBound = controlCountdown - 1;
    if (controlBound < limit && steadyRunCrossesControlUpdates())
        controlBound = limit;
    const int32_t frames = std::min ({ limit, unreadRunFramesLeft, controlBound, sourceRender.runFramesLeft });
    return std::max (frames, 0);
}

int32_t Voice::ampEnvelopeStageFramesLeft() const noexcept
{
    // Inside a timed stage a step only moves the position and the level (a
    // function of the position; 1 in hold, held in delay); the step that
    // reaches the stage's length changes the stage, and comes in a full frame.
    const auto& amp = envelopes[0];
    if (amp.skippedSamples != 0)
        return 0;
    switch (amp.stage)
    {
        case Envelope::delay:
        case Envelope::attack:
        case Envelope::hold:
        case Envelope::decay:
        case Envelope::release:
            return std::max (amp.stageLength - amp.stagePosition - 1, 0);
        default:
            return 0;
    }
}

bool Voice::steadyRunCrossesControlUpdates() const noexcept
{
    // The repeat path then only samples the drift (+0 again), restarts the
    // countdown and stores a key equal to the one it holds: with the ramps'
    // countdown at rest now (the run's verdict) and at the last update, no
    // pan, pitch or filter value is compared as moved. The frame outputs read
    // none of that but the countdown (the unheard sub's run bound, which
    // crosses the same updates under the same verdict), and the update reads
    // nothing the frame outputs write.
    return ramps.countdown <= 0 && controlUpdatesLeaveSourcesAlone();
}

void Voice::takeSteadyFrameSteps (int32_t frames) noexcept
{
    // 8. A moving ENV 1 steps in every frame. Nothing else of the steps reads
    // or writes it (the run's end hands the count to ENV 2..8 and the LFOs
    // only), so its steps come first, each frame's level kept for its output.
    auto& amp = steadyAmpLevels;
    amp.next = 0;
    amp.frames = 0;
    const bool held = ampEnvelopeHeld;
    if (!held)
    {
        assert (frames <= ampEnvelopeStageFramesLeft());
        envelopes[0].stepInsideStage (amp.levels.data(), frames);
        amp.frames = frames;
        movingAmpRunFrames += static_cast<uint64_t> (frames);
        frame.ampEnvelopeLevel = amp.levels[static_cast<size_t> (frames - 1)];
    }

    if (frames < controlCountdown)
    {
        takeSteadyCountingSteps (frames);
        if (unreadRunFramesLeft == 0)
            endUnreadRunInSteadySteps (held);
        return;
    }

    // The run crosses control updates. Under its verdict they read no drift
    // phase (no motion), so the phase takes all its steps at once; each
    // update comes at its frame, after that frame's counts (step 7 after 5).
    control.driftPhase = stepDriftLaneBy (control.driftPhase, control.driftStep, frames);
    unreadRunFramesLeft -= frames;
    while (frames >= controlCountdown)
    {
        frames -= controlCountdown;
        controlCountdown = 0;
        repeatSteadyControlUpdate();
    }
    controlCountdown -= frames;
    if (unreadRunFramesLeft == 0)
        endUnreadRunInSteadySteps (held);
}

void Voice::endUnreadRunInSteadySteps (bool ampEnvelopeWasHeld) noexcept
{
    // The run's last frame hands the count over at its step 6 and steps ENV 1
    // at its step 8; the control updates of the run (repeats under the
    // chunk's verdict) read nothing of the modulators, so both come after
    // them. A held ENV 1 rested on its sustain level when the run began and
    // nothing steps it in the run: its step leaves it as it is (a moving one
    // took its steps already). No frame output reads what the hand-over writes.
    endUnreadRun();
    if (ampEnvelopeWasHeld)
    {
        assert (envelopes[0].restsUnread());
        stepAmpEnvelope();
    }
}

void Voice::repeatSteadyControlUpdate() noexcept
{
    // A run reaches an update only under steadyRunCrossesControlUpdates, and
    // its frames moved nothing that verdict reads: runControlUpdate would take
    // the repeat path, whose key and ramp checks find nothing moved and whose
    // drift sample is +0 again (no motion), as the verdict found it. What is
    // left of it is the countdown's restart.
    assert (steadyRunCrossesControlUpdates());
    controlCountdown = controlBlock;
}

void Voice::takeSteadyCountingSteps (int32_t frames) noexcept
{
    if (frames <= 0)
        return;

    // 5. The drift phase, as frame by frame (its steps wrap as the unit drift phases do).
    control.driftPhase = stepDriftLaneBy (control.driftPhase, control.driftStep, frames);

    // 6. and 7. The counts.
    unreadRunFramesLeft -= frames;
    controlCountdown -= frames;
}

} // namespace velmor
