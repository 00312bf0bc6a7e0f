#include "processor/SnapshotFillTracker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace velmor
{
namespace
{

// A new field of the fill context must join sameContext() below.
static_assert (sizeof (SnapshotFillContext) == 1112, "compare every field of the fill context in sameContext()");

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

/** The fields of the context that the FX rack fill reads (tempo, routing
    mode, rack order, slot branches, hold words): a change of one of them
    moves both parts, any other context change the synth block alone. */
bool sameRackContext (const SnapshotFillContext& a, const SnapshotFillContext& b) noexcept
{
    return sameBits (a.tempoBpm, b.tempoBpm) && a.fxRoutingMode == b.fxRoutingMode &&
           a.fxSlotBranches == b.fxSlotBranches && a.fxRackOrder == b.fxRackOrder && a.fxHoldWords == b.fxHoldWords;
}

bool sameRouteRanges (const SnapshotFillContext& a, const SnapshotFillContext& b) noexcept
{
    for (size_t route = 0; route < a.routeRanges.size(); ++route)
    {
        const auto& x = a.routeRanges[route];
        const auto& y = b.routeRanges[route];
        if (x.enabled != y.enabled || !sameBits (x.minimum, y.minimum) || !sameBits (x.maximum, y.maximum))
            return false;
    }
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

    const auto& m = a.vectorMotion;
    const auto& n = b.vectorMotion;
    if (m.path != n.path || m.pathRevision != n.pathRevision || m.live != n.live || !sameBits (m.liveX, n.liveX) ||
        !sameBits (m.liveY, n.liveY) || m.restartRequest != n.restartRequest || m.seekRequest != n.seekRequest ||
        !sameBits (m.seekPosition, n.seekPosition))
        return false;

    if (!sameArray (a.macroValues, b.macroValues) || !sameArray (a.fxSlotBranches, b.fxSlotBranches) ||
        !sameArray (a.fxRackOrder, b.fxRackOrder) || !sameArray (a.fxHoldWords, b.fxHoldWords))
        return false;

    return sameRouteRanges (a, b);
}

} // namespace

bool SnapshotFillTracker::isFxRackParameter (const juce::String& parameterId)
{
    // The id's bytes compared in place, as the watch asks this of every
    // parameter of the layout; an ASCII prefix matches the same ids as a
    // comparison by character.
    static constexpr char prefix[] = "fxSlot";
    return std::strncmp (parameterId.toRawUTF8(), prefix, sizeof (prefix) - 1) == 0;
}

int SnapshotFillTracker::fxSlotOfParameter (const juce::String& parameterId)
{
    static constexpr int prefixLength = 6; // "fxSlot"
    if (!isFxRackParameter (parameterId))
        return -1;

    // Read in place, as the watch asks this of every parameter of the layout;
    // a number past the last slot stays past it however many digits follow.
    const char* digit = parameterId.toRawUTF8() + prefixLength;
    if (*digit < '0' || *digit > '9')
        return -1;
    int number = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit)
        number = std::min (number * 10 + (*digit - '0'), slotCount + 1);
    return number >= 1 && number <= slotCount ? number - 1 : -1;
}

static_assert (SnapshotFillTracker::slotCount == FxRackConfiguration::slotCount);

namespace
{

/** The pointers of a record that holds nothing but value pointers. */
template <typename Record>
auto pointersOf (const Record& record)
{
    static_assert (sizeof (Record) % sizeof (ParameterValuePointer) == 0);
    std::array<ParameterValuePointer, sizeof (Record) / sizeof (ParameterValuePointer)> pointers{};
    std::memcpy (pointers.data(), &record, sizeof (Record));
    return pointers;
}

/** The values the FX rack fill reads besides the slots' own. */
std::vector<const std::atomic<float>*> rackSharedValues (const ParameterValueCache& values)
{
    const auto& g = values.global;
    std::vector<const std::atomic<float>*> shared{
        g.fxRackParallelMix, g.fxLevelMatch, g.fxSendDb, g.fxReturnDb, g.fxDryDb
    };
    for (const auto* pointer : pointersOf (values.legacyChain))
        shared.push_back (pointer);
    for (const auto* pointer : pointersOf (values.audioGraph))
        shared.push_back (pointer);
    return shared;
}

} // namespace

std::vector<const std::atomic<float>*> SnapshotFillTracker::modulationValuesOf (const ParameterValueCache& values)
{
    std::vector<const std::atomic<float>*> read{ values.global.modMidiCcNumber };
    const auto add = [&read] (const auto& record)
    {
        for (const auto* pointer : pointersOf (record))
            read.push_back (pointer);
    };
    add (values.lfos);
    add (values.envelopes);
    add (values.msegs);
    add (values.routes);
    add (values.transferCurves);
    return read;
}

SnapshotFillTracker::~SnapshotFillTracker()
{
    if (watched != nullptr)
        watched->removeListener (this);
}

void SnapshotFillTracker::watch (juce::AudioProcessor& processor,
                                 const std::vector<std::atomic<float>*>& rawValues,
                                 const ParameterValueCache& values)
{
    watch (processor, {}, rawValues, values);
}

