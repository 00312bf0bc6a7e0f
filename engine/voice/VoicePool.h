#pragma once

#include "engine/voice/Voice.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace velmor
{

/** The 64 voices of the engine in one contiguous block aligned to 32 bytes,
    built once at construction, and a table of pointers to them that the
    engine iterates (voice allocation and the voice limit may reorder the
    table; the voices themselves never move). Built on the processor's
    thread, or on a builder thread of the pool's own while the processor
    builds its parameters (Build::inBackground); the table is used on the
    audio thread only. */
struct VoicePool
{
    static constexpr int voiceCount = 64;
    static constexpr std::size_t storageAlignment = 32;

    /** Where the constructor builds the voices: before it returns, or on a
        builder thread that finishBuilding() waits for. */
    enum class Build
    {
        inPlace,
        inBackground
    };

    /** Builds the 64 voices in order; a failure destroys the voices already
        built, frees the block and propagates. */
    VoicePool()
        : VoicePool (Build::inPlace)
    {
    }

    /** With Build::inBackground the block is mapped here and the voices are
        built on the builder thread (in place when no thread can be started);
        nothing of the pool but finishBuilding() and the destructor may be used
        until finishBuilding() has returned. */
    explicit VoicePool (Build build);
    ~VoicePool();
    VoicePool (const VoicePool&) = delete;
    VoicePool& operator= (const VoicePool&) = delete;

    Voice* storageBegin = nullptr;
    Voice* storageEnd = nullptr;
    Voice* storageCapacityEnd = nullptr;
    std::array<Voice*, voiceCount> voices{};

    Voice& operator[] (int index) noexcept { return *voices[static_cast<size_t> (index)]; }
    const Voice& operator[] (int index) const noexcept { return *voices[static_cast<size_t> (index)]; }

    // ---- delay-line memory of the voices' filters ------------------------------
    // The pool's filter channels hold their comb delay lines only while their
    // model needs them (FilterUnit::lineMemory): the audio thread says so on a
    // model change, the message thread serves the blocks here.

    /** Any thread: true when some filter channel's want changed since the
        last service, so that a block is to be served or freed. One flag, so
        that the audio thread can ask every block. */
    bool needsMemoryService() const noexcept { return lineServiceRequested.load(); }

    /** Message thread (also the engine's prepare): reserves the wanted blocks
        and frees the ones let go of. Returns false when a reservation failed;
        those channels stay silent on their comb paths and report it. */
    bool serviceMemory() noexcept;

    /** Any thread: true when the last reservation of some channel's block failed. */
    bool hasMemoryFailure() const noexcept;

    /** Message thread: bytes of the delay-line blocks the channels hold now. */
    std::size_t getLineMemoryBytes() const noexcept;

    /** Constructing thread: waits for a background build and fills the table.
        A build that failed is undone here (its voices destroyed, the block
        freed) and its exception rethrown. Returns at once after a build in
        place or a second call. */
    void finishBuilding();

private:
    struct Builder;

    void buildVoices();
    void destroyVoices() noexcept;

    std::unique_ptr<Builder> builder; ///< the background build until finishBuilding()

    std::atomic<bool> lineServiceRequested{ false }; ///< set by the channels' line memory

    /** Calls f with every filter channel of every built voice (filters 1 and
        2, then 3 and 4); the const members pass only to read. */
    template <typename Function>
    void forEachFilterChannel (Function&& f) const
    {
        for (Voice* voice = storageBegin; voice != storageEnd; ++voice)
        {
            for (auto& channel : voice->mainFilters)
                f (channel);
            for (auto& channel : voice->extraFilters->channels)
                f (channel);
        }
    }
};

} // namespace velmor
