/*
 * Fills the display record with its empty values, writes its held-key and scene layer words, and
 * passes whole records between threads. publish makes the counter odd, stores the words and makes
 * it even again; read accepts a copy only when the counter was even and unchanged around it.
 * publish loads and stores the counter in separate steps, so it needs a single writer.
 */
#include "engine/EngineDisplaySnapshot.h"

#include "engine/modulation/SceneState.h"
#include "engine/snapshot/SynthParameterBlock.h"

#include <cstddef>

namespace velmor
{

EngineDisplaySnapshot::EngineDisplaySnapshot() noexcept
{
    setInt (noteWord, -1);
    setFloat (57, 1.0f);

    for (int k = 0; k < 4; ++k)
        setFloat (msegPositionWord + k, -1.0f);

    // The zone indices of the four sources sit two words apart; the position words between them
    // stay 0.
    for (int word = 1034; word <= 1040; word += 2)
        setInt (word, -1);

    setFloat (1074, 18000.0f);
    setFloat (1075, 18000.0f);
    setFloat (1190, 0.5f);
    setFloat (1191, 0.5f);
}

void EngineDisplaySnapshot::setHeldKeys (const std::array<uint8_t, 128>& bytes) noexcept
{
    for (int w = 0; w < heldKeyWordCount; ++w)
    {
        // Note 61 lands in word 1042 + 15, bits 8 to 15, where getHeldKey looks for it.
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= static_cast<uint32_t> (bytes[static_cast<size_t> (4 * w + b)]) << (8 * b);
        words[static_cast<size_t> (heldKeyWord + w)] = word;
    }
}

void writeSceneLayerWords (EngineDisplaySnapshot& record, const SynthParameterBlock& synth, float ox, float oy) noexcept
{
    ScenePositionSet set;
    applySceneMotionOffsets (set, synth, ox, oy);

    for (int k = 0; k < SceneSetup::sceneCount; ++k)
    {
        const auto layer = static_cast<size_t> (k);
        record.setFloat (EngineDisplaySnapshot::layerDepthWord + k, set.sceneDepth[layer]);
        record.setFloat (EngineDisplaySnapshot::layerPositionWord + 2 * k, set.scenePosition[layer].x);
        record.setFloat (EngineDisplaySnapshot::layerPositionWord + 2 * k + 1, set.scenePosition[layer].y);
    }
    record.setFloat (EngineDisplaySnapshot::sceneDepthWord, set.currentDepth);
}

void EngineDisplayPublisher::publish (const EngineDisplaySnapshot& record) noexcept
{
    const uint32_t start = version.load (std::memory_order_relaxed);
    version.store (start + 1, std::memory_order_relaxed);
    // Keeps the word stores behind the odd counter: a reader that sees a new word then also sees
    // the counter changed.
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t i = 0; i < record.words.size(); ++i)
        published[i].store (record.words[i], std::memory_order_relaxed);

    version.store (start + 2, std::memory_order_release);
}

EngineDisplaySnapshot EngineDisplayPublisher::read() const noexcept
{
    EngineDisplaySnapshot copy;

    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const uint32_t before = version.load (std::memory_order_acquire);

        // 0 means nothing has been published yet, odd that a write is in progress; either uses up
        // one attempt.
        if (before == 0 || (before & 1u) != 0)
            continue;

        for (size_t i = 0; i < copy.words.size(); ++i)
            copy.words[i] = published[i].load (std::memory_order_relaxed);

        // Keeps the word loads ahead of the second counter load, which could otherwise miss a
        // write that overlapped the copy.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (version.load (std::memory_order_relaxed) == before)
        {
            copy.setInt (EngineDisplaySnapshot::versionWord, static_cast<int32_t> (before));
            return copy;
        }
    }

    // A fresh record, because copy may hold words of two publications.
    return {};
}

} // namespace velmor
