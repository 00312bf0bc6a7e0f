/*
 * Turns the raw route parameters into the span drawn beside a knob. Values are copied out of the
 * parameter tree, decode resolves them into one RouteReach per route, sumSynthReach adds up the
 * routes that hit a knob's destination, and applyReachToSlider stores the resulting ends as slider
 * properties. rangeIndicatorTarget and sameRangeIndicatorInputs let a caller compare two snapshots
 * of the inputs and leave out a pass that would change nothing.
 */
#include "ui/modulation/ModulationRangeIndicators.h"

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ModulationSources.h"
#include "ui/shell/controls/PropertyKeys.h"

#include <cmath>
#include <cstring>

namespace velmor::ui
{
namespace
{
// Each value is both the column in a route's row of RouteValues and the index of its parameter
// suffix in fieldSuffixes, so the two lists must keep the same order and numReachFields must match
// their length.
enum Field
{
    enabled,
    source,
    destination,
    fxTarget,
    amount,
    polarity,
    via,
    synthTargetCode,
    fxTargetCode,
    fxTargetWide,
    synthTargetWide,
    synthTargetV2,
    sourceV6,
    viaV6,
    sourceV47,
    viaV47,
    sourceNoteEvent,
    viaNoteEvent,
    sourceLorenzZ,
    viaLorenzZ
};
constexpr std::array<const char*, RouteReachReader::numFields> fieldSuffixes{ "Enabled",
                                                                              "Source",
                                                                              "Destination",
                                                                              "FxTarget",
                                                                              "Amount",
                                                                              "Polarity",
                                                                              "Via",
                                                                              "SynthTargetCode",
                                                                              "FxTargetCode",
                                                                              "FxTargetWide",
                                                                              "SynthTargetWide",
                                                                              "SynthTargetV2",
                                                                              "SourceV6",
                                                                              "ViaV6",
                                                                              "SourceV47",
                                                                              "ViaV47",
                                                                              "SourceNoteEventV151",
                                                                              "ViaNoteEventV151",
                                                                              "SourceLorenzZV167",
                                                                              "ViaLorenzZV167" };
constexpr int lastSynthDestination = kNumModDestinations - 1;
constexpr int lastFxDestination = kNumFxModDestinations - 1;
constexpr int polarityBipolar = 1, polarityUnipolar = 2;
constexpr float halfTravel = 0.5f;

// NaN and infinity become 0, because converting them to int is undefined; finite values are cut
// toward zero, so 2.9 gives 2.
int truncated (float v)
{
    return std::isfinite (v) ? (int) v : 0;
}

/** The group destinations and the four (or two) destinations each covers. */
bool groupCovers (int group, int target)
{
    const auto among = [target] (std::initializer_list<int> list)
    { return std::find (list.begin(), list.end(), target) != list.end(); };
    switch (group)
    {
        case 30:
            return among ({ 1, 2, 17, 18 }); // All OSC Wave
        case 31:
            return among ({ 5, 6, 19, 20 }); // All OSC Pitch
        case 32:
            return among ({ 15, 16, 25, 26 }); // All OSC Warp
        case 36:
            return among ({ 3, 11 }); // Both Filter Cutoff
        case 37:
            return among ({ 4, 12 }); // Both Filter Resonance
        // Any other destination covers just itself, which routeReachesSynthTarget checks by plain
        // equality.
        default:
            return false;
    }
}
} // namespace

// The stored pointers refer to values owned by the tree, so the reader must not outlive it.
RouteReachReader::RouteReachReader (juce::AudioProcessorValueTreeState& tree) : scope (tree)
{
    for (int r = 0; r < numReachRoutes; ++r)
    {
        // Parameter names count routes from 1 while the arrays count from 0: r = 0 with the source
        // field looks up "mod1Source".
        const auto prefix = "mod" + juce::String (r + 1);
        for (int f = 0; f < numFields; ++f)
            values[(size_t) r][(size_t) f] = tree.getRawParameterValue (prefix + fieldSuffixes[(size_t) f]);
    }
}

void RouteReachReader::readValues (RouteValues& out) const
{
    for (int r = 0; r < numReachRoutes; ++r)
        for (int f = 0; f < numFields; ++f)
        {
            const auto* v = values[(size_t) r][(size_t) f];
            // Rows are numFields wide, so the polarity (5) of the second route (r = 1) sits at 1 *
            // 20 + 5 = 25. Each load is relaxed and independent, so the fields of one pass need
            // not come from the same instant.
            out[(size_t) (r * numFields + f)] = v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
        }
}

std::array<RouteReach, numReachRoutes>
RouteReachReader::read (const RouteScopeSettings& settings,
                        const std::function<RouteMacroRange (int)>& macroRangeOf) const
{
    // The same two steps are public, so a caller that keeps the raw values for comparison can
    // decode them without loading them again.
    RouteValues now;
    readValues (now);
    return decode (now, settings, macroRangeOf);
}

std::array<RouteReach, numReachRoutes>
RouteReachReader::decode (const RouteValues& values,
                          const RouteScopeSettings& settings,
                          const std::function<RouteMacroRange (int)>& macroRangeOf)
{
    std::array<RouteReach, numReachRoutes> reaches{};
    for (int r = 0; r < numReachRoutes; ++r)
    {
        const auto value = [&values, r] (int field) { return values[(size_t) (r * numFields + field)]; };
        // A source number is spread over five fields, each with its own range: 47..48 from
        // LorenzZ, 44..46 from NoteEvent, 38..43 from V47, 34..37 from V6 and 0..33 from the base
        // field. The first one holding at least 1 wins, so a V6 value of 2 with zeros before it
        // gives 35 whatever the base field says. Values above a field's range stop at its last
        // source.
        const auto decodeSource = [&value] (bool isVia)
        {
            const int lorenz = truncated (value (isVia ? viaLorenzZ : sourceLorenzZ));
            if (lorenz >= 1)
                return 46 + std::min (lorenz, 2);
            const int noteEvent = truncated (value (isVia ? viaNoteEvent : sourceNoteEvent));
            if (noteEvent >= 1)
                return 43 + std::min (noteEvent, 3);
            const int expanded = truncated (value (isVia ? viaV47 : sourceV47));
            if (expanded >= 1)
                return 37 + std::min (expanded, 6);
            const int extra = truncated (value (isVia ? viaV6 : sourceV6));
            if (extra >= 1)
                return 33 + std::min (extra, 4);
            return juce::jlimit (0, 33, truncated (value (isVia ? via : source)));
        };
        auto& e = reaches[(size_t) r];
        const int s = decodeSource (false);
        // Written as a negated >= so that a NaN counts as disabled. A skipped route keeps its
        // default RouteReach, with counts false.
        if (!(value (enabled) >= 0.5f) || s < 1 || s > 48)
            continue;
        e.source = s;
        e.via = decodeSource (true);
        const float code = value (synthTargetCode);
        // The destination is settled by overriding: codes 1..3 mean 45..47, anything else falls
        // back to the base field's 0..44, and the two checks below may replace either result.
        int d = code >= 1.0f && code <= 3.0f ? juce::roundToInt (code) + 44
                                             : juce::jlimit (0, 44, truncated (value (destination)));
        const float wide = value (synthTargetWide);
        if (std::isfinite (wide) && wide >= 1.0f && wide < 81.0f)
            d = juce::roundToInt (wide);
        // This field is looked at last and so has the final word. A value that rounds past the
        // last destination is ignored and the earlier result stands.
        const float v2 = value (synthTargetV2);
        if (std::isfinite (v2) && v2 >= 1.0f && v2 <= 65535.0f && juce::roundToInt (v2) <= lastSynthDestination)
            d = juce::roundToInt (v2);
        e.synthDestination = d;
        int f = 0;
        // The wide and code fields store the FX destination plus one, leaving 0 for "not set": a
        // wide value of 5 means destination 4. A wide value above 0 decides alone, even when it
        // yields 0.
        if (const float w = value (fxTargetWide); w > 0.0f)
            f = juce::jlimit (0, lastFxDestination, juce::roundToInt (w) - 1);
        else if (const float c = value (fxTargetCode); c > 0.0f)
            f = juce::roundToInt (c) - 1;
        else
            f = truncated (value (fxTarget));
        // 0 means no FX destination. An out-of-range number from the code or base field becomes 0,
        // which hands the route back to its synth destination, whereas the wide field was already
        // limited to the last one.
        e.fxDestination = f >= 0 && f <= lastFxDestination ? f : 0;
        e.amount = value (amount);
        e.polarity = juce::jlimit (0, 3, truncated (value (polarity)));
        // Without a callback macroRange stays false, and macro routes are measured by their amount
        // like the others. The callback receives the route index from 0.
        if (macroRangeOf)
        {
            const auto range = macroRangeOf (r);
            e.macroRange = range.enabled;
            e.macroMinimum = range.minimum;
            e.macroMaximum = range.maximum;
        }
        // A route whose scope its target refuses moves nothing.
        const bool perVoice = routeRunsPerVoice (settings, e.source, e.via, e.synthDestination, e.fxDestination);
        // A non-zero FX destination takes the route over: if it is refused, the route counts for
        // nothing rather than falling back to its synth destination.
        const bool fxOk = e.fxDestination > 0 && isFxModDestinationAvailable (e.fxDestination, perVoice);
        e.counts =
            fxOk || (e.fxDestination == 0 && isDestinationScopeCompatible (settings, e.synthDestination, perVoice));
    }
    return reaches;
}

RangeIndicatorInputs::Target rangeIndicatorTarget (const juce::Component& overlay, juce::Slider& slider, int destination)
{
    RangeIndicatorInputs::Target t;
    t.overlay = &overlay;
    t.slider = &slider;
    t.destination = destination;
    t.value = slider.getValue();
    t.minimum = slider.getMinimum();
    t.maximum = slider.getMaximum();
    t.skew = slider.getSkewFactor();
    t.symmetricSkew = slider.isSymmetricSkew();
    // Kept beside the skew because a slider may map values through functions of its own, which the
    // skew factor does not reveal.
    t.proportion = slider.valueToProportionOfLength (t.value);
    const auto& properties = slider.getProperties();
    t.precisionTravel = properties.contains (property::precisionTravel);
    // applyReachToSlider writes and removes the three range properties together, so this one
    // stands for all of them.
    t.marked = properties.contains (property::modRouteCount);
    return t;
}

namespace
{
// Comparing bytes makes a NaN equal to itself, where == would call every pass changed. It also
// tells 0.0 from -0.0, which costs at most one extra pass. Structs are compared member by member
// below, since padding bytes may differ between equal values.
template <typename T>
bool sameBits (const T& a, const T& b)
{
    static_assert (std::is_trivially_copyable_v<T>);
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

bool sameTarget (const RangeIndicatorInputs::Target& a, const RangeIndicatorInputs::Target& b)
{
    return a.overlay == b.overlay && a.slider == b.slider && a.destination == b.destination &&
           sameBits (a.value, b.value) && sameBits (a.minimum, b.minimum) && sameBits (a.maximum, b.maximum) &&
           sameBits (a.skew, b.skew) && sameBits (a.proportion, b.proportion) &&
           a.symmetricSkew == b.symmetricSkew && a.precisionTravel == b.precisionTravel && a.marked == b.marked;
}

// A setting added to RouteScopeSettings that affects decode must be compared here too, or a change
// to it would leave old ranges on the knobs.
bool sameSettings (const RouteScopeSettings& a, const RouteScopeSettings& b)
{
    return sameBits (a.lfoScope, b.lfoScope) && sameBits (a.msegScope, b.msegScope) &&
           sameBits (a.sceneCustomEnabled, b.sceneCustomEnabled) && sameBits (a.homeSceneBank, b.homeSceneBank) &&
           sameBits (a.sceneCustomTargets, b.sceneCustomTargets);
}

bool sameMacroRange (const RouteMacroRange& a, const RouteMacroRange& b)
{
    return a.enabled == b.enabled && sameBits (a.minimum, b.minimum) && sameBits (a.maximum, b.maximum);
}
} // namespace

bool sameRangeIndicatorInputs (const RangeIndicatorInputs& a, const RangeIndicatorInputs& b)
{
    // A snapshot whose read flag is still false equals nothing, so a first pass is not skipped.
    // The target lists may differ in length, hence the four-iterator std::equal; their order
    // counts as well.
    return a.read && b.read && sameBits (a.routes, b.routes) && sameSettings (a.settings, b.settings) &&
           std::equal (a.macroRanges.begin(), a.macroRanges.end(), b.macroRanges.begin(), sameMacroRange) &&
           std::equal (a.targets.begin(), a.targets.end(), b.targets.begin(), b.targets.end(), sameTarget);
}

bool routeReachesSynthTarget (const RouteReach& reach, int target)
{
    if (!reach.counts || reach.fxDestination != 0 || reach.synthDestination < 1 || target < 1)
        return false;
    // Groups work in one direction: a route to 31 moves knob 5, but a route to 5 does not move a
    // knob for 31.
    return reach.synthDestination == target || groupCovers (reach.synthDestination, target);
}

float synthReachScale (int d)
{
    switch (d)
    {
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 19:
        case 20:
        case 21:
        case 22:
        case 31:
        case 36:
        case 45:
        case 46:
        case 47:
            return halfTravel;
        default:
            return 1.0f;
    }
}

ReachSum sumSynthReach (const std::array<RouteReach, numReachRoutes>& reaches, int target)
{
    ReachSum sum;
    // The scale follows the knob being marked, not the route's destination, so a group route is
    // measured by the member it moves.
    const float scale = synthReachScale (target);
    for (const auto& reach : reaches)
    {
        if (!routeReachesSynthTarget (reach, target))
            continue;
        // A macro source (8..15) with its own range ignores amount and polarity.
        if (reach.source >= 8 && reach.source <= 15 && reach.macroRange)
        {
            // Sorting the ends lets a range run backwards. Both may lie on one side of the value:
            // 0.2 to 0.6 at scale 0.5 adds 0.1 to below and 0.3 to above, so the span need not
            // contain the knob's position.
            const float a = scale * reach.macroMinimum, b = scale * reach.macroMaximum;
            sum.below += std::min (a, b);
            sum.above += std::max (a, b);
        }
        else
        {
            // Polarity 1 or 2 on the route overrides the source; for 0 and 3 the source's own
            // polarity decides.
            const bool unipolar = reach.polarity == polarityUnipolar ||
                                  (reach.polarity != polarityBipolar &&
                                   modSourceName (reach.source).polarity == ModSourcePolarity::unipolar);
            // An amount of 50 on destination 3 gives x = 0.25: a unipolar source adds 0.25 above
            // and nothing below, a bipolar one adds 0.25 on both sides. With -50 the unipolar
            // reach moves below instead.
            const float x = scale * juce::jlimit (-1.0f, 1.0f, reach.amount / 100.0f);
            if (unipolar)
            {
                sum.below += std::min (x, 0.0f);
                sum.above += std::max (x, 0.0f);
            }
            else
            {
                sum.below -= std::abs (x);
                sum.above += std::abs (x);
            }
        }
        // Routes are counted whatever their depth, so a knob whose single route has amount 0 is
        // still marked. The sums are not limited here; reachPositions does that.
        ++sum.count;
    }
    return sum;
}

std::pair<float, float> reachPositions (juce::Slider& slider, const ReachSum& sum)
{
    const double value = slider.getValue();
    const auto position = [&] (float offset) -> float
    {
        // Here the offset is a share of the value range, applied before the slider's mapping: with
        // a range of -24..24, a value of 0 and an offset of 0.25 the end lies at value 12. On a
        // skewed slider this differs from adding 0.25 to the proportion, as the other branch does.
        if (slider.getProperties().contains (property::precisionTravel))
        {
            const double lo = slider.getMinimum(), hi = slider.getMaximum();
            const double moved = juce::jlimit (lo, hi, value + (hi - lo) * offset);
            return (float) slider.valueToProportionOfLength (moved);
        }
        // A knob at 0.9 with an offset of 0.25 ends at 1.0, the end of its travel.
        return juce::jlimit (0.0f, 1.0f, (float) slider.valueToProportionOfLength (value) + offset);
    };
    return { position (sum.below), position (sum.above) };
}

bool applyReachToSlider (juce::Slider& slider, const ReachSum& sum)
{
    auto& properties = slider.getProperties();
    if (sum.count == 0)
    {
        bool had = false;
        // Just the keys that are present are removed, so a knob without a range is not repainted
        // on every pass.
        for (const auto& key : { property::modRangeMin, property::modRangeMax, property::modRouteCount })
            if (properties.contains (key))
            {
                properties.remove (key);
                had = true;
            }
        if (had)
            slider.repaint();
        return had;
    }
    const auto [low, high] = reachPositions (slider, sum);
    bool changed = false;
    // Collects the outcome of the three writes in changed, so they lead to a single repaint, and
    // to none when the stored values already match.
    const auto store = [&] (const juce::Identifier& key, const juce::var& v)
    {
        if (!properties.contains (key) || properties[key] != v)
        {
            properties.set (key, v);
            changed = true;
        }
    };
    store (property::modRangeMin, (double) low);
    store (property::modRangeMax, (double) high);
    store (property::modRouteCount, sum.count);
    if (changed)
        slider.repaint();
    return changed;
}
} // namespace velmor::ui
