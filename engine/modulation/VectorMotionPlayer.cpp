/*
 * Produces one pad offset per sample, either from a generated shape or from a prepared copy of the
 * recorded path. update() compares the new settings with the stored ones, rebuilds that copy when
 * its inputs differ and arms a cross-fade; advance() then moves the cycle phase and hands the
 * recorded shape to advanceRecorded(). There a live drag comes before a seek, a seek before
 * playback and playback before rest. The branches share the current position, from which returns
 * and fades set out. The values kept from the previous sample let a change in the settings act
 * once, so they are stored at the end of each recorded step.
 */
#include "engine/modulation/VectorMotionPlayer.h"

#include "engine/modulation/VectorMotionShapes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int recordedShape = 4;
constexpr int randomSmoothShape = 3;
constexpr int loopPlayback = 0, pingPongPlayback = 1, oneShotPlayback = 2;
constexpr double fadeSeconds = 0.005;         ///< cross-fade of shaping changes and the amount's slew (0 to 1)
constexpr float liveLimit = 2.0f;             ///< a drag offset is kept within twice the pad
constexpr float samePositionDistance = 1e-7f; ///< a restart this close to the start needs no return
constexpr int endLookupSteps = 8;             ///< the steps passed to lookups that are never stepped
constexpr double minimumTempo = 20.0, maximumTempo = 400.0, defaultTempo = 120.0;
constexpr double secondsPerMinute = 60.0;

/** Beats per cycle by sync index: 4 bars .. 1/16 triplet. */
constexpr std::array<double, 9> syncBeats{ 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0 };
constexpr double fallbackSyncBeats = 4.0;

// The Random Smooth generator: a 32-bit linear congruential generator and its two-step form.
constexpr uint32_t lcgMultiplier = 1664525u, lcgIncrement = 1013904223u;
// These must stay the square of the one-step multiplier and the one-step increment times
// (multiplier + 1), both modulo 2^32. Changing one pair alone would break the sequence that
// randomSegmentStep() takes x and y from.
constexpr uint32_t lcgTwoStepMultiplier = 389569705u, lcgTwoStepIncrement = 1196435762u;
constexpr uint32_t initialRandomState = 1562324423u;
// The y value equals bipolarFromState() of the initial state, just as randomSegmentStep() leaves
// the two, so they belong together.
constexpr VectorMotionPoint initialRandomTarget{ -0.94773269f, -0.27248609f };
constexpr float unitFromTop24Bits = 1.0f / 16777216.0f;

