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

/** The delay lines of one filter unit's comb paths, each path in a zeroed
    block of its own that is served on demand (OnDemandBlock): the comb
    circuit's history ring and cross-fade ring (float inputs and double
    outputs each, about 200 KB at 48 kHz) in the circuit block, the comb
    resonator's line of doubles (about 150 KB at 48 kHz) in the resonator
    block. The unit holds a path's block only while its comb model has that
    path switched on, so that the voice pool's 512 filter channels do not
    hold theirs all the time and a channel on one path does not hold the
    other's (a unit on its own holds both from prepare on, see
    servedOnDemand).

    The layout follows the host rate: the cross-fade ring the circuit's
    internal rate (twice the host rate), the resonator's line the highest
    render rate (4x oversampling), so that a quality change only moves the
    end of the line's view. In the circuit block doubles come first, so
    every sample is aligned: history outputs, cross-fade outputs, history
    inputs, cross-fade inputs.

    Threads: prepare() runs in the owner's prepare. A new layout (a new host
    rate) frees the blocks, and a unit used on its own (not servedOnDemand)
    reserves the new ones at once; that happens only while the audio thread
    is stopped (the engine's prepare). A prepare with the same layout (a
    quality change, on the audio thread) allocates nothing. setWanted(),
    setPathsWanted() and the attach calls run on the owner's audio thread;
    service() runs on the message thread, needsService() and the read-outs
    on any thread.

    The diffuser network's twelve lines live in a third block beside them,
    served the same way: wanted only while the unit's diffuser is on, laid
    out for the highest render rate (4x oversampling) so that a quality
    change only shortens the lines' views. A unit used on its own reserves it
    in prepare when its diffuser is on by then, and keeps it. */
struct CombLineMemory
{
    CombLineMemory() = default;
    CombLineMemory (const CombLineMemory&) = delete;
    CombLineMemory& operator= (const CombLineMemory&) = delete;

    /** Bytes of the circuit's block for the cross-fade ring's capacity (samples). */
    static std::size_t circuitBlockBytesFor (int crossfadeRingLength) noexcept;

    /** Bytes of the resonator's block for the line's capacity (samples). */
    static std::size_t resonatorBlockBytesFor (int resonatorCapacity) noexcept;

    /** Binds the lines to this memory and lays the blocks out for the given
        capacities (see the class comment for the threads). */
    void prepare (CombCircuit& circuit, CombResonator& resonator, int crossfadeSamples, int resonatorSamples) noexcept;

    /** Audio thread: whether the unit's model uses the lines of both paths
        (an effect slot's filter on the comb model). */
    void setWanted (bool shouldHold) noexcept { setPathsWanted (shouldHold, shouldHold); }

    /** Audio thread: which paths' lines the unit's model uses. A wanted
        path's published block is attached at once; a path not wanted is
        detached and its block let go, so that the next service frees it. */
    void setPathsWanted (bool circuitLines, bool resonatorLine) noexcept;

    /** Audio thread: attaches the circuit's published block when its rings
        are wanted and wait for one (they start cleared). Returns whether the
        rings are attached. */
    bool attachServedCircuit() noexcept;

    /** Audio thread: the same for the resonator's line. */
    bool attachServedResonator() noexcept;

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

    /** Message thread: reserves or frees the blocks as wanted; false when a reservation failed. */
    bool service() noexcept
    {
        const bool circuitServed = circuitBlock.service();
        const bool resonatorServed = resonatorBlock.service();
        return diffuserBlock.service() && circuitServed && resonatorServed;
    }

    bool needsService() const noexcept
    {
        return circuitBlock.needsService() || resonatorBlock.needsService() || diffuserBlock.needsService();
    }
    /** Whether the lines of any comb path are attached. */
    bool isAttached() const noexcept { return isCircuitAttached() || isResonatorAttached(); }
    bool isCircuitAttached() const noexcept { return attachedCircuitBlock != nullptr; }
    bool isResonatorAttached() const noexcept { return attachedResonatorBlock != nullptr; }
    /** Whether the lines of any comb path are wanted. */
    bool isWanted() const noexcept { return circuitBlock.isWanted() || resonatorBlock.isWanted(); }
    bool isDiffuserAttached() const noexcept { return attachedDiffuserBlock != nullptr; }
    bool isDiffuserWanted() const noexcept { return diffuserBlock.isWanted(); }
    bool hasFailed() const noexcept
    {
        return circuitBlock.hasFailed() || resonatorBlock.hasFailed() || diffuserBlock.hasFailed();
    }
    std::size_t getHeldBytes() const noexcept
    {
        return circuitBlock.getHeldBytes() + resonatorBlock.getHeldBytes() + diffuserBlock.getHeldBytes();
    }

    OnDemandBlock circuitBlock;
    OnDemandBlock resonatorBlock;
    OnDemandBlock diffuserBlock;

    /** False (a unit used on its own: tests, benches, the effect racks'
        filters): the block is reserved in prepare and held whatever the
        model. True (set by the voice pool): a path's block is wanted only
        while the comb model has that path on; the owner serves it. */
    bool servedOnDemand = false;

    /** Set to true whenever the wanted state changes, so that an owner of
        many units learns cheaply that a service is due (the voice pool's). */
    std::atomic<bool>* serviceRequest = nullptr;

private:
    void attachCircuit (std::byte* base) noexcept;
    void detachCircuit() noexcept;
    void attachResonator (std::byte* base) noexcept;
    void detachResonator() noexcept;
    void attachDiffuser (std::byte* base) noexcept;
    void detachDiffuser() noexcept;

    CombCircuit* circuit = nullptr;
    CombResonator* resonator = nullptr;
    std::byte* attachedCircuitBlock = nullptr;   ///< audio thread
    std::byte* attachedResonatorBlock = nullptr; ///< audio thread
    int crossfadeRingLength = 0;
    int resonatorCapacity = 0;

    DiffuserStage* diffuser = nullptr;
    std::byte* attachedDiffuserBlock = nullptr; ///< audio thread
    std::array<int, 12> diffuserCapacities{};   ///< samples of each line's part of the block
};

} // namespace velmor
