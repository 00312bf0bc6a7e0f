#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "OutputHash.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

/** A voice of the default sound played in blocks with its render horizon
    told, whose open source runs are partly taken through
    renderFrameOutputRun: after a sample that leaves frames waiting in the
    run, the next chunk of them (1, 2, all, 3 or all but one, in turn) goes
    through the frame-output run. Every output sample and every chunk's
    slots go into one hash. */
namespace voicetest
{

struct FrameOutputRunCase
{
    const char* label;
    std::function<void (Snapshot&)> setup; ///< applied to the default sound before the voice takes it
    std::vector<HorizonBlock> blocks;
    uint64_t expectedHash;
};

/** How a passage of odd block sizes holds its note: the note, the plain
    blocks of 256 before the odd ones and the blocks of 256 after the release. */
struct OddBlockShape
{
    int note;
    int heldBlocks;
    int tailBlocks;
};

/** Start, held blocks, blocks of odd sizes, the middle blocks, release and a tail. */
inline std::vector<HorizonBlock> oddBlockPassage (OddBlockShape shape, std::vector<HorizonBlock> middle)
{
    std::vector<HorizonBlock> blocks{ { 256, startNote (shape.note, 0.8f, 1) } };
    appendBlocks (blocks, shape.heldBlocks, 256);
    for (const int n : { 37, 1, 2, 113, 255, 5, 64 })
        blocks.push_back ({ n, {} });
    blocks.insert (blocks.end(), middle.begin(), middle.end());
    blocks.push_back ({ 256, releaseNote() });
    appendBlocks (blocks, shape.tailBlocks, 256);
    return blocks;
}

/** The frames of the open run the chunk after the given number of earlier chunks takes. */
inline int chunkFrames (int chunksBefore, int framesLeft)
{
    switch (chunksBefore % 5)
    {
        case 0:
            return 1;
        case 1:
            return std::min (2, framesLeft);
        case 2:
            return framesLeft;
        case 3:
            return std::min (3, framesLeft);
        default:
            return std::max (1, framesLeft - 1);
    }
}

struct FrameOutputRunVoice
{
    static constexpr double engineRate = 48000.0;
    static constexpr int slotCapacity = velmor::SourceRenderState::runCapacity;

    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::unique_ptr<Snapshot> snapshot;
    OutputHash hash;
    int chunks = 0;     ///< chunks taken through the frame-output run
    int chunkTotal = 0; ///< their frames in all
    std::array<std::array<float, 2>, slotCapacity> slots{};
    int lastChunk = 0; ///< frames of the latest chunk
    /** The frames of the next chunk, from the chunks before it and the frames left in the run. */
    std::function<int (int, int)> chunkPolicy = chunkFrames;
    /** Done to the voice before each chunk, given the chunks before it (may be empty). */
    std::function<void (velmor::Voice&, int)> beforeChunk;
    /** The chunks hand each frame's sends to sendSlots (which go into the hash too). */
    bool takeSends = false;
    std::array<std::array<float, velmor::Voice::sendCount>, slotCapacity> sendSlots{};

    FrameOutputRunVoice (const Snapshot& sound, const FrameOutputRunCase& c)
        : snapshot (std::make_unique<Snapshot> (sound))
    {
        c.setup (*snapshot);
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
    }

    /** Renders sample j of the block, then the next chunk of the open run if frames wait in it. */
    void renderSample (int j, const HorizonBlock& block, std::array<float, 2>& out)
    {
        out = {};
        voice->renderHorizonSamples = block.samples - j;
        voice->renderSample (out[0], out[1], block.publishing && j == block.samples - 1, false, 0);
        hash.add (out[0]);
        hash.add (out[1]);

        lastChunk = 0;
        const int framesLeft = voice->sourceRender.runFramesLeft;
        if (framesLeft > 0)
        {
            lastChunk = std::clamp (chunkPolicy (chunks, framesLeft), 1, framesLeft);
            slots.fill ({ 7.0f, 7.0f }); // overwritten: a slot not written would show
            if (beforeChunk)
                beforeChunk (*voice, chunks);
            if (takeSends)
            {
                sendSlots.fill ({ 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f });
                voice->renderFrameOutputRun (slots.data(), lastChunk, sendSlots.data());
            }
            else
            {
                voice->renderFrameOutputRun (slots.data(), lastChunk);
            }
            for (int i = 0; i < lastChunk; ++i)
            {
                hash.add (slots[static_cast<size_t> (i)][0]);
                hash.add (slots[static_cast<size_t> (i)][1]);
                if (takeSends)
                    for (const float send : sendSlots[static_cast<size_t> (i)])
                        hash.add (send);
            }
            ++chunks;
            chunkTotal += lastChunk;
        }
        voice->renderHorizonSamples = 1;
    }
};

/** Plays every block of the case: the edit before it, then its samples. */
template <typename SampleCheck>
void playFrameOutputRunCase (const FrameOutputRunCase& c, FrameOutputRunVoice& played, SampleCheck afterSample)
{
    for (const auto& block : c.blocks)
    {
        if (block.before)
            block.before (*played.voice, *played.snapshot);
        for (int j = 0; j < block.samples; ++j)
        {
            std::array<float, 2> out{};
            played.renderSample (j, block, out);
            afterSample();
        }
    }
}

} // namespace voicetest
