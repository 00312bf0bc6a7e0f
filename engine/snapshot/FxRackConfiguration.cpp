/*
 * Copies an FX rack record either whole or with only the slots picked by a bit mask. The partial
 * path names each member by hand, so a mirror struct and a compile-time size comparison guard that
 * list against members added later.
 */
#include "engine/snapshot/FxRackConfiguration.h"

#include <type_traits>

namespace velmor
{

namespace
{

/** The record's members in declaration order. A member added to the record
    must join copyFxRackConfiguration() and this list; the size check below
    fails until it does (members that fit into padding excepted). */
struct RecordMembers
{
    LegacyFxChain legacy;
    // Order matters as much as type, because padding counts in the size: five bools take five
    // bytes and three more align the float after them.
    bool mainParallel, aux1After, aux2After, aux1Pass, aux2Pass;
    float postSend;
    bool postSendLaw, cascade;
    std::array<float, 3> returnLevels;
    std::array<int32_t, FxRackConfiguration::slotCount> slotBranch, slotBus, slotStage;
    bool audioGraphEnabled;
    int32_t routingMode;
    bool splitEnabled;
    float splitFrequencyHz;
    bool splitFlag;
    float parallelMix, sendDb, returnDb, dryDb;
    bool levelMatch;
    std::array<FxSlotConfig, FxRackConfiguration::slotCount> slots;
    std::array<int32_t, FxRackConfiguration::slotCount> order;
};

static_assert (sizeof (RecordMembers) == sizeof (FxRackConfiguration),
               "copyFxRackConfiguration() must copy every member of FxRackConfiguration");
static_assert (std::is_trivially_copyable_v<LegacyFxChain>);

} // namespace

void copyFxRackConfiguration (FxRackConfiguration& to, const FxRackConfiguration& from, uint32_t slots) noexcept
{
    // Bits above the 16 slots are masked off, so they neither block nor trigger the whole-record
    // copy.
    if ((slots & FxRackConfiguration::everySlot) == FxRackConfiguration::everySlot)
    {
        to = from;
        return;
    }

    // Members outside the slots are copied for every mask, even 0.
    to.legacy = from.legacy;
    to.mainParallel = from.mainParallel;
    to.aux1After = from.aux1After;
    to.aux2After = from.aux2After;
    to.aux1Pass = from.aux1Pass;
    to.aux2Pass = from.aux2Pass;
    to.postSend = from.postSend;
    to.postSendLaw = from.postSendLaw;
    to.cascade = from.cascade;
    to.returnLevels = from.returnLevels;
    to.slotBranch = from.slotBranch;
    to.slotBus = from.slotBus;
    to.slotStage = from.slotStage;
    to.audioGraphEnabled = from.audioGraphEnabled;
    to.routingMode = from.routingMode;
    to.splitEnabled = from.splitEnabled;
    to.splitFrequencyHz = from.splitFrequencyHz;
    to.splitFlag = from.splitFlag;
    to.parallelMix = from.parallelMix;
    to.sendDb = from.sendDb;
    to.returnDb = from.returnDb;
    to.dryDb = from.dryDb;
    to.levelMatch = from.levelMatch;
    to.order = from.order;

    // A mask of 5 copies slots 0 and 2. The others keep what `to` held, so they must already match
    // the source. Overwriting a slot drops its old impulse pointer, and the last owner's release
    // destroys the reverb on the calling thread.
    for (size_t n = 0; n < from.slots.size(); ++n)
        if ((slots & (1u << n)) != 0)
            to.slots[n] = from.slots[n];
}

} // namespace velmor
