/*
 * Reads matrix routes from the parameter tree, judges them, words them for the matrix rows and
 * writes them back. For display, readMatrixRoute takes a snapshot, classifyMatrixRoute derives
 * flags from it and the scope settings, and matrixRowTexts turns both into text without going back
 * to the tree. Writing goes through ModulationRouteEdit, which spreads one source or destination
 * number over several parameters and holds a change gesture open on each one it alters until it is
 * destroyed.
 */
#include "ui/modulation/MatrixRoutes.h"

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ModulationSources.h"
#include "ui/modulation/ModulationRouteReaders.h"
#include "ui/shell/text/Translation.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int lastSynthDestination = kNumModDestinations - 1;
constexpr int lastFxDestination = kNumFxModDestinations - 1;
constexpr int pitchBendSource = 22;
constexpr int firstMacroSource = 8, lastMacroSource = 15;
/** Below these magnitudes a depth counts as zero: the raw amount (percent) and a macro range end. */
constexpr float zeroAmount = 0.001f, zeroMacroEnd = 0.00001f;

// The order is fixed, because readMatrixRoute picks values by position (6 is the amount). Source,
// Via, Destination and FxTarget are listed only so that their presence is checked.
const std::array<const char*, 10> mainFields{ "Enabled",  "Source", "Polarity",  "Via",   "Destination",
                                              "FxTarget", "Amount", "CurveMode", "Curve", "SmoothingMs" };

// A missing parameter reads as 0, so it cannot be told from one that is set to 0.
float raw (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

bool isPitchDestination (int d)
{
    return d == 5 || d == 6 || d == 19 || d == 20 || d == 31;
}
} // namespace

TransferShape readTransferShape (juce::AudioProcessorValueTreeState& tree, int k)
{
    TransferShape shape;
    // Shapes are numbered 1..16. Any other index, including the 0 of a route without a shape,
    // gives the default shape.
    if (k < 1 || k > 16)
        return shape;
    const auto prefix = "modTransfer" + juce::String (k);
    const float count = raw (tree, prefix + "CountV89");
    // The finite check comes before the cast, and the limit keeps the loop inside the arrays.
    shape.count = std::isfinite (count) ? juce::jlimit (0, TransferShape::maxPoints, (int) count) : 0;
    for (int i = 0; i < shape.count; ++i)
    {
        // The point number stands before the version suffix, as in "modTransfer2X1V89". Positions
        // are stored in percent and become fractions; the curve is taken as it is.
        const auto point = juce::String (i + 1) + "V89";
        shape.x[(size_t) i] = raw (tree, prefix + "X" + point) / 100.0f;
        shape.y[(size_t) i] = raw (tree, prefix + "Y" + point) / 100.0f;
        shape.curve[(size_t) i] = raw (tree, prefix + "Curve" + point);
    }
    return shape;
}

// Compares only the points in use. The test is written as a negated "within tolerance", so a NaN
// on either side makes the shapes differ.
bool isSameTransferShape (const TransferShape& a, const TransferShape& b) noexcept
{
    if (a.count != b.count)
        return false;
    for (size_t i = 0; i < (size_t) a.count; ++i)
        if (!(std::abs (a.x[i] - b.x[i]) <= 0.000001f && std::abs (a.y[i] - b.y[i]) <= 0.000001f &&
              std::abs (a.curve[i] - b.curve[i]) <= 0.0001f))
            return false;
    return true;
}

