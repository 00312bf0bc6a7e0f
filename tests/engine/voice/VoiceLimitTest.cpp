/*
 * Fills a voice pool by hand, calls enforceVoiceLimit and checks which voices still sound and
 * where they sit in the table. The pool is indexed by table entry and the table holds pointers, so
 * a voice can change entry while its stamp and address still identify it.
 */
#include "engine/voice/VoiceLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace
{

using velmor::Envelope;
using velmor::Voice;
using velmor::VoicePool;

// Writes the envelope state directly, with no prepare or startNote. A lower stamp means an older
// note, and the stamp also gives each voice its note number.
void makeSounding (Voice& voice, uint64_t stamp, int stage, float level)
{
    voice.envelopes[0].stage = stage;
    voice.envelopes[0].level = level;
    voice.noteStamp = stamp;
    voice.note = 40 + static_cast<int> (stamp);
}

int countSounding (const VoicePool& pool)
{
    return static_cast<int> (
        std::count_if (pool.voices.begin(), pool.voices.end(), [] (const Voice* v) { return v->isActive(); }));
}

TEST (VoiceLimit, ShrinkingReleasesReleasingVoicesQuietestFirstThenTheOldestAndCompactsTheSurvivors)
{
    auto pool = std::make_unique<VoicePool>();

    // Ten voices spread over the first 16 table entries: stamps 1..10, three
    // of them (stamps 8, 9, 10) releasing at different levels.
    const int entries[10] = { 0, 2, 3, 5, 7, 9, 10, 12, 14, 15 };
    for (int k = 0; k < 10; ++k)
    {
        const auto stamp = static_cast<uint64_t> (k + 1);
        const bool releasing = stamp >= 8;
        const float level = stamp == 8 ? 0.3f : stamp == 9 ? 0.1f : stamp == 10 ? 0.2f : 0.8f;
        makeSounding ((*pool)[entries[k]], stamp, releasing ? Envelope::release : Envelope::sustain, level);
    }

    // Ten voices against a limit of 4 means six must go: stamps 9, 10 and 8 by rising level (0.1,
    // 0.2, 0.3), then 1, 2 and 3 by age.
    velmor::enforceVoiceLimit (*pool, 4, 16);

    // The three releasing voices go first, then the oldest held notes (1, 2, 3).
    EXPECT_EQ (countSounding (*pool), 4);
    std::set<uint64_t> survivors;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE ((*pool)[i].isActive()) << "entry " << i;
        survivors.insert ((*pool)[i].noteStamp);
    }
    EXPECT_EQ (survivors, (std::set<uint64_t>{ 4, 5, 6, 7 }));

    for (int i = 4; i < VoicePool::voiceCount; ++i)
        EXPECT_FALSE ((*pool)[i].isActive()) << "entry " << i;

    // The table still names each voice exactly once.
    std::set<const Voice*> distinct (pool->voices.begin(), pool->voices.end());
    // The set merges equal pointers, so a compaction that copied an entry over another instead of
    // exchanging them would make it smaller.
    EXPECT_EQ (distinct.size(), static_cast<size_t> (VoicePool::voiceCount));
}

TEST (VoiceLimit, ReleasingVoicesHeldByThePedalAreNotPreferred)
{
    auto pool = std::make_unique<VoicePool>();
    // Quiet and releasing, this voice would go first if the pedal did not hold it. With sustained
    // set, age decides, and stamp 2 is older than 5.
    makeSounding ((*pool)[0], 5, Envelope::release, 0.1f);
    (*pool)[0].sustained = true;
    makeSounding ((*pool)[1], 2, Envelope::sustain, 0.9f);

    velmor::enforceVoiceLimit (*pool, 1, 4);

    EXPECT_EQ (countSounding (*pool), 1);
    EXPECT_EQ ((*pool)[0].noteStamp, 5u) << "the oldest note went, the held release stays";
}

TEST (VoiceLimit, EqualStampsTakeTheLowerTableEntryAndARaisedLimitChangesNothing)
{
    auto pool = std::make_unique<VoicePool>();
    makeSounding ((*pool)[0], 3, Envelope::sustain, 0.5f);
    makeSounding ((*pool)[1], 3, Envelope::sustain, 0.5f);
    // Both voices share stamp, stage and level, so only the address can tell which one survives.
    // It is saved now because the survivor moves to entry 0.
    Voice* second = pool->voices[1];

    velmor::enforceVoiceLimit (*pool, 8, 4);
    EXPECT_EQ (countSounding (*pool), 2);

    velmor::enforceVoiceLimit (*pool, 1, 4);
    EXPECT_EQ (countSounding (*pool), 1);
    EXPECT_EQ (pool->voices[0], second);
}

} // namespace
