#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "OutputHash.h"

#include <array>
#include <functional>
#include <memory>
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
