#include "engine/voice/Voice.h"

#include "engine/modulation/ModOffsetBlock.h"
#include "engine/modulation/SceneState.h"
#include "engine/sources/SampleSourceData.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

// Word layout of the voice's part of the display record.
constexpr int offsetsWord = 88;          ///< 100 destination offsets
constexpr int lfoRateWord = 700;         ///< LFO 1..8 rate in Hz
constexpr int lfoDepthWord = 708;        ///< LFO 1..8 effective depth
constexpr int lfoPhaseWord = 716;        ///< LFO 1..8 effective phase
constexpr int envelopeAmountWord = 1018; ///< ENV 1..4 effective amount, then ENV 5..8 base amounts
constexpr int sourcePositionWord = 1026; ///< p of sources A..D
constexpr int coarseWord = 1141;         ///< OSC 1..4 coarse tuning
constexpr int fineWord = 1145;           ///< OSC 1..4 fine tuning
constexpr int sculptModeWord = 1169;     ///< int
constexpr int sourceGainWord = 1170;     ///< G of sources A..D
constexpr int sourcePanWord = 1174;
constexpr int warpAmountWord = 1178;
constexpr int fmAmountWord = 1182;
constexpr int ringAmountWord = 1183;
constexpr int vectorXWord = 1190;
constexpr int vectorYWord = 1191;
constexpr int layerDepthWord = 1192; ///< the current layer's depth, then layer 0's
constexpr int layer0XWord = 1197;
constexpr int layer0YWord = 1198;

constexpr int velocityWord = 2;
constexpr int envelopeWord = 4; ///< ENV 1..8: level, progress, stage (int)
constexpr int wordsPerEnvelope = 3;
constexpr int unitPhaseWord = 1030;      ///< phase of the first unit of sources A..D
constexpr int firstFollowedEnvelope = 4; ///< ENV 5..8 can follow the audio

constexpr int sceneTargetWord = EngineDisplaySnapshot::sceneTargetWord;
constexpr int excitationPitchWord = EngineDisplaySnapshot::excitationPitchWord;
constexpr int unisonLayoutWord = EngineDisplaySnapshot::unisonLayoutWord;
constexpr int zoneWord = EngineDisplaySnapshot::zoneWord; ///< per source: zone index (int), position

/** "All OSC Pitch": the pitch offset of the excitation stages, in semitones. */
constexpr size_t globalPitchOffsetSlot = namedOffsetSlot<31>;

constexpr int perVoiceLfoCount = 4; ///< LFO 1..4 always show; LFO 5..8 only while enabled
constexpr int envelopeAmountCount = 4;
constexpr float notSetLimit = 1.0f;

/** The sources' pan destinations "OSC1 Pan", "OSC2 Pan", "OSC3 Pan", "OSC4 Pan". */
constexpr int panDestinations[Voice::sourceCount]{ 7, 8, 21, 22 };

/** Offset entries that the control-rate update keeps live, with the octave
    contour and master tuning added: 4..13, 18, 19, 30 and 35..99. The others
    come from the frame's own destination-offset record. */
constexpr bool isLiveOffsetEntry (int k) noexcept
{
    return (k >= 4 && k <= 13) || k == 18 || k == 19 || k == 30 || k >= 35;
}

/** 0 while idle, 1 in sustain, else the share of the current stage that has passed. */
float envelopeProgress (const Envelope& envelope) noexcept
{
    if (envelope.stage == Envelope::idle)
        return 0.0f;
    if (envelope.stage == Envelope::sustain)
        return 1.0f;

    const float length = static_cast<float> (std::max (envelope.stageLength, 1));
    return std::clamp (static_cast<float> (envelope.stagePosition) / length, 0.0f, 1.0f);
}

float fractionalPart (double x) noexcept
{
    return static_cast<float> (x - std::floor (x));
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** A unit's first zone voice that still sounds: a valid zone, its play head
    before the zone's end, a non-zero gain and not released past its own
    release time. Null when none does. */
const ZoneVoice* soundingZoneVoice (const ZoneInstrumentState& state, const SamplePlaybackData& data) noexcept
{
    const int zoneCount = static_cast<int> (data.zones.size());
    for (int i = 0; i < std::min (state.voiceCount, ZoneInstrumentState::maximumVoices); ++i)
    {
        const auto& voice = state.voices[static_cast<size_t> (i)];
        if (voice.zone < 0 || voice.zone >= zoneCount)
            continue;

        const auto& zone = data.zones[static_cast<size_t> (voice.zone)];
        const double releaseTime = zone.ignoreKeyRelease ? -1.0 : state.releaseClock;
        const bool releasedPast = !state.envelopeOverride.active && releaseTime >= 0.0 &&
                                  voice.releaseSeconds >= 0.0f && releaseTime >= voice.releaseSeconds;
        if (voice.position < zone.end && voice.gain != 0.0f && !releasedPast)
            return &voice;
    }
    return nullptr;
}

} // namespace

