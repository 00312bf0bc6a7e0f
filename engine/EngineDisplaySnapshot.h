#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The live engine state that the editor shows: 1,338 32-bit words, floats
    and a few integers, addressed by word index. Plain data; the default is
    the empty record, which the editor reads as nothing sounding. */
struct EngineDisplaySnapshot
{
    static constexpr int wordCount = 1338;

    static constexpr int voiceCountWord = 0;
    static constexpr int noteWord = 1;
    static constexpr int peakHoldWord = 3;
    static constexpr int msegPositionWord = 724; ///< MSEG 1..4 position; -1 when none is shown
    static constexpr int scopeFirstWord = 1209;
    static constexpr int versionWord = 1337;

    std::array<uint32_t, wordCount> words {};

    EngineDisplaySnapshot() noexcept;

    float getFloat (int word) const noexcept { return std::bit_cast<float> (words[static_cast<size_t> (word)]); }
    int32_t getInt (int word) const noexcept { return std::bit_cast<int32_t> (words[static_cast<size_t> (word)]); }
    void setFloat (int word, float value) noexcept { words[static_cast<size_t> (word)] = std::bit_cast<uint32_t> (value); }
    void setInt (int word, int32_t value) noexcept { words[static_cast<size_t> (word)] = std::bit_cast<uint32_t> (value); }
};

/** Publishes display records from the audio thread to readers on the message
    thread without a lock: a sequence counter that is odd while a write is in
    progress, and the words as relaxed atomics. The writer never waits; a reader
    that keeps meeting a write returns the empty record. */
class EngineDisplayPublisher
{
public:
    static constexpr int readAttempts = 3;

    /** Audio thread: copies the record in under the sequence counter. */
    void publish (const EngineDisplaySnapshot& record) noexcept;

    /** Message thread: the last published record with its version in word 1337,
        or the empty record before the first publication or after three torn reads. */
    EngineDisplaySnapshot read() const noexcept;

    uint32_t getVersion() const noexcept { return version.load (std::memory_order_acquire); }

private:
    std::atomic<uint32_t> version { 0 };
    std::array<std::atomic<uint32_t>, EngineDisplaySnapshot::wordCount> published {};
};

} // namespace velmor
