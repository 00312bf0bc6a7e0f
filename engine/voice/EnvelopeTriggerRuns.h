#pragma once

#include <cstdint>

namespace velmor
{

struct Voice;

/** The cycle and grain triggers of ENV 2..4 beside the voice's unread
    modulator runs (VoiceEnvelopeTriggers.cpp; the unread run of
    VoiceModulationSources.cpp calls both). A trigger acts only where the
    phase it reads wraps or crosses its gate; over frames where neither can
    happen each frame's trigger only stores the phase it read, so such
    frames may be counted like the other unread frames. Audio thread only. */

/** The frames after the current one that the triggers let an unread run
    cover (0: none). Called after the current frame ran its triggers and
    counted its modulator steps. The bound keeps one frame more than the run
    needs clear of any wrap or gate, so that the first frame after the run
    finds the same verdict whatever phase its trigger stored last. */
int32_t envelopeTriggerRunBound (const Voice& voice) noexcept;

/** At the end of an unread run of `countedFrames` frames: each LFO or MSEG
    cycle trigger stores the phase that the run's last frame would have
    read, the state before that frame's step. A trigger-read MSEG then holds
    its steps one at a time, as the frame-by-frame render takes them. */
void settleEnvelopeTriggersAfterRun (Voice& voice, uint32_t countedFrames) noexcept;

/** Steps MSEG 1..4 through all their counted frames one step a frame, as
    the frame-by-frame render steps a read MSEG (a route that reads one
    after unread frames then finds the position that render gives). */
void stepCountedMsegFramesOneByOne (Voice& voice) noexcept;

} // namespace velmor
