/*
 * Works out button text, notice timing, source signatures and control enablement purely from the
 * arguments passed in. The functions share no state and can be called in any order.
 */
#include "ui/shell/editor/TimerRules.h"

#include "ui/shell/text/Translation.h"

#include <cmath>

namespace velmor::ui::timerrules
{
namespace
{
constexpr int fmOperatorsEngine = 4;
constexpr int prismEngine = 11;
/** The Prism source's third control at its top: the full spectrum, drawn differently. */
constexpr float fullPrismThreshold = 99.999f;
constexpr int highestRoutingChoice = 2;
} // namespace

juce::String
updatesButtonText (bool updateAvailable, const juce::String& availableVersion, const juce::String& installed)
{
    // A set flag with an empty version falls through to the installed version text.
    if (updateAvailable && availableVersion.isNotEmpty())
        return "UPDATE: " + availableVersion;
    return "v" + installed + " / UPDATES";
}

juce::String noticeTitle (const juce::String& version)
{
    return translateWithArgs ("Velmora %1 is available", { version });
}

bool idleLongEnough (double nowMs, double lastUserActivityMs) noexcept
{
    return nowMs - lastUserActivityMs >= noticeIdleMs;
}

juce::String sourceSignature (bool secondPairShown, const std::array<SourceFacts, 4>& sources)
{
    juce::String signature (secondPairShown ? "1" : "0");
    for (const auto& source : sources)
    {
        // Only the facts as reduced here enter the signature: engine 11 with one frame, no
        // instrument and prismP3 at 100 adds ":11:0:0:1". Going from 2 frames to 64 leaves it
        // unchanged.
        const bool fullPrism = source.engine == prismEngine && source.prismP3 >= fullPrismThreshold;
        signature << ":" << source.engine << ":" << (source.bankFrames > 1 ? 1 : 0) << ":"
                  << (source.instrument ? 1 : 0) << ":" << (fullPrism ? 1 : 0);
    }
    return signature;
}

bool hasWarpControls (int engine) noexcept
{
    return engine != fmOperatorsEngine;
}

RoutingEnablement
routingEnablement (float splitMode, std::optional<float> filterRouting, std::optional<float> audioGraph)
{
    const bool split = splitMode >= 0.5f;
    const float routingValue = filterRouting.value_or (0.0f);
    // Converting NaN or infinity to int is undefined, so those become 0 first. The cast truncates:
    // 1.9 gives 1.
    const int routing = std::isfinite (routingValue) ? juce::jlimit (0, highestRoutingChoice, (int) routingValue) : 0;
    const bool graphOn = audioGraph.value_or (0.0f) >= 0.5f;

    RoutingEnablement result;
    result.filterRouting = !split;
    result.serialInputs = !split && routing != 0;
    // Exactly the opposite of serialInputs. With split off, routing 2 and the graph on, balance is
    // false while panF1F2 stays true.
    result.balance = split || routing == 0;
    result.panF1F2 = split || routing == 0 || graphOn;
    result.splitOnlyRouteItem = !split;
    return result;
}
} // namespace velmor::ui::timerrules