// A route number out of range or a missing main parameter gives a snapshot whose valid flag was
// never set. The macro range fields are not filled here; a caller that wants a macro route judged
// by its range has to set them before classifying it.
MatrixRouteSnapshot readMatrixRoute (juce::AudioProcessorValueTreeState& tree, int route, bool withShapes)
{
    MatrixRouteSnapshot s;
    if (!juce::isPositiveAndBelow (route, numMatrixRoutes))
        return s;
    // The route's ids, made once: the refreshes read every route several times a second.
    static const auto prefixes = []
    {
        std::array<juce::String, numMatrixRoutes> list;
        for (int r = 0; r < numMatrixRoutes; ++r)
            list[(size_t) r] = "mod" + juce::String (r + 1);
        return list;
    }();
    const auto& prefix = prefixes[(size_t) route];
    std::array<float, mainFields.size()> main{};
    for (size_t k = 0; k < mainFields.size(); ++k)
    {
        const auto* value = tree.getRawParameterValue (prefix + mainFields[k]);
        if (value == nullptr)
            return s;
        main[k] = value->load();
    }
    s.valid = true;
    s.enabled = main[0];
    s.polarity = main[2];
    s.amount = main[6];
    s.curveMode = main[7];
    s.curve = main[8];
    s.smoothingMs = main[9];
    // The ends come from the route readers and not from main, since the plain parameters hold 0
    // for high numbers: source 36 is stored as 3 in "SourceV6" while "Source" stays 0.
    s.source = readRouteSource (tree, prefix, false);
    s.via = readRouteSource (tree, prefix, true);
    s.synthDestination = readRouteSynthDestination (tree, prefix);
    s.fxDestination = readRouteFxDestination (tree, prefix);
    s.viaInverted = raw (tree, prefix + "ViaInvertedV90");
    const auto index = [] (float v) { return std::isfinite (v) ? (int) v : 0; };
    s.sourceTransfer = index (raw (tree, prefix + "SourceTransferV89"));
    s.viaTransfer = index (raw (tree, prefix + "ViaTransferV89"));
    s.sourceCurve = raw (tree, prefix + "SourceCurveV2");
    s.viaCurve = raw (tree, prefix + "ViaCurveV2");
    s.squaredFxOutput = raw (tree, prefix + "SquaredFxOutputV2");
    s.rateTarget = raw (tree, prefix + "RateTargetV6");
    // Each shape costs a count and three reads per point, with ids built on the spot, so a caller
    // that does not need the curves can leave them out.
    if (withShapes)
    {
        s.sourceShape = readTransferShape (tree, s.sourceTransfer);
        s.viaShape = readTransferShape (tree, s.viaTransfer);
    }
    return s;
}

juce::String matrixSourceName (int source)
{
    return juce::String (juce::CharPointer_UTF8 (modSourceName (source).name.data()));
}

std::array<int, 49> readSourceScopeSettings (juce::AudioProcessorValueTreeState& tree)
{
    // Indexed by source number; sources without a scope parameter keep 0. Sources 47 and 48 share
    // the setting of LFO 1 and 2, so they get the same values as sources 1 and 2.
    std::array<int, 49> settings{};
    const auto scope = [&tree] (const juce::String& id)
    {
        const float v = raw (tree, id);
        return std::isfinite (v) ? juce::roundToInt (v) : 0;
    };
    // LFO 1..4, LFO 5..8 (their versioned ids), the Lorenz Z outputs of LFO 1 and 2, MSEG 1..4.
    const std::array<std::pair<int, const char*>, 14> owners{ { { 1, "lfo1Scope" },
                                                                { 2, "lfo2Scope" },
                                                                { 28, "lfo3Scope" },
                                                                { 29, "lfo4Scope" },
                                                                { 34, "lfo5ScopeV7" },
                                                                { 35, "lfo6ScopeV7" },
                                                                { 36, "lfo7ScopeV7" },
                                                                { 37, "lfo8ScopeV7" },
                                                                { 47, "lfo1Scope" },
                                                                { 48, "lfo2Scope" },
                                                                { 16, "mseg1Scope" },
                                                                { 17, "mseg2Scope" },
                                                                { 42, "mseg3Scope" },
                                                                { 43, "mseg4Scope" } } };
    for (const auto& [source, id] : owners)
        settings[(size_t) source] = scope (id);
    return settings;
}

