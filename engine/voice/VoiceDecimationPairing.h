#pragma once

#include "engine/voice/VoiceFilterRoutes.h"
#include "engine/voice/VoiceRecords.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct Voice;

/** The frames of the output samples a run has rendered but not yet brought
    down to the engine rate: a stretch of samples on one decimation path,
    so that the path's filters take all of them in one pass. */
struct PendingFrames
{
    static constexpr int capacity = 256; ///< output samples: a block of 256 in one stretch (10 KB)
    static constexpr int maxFramesPerSample = 4;

    /** Frame f of pending sample i at i x framesPerSample + f, as (left, right). */
    std::array<std::array<float, 2>, capacity * maxFramesPerSample> frames;
    std::array<std::array<float, 2>, capacity> outputs;
};

/** A voice's last steady chunk of its run, held before its main filters:
    its filter inputs (kept here, or the shared silent lane), filters 3 and
    4's inputs and route settings when the sources feed them, where its
    output frames go and its settled output stage's level and gain. All its
    filters and the output stage run later, alone or beside the next voice's
    (finishPendingChunk, processMainFiltersRunPair, routeExtraFilterLanesOfTwo). */
struct PendingChunk
{
    static constexpr int capacity = 512; ///< frames: a run of 256 samples at 2x (16 KB of lanes)
    using Lane = std::array<std::array<float, 2>, capacity>;

    Voice* voice = nullptr; ///< null while no chunk waits
    std::array<float, 2>* slots = nullptr;
    int frames = 0;
    const std::array<float, 2>* filter1 = nullptr;
    const std::array<float, 2>* filter2 = nullptr;
    const std::array<float, 2>* direct = nullptr;
    bool extraFed = false; ///< filters 3 and 4 take extraInputs; their outputs are added after the main filters'
    float level = 0.0f;
    float outputGain = 1.0f;
    FilterRouteSettings extraSettings;
    std::array<Lane, 3> inputs; ///< filter 1, filter 2, direct
    std::array<std::array<float, 4>, capacity> extraInputs; ///< each frame's filter 3 and 4 inputs (8 KB)
    Lane extraOutputs;
    Lane filtered;
};

/** The waiting chunk's main filters alone, then its output stage into its
    slots (VoiceFrameOutputRun.cpp). */
void finishPendingChunk (PendingChunk& chunk) noexcept;

/** accumulator[j] + outputs[j] side by side, each sum flushed (flushFloat). */
void addFlushedOutputs (float* left, float* right, const std::array<float, 2>* outputs, int count) noexcept;

/** What follows a stretch's decimation, exactly as after each sample: the
    change-over where the path changed or an offset still decays, the last
    output kept for a later change-over, and the outputs added to the run's
    output at left and right (the stretch's first sample). */
void finishDecimatedStretch (OutputDecimation& decimation,
                             std::array<std::array<float, 2>, PendingFrames::capacity>& outputs,
                             int count,
                             bool startsWithChange,
                             float* left,
                             float* right) noexcept;

/** Lets the engine's whole-block path decimate two voices' last stretches in
    one loop, so that the two filter recurrences overlap. A voice whose last
    stretch is on the anti-alias path leaves it here instead of finishing it
    (offer); the stretch waits for the next
    voice that does the same, and the two are decimated together and added
    in pool order, the waiting voice first. Before a voice adds samples of
    its own that the waiting stretch also covers, the waiting one is
    finished alone, so every sample of the block still takes the voices'
    outputs in pool order. Owned by the engine: nothing here allocates. */
class DecimationPairing
{
public:
    /** Tests: false makes offer refuse, so every voice decimates as it goes. */
    bool enabled = true;

    /** The frame buffer a voice renders its run into: the one the waiting stretch does not hold. */
    PendingFrames& freeFrames() noexcept { return buffers[waitingBuffer == 0 ? 1u : 0u]; }

    /** The shape of a voice's last stretch. */
    struct Stretch
    {
        int count = 0;                 ///< output samples
        int framesPerSample = 0;
        bool startsWithChange = false; ///< its first sample is the first on a new path
    };

    /** Takes the voice's last stretch (in frames, which freeFrames() gave it
        at the start of its run, going to left and right), pairing it with
        the waiting one where both have the same length and frames per
        sample, else finishing the waiting one and waiting instead. False
        when it does not take it (disabled or not a stretch it can pair): the
        voice then finishes it itself. */
    bool offer (Voice& voice, PendingFrames& frames, Stretch stretch, float* left, float* right) noexcept;

    /** Before a voice adds count samples at left: finishes the waiting
        stretch if it covers any of them. */
    void finishWaitingBefore (const float* left, int count) noexcept;

    /** Finishes the waiting stretch, if any (the end of the engine's voice run). */
    void finishWaiting() noexcept;

    /** Stretches decimated in pairs since the engine was made (tests). */
    uint64_t pairedStretches = 0;

    // ---- the last steady chunks' main filters, paired the same way ----
    // A voice whose last steady chunk ends its run (the frames of its last
    // stretch) may leave the chunk here before its main filters; the next
    // voice's last chunk then runs its filters beside it. A waiting chunk is
    // finished before anything reads its frames: before its stretch is
    // decimated, and at finishWaiting.

    /** Tests: false keeps every chunk with its voice. */
    bool chunksEnabled = true;

    /** The end of the frames the voice's run renders into freeFrames() (null: none may wait). */
    void setRunEnd (const std::array<float, 2>* end) noexcept { runEnd = end; }

    /** A chunk whose frames end at chunkEnd is the last of the run and may wait. */
    bool chunkMayWait (const std::array<float, 2>* chunkEnd) const noexcept
    {
        return enabled && chunksEnabled && runEnd != nullptr && chunkEnd == runEnd;
    }

    /** The waiting chunk's record (voice null when none waits). */
    PendingChunk& pendingChunk() noexcept { return chunk; }

    /** Finishes the waiting chunk, if any, alone. */
    void finishWaitingChunk() noexcept;

    /** Finishes the waiting chunk if it is the voice's. */
    void finishChunkOf (const Voice& voice) noexcept
    {
        if (chunk.voice == &voice)
            finishWaitingChunk();
    }

    /** Chunks whose main filters ran beside another voice's (tests). */
    uint64_t pairedChunks = 0;
    /** Pairs of chunks whose filters 3 and 4 ran frames side by side (tests). */
    uint64_t pairedExtraChunks = 0;

private:
    struct Waiting
    {
        Voice* voice = nullptr;
        float* left = nullptr;
        float* right = nullptr;
        Stretch stretch;
    };

    void finish (const Waiting& stretch, PendingFrames& frames) noexcept;
    /** Finishes the waiting stretch alone; its voice's chunk waits no longer. */
    void finishWaitingStretch() noexcept;

    std::array<PendingFrames, 2> buffers;
    PendingChunk chunk;
    const std::array<float, 2>* runEnd = nullptr;
    Waiting waiting;
    int waitingBuffer = -1; ///< which buffer the waiting stretch holds, -1 when none waits
};

} // namespace velmor
