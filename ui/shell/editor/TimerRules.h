#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace velmor::ui
{
/** The decisions of the editor timer's slow block as pure functions of what it
    read, so that they can be checked without a window. */
namespace timerrules
{
/** What the update flow's notice waits for: this long without the user busy. */
static constexpr double noticeIdleMs = 1500.0;
inline constexpr const char* noticeText = "You can install the update when you finish working.";

/** "UPDATE: x" while an update is offered, else "v" + installed + " / UPDATES". */
juce::String
updatesButtonText (bool updateAvailable, const juce::String& availableVersion, const juce::String& installed);
/** "Velmora %1 is available", translated with the version. */
juce::String noticeTitle (const juce::String& version);
bool idleLongEnough (double nowMs, double lastUserActivityMs) noexcept;

/** One source as the signature sees it. */
struct SourceFacts
{
    int engine = 0;
    int bankFrames = 0;
    bool instrument = false;
    float prismP3 = 0.0f; ///< "osc" + N + "Architecture11P3"
};
/** The pair digit, then ":" engine ":" multi-frame ":" instrument ":" full-prism flag per source. */
juce::String sourceSignature (bool secondPairShown, const std::array<SourceFacts, 4>& sources);
/** FM Operators (engine 4) has no warp stage. */
bool hasWarpControls (int engine) noexcept;

/** The ROUTING page's enablement from "filterSplitMode", "filterRouting" and
    "audioGraphEnabled" (missing values as given). */
struct RoutingEnablement
{
    bool filterRouting = true, serialInputs = false, balance = true, panF1F2 = true, splitOnlyRouteItem = true;
};
RoutingEnablement
routingEnablement (float splitMode, std::optional<float> filterRouting, std::optional<float> audioGraph);
} // namespace timerrules
} // namespace velmor::ui
