/*
 * Chooses one of four sources with a seeded generator and offers it tables until the install
 * callback accepts one. A single generator state runs through the start position, the chance tests
 * and the table pick, so equal input and equal callback answers repeat the result.
 */
#include "processor/WavetableRandomiser.h"

namespace velmor::wavetables
{

namespace
{

constexpr float kSilentGainDb = -100.0f;
constexpr double kStateScale = 4294967295.0;
constexpr int kSourceCount = 4;

bool mayChange (const RandomiserSource& source) noexcept
{
    return source.engine == 0 && source.enabled && source.gainDb > kSilentGainDb && !source.bankHasSpectralFrames;
}

} // namespace

int findLoudestSource (const RandomiserSources& sources) noexcept
{
    int loudest = -1;

    for (int s = 0; s < kSourceCount; ++s)
    {
        const auto& source = sources[(size_t) s];

        if (source.enabled && source.gainDb > kSilentGainDb &&
            (loudest < 0 || source.gainDb > sources[(size_t) loudest].gainDb))
            loudest = s;
    }

    return loudest;
}

int randomiseOneSource (uint32_t seed,
                        float probability,
                        const RandomiserSources& sources,
                        const juce::StringArray& sortedCandidates,
                        const InstallWavetable& install)
{
    const int candidateCount = sortedCandidates.size();

    if (candidateCount < 2)
        return -1;

    const int loudest = findLoudestSource (sources);
    uint32_t state = advanceXorshift (seed == 0 ? kZeroSeedReplacement : seed);
    const int start = static_cast<int> (state & 3u);

    for (int k = 0; k < kSourceCount; ++k)
    {
        const int s = (start + k) % kSourceCount;
        const auto& source = sources[(size_t) s];

        if (s == loudest || !mayChange (source))
            continue;

        state = advanceXorshift (state);

        // The state is never 0, so the ratio lies above 0 and at most 1: a probability of 0 skips
        // every source and 1 skips none.
        if (static_cast<double> (state) / kStateScale > static_cast<double> (probability))
            continue;

        const uint32_t pick = advanceXorshift (state);

        for (int j = 0; j < candidateCount; ++j)
        {
            // Tries each candidate once, wrapping round: a pick of 7 among 5 candidates gives 2,
            // 3, 4, 0, 1.
            const auto& candidate =
                sortedCandidates[(int) ((pick % (uint32_t) candidateCount + (uint32_t) j) % (uint32_t) candidateCount)];

            if (candidate != source.currentId && install (s, candidate))
                return s;
        }

        // No table was installed: the next source's test goes on from the pick.
        state = pick;
    }

    return -1;
}

} // namespace velmor::wavetables