MatrixRouteClass classifyMatrixRoute (const MatrixRouteSnapshot& route, const RouteScopeSettings& settings)
{
    MatrixRouteClass c;
    // Numbers outside the tables are pulled to the nearest end before they are used for any
    // lookup.
    const int s = juce::jlimit (0, 48, route.source);
    const int v = juce::jlimit (0, 48, route.via);
    const int d = juce::jlimit (0, lastSynthDestination, route.synthDestination);
    const int f = juce::jlimit (0, lastFxDestination, route.fxDestination);
    c.assigned = s > 0 || d > 0 || f > 0;
    c.enabled = route.enabled >= 0.5f;
    // Not the opposite of assigned: a route with a source but no destination is both assigned and
    // incomplete.
    c.incomplete = s == 0 || (d == 0 && f == 0);
    c.perVoice = routeRunsPerVoice (settings, s, v, d, f);
    c.viaPerVoice = v != 0 && isSourcePerVoice (settings, v);
    // An incomplete route is never in conflict. When both destinations are set, the FX one alone
    // decides.
    if (!c.incomplete)
        c.conflict = f > 0 ? !isFxModDestinationAvailable (f, c.perVoice)
                           : !isDestinationScopeCompatible (settings, d, c.perVoice);
    c.macroRangeMode = s >= firstMacroSource && s <= lastMacroSource && route.macroRange;
    // In macro range mode the amount is ignored and both ends must be near zero, so a range of
    // 0..50% is not zero. In the other case the negated comparison makes a NaN amount count as
    // zero.
    c.zero = c.macroRangeMode
                 ? std::abs (route.macroMinimum) < zeroMacroEnd && std::abs (route.macroMaximum) < zeroMacroEnd
                 : !(std::abs (route.amount) >= zeroAmount);
    c.pitchBendWarning = f == 0 && s == pitchBendSource && isPitchDestination (d);
    return c;
}

// Repacks settings indexed by source number into slots by LFO and MSEG: LFO 3 is source 28 and
// goes to lfoScope[2]. Sources 47 and 48 need no slot here, as their settings repeat those of
// sources 1 and 2.
MatrixRouteClass classifyMatrixRoute (const MatrixRouteSnapshot& route, const std::array<int, 49>& scopeSettings)
{
    RouteScopeSettings settings;
    const auto setting = [&scopeSettings] (int source) { return (float) scopeSettings[(size_t) source]; };
    const std::array<int, 8> lfos{ 1, 2, 28, 29, 34, 35, 36, 37 };
    const std::array<int, 4> msegs{ 16, 17, 42, 43 };
    for (size_t i = 0; i < lfos.size(); ++i)
        settings.lfoScope[i] = setting (lfos[i]);
    for (size_t i = 0; i < msegs.size(); ++i)
        settings.msegScope[i] = setting (msegs[i]);
    return classifyMatrixRoute (route, settings);
}

