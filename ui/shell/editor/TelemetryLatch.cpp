/*
 * Copies analysis values that the audio thread may be rewriting, retrying at once when the counter
 * shows an overlap, and latches readings whose sequence is new.
 */
#include "ui/shell/editor/TelemetryLatch.h"

namespace velmor::ui
{
TelemetryReading readTelemetry (const TelemetryWords& words) noexcept
{
    for (int attempt = 0; attempt < TelemetryLatch::readAttempts; ++attempt)
    {
        const auto before = words.sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        TelemetryReading reading;
        for (size_t i = 0; i < reading.values.size(); ++i)
            reading.values[i] = words.values[i].load (std::memory_order_relaxed);
        // Keeps the relaxed value loads ahead of the second counter load. Without it the counter
        // could be checked too early and a mixed copy accepted.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (words.sequence.load (std::memory_order_relaxed) == before)
        {
            reading.sequence = before;
            return reading;
        }
    }
    return {};
}

void TelemetryLatch::update (const TelemetryReading& reading, double nowSeconds) noexcept
{
    if (reading.sequence != 0 && reading.sequence != latched.sequence)
    {
        latched = reading;
        latchedAt = nowSeconds;
    }
    if (nowSeconds - latchedAt > staleSeconds)
        latched = {};
}
} // namespace velmor::ui
