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
    computing them again. Plain record, audio thread only. */
struct SourceValueCache
{
    static constexpr int offsetEntries = 32; ///< the source entries of the offset record lie in 0..31
    static constexpr int floatInputs = 36;
    static constexpr int intInputs = 32;
    static constexpr int pointerInputs = 8;

    struct Key
    {
        std::array<const void*, pointerInputs> pointers{};
        std::array<float, offsetEntries> offsets{};
        std::array<float, floatInputs> floats{};
        std::array<int32_t, intInputs> ints{};

        bool operator== (const Key& other) const noexcept
        {
            return std::memcmp (pointers.data(), other.pointers.data(), sizeof (pointers)) == 0 &&
                   std::memcmp (offsets.data(), other.offsets.data(), sizeof (offsets)) == 0 &&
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
};

} // namespace velmor
