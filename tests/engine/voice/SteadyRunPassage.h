#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** A voice played through the whole-block path the way the engine plays it:
    each block is split at the passage's steps into runs of renderSampleRun
    (the horizon ends at the next step), the block's last run publishes the
    display record on the blocks that publish, and the output buffers and
    sends already hold what earlier voices left. Shared by the steady run's
    guard and its lockstep test. */
namespace voicetest
{

using SteadySnapshot = velmor::EngineParameterSnapshot;
using SteadyEdit = std::function<void (velmor::Voice&, SteadySnapshot&)>;

/** Something that happens to the voice before the given sample. */
struct SteadyStep
{
    int sample;
    SteadyEdit apply;
};

struct SteadyPassage
{
    const char* label;
    bool defaultSound; ///< else the engine's one-source sound
    std::function<void (SteadySnapshot&)> setup;
    int samples;
    std::vector<int> blockSizes; ///< cycled through
    int publishEvery;            ///< every n-th block publishes; 0: none does
    std::vector<SteadyStep> steps;
    uint64_t expectedHash;
};

inline SteadyEdit steadyChange (std::function<void (SteadySnapshot&)> edit)
{
    return [edit] (velmor::Voice& voice, SteadySnapshot& snapshot)
    {
        edit (snapshot);
        voice.applyParameters (snapshot);
    };
}

inline SteadyEdit steadyNote (int note, uint64_t stamp, double glideFrom = -1.0, float glideSeconds = 0.0f)
{
    return [=] (velmor::Voice& voice, SteadySnapshot&)
    { voice.startNote (note, 0.8f, 1, stamp, glideFrom, glideSeconds); };
}

inline SteadyEdit steadyRelease()
{
    return [] (velmor::Voice& voice, SteadySnapshot&) { voice.release(); };
}

/** What the other voices of a block left in the buffers: the voice adds to it. */
inline float steadyEarlierVoices (int sample)
{
    return 0.001f * static_cast<float> (sample % 13) - 0.006f;
}

struct SteadyRender
{
    static constexpr double engineRate = 48000.0;
    using Sends = std::array<float, velmor::Voice::sendCount>;

    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::unique_ptr<SteadySnapshot> snapshot;
    std::vector<float> left, right;
    std::vector<Sends> sends;
    OutputHash hash;
    float voicePeak = 0.0f; ///< the largest magnitude the voice added, to tell a silent passage

    /** Prepares the voice with the passage's sound; configure runs before the passage (may be empty). */
    SteadyRender (const SteadyPassage& p, const std::function<void (velmor::Voice&)>& configure)
        : snapshot (std::make_unique<SteadySnapshot> (p.defaultSound ? defaultSoundSnapshot() : SteadySnapshot{}))
    {
        if (!p.defaultSound)
        {
            snapshot->synth.filterPair.voiceLimit = 16;
            snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        }
        if (p.setup)
            p.setup (*snapshot);
        voice->params.synth.filterRouting.qualityMode = snapshot->synth.filterRouting.qualityMode;
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
        if (configure)
            configure (*voice);
    }

    /** Plays samples [from, to) of the passage (from at a block start). */
    void play (const SteadyPassage& p, int from, int to)
    {
        const auto n = static_cast<size_t> (to);
        left.resize (n);
        right.resize (n);
        sends.resize (n);
        for (int k = from; k < to; ++k)
        {
            const auto i = static_cast<size_t> (k);
            left[i] = steadyEarlierVoices (k);
            right[i] = -steadyEarlierVoices (k + 5);
            sends[i].fill (steadyEarlierVoices (k + 2));
        }

        int start = from;
        while (start < to)
        {
            const int size = p.blockSizes[static_cast<size_t> (blockIndex) % p.blockSizes.size()];
            const int end = std::min (start + size, to);
            const bool publishes = p.publishEvery > 0 && (blockIndex + 1) % p.publishEvery == 0;
            ++blockIndex;
            playBlock (p, start, end, publishes);
            start = end;
        }

        for (int k = from; k < to; ++k)
        {
            const auto i = static_cast<size_t> (k);
            voicePeak = std::max (voicePeak, std::abs (left[i] - steadyEarlierVoices (k)));
            hash.add (left[i]);
            hash.add (right[i]);
            for (const float s : sends[i])
                hash.add (s);
        }
    }

private:
    int blockIndex = 0;
    size_t nextStep = 0;

    void playBlock (const SteadyPassage& p, int start, int end, bool publishes)
    {
        int run = start;
        while (run < end)
        {
            while (nextStep < p.steps.size() && p.steps[nextStep].sample <= run)
                p.steps[nextStep++].apply (*voice, *snapshot);
            const int stepAt = nextStep < p.steps.size() ? p.steps[nextStep].sample : end;
            const int runEnd = std::clamp (stepAt, run + 1, end);
            const auto i = static_cast<size_t> (run);
            if (voice->isActive())
                voice->renderSampleRun (
                    left.data() + i, right.data() + i, runEnd - run, publishes && runEnd == end, sends.data() + i);
            run = runEnd;
        }
    }
};

} // namespace voicetest
