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

} // namespace velmor
