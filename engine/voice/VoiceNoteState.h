#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The per-note seeds that a note start derives and that the noise source and
    the excitation stages consume while the note plays. */
struct VoiceNoteSeeds
{
    uint32_t noiseReadSeed = 1;                           ///< random start of the noise sample read; never 0
    uint32_t stereoNoiseSeed = 1;                         ///< generator of the stereo noise term; never 0
    std::array<uint32_t, 2> excitationNoiseSeeds{ 1, 1 }; ///< noise generators of the two excitation stages
};

/** The inputs of the last full pitch computation; the voice's `pitchCacheReady`
    says whether they are valid. */
struct VoicePitchCache
{
    static constexpr int inputCount = 28;

    std::array<double, inputCount> inputs{};
};

/** What the pitch update needs of the unison layout: detune settings and the
    unit counts, derived from the parameter block and the live offsets. */
struct UnisonPitchLayout
{
    static constexpr uint32_t allSources = 15;

    float detuneCents = 0.0f;       ///< 0..50
    float curve = 0.0f;             ///< 0..1
    float randomDetuneCents = 0.0f; ///< 0..50
    uint32_t ownUnisonMask = 0;     ///< bit s: source s runs its own unison
    int32_t sharedCount = 1;        ///< 1..16
    int32_t totalCount = 1;         ///< the largest count of any source
    std::array<int32_t, 4> sourceCounts{ 1, 1, 1, 1 };
};

} // namespace velmor
