#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmor
{

struct SynthParameterBlock;

/** The live engine state that the editor shows: 1,338 32-bit words, floats
    and a few integers, addressed by word index. Plain data; the default is
    the empty record, which the editor reads as nothing sounding. */
struct EngineDisplaySnapshot
{
    static constexpr int wordCount = 1338;

    static constexpr int voiceCountWord = 0;
    static constexpr int noteWord = 1;
    static constexpr int peakHoldWord = 3;
    static constexpr int sourceRecordWord = 28; ///< the 60 entries of the global source record
    static constexpr int offsetsWord = 88;      ///< the 612 entries of an offsets block
    static constexpr int lfoRateWord = 700;     ///< LFO 1..8 rate in Hz, then depths (708) and phases (716)
    static constexpr int lfoDepthWord = 708;
    static constexpr int lfoPhaseWord = 716;
    static constexpr int msegPositionWord = 724; ///< MSEG 1..4 position; -1 when none is shown
    static constexpr int routeOffsetsWord = 873; ///< 72 (row int, offset) pairs, then the count (int)
    static constexpr int wavetablePositionWord = 1026;
    static constexpr int zoneWord = 1034;    ///< per source: zone index (int), position in the zone
    static constexpr int heldKeyWord = 1042; ///< 128 bytes, one per note, four to a word
    static constexpr int heldKeyWordCount = 32;
    static constexpr int sceneTargetWord = 1082; ///< scene targets 0..58
    static constexpr int coarseTuningWord = 1141;
    static constexpr int fineTuningWord = 1145;
    static constexpr int legacyFxWord = 1149;   ///< drive dB, chorus, delay and reverb mix
    static constexpr int slotLevelWord = 1153;  ///< FX slots 1..16
    static constexpr int sculptModeWord = 1169; ///< int
    static constexpr int excitationPitchWord = 1184;
    static constexpr int unisonLayoutWord = 1185;  ///< the total count, then the four sources' counts
    static constexpr int sceneXWord = 1190;        ///< the current scene layer's X and Y (1191)
    static constexpr int sceneDepthWord = 1192;    ///< the current layer's depth
    static constexpr int layerDepthWord = 1193;    ///< layers 0..3
    static constexpr int layerPositionWord = 1197; ///< X and Y of layers 0..3
    static constexpr int scopeFirstWord = 1209;
    static constexpr int versionWord = 1337;

    std::array<uint32_t, wordCount> words{};

    EngineDisplaySnapshot() noexcept;

    float getFloat (int word) const noexcept { return std::bit_cast<float> (words[static_cast<size_t> (word)]); }
    int32_t getInt (int word) const noexcept { return std::bit_cast<int32_t> (words[static_cast<size_t> (word)]); }
    void setFloat (int word, float value) noexcept
    {
        words[static_cast<size_t> (word)] = std::bit_cast<uint32_t> (value);
    }
    void setInt (int word, int32_t value) noexcept
    {
        words[static_cast<size_t> (word)] = std::bit_cast<uint32_t> (value);
    }

    /** The held-key byte of a note 0..127 (byte note % 4 of its word, lowest first). */
    uint8_t getHeldKey (int note) const noexcept
    {
        const uint32_t word = words[static_cast<size_t> (heldKeyWord + note / 4)];
        return static_cast<uint8_t> (word >> (8 * (note % 4)));
    }

    /** Writes the 128 held-key bytes. */
    void setHeldKeys (const std::array<uint8_t, 128>& bytes) noexcept;
};

/** The scene layer words of a parameter block moved by the motion offsets
    ox, oy: the depths of layers 0..3 (1193..1196), their X and Y
    (1197..1204) and the current layer's depth (1192). The current layer is
    the scene mode clamped to 0..3; unless the scenes are layered it plays the
    pad (the vector amount or the scene depth, at the pad position). */
void writeSceneLayerWords (EngineDisplaySnapshot& record,
                           const SynthParameterBlock& synth,
                           float ox,
                           float oy) noexcept;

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
    std::atomic<uint32_t> version{ 0 };
    std::array<std::atomic<uint32_t>, EngineDisplaySnapshot::wordCount> published{};
};

} // namespace velmor
