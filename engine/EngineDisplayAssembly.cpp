#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace velmor
{

// The assembly of the published display record at block end: the displayed
// voice's fill (or, without one, the engine's own sources, offsets, scene
// and tunings), then the words every record carries from the engine. Runs on
// the audio thread once per publishing block; it reads the engine and its
// voices and writes only the work record, the peak hold and the publisher.

namespace
{

constexpr float peakHoldSeconds = 0.12f;
constexpr int maxVelocityByte = 127;
constexpr int perVoiceLfoFlagCount = 4; ///< LFO 1..4 always count; LFO 5..8 only while switched on
constexpr int firstAlwaysOffsetEntry =
    100; ///< entries 100..131 (FX inputs and outputs) are the engine's in every record
constexpr int lastAlwaysOffsetEntry = 131;
constexpr int firstLateOffsetEntry = 148; ///< entries 148..611 (LFO offsets onwards) likewise
constexpr int noteCount = 128;

// Offset-block entries of the engine LFOs' named destinations.
constexpr int lfoRateEntry = 60;
constexpr int lfoPhaseEntry = 64;
constexpr int lfoAmountEntry = 68;

// The named destinations that move the pad when no voice is shown.
constexpr int vectorXDestination = 27;
constexpr int vectorYDestination = 28;
constexpr int vectorMorphDestination = 29;

/** The global source record as the display lays it out: entry e of the
    record's 60 is the e-th 32-bit word of the source values (custom lanes,
    ids 1..20, the note alternates, ids 21..43, three spare words, the two
    Lorenz outputs); entry 59 stays 0. */
constexpr int sourceRecordEntries = 59;
static_assert (offsetof (ModSources, lfo2LorenzZ) == (sourceRecordEntries - 1) * sizeof (float));
static_assert (offsetof (ModSources, noteRandom2) == 28 * sizeof (float));
static_assert (offsetof (ModSources, mseg4) == 53 * sizeof (float));

float clamp01 (float value) noexcept
{
    return std::clamp (value, 0.0f, 1.0f);
}

/** The scene selector: the scene bank 0..2, or 3 for the custom scene. */
int currentLayer (const SynthParameterBlock& synth) noexcept
{
    return std::clamp (synth.scene.sceneMode, 0, 3);
}

} // namespace

const Voice* SynthEngine::findDisplayedVoice() const noexcept
{
    const Voice* newest = nullptr;
    for (int i = 0; i < maxVoices; ++i)
        if (const auto& voice = voicePool[i];
            voice.isActive() && (newest == nullptr || voice.noteStamp > newest->noteStamp))
            newest = &voice;
    return newest;
}

std::array<uint8_t, SynthEngine::midiNotes> SynthEngine::heldKeyVelocities() const noexcept
{
    std::array<uint8_t, midiNotes> bytes{};
    if (std::none_of (bankHasSpectra.begin(), bankHasSpectra.end(), [] (uint8_t has) { return has != 0; }))
        return bytes;

    // The highest velocity of the sounding voices whose key is down, per note.
    for (int i = 0; i < maxVoices; ++i)
    {
        const auto& voice = voicePool[i];
        if (!voice.isActive() || !voice.keyHeld || voice.note < 0 || voice.note >= noteCount)
            continue;

        const float scaled = std::trunc (voice.velocity * static_cast<float> (maxVelocityByte) + 0.5f);
        const int value = std::isfinite (scaled)
                              ? static_cast<int> (std::clamp (scaled, 1.0f, static_cast<float> (maxVelocityByte)))
                              : 1;
        auto& byte = bytes[static_cast<size_t> (voice.note)];
        byte = std::max (byte, static_cast<uint8_t> (value));
    }
    return bytes;
}

void SynthEngine::writeEngineStateWords (EngineDisplaySnapshot& record) const noexcept
{
    const auto& synth = currentSnapshot.synth;
    const bool withRoutes = routes.holdsAnyRoute();

    static_assert (sizeof (ModSources) >= sourceRecordEntries * sizeof (uint32_t));
    std::memcpy (record.words.data() + EngineDisplaySnapshot::sourceRecordWord,
                 &globalSources,
                 sourceRecordEntries * sizeof (uint32_t));

    // Without a route the offsets block is all zeros for the whole block.
    for (int e = 0; e < ModOffsetBlock::slotCount; ++e)
        record.setFloat (EngineDisplaySnapshot::offsetsWord + e,
                         withRoutes ? globalOffsets.values[static_cast<size_t> (e)] : 0.0f);

    for (int s = 0; s < 4; ++s)
    {
        const auto source = static_cast<size_t> (s);
        record.setFloat (EngineDisplaySnapshot::wavetablePositionWord + s, synth.sourceCore.wavetablePosition[source]);
        record.setFloat (EngineDisplaySnapshot::coarseTuningWord + s,
                         static_cast<float> (synth.sourceCore.coarseSemitones[source]));
        record.setFloat (EngineDisplaySnapshot::fineTuningWord + s, synth.sourceCore.fineCents[source]);
    }

    writeSceneLayerWords (record, synth, vectorMotionX, vectorMotionY);
    for (int code = 0; code < sceneTarget::count; ++code)
        record.setFloat (EngineDisplaySnapshot::sceneTargetWord + code, currentSnapshot.sceneTargetValue (code));
    record.setInt (EngineDisplaySnapshot::sculptModeWord, synth.scene.vectorSculptMode);
}

void SynthEngine::writeEnginePadOffsets (EngineDisplaySnapshot& record) const noexcept
{
    // The pad of scene 0 moved by the routes to "Vector Morph", "Vector X" and
    // "Vector Y" (all zero without a route).
    const bool withRoutes = routes.holdsAnyRoute();
    const auto offset = [&] (size_t slot) { return withRoutes ? globalOffsets.values[slot] : 0.0f; };
    const auto move = [&record] (int word, float by) { record.setFloat (word, clamp01 (record.getFloat (word) + by)); };

    move (EngineDisplaySnapshot::layerDepthWord, offset (namedOffsetSlot<vectorMorphDestination>));
    move (EngineDisplaySnapshot::layerPositionWord, offset (namedOffsetSlot<vectorXDestination>));
    move (EngineDisplaySnapshot::layerPositionWord + 1, offset (namedOffsetSlot<vectorYDestination>));
    record.setFloat (EngineDisplaySnapshot::sceneDepthWord, record.getFloat (EngineDisplaySnapshot::layerDepthWord));
}

void SynthEngine::writeEngineModulatorWords (EngineDisplaySnapshot& record) const noexcept
{
    const bool withRoutes = routes.holdsAnyRoute();
    const auto offset = [&] (int entry)
    { return withRoutes ? globalOffsets.values[static_cast<size_t> (entry)] : 0.0f; };
    const auto offsetWord = [] (int entry) { return EngineDisplaySnapshot::offsetsWord + entry; };

    for (int k = 0; k < lfoCount; ++k)
    {
        if (!lfoIsGlobal (k) || (k >= perVoiceLfoFlagCount && !lfo5to8Enabled (k)))
            continue;

        const auto& lfo = lfos[static_cast<size_t> (k)];
        const int ratePosition = ModOffsetBlock::firstLfoRatePositionSlot + k;
        record.setFloat (offsetWord (ratePosition), offset (ratePosition));
        if (k < perVoiceLfoFlagCount)
        {
            record.setFloat (offsetWord (lfoRateEntry + k), offset (lfoRateEntry + k));
            record.setFloat (offsetWord (lfoPhaseEntry + k), offset (lfoPhaseEntry + k));
            record.setFloat (offsetWord (lfoAmountEntry + k), offset (lfoAmountEntry + k));
        }

        const float lower = lfo.bipolarAmount ? -1.0f : 0.0f;
        const double phase = lfo.phase + lfo.phaseModulation;
        record.setFloat (EngineDisplaySnapshot::lfoRateWord + k,
                         static_cast<float> (lfo.phaseIncrement * lfo.sampleRate));
        record.setFloat (EngineDisplaySnapshot::lfoDepthWord + k,
                         std::clamp (lfo.amount + lfo.amountModulation, lower, 1.0f));
        record.setFloat (EngineDisplaySnapshot::lfoPhaseWord + k, static_cast<float> (phase - std::floor (phase)));
    }

    for (int k = 0; k < msegCount; ++k)
        if (msegIsGlobal (k))
            record.setFloat (EngineDisplaySnapshot::msegPositionWord + k, static_cast<float> (msegs.position (k)));

    const auto& rack = currentSnapshot.fxRack;
    record.setFloat (EngineDisplaySnapshot::legacyFxWord, rack.legacy.distortionDriveDb);
    record.setFloat (EngineDisplaySnapshot::legacyFxWord + 1, rack.legacy.chorusMix);
    record.setFloat (EngineDisplaySnapshot::legacyFxWord + 2, rack.legacy.delayMix);
    record.setFloat (EngineDisplaySnapshot::legacyFxWord + 3, rack.legacy.reverbMix);
    // Of the two level values the scenes move per slot (its mix, shown with the
    // scene targets, and its distortion drive), the second.
    for (size_t k = 0; k < rack.slots.size(); ++k)
        record.setFloat (EngineDisplaySnapshot::slotLevelWord + static_cast<int> (k),
                         rack.slots[k].legacy.distortionDriveDb);

    // The last parameter-route tick, copied whole.
    for (int i = 0; i < ParameterModOffsets::maxEntries; ++i)
    {
        const auto& entry = routeOffsets.entries[static_cast<size_t> (i)];
        record.setInt (EngineDisplaySnapshot::routeOffsetsWord + 2 * i, entry.row);
        record.setFloat (EngineDisplaySnapshot::routeOffsetsWord + 2 * i + 1, entry.offset);
    }
    record.setInt (EngineDisplaySnapshot::routeOffsetsWord + 2 * ParameterModOffsets::maxEntries, routeOffsets.count);

    for (int e = firstAlwaysOffsetEntry; e <= lastAlwaysOffsetEntry; ++e)
        record.setFloat (offsetWord (e), offset (e));
    for (int e = firstLateOffsetEntry; e < ModOffsetBlock::slotCount; ++e)
        record.setFloat (offsetWord (e), offset (e));
}

void SynthEngine::publishDisplaySnapshot (int numSamples, float blockPeak) noexcept
{
    peakHold =
        std::max (peakHold * static_cast<float> (std::exp (-numSamples / (sampleRate * peakHoldSeconds))), blockPeak);

    auto& record = displayWork;
    const auto& synth = currentSnapshot.synth;
    const auto heldKeys = heldKeyVelocities();
    const auto* displayed = findDisplayedVoice();

    // The displayed voice's fill is the starting record; without one the
    // engine shows its own sources, offsets, scene and tunings.
    record = EngineDisplaySnapshot{};
    if (displayed != nullptr)
        displayed->fillDisplaySnapshot (record);
    else
        writeEngineStateWords (record);
    record.setInt (EngineDisplaySnapshot::voiceCountWord, countActiveVoices());
    record.setHeldKeys (heldKeys);

    // With the scenes acting on the FX slot mixes alone, the layer words follow the engine's pad.
    if (sceneState.setup.targetsOnlyHighIndices())
        writeSceneLayerWords (record, synth, vectorMotionX, vectorMotionY);

    // Scene 0 without a voice shows the pad as the routes move it, unless the
    // processor holds the layers where it set them.
    if (displayed == nullptr && synth.scene.sceneMode == 0 && !synth.scene.layerHold)
        writeEnginePadOffsets (record);

    const int layer = currentLayer (synth);
    record.setFloat (EngineDisplaySnapshot::sceneXWord,
                     record.getFloat (EngineDisplaySnapshot::layerPositionWord + 2 * layer));
    record.setFloat (EngineDisplaySnapshot::sceneXWord + 1,
                     record.getFloat (EngineDisplaySnapshot::layerPositionWord + 2 * layer + 1));
    for (int code = sceneTarget::firstFxSlotMix; code <= sceneTarget::lastFxSlotMix; ++code)
        record.setFloat (EngineDisplaySnapshot::sceneTargetWord + code, currentSnapshot.sceneTargetValue (code));

    writeEngineModulatorWords (record);
    record.setFloat (EngineDisplaySnapshot::peakHoldWord, peakHold);
    scope.copyOldestFirst ([&record] (int i, float value)
                           { record.setFloat (EngineDisplaySnapshot::scopeFirstWord + i, value); });

    displayPublisher.publish (record);
}

} // namespace velmor
