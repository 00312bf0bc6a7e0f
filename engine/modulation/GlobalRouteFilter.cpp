/*
 * Sorts modulation routes by whether one evaluation can serve the whole instrument, and switches
 * off those where it cannot. filterGlobalRoutes first normalises a route's target, then asks
 * classifyDestination whether the destination is global and sourceIsPerNote whether the source or
 * via depends on a note. Both answers rest on the LFO and MSEG scope settings in the context,
 * where 0 means one shared run. Parameter destinations are looked up in a table that is built once
 * from the parameter target rows and is read-only afterwards.
 */
#include "engine/modulation/GlobalRouteFilter.h"

#include "engine/modulation/ModSources.h"
#include "engine/modulation/ParameterModTargets.h"

namespace velmor
{

namespace
{
// Subtracting this makes the first LFO rate destination 1, because rateTarget counts LFOs from 1
// and 0 or less means no rate target.
constexpr int32_t lfoRateDestinationOffset = ModulationRouteSet::firstLfoRateDestination - 1;

// Named destinations the engine itself runs.
constexpr int32_t firstVectorDestination = 27; ///< "Vector X", "Vector Y", "Vector Morph"
constexpr int32_t lastVectorDestination = 29;
constexpr int32_t firstLfoRateNamed = 61;   ///< "LFO 1 Rate" .. 64
constexpr int32_t firstLfoPhaseNamed = 81;  ///< "LFO 1 Phase" .. 84
constexpr int32_t firstLfoAmountNamed = 85; ///< "LFO 1 Amount" .. 88
constexpr int32_t engineLfoNamedCount = 4;

constexpr std::string_view fxSlotPrefix = "fxSlot";

bool inRange (int32_t value, int32_t first, int32_t last) noexcept
{
    return value >= first && value <= last;
}

/** The table of destination groups, derived once from the target rows. */
struct DestinationGroupTable
{
    std::array<ModDestinationGroup, parameterModTargetCount> rows{};

