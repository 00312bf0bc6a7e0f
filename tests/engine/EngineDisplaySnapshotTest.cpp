#include "engine/EngineDisplaySnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

using velmor::EngineDisplayPublisher;
using velmor::EngineDisplaySnapshot;

TEST (EngineDisplaySnapshot, EmptyRecordMarksNothingSounding)
{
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
        for (int w = 1; w < EngineDisplaySnapshot::versionWord; ++w)
            if (copy.words[static_cast<size_t> (w)] != first)
            {
                ++torn;
                break;
            }
    }
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (publisher->read().words[0], 20000u);
}

} // namespace
