/*
 * Answers three questions about a modulation source id: its natural range, its scope and its
 * current value. The functions keep no state; value() reads what the owner has already stored in
 * the ModSources record. Sources that come in numbered banks are matched as id ranges, the others
 * one by one. Each function has its own list of ids, so a new source has to be considered in all
 * three, or it silently takes that function's fallback.
 */
#include "engine/modulation/ModSources.h"

#include <cstddef>

namespace velmor
{

namespace
{
bool inRange (int32_t id, int32_t first, int32_t last) noexcept
{
    return id >= first && id <= last;
}

// Does no bounds check: the callers test the id against a range first and subtract the first id of
// that range, which keeps the index inside the array.
template <size_t N>
float element (const std::array<float, N>& values, int32_t index) noexcept
{
    return values[static_cast<size_t> (index)];
}
} // namespace

bool isUnipolarModSource (int32_t id) noexcept
{
    // The Lorenz Z outputs of LFO 1 and 2 are unipolar while the LFOs themselves are not listed,
    // and the custom XY ids fall through to bipolar.
    switch (id)
    {
        case modSourceEnv2:
        case modSourceEnv3:
        case modSourceVelocity:
        case modSourceModWheel:
        case modSourceAftertouch:
        case modSourceEnv1:
        case modSourceGate:
        case modSourceChannelPressure:
        case modSourcePolyPressure:
        case modSourceMpeTimbre:
        case modSourceEnv4:
        case modSourceReleaseVelocity:
        case modSourceMidiCc:
        case modSourceMpePressure:
        case modSourceNoteAlternate1:
        case modSourceNoteAlternate2:
        case modSourceLfo1LorenzZ:
        case modSourceLfo2LorenzZ:
            return true;
        default:
            return inRange (id, modSourceMacro1, modSourceMacro8) || inRange (id, modSourceEnv5, modSourceEnv8);
    }
}

ModSourceScope modSourceScope (int32_t id) noexcept
{
    if (id == modSourceLfo1 || id == modSourceLfo2 || id == modSourceMseg1 || id == modSourceMseg2 ||
        id == modSourceLfo3 || id == modSourceLfo4 || inRange (id, modSourceLfo5, modSourceLfo8) ||
        id == modSourceMseg3 || id == modSourceMseg4 || id == modSourceLfo1LorenzZ || id == modSourceLfo2LorenzZ)
        return ModSourceScope::follows;

    // The last test sends 0, negative ids and ids above 56 to global, so only ids 1..56 can reach
    // the perNote return. Pitch bend, channel pressure and MIDI CC are not listed here and
    // therefore count as per note, unlike the mod wheel.
    if (id == modSourceModWheel || inRange (id, modSourceMacro1, modSourceMacro8) || id == modSourceVectorMotionX ||
        id == modSourceVectorMotionY || inRange (id, modSourceCustomXy1, modSourceCustomXy8) || !inRange (id, 1, 56))
        return ModSourceScope::global;

    return ModSourceScope::perNote;
}

float ModSources::value (int32_t id) const noexcept
{
    // The offset from the first id of a bank is the array index: id 36 minus 34 reads lfo5to8[2],
    // the value of LFO 7.
    if (inRange (id, modSourceMacro1, modSourceMacro8))
        return element (macros, id - modSourceMacro1);
    if (inRange (id, modSourceLfo5, modSourceLfo8))
        return element (lfo5to8, id - modSourceLfo5);
    if (inRange (id, modSourceEnv5, modSourceEnv8))
        return element (env5to8, id - modSourceEnv5);
    if (inRange (id, modSourceCustomXy1, modSourceCustomXy8))
        return element (customXy, id - modSourceCustomXy1);

    // Values come back as stored: invertedSourceMask is not applied here, and keyPosition has no
    // source id, so it cannot be read through this function.
    switch (id)
    {
        case modSourceLfo1:
            return lfo1;
        case modSourceLfo2:
            return lfo2;
        case modSourceEnv2:
            return env2;
        case modSourceEnv3:
            return env3;
        case modSourceVelocity:
            return velocity;
        case modSourceModWheel:
            return modWheel;
        case modSourceAftertouch:
            return aftertouch;
        case modSourceMseg1:
            return mseg1;
        case modSourceMseg2:
            return mseg2;
        case modSourceEnv1:
            return env1;
        case modSourceKeyTrack:
            return keyTrack;
        case modSourceNoteRandom:
            return noteRandom;
        case modSourceGate:
            return gate;
        case modSourcePitchBend:
            return pitchBend;
        case modSourceChannelPressure:
            return channelPressure;
        case modSourcePolyPressure:
            return polyPressure;
        case modSourceVectorMotionX:
            return vectorMotionX;
        case modSourceVectorMotionY:
            return vectorMotionY;
        case modSourceMpeTimbre:
            return mpeTimbre;
        case modSourceLfo3:
            return lfo3;
        case modSourceLfo4:
            return lfo4;
        case modSourceEnv4:
            return env4;
        case modSourceReleaseVelocity:
            return releaseVelocity;
        case modSourceMidiCc:
            return midiCc;
        case modSourceMpePressure:
            return mpePressure;
        case modSourceMseg3:
            return mseg3;
        case modSourceMseg4:
            return mseg4;
        case modSourceNoteRandom2:
            return noteRandom2;
        case modSourceNoteAlternate1:
            return noteAlternate1;
        case modSourceNoteAlternate2:
            return noteAlternate2;
        case modSourceLfo1LorenzZ:
            return lfo1LorenzZ;
        case modSourceLfo2LorenzZ:
            return lfo2LorenzZ;
        default:
            return 0.0f;
    }
}

} // namespace velmor
