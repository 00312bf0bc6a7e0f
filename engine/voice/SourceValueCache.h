#pragma once

#include "engine/voice/VoiceFrame.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmor
{

/** Every input of a voice's per-frame source values, captured bit for bit,
    and the values they gave. While the parameters, ramps and offsets stand
    still the key repeats and the frame takes the stored values instead of
    computing them again.

    The frame render goes one step further: most inputs (the parameter
    block, the banks, the unit models, the source settings) change only where
    the voice marks them moved (parameter application, bank install, note
    start, reset and the control-rate route update), and the ramps move only
    while their countdown runs. Between marks a frame compares just the
    inputs that move at the frame rate (the offsets, the engine's vector
    position, the drift and the note) and keeps its values when they repeat.
    Plain record, audio thread only. */
struct SourceValueCache
{
    static constexpr int offsetEntries = 32; ///< the source entries of the offset record lie in 0..31
    static constexpr int floatInputs = 31;
    static constexpr int intInputs = 31;
    static constexpr int pointerInputs = 8;

    /** The inputs besides the offsets that can move from one frame to the next
        without the voice marking them: the drift (control rate), the engine's
        vector position (engine rate) and the note (a legato change). */
    struct FrameInputs
    {
        float drift;
        float engineVectorX;
        float engineVectorY;
        int32_t note;
    };

    /** Every member is written whole when a key is built, so the arrays stay
        uninitialised here and a key costs no clearing. */
    struct Key
    {
        std::array<float, offsetEntries> offsets;
        FrameInputs frameInputs;
        std::array<const void*, pointerInputs> pointers;
        std::array<float, floatInputs> floats;
        std::array<int32_t, intInputs> ints;

        bool operator== (const Key& other) const noexcept
        {
            return std::memcmp (offsets.data(), other.offsets.data(), sizeof (offsets)) == 0 &&
                   std::memcmp (&frameInputs, &other.frameInputs, sizeof (frameInputs)) == 0 &&
                   std::memcmp (pointers.data(), other.pointers.data(), sizeof (pointers)) == 0 &&
                   std::memcmp (floats.data(), other.floats.data(), sizeof (floats)) == 0 &&
                   std::memcmp (ints.data(), other.ints.data(), sizeof (ints)) == 0;
        }
    };

    /** The frame values the key gave. */
    struct Values
    {
        std::array<SourceFrameValues, 4> sources{};
        float fmAmount = 0.0f;
        float ringAmount = 0.0f;
        float vectorX = 0.0f;
        float vectorY = 0.0f;
        float vectorAmount = 0.0f;
    };

    Key key{};
    Values values{};
    bool valid = false;

    /** Set wherever a parameter, bank, unit model or source setting of the
        voice may have changed: the next frame compares the whole key. */
    bool inputsMoved = true;
    /** The ramp countdown the previous frame saw: the ramps moved in this
        frame's advance only if it was running. */
    int32_t rampCountdownSeen = 0;
    /** The slot amounts and silence responses need preparing again. */
    bool saturatorsStale = true;
    /** The unit plan of the frames (units and unison weight per source, the
        ordered or plain loop) needs deciding again: the layout or a setting moved. */
    bool planStale = true;
    bool orderedPath = false;
    /** Every offset entry of the stored key is +0 (bit for bit): a frame whose
        offsets are known cleared then repeats them without comparing. */
    bool keyOffsetsZero = false;
    /** A source of a model engine (7 and up) is heard at the values the key
        gave: the gains and the engines are both part of the key. */
    bool modelEngineHeard = false;

    void markInputsMoved() noexcept { inputsMoved = true; }
};

} // namespace velmor