// The badge takes the first case that fits, so a bypassed route without depth shows OFF and not
// ZERO. The badge stays in English until the number text is built, because the comparisons there
// depend on it.
MatrixRowTexts matrixRowTexts (int route,
                               const MatrixRouteSnapshot& snapshot,
                               const MatrixRouteClass& c,
                               const ModulationSourceRange& sourceRange)
{
    const int f = juce::jlimit (0, lastFxDestination, snapshot.fxDestination);
    const int d = juce::jlimit (0, lastSynthDestination, snapshot.synthDestination);
    juce::String badge, explanation;
    if (c.incomplete)
        badge = "EMPTY", explanation = "Incomplete route: choose both Source and Destination.";
    else if (c.conflict)
        badge = "CONFLICT",
        explanation = f > 0 ? "FX rack targets are Global-only. Change Source/Via scope to Global."
                            : "Poly route cannot target a Global-only destination. Change Source/Via scope or "
                              "destination.";
    else if (!c.enabled)
        badge = "OFF", explanation = "Route is bypassed; its settings are preserved.";
    else if (c.zero)
        badge = "ZERO", explanation = c.macroRangeMode ? "Macro route is configured but both Min and Max are 0%."
                                                       : "Route is configured but Amount is 0%.";
    else if (c.perVoice)
        badge = "P", explanation = "Poly route: evaluated independently for each voice.";
    else
        badge = "G", explanation = "Global route: the same modulation signal is shared by all voices.";

    MatrixRowTexts t;
    t.explanation = translateText (explanation);
    // One sentence a line, so that each is translated whole.
    if (c.viaPerVoice)
        t.explanation << "\n" << translateText ("Via is Poly, so the complete route is Poly.");
    if (sourceRange.valid)
        t.explanation << "\n"
                      << translateText ("Source range:") << " " << formatSourceRangePercent (sourceRange) << "."
                      << "\n"
                      << translateText (sourceRange.note);
    if (c.pitchBendWarning)
        t.explanation << "\n"
                      << translateText (
                             "Warning: Pitch Bend already affects pitch directly; this route adds a second pitch "
                             "contribution.");
    // OFF, P and G pass through unchanged. Route index 2 in conflict reads "3 !".
    const juce::String shortBadge = badge == "CONFLICT" ? "!" : badge == "EMPTY" ? "--" : badge == "ZERO" ? "0" : badge;
    t.number = juce::String (route + 1) + " " + (badge == "OFF" ? translateText ("OFF") : shortBadge);

    juce::String status;
    // Ordered differently from the badge: the pitch bend warning comes before the bypass, so a
    // bypassed route of that kind shows OFF in its number and the warning in its status.
    if (c.incomplete)
        status = "Choose Source and Destination";
    else if (c.conflict)
        status = "Conflict: target needs Global Source / Via";
    else if (c.pitchBendWarning)
        status = "Warning: extra Pitch Bend contribution";
    else if (!c.enabled)
        status = "Bypassed";
    else if (c.zero)
        status = "Zero depth";
    else
        status = c.perVoice ? "Poly" : "Global";
    t.status = translateText (status);
    // Details are added only to the plain states, so a problem stands alone in the status.
    if (!c.incomplete && !c.conflict && !c.pitchBendWarning)
    {
        if (sourceRange.valid)
            t.status << " / " << translateText ("Src") << " " << formatSourceRangePercent (sourceRange);
        if (c.macroRangeMode)
            t.status << " / " << translateText ("Macro Min-Max");
        if (snapshot.via != 0)
            t.status << " / " << translateText ("Via") << " " << matrixSourceName (snapshot.via);
        if (snapshot.sourceTransfer != 0)
            t.status << " / " << translateText ("Shape") << " " << snapshot.sourceTransfer;
        if (snapshot.viaTransfer != 0)
            t.status << " / " << translateText ("Via shape") << " " << snapshot.viaTransfer;
        if (snapshot.viaInverted >= 0.5f)
            t.status << " / " << translateText ("Via inverted");
        if (snapshot.polarity != 0.0f || snapshot.curveMode != 0.0f || snapshot.curve != 0.0f ||
            snapshot.smoothingMs != 0.0f)
            t.status << " / " << translateText ("Details set");
    }
    t.warning = c.conflict || c.pitchBendWarning;
    t.accent = !t.warning && c.enabled && !c.incomplete && std::abs (snapshot.amount) >= zeroAmount;
    return t;
}

juce::StringArray matrixBankItems (int count)
{
    juce::StringArray items;
    // Rounds up to pages of eight but gives at least one: 17 routes make "1 - 8", "9 - 16" and "17
    // - 17", and 0 makes a single "NO MATCHES" entry.
    const int pages = std::max (1, (std::max (0, count) + 7) / 8);
    for (int p = 0; p < pages; ++p)
    {
        const int last = std::min (8 * p + 8, std::max (0, count));
        items.add (last == 0 ? translateText ("NO MATCHES") : juce::String (8 * p + 1) + " - " + juce::String (last));
    }
    return items;
}

const std::array<int, 49>& matrixSourceMenuOrder()
{
    // Maps a menu position to a source number, so position 1 is source 18. Each number 0..48 must
    // appear exactly once; a repeated one would push another out of the menu.
    static const std::array<int, 49> order{ 0,  18, 3,  4,  30, 38, 39, 40, 41, 1,  2,  28, 29, 34, 35, 36, 37,
                                            47, 48, 16, 17, 42, 43, 8,  9,  10, 11, 12, 13, 14, 15, 5,  31, 19,
                                            20, 44, 45, 46, 21, 6,  22, 7,  23, 24, 32, 27, 33, 25, 26 };
    return order;
}

juce::StringArray matrixDestinationItemTexts (juce::AudioProcessorValueTreeState& tree)
{
    // Destinations 0..44 are the choices of the classic "Destination" field; the
    // three that followed (45..47) have the same names in the table as there.
    juce::StringArray list;
    list.ensureStorageAllocated (numDestinationItems);
    if (const auto* classic = dynamic_cast<const juce::AudioParameterChoice*> (tree.getParameter ("mod1Destination")))
        list.addArray (classic->choices);
    // Goes on where the classic choices end, or starts at 0 when that parameter is missing. Either
    // way a synth destination's position is meant to equal its number.
    for (int d = list.size(); d <= lastSynthDestination; ++d)
        list.add (juce::String (juce::CharPointer_UTF8 (modDestinationName (d).name.data())));
    // FX target 0 means none and is left out, so with the synth part complete FX target f sits at
    // lastSynthDestination + f.
    for (int f = 1; f <= lastFxDestination; ++f)
        list.add (juce::String (juce::CharPointer_UTF8 (fxModDestinationName (f).data())));
    return list;
}

