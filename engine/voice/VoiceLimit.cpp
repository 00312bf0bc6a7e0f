/*
 * Sheds surplus voices in three passes over the pool's pointer table: reset until the count fits,
 * swap survivors to the front, then sweep the tail. The sounding count is taken once and lowered
 * by one per reset, so the first pass relies on a reset voice no longer being active.
 */
#include "engine/voice/VoiceLimit.h"

#include <algorithm>
#include <cstddef>

namespace velmor
{

namespace
{

int countSounding (const VoicePool& pool) noexcept
{
    int count = 0;
    for (const auto* voice : pool.voices)
        count += voice->isActive() ? 1 : 0;
    return count;
}

/** The releasing, unheld voice with the lowest envelope level; else the oldest sounding note. */
Voice* chooseVoiceToRelease (VoicePool& pool) noexcept
{
    Voice* quietestReleasing = nullptr;
    Voice* oldest = nullptr;

    for (auto* voice : pool.voices)
    {
        if (!voice->isActive())
            continue;

        const auto& amplitude = voice->envelopes[0];
        // The strict comparison keeps the earlier table entry when levels tie. A sustained voice
        // is skipped here but can still be picked as the oldest.
        if (amplitude.stage == Envelope::release && !voice->sustained &&
            (quietestReleasing == nullptr || amplitude.level < quietestReleasing->envelopes[0].level))
            quietestReleasing = voice;

        if (oldest == nullptr || voice->noteStamp < oldest->noteStamp)
            oldest = voice;
    }

    return quietestReleasing != nullptr ? quietestReleasing : oldest;
}

} // namespace

void enforceVoiceLimit (VoicePool& pool, int newLimit, int oldLimit) noexcept
{
    // A floor of 1 means the reset loop runs only while two or more voices sound, so the chooser
    // finds one to return.
    newLimit = std::clamp (newLimit, 1, VoicePool::voiceCount);
    if (newLimit >= oldLimit)
        return;

    for (int sounding = countSounding (pool); sounding > newLimit; --sounding)
        chooseVoiceToRelease (pool)->reset();

    auto& table = pool.voices;
    for (int i = 0; i < newLimit; ++i)
    {
        if (table[static_cast<size_t> (i)]->isActive())
            continue;

        // With limit 2 and voices sounding at 3 and 5, entry 0 swaps with 3, then entry 1 with 5.
        for (int j = i + 1; j < VoicePool::voiceCount; ++j)
        {
            if (table[static_cast<size_t> (j)]->isActive())
            {
                std::swap (table[static_cast<size_t> (i)], table[static_cast<size_t> (j)]);
                break;
            }
        }
    }

    for (int i = newLimit; i < VoicePool::voiceCount; ++i)
        if (table[static_cast<size_t> (i)]->isActive())
            table[static_cast<size_t> (i)]->reset();
}

} // namespace velmor
