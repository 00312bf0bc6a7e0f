/*
 * Forces a voice's parameter copy into fixed ranges, in place, so that the render can read it
 * without range checks of its own. clampToVoiceLimits is the way in: it clamps the routing, scene
 * and extras values itself and hands the sources, sub octave, filters and amplifier envelope to
 * the helpers above it. Clamping a value twice changes nothing, but limitSources also adds a
 * transpose to the coarse tuning, which makes the whole pass unrepeatable on the same copy.
 */
#include "engine/voice/VoiceParameterLimits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor
{

namespace
{

constexpr float shortEnvelopeLimitSeconds = 10.0f;
constexpr float shortReleaseLimitSeconds = 20.0f;
constexpr float longEnvelopeLimitSeconds = 60.0f;
constexpr int maxCoarseSemitones = 48;
constexpr int maxReferenceTranspose = 96;

// Infinities compare normally and land on low or high. A NaN comes out as it went in, so readers
// need their own guard, as finiteOrZero gives in VoicePitch.cpp.
void limit (float& value, float low, float high) noexcept
{
    if (!std::isnan (value))
        value = std::clamp (value, low, high);
}

void limit (int32_t& value, int32_t low, int32_t high) noexcept
{
    value = std::clamp (value, low, high);
}

void limitOrReplaceNaN (float& value, float low, float high, float replacement) noexcept
{
    value = std::isnan (value) ? replacement : std::clamp (value, low, high);
}

// Keeps the fractional part: 1.25 becomes 0.25 and -0.25 becomes 0.75. NaN and infinities have
// none and are returned unchanged.
float wrapPhase (float value) noexcept
{
    if (!std::isfinite (value))
        return value;

    float wrapped = value - std::floor (value);
    if (wrapped < 0.0f)
        wrapped += 1.0f;
    // For a tiny negative phase such as -1e-9 the subtraction rounds to exactly 1.0; folding that
    // to 0 keeps the result below 1.
    return wrapped >= 1.0f ? 0.0f : wrapped;
}

void limitSources (SynthParameterBlock& block) noexcept
{
    auto& core = block.sourceCore;

    for (size_t s = 0; s < 4; ++s)
    {
        limit (core.wavetablePosition[s], 0.0f, 1.0f);
        core.phase[s] = wrapPhase (core.phase[s]);
        limit (core.pan[s], -1.0f, 1.0f);
        // The two terms are clamped separately and their sum is not, so the result can reach 144
        // either way. Coarse 10 with transpose 12 gives 22; a second pass over the same block
        // would give 34.
        core.coarseSemitones[s] =
            std::clamp (core.coarseSemitones[s], -maxCoarseSemitones, maxCoarseSemitones) +
            std::clamp (block.pitchReference.referenceTranspose[s], -maxReferenceTranspose, maxReferenceTranspose);
        limit (core.fineCents[s], -100.0f, 100.0f);
        limit (core.gain[s], 0.0f, 2.0f);
        limit (core.warpAmount[s], 0.0f, 1.0f);
    }

    // The unison settings are shared by all sources and live in source A's entries.
    limit (core.randomPhase[0], 0.0f, 1.0f);
    // Entries 1 to 3 of these arrays are not limited here. The own-unison code in VoicePitch.cpp
    // clamps unisonVoices, detuneCents and randomPhase as it reads them.
    limit (core.unisonPhaseSpread[0], 0.0f, 1.0f);
    limit (core.unisonVoices[0], 1, 16);
    limit (core.detuneCents[0], 0.0f, 100.0f);
    limit (core.stereoSpread[0], 0.0f, 1.0f);
}

// With subOctaveV2 at 0 just two settings exist: -1 and anything above become -1, anything lower
// becomes -2, so 0 also plays one octave down. Otherwise -4 to 0 is allowed.
void limitSubOctave (SubNoiseBlock& subNoise) noexcept
{
    if (subNoise.subOctaveV2 == 0)
        subNoise.subOctave = subNoise.subOctave >= -1 ? -1 : -2;
    else
        limit (subNoise.subOctave, -4, 0);
}

void limitFilters (FilterPairBlock& pair) noexcept
{
    for (auto* filter : { &pair.filter1, &pair.filter2 })
    {
        limit (filter->cutoffHz, 10.0f, 20000.0f);
        limit (filter->resonance, 0.0f, 1.0f);
        limit (filter->drive, 1.0f, 32.0f);
        limit (filter->keyTracking, 0.0f, 2.0f);
        limit (filter->mix, 0.0f, 1.0f);
    }

    limitOrReplaceNaN (pair.stereoSpread, -1.0f, 1.0f, 0.0f);
    for (auto& spread : pair.cutoffSpreads)
        limitOrReplaceNaN (spread, -24.0f, 24.0f, 0.0f);
    limit (pair.balance, 0.0f, 1.0f);
}

void limitAmplifierEnvelope (SynthParameterBlock& block) noexcept
{
    auto& handling = block.noteHandling;
    auto& amp = handling.ampEnvelope;
    const bool longEnvelopes = handling.longEnvelopes;
    // Long envelopes share one limit for all three times; short ones allow the release twice the
    // attack and decay limit.
    const float timeLimit = longEnvelopes ? longEnvelopeLimitSeconds : shortEnvelopeLimitSeconds;
    const float releaseLimit = longEnvelopes ? longEnvelopeLimitSeconds : shortReleaseLimitSeconds;

    limit (amp.attackSeconds, 0.0f, timeLimit);
    limit (amp.decaySeconds, 0.0f, timeLimit);
    limit (amp.sustain, 0.0f, 1.0f);
    limit (amp.releaseSeconds, 0.0f, releaseLimit);
    limit (amp.velocityAmount, 0.0f, 1.0f);

    limitOrReplaceNaN (amp.tail.amount, 0.0f, 1.0f, 1.0f);
    for (int number = 2; number <= 4; ++number)
        limitOrReplaceNaN (block.envelopeBlock.envelope (number).tail.amount, 0.0f, 1.0f, 1.0f);

    limit (handling.glideSeconds, 0.0f, 5.0f);
}

} // namespace

// No group reads a field that another group writes, so their order is free.
void clampToVoiceLimits (SynthParameterBlock& block) noexcept
{
    auto& routing = block.filterRouting;
    limit (routing.subFilterRoute, 0, 3);
    limit (routing.noiseFilterRoute, 0, 3);

    auto& nebula = block.voiceExtras.nebula;
    limit (nebula.amount, 0.0f, 1.0f);
    limit (nebula.sizeMs, 15.0f, 250.0f);
    limit (nebula.spread, 0.0f, 1.0f);
    limit (nebula.travel, 0.0f, 1.0f);

    limit (block.scene.soundDnaMotion, 0.0f, 1.0f);
    limit (block.subNoise.noiseType, 0, 14);

    limitSources (block);

    limit (routing.fmAmount, 0.0f, 1.0f);
    limit (routing.ringAmount, 0.0f, 1.0f);
    limit (block.scene.vectorX, 0.0f, 1.0f);
    limit (block.scene.vectorY, 0.0f, 1.0f);
    limit (block.scene.vectorAmount, 0.0f, 1.0f);

    auto& extras = block.voiceExtras;
    limit (extras.unisonCurve, 0.0f, 1.0f);
    limit (extras.unisonRandomDetune, 0.0f, 50.0f);
    limit (extras.unisonRandomPan, 0.0f, 1.0f);

    limitSubOctave (block.subNoise);
    limit (block.subNoise.subGain, 0.0f, 2.0f);
    limit (block.subNoise.noiseGain, 0.0f, 2.0f);

    limitFilters (block.filterPair);
    limitAmplifierEnvelope (block);
}

} // namespace velmor