// Flushes the new values to the tree while the caller's undo transaction is current, then ends
// each gesture once. The object has to live until the last write of the edit.
ModulationRouteEdit::~ModulationRouteEdit()
{
    juce::ignoreUnused (tree.copyState());
    for (auto* parameter : touched)
        parameter->endChangeGesture();
}

void ModulationRouteEdit::write (const juce::String& id, float v)
{
    // A destination number lives in one of four parameters and the other three are set to 0, so no
    // earlier value is left beside it. For "mod3Destination", 44 stays in the classic field, 46 is
    // stored as 2 in "mod3SynthTargetCode", 60 as itself in "mod3SynthTargetWide", and 81 or more
    // in "mod3SynthTargetV2".
    if (id.endsWith ("Destination"))
    {
        const auto prefix = id.dropLastCharacters (11);
        writeOne (prefix + "SynthTargetV2", v >= 81.0f ? v : 0.0f);
        writeOne (prefix + "SynthTargetWide", v >= 48.0f && v < 81.0f ? v : 0.0f);
        writeOne (prefix + "SynthTargetCode", v >= 45.0f && v < 48.0f ? v - 44.0f : 0.0f);
        if (v >= 45.0f)
            v = 0.0f;
    }
    else if (id.endsWith ("FxTarget"))
    {
        // FX targets are split the same way over three parameters, with the higher ones stored
        // plus one: 24 stays in the classic field, 30 is 31 in "FxTargetCode" and 241 is 242 in
        // "FxTargetWide".
        writeOne (id + "Wide", v >= 241.0f ? v + 1.0f : 0.0f);
        writeOne (id + "Code", v >= 25.0f && v < 241.0f ? v + 1.0f : 0.0f);
        if (v >= 25.0f)
            v = 0.0f;
    }
    writeOne (id, v);
}

// At most one of the five parameters ends up non-zero, and 0 clears them all, which is how a via
// is removed. Source 36 is 3 in "V6", 40 is 3 in "V47", 45 is 2 in "NoteEventV151" and 48 is 2 in
// "LorenzZV167".
void ModulationRouteEdit::writeSource (const juce::String& prefix, int s, bool via)
{
    const auto group = prefix + (via ? "Via" : "Source");
    write (group, s < 34 ? (float) s : 0.0f);
    write (group + "V6", s >= 34 && s < 38 ? (float) (s - 33) : 0.0f);
    write (group + "V47", s >= 38 && s < 44 ? (float) (s - 37) : 0.0f);
    write (group + "NoteEventV151", s >= 44 && s < 47 ? (float) (s - 43) : 0.0f);
    write (group + "LorenzZV167", s >= 47 ? (float) (s - 46) : 0.0f);
    // Source 34 is LFO 5, hence the 29. This applies to a via too, and choosing another source
    // later does not switch the LFO off again.
    if (s >= 34 && s < 38) // LFO 5..8 run only while switched on
        write ("lfo" + juce::String (s - 29) + "EnabledV6", 1.0f);
}

// Takes a plain value and normalises it to the parameter's 0..1 range. An id without a parameter
// is skipped silently.
void ModulationRouteEdit::writeOne (const juce::String& id, float v)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1 (v);
    // An unchanged value neither opens a gesture nor notifies the host.
    if (parameter->getValue() == normalised)
        return;
    // The gesture opens at the first real change and stays open for later ones, so a parameter
    // written twice, such as "Enabled" going to 0 and back to 1, makes one gesture. Keeping the
    // list free of duplicates lets the destructor match every begin with one end.
    if (std::find (touched.begin(), touched.end(), parameter) == touched.end())
    {
        touched.push_back (parameter);
        parameter->beginChangeGesture();
    }
    parameter->setValueNotifyingHost (normalised);
}
} // namespace velmor::ui
