// The rack's delay-line stages (the clean stereo delay, the comb model of a
// slot's filters and of the Tone Filter) played through passages whose
// output bits were recorded while the rack still reserved every line in
// prepare. The lines are served on demand now: served before the first
// sample, they must give the same bits.
//
// VELMORA_PRINT_RECORDED_BITS=1 prints the table from the current build.

#include "FxRackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace
{

using namespace velmor;
using test::RackFixture;

struct Passage
{
    const char* label;
    std::function<void (FxSlotConfig&)> setUp;
    uint64_t recorded;
};

uint64_t fnv (uint64_t hash, float x)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    for (int k = 0; k < 4; ++k)
    {
        hash ^= (bits >> (8 * k)) & 0xffu;
        hash *= 1099511628211ull;
    }
    return hash;
}

/** 200 ms of a burst (an impulse, then 10 ms of the test signal) and its
    tail through the whole rack, slot 2 set up by the case, the lines served
    once after the configuration as the processor's message thread does. */
uint64_t renderPassage (const Passage& passage, float& peak)
{
    RackFixture f;
    passage.setUp (f.slot (2));
    f.slot (2).mix = 0.75f;
    f.apply();
    f.rack->serviceMemory();

    uint64_t hash = 1469598103934665603ull;
    peak = 0.0f;
    const int burst = static_cast<int> (0.01 * test::rackTestRate);
    const int total = static_cast<int> (0.2 * test::rackTestRate);
    for (int n = 0; n < total; ++n)
    {
        float l = 0.0f, r = 0.0f;
        if (n == 0)
            l = r = 1.0f;
        else if (n < burst)
            test::testSignal (n, l, r);
        f.rack->processClassic (l, r);
        hash = fnv (fnv (hash, l), r);
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }
    return hash;
}

TEST (FxRackServedLines, PassagesKeepTheirRecordedBits)
{
    const Passage passages[] = {
        { "clean delay, ping-pong",
          [] (FxSlotConfig& s)
          {
              s.type = 20;
              s.processor = 8;
              s.legacy.delayTimeLeftMs = 37.0f;
              s.legacy.delayTimeRightMs = 53.0f;
              s.legacy.delayFeedback = 0.6f;
              s.delayRouting = 1;
              s.filterFrequency = 2000.0f;
              s.filterResonance = 0.005f;
          },
          0x1830eff4f21232bcull },
        { "clean delay, synced at 140 BPM",
          [] (FxSlotConfig& s)
          {
              s.type = 20;
              s.processor = 8;
              s.legacy.delayTimeLeftMs = 25.0f;
              s.legacy.delayTimeRightMs = 75.0f;
              s.legacy.delayFeedback = 0.9f;
              s.legacy.delayTempoBpm = 140.0f;
              s.referenceMode = 3;
              s.filterFrequency = 800.0f;
              s.filterResonance = 0.05f;
          },
          0x065a7d79504da312ull },
        { "filter processor on the comb model",
          [] (FxSlotConfig& s)
          {
              s.type = 20;
              s.processor = 1;
              s.filterModel = 3;
              s.filterMode = 0;
              s.filterFrequency = 300.0f;
              s.filterResonance = 0.8f;
          },
          0x976108a145870d67ull },
        { "Tone Filter in its comb mode",
          [] (FxSlotConfig& s)
          {
              s.type = 33;
              auto& settings = *s.settingsFor (33);
              settings.mode = 5;
              settings.controlValues[0] = 440.0f;
              settings.controlValues[1] = 70.0f;
          },
          0x5826bf7c663f11f9ull },
    };

    const bool print = std::getenv ("VELMORA_PRINT_RECORDED_BITS") != nullptr;
    for (const auto& passage : passages)
    {
        float peak = 0.0f;
        const uint64_t hash = renderPassage (passage, peak);
        if (print)
            std::printf ("    %s: 0x%016llxull, peak %g\n", passage.label, (unsigned long long) hash, peak);
        EXPECT_GT (peak, 0.01f) << passage.label;
        EXPECT_EQ (hash, passage.recorded) << passage.label;
    }
}

} // namespace
