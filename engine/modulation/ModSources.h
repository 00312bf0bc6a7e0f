#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** Modulation source ids 0..56. Any other id reads as "None" (bipolar, 0). */
enum ModSourceId : int32_t
{
    modSourceNone = 0,
    modSourceLfo1 = 1,
    modSourceLfo2 = 2,
    modSourceEnv2 = 3,
    modSourceEnv3 = 4,
    modSourceVelocity = 5,
    modSourceModWheel = 6,
    modSourceAftertouch = 7,
    modSourceMacro1 = 8,
    modSourceMacro8 = 15,
    modSourceMseg1 = 16,
    modSourceMseg2 = 17,
    modSourceEnv1 = 18,
    modSourceKeyTrack = 19,
    modSourceNoteRandom = 20,
    modSourceGate = 21,
    modSourcePitchBend = 22,
    modSourceChannelPressure = 23,
    modSourcePolyPressure = 24,
    modSourceVectorMotionX = 25,
    modSourceVectorMotionY = 26,
    modSourceMpeTimbre = 27,
    modSourceLfo3 = 28,
    modSourceLfo4 = 29,
    modSourceEnv4 = 30,
    modSourceReleaseVelocity = 31,
    modSourceMidiCc = 32,
    modSourceMpePressure = 33,
    modSourceLfo5 = 34,
    modSourceLfo8 = 37,
    modSourceEnv5 = 38,
    modSourceEnv8 = 41,
    modSourceMseg3 = 42,
    modSourceMseg4 = 43,
    modSourceNoteRandom2 = 44,
    modSourceNoteAlternate1 = 45,
    modSourceNoteAlternate2 = 46,
    modSourceLfo1LorenzZ = 47,
    modSourceLfo2LorenzZ = 48,
    modSourceCustomXy1 = 49,
    modSourceCustomXy8 = 56,
};

static constexpr int32_t modSourceCount = 57;

/** Where a source's value comes from, so that the owners can split routes
    between the engine's set and the voices' sets. */
enum class ModSourceScope : int32_t
{
    global = 0,
    perNote = 1,
    follows = 2, ///< an LFO or MSEG: global or per voice by its own setting
};

/** True for the sources whose natural range is 0..1; false (bipolar -1..1)
    for every other id, unknown ids included. */
bool isUnipolarModSource (int32_t sourceId) noexcept;

/** The scope of a source id; unknown ids count as global. */
ModSourceScope modSourceScope (int32_t sourceId) noexcept;

/** The current value of every modulation source, filled by the owner of a
    route set before each evaluation. */
struct ModSources
{
    std::array<float, 8> customXy{};
    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    float env2 = 0.0f;
    float env3 = 0.0f;
    float velocity = 0.0f;
    float modWheel = 0.0f;
    float aftertouch = 0.0f;
    std::array<float, 8> macros{};
    float mseg1 = 0.0f;
    float mseg2 = 0.0f;
    float env1 = 0.0f;
    float keyTrack = 0.0f;
    float noteRandom = 0.0f;
    float noteRandom2 = 0.0f;
    float noteAlternate1 = 0.0f;
    float noteAlternate2 = 0.0f;
    float gate = 0.0f;
    float pitchBend = 0.0f;
    float channelPressure = 0.0f;
    float polyPressure = 0.0f;
    float vectorMotionX = 0.0f;
    float vectorMotionY = 0.0f;
    float mpeTimbre = 0.0f;
    float lfo3 = 0.0f;
    float lfo4 = 0.0f;
    float env4 = 0.0f;
    float releaseVelocity = 0.0f;
    float midiCc = 0.0f;
    float mpePressure = 0.0f;
    std::array<float, 4> lfo5to8{};
    std::array<float, 4> env5to8{};
    float mseg3 = 0.0f;
    float mseg4 = 0.0f;
    uint64_t invertedSourceMask = 0; ///< bit n: source n arrives sign-inverted (negative depth)
    float keyPosition = 0.0f;        ///< the note's place on the keyboard, 0..1
    float lfo1LorenzZ = 0.0f;
    float lfo2LorenzZ = 0.0f;

    /** The value of a source id; 0 for "None" and every unknown id. */
    float value (int32_t sourceId) const noexcept;
};

} // namespace velmor
