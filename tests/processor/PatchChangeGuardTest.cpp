/*
 * Drives the guard that softens a patch change by playing constant levels through it, so each
 * deviation in the output comes from the guard. A test first lets the idle guard hear an old
 * sound, then calls start and processes the new one in place. The old sound must come before
 * start, because the crossfade begins from the last sample heard.
 */
#include "processor/PatchChangeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

/** A guard that has just played a steady old sound at `oldLevel` on both channels. */
velmor::PatchChangeGuard guardAfter (float oldLevel)
{
    velmor::PatchChangeGuard guard;
    guard.prepare (rate);
    std::vector<float> left (64, oldLevel), right (64, oldLevel);
    guard.process (left.data(), right.data(), (int) left.size());
    return guard;
}

TEST (PatchChangeGuard, IdleGuardPassesTheSignalUntouched)
{
    auto guard = guardAfter (0.5f);
    // Opposite signs on the two channels would reveal swapped or mixed channels.
    std::vector<float> left (256, 0.95f), right (256, -0.95f);
    guard.process (left.data(), right.data(), 256);
    EXPECT_FLOAT_EQ (left[100], 0.95f);
    EXPECT_FLOAT_EQ (right[255], -0.95f);
}

TEST (PatchChangeGuard, AJumpToALoudSoundIsHeldBelowTheLimitForEightyMilliseconds)
{
    struct Case
    {
        const char* label;
        float oldLevel;
        float newLevel;
    };
    const Case cases[] = {
        { "quiet old sound, loud new sound", 0.05f, 1.0f },
        { "loud old sound, louder new sound", 0.3f, 2.0f },
        { "silence before the change", 0.0f, 1.5f },
    };

    for (const auto& c : cases)
    {
        auto guard = guardAfter (c.oldLevel);
        guard.start();

        // Rounded up to whole samples, so the block covers the full window.
        const int window = (int) std::ceil (rate * velmor::PatchChangeGuard::windowSeconds);
        std::vector<float> left (window, c.newLevel), right (window, -c.newLevel);
        guard.process (left.data(), right.data(), window);

        // The limit never exceeds the highest threshold or the held old level.
        const float bound = std::max (velmor::PatchChangeGuard::highestThreshold, c.oldLevel) + 1.0e-4f;
        for (int i = 0; i < window; ++i)
        {
            ASSERT_LE (std::abs (left[(size_t) i]), bound) << c.label << " at " << i;
            ASSERT_LE (std::abs (right[(size_t) i]), bound) << c.label << " at " << i;
        }

        // After the window the gain recovers and settles at exactly 1.
        std::vector<float> tail ((size_t) rate, c.newLevel);
        guard.process (tail.data(), nullptr, (int) tail.size());
        // The comparison is exact on purpose: a recovery that merely came close to 1 would fail
        // here. The tail lasts one second, 48,000 samples, to give the gain time to settle.
        EXPECT_EQ (guard.gain, 1.0f) << c.label;
        EXPECT_FALSE (guard.isActive()) << c.label;
        EXPECT_EQ (tail.back(), c.newLevel) << c.label;
    }
}

TEST (PatchChangeGuard, TheCrossfadeStartsFromTheLastOldSample)
{
    auto guard = guardAfter (0.4f);
    guard.start();

    // The new sound is silence, so whatever comes out is the fading old sample. A fade of 4 ms is
    // 192 samples at 48 kHz, and these 8 cover a small part of it, so the last one is lower than
    // the first but still above 0.
    std::vector<float> left (8, 0.0f);
    guard.process (left.data(), nullptr, 8);
    // Four milliseconds at 48 kHz: the first samples stay close to the old level.
    EXPECT_NEAR (left[0], 0.4f, 0.01f);
    EXPECT_LT (left[7], left[0]);
    EXPECT_GT (left[7], 0.0f);
}

TEST (PatchChangeGuard, AResetForgetsTheOldSound)
{
    auto guard = guardAfter (0.8f);
    guard.reset();
    guard.start();

    std::vector<float> left (4, 0.0f);
    guard.process (left.data(), nullptr, 4);
    EXPECT_FLOAT_EQ (left[0], 0.0f); // nothing held to fade from
}

TEST (PatchChangeGuard, EmptyAndMonoBlocksAreSafe)
{
    auto guard = guardAfter (0.2f);
    guard.start();
    // Neither missing channels nor a length of 0 may disturb a started guard; the mono block that
    // follows must still be processed. With no right channel, the right memory has to match the
    // left.
    guard.process (nullptr, nullptr, 16);
    std::vector<float> mono (16, 0.1f);
    guard.process (mono.data(), nullptr, 0);
    guard.process (mono.data(), nullptr, 16);
    EXPECT_EQ (guard.lastRight, guard.lastLeft);
}

} // namespace