    DestinationGroupTable() noexcept
    {
        const auto& targets = parameterModTargets();
        for (size_t row = 0; row < rows.size(); ++row)
        {
            const auto scope = targets[row].scope;
            auto& group = rows[row];
            // Read before the scope is examined, because the LFO and MSEG cases below replace the
            // whole group and have to carry this flag over.
            group.fxSlotParameter = targets[row].parameterId().starts_with (fxSlotPrefix);

            // Four consecutive scope values belong to the LFOs and four to the MSEGs, so the
            // distance from the first one is the unit index. A scope that matches no case keeps
            // the group's default unit.
            if (scope == static_cast<int32_t> (ModTargetScope::engine))
                group.unit = ModDestinationUnit::engine;
            else if (inRange (scope,
                              static_cast<int32_t> (ModTargetScope::lfo1),
                              static_cast<int32_t> (ModTargetScope::lfo1) + 3))
                group = { ModDestinationUnit::lfo,
                          scope - static_cast<int32_t> (ModTargetScope::lfo1),
                          group.fxSlotParameter };
            else if (inRange (scope,
                              static_cast<int32_t> (ModTargetScope::mseg1),
                              static_cast<int32_t> (ModTargetScope::mseg1) + 3))
                group = { ModDestinationUnit::mseg,
                          scope - static_cast<int32_t> (ModTargetScope::mseg1),
                          group.fxSlotParameter };
        }
    }
};

// The table is built on the first call, which walks the target rows; later calls return the same
// object. Initialising a function-local static is thread-safe in C++.
const DestinationGroupTable& destinationGroups() noexcept
{
    static const DestinationGroupTable table;
    return table;
}

bool lfoRunsGlobally (const GlobalRouteContext& context, int32_t lfo) noexcept
{
    // The range test has to come first: an index of -1 or 8 then gives false instead of reading
    // outside the array.
    return inRange (lfo, 0, 7) && context.lfoScopes[static_cast<size_t> (lfo)] == 0;
}

bool msegRunsGlobally (const GlobalRouteContext& context, int32_t mseg) noexcept
{
    return inRange (mseg, 0, 3) && context.msegScopes[static_cast<size_t> (mseg)] == 0;
}

/** Whether a source (or via) needs a note. With a global destination only
    the sources that are always per note count. */
bool sourceIsPerNote (int32_t sourceId, const GlobalRouteContext& context, bool globalDestination) noexcept
{
    switch (modSourceScope (sourceId))
    {
        case ModSourceScope::perNote:
            return true;
        case ModSourceScope::global:
            return false;
        case ModSourceScope::follows:
            break;
    }

    if (globalDestination)
        return false;

    // A source that follows a scope setting is looked up as an LFO first, then as an MSEG. If it
    // is neither, the MSEG index is -1, msegRunsGlobally returns false and the source counts as
    // per note.
    const int32_t lfo = modSourceLfoIndex (sourceId);
    if (lfo >= 0)
        return !lfoRunsGlobally (context, lfo);
    return !msegRunsGlobally (context, modSourceMsegIndex (sourceId));
}

struct DestinationVerdict
{
    bool global = false;
    bool fxSlotParameter = false;
};

DestinationVerdict classifyDestination (const ModRoute& route, const GlobalRouteContext& context) noexcept
{
    const int32_t destination = route.destination;

    // Destination 0 stands for an LFO rate route here. For example, rateTarget 3 is global when
    // lfoScopes[2] is 0; a rateTarget outside 1..8 is not global.
    if (destination == 0)
        return { inRange (route.rateTarget, 1, 8) && lfoRunsGlobally (context, route.rateTarget - 1), false };

    if (inRange (
            destination, ModulationRouteSet::firstParameterDestination, ModulationRouteSet::lastParameterDestination))
    {
        const auto group = modDestinationGroup (destination - firstParameterModDestination);
        // Tested before the unit, so an FX slot parameter counts as global whatever scope its row
        // has.
        if (group.fxSlotParameter)
            return { true, true };

        switch (group.unit)
        {
            case ModDestinationUnit::engine:
                return { true, false };
            case ModDestinationUnit::lfo:
                return { lfoRunsGlobally (context, group.unitIndex), false };
            case ModDestinationUnit::mseg:
                return { msegRunsGlobally (context, group.unitIndex), false };
            case ModDestinationUnit::voice:
                break;
        }
        return {};
    }

    if (inRange (destination, firstVectorDestination, lastVectorDestination))
        return { true, false };

    // Each block holds four consecutive destinations, one per LFO. Destination 83, for example,
    // falls in the block that starts at 81 and gives LFO index 2.
    for (const int32_t first : { firstLfoRateNamed, firstLfoPhaseNamed, firstLfoAmountNamed })
        if (inRange (destination, first, first + engineLfoNamedCount - 1))
            return { lfoRunsGlobally (context, destination - first), false };

    return {};
}
} // namespace

// A row outside the table yields a default group, so callers may pass an unchecked row.
ModDestinationGroup modDestinationGroup (int32_t row) noexcept
{
    if (!inRange (row, 0, parameterModTargetCount - 1))
        return {};
    return destinationGroups().rows[static_cast<size_t> (row)];
}

int32_t modSourceScopeCode (int32_t sourceId) noexcept
{
    return static_cast<int32_t> (modSourceScope (sourceId));
}

int32_t modSourceLfoIndex (int32_t sourceId) noexcept
{
    switch (sourceId)
    {
        // The second output of LFO 1 and of LFO 2 shares the index of its LFO, so it follows the
        // same scope setting.
        case modSourceLfo1:
        case modSourceLfo1LorenzZ:
            return 0;
        case modSourceLfo2:
        case modSourceLfo2LorenzZ:
            return 1;
        case modSourceLfo3:
            return 2;
        case modSourceLfo4:
            return 3;
        default:
            // Relies on the ids of LFO 5 to LFO 8 being consecutive; they map to 4..7, and any id
            // not handled here or above gives -1.
            return inRange (sourceId, modSourceLfo5, modSourceLfo8) ? 4 + sourceId - modSourceLfo5 : -1;
    }
}

int32_t modSourceMsegIndex (int32_t sourceId) noexcept
{
    switch (sourceId)
    {
        case modSourceMseg1:
            return 0;
        case modSourceMseg2:
            return 1;
        case modSourceMseg3:
            return 2;
        case modSourceMseg4:
            return 3;
        default:
            return -1;
    }
}

bool filterGlobalRoutes (ModulationRouteSet::Routes& routes, const GlobalRouteContext& context) noexcept
{
    bool reachesFxSlots = false;

    for (auto& route : routes)
    {
        if (inRange (route.destination,
                     ModulationRouteSet::firstLfoRateDestination,
                     ModulationRouteSet::lastLfoRateDestination))
        {
            // A route with an FX target keeps its rateTarget as it was; its rate-position
            // destination is dropped all the same.
            if (route.fxTarget == 0)
                route.rateTarget = route.destination - lfoRateDestinationOffset;
            route.destination = 0;
        }

        if (route.fxTarget != 0)
        {
            // Tests the fixed scope of the source and via, so a source that follows an LFO or MSEG
            // setting does not count as per note here, whatever that setting is.
            const bool perNote = modSourceScope (route.source) == ModSourceScope::perNote ||
                                 modSourceScope (route.via) == ModSourceScope::perNote;
            if (!context.audioGraphEnabled && perNote)
                route.enabled = false;
            route.destination = 0;
            // Skips the synth checks below, so an FX-target route does not affect the return
            // value.
            continue;
        }

        // A route with neither a destination nor a rate target passes through with its enabled
        // flag untouched.
        if (route.destination == 0 && route.rateTarget <= 0)
            continue;

        const auto verdict = classifyDestination (route, context);
        // A route to an FX slot parameter skips the source test, so a per-note source leaves it
        // on. For other routes the via counts only when one is set.
        const bool perNote =
            !verdict.fxSlotParameter && (sourceIsPerNote (route.source, context, verdict.global) ||
                                         (route.via != 0 && sourceIsPerNote (route.via, context, verdict.global)));

        // The enabled flag is cleared here but not set, so a route that arrives switched off stays
        // off and does not count as reaching an FX slot.
        if (!verdict.global || perNote)
            route.enabled = false;
        else if (verdict.fxSlotParameter && route.enabled)
            reachesFxSlots = true;
    }

    return reachesFxSlots;
}

} // namespace velmor
