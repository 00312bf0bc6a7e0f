#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "OutputHash.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** A voice played in blocks the way the engine's whole-block path plays it:
    before sample j of a block of n samples the voice is told that n - j
    samples remain before anything outside it changes (or, for the reference
    twin, always 1). Between blocks a case may do what a host or the engine
    does: start, release, retrigger or reset a note, apply new parameters,
    change the quality or prepare the voice again. */
namespace voicetest
{

using Snapshot = velmor::EngineParameterSnapshot;
using VoiceEdit = std::function<void (velmor::Voice&, Snapshot&)>;

struct HorizonBlock
{
    int samples;
    VoiceEdit before;        ///< empty: nothing happens before the block
    bool publishing = false; ///< the block's last sample publishes the display record
};

struct HorizonCase
{
    const char* label;
    std::function<void (Snapshot&)> setup; ///< applied to the default sound before the voice takes it
    std::vector<HorizonBlock> blocks;
    uint64_t expectedHash; ///< of the voice played with the horizon
};

struct HorizonVoice
{
    static constexpr double engineRate = 48000.0;

    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::unique_ptr<Snapshot> snapshot;
    bool horizonTold;
    OutputHash hash;

    HorizonVoice (const Snapshot& sound, const HorizonCase& c, bool tellHorizon)
        : snapshot (std::make_unique<Snapshot> (sound))
        , horizonTold (tellHorizon)
    {
        c.setup (*snapshot);
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
    }

    /** Renders sample j of a block of n samples into left and right (both start at 0). */
    void renderSample (int j, const HorizonBlock& block, std::array<float, 2>& out)
    {
        out = {};
        voice->renderHorizonSamples = horizonTold ? block.samples - j : 1;
        voice->renderSample (out[0], out[1], block.publishing && j == block.samples - 1, false, 0);
        voice->renderHorizonSamples = 1;
        hash.add (out[0]);
        hash.add (out[1]);
    }

    /** Plays every block: the edit before it, then its samples. */
    void play (const std::vector<HorizonBlock>& blocks)
    {
        std::array<float, 2> out{};
        for (const auto& block : blocks)
        {
            if (block.before)
                block.before (*voice, *snapshot);
            for (int j = 0; j < block.samples; ++j)
                renderSample (j, block, out);
        }
    }
};

/** Plays the blocks through both voices side by side: each block's edit on
    both, then each sample on both. Stops at the first sample whose outputs
    differ in a bit, or where afterSample (block, sample) or afterBlock (block)
    names what differs; returns where and what, empty when the voices agree
    throughout. */
template <typename AfterSample, typename AfterBlock>
std::string playSideBySide (HorizonVoice& first,
                            HorizonVoice& second,
                            const std::vector<HorizonBlock>& blocks,
                            AfterSample afterSample,
                            AfterBlock afterBlock)
{
    std::array<float, 2> firstOut{}, secondOut{};
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto& block = blocks[b];
        if (block.before)
        {
            block.before (*first.voice, *first.snapshot);
            block.before (*second.voice, *second.snapshot);
        }
        const auto where = [b] (int j) { return "block " + std::to_string (b) + ", sample " + std::to_string (j); };
        for (int j = 0; j < block.samples; ++j)
        {
            first.renderSample (j, block, firstOut);
            second.renderSample (j, block, secondOut);
            if (std::memcmp (firstOut.data(), secondOut.data(), sizeof (firstOut)) != 0)
                return "the outputs differ in " + where (j);
            if (const std::string difference = afterSample (b, j); !difference.empty())
                return difference + " differ in " + where (j);
        }
        if (const std::string difference = afterBlock (b); !difference.empty())
            return difference + " after block " + std::to_string (b);
    }
    return {};
}

/** Edits the snapshot and hands it to the voice, as a parameter change between blocks does. */
inline VoiceEdit applyChange (std::function<void (Snapshot&)> edit)
{
    return [edit] (velmor::Voice& voice, Snapshot& snapshot)
    {
        edit (snapshot);
        voice.applyParameters (snapshot);
    };
}

inline VoiceEdit startNote (int note, float velocity, uint64_t stamp)
{
    return [=] (velmor::Voice& voice, Snapshot&) { voice.startNote (note, velocity, 1, stamp); };
}

inline VoiceEdit releaseNote()
{
    return [] (velmor::Voice& voice, Snapshot&) { voice.release(); };
}

/** Routes source to destination through the first slot without a source
    (the default sound holds every slot enabled with source 0). */
inline void addSourceRoute (Snapshot& s, int source, int destination, float amount)
{
    for (auto& route : s.synth.routes)
        if (!route.enabled || route.source == 0)
        {
            route = {};
            route.enabled = true;
            route.source = source;
            route.destination = destination;
            route.amount = amount;
            return;
        }
}

/** count blocks of the given size with nothing between them. */
inline void appendBlocks (std::vector<HorizonBlock>& blocks, int count, int samples, bool publishing = false)
{
    for (int b = 0; b < count; ++b)
        blocks.push_back ({ samples, {}, publishing });
}

} // namespace voicetest
