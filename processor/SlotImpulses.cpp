// The convolution slots' impulse objects: building them from "FxRackState",
// publishing them for the audio thread, handing them to the block's rack
// configuration and freeing the replaced ones off the audio thread.

#include "processor/VelmoraAudioProcessor.h"

#include "fx/rack/VelmoraImportedImpulse.h"
#include "presets/factory/InstalledContent.h"
#include "processor/ImpulseResolution.h"

#include <algorithm>

namespace
{

constexpr int convolutionType = 32;
constexpr int slotCount = velmor::SlotImpulseState::slotCount;

} // namespace

namespace velmor
{

void SlotImpulseState::publish (int slot, Impulse object)
{
    auto previous = published[(size_t) slot].exchange (std::move (object), std::memory_order_acq_rel);
    // Raised after the exchange: a reader that sees the new count also finds the new object.
    // Reading the count first, as fillEngineSnapshot does, can at worst cause one more rack fill,
    // never a missed object.
    publications.fetch_add (1, std::memory_order_release);

    if (previous != nullptr)
    {
        // The list's reference keeps the old object alive while a rack configuration may still
        // hold a copy, so dropping that copy is never the last release.
        retired.push_back (std::move (previous));
        retiredCount.store ((int) retired.size());
    }
}

void SlotImpulseState::releaseUnheld()
{
    // A count of 1 is the list's own reference. The object has left its published slot, so no new
    // copy can arise from there. While a block's rack still holds it the count is 2 and it stays
    // for a later pass.
    std::erase_if (retired,
                   [] (const Impulse& object)
                   {
                       if (object.use_count() != 1)
                           return false;
                       // The audio thread's last use of the object happens before it is freed here.
                       std::atomic_thread_fence (std::memory_order_acquire);
                       return true;
                   });
    retiredCount.store ((int) retired.size());
}

void SlotImpulseState::clear()
{
    const std::scoped_lock guard (lock);
    // The keys stay as they were, so this fits teardown only: a later synchronisation would skip
    // each slot whose key still matches.
    for (auto& slot : published)
        slot.store (nullptr);
    retired.clear();
    retiredCount.store (0);
}

} // namespace velmor

std::shared_ptr<VelmoraImportedImpulse> VelmoraAudioProcessor::resolveImpulse (const juce::File& userFolder,
                                                                               const juce::String& id,
                                                                               double targetRate,
                                                                               double scale,
                                                                               juce::String& error,
                                                                               bool peakNormalise,
                                                                               const velmor::ImpulseDesign* design)
{
    return velmor::resolveImpulseFrom (
        userFolder, velmor::findFactoryBanksFolder(), id, targetRate, scale, error, peakNormalise, design);
}

juce::File VelmoraAudioProcessor::getUserImpulseFolder() const
{
    return wavetableLibrary.getUserWavetableFolder().getSiblingFile ("Impulses");
}

void VelmoraAudioProcessor::syncSlotImpulses (const juce::ValueTree& rack)
{
    // Reached again from inside an impulse edit's own tree writes: the edit
    // runs this once its writes are done.
    if (impulseState.treeWriter.load() == std::this_thread::get_id())
    {
        impulseState.deferredSync = true;
        return;
    }

    const std::scoped_lock guard (impulseState.lock);
    const double rate = impulseState.sampleRate.load();
    const auto folder = getUserImpulseFolder();

    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto settings = velmor::readSlotImpulseSettings (rack, slot);
        // The key holds the processing rate, so a new sample rate changes the key of every slot
        // with an id and rebuilds its object.
        const auto key = velmor::loadedImpulseKey (settings, rate);
        if (key == impulseState.keys[(size_t) slot])
            continue;

        // Stays null for a slot without an id. Publishing that null is what takes a removed
        // impulse away from the audio thread.
        velmor::SlotImpulseState::Impulse object;
        if (key.isNotEmpty())
        {
            juce::String error; // the slot's caption tells that it is missing
            object = resolveImpulse (folder,
                                     settings.id,
                                     rate,
                                     settings.effectiveScale(),
                                     error,
                                     settings.peakNormalise,
                                     settings.activeDesign());
        }

        // A failed resolution keeps no key, so the next pass tries again.
        impulseState.keys[(size_t) slot] = object != nullptr ? key : juce::String();
        impulseState.publish (slot, std::move (object));
    }

    // Runs under the same lock, after all slots are published, so objects replaced in this pass
    // that no rack holds are freed at once.
    impulseState.releaseUnheld();
}

void VelmoraAudioProcessor::writeImpulseTree (const std::function<void()>& writes)
{
    // Only this thread's nested calls are put off; a synchronisation on another thread still runs
    // normally.
    impulseState.treeWriter.store (std::this_thread::get_id());
    writes();
    // Reset before the deferred pass below, which would otherwise take itself for a nested call
    // and be put off again.
    impulseState.treeWriter.store (std::thread::id());

    // However many nested calls came in, one pass follows, and it reads the rack as it stands
    // after the last write. The exchange clears the flag for the next edit.
    if (std::exchange (impulseState.deferredSync, false))
        syncSlotImpulses (ensureFxRackState());
}

void VelmoraAudioProcessor::installSlotImpulses (velmor::FxRackConfiguration& rack) const noexcept
{
    for (int slot = 0; slot < slotCount; ++slot)
    {
        auto& config = rack.slots[(size_t) slot];
        // Other slot types keep the impulse field the rack fill gave them. The copy made here adds
        // a reference, which is what holds a replaced object in the retired list until the rack
        // lets go of it.
        if (config.type == convolutionType)
            config.impulse = impulseState.current (slot);
    }
}

void VelmoraAudioProcessor::releaseRetiredImpulsesIfFree()
{
    // Spares the lock in the usual case of nothing to free.
    if (impulseState.retiredCount.load() == 0)
        return;

    // A pass that builds impulses frees them itself at its end.
    const std::unique_lock guard (impulseState.lock, std::try_to_lock);
    // When the lock is taken elsewhere the call returns without waiting, and what is left in the
    // list is tried again by a later call or pass.
    if (guard.owns_lock())
        impulseState.releaseUnheld();
}

std::shared_ptr<const VelmoraImportedImpulse> VelmoraAudioProcessor::getSlotImpulse (int slot) const
{
    // An index outside 0..15 gives an empty pointer, the same answer as a slot with no impulse.
    if (!juce::isPositiveAndBelow (slot, slotCount))
        return {};
    return impulseState.current (slot);
}

size_t VelmoraAudioProcessor::getRetiredImpulseCount()
{
    // The vector itself is measured, so the lock is needed here, unlike for the atomic
    // retiredCount.
    const std::scoped_lock guard (impulseState.lock);
    return impulseState.retired.size();
}
