#pragma once

#include "engine/voice/Voice.h"

#include <array>
#include <cstddef>

namespace velmor
{

/** The 64 voices of the engine in one contiguous block aligned to 32 bytes,
    built once at construction, and a table of pointers to them that the
    engine iterates (voice allocation and the voice limit may reorder the
    table; the voices themselves never move). Built on the processor's
    thread; the table is used on the audio thread only. */
struct VoicePool
{
    static constexpr int voiceCount = 64;
    static constexpr std::size_t storageAlignment = 32;

    /** Builds the 64 voices in order; a failure destroys the voices already
        built, frees the block and propagates. */
    VoicePool();
    ~VoicePool();
    VoicePool (const VoicePool&) = delete;
    VoicePool& operator= (const VoicePool&) = delete;

    Voice* storageBegin = nullptr;
    Voice* storageEnd = nullptr;
    Voice* storageCapacityEnd = nullptr;
    std::array<Voice*, voiceCount> voices{};

    Voice& operator[] (int index) noexcept { return *voices[static_cast<size_t> (index)]; }
    const Voice& operator[] (int index) const noexcept { return *voices[static_cast<size_t> (index)]; }

private:
    void destroyVoices() noexcept;
};

} // namespace velmor
