#include "engine/sources/BinadeStretch.h"
#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/EnvelopeTriggerRuns.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmor
{

namespace
{
constexpr size_t firstTriggeredEnvelope = 1; ///< ENV 2
constexpr int32_t lastTriggerSource = static_cast<int32_t> (EnvelopeTriggerSource::mseg2Cycle);
constexpr int32_t lastGrainTrigger = 4;    ///< "OSC D grains"
constexpr float releasedSilence = 1.0e-5f; ///< a releasing envelope this quiet ends at the gate
constexpr int32_t perVoiceScope = 1;       ///< LFO and MSEG scope "Poly"

bool triggersLater (int32_t source, int32_t grainTrigger) noexcept
{
    return source != 0 || grainTrigger != 0;
}

// Frames kept clear of a wrap or gate beyond the rounding of the phase
// steps (each step rounds by at most half an ulp of 1, far below one frame).
constexpr int64_t safetyFrames = 2;
constexpr int32_t unbounded = std::numeric_limits<int32_t>::max();

/** The largest n for which `from + (n + extra) * increment` provably stays
    below `limit`, for phases that step by at most `increment` a frame;
    0 when not even that is sure. A phase that does not move never reaches
    the limit if it starts below it. */
int32_t framesBelow (double from, double increment, double limit, int64_t extra) noexcept
{
    if (!(from < limit) || !std::isfinite (from) || !(increment >= 0.0) || !(increment < 1.0))
        return 0;
    if (increment == 0.0)
        return unbounded;
    const double steps = std::floor ((limit - from) / increment) - static_cast<double> (extra + safetyFrames);
    if (!(steps >= 1.0))
        return 0;
    return steps >= static_cast<double> (unbounded) ? unbounded : static_cast<int32_t> (steps);
}

/** The frames an LFO or MSEG cycle trigger lets a run cover: its reads stay
    below a wrap and, while its gate is open, below the gate. */
int32_t cycleTriggerBound (const Voice& voice, const EnvelopeCycleTrigger& trigger, int32_t source, float gate) noexcept
{
    if (source == static_cast<int32_t> (EnvelopeTriggerSource::note))
        return unbounded; // clears its flags in every frame: nothing moves

    if (!trigger.armed)
        return 0;

    // The run's frames read the phases after this frame's step and the
    // steps before theirs: from the phase this frame read on, one step more
    // each. The bound keeps the first frame after the run clear as well.
    const double read = trigger.lastPhase;
    const float gateLength = std::isfinite (gate) ? gate : 0.0f;
    const double gateLimit = trigger.gateOpen && gateLength > 0.0f ? static_cast<double> (gateLength) : 2.0;
    const auto& block = voice.params.synth;

    if (source <= static_cast<int32_t> (EnvelopeTriggerSource::lfo4Cycle))
    {
        const auto k = static_cast<size_t> (source - 1);
        if (block.lfoBlock.lfos[k].scope != perVoiceScope)
            return read < gateLimit ? unbounded : 0; // the engine's phase stands within the horizon
        const auto& lfo = voice.lfos[k];
        if (lfo.oneShot || !(lfo.phase >= 0.0 && lfo.phase < 1.0))
            return 0;
        return framesBelow (read, lfo.phaseIncrement, std::min (1.0, gateLimit), 1);
    }

    const auto k = static_cast<size_t> (source - static_cast<int32_t> (EnvelopeTriggerSource::mseg1Cycle));
    if (block.msegs[k].scope != perVoiceScope)
        return read < gateLimit ? unbounded : 0;

    // The position only rises (towards its loop end, its sustain point or 1)
    // unless Loop mode wraps it or a held Envelope pulls it back.
    const auto& mseg = voice.msegs[static_cast<int> (k)];
    const auto& settings = mseg.settings;
    const int lastPoint = std::clamp (settings.pointCount, 2, Mseg::maxPoints) - 1;
    double limit = gateLimit;
    if (settings.mode == static_cast<int32_t> (MsegMode::loop))
        limit =
            std::min (limit, mseg.pointPositions[static_cast<size_t> (std::clamp (settings.loopEnd, 0, lastPoint))]);
    else if (settings.mode == static_cast<int32_t> (MsegMode::envelope) && !mseg.released &&
             read > mseg.pointPositions[static_cast<size_t> (std::clamp (settings.sustainPoint, 0, lastPoint))])
        return 0;
    return framesBelow (read, mseg.increment, limit, 1);
}

/** The frames the source cycle counts let a run cover. Inside a source run
    the units stand at the run's end from its first frame on, so every
    frame of it reads the same first-unit phases: a run within it, and the
    first frame after (still inside, or the one whose render opens the
    next), finds every count as it is. Outside one, the units may step or
    jump ahead in any frame. */
/** `steps` additions of `increment` to `position`, bit for bit, for steps
    that stay below every limit: binade stretches (BinadeStretch.h) take one
    exact step each, the steps between them go one by one. */
double addRepeatedly (double position, double increment, uint64_t steps) noexcept
{
    auto left = static_cast<int64_t> (steps);
    while (left > 0)
    {
        const BinadeStretch stretch = binadeStretch (position, increment, left);
        if (stretch.steps > 0)
        {
            position += static_cast<double> (stretch.steps) * stretch.step; // exact: BinadeStretch, step 4
            left -= stretch.steps;
            continue;
        }
        position += increment;
        --left;
    }
    return position;
}

/** `steps` MSEG steps of all four lanes at once where none can reach its
    step limit (the loop end, the sustain point or 1) within them; a lane
    waiting at its limit stays there. False, with nothing changed, where a
    lane might reach its limit. */
bool stepMsegPositionsBelowLimits (MsegLanes& msegs, uint64_t steps) noexcept
{
    constexpr double roundingMargin = 0x1p-48; // per step, far above the half ulp a step rounds by
    std::array<double, MsegLanes::laneCount> next{};
    uint32_t moving = 0;
    for (int k = 0; k < MsegLanes::laneCount; ++k)
    {
        const Mseg& lane = msegs[k];
        const double position = msegs.position (k);
        const double limit = lane.stepLimit (lane.released);
        if (lane.settings.mode != static_cast<int32_t> (MsegMode::loop) && position == limit)
            continue;
        const double increment = lane.increment;
        if (!(increment >= 0.0) || !(position >= 0.0) ||
            !(position < limit - static_cast<double> (steps) * (increment + roundingMargin)))
            return false;
        next[static_cast<size_t> (k)] = addRepeatedly (position, increment, steps);
        moving |= 1u << k;
    }
    for (int k = 0; k < MsegLanes::laneCount; ++k)
        if ((moving >> k & 1u) != 0)
            msegs.setPosition (k, next[static_cast<size_t> (k)]);
    return true;
}

int32_t sourceCycleBound (const Voice& voice) noexcept
{
    return std::max (voice.sourceRender.runFramesLeft - 1, 0);
}

/** Steps the positions of MSEG 1..4 until `left` counted frames remain, as
    one step a frame gives them (no values). */
void stepCountedMsegPositions (Voice& voice, uint64_t left) noexcept
{
    constexpr uint64_t fewSteps = 8; // fewer go one by one
    if (voice.msegUnreadFrames <= left)
        return;
    const uint64_t steps = voice.msegUnreadFrames - left;
    if (steps >= fewSteps && stepMsegPositionsBelowLimits (voice.msegs, steps))
    {
        voice.msegUnreadFrames = left;
        return;
    }
    for (; voice.msegUnreadFrames > left; --voice.msegUnreadFrames)
        voice.msegs.advance();
}

/** Steps MSEG 1..4 until `left` counted frames remain, as one step a frame:
    a trigger reads an MSEG's position in every frame, so its counted frames
    step as the per-frame render steps them (one step of several frames'
    length rounds differently). A waiting route that smooths takes its step
    in each of those frames with them. */
void stepCountedMsegFrames (Voice& voice, uint64_t left) noexcept
{
    if (voice.msegUnreadFrames <= left)
        return;
    if (!stepCountedMsegFramesWhereRoutesSmooth (voice, left))
        stepCountedMsegPositions (voice, left);
}
} // namespace

//==============================================================================
void stepCountedMsegFramesOneByOne (Voice& voice) noexcept
{
    stepCountedMsegFrames (voice, 0);
}

int32_t envelopeTriggerRunBound (const Voice& voice) noexcept
{
    // Any trigger counts the sources' cycles in every frame (a grain trigger reads them).
    const auto& contours = voice.params.synth.contours;
    int32_t bound = sourceCycleBound (voice);
    for (size_t k = 0; k < voice.envelopeTriggers.size() && bound > 0; ++k)
        if (std::clamp (contours.grainTrigger[k], 0, lastGrainTrigger) == 0)
            bound = std::min (bound,
                              cycleTriggerBound (voice,
                                                 voice.envelopeTriggers[k],
                                                 std::clamp (contours.triggerSource[k], 0, lastTriggerSource),
                                                 contours.cycleGate[k]));
    return bound;
}

void settleEnvelopeTriggersAfterRun (Voice& voice, uint32_t countedFrames) noexcept
{
    const auto& block = voice.params.synth;
    const auto& contours = block.contours;
    if (countedFrames == 0 || std::none_of (contours.triggerSource.begin(),
                                            contours.triggerSource.end(),
                                            [] (int32_t source) { return source != 0; }))
        return;

    for (size_t k = 0; k < voice.envelopeTriggers.size(); ++k)
    {
        auto& trigger = voice.envelopeTriggers[k];
        const int32_t source = std::clamp (contours.triggerSource[k], 0, lastTriggerSource);
        if (std::clamp (contours.grainTrigger[k], 0, lastGrainTrigger) != 0 ||
            source == static_cast<int32_t> (EnvelopeTriggerSource::note))
            continue;

        // Every step but the run's last one, then the read, then that step counted again.
        if (source <= static_cast<int32_t> (EnvelopeTriggerSource::lfo4Cycle))
        {
            const auto lfoIndex = static_cast<size_t> (source - 1);
            if (block.lfoBlock.lfos[lfoIndex].scope != perVoiceScope)
                continue;
            auto& lfo = voice.lfos[lfoIndex];
            if (lfo.skippedSamples == 0)
                continue;
            --lfo.skippedSamples;
            lfo.catchUp();
            trigger.lastPhase = lfo.phase - std::floor (lfo.phase);
            lfo.countUnread (1);
            continue;
        }

        const auto msegIndex = static_cast<size_t> (source - static_cast<int32_t> (EnvelopeTriggerSource::mseg1Cycle));
        if (block.msegs[msegIndex].scope != perVoiceScope)
            continue;
        stepCountedMsegFrames (voice, 1);
        trigger.lastPhase = voice.msegs.position (static_cast<int> (msegIndex));
    }
}

//==============================================================================
bool Voice::envelopeTriggersSet() const noexcept
{
    const auto& contours = params.synth.contours;
    for (size_t k = 0; k < envelopeTriggers.size(); ++k)
        if (triggersLater (contours.triggerSource[k], contours.grainTrigger[k]))
            return true;
    return false;
}

void Voice::clearEnvelopeTriggers() noexcept
{
    envelopeTriggers = {};
}

void Voice::startTriggeredEnvelopes (bool idleUntriggered) noexcept
{
    // ENV 2..4 start with the note unless a cycle or grain trigger starts
    // them later. A note start leaves those idle until their trigger fires; a
    // retriggering legato change leaves them as they are.
    const auto& contours = params.synth.contours;

    for (size_t k = 0; k < envelopeTriggers.size(); ++k)
    {
        const int e = static_cast<int> (firstTriggeredEnvelope + k);
        auto& envelope = envelopes[static_cast<size_t> (e)];
        if (!triggersLater (contours.triggerSource[k], contours.grainTrigger[k]))
            envelope.noteOn (envelopeRestartsFromZero (e));
        else if (idleUntriggered)
            envelope.reset();
    }
}

//==============================================================================
void Voice::runEnvelopeTriggers() noexcept
{
    const auto& contours = params.synth.contours;
    countSourceCycles();

    for (size_t k = 0; k < envelopeTriggers.size(); ++k)
    {
        auto& envelope = envelopes[firstTriggeredEnvelope + k];
        auto& trigger = envelopeTriggers[k];
        const int32_t grain = std::clamp (contours.grainTrigger[k], 0, lastGrainTrigger);

        if (grain != 0)
            runGrainTrigger (envelope, trigger, grain);
        else
            runCycleTrigger (
                envelope, trigger, std::clamp (contours.triggerSource[k], 0, lastTriggerSource), contours.cycleGate[k]);
    }
}

void Voice::runCycleTrigger (Envelope& envelope, EnvelopeCycleTrigger& trigger, int32_t source, float gate) noexcept
{
    if (source == static_cast<int32_t> (EnvelopeTriggerSource::note))
    {
        trigger.armed = false;
        trigger.gateOpen = false;
        return;
    }

    // A gate that is not a number is no gate.
    const float gateLength = std::isfinite (gate) ? gate : 0.0f;
    const double phase = triggerPhase (source);

    if (trigger.armed && phase < trigger.lastPhase)
    {
        envelope.noteOn (envelopeRestartsFromZero (static_cast<int> (&envelope - envelopes.data())));
        trigger.gateOpen = gateLength > 0.0f;
    }

    if (trigger.gateOpen && gateLength > 0.0f && phase >= gateLength)
    {
        trigger.gateOpen = false;
        envelope.catchUp();
        if (envelope.stage == Envelope::release && envelope.level <= releasedSilence)
            envelope.reset();
        else
            envelope.noteOff();
    }

    trigger.lastPhase = phase;
    trigger.armed = true;
}

void Voice::runGrainTrigger (Envelope& envelope, EnvelopeCycleTrigger& trigger, int32_t source) noexcept
{
    // The first count of a note only sets the reference: the envelope starts
    // with the next cycle of the source's first unit.
    const uint32_t count = sourceCycleCounters.counts[static_cast<size_t> (source - 1)];
    if (trigger.countSeen && count != trigger.lastCount)
        envelope.noteOn (envelopeRestartsFromZero (static_cast<int> (&envelope - envelopes.data())));
    trigger.lastCount = count;
    trigger.countSeen = true;
}

double Voice::triggerPhase (int32_t source) noexcept
{
    // LFO 1..4: the fractional phase (it holds while the LFO does not run);
    // an LFO of scope "Global" runs in the engine, which hands its phase over.
    const auto& block = params.synth;
    if (source <= static_cast<int32_t> (EnvelopeTriggerSource::lfo4Cycle))
    {
        const auto k = static_cast<size_t> (source - 1);
        if (block.lfoBlock.lfos[k].scope != perVoiceScope)
        {
            const double phase = modulationContext.lfoPhases[k];
            return phase - std::floor (phase);
        }
        // An LFO that only triggers read steps unread: its counted steps first.
        lfos[k].catchUp();
        return lfos[k].phase - std::floor (lfos[k].phase);
    }

    // MSEG 1 and 2: the time position, with the counted frames stepped first, one by one.
    const auto k = static_cast<size_t> (source - static_cast<int32_t> (EnvelopeTriggerSource::mseg1Cycle));
    if (block.msegs[k].scope != perVoiceScope)
        return modulationContext.msegPositions[k];
    stepCountedMsegFrames (*this, 0);
    return msegs.position (static_cast<int> (k));
}

void Voice::countSourceCycles() noexcept
{
    auto& counters = sourceCycleCounters;
    for (size_t s = 0; s < counters.counts.size(); ++s)
    {
        const double phase = sourceUnits (static_cast<int> (s))[0].phase;
        if (phase < counters.lastPhases[s])
            ++counters.counts[s];
        counters.lastPhases[s] = phase;
    }
}

} // namespace velmor
