#include "engine/filters/CombLineMemory.h"

#include "engine/filters/CombResonator.h"
#include "engine/filters/DiffuserStage.h"
#include "engine/filters/FilterChannelBlocks.h"

namespace velmor
{

std::size_t CombLineMemory::circuitBlockBytesFor (int crossfadeRingLength) noexcept
{
    const auto history = static_cast<std::size_t> (CombCircuit::historyLength);
    const auto crossfade = static_cast<std::size_t> (crossfadeRingLength > 0 ? crossfadeRingLength : 0);
    return (history + crossfade) * (sizeof (double) + sizeof (float));
}

std::size_t CombLineMemory::resonatorBlockBytesFor (int resonatorCapacity) noexcept
{
    return static_cast<std::size_t> (resonatorCapacity > 0 ? resonatorCapacity : 0) * sizeof (double);
}

void CombLineMemory::prepare (CombCircuit& newCircuit,
                              CombResonator& newResonator,
                              int newCrossfadeRingLength,
                              int newResonatorCapacity) noexcept
{
    circuit = &newCircuit;
    resonator = &newResonator;
    circuit->lineMemory = this;
    resonator->lineMemory = this;

    crossfadeRingLength = newCrossfadeRingLength;
    resonatorCapacity = newResonatorCapacity;

    // A new host rate, with the audio thread stopped: a block of another
    // size goes. The same host rate (also a quality change on the audio
    // thread) keeps both blocks; the resonator has already moved its view
    // to the new rate.
    auto layOut = [this] (OnDemandBlock& block, std::size_t bytes, auto detachLines, auto attachServedLines)
    {
        if (bytes == block.getBlockBytes())
            return;
        (this->*detachLines)();
        block.setBlockSize (bytes);
        if (!servedOnDemand)
        {
            block.reserve();
            (this->*attachServedLines)();
        }
    };
    layOut (circuitBlock,
            circuitBlockBytesFor (crossfadeRingLength),
            &CombLineMemory::detachCircuit,
            &CombLineMemory::attachServedCircuit);
    layOut (resonatorBlock,
            resonatorBlockBytesFor (resonatorCapacity),
            &CombLineMemory::detachResonator,
            &CombLineMemory::attachServedResonator);
}

void CombLineMemory::setPathsWanted (bool circuitLines, bool resonatorLine) noexcept
{
    const bool changed = circuitLines != circuitBlock.isWanted() || resonatorLine != resonatorBlock.isWanted();
    if (!circuitLines && attachedCircuitBlock != nullptr)
        detachCircuit();
    if (!resonatorLine && attachedResonatorBlock != nullptr)
        detachResonator();
    circuitBlock.setWanted (circuitLines);
    resonatorBlock.setWanted (resonatorLine);
    if (changed && serviceRequest != nullptr)
        serviceRequest->store (true);
    if (circuitLines)
        attachServedCircuit();
    if (resonatorLine)
        attachServedResonator();
}

namespace
{

/** The published block of a wanted path, taken for use; null while there is none. */
std::byte* takeServed (OnDemandBlock& block, const void* owner) noexcept
{
    if (owner == nullptr || !block.isWanted() || block.published() == nullptr)
        return nullptr;
    return block.acquire();
}

} // namespace

bool CombLineMemory::attachServedCircuit() noexcept
{
    if (attachedCircuitBlock != nullptr)
        return true;
    std::byte* const base = takeServed (circuitBlock, circuit);
    if (base == nullptr)
        return false;
    attachCircuit (base);
    return true;
}

bool CombLineMemory::attachServedResonator() noexcept
{
    if (attachedResonatorBlock != nullptr)
        return true;
    std::byte* const base = takeServed (resonatorBlock, resonator);
    if (base == nullptr)
        return false;
    attachResonator (base);
    return true;
}

void CombLineMemory::attachCircuit (std::byte* base) noexcept
{
    // The block comes from operator new[] of bytes, aligned for doubles, and
    // its samples begin their lifetime with that allocation.
    constexpr int history = CombCircuit::historyLength;
    auto* const historyOutputs = reinterpret_cast<double*> (base);
    auto* const crossfadeOutputs = historyOutputs + history;
    auto* const historyInputs = reinterpret_cast<float*> (crossfadeOutputs + crossfadeRingLength);
    auto* const crossfadeInputs = historyInputs + history;

    attachedCircuitBlock = base;
    circuit->historyRing.attach (historyInputs, historyOutputs, history);
    // A record being faded in writes one sample per cross-fade step, so its
    // fill count stays below the cross-fade ring's length (one cross-fade and
    // one more) and none of its samples is overwritten.
    circuit->crossfadeRing.attach (crossfadeInputs, crossfadeOutputs, crossfadeRingLength);
    // Reads older than a record's fill count are 0, so a block that held
    // earlier samples needs only the records cleared.
    circuit->clearRecords();
}

void CombLineMemory::attachResonator (std::byte* base) noexcept
{
    // Aligned for doubles as above; the resonator clears its line as it is attached.
    attachedResonatorBlock = base;
    resonator->attachLine (reinterpret_cast<double*> (base), resonatorCapacity);
}

void CombLineMemory::detachCircuit() noexcept
{
    attachedCircuitBlock = nullptr;
    if (circuit != nullptr)
    {
        circuit->historyRing.attach (nullptr, nullptr, 0);
        circuit->crossfadeRing.attach (nullptr, nullptr, 0);
    }
}

void CombLineMemory::detachResonator() noexcept
{
    attachedResonatorBlock = nullptr;
    if (resonator != nullptr)
        resonator->attachLine (nullptr, 0);
}

void CombLineMemory::prepareDiffuser (DiffuserStage& stage, double capacityRate, bool reserveNow) noexcept
{
    diffuser = &stage;
    stage.lineMemory = this;

    static_assert (DiffuserStage::lineCount == 12);
    const auto capacities = DiffuserStage::lineLengthsFor (capacityRate);
    std::size_t samples = 0;
    for (const int length : capacities)
        samples += static_cast<std::size_t> (length);
    const std::size_t bytes = samples * sizeof (float);

    if (bytes != diffuserBlock.getBlockBytes() || capacities != diffuserCapacities)
    {
        // A new host rate, with the audio thread stopped: the old block goes.
        detachDiffuser();
        diffuserCapacities = capacities;
        diffuserBlock.setBlockSize (bytes);
    }
    else if (attachedDiffuserBlock != nullptr)
    {
        // The same layout (also a quality change on the audio thread): the
        // lines view the stage's new rate's lengths of the same block.
        attachDiffuser (attachedDiffuserBlock);
    }

    if (reserveNow && !servedOnDemand && attachedDiffuserBlock == nullptr)
    {
        diffuserBlock.reserve();
        attachServedDiffuser();
    }
}

void CombLineMemory::setDiffuserWanted (bool shouldHold) noexcept
{
    const bool changed = shouldHold != diffuserBlock.isWanted();
    if (!shouldHold && attachedDiffuserBlock != nullptr)
        detachDiffuser();
    diffuserBlock.setWanted (shouldHold);
    if (changed && serviceRequest != nullptr)
        serviceRequest->store (true);
    if (shouldHold)
        attachServedDiffuser();
}

bool CombLineMemory::attachServedDiffuser() noexcept
{
    if (attachedDiffuserBlock != nullptr)
        return true;
    if (diffuser == nullptr || !diffuserBlock.isWanted() || diffuserBlock.published() == nullptr)
        return false;
    std::byte* const base = diffuserBlock.acquire();
    if (base == nullptr)
        return false;
    attachDiffuser (base);
    return true;
}

void CombLineMemory::attachDiffuser (std::byte* base) noexcept
{
    // The block comes from operator new[] of bytes, aligned for floats.
    attachedDiffuserBlock = base;
    diffuser->attachLines (
        reinterpret_cast<float*> (base), diffuserCapacities, DiffuserStage::lineLengthsFor (diffuser->sampleRate));
}

void CombLineMemory::detachDiffuser() noexcept
{
    attachedDiffuserBlock = nullptr;
    diffuserBlock.letGo();
    if (diffuser != nullptr)
        diffuser->attachLines (nullptr, diffuserCapacities, diffuserCapacities);
}

} // namespace velmor
