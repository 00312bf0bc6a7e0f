#pragma once

// Note passages for the voice's run lockstep tests: a note held through
// given blocks, released, then a second note on another key.

#include "HorizonPassage.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace voicetest
{

/** count blocks of samples each. */
inline std::vector<HorizonBlock> blocksOf (int count, int samples)
{
    std::vector<HorizonBlock> blocks;
    appendBlocks (blocks, count, samples);
    return blocks;
}

/** One block of each size, nothing between them. */
inline std::vector<HorizonBlock> blocksOfSizes (std::initializer_list<int> sizes)
{
    std::vector<HorizonBlock> blocks;
    for (const int n : sizes)
        blocks.push_back ({ n, {} });
    return blocks;
}

/** A note, the middle blocks, its release and a tail; then a second note on another key. */
inline std::vector<HorizonBlock> played (std::vector<HorizonBlock> middle)
{
    std::vector<HorizonBlock> blocks{ { 256, startNote (57, 0.8f, 1) } };
    blocks.insert (blocks.end(), middle.begin(), middle.end());
    blocks.push_back ({ 256, releaseNote() });
    appendBlocks (blocks, 6, 256);
    blocks.push_back ({ 300, startNote (69, 0.6f, 2) });
    appendBlocks (blocks, 8, 256);
    return blocks;
}

/** Sources B, C and D sound beside A on the core tables at their own
    positions, on one pitch and phase: their resting reads may share a pass. */
inline void wavetablesBesideA (Snapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
    s.synth.sourceCore.gain = { 0.5f, 0.3f, 0.25f, 0.2f };
}

/** Both twins take the banks and their parameters again, as an engine's voice is prepared. */
inline void prepareTwins (HorizonVoice& first,
                          HorizonVoice& second,
                          const std::array<const velmor::WavetableBank*, velmor::Voice::sourceCount>& banks)
{
    for (auto* twin : { &first, &second })
    {
        twin->voice->prepare (HorizonVoice::engineRate, banks);
        twin->voice->applyParameters (*twin->snapshot);
    }
}

/** playSideBySide of a told voice and its frame-by-frame twin; samplesInRuns
    counts the samples the told voice renders inside a source run. */
template <typename AfterBlock>
std::string playCountingRuns (HorizonVoice& told,
                              HorizonVoice& reference,
                              const std::vector<HorizonBlock>& blocks,
                              int& samplesInRuns,
                              AfterBlock afterBlock)
{
    samplesInRuns = 0;
    return playSideBySide (
        told,
        reference,
        blocks,
        [&] (size_t, int)
        {
            samplesInRuns += told.voice->sourceRender.runFramesLeft > 0 ? 1 : 0;
            return std::string{};
        },
        afterBlock);
}

} // namespace voicetest