void SnapshotFillTracker::watch (juce::AudioProcessor& processor,
                                 const juce::Array<juce::RangedAudioParameter*>& ranged,
                                 const std::vector<std::atomic<float>*>& rawValues,
                                 const ParameterValueCache& values)
{
    if (watched != nullptr)
        watched->removeListener (this);

    const auto& parameters = processor.getParameters();

    // The given list is used when it is the processor's own, position by
    // position; otherwise each parameter is tested here (null when it is
    // not ranged).
    bool given = ranged.size() == parameters.size();
    for (int index = 0; given && index < parameters.size(); ++index)
        given = static_cast<juce::AudioProcessorParameter*> (ranged.getUnchecked (index)) ==
                parameters.getUnchecked (index);

    juce::Array<juce::RangedAudioParameter*> tested;
    if (!given)
    {
        tested.ensureStorageAllocated (parameters.size());
        for (auto* parameter : parameters)
            tested.add (dynamic_cast<juce::RangedAudioParameter*> (parameter));
    }
    const auto& rangedAt = given ? ranged : tested;

    auto shared = rackSharedValues (values);
    std::sort (shared.begin(), shared.end(), std::less<>{});
    auto modulation = modulationValuesOf (values);
    std::sort (modulation.begin(), modulation.end(), std::less<>{});
    parts.assign (static_cast<size_t> (parameters.size()), Part::synth);
    slotOf.assign (parts.size(), -1);
    readByModulation.assign (parts.size(), 0);
    countedValues = std::make_unique<std::atomic<uint32_t>[]> (parts.size());
    watchedCount = 0;

    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = rangedAt.getUnchecked (index);
        if (parameter == nullptr)
            continue;

        const auto* value =
            static_cast<size_t> (index) < rawValues.size() ? rawValues[static_cast<size_t> (index)] : nullptr;
        countedValues[static_cast<size_t> (index)].store (std::bit_cast<uint32_t> (parameter->getValue()));
        auto& part = parts[static_cast<size_t> (index)];
        if (isFxRackParameter (parameter->paramID))
        {
            part = Part::rack;
            slotOf[static_cast<size_t> (index)] = static_cast<int8_t> (fxSlotOfParameter (parameter->paramID));
        }
        else if (value != nullptr && std::binary_search (shared.begin(), shared.end(), value, std::less<>{}))
            part = Part::shared;
        if (value != nullptr && std::binary_search (modulation.begin(), modulation.end(), value, std::less<>{}))
            readByModulation[static_cast<size_t> (index)] = 1;
        ++watchedCount;
    }

    watched = &processor;
    processor.addListener (this);
    primed = false;
}

void SnapshotFillTracker::watch (juce::AudioProcessorValueTreeState& tree, const ParameterValueCache& values)
{
    std::vector<std::atomic<float>*> rawValues;
    for (auto* parameter : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        rawValues.push_back (ranged != nullptr ? tree.getRawParameterValue (ranged->getParameterID()) : nullptr);
    }
    watch (tree.processor, rawValues, values);
}

void SnapshotFillTracker::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // An index the watch did not see (none should arrive) moves everything.
    auto part = Part::rack;
    int slot = -1;
    bool known = false;
    bool modulation = true;
    if (juce::isPositiveAndBelow (parameterIndex, static_cast<int> (parts.size())))
    {
        const auto index = static_cast<size_t> (parameterIndex);
        if (countedValues[index].exchange (std::bit_cast<uint32_t> (newValue)) == std::bit_cast<uint32_t> (newValue))
            return;
        part = parts[index];
        slot = slotOf[index];
        modulation = readByModulation[index] != 0;
        known = true;
    }
    if (modulation)
        modulationValues.add();
    if (part != Part::rack || !known)
        synthValues.add();
    if (part == Part::synth)
        return;

    // A rack value outside the slots moves the rest of the rack; a slot's own
    // value its slot; a slot value without a slot number every slot.
    if (part == Part::shared)
        rackValues.add();
    else if (slot >= 0)
        slotValues[static_cast<size_t> (slot)].add();
    else
    {
        rackValues.add();
        for (auto& counter : slotValues)
            counter.add();
    }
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

SnapshotFillTracker::Changes SnapshotFillTracker::inputsChanged (const SnapshotFillContext& context) noexcept
{
    // The counts are read before the fill that follows: see the class comment.
    const bool modulationMoved = modulationValues.moved();
    const bool synthMoved = synthValues.moved();
    const bool rackMoved = rackValues.moved();
    uint32_t slots = 0;
    for (size_t n = 0; n < slotValues.size(); ++n)
        if (slotValues[n].moved())
            slots |= 1u << n;

    // A slot's fill reads its hold word and the tempo besides its own values.
    if (!sameBits (context.tempoBpm, seenContext.tempoBpm))
        slots = allSlots;
    for (size_t n = 0; n < context.fxHoldWords.size(); ++n)
        if (context.fxHoldWords[n] != seenContext.fxHoldWords[n])
            slots |= 1u << n;

    // Macros, scene targets and the rest of the context move every block of
    // a dense controller stream; only the rack's own fields refill the rack.
    const bool rackContextMoved = !sameRackContext (context, seenContext);
    const bool rangesMoved = !sameRouteRanges (context, seenContext);
    const bool contextMoved = contextChanged (context);
    const bool first = !primed;
    primed = true;
    if (first)
        slots = allSlots;
    const bool modulation = first || modulationMoved || rangesMoved;
    return { modulation || contextMoved || synthMoved,
             first || rackContextMoved || rackMoved || slots != 0,
             slots,
             modulation };
}

} // namespace velmor
