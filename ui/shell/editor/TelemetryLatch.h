#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor::ui
{
/** The output analysis record as the audio thread publishes it: a sequence
    counter that is odd while it writes, and four values. */
struct TelemetryWords
{
    static constexpr int valueCount = 4;
    const std::atomic<uint32_t>& sequence;
    const std::atomic<float>* values; ///< valueCount of them
};

struct TelemetryReading
{
    uint32_t sequence = 0;
    std::array<float, 4> values{};
};

/** Reads the record without a lock: up to 8 attempts, each taken only when
    the counter is even and unchanged across the copy. A record still busy
    after 8 attempts reads as zeros. Message thread; never waits. */
TelemetryReading readTelemetry (const TelemetryWords& words) noexcept;

/** What the readouts show of the record: the last complete record, held
    while it keeps changing and zeroed once it has not changed for 0.3 s.
    Plain state; message thread. */
struct TelemetryLatch
{
    static constexpr int readAttempts = 8;
    static constexpr double staleSeconds = 0.3;

    TelemetryReading latched;
    double latchedAt = 0.0;

    void update (const TelemetryReading& reading, double nowSeconds) noexcept;
};
} // namespace velmor::ui
