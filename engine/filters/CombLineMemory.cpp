#include "engine/filters/CombLineMemory.h"

#include "engine/filters/CombResonator.h"
#include "engine/filters/DiffuserStage.h"
#include "engine/filters/FilterChannelBlocks.h"

namespace velmor
{

std::size_t CombLineMemory::blockBytesFor (int crossfadeRingLength, int resonatorCapacity) noexcept
{
    const auto history = static_cast<std::size_t> (CombCircuit::historyLength);
    const auto crossfade = static_cast<std::size_t> (crossfadeRingLength > 0 ? crossfadeRingLength : 0);
    const auto line = static_cast<std::size_t> (resonatorCapacity > 0 ? resonatorCapacity : 0);
    return (history + crossfade + line) * sizeof (double) + (history + crossfade) * sizeof (float);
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

    const bool sameLayout = newCrossfadeRingLength == crossfadeRingLength && newResonatorCapacity == resonatorCapacity;
    crossfadeRingLength = newCrossfadeRingLength;
    resonatorCapacity = newResonatorCapacity;
    const std::size_t bytes = blockBytesFor (crossfadeRingLength, resonatorCapacity);

    if (bytes != block.getBlockBytes())
    {
        // A new host rate, with the audio thread stopped: the old block goes.
        detach();
        block.setBlockSize (bytes);
        if (!servedOnDemand)
        {
            block.reserve();
            attachServed();
        }
        return;
    }

    // The same host rate (also a quality change on the audio thread): the
    // block stays; the resonator has already moved its view to the new rate.
    if (!sameLayout && attachedBlock != nullptr)
        attach (attachedBlock);
}

void CombLineMemory::setWanted (bool shouldHold) noexcept
{
    const bool changed = shouldHold != block.isWanted();
    if (!shouldHold && attachedBlock != nullptr)
        detach();
    block.setWanted (shouldHold);
    if (changed && serviceRequest != nullptr)
        serviceRequest->store (true);
    if (shouldHold)
        attachServed();
}

bool CombLineMemory::attachServed() noexcept
{
    if (attachedBlock != nullptr)
        return true;
    if (circuit == nullptr || !block.isWanted() || block.published() == nullptr)
        return false;
    std::byte* const base = block.acquire();
    if (base == nullptr)
        return false;
    attach (base);
    return true;
}

void CombLineMemory::attach (std::byte* base) noexcept
{
    // The block comes from operator new[] of bytes, aligned for doubles, and
    // its samples begin their lifetime with that allocation.
    constexpr int history = CombCircuit::historyLength;
    auto* const historyOutputs = reinterpret_cast<double*> (base);
    auto* const crossfadeOutputs = historyOutputs + history;
    auto* const resonatorLine = crossfadeOutputs + crossfadeRingLength;
    auto* const historyInputs = reinterpret_cast<float*> (resonatorLine + resonatorCapacity);
    auto* const crossfadeInputs = historyInputs + history;

    attachedBlock = base;
    circuit->historyRing.attach (historyInputs, historyOutputs, history);
    // A record being faded in writes one sample per cross-fade step, so its
    // fill count stays below the cross-fade ring's length (one cross-fade and
    // one more) and none of its samples is overwritten.
    circuit->crossfadeRing.attach (crossfadeInputs, crossfadeOutputs, crossfadeRingLength);
    // Reads older than a record's fill count are 0, so a block that held
    // earlier samples needs only the records cleared; the resonator's line
    // is cleared as it is attached.
    circuit->clearRecords();
    resonator->attachLine (resonatorLine, resonatorCapacity);
}

void CombLineMemory::detach() noexcept
{
    attachedBlock = nullptr;
    if (circuit != nullptr)
    {
        circuit->historyRing.attach (nullptr, nullptr, 0);
        circuit->crossfadeRing.attach (nullptr, nullptr, 0);
    }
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