void Voice::writeDisplayOffsets() noexcept
{
    for (int k = 0; k < ModOffsetBlock::synthSlotCount; ++k)
    {
        const auto entry = static_cast<size_t> (k);
        displayState.setFloat (offsetsWord + k,
                               isLiveOffsetEntry (k) ? control.liveOffsets[entry] : frame.offsets[entry]);
    }
}

void Voice::writeDisplayModulators() noexcept
{
    const auto& synth = params.synth;

    for (int k = 0; k < lfoCount; ++k)
    {
        const auto& lfo = lfos[static_cast<size_t> (k)];
        const bool shown =
            k < perVoiceLfoCount || synth.lfoBlock.lfo5to8Enabled[static_cast<size_t> (k - perVoiceLfoCount)];
        const float lower = lfo.bipolarAmount ? -1.0f : 0.0f;

        displayState.setFloat (lfoRateWord + k,
                               shown ? static_cast<float> (lfo.phaseIncrement * lfo.sampleRate) : 0.0f);
        displayState.setFloat (lfoDepthWord + k,
                               shown ? std::clamp (lfo.amount + lfo.amountModulation, lower, 1.0f) : 0.0f);
        displayState.setFloat (lfoPhaseWord + k, shown ? fractionalPart (lfo.phase + lfo.phaseModulation) : 0.0f);
    }

    catchUpMsegs();
    for (int k = 0; k < msegCount; ++k)
        displayState.setFloat (EngineDisplaySnapshot::msegPositionWord + k, static_cast<float> (msegs.position (k)));

    // ENV 1..4 show their smoothed amount: bipolar while their level is set, else 0..1.
    for (int k = 0; k < envelopeAmountCount; ++k)
    {
        const auto index = static_cast<size_t> (k);
        const float lower = synth.lfoBlock.envelopeLevels[index] > notSetLimit ? 0.0f : -1.0f;
        displayState.setFloat (envelopeAmountWord + k, std::clamp (ramps.envelopeAmounts[index].current, lower, 1.0f));
    }
    for (int k = 0; k < envelopeAmountCount; ++k)
        displayState.setFloat (envelopeAmountWord + envelopeAmountCount + k,
                               synth.envelopeBlock.envelope (k + 1 + envelopeAmountCount).tail.amount);
}

void Voice::writeDisplaySources() noexcept
{
    const auto& core = params.synth.sourceCore;

    for (int s = 0; s < sourceCount; ++s)
    {
        const auto index = static_cast<size_t> (s);
        const auto& values = frame.sources[index];
        const auto panEntry = static_cast<size_t> (modDestinationSlot (panDestinations[s]).slot);
        const float panOffset =
            isLiveOffsetEntry (static_cast<int> (panEntry)) ? control.liveOffsets[panEntry] : frame.offsets[panEntry];

        displayState.setFloat (sourcePositionWord + s, values.position);
        displayState.setFloat (coarseWord + s, static_cast<float> (core.coarseSemitones[index]));
        displayState.setFloat (fineWord + s, core.fineCents[index]);
        displayState.setFloat (sourceGainWord + s, values.gain);
        displayState.setFloat (sourcePanWord + s,
                               std::clamp (ramps.sourcePans[index].current + panOffset, -1.0f, 1.0f));
        displayState.setFloat (warpAmountWord + s, ramps.warpAmounts[index].current);
    }

    displayState.setInt (sculptModeWord, params.synth.scene.vectorSculptMode);
    displayState.setFloat (fmAmountWord, frame.fmAmount);
    displayState.setFloat (ringAmountWord, frame.ringAmount);
    displayState.setFloat (excitationPitchWord, finiteOrZero (frame.offsets[globalPitchOffsetSlot]));

    displayState.setFloat (unisonLayoutWord, static_cast<float> (unisonLayout.totalCount));
    for (int s = 0; s < sourceCount; ++s)
        displayState.setFloat (unisonLayoutWord + 1 + s,
                               static_cast<float> (unisonLayout.sourceCounts[static_cast<size_t> (s)]));
}

