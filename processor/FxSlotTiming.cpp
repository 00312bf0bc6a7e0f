/*
 * Reduces the slots' type codes to two figures, with no state kept between calls. The tail is the
 * longest one found, never a sum, while latency adds up slot by slot and then depends on the
 * routing. Both pass over codes that isValidTypeCode rejects, so such a slot adds nothing.
 */
#include "processor/FxSlotTiming.h"

#include <algorithm>
#include <cmath>

namespace velmor::fxtiming
{

namespace
{

// Effect type codes (type + 1) that change the tail or the latency.
constexpr int spaceReverbCode = 15;
constexpr int characterDelayCode = 16;
constexpr int pitchHarmonyCode = 17;
constexpr int granularGlitchCode = 22;
constexpr int spectralFormantCode = 23;
constexpr int lookaheadLimiterCode = 30;
constexpr int convolutionReverbCode = 33;

constexpr double defaultTailSeconds = 30.0;
constexpr double endlessTailSeconds = 3600.0;
constexpr double delayTailSeconds = 600.0;
constexpr double pitchTailSeconds = 120.0;

constexpr int spectralFormantLatency = 1024;  // one analysis frame
constexpr int convolutionLatency = 128;       // the partitioned convolution's first block
constexpr double lookaheadSeconds = 0.005;

int slotLatency (int code, double sampleRate) noexcept
{
    if (! isValidTypeCode (code))
        return 0;

    switch (code)
    {
        case spectralFormantCode: return spectralFormantLatency;
        // Rounds up to whole samples: at 44100 Hz, 220.5 becomes 221.
        case lookaheadLimiterCode: return static_cast<int> (std::ceil (lookaheadSeconds * sampleRate));
        case convolutionReverbCode: return convolutionLatency;
        default: return 0;
    }
}

} // namespace

bool isValidTypeCode (int code) noexcept
{
    // In codes this accepts 1 and 12..57; 0 and 2..11 are rejected.
    return code == 1 || (code - 1 >= 11 && code - 1 <= 56);
}

double tailSeconds (const TypeCodes& codes) noexcept
{
    double tail = defaultTailSeconds;

    for (const int code : codes)
    {
        if (! isValidTypeCode (code))
            continue;

        // No other tail is longer, so the remaining slots need no look.
        if (code == spaceReverbCode || code == granularGlitchCode || code == spectralFormantCode)
            return endlessTailSeconds;

        if (code == characterDelayCode)
            tail = std::max (tail, delayTailSeconds);
        else if (code == pitchHarmonyCode)
            tail = std::max (tail, pitchTailSeconds);
    }

    return tail;
}

int latencySamples (const TypeCodes& codes, const Branches& branches, int routingMode, double sampleRate) noexcept
{
    int total = 0;
    int branchSums[3] {};

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const int amount = slotLatency (codes[(size_t) slot], sampleRate);
        total += amount;
        // Clamping keeps the index inside the array: branch -1 counts as 0, branch 7 as 2.
        branchSums[std::clamp (branches[(size_t) slot], 0, 2)] += amount;
    }

    // Branch sums of 1024, 128 and 221 give 1024 + 221 = 1245 here, but 1373 in every other mode.
    if (std::min (routingMode, 2) == 1)
        return std::max (branchSums[0], branchSums[1]) + branchSums[2];

    return total;
}

} // namespace velmor::fxtiming
