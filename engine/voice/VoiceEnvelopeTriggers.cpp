#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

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
} // namespace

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
        const double phase =
            block.lfoBlock.lfos[k].scope == perVoiceScope ? lfos[k].phase : modulationContext.lfoPhases[k];
        return phase - std::floor (phase);
    }

    // MSEG 1 and 2: the time position, with the counted frames stepped first.
    const auto k = static_cast<size_t> (source - static_cast<int32_t> (EnvelopeTriggerSource::mseg1Cycle));
    if (block.msegs[k].scope != perVoiceScope)
        return modulationContext.msegPositions[k];
    catchUpMsegs();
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
