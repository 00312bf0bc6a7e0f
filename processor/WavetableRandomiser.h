#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>

namespace velmor::wavetables
{

/** What the wavetable randomiser needs to know of one oscillator source. */
struct RandomiserSource
{
    bool enabled = false; // enable switch at 0.5 or more
    float gainDb = -100.0f;
    int engine = 0; // 0 is the wavetable engine
    bool bankHasSpectralFrames = false;
    juce::String currentId;
};

using RandomiserSources = std::array<RandomiserSource, 4>;

/** Installs a table for a source; false lets the randomiser try the next candidate. */
using InstallWavetable = std::function<bool (int source, const juce::String& contentId)>;

/** Seed used in place of 0, which the xorshift generator cannot leave. */
inline constexpr uint32_t kZeroSeedReplacement = 0x9E3779B9u;

/** One step of the 32-bit xorshift generator (shifts 13, 17, 5). */
constexpr uint32_t advanceXorshift (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** The enabled source with the highest gain above -100 dB (lower index on a tie), or -1. */
int findLoudestSource (const RandomiserSources& sources) noexcept;

/** Gives at most one source a different table from the sorted candidate list,
    never the loudest source, never a source that is disabled, silent, not on the
    wavetable engine or playing spectral frames, and never the table it already
    plays. Each other source is chosen with the given probability. Deterministic
    for a seed. Returns the source that changed, or -1. Message thread. */
int randomiseOneSource (uint32_t seed,
                        float probability,
                        const RandomiserSources& sources,
                        const juce::StringArray& sortedCandidates,
                        const InstallWavetable& install);

} // namespace velmor::wavetables
