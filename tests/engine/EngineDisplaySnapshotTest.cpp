/*
 * Checks the display record of the engine, first on its own and then as the engine fills it. A
 * default record carries marker values for nothing sounding, and EngineDisplayPublisher passes
 * whole records from a writing thread to a reading one, with a version word that tells a published
 * copy from an empty one. The last two tests switch the snapshot on in a SynthEngine, render
 * blocks and read back the voice count and the newest note.
 */
#include "EngineEventBuilders.h"
#include "engine/EngineDisplaySnapshot.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using velmor::EngineDisplayPublisher;
using velmor::EngineDisplaySnapshot;

velmor::EngineEvent noteOn (int note)
{
    return enginetest::noteEvent (velmor::EngineEventType::noteOn, note, 1, 0.5f);
}

TEST (EngineDisplaySnapshot, EmptyRecordMarksNothingSounding)
{
    // Several words start at values other than zero, so a record that is merely zero-filled fails
    // here.
    const EngineDisplaySnapshot empty;
    EXPECT_EQ (empty.getInt (0), 0);
    EXPECT_EQ (empty.getInt (1), -1);
    EXPECT_EQ (empty.getFloat (57), 1.0f);
    EXPECT_EQ (empty.getFloat (724), -1.0f);
    EXPECT_EQ (empty.getFloat (727), -1.0f);
    EXPECT_EQ (empty.getInt (1034), -1);
    EXPECT_EQ (empty.getInt (1040), -1);
    EXPECT_EQ (empty.getInt (1035), 0);
    EXPECT_EQ (empty.getFloat (1074), 18000.0f);
    EXPECT_EQ (empty.getFloat (1191), 0.5f);
    EXPECT_EQ (empty.getInt (EngineDisplaySnapshot::versionWord), 0);
}

TEST (EngineDisplayPublisher, ReadBeforeThePublicationIsEmpty)
{
    auto publisher = std::make_unique<EngineDisplayPublisher>();
    EXPECT_EQ (publisher->read().getInt (1), -1);

    EngineDisplaySnapshot record;
    record.setInt (0, 3);
    publisher->publish (record);
    const auto copy = publisher->read();
    EXPECT_EQ (copy.getInt (0), 3);
    // The caller's record had version 0 and the copy reads 2, so publishing sets the version
    // itself; one publication moves it from 0 to 2.
    EXPECT_EQ (copy.getInt (EngineDisplaySnapshot::versionWord), 2);
    EXPECT_EQ (publisher->getVersion(), 2u);
}

TEST (EngineDisplayPublisher, ConcurrentReadsAreNeverTorn)
{
    auto publisher = std::make_unique<EngineDisplayPublisher>();
    std::atomic<bool> done { false };

    std::thread writer ([&]
                        {
                            auto record = std::make_unique<EngineDisplaySnapshot>();
                            for (int k = 1; k <= 20000; ++k)
                            {
                                // All words of one record get the same k, so a copy that mixes two
                                // publications shows two different values.
                                record->words.fill (static_cast<uint32_t> (k));
                                publisher->publish (*record);
                            }
                            done.store (true);
                        });

    int torn = 0;
    while (! done.load())
    {
        const auto copy = publisher->read();
        if (copy.getInt (EngineDisplaySnapshot::versionWord) == 0)
            continue; // empty record: nothing published yet, or three writes in a row got in the way

        const uint32_t first = copy.words[0];
        // The scan stops below the version word, which holds the publisher's version and not k. A
        // mixed copy is counted once.
        for (int w = 1; w < EngineDisplaySnapshot::versionWord; ++w)
            if (copy.words[static_cast<size_t> (w)] != first)
            {
                ++torn;
                break;
            }
    }
    // A std::thread that is still joinable when destroyed terminates the program. After the join
    // no write can follow, so the last read must give k = 20000.
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (publisher->read().words[0], 20000u);
}

} // namespace

namespace
{

TEST (EngineDisplaySnapshot, ShowsTheNewestSoundingNote)
{
    constexpr int blockSize = 64;
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (48000.0, blockSize);
    engine->setDisplaySnapshotEnabled (true);
    std::vector<float> left (blockSize), right (blockSize);

    const auto render = [&] (std::vector<velmor::EngineEvent> events)
    { engine->renderBlock (left.data(), right.data(), blockSize, events.data(), static_cast<int> (events.size())); };

    render ({ noteOn (60) });
    render ({ noteOn (64) });
    // The notes came in separate blocks, 60 before 64, so 64 is the newer one; both still sound
    // through this block without events, hence the count of 2.
    render ({});

    const auto shown = engine->readDisplaySnapshot();
    EXPECT_EQ (shown.getInt (EngineDisplaySnapshot::voiceCountWord), 2);
    EXPECT_EQ (shown.getInt (EngineDisplaySnapshot::noteWord), 64);
    EXPECT_FLOAT_EQ (shown.getFloat (2), 0.5f) << "the displayed voice's velocity";
}

TEST (EngineDisplaySnapshot, WithoutASoundingVoiceShowsNoNote)
{
    constexpr int blockSize = 64;
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (48000.0, blockSize);
    engine->setDisplaySnapshotEnabled (true);
    std::vector<float> left (blockSize), right (blockSize);
    engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);

    const auto shown = engine->readDisplaySnapshot();
    EXPECT_EQ (shown.getInt (EngineDisplaySnapshot::voiceCountWord), 0);
    EXPECT_EQ (shown.getInt (EngineDisplaySnapshot::noteWord), -1);
}

} // namespace