void Voice::writeDisplayVector() noexcept
{
    displayState.setFloat (vectorXWord, frame.vectorX);
    displayState.setFloat (vectorYWord, frame.vectorY);

    // The voice's vector values stand for scene layer 0 only while the scene mode is 0.
    if (params.synth.scene.sceneMode != 0)
        return;

    displayState.setFloat (layerDepthWord, frame.vectorAmount);
    displayState.setFloat (layerDepthWord + 1, frame.vectorAmount);
    displayState.setFloat (layer0XWord, frame.vectorX);
    displayState.setFloat (layer0YWord, frame.vectorY);
}

void Voice::writeDisplayScene() noexcept
{
    // The FX slot mixes (targets 43..58) belong to the engine's rack
    // configuration; the engine writes them into every record it publishes.
    for (int code = 0; code < sceneTarget::firstFxSlotMix; ++code)
        displayState.setFloat (sceneTargetWord + code, sceneTargetValueOf (params.synth, code));

    // The scene layers of the voice's block, moved by the engine's motion.
    writeSceneLayerWords (displayState, params.synth, modulationContext.vectorX, modulationContext.vectorY);
}

void Voice::fillDisplayRecord() noexcept
{
    writeDisplayOffsets();
    writeDisplayModulators();
    writeDisplaySources();
    writeDisplayVector();
    writeDisplayScene();
    displayStateValid = true;
}

void Voice::writeDisplayZones (EngineDisplaySnapshot& record) const noexcept
{
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto source = static_cast<size_t> (s);
        const auto* bank = banks[source];
        const auto* data = bank != nullptr ? bank->sampleData.get() : nullptr;
        if (data == nullptr || !data->isZoneInstrument() || data->zones.empty() ||
            !params.synth.sourceSwitches.sourceEnabled[source])
            continue;

        int zone = -1;
        float position = 0.0f;
        const auto& units = sourceUnits (s);
        for (int u = 0; u < sourceUnitCount (s); ++u)
        {
            const auto& unit = units[static_cast<size_t> (u)];
            const auto* player = unit.heldSamplePlayer();
            if (unit.engineId() != 0 || unit.sampleData() != data || player == nullptr)
                continue;

            if (const auto* sounding = soundingZoneVoice (player->zone, *data))
            {
                const auto& bounds = data->zones[static_cast<size_t> (sounding->zone)];
                const double span = static_cast<double> (bounds.end) - static_cast<double> (bounds.first);
                const double share = span > 0.0 ? (sounding->position - bounds.first) / span : 0.0;
                zone = sounding->zone;
                position = static_cast<float> (std::clamp (std::isfinite (share) ? share : 0.0, 0.0, 1.0));
                break;
            }
        }
        record.setInt (zoneWord + 2 * s, zone);
        record.setFloat (zoneWord + 2 * s + 1, position);
    }
}

EngineDisplaySnapshot& Voice::fillDisplaySnapshot (EngineDisplaySnapshot& destination) const noexcept
{
    EngineDisplaySnapshot record = displayState;

    record.setInt (EngineDisplaySnapshot::noteWord, note);
    record.setFloat (velocityWord, velocity);

    for (int k = 0; k < envelopeCount; ++k)
    {
        const auto index = static_cast<size_t> (k);
        const auto& envelope = envelopes[index];
        float level = envelope.level;

        // ENV 5..8 show their follower's value while they follow the audio.
        if (k >= firstFollowedEnvelope && params.synth.contours.followers[index - firstFollowedEnvelope].enabled)
            level = envelopeFollowers[index - firstFollowedEnvelope].running;

        const int first = envelopeWord + wordsPerEnvelope * k;
        record.setFloat (first, level);
        record.setFloat (first + 1, envelopeProgress (envelope));
        record.setInt (first + 2, envelope.stage);
    }

    for (int s = 0; s < sourceCount; ++s)
        record.setFloat (unitPhaseWord + s, static_cast<float> (sourceUnits (s)[0].phase));
    writeDisplayZones (record);

    destination = record;
    return destination;
}

} // namespace velmor
