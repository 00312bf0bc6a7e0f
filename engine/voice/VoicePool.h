#pragma once

#include "engine/voice/Voice.h"

#include <array>
#include <cstddef>
#include <memory>

namespace velmor
{

/** The 64 voices of the engine in one contiguous array built at construction,
    and a table of pointers to them that the engine iterates (note allocation
    may reorder the table; the array never moves). */
struct VoicePool
{
    static constexpr int voiceCount = 64;

    VoicePool();
    VoicePool (const VoicePool&) = delete;
    VoicePool& operator= (const VoicePool&) = delete;

    Voice* storageBegin = nullptr;
    Voice* storageEnd = nullptr;
    Voice* storageCapacityEnd = nullptr;
    std::array<Voice*, voiceCount> voices {};

    Voice& operator[] (int index) noexcept { return *voices[static_cast<size_t> (index)]; }
    const Voice& operator[] (int index) const noexcept { return *voices[static_cast<size_t> (index)]; }

private:
    std::unique_ptr<Voice[]> storage;
};

} // namespace velmor
