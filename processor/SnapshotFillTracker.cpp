#include "processor/SnapshotFillTracker.h"

#include <bit>

namespace velmor
{
namespace
{

// A new field of the fill context must join sameContext() below.
static_assert (sizeof (SnapshotFillContext) == 1056, "compare every field of the fill context in sameContext()");

template <typename Number>
bool sameBits (Number a, Number b) noexcept
{
    if constexpr (std::is_same_v<Number, float>)
        return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
    else if constexpr (std::is_same_v<Number, double>)
        return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
    else
        return a == b;
}

template <typename Number, size_t count>
bool sameArray (const std::array<Number, count>& a, const std::array<Number, count>& b) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (!sameBits (a[i], b[i]))
            return false;
    return true;
}

bool sameContext (const SnapshotFillContext& a, const SnapshotFillContext& b) noexcept
{
    if (!sameBits (a.tempoBpm, b.tempoBpm) || a.qualityMode != b.qualityMode || a.voiceLimit != b.voiceLimit ||
        a.fxRoutingMode != b.fxRoutingMode || a.batchGeneration != b.batchGeneration ||
        a.auditionMotion != b.auditionMotion || !sameBits (a.auditionSpanSeconds, b.auditionSpanSeconds) ||
        !sameBits (a.auditionProgress, b.auditionProgress) || a.sceneTargets != b.sceneTargets ||
        a.pushedSceneTargets != b.pushedSceneTargets)
        return false;

    if (!sameArray (a.macroValues, b.macroValues) || !sameArray (a.fxSlotBranches, b.fxSlotBranches) ||
        !sameArray (a.fxRackOrder, b.fxRackOrder) || !sameArray (a.fxHoldWords, b.fxHoldWords))
        return false;

    for (size_t route = 0; route < a.routeRanges.size(); ++route)
    {
        const auto& x = a.routeRanges[route];
        const auto& y = b.routeRanges[route];
        if (x.enabled != y.enabled || !sameBits (x.minimum, y.minimum) || !sameBits (x.maximum, y.maximum))
            return false;
    }

    return true;
}

} // namespace

void SnapshotFillTracker::watch (juce::AudioProcessorValueTreeState& tree)
{
    for (auto* parameter : tree.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            tree.addParameterListener (ranged->getParameterID(), this);
            ++watchedCount;
        }
    }
    primed = false;
}

void SnapshotFillTracker::parameterChanged (const juce::String&, float)
{
    valueChangeCount.fetch_add (1, std::memory_order_acq_rel);
}

bool SnapshotFillTracker::contextChanged (const SnapshotFillContext& context) noexcept
{
    bool changed = !sameContext (context, seenContext);
    seenContext = context;

    const uint64_t generation = context.batchGeneration != nullptr ? context.batchGeneration->load() : 0;
    changed = changed || generation != seenGeneration;
    seenGeneration = generation;

    size_t word = 0;
    for (const auto* targets : { context.sceneTargets, context.pushedSceneTargets })
    {
        for (int scene = 0; scene < kSceneTargetScenes; ++scene)
        {
            for (int target = 0; target < kSceneTargetsPerScene; ++target)
            {
                const uint64_t value = targets != nullptr ? (*targets)[scene][target].load() : 0;
                changed = changed || value != seenSceneWords[word];
                seenSceneWords[word++] = value;
            }
        }
    }
    return changed;
}

bool SnapshotFillTracker::inputsChanged (const SnapshotFillContext& context) noexcept
{
    // Read before the fill that follows: see the class comment.
    const uint64_t changeCount = valueChangeCount.load (std::memory_order_acquire);
    const bool valuesMoved = changeCount != seenValueChangeCount;
    seenValueChangeCount = changeCount;
    const bool contextMoved = contextChanged (context);
    const bool changed = !primed || valuesMoved || contextMoved;
    primed = true;
    return changed;
}

} // namespace velmor
