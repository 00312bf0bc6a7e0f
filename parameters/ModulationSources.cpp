/*
 * Maps modulation source ids to fixed rows and decides from those rows whether a route runs once
 * per note. modSourceName turns any id into a valid row, so the scope test built on it needs no
 * range check of its own. A route combines its source and its via, and one per-note side is enough
 * to make the whole route per note. Results depend only on constant tables and the arguments, so
 * no mutable state is shared.
 */
#include "parameters/ModulationSources.h"

#include <array>

namespace velmor
{

namespace
{

using Polarity = ModSourcePolarity;
using Scope = ModSourceRowScope;

constexpr auto bipolar = Polarity::bipolar;
constexpr auto unipolar = Polarity::unipolar;
constexpr auto global = Scope::global;
constexpr auto perNote = Scope::perNote;
constexpr auto ownSetting = Scope::ownSetting;

/** Sources 0 to 48, each with its own row. */
constexpr std::array<ModSourceRow, 49> sourceRows { {
    { "None", bipolar, global },
    { "LFO 1", bipolar, ownSetting },
    { "LFO 2", bipolar, ownSetting },
    { "ENV 2", unipolar, perNote },
    { "ENV 3", unipolar, perNote },
    { "Velocity", unipolar, perNote },
    { "Mod Wheel", unipolar, global },
    { "Aftertouch", unipolar, perNote },
    { "Macro 1", unipolar, global },
    { "Macro 2", unipolar, global },
    { "Macro 3", unipolar, global },
    { "Macro 4", unipolar, global },
    { "Macro 5", unipolar, global },
    { "Macro 6", unipolar, global },
    { "Macro 7", unipolar, global },
    { "Macro 8", unipolar, global },
    { "MSEG 1", bipolar, ownSetting },
    { "MSEG 2", bipolar, ownSetting },
    { "ENV 1", unipolar, perNote },
    { "Key Track", bipolar, perNote },
    { "Note Random", bipolar, perNote },
    { "Gate", unipolar, perNote },
    { "Pitch Bend", bipolar, perNote },
    { "Channel Pressure", unipolar, perNote },
    { "Poly Pressure", unipolar, perNote },
    { "Vector Motion X", bipolar, global },
    { "Vector Motion Y", bipolar, global },
    { "MPE Timbre", unipolar, perNote },
    { "LFO 3", bipolar, ownSetting },
    { "LFO 4", bipolar, ownSetting },
    { "ENV 4", unipolar, perNote },
    { "Release Velocity", unipolar, perNote },
    { "MIDI CC", unipolar, perNote },
    { "MPE Pressure", unipolar, perNote },
    { "LFO 5", bipolar, ownSetting },
    { "LFO 6", bipolar, ownSetting },
    { "LFO 7", bipolar, ownSetting },
    { "LFO 8", bipolar, ownSetting },
    { "ENV 5", unipolar, perNote },
    { "ENV 6", unipolar, perNote },
    { "ENV 7", unipolar, perNote },
    { "ENV 8", unipolar, perNote },
    { "MSEG 3", bipolar, ownSetting },
    { "MSEG 4", bipolar, ownSetting },
    { "Note Random 2", bipolar, perNote },
    { "Note Alternate 1", unipolar, perNote },
    { "Note Alternate 2", unipolar, perNote },
    { "LFO 1 Lorenz Z", unipolar, ownSetting },
    { "LFO 2 Lorenz Z", unipolar, ownSetting },
} };

/** The eight custom XY lanes (49 to 56) share one row. */
constexpr ModSourceRow customXyLaneRow { "Custom XY lane", bipolar, global };

// An unknown id falls back to the "None" row, which is global, so it counts as not per note.
bool isSourcePerNote (int sourceId, int scopeSetting) noexcept
{
    switch (modSourceName (sourceId).scope)
    {
        case Scope::perNote: return true;
        // LFO 1 (id 1) is per note with setting 1 and not with 0; for the other two scopes the
        // setting is ignored.
        case Scope::ownSetting: return scopeSetting == kModScopeSettingPoly;
        case Scope::global: break;
    }

    return false;
}

} // namespace

const ModSourceRow& modSourceName (int sourceId) noexcept
{
    // The id is the position in sourceRows, so a row inserted in the middle would renumber every
    // later source.
    if (sourceId >= 0 && sourceId < static_cast<int> (sourceRows.size()))
        return sourceRows[static_cast<size_t> (sourceId)];

    // Ids 49 to 56 match here; 57 and above, like negative ids, drop through to "None".
    if (sourceId >= static_cast<int> (sourceRows.size()) && sourceId < kNumModSources)
        return customXyLaneRow;

    return sourceRows[0];
}

bool isModRoutePerNote (int sourceId, int sourceScopeSetting, int viaId, int viaScopeSetting) noexcept
{
    const bool sourcePerNote = isSourcePerNote (sourceId, sourceScopeSetting);

    if (viaId == 0)
        return sourcePerNote;

    // Mod Wheel (6) with Velocity (5) as via is per note, although Mod Wheel alone is global.
    return sourcePerNote || isSourcePerNote (viaId, viaScopeSetting);
}

} // namespace velmor
