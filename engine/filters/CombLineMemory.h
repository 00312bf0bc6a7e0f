#pragma once

#include "engine/OnDemandBlock.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace velmor
{

struct CombCircuit;
struct CombResonator;
struct DiffuserStage;

/** The delay lines of one filter unit's comb paths in one zeroed block that
    is served on demand (OnDemandBlock): the comb circuit's history ring and
    cross-fade ring (float inputs and double outputs each) and the comb
    resonator's line of doubles, about 350 KB at 48 kHz. The unit holds the
    block only while its comb model runs the circuit or the resonator, so
    that the voice pool's 512 filter channels do not hold theirs all the time
    (a unit on its own holds its block from prepare on, see servedOnDemand).

    The layout follows the host rate: the cross-fade ring the circuit's
    internal rate (twice the host rate), the resonator's part its line at the
    highest render rate (4x oversampling), so that a quality change only
    moves the end of the line's view. Doubles come first, so every sample is
    aligned: history outputs, cross-fade outputs, resonator line, history
    inputs, cross-fade inputs.

    Threads: prepare() runs in the owner's prepare. A new layout (a new host
    rate) frees the block, and a unit used on its own (not servedOnDemand)
    reserves the new one at once; that happens only while the audio thread is
    stopped (the engine's prepare). A prepare with the same layout (a quality
    change, on the audio thread) allocates nothing. setWanted() and
    attachServed() run on the owner's audio thread; service() runs on the
    message thread, needsService() and the read-outs on any thread.

    The diffuser network's twelve lines live in a second block beside it,
    served the same way: wanted only while the unit's diffuser is on, laid
    out for the highest render rate (4x oversampling) so that a quality
    change only shortens the lines' views. A unit used on its own reserves it
    in prepare when its diffuser is on by then, and keeps it. */
struct CombLineMemory
{
    CombLineMemory() = default;
    CombLineMemory (const CombLineMemory&) = delete;
    CombLineMemory& operator= (const CombLineMemory&) = delete;

    /** Bytes of the block for the cross-fade ring's and the resonator line's capacities (samples). */
    static std::size_t blockBytesFor (int crossfadeRingLength, int resonatorCapacity) noexcept;

    /** Binds the lines to this memory and lays the block out for the given
        capacities (see the class comment for the threads). */
    void prepare (CombCircuit& circuit, CombResonator& resonator, int crossfadeSamples, int resonatorSamples) noexcept;

    /** Audio thread: whether the unit's model uses the lines. Wanted, a
        published block is attached at once; not wanted, the lines are
        detached and the block let go, so that the next service frees it. */
    void setWanted (bool shouldHold) noexcept;

    /** Audio thread: attaches the published block when the lines are wanted
        and wait for one (their contents start cleared). Returns whether the
        lines are attached. */
    bool attachServed() noexcept;

    /** Binds the diffuser's lines and lays its block out for the lines at
        capacityRate, viewing those at the stage's own rate (see the class
        comment for the threads); reserveNow (a unit used on its own whose
        diffuser is on) reserves the block at once. */
    void prepareDiffuser (DiffuserStage& stage, double capacityRate, bool reserveNow) noexcept;

    /** Audio thread: whether the unit's diffuser is on (see setWanted). */
    void setDiffuserWanted (bool shouldHold) noexcept;

    /** Audio thread: attaches the diffuser's published block when it is
        wanted (its lines start cleared). Returns whether the lines are attached. */
    bool attachServedDiffuser() noexcept;

    /** Message thread: reserves or frees both blocks as wanted; false when a reservation failed. */
    bool service() noexcept
    {
        const bool comb = block.service();
        return diffuserBlock.service() && comb;
    }

    bool needsService() const noexcept { return block.needsService() || diffuserBlock.needsService(); }
    bool isAttached() const noexcept { return attachedBlock != nullptr; }
    bool isWanted() const noexcept { return block.isWanted(); }
    bool isDiffuserAttached() const noexcept { return attachedDiffuserBlock != nullptr; }
    bool isDiffuserWanted() const noexcept { return diffuserBlock.isWanted(); }
    bool hasFailed() const noexcept { return block.hasFailed() || diffuserBlock.hasFailed(); }
    std::size_t getHeldBytes() const noexcept { return block.getHeldBytes() + diffuserBlock.getHeldBytes(); }

    OnDemandBlock block;
    OnDemandBlock diffuserBlock;

    /** False (a unit used on its own: tests, benches, the effect racks'
        filters): the block is reserved in prepare and held whatever the
        model. True (set by the voice pool): the block is wanted only while
        the comb model runs its circuit or resonator; the owner serves it. */
    bool servedOnDemand = false;

    /** Set to true whenever the wanted state changes, so that an owner of
        many units learns cheaply that a service is due (the voice pool's). */
    std::atomic<bool>* serviceRequest = nullptr;

private:
    void attach (std::byte* base) noexcept;
    void detach() noexcept;
    void attachDiffuser (std::byte* base) noexcept;
    void detachDiffuser() noexcept;

    CombCircuit* circuit = nullptr;
    CombResonator* resonator = nullptr;
    std::byte* attachedBlock = nullptr; ///< audio thread
    int crossfadeRingLength = 0;
    int resonatorCapacity = 0;

    DiffuserStage* diffuser = nullptr;
    std::byte* attachedDiffuserBlock = nullptr; ///< audio thread
    std::array<int, 12> diffuserCapacities{};   ///< samples of each line's part of the block
};

} // namespace velmor