float bipolarFromState (uint32_t state) noexcept
{
    // The top 24 bits fit a float exactly, so the result runs from -1 to just below 1; a state of
    // 2^31 gives 0.
    return (float) (state >> 8) * unitFromTop24Bits * 2.0f - 1.0f;
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

bool sameFloat (float a, float b) noexcept
{
    // Compares bits, so 0 and -0 count as a change.
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

VectorMotionPoint blend (VectorMotionPoint from, VectorMotionPoint to, float t) noexcept
{
    return { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t };
}

/** `settings` with every value in its range (the amount's slew is the player's). */
VectorMotionSettings normalised (VectorMotionSettings s) noexcept
{
    s.steps = std::clamp (s.steps, 2, 64);
    s.amount = std::isfinite (s.amount) ? std::clamp (s.amount, 0.0f, 1.0f) : 1.0f;
    const auto window = vectorMotionWindow (s.windowStart, s.windowEnd);
    s.windowStart = window.start;
    s.windowEnd = window.end;
    s.returnBlend = std::isfinite (s.returnBlend) ? std::clamp (s.returnBlend, 0.0f, 0.5f) : 0.2f;
    s.seekPosition = std::isfinite (s.seekPosition) ? std::clamp (s.seekPosition, 0.0f, 1.0f) : 0.0f;
    s.rateHz = std::isfinite (s.rateHz) ? std::clamp (s.rateHz, 0.01f, 20.0f) : 0.2f;
    s.depthX = std::isfinite (s.depthX) ? std::clamp (s.depthX, 0.0f, 1.0f) : 0.0f;
    s.depthY = std::isfinite (s.depthY) ? std::clamp (s.depthY, 0.0f, 1.0f) : 0.0f;
    // Wraps instead of clamping: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    s.phase = std::isfinite (s.phase) ? s.phase - std::floor (s.phase) : 0.0f;
    s.rotation = finiteOr (s.rotation, 0.0f);
    s.smooth = finiteOr (s.smooth, 0.0f);
    return s;
}
} // namespace

void VectorMotionPlayer::prepare (double rate, const VectorMotionSettings& next) noexcept
{
    atomFigure(); // the Atom shape's table is built on first need: here, not on the audio thread
    sampleRate = std::isfinite (rate) ? std::max (rate, 1.0) : 1.0;
    // The reset comes first: it clears the started flags, so update() adopts the new amount at
    // once and does not fade from an earlier position.
    reset();
    update (next);
}

void VectorMotionPlayer::reset() noexcept
{
    // The settings and the prepared path are left alone. update() rebuilds the path on a
    // difference, so clearing only the path here would leave it empty under unchanged settings.
    output = {};
    cyclePhase = 0.0;
    recordedStarted = prevPathPlay = prevLive = prevEnabled = false;
    oneShotFinished = forceRestart = started = false;
    prevRevision = lastRestart = lastSeek = 0;
    position = returnFrom = {};
    pathPhase = returnPhase = 0.0f;
    returnProgress = fadeProgress = 1.0f;
    amountSmoothed = settings.amount;
    randomState = initialRandomState;
    randomFrom = {};
    randomTo = initialRandomTarget;
}

void VectorMotionPlayer::setTempo (double beatsPerMinute) noexcept
{
    tempo = std::isfinite (beatsPerMinute) ? std::clamp (beatsPerMinute, minimumTempo, maximumTempo) : defaultTempo;
}

void VectorMotionPlayer::update (const VectorMotionSettings& next) noexcept
{
    // Compared in normalised form, so a setting that is out of range every
    // block does not rebuild or cross-fade every block.
    const auto n = normalised (next);
    // A reference to the stored settings, not a copy: every comparison has to be made before they
    // are overwritten below.
    const auto& old = settings;

    const bool windowChanged = !sameFloat (n.windowStart, old.windowStart) || !sameFloat (n.windowEnd, old.windowEnd);
    const bool shapingChanged = !sameFloat (n.smooth, old.smooth) || !sameFloat (n.rotation, old.rotation) ||
                                n.flipX != old.flipX || n.flipY != old.flipY;
    // Stepping and path changes are missing here but present in the rebuild test: they renew the
    // prepared path without a cross-fade.
    const bool transition = windowChanged || shapingChanged || n.skipPauses != old.skipPauses ||
                            n.direction != old.direction || n.playback != old.playback;
    const bool rebuild = windowChanged || shapingChanged || n.skipPauses != old.skipPauses ||
                         n.stepped != old.stepped || n.steps != old.steps || !n.path.sameAs (old.path);

    if (transition && recordedStarted)
    {
        // Keeps the position last played, as the start of the fade. Before the first recorded
        // sample there is none, so no fade is armed.
        fadeFrom = position;
        fadeProgress = 0.0f;
        rebuilt = true;
    }
    if (n.playback != old.playback)
        oneShotFinished = false;

    settings = n;
    // Until the first sample has been produced the amount is taken over directly; after that
    // advance() slews it.
    if (!started)
        amountSmoothed = settings.amount;

    if (rebuild)
    {
        const VectorMotionTransform transform{ n.stepped ? 0.0f : n.smooth, n.rotation, n.flipX, n.flipY };
        // Shaping comes before the cut, so smoothing near a window edge can still draw on points
        // outside the window. Pauses are removed last, from the part that is really played.
        prepared = n.path.transformedPoints (transform).windowed (n.windowStart, n.windowEnd, n.stepped);
        speed = 1.0f;
        if (n.skipPauses && prepared.isUsable())
        {
            const float before = prepared.duration;
            prepared = prepared.skipPauses (n.stepped);
            // Makes up for the shorter path: if 4 s shrink to 1 s, the speed is 4 and the
            // free-running cycle takes a quarter of the time, so the moving parts keep their pace.
            speed = std::clamp (before / std::max (prepared.duration, 0.01f), 0.001f, 3000.0f);
        }
        rebuilt = true;
    }
}

double VectorMotionPlayer::cycleRate() const noexcept
{
    if (settings.rateMode == 0)
        return (double) settings.rateHz * (settings.shape == recordedShape ? (double) speed : 1.0);

    const int index = settings.syncRate;
    const double beats = index >= 0 && index < (int) syncBeats.size() ? syncBeats[(size_t) index] : fallbackSyncBeats;
    // At 120 beats per minute and 4 beats per cycle this gives 120 / 60 / 4 = 0.5 cycles per
    // second. The speed of a retimed path has no effect in this mode.
    return tempo / secondsPerMinute / beats;
}

void VectorMotionPlayer::randomSegmentStep (bool fromCentre) noexcept
{
    // A new segment starts where the last one ended, so the motion stays continuous; a note start
    // sets out from the centre instead.
    randomFrom = fromCentre ? VectorMotionPoint{} : randomTo;
    const uint32_t s = randomState;
    const float x = bipolarFromState (s * lcgMultiplier + lcgIncrement);
    // x comes from one generator step and y from the second, and the state moves on by both at
    // once.
    randomState = s * lcgTwoStepMultiplier + lcgTwoStepIncrement;
    randomTo = { x, bipolarFromState (randomState) };
}

void VectorMotionPlayer::retrigger() noexcept
{
    cyclePhase = 0.0;
    // The flag is picked up by the next recorded sample. Before the first one it is not needed, as
    // playback then begins at the start anyway.
    if (settings.shape == recordedShape && recordedStarted)
        forceRestart = true;
    if (settings.shape == randomSmoothShape)
        randomSegmentStep (true);
}

VectorMotionOutput VectorMotionPlayer::advance() noexcept
{
    started = true;
    // The largest change per sample: at 48 kHz the full range takes 0.005 x 48000 = 240 samples.
    // The clamp makes the last step land on the target.
    const float slew = (float) (1.0 / (fadeSeconds * sampleRate));
    amountSmoothed += std::clamp (settings.amount - amountSmoothed, -slew, slew);

    const int shape = settings.shape;
    if (shape == recordedShape)
        return advanceRecorded();

    // Leaving the recorded shape clears its history, so a later switch back starts it afresh.
    recordedStarted = prevPathPlay = prevLive = false;
    const double direction = settings.direction == 1 && shape != randomSmoothShape ? -1.0 : 1.0;
    cyclePhase += cycleRate() * direction / sampleRate;
    const bool wrapped = cyclePhase >= 1.0 || cyclePhase < 0.0;
    if (wrapped)
        cyclePhase -= std::floor (cyclePhase);
    // Each wrap draws the next random target. The direction is ignored for this shape, so its
    // phase runs forward.
    if (wrapped && shape == randomSmoothShape)
        randomSegmentStep (false);

    const double steps = (double) settings.steps;
    const auto quantised = [this, steps] (double v) { return settings.stepped ? std::floor (v * steps) / steps : v; };
    double q = (double) settings.phase + cyclePhase;
    q -= std::floor (q);

    output.phase = (float) q;
    if (!settings.enabled)
    {
        // The phase runs on so that switching motion on resumes in step; the
        // shape itself is not needed while it is off.
        output.x = output.y = 0.0f;
        output.finished = false;
        return output;
    }

    VectorMotionPoint point = vectorMotionShapePoint (shape, quantised (q));
    if (shape == randomSmoothShape)
    {
        // Uses the cycle phase without the phase offset, because the targets change where the
        // cycle wraps; an offset would move that change into the middle of a glide. The curve
        // below is flat at both ends, so segments meet without a corner.
        const float u = std::clamp ((float) quantised (cyclePhase), 0.0f, 1.0f);
        point = blend (randomFrom, randomTo, u * u * (3.0f - 2.0f * u));
    }

    // A generated shape at full depth sweeps half the pad either side of the base.
    output.x = point.x * settings.depthX * 0.5f * amountSmoothed;
    output.y = point.y * settings.depthY * 0.5f * amountSmoothed;
    return output;
}

VectorMotionPoint VectorMotionPlayer::playbackAt (float t) const noexcept
{
    const auto& s = settings;
    return prepared.smoothedPositionAt (t, s.returnBlend, s.playback, s.direction == 1, s.stepped, s.steps);
}

VectorMotionOutput VectorMotionPlayer::advanceRecorded() noexcept
{
    const auto& s = settings;
    const bool reverse = s.direction == 1;
    const bool playing = s.pathPlay && prepared.isUsable();
    const auto endOfPath = [this, reverse] { return prepared.positionAt (1.0f, reverse, false, endLookupSteps); };
    // The phase at which a lookup reaches the end of the path: ping pong turns at 0.5, and a loop
    // with a return blend of 0.2 gets there at 0.8.
    const float restPhase = s.playback == pingPongPlayback  ? 0.5f
                            : s.playback == oneShotPlayback ? 1.0f
                            : s.stepped                     ? 1.0f
                                                            : 1.0f - s.returnBlend;
    // The playback position at the phase offset, needed only at a start or a restart.
    const auto startPosition = [this, &s] { return playbackAt (s.phase); };
    // A seek during a drag is not marked as done, so it takes effect after the release.
    const bool seekNow = s.seekRequest != lastSeek && !s.live;
    const bool restartNow = s.restartRequest != lastRestart || forceRestart;

    if (!recordedStarted)
    {
        position = s.pathPlay ? startPosition() : endOfPath();
        pathPhase = s.pathPlay ? s.phase : restPhase;
        cyclePhase = 0.0;
        returnProgress = 1.0f;
        recordedStarted = true;
    }

    if (s.live)
    {
        // Stored on the first sample of the drag only, so that a stopped path can go back to it on
        // release.
        if (!prevLive)
            heldPosition = position;
        position = { std::clamp (s.liveX, -liveLimit, liveLimit), std::clamp (s.liveY, -liveLimit, liveLimit) };
        cyclePhase = 0.0;
        returnProgress = 1.0f;
    }
    else if (seekNow)
    {
        pathPhase = s.seekPosition;
        position = playbackAt (s.seekPosition);
        // Chosen so that cycle phase plus offset gives the sought position: 0.1 with an offset of
        // 0.3 gives -0.2, wrapped to 0.8, and 0.8 + 0.3 wraps to 0.1. A one shot keeps the -0.2,
        // since 1.1 would count as finished.
        cyclePhase = (double) s.seekPosition - (double) s.phase;
        if (s.playback != oneShotPlayback)
            cyclePhase -= std::floor (cyclePhase);
        lastSeek = s.seekRequest;
        returnProgress = 1.0f;
    }
    else if (playing)
    {
        const bool justEnabled = !prevEnabled && s.enabled;
        if (!prevPathPlay || prevLive || prevRevision != prepared.revision || restartNow || justEnabled)
        {
            // While motion is off the output is 0, so switching it on glides from the centre and
            // not from the hidden position.
            returnFrom = justEnabled ? VectorMotionPoint{} : position;
            const auto start = startPosition();
            const float distance = std::abs (returnFrom.x - start.x) + std::abs (returnFrom.y - start.y);
            // A progress of 1 skips the glide: for stepped playback, without a return blend, or
            // when the position is already at the start.
            returnProgress = !s.stepped && s.returnBlend > 0.0f && distance > samePositionDistance ? 0.0f : 1.0f;
            returnPhase = s.phase;
            cyclePhase = 0.0;
            oneShotFinished = false;
        }

        if (!s.stepped && !oneShotFinished && returnProgress < 1.0f && s.returnBlend > 0.0f)
        {
            const auto target =
                prepared.smoothedPositionAt (returnPhase, s.returnBlend, s.playback, reverse, false, s.steps);
            pathPhase = returnPhase;
            position = blend (returnFrom, target, smootherStep (returnProgress));
            // The glide lasts the return blend's share of a cycle: at 0.5 cycles per second, a
            // blend of 0.2 and 48 kHz it takes 19200 samples. The cycle phase waits at 0
            // meanwhile.
            returnProgress =
                std::min (returnProgress + (float) (cycleRate() / ((double) s.returnBlend * sampleRate)), 1.0f);
        }
        else if (oneShotFinished)
        {
            // During a fade the position holds the blended value, so the target must be looked up
            // anew; otherwise the fade would blend with its own result.
            if (rebuilt || fadeProgress < 1.0f)
                position = playbackAt (pathPhase);
        }
        else
        {
            const double p = cyclePhase + (double) s.phase;
            const double t = s.playback == oneShotPlayback ? std::clamp (p, 0.0, 1.0) : p - std::floor (p);
            pathPhase = (float) t;
            // The position is read before the phase moves on, so the first sample sits exactly at
            // the phase offset. A one shot with an offset of 0.3 plays the remaining 0.7 of the
            // cycle and then holds the end.
            position = playbackAt (pathPhase);
            if (s.playback == oneShotPlayback && p >= 1.0)
                oneShotFinished = true;
            else
            {
                cyclePhase += cycleRate() / sampleRate;
                if (s.playback != oneShotPlayback)
                    cyclePhase -= std::floor (cyclePhase);
            }
        }
    }
    else
    {
        // At rest a newly published path shows its end point. Otherwise the position from before a
        // drag comes back, or a reshaped path is read again at the same phase.
        if (prevRevision != prepared.revision)
        {
            position = endOfPath();
            pathPhase = restPhase;
            oneShotFinished = false;
        }
        else if (prevLive)
            position = heldPosition;
        else if (rebuilt || fadeProgress < 1.0f)
            position = playbackAt (pathPhase);
    }

    // A change of the path's shaping glides over 5 ms instead of jumping.
    if (fadeProgress < 1.0f && !s.live && !s.stepped)
    {
        position = blend (fadeFrom, position, smootherStep (fadeProgress));
        fadeProgress = std::min (fadeProgress + (float) (1.0 / (sampleRate * fadeSeconds)), 1.0f);
    }

    // Stored in every branch, so a change is seen on one sample only. A restart request that
    // arrives while the path rests is therefore used up here and does not fire later.
    prevRevision = prepared.revision;
    prevPathPlay = s.pathPlay;
    prevLive = s.live;
    prevEnabled = s.enabled;
    lastRestart = s.restartRequest;
    rebuilt = forceRestart = false;
    return recordedOutput();
}

VectorMotionOutput VectorMotionPlayer::recordedOutput() noexcept
{
    // No factor 0.5 here: recorded offsets already span -1..1.
    const bool on = settings.enabled;
    // Switching motion off mutes the offset only; playback, its phase and the finished flag carry
    // on underneath.
    output.x = on ? position.x * settings.depthX * amountSmoothed : 0.0f;
    output.y = on ? position.y * settings.depthY * amountSmoothed : 0.0f;
    output.phase = pathPhase;
    output.finished = oneShotFinished;
    return output;
}

} // namespace velmor
