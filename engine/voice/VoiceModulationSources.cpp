#include "engine/modulation/SceneState.h"
#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/EnvelopeTriggerRuns.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace velmor
{

namespace
{

constexpr int firstEnvelopeAmountSlot = 80; ///< ENV 1..4 Amount offsets
constexpr float bipolarAmountNotSet = 1.0f; ///< an envelope level above 1 leaves the amount unipolar
constexpr int perVoiceScope = 1;
constexpr double keyTrackCentre = 60.0;
constexpr double keyTrackSpan = 60.0;
constexpr double notePositionSpan = 127.0;

// Selectors of the slewed FM lanes.
constexpr int laneFirstLfo = 1;
constexpr int laneLastLfo = 4;
constexpr int laneFirstEnvelope = 5; ///< ENV 2..4
constexpr int laneLastEnvelope = 7;
constexpr int laneFirstMacro = 8;
constexpr int laneLastMacro = 15;
constexpr int laneVelocity = 16;

// Frames an unread envelope or LFO counts at most before the voice steps it
// (an LFO's own bound: a catch-up then replays at most this many samples).
constexpr uint32_t unreadFrameBound = Lfo::maxSkippedSamples;
static_assert (unreadFrameBound <= Envelope::maxSkippedSamples);

// The sources evaluateNoteSources writes (Key Track stands for the key position too).
constexpr uint64_t noteSourceBits = eventHeldSourceMask | modSourceBit (modSourceVectorMotionX) |
                                    modSourceBit (modSourceVectorMotionY) |
                                    (((uint64_t{ 1 } << 8) - 1) << modSourceCustomXy1);

// Source ids of the envelopes, for the negative-amount mask.
constexpr std::array<int, 4> envelopeSourceIds{ modSourceEnv1, modSourceEnv2, modSourceEnv3, modSourceEnv4 };

/** True when every entry is +0 (bit for bit): comparing the record is cheaper than clearing it again. */
bool allBitsZero (const VoiceModOffsets& offsets) noexcept
{
    static constexpr VoiceModOffsets cleared{};
    return std::memcmp (offsets.data(), cleared.data(), sizeof (cleared)) == 0;
}

float clampUnit (float value, float low) noexcept
{
    return std::clamp (value, low, 1.0f);
}

} // namespace

//==============================================================================
void Voice::evaluateModulationSources() noexcept
{
    evaluateSources (true);
}

void Voice::evaluateSources (bool everySource) noexcept
{
    auto& values = control.sources;
    const auto& block = params.synth;
    values.invertedSourceMask = 0;

    evaluateEnvelopeSources();
    evaluateLfoValues (everySource);

    std::array<float, msegCount> msegValues;
    evaluateMsegs (msegValues);
    values.mseg1 = msegValues[0];
    values.mseg2 = msegValues[1];
    values.mseg3 = msegValues[2];
    values.mseg4 = msegValues[3];

    // The note values hold no state: a frame computes them when something reads them.
    if (everySource || (routes.usedSourceMask & noteSourceBits) != 0 || fmLanesReadSources())
        evaluateNoteSources();
    advanceFmLanes();

    // The display fill reads the head copy on the last frame of a publishing sample.
    if (frame.lastFrame)
        for (int id = 0; id < modSourceCount; ++id)
            modSourceValues.values[static_cast<size_t> (id)] = values.value (id);

    if (routesLive())
        evaluateVoiceRoutes();
    else if (!allBitsZero (frame.offsets))
        frame.offsets.fill (0.0f);
    frameOffsetsCleared = !routesLive();
}

void Voice::updateEnvelopeAmounts() noexcept
{
    const auto& block = params.synth;

    // 1. to 3. Amounts: the smoothed amount plus the previous frame's offset,
    //    with velocity, bounded below by -1 for a bipolar amount, else 0.
    for (size_t k = 0; k < 4; ++k)
    {
        const float amount =
            ramps.envelopeAmounts[k].getNextValue() + frame.offsets[static_cast<size_t> (firstEnvelopeAmountSlot) + k];
        const float low = block.lfoBlock.envelopeLevels[k] <= bipolarAmountNotSet ? -1.0f : 0.0f;
        const float sensitivity = velocity * envelopeVelocityAmounts[k];
        const float withVelocity = k == 0 ? amount * amplitudeVelocity + sensitivity : sensitivity + amount;
        control.envelopeAmounts[k] = clampUnit (withVelocity, low);
    }
    frame.envelopeAmounts = control.envelopeAmounts;
    frame.ampEnvelopeAmount = control.envelopeAmounts[0];
}

// Defined inline: the unread frame path of this file is its only caller.
inline void Voice::advanceAmpEnvelopeAmount() noexcept
{
    // The amount ramps move every frame; of the amounts only ENV 1's is read
    // here (the depth of the voice's amplitude). ENV 2..4's follow with the
    // next frame that evaluates the sources.
    for (size_t k = 1; k < ramps.envelopeAmounts.size(); ++k)
        if (ramps.envelopeAmounts[k].isSmoothing())
            ramps.envelopeAmounts[k].getNextValue();

    auto& ramp = ramps.envelopeAmounts[0];
    const float smoothed = ramp.isSmoothing() ? ramp.getNextValue() : ramp.current;
    const float amount = smoothed + frame.offsets[static_cast<size_t> (firstEnvelopeAmountSlot)];
    const float low = params.synth.lfoBlock.envelopeLevels[0] <= bipolarAmountNotSet ? -1.0f : 0.0f;
    const float withVelocity = amount * amplitudeVelocity + velocity * envelopeVelocityAmounts[0];
    control.envelopeAmounts[0] = clampUnit (withVelocity, low);
    frame.envelopeAmounts[0] = control.envelopeAmounts[0];
    frame.ampEnvelopeAmount = control.envelopeAmounts[0];
}

void Voice::advanceModulationSources() noexcept
{
    // Inside an unread run a frame only counts; the run's last frame hands
    // the count over, and so does a frame that reads the sources. A frame of
    // the run that runs a control update of live routes evaluates them too.
    if (unreadRunFramesLeft > 0 && !frame.lastFrame)
    {
        if (controlCountdown <= 1 && routesLive())
            takeUpdateFrameOfUnreadRun();
        else if (--unreadRunFramesLeft == 0)
            endUnreadRun();
        return;
    }
    advanceModulationSourcesOutsideRun();
}

void Voice::takeUpdateFrameOfUnreadRun() noexcept
{
    // The run's last frame: the run ends before it (its frames so far are
    // handed over) and the frame reads the sources as a frame outside a run.
    if (unreadRunFramesLeft == 1)
    {
        advanceModulationSourcesOutsideRun();
        return;
    }
    assert (updatesAheadLeaveModulatorsAlone());

    // The run goes on past the update. Its frames so far, this one included,
    // go to the envelopes and LFOs as its end would hand them (counts add
    // up; the triggers settle at the end, whose bound covers the whole run),
    // and the frames before this one to the MSEGs and to the count of frames
    // that read no source (this frame reads the MSEGs, as a frame that
    // evaluates the sources would); the run counts on from the next frame.
    --unreadRunFramesLeft;
    const auto counted = static_cast<uint32_t> (unreadRunLength - unreadRunFramesLeft);
    for (uint32_t mask = unreadRunEnvelopeMask; mask != 0; mask &= mask - 1)
        envelopes[static_cast<size_t> (std::countr_zero (mask))].skipUnread (counted);
    for (uint32_t mask = unreadRunLfoMask; mask != 0; mask &= mask - 1)
        lfos[static_cast<size_t> (std::countr_zero (mask))].countUnread (counted);
    unreadRunLength = unreadRunFramesLeft;
    msegUnreadFrames += counted - 1;
    unreadModulatorFrames += counted - 1;
    if (unreadModulatorFrames >= unreadFrameBound)
        catchUpUnreadModulators();

    // This frame's MSEG values, the note values where routes resting at 0
    // read them, and the routes, as evaluateSources gives them: the routes
    // read nothing else (updatesAheadLeaveModulatorsAlone).
    std::array<float, msegCount> msegValues;
    evaluateMsegs (msegValues);
    auto& values = control.sources;
    values.mseg1 = msegValues[0];
    values.mseg2 = msegValues[1];
    values.mseg3 = msegValues[2];
    values.mseg4 = msegValues[3];
    if ((routes.usedSourceMask & noteSourceBits) != 0)
        evaluateNoteSources();
    evaluateVoiceRoutes();
    frameOffsetsCleared = false;
}

// Not inlined: the run frames' path above then needs no saved registers.
[[gnu::noinline]] void Voice::advanceModulationSourcesOutsideRun() noexcept
{
    if (unreadRunFramesLeft > 0)
        endUnreadRun();

    // The display record reads every source and the modulators' state.
    if (frame.lastFrame)
    {
        evaluateSources (true);
        return;
    }

    // Routes and the FM lanes read some of them. Routes that only the
    // control update reads need their values only in the frame that runs it
    // (this frame's update runs when the countdown is at 1): the other frames
    // advance the modulators unread. A waiting route that smooths reads only
    // MSEGs and held values: on the voice's own MSEGs it takes its steps when
    // they take theirs, on the engine's in each frame that counts them.
    if (fmLanesReadSources() || (routesLive() && !(controlCountdown > 1 && voiceRoutesWait (*this))))
    {
        evaluateSources (false);
        return;
    }

    // Cycle and grain triggers read only the phases of the LFOs, the MSEGs
    // and the sources' first units, before this frame's steps (as
    // evaluateSources runs them), and start ENV 2..4 themselves.
    if (envelopeTriggersSet())
        runEnvelopeTriggers();

    advanceUnreadModulators();

    // Only the engine's whole-block render gives a horizon past this frame.
    if (horizonFrames() > 1)
        beginUnreadRun();
}

int32_t Voice::unreadRunBound() const noexcept
{
    const auto& lfoBlock = params.synth.lfoBlock;

    // Everything that steps per frame in advanceUnreadModulators must be at
    // rest: the amount ramps, LFO 5..8, the FM lanes, read or first-note LFOs.
    // A valid display record does not end runs: the display reads the
    // modulators only in a publishing frame, which ends the run and steps
    // every counted LFO and envelope before it reads them.
    // The voice's own scene evaluation may set up the envelopes in any frame.
    if (!frameOffsetsCleared || std::bit_cast<uint32_t> (lfoInUse) != 0 || !fmLanesAtRest() || sceneGraphState.live)
        return 0;
    for (size_t k = 0; k < 4; ++k)
    {
        const bool perVoice = lfoBlock.lfos[k].scope == perVoiceScope;
        if (ramps.envelopeAmounts[k].isSmoothing() || (perVoice && lfos[k].retriggerMode == Lfo::firstNote) ||
            (lfoBlock.lfo5to8Enabled[k] && lfoBlock.lfos[k + 4].scope == perVoiceScope))
            return 0;
    }

    // Within the horizon: the frames after this one up to its end (of the
    // current sample only those the frame loop says are left).
    int32_t bound = horizonFrames() - 1;
    bound = std::min (bound, static_cast<int32_t> (unreadFrameBound - unreadModulatorFrames));

    // Cycle and grain triggers: short of the next wrap or gate they read.
    if (envelopeTriggersSet())
        bound = std::min (bound, envelopeTriggerRunBound (*this));

    // A control update that repeats the last one touches no modulator; any
    // other may, so the run ends in the frame that runs it, before it runs.
    // Live routes are evaluated in that frame: the run ends one frame earlier.
    // Updates that move only the filters, of routes on the voice's own MSEGs,
    // touch no modulator either: their frames stay in the run and evaluate
    // the routes from the MSEGs (takeUpdateFrameOfUnreadRun).
    if (!controlUpdateRepeats (controlUpdateKey()) && !updatesAheadLeaveModulatorsAlone())
        bound = std::min (bound, controlCountdown - (routesLive() ? 2 : 1));

    // The voice stops rendering when ENV 1 ends: a run ends inside its stage.
    const auto& amp = envelopes[0];
    if (!amp.restsUnread())
    {
        if (amp.stage != Envelope::sustain)
            bound = std::min (bound, amp.stageLength - amp.stagePosition - 1);
        else if (amp.loop && amp.gate)
            return 0;
    }
    return bound;
}

void Voice::beginUnreadRun() noexcept
{
    const int32_t frames = unreadRunBound();
    if (frames <= 0)
        return;

    // Envelopes whose step changes nothing need no count at all (and drop
    // the one they hold, so that the catch-up has nothing to step).
    uint32_t envelopeMask = 0;
    for (size_t k = 1; k < envelopes.size(); ++k)
    {
        auto& envelope = envelopes[k];
        if (envelope.restsUnread())
            envelope.dropRestingCount();
        else
            envelopeMask |= 1u << k;
    }

    uint32_t lfoMask = 0;
    for (size_t k = 0; k < 4; ++k)
        if (params.synth.lfoBlock.lfos[k].scope == perVoiceScope)
            lfoMask |= 1u << k;

    unreadRunEnvelopeMask = envelopeMask;
    unreadRunLfoMask = lfoMask;
    unreadRunLength = frames;
    unreadRunFramesLeft = frames;
    // This frame's step of ENV 1 (after the control update, which repeats or
    // comes later) leaves it as it is: the run's frames need none.
    ampEnvelopeHeld = envelopes[0].restsUnread();
}

void Voice::endUnreadRun() noexcept
{
    const auto counted = static_cast<uint32_t> (unreadRunLength - unreadRunFramesLeft);
    for (uint32_t mask = unreadRunEnvelopeMask; mask != 0; mask &= mask - 1)
        envelopes[static_cast<size_t> (std::countr_zero (mask))].skipUnread (counted);
    for (uint32_t mask = unreadRunLfoMask; mask != 0; mask &= mask - 1)
        lfos[static_cast<size_t> (std::countr_zero (mask))].countUnread (counted);

    unreadRunLength = 0;
    unreadRunFramesLeft = 0;
    ampEnvelopeHeld = false;
    msegUnreadFrames += counted;
    stepRoutesOnEngineMsegs (*this, counted);
    settleEnvelopeTriggersAfterRun (*this, counted);

    unreadModulatorFrames += counted;
    if (unreadModulatorFrames >= unreadFrameBound)
        catchUpUnreadModulators();
}

void Voice::advanceUnreadModulators() noexcept
{
    // Nothing reads control.sources in this frame: the modulators advance
    // exactly as evaluateModulationSources advances them, and the values are
    // computed again by the next frame that reads them. The MSEGs count the
    // frame; the note values hold no state of their own here.
    const auto& lfoBlock = params.synth.lfoBlock;

    advanceAmpEnvelopeAmount();
    ++msegUnreadFrames;
    stepRoutesOnEngineMsegs (*this, 1);

    // ENV 2..8 and the unread LFOs count the frame; their next reader steps
    // them, and so does the bound here, which keeps every count below it.
    for (size_t k = 1; k < envelopes.size(); ++k)
        envelopes[k].skipUnread();

    // Per-voice LFO 1..4: those a route or an FM lane reads run in full. The
    // display reads the others only in a publishing frame, whose full step
    // (stepLfoFor) steps the counted samples first.
    const bool anyLfoRead = std::bit_cast<uint32_t> (lfoInUse) != 0;
#pragma GCC unroll 4 // four short steps: the loop's own bookkeeping would cost as much
    for (size_t k = 0; k < 4; ++k)
    {
        if (lfoBlock.lfos[k].scope != perVoiceScope)
            continue;
        if (anyLfoRead && lfoInUse[k])
            lfos[k].nextValue();
        else
            lfos[k].countUnread();
    }

    if (++unreadModulatorFrames >= unreadFrameBound)
        catchUpUnreadModulators();

    for (size_t k = 0; k < 4; ++k)
        if (lfoBlock.lfo5to8Enabled[k] && lfoBlock.lfos[k + 4].scope == perVoiceScope)
            control.lfoHeldValues[k] = lfos[k + 4].nextValue();

    if (!fmLanesAtRest())
        advanceFmLanes();

    if (!frameOffsetsCleared)
    {
        frame.offsets.fill (0.0f);
        frameOffsetsCleared = true;
    }
}

void Voice::catchUpEnvelopes() noexcept
{
    for (size_t k = 1; k < envelopes.size(); ++k)
        envelopes[k].catchUp();
}

void Voice::catchUpUnreadModulators() noexcept
{
    catchUpEnvelopes();
    Lfo::catchUpTogether (lfos.data());
    unreadModulatorFrames = 0;
}

bool Voice::fmLanesReadSources() const noexcept
{
    const auto& switches = params.synth.sourceSwitches;
    const auto& ownBank = params.synth.voiceExtras.ownFmBank;
    const auto readsSource = [] (const FmOperatorBankSettings& bank)
    { return bank.modulationSource >= laneFirstLfo && bank.modulationSource <= laneVelocity; };

    bool reads = readsSource (switches.sharedFmBank);
    for (size_t s = 0; s < ownBank.size(); ++s)
        reads = reads || (ownBank[s] && readsSource (switches.sourceFmBanks[s]));
    return reads;
}

bool Voice::fmLanesAtRest() const noexcept
{
    // Lanes at +0 whose selectors read no source stay at +0 bit for bit.
    static_assert (sizeof (fmSmoothedPerSource) == 2 * sizeof (uint64_t));
    uint64_t firstPair = 0;
    uint64_t secondPair = 0;
    std::memcpy (&firstPair, fmSmoothedPerSource.data(), sizeof (firstPair));
    std::memcpy (&secondPair, fmSmoothedPerSource.data() + 2, sizeof (secondPair));
    return (firstPair | secondPair | std::bit_cast<uint32_t> (fmSmoothedShared)) == 0;
}

void Voice::evaluateEnvelopeSources() noexcept
{
    auto& values = control.sources;
    const auto& block = params.synth;

    updateEnvelopeAmounts();
    for (size_t k = 0; k < 4; ++k)
        if (control.envelopeAmounts[k] < 0.0f)
            values.invertedSourceMask |= uint64_t{ 1 } << envelopeSourceIds[k];

    // 4. ENV 1 reads the amplitude envelope's level (the frame render advances
    //    it); ENV 2..4 advance here once per frame, after their triggers.
    if (envelopeTriggersSet())
        runEnvelopeTriggers();
    values.env1 = control.envelopeAmounts[0] * envelopes[0].level;
    values.env2 = control.envelopeAmounts[1] * envelopes[1].nextSample();
    values.env3 = control.envelopeAmounts[2] * envelopes[2].nextSample();
    values.env4 = control.envelopeAmounts[3] * envelopes[3].nextSample();

    // 5. ENV 5..8: velocity sensitivity and base amount, times the level; in
    //    "Audio Follow" mode times the follower's output (the envelope keeps its time).
    for (int n = 5; n <= envelopeCount; ++n)
    {
        const auto& settings = block.envelopeBlock.envelope (n);
        const auto follower = static_cast<size_t> (n - 5);
        const float depth = std::clamp (velocity * settings.velocity + settings.tail.amount, -1.0f, 1.0f);
        const float envelopeLevel = envelopes[static_cast<size_t> (n - 1)].nextSample();
        const float level =
            block.contours.followers[follower].enabled ? envelopeFollowers[follower].running : envelopeLevel;
        values.env5to8[static_cast<size_t> (n - 5)] = depth * level;
        if (depth < 0.0f)
            values.invertedSourceMask |= uint64_t{ 1 } << (modSourceEnv5 + n - 5);
    }
}

void Voice::evaluateLfoSources() noexcept
{
    evaluateLfoValues (true);
}

void Voice::evaluateLfoValues (bool settleUnread) noexcept
{
    auto& values = control.sources;
    const auto& block = params.synth.lfoBlock;

    std::array<float, 4> firstFour{};
    for (size_t k = 0; k < firstFour.size(); ++k)
    {
        const bool perVoice = block.lfos[k].scope == perVoiceScope;
        firstFour[k] =
            perVoice ? stepLfoFor (lfos[k], static_cast<int> (k), settleUnread) : modulationContext.lfo1to4[k];
    }
    values.lfo1 = firstFour[0];
    values.lfo2 = firstFour[1];
    values.lfo3 = firstFour[2];
    values.lfo4 = firstFour[3];

    for (size_t k = 0; k < 4; ++k)
    {
        const size_t lfoIndex = k + 4;
        const bool perVoice = block.lfos[lfoIndex].scope == perVoiceScope;
        if (!perVoice)
            values.lfo5to8[k] = modulationContext.lfo5to8[k];
        else if (block.lfo5to8Enabled[k])
            values.lfo5to8[k] = control.lfoHeldValues[k] = lfos[lfoIndex].nextValue();
        else
            values.lfo5to8[k] = control.lfoHeldValues[k];
    }

    values.lfo1LorenzZ = block.lfos[0].scope != perVoiceScope ? modulationContext.chaosZ[0]
                         : lfos[0].chaos                      ? lfos[0].lorenzZOutput
                                                              : 0.0f;
    values.lfo2LorenzZ = block.lfos[1].scope != perVoiceScope ? modulationContext.chaosZ[1]
                         : lfos[1].chaos                      ? lfos[1].lorenzZOutput
                                                              : 0.0f;
}

void evaluateHeldSources (const Voice& voice, ModSources& values) noexcept
{
    const auto& block = voice.params.synth;
    const auto& pitch = block.pitchReference;
    const double current = voice.note >= 0 ? static_cast<double> (voice.note) : voice.glidePitch[0];

    values.keyTrack = static_cast<float> (std::clamp ((current - keyTrackCentre) / keyTrackSpan, -1.0, 1.0));
    values.keyPosition =
        static_cast<float> (std::clamp ((current + pitch.vectorPitchOffset) / notePositionSpan, 0.0, 1.0));

    const auto& randoms = voice.noteState.randomValues;
    values.noteRandom = block.randomStreams.vectorNoteRandom ? randoms[1] : std::clamp (2.0f * randoms[0], -1.0f, 1.0f);
    values.noteRandom2 = randoms[2];
    values.noteAlternate1 = (voice.noteStamp & 1u) != 0 ? 1.0f : 0.0f;
    values.noteAlternate2 = 1.0f - values.noteAlternate1;

    values.velocity = shapedVelocity (voice.velocity, pitch.velocityFloor, pitch.velocityCurve);

    values.modWheel = voice.expressionInputs[0];
    values.channelPressure = voice.expressionInputs[1];
    values.polyPressure = voice.expressionInputs[2];
    values.mpeTimbre = voice.expressionInputs[3];
    values.midiCc = voice.expressionInputs[4];
    values.aftertouch = std::max (voice.expressionInputs[1], voice.expressionInputs[2]);
    values.mpePressure = voice.noteState.memberPressure;
    values.releaseVelocity = voice.releaseVelocity;
    values.gate = voice.keyHeld || voice.sustained ? 1.0f : 0.0f;

    const float bendRange = block.noteHandling.pitchBendRange;
    values.pitchBend = bendRange > 0.0f ? std::clamp (voice.noteState.pitchBendSemitones / bendRange, -1.0f, 1.0f) : 0.0f;

    values.macros = voice.noteState.macros;
}

void Voice::evaluateNoteSources() noexcept
{
    auto& values = control.sources;
    evaluateHeldSources (*this, values);
    values.vectorMotionX = modulationContext.vectorX;
    values.vectorMotionY = modulationContext.vectorY;

    // The custom XY lanes follow at the control rate: the frames between keep them.
    if (controlCountdown <= 1)
        evaluateCustomLanes();
}

void Voice::evaluateCustomLanes() noexcept
{
    auto& lanes = control.sources.customXy;
    if (laneScene == nullptr || !laneScene->setup.customLanesActive)
    {
        lanes.fill (0.0f);
        return;
    }

    // The voice's vector position: the scene's own, moved by the vector
    // motion (while the scene follows it) and by the voice's own routes.
    const auto routeOffset = [this] (int entry)
    {
        const float v = frame.offsets[static_cast<size_t> (entry)];
        return std::isfinite (v) ? v : 0.0f;
    };
    const bool moving = laneScene->motionEnabled;
    const float ox = (moving ? modulationContext.vectorX : 0.0f) + routeOffset (SourceOffsetEntries::vectorX);
    const float oy = (moving ? modulationContext.vectorY : 0.0f) + routeOffset (SourceOffsetEntries::vectorY);
    laneScene->evaluateTargets (ox, oy, lanes);
}

float Voice::fmLaneInput (int selector) const noexcept
{
    const auto& values = control.sources;

    if (selector >= laneFirstLfo && selector <= laneLastLfo)
    {
        const std::array<float, 4> lfoValues{ values.lfo1, values.lfo2, values.lfo3, values.lfo4 };
        return lfoValues[static_cast<size_t> (selector - laneFirstLfo)];
    }
    if (selector >= laneFirstEnvelope && selector <= laneLastEnvelope)
    {
        const std::array<float, 3> envelopeValues{ values.env2, values.env3, values.env4 };
        return envelopeValues[static_cast<size_t> (selector - laneFirstEnvelope)];
    }
    if (selector >= laneFirstMacro && selector <= laneLastMacro)
        return values.macros[static_cast<size_t> (selector - laneFirstMacro)];
    if (selector == laneVelocity)
        return values.velocity;
    return 0.0f;
}

void Voice::advanceFmLanes() noexcept
{
    const auto& switches = params.synth.sourceSwitches;
    const auto& ownBank = params.synth.voiceExtras.ownFmBank;

    const auto laneTarget = [this] (const FmOperatorBankSettings& bank)
    {
        const float depth =
            std::isfinite (bank.modulationDepth) ? std::clamp (bank.modulationDepth, -1.0f, 1.0f) : 0.0f;
        return fmLaneInput (bank.modulationSource) * depth;
    };

    fmSmoothedShared += (laneTarget (switches.sharedFmBank) - fmSmoothedShared) * fmSmoothingCoefficient;

    for (size_t s = 0; s < fmSmoothedPerSource.size(); ++s)
    {
        auto& lane = fmSmoothedPerSource[s];
        if (ownBank[s])
            lane += (laneTarget (switches.sourceFmBanks[s]) - lane) * fmSmoothingCoefficient;
        else
            lane = fmSmoothedShared;
    }
}

float Voice::stepLfo (Lfo& lfo, int index) noexcept
{
    return stepLfoFor (lfo, index, true);
}

float Voice::stepLfoFor (Lfo& lfo, int index, bool settleUnread) noexcept
{
    if (lfoInUse[static_cast<size_t> (index)] || displayStateValid)
        return lfo.nextValue();

    // Nobody reads it: keep its timing without computing the waveform (the
    // LFO still runs in full where its output stages carry state of their own).
    // Counted steps wait for the next reader, except where the state is read
    // in this frame: by the display, or as LFO 1 and 2's chaos Z.
    if (settleUnread || lfo.chaos)
        lfo.advanceDeferred();
    else
        lfo.advanceUnread();
    return 0.0f;
}

void Voice::evaluateMsegs (std::array<float, msegCount>& values) noexcept
{
    // MSEG 1..4 step every frame. A per-voice ("Poly") MSEG's shape is read
    // only for a route or the display; it keeps its time either way, so a
    // route that starts reading it finds it in phase. Of the others the value
    // is the engine's.
    const uint32_t perVoice = perVoiceMsegLanes (*this);
    const uint32_t read = msegLanesRead (*this, perVoice);

    // Routes that waited for the control update left frames counted that the
    // frame-by-frame render steps one by one: the MSEGs take them so.
    catchUpMsegsAsRoutesRead (*this);
    msegs.nextValues (values.data(), read);
    fillMsegFrameValues (*this, perVoice, read, values.data());
}

} // namespace velmor
