#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/ParameterModTargets.h"
#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/EnvelopeTiming.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"
#include "engine/voice/VoiceModulatorSeed.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace velmor
{

namespace
{

constexpr int firstEnvelopeTimingSlot = 84; ///< ENV k + 1: attack 84 + 3k, decay 85 + 3k, release 86 + 3k
constexpr int envelopeTimingSlotCount = 12; ///< ENV 1..4, three times each
constexpr float neutralDurationPosition = 0.5f;
constexpr float spectralMinimumAttackSeconds = 0.0003f;
constexpr float spectralMinimumReleaseSeconds = 0.001f;

constexpr double defaultVoiceTempoBpm = 120.0;
constexpr double minimumVoiceTempoBpm = 10.0;
constexpr double maximumVoiceTempoBpm = 1000.0;
constexpr double minimumModulatorTempoBpm = 20.0;
constexpr double maximumModulatorTempoBpm = 400.0;

constexpr float followerDefaultAttackMs = 5.0f;
constexpr float followerMaximumAttackMs = 1000.0f;
constexpr float followerDefaultReleaseMs = 300.0f;
constexpr float followerMinimumReleaseMs = 5.0f;
constexpr float followerMaximumReleaseMs = 10000.0f;
constexpr float followerMaximumGainDb = 24.0f;
constexpr float followerMinimumThresholdDb = -50.0f;
constexpr double followerAttackScale = 1000.0;  ///< ms to s for the attack's time constant
constexpr double followerReleaseScale = 5000.0; ///< the release decays five times slower per ms

constexpr double keyTrackCentre = 60.0;
constexpr double keyTrackSpan = 60.0;
constexpr double notePositionSpan = 127.0;

constexpr float maximumPerVoiceLfoHz = 100.0f;
constexpr float levelNotSet = 2.0f; ///< an LFO level above 1 means the sound sets none

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float decibelsToGain (float decibels) noexcept
{
    return std::pow (10.0f, 0.05f * decibels);
}

/** The stored settings of ENV 1, as an envelope record. */
EnvelopeParameters storedAmpEnvelope (const SynthParameterBlock& block) noexcept
{
    const auto& amp = block.noteHandling.ampEnvelope;
    EnvelopeParameters p;
    p.attackSeconds = amp.attackSeconds;
    p.decaySeconds = amp.decaySeconds;
    p.sustainLevel = amp.sustain;
    p.releaseSeconds = amp.releaseSeconds;
    p.holdSeconds = amp.holdSeconds;
    p.attackCurve = amp.attackCurve;
    p.decayCurve = amp.decayCurve;
    p.releaseCurve = amp.releaseCurve;
    p.loop = amp.tail.loop;
    p.delaySeconds = amp.tail.delaySeconds;
    p.adMode = amp.tail.adMode;
    p.loopSpeed = amp.tail.loopSpeed;
    return p;
}

/** The stored settings of ENV 2..8, as an envelope record. */
EnvelopeParameters storedEnvelope (const EnvelopeSettings& settings) noexcept
{
    EnvelopeParameters p;
    p.attackSeconds = settings.attackSeconds;
    p.decaySeconds = settings.decaySeconds;
    p.sustainLevel = settings.sustain;
    p.releaseSeconds = settings.releaseSeconds;
    p.holdSeconds = settings.holdSeconds;
    p.attackCurve = settings.attackCurve;
    p.decayCurve = settings.decayCurve;
    p.releaseCurve = settings.releaseCurve;
    p.loop = settings.tail.loop;
    p.delaySeconds = settings.tail.delaySeconds;
    p.adMode = settings.tail.adMode;
    p.loopSpeed = settings.tail.loopSpeed;
    return p;
}

/** Sources whose value is known when a note starts. */
bool isNoteStartSource (int32_t id) noexcept
{
    switch (id)
    {
        case modSourceNone:
        case modSourceVelocity:
        case modSourceModWheel:
        case modSourceAftertouch:
        case modSourceKeyTrack:
        case modSourceNoteRandom:
        case modSourceGate:
        case modSourceChannelPressure:
        case modSourcePolyPressure:
        case modSourceMpeTimbre:
        case modSourceReleaseVelocity:
        case modSourceMidiCc:
        case modSourceMpePressure:
        case modSourceNoteRandom2:
        case modSourceNoteAlternate1:
        case modSourceNoteAlternate2:
            return true;
        default:
            return id >= modSourceMacro1 && id <= modSourceMacro8;
    }
}

/** Parameter ids that shape an envelope of ENV 1..8. */
bool isEnvelopeTarget (const ParameterModTarget& target) noexcept
{
    const std::string_view id = target.parameterId();
    return id.substr (0, 3) == "env" || id.substr (0, 6) == "ampEnv" || id == "sustainPercent";
}

double modulatorTempo (double bpm) noexcept
{
    return std::clamp (bpm, minimumModulatorTempoBpm, maximumModulatorTempoBpm);
}

} // namespace

//==============================================================================
uint32_t perVoiceLfoSeed (uint32_t seed, uint64_t noteStamp, int32_t note, int32_t channel) noexcept
{
    const auto stampHigh = static_cast<uint32_t> (noteStamp >> 32);
    const auto stampLow = static_cast<uint32_t> (noteStamp);

    uint32_t h = (seed + 1u) * 0x9E3779B9u;
    h ^= (stampHigh * 0xC2B2AE35u) ^ (static_cast<uint32_t> (note) * 0x85EBCA6Bu) ^
         (static_cast<uint32_t> (channel) * 0x27D4EB2Fu) ^ stampLow;
    h ^= ((h ^ 0x165667B1u) >> 16) ^ 0x165667B1u;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

//==============================================================================
void Voice::configureEnvelopes() noexcept
{
    const auto& block = params.synth;

    // The control update's change detector keeps the timing offsets this
    // set-up reads, so that one moves the envelopes whenever its offsets
    // differ from them, also after a note start cleared the live block.
    std::copy_n (control.liveOffsets.begin() + firstEnvelopeTimingSlot,
                 control.envelopeTimingOffsets.size(),
                 control.envelopeTimingOffsets.begin());

    configureEnvelope (envelopes[0], 0, storedAmpEnvelope (block));
    for (int k = 1; k < 4; ++k)
        configureEnvelope (
            envelopes[static_cast<size_t> (k)], k, storedEnvelope (block.envelopeBlock.envelope (k + 1)));

    configureFollowers();

    // ENV 5..8 take their records as stored: no time modulation, contour, sync or scale.
    for (int n = 5; n <= envelopeCount; ++n)
    {
        auto record = storedEnvelope (block.envelopeBlock.envelope (n));
        record.curveLaw = block.pitchReference.envelopeCurveLaw;
        envelopes[static_cast<size_t> (n - 1)].setParameters (record);
    }
}

void Voice::configureEnvelope (Envelope& envelope, int k, const EnvelopeParameters& stored) noexcept
{
    const auto& block = params.synth;
    const auto& contours = block.contours;
    const auto index = static_cast<size_t> (k);
    auto record = stored;

    // 1. Time modulation in octaves from the live offset block.
    float* times[3] = { &record.attackSeconds, &record.decaySeconds, &record.releaseSeconds };
    for (size_t stage = 0; stage < 3; ++stage)
    {
        const float octaves = control.liveOffsets[static_cast<size_t> (firstEnvelopeTimingSlot + 3 * k) + stage];
        if (octaves != 0.0f)
            *times[stage] = modulatedEnvelopeTime (*times[stage], octaves);
    }

    // 2. Sustain offset.
    const float sustainOffset = contours.sustainContours[index];
    if (sustainOffset != 0.0f)
        record.sustainLevel = contouredSustain (record.sustainLevel, sustainOffset);

    // 3. Contour offsets on the envelope's time law.
    for (size_t stage = 0; stage < 3; ++stage)
    {
        const float contour = contours.envelopeContours[3 * index + stage];
        if (contour != 0.0f)
            *times[stage] = contouredEnvelopeTime (*times[stage], contour, contours.vectorTime[index]);
    }

    // 4. Tempo sync: each time becomes the nearest of the synced lengths at the voice tempo.
    if (contours.envelopeSync[index])
    {
        record.attackSeconds = envelopeSyncSeconds (record.attackSeconds, tempoBpm);
        record.holdSeconds = envelopeSyncSeconds (record.holdSeconds, tempoBpm);
        record.decaySeconds = envelopeSyncSeconds (record.decaySeconds, tempoBpm);
        record.releaseSeconds = envelopeSyncSeconds (record.releaseSeconds, tempoBpm);
        record.longTimes = true;
    }

    // 5. Global time scale.
    const float durationPosition = contours.envelopeDurationPosition;
    if (durationPosition != neutralDurationPosition)
    {
        const float scale = envelopeDurationScale (durationPosition);
        record.attackSeconds *= scale;
        record.holdSeconds *= scale;
        record.decaySeconds *= scale;
        record.releaseSeconds *= scale;
        record.longTimes = true;
    }

    // 6. The voice-wide curve law (curves and loop are already the stored ones).
    record.curveLaw = block.pitchReference.envelopeCurveLaw;

    // 7. Spectral frames need a minimal attack and release on the amplitude envelope.
    if (k == 0 && anySpectralFrames)
    {
        record.attackSeconds = std::max (record.attackSeconds, spectralMinimumAttackSeconds);
        record.releaseSeconds = std::max (record.releaseSeconds, spectralMinimumReleaseSeconds);
    }

    // 8.
    envelope.setParameters (record);
}

void Voice::applyParametersForNoteStart (const EngineParameterSnapshot& snapshot) noexcept
{
    applyParameters (snapshot);

    // The note start clears the live offsets before it sets the envelopes up
    // again. An application that read none of their timing offsets built the
    // very records that set-up builds (the block, the tempo and the spectral
    // sources stay until the note starts), and setting the same records twice
    // leaves an envelope as setting them once: Envelope::setParameters first
    // steps the counted samples, which the first set-up already stepped, then
    // finds every input as it left them, so it retimes nothing, and a
    // sustaining AD envelope already moved on to its decay.
    bool timingOffsetsClear = true;
    for (int k = 0; k < envelopeTimingSlotCount; ++k)
        timingOffsetsClear =
            timingOffsetsClear && control.liveOffsets[static_cast<size_t> (firstEnvelopeTimingSlot + k)] == 0.0f;
    envelopesSetForNoteStart = timingOffsetsClear;
}

void Voice::configureFollowers() noexcept
{
    const auto& settings = params.synth.contours.followers;

    control.anyFollowerEnabled =
        std::any_of (settings.begin(), settings.end(), [] (const auto& follower) { return follower.enabled; });

    for (size_t k = 0; k < settings.size(); ++k)
    {
        const auto& input = settings[k];
        if (!input.enabled)
            continue;

        auto& follower = envelopeFollowers[k];
        auto& memo = control.followerMemos[k];
        const double rate = follower.rate;

        const float attackMs =
            std::clamp (finiteOr (input.attackMs, followerDefaultAttackMs), 0.0f, followerMaximumAttackMs);
        if (attackMs != memo.attackMs)
        {
            follower.attackCoefficient =
                attackMs == 0.0f ? 0.0f : static_cast<float> (std::exp (-followerAttackScale / (attackMs * rate)));
            memo.attackMs = attackMs;
        }

        const float releaseMs = std::clamp (
            finiteOr (input.releaseMs, followerDefaultReleaseMs), followerMinimumReleaseMs, followerMaximumReleaseMs);
        if (releaseMs != memo.releaseMs)
        {
            follower.releaseCoefficient = static_cast<float> (std::exp (-followerReleaseScale / (releaseMs * rate)));
            memo.releaseMs = releaseMs;
        }

        const float gainDb = std::clamp (finiteOr (input.gainDb, 0.0f), 0.0f, followerMaximumGainDb);
        if (gainDb != memo.gainDb)
        {
            follower.outputGain = decibelsToGain (gainDb);
            memo.gainDb = gainDb;
        }

        const float thresholdDb =
            std::clamp (finiteOr (input.thresholdDb, followerMinimumThresholdDb), followerMinimumThresholdDb, 0.0f);
        if (thresholdDb != memo.thresholdDb)
        {
            follower.floor = decibelsToGain (thresholdDb);
            memo.thresholdDb = thresholdDb;
        }
    }
}

//==============================================================================
void Voice::applyNoteStartEnvelopeModulation() noexcept
{
    const auto& block = params.synth;

    // 1. The voice's routes as parameter application prepares them, limited
    //    to sources and vias whose values exist at note start.
    RouteList routeCopy = block.routes;
    for (auto& route : filterRoutes (routeCopy))
        if (!isNoteStartSource (route.source) || !isNoteStartSource (route.via))
            route.enabled = false;

    // 2. A copy of the voice's set (with its transfer shapes) compiles them.
    auto& noteRoutes = control.noteStartRoutes;
    noteRoutes = routes;
    noteRoutes.compile (routeCopy);
    noteRoutes.clearEvaluation();

    // 3. The note-start source values.
    ModSources sources;
    const auto& pitch = block.pitchReference;
    const double current = glidePitch[0];
    sources.velocity = shapedVelocity (velocity, pitch.velocityFloor, pitch.velocityCurve);
    sources.keyTrack = static_cast<float> (std::clamp ((current - keyTrackCentre) / keyTrackSpan, -1.0, 1.0));
    sources.keyPosition =
        static_cast<float> (std::clamp ((current + pitch.vectorPitchOffset) / notePositionSpan, 0.0, 1.0));
    const auto& randoms = noteState.randomValues;
    sources.noteRandom =
        block.randomStreams.vectorNoteRandom ? randoms[1] : std::clamp (2.0f * randoms[0], -1.0f, 1.0f);
    sources.noteRandom2 = randoms[2];
    sources.noteAlternate1 = (noteStamp & 1u) != 0 ? 1.0f : 0.0f;
    sources.noteAlternate2 = 1.0f - sources.noteAlternate1;
    sources.modWheel = expressionInputs[0];
    sources.channelPressure = expressionInputs[1];
    sources.polyPressure = expressionInputs[2];
    sources.mpeTimbre = expressionInputs[3];
    sources.midiCc = expressionInputs[4];
    sources.aftertouch = std::max (expressionInputs[1], expressionInputs[2]);
    sources.mpePressure = noteState.memberPressure;
    sources.releaseVelocity = releaseVelocity;
    sources.gate = 1.0f;
    sources.macros = noteState.macros;

    // 4. and 5. Evaluate and keep the envelope destinations.
    VoiceModOffsets unusedOffsets{};
    noteRoutes.evaluateVoice (sources, unusedOffsets);
    ParameterModOffsets output;
    noteRoutes.evaluateParameterRoutes (sources, 1, output);

    const auto& table = parameterModTargets();
    int kept = 0;
    for (int i = 0; i < output.count; ++i)
    {
        const auto entry = output.entries[static_cast<size_t> (i)];
        if (entry.row >= 0 && entry.row < parameterModTargetCount &&
            isEnvelopeTarget (table[static_cast<size_t> (entry.row)]))
            output.entries[static_cast<size_t> (kept++)] = entry;
    }
    output.count = kept;
    if (kept == 0)
        return;

    // 6. Set the envelopes up from the modulated block, then restore the block.
    applyModulationToLayerParameters (control.overrides, params.synth, output);
    configureEnvelopes();
    applyPendingSlotCopies (control.overrides);
}

//==============================================================================
void Voice::configureModulators() noexcept
{
    const auto& block = params.synth.lfoBlock;
    const bool idle = envelopes[0].isIdle();

    // 1. and 2. LFO 1..4 always, LFO 5..8 while switched on (they reach 100 Hz).
    for (size_t k = 0; k < lfos.size(); ++k)
    {
        auto& lfo = lfos[k];
        const auto& settings = block.lfos[k];

        if (k < 4)
        {
            configureLfo (lfo, settings);
            continue;
        }

        if (!block.lfo5to8Enabled[k - 4])
            continue;

        configureLfo (lfo, settings);
        if (!std::isnan (settings.rateHz))
        {
            const float hz = std::clamp (settings.rateHz, 0.0f, maximumPerVoiceLfoHz);
            if (hz != lfo.rateHz)
            {
                lfo.rateHz = hz;
                lfo.updateIncrement();
            }
        }
    }

    // 3. and 4. Rate positions and level overrides of all eight, switched off or not.
    for (size_t k = 0; k < lfos.size(); ++k)
    {
        auto& lfo = lfos[k];

        if (block.ratePosition[k] >= 0.0f)
            lfo.setRate (std::clamp (block.ratePosition[k], 0.0f, 1.0f), block.rateLaw[k], block.syncGrid[k]);

        const float level = std::isnan (block.lfoLevels[k]) ? levelNotSet : block.lfoLevels[k];
        if (level <= 1.0f)
            lfo.setAmountBipolar (std::clamp (level, -1.0f, 1.0f), idle);
    }

    // 5. The MSEG blocks.
    catchUpMsegsAsRoutesRead (*this);
    for (int k = 0; k < msegCount; ++k)
        msegs.applySettings (k, params.synth.msegs[static_cast<size_t> (k)]);
}

void Voice::configureLfo (Lfo& lfo, const LfoSettings& settings) noexcept
{
    const auto blockSeed = static_cast<uint32_t> (std::max (settings.shiftSeed, 0));
    const bool perNoteSeed = blockSeed != 0 && settings.scope != 0;
    const uint32_t seed = perNoteSeed ? perVoiceLfoSeed (blockSeed, noteStamp, note, channel) : blockSeed;

    // An idle voice starts its next note with the new amount instead of slewing to it.
    lfo.configure (settings, seed, envelopes[0].isIdle());
}

//==============================================================================
void Voice::setTempo (double bpm) noexcept
{
    const double voiceTempo =
        std::isfinite (bpm) ? std::clamp (bpm, minimumVoiceTempoBpm, maximumVoiceTempoBpm) : defaultVoiceTempoBpm;

    if (voiceTempo != tempoBpm)
    {
        tempoBpm = voiceTempo;
        envelopesSetForNoteStart = false; // synced envelope times follow the tempo
        applySourceTempo();
        const auto& sync = params.synth.contours.envelopeSync;
        if (std::any_of (sync.begin(), sync.end(), [] (bool on) { return on; }))
            configureEnvelopes();
    }

    if (!std::isfinite (bpm))
        return;

    const double lfoTempo = modulatorTempo (bpm);
    for (auto& lfo : lfos)
        if (lfoTempo != lfo.tempoBpm)
            lfo.setTempo (lfoTempo);

    // The engine hands every voice its tempo each block: the MSEGs, which
    // share one tempo, are compared once.
    if (lfoTempo == msegTempoBpm)
        return;
    catchUpMsegsAsRoutesRead (*this);
    msegTempoBpm = lfoTempo;
    msegs.setTempo (lfoTempo);
}

void Voice::restartTransportModulators() noexcept
{
    for (auto& lfo : lfos)
        if (lfo.retriggerMode == Lfo::transportRetrigger)
            lfo.restart();

    catchUpMsegsAsRoutesRead (*this);
    for (int k = 0; k < msegCount; ++k)
        if (msegs[k].settings.retriggerMode == static_cast<int32_t> (MsegRetrigger::transport))
            msegs.resetPosition (k);
}

} // namespace velmor
