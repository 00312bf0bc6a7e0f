#pragma once

#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

/** What the render regression passages share: a note event at a sample
    offset, the FNV-1a hash of the bit patterns of every output sample, an
    engine that renders blocks into that hash, routes added to a snapshot and
    the checks of a passage's hash against the recorded one. */
namespace voicetest
{

inline velmor::EngineEvent noteEvent (velmor::EngineEventType type, int note, float velocity, int offset)
{
    velmor::EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.note = note;
    event.channel = 1;
    event.velocity = velocity;
    event.sampleOffset = offset;
    return event;
}

struct OutputHash
{
    uint64_t value = 1469598103934665603ull;
    bool finite = true;
    float peak = 0.0f; ///< the largest magnitude, to tell a silent passage

    void addWord (uint32_t bits)
    {
        for (int k = 0; k < 4; ++k)
        {
            value ^= (bits >> (8 * k)) & 0xffu;
            value *= 1099511628211ull;
        }
    }

    void add (float x)
    {
        finite = finite && std::isfinite (x);
        peak = std::max (peak, std::abs (x));
        uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        addWord (bits);
    }
};

/** An engine at 48 kHz in blocks of 256 whose every output sample, left
    then right, goes into one hash. */
class HashedRender
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    /** The sound the passages start from: 16 voices, source 1 on. */
    static std::unique_ptr<velmor::EngineParameterSnapshot> startingSnapshot()
    {
        auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
        snapshot->synth.filterPair.voiceLimit = 16;
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        return snapshot;
    }

    explicit HashedRender (const velmor::EngineParameterSnapshot& snapshot)
    {
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (snapshot);
        engine->setOutputGain (1.0f);
    }

    void renderBlock (const std::vector<velmor::EngineEvent>& events)
    {
        engine->renderBlock (
            left.data(), right.data(), blockSize, events.empty() ? nullptr : events.data(), static_cast<int> (events.size()));
        for (size_t i = 0; i < left.size(); ++i)
        {
            hash.add (left[i]);
            hash.add (right[i]);
        }
    }

    std::unique_ptr<velmor::SynthEngine> engine = std::make_unique<velmor::SynthEngine>();
    OutputHash hash;

private:
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

/** Enables the first free route slot with the given source, destination,
    amount and via; does nothing when every slot is taken. */
inline void addRoute (velmor::EngineParameterSnapshot& s, int source, int destination, float amount, int via = 0)
{
    for (auto& route : s.synth.routes)
        if (!route.enabled)
        {
            route.enabled = true;
            route.source = source;
            route.destination = destination;
            route.amount = amount;
            route.via = via;
            return;
        }
    ADD_FAILURE() << "addRoute: no free route slot";
}

inline void removeRoutes (velmor::EngineParameterSnapshot& s)
{
    for (auto& route : s.synth.routes)
        route.enabled = false;
}

/** Prints the passage's hash as a line to copy into a case table, then
    checks that the output is finite, louder than audibleAbove when that is
    given, and hashes to the recorded value. */
inline void expectRecordedHash (const char* group,
                                const char* label,
                                const OutputHash& hash,
                                uint64_t expected,
                                std::optional<float> audibleAbove = std::nullopt)
{
    std::printf ("[%s] %-72s 0x%016llxull peak %g\n",
                 group,
                 label,
                 static_cast<unsigned long long> (hash.value),
                 static_cast<double> (hash.peak));
    EXPECT_TRUE (hash.finite) << label;
    if (audibleAbove)
    {
        EXPECT_GT (hash.peak, *audibleAbove) << label << ": the passage should not be silent";
    }
    EXPECT_EQ (hash.value, expected) << label;
}

/** Guards the guard: no two cases of a table may record the same hash, so
    that every case exercises a path of its own. */
template <typename Cases>
void expectDistinctHashes (const Cases& cases)
{
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = i + 1; j < cases.size(); ++j)
            EXPECT_NE (cases[i].expectedHash, cases[j].expectedHash) << cases[i].label << " / " << cases[j].label;
}

} // namespace voicetest
