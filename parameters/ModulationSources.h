#pragma once

#include <string_view>

namespace velmor
{

/** Value range a modulation source produces natively. */
enum class ModSourcePolarity : int
{
    bipolar = 0,   // centred on 0
    unipolar = 1,  // 0 to 1
};

/** Whether a source has one value for the instrument or one per note. */
enum class ModSourceRowScope : int
{
    global = 0,
    perNote = 1,
    ownSetting = 2,  // the LFO's or MSEG's own "Scope" parameter decides
};

/** One modulation source as the matrix and its editor show it. */
struct ModSourceRow
{
    std::string_view name;
    ModSourcePolarity polarity;
    ModSourceRowScope scope;
};

/** Source ids run 0 ("None") to 56; 49 to 56 are the eight custom XY lanes. */
static constexpr int kNumModSources = 57;

/** The row of a source id; any id outside 0..56 gives the row of 0 ("None").
    Constant data: safe on every thread. */
const ModSourceRow& modSourceName (int sourceId) noexcept;

/** The value a "Scope" parameter holds when an LFO or MSEG runs per note ("Poly"). */
static constexpr int kModScopeSettingPoly = 1;

/** Whether a route runs per note: the source or, when the via is not 0, the
    via is per note. Each setting is the current value of that source's own
    "Scope" parameter (0 when it has none); it matters only for sources whose
    scope is their own setting. Pure; safe on every thread. */
bool isModRoutePerNote (int sourceId, int sourceScopeSetting, int viaId, int viaScopeSetting) noexcept;

} // namespace velmor
