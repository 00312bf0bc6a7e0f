// The MODULATION page: its three views (LFO, ENV, MOD MATRIX), the view buttons,
// the MSEG opener and the LFO page switcher, and the matrix view's toolbar,
// column headers and route rows: their binding to the routes of the chosen
// bank, their texts, and the handlers that write a row's source, via and destination.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/MatrixRouteMenu.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationMenus.h"
#include "ui/modulation/VelmoraModulationTransferPanel.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/ModulationPageLayout.h"
#include "ui/shell/text/Translation.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <functional>
#include <optional>

namespace
{
using Controls = velmor::ui::ModulationPageControls;
namespace mp = velmor::ui::modulationpage;

// Builds the page's controls once in setupModulationViews and then keeps them current along two
// paths: refreshModulationMatrixBank collects the filtered routes and rebinds the eight rows'
// attachments, while refreshModulationMatrixRows rewrites texts, colours and enablement from fresh
// route snapshots. The visible route list and the current bank decide which route a row stands
// for, so a row's handlers ask routeOfRow when they run instead of remembering a route from setup.
// Route edits open a ModulationRouteEdit, call beginRouteStep and write after that, which keeps
// one user action in one undo step. Until setup has created modulationPageControls, the refresh,
// layout and change methods return without doing anything.
constexpr int modulationBuiltIndex = 1;
// Page numbers as getCurrentPage and showPage count them. The modulation page is 3 in this
// numbering but 1 in builtPages and builtPageBackgrounds, so the two constants must not be
// swapped.
constexpr int modulationPage = 3, msegPage = 4;
// The shown LFO and ENV pages live as plain properties on the parameter tree's state, not as
// parameters. They are written without an undo manager, so flipping a page leaves no undo step.
const juce::Identifier lfoPageProperty{ "uiLfoPage" };
const juce::Identifier envelopePageProperty{ "uiEnvPage" };

// Source numbers that count as macros, both ends included: eight values for the eight macros.
// giveFirstDepth uses them to decide whether a route also gets a macro range.
constexpr int firstMacroSource = 8, lastMacroSource = 15;
// In percent, the unit of a route's Amount parameter; the processor's macro range takes fractions,
// so giveFirstDepth divides this by 100 there.
constexpr float defaultDepthPercent = 85.0f;
// Magnitude up to which a depth counts as none. It is compared with Amount, so it is a thousandth
// of a percent, and a depth the user has set deliberately is not replaced by the default.
constexpr float zeroAmount = 0.001f;

/** The stored ENV page, 0 (ENV 1 - 4) or 1 (ENV 5 - 8). */
int shownEnvelopePage (const juce::ValueTree& state)
{
    // A missing property reads as 0 and a stored value such as 7 is clamped to 1. The flip handler
    // depends on this, because it computes 1 - page and must land on 0 or 1.
    return juce::jlimit (0, 1, (int) state.getProperty (envelopePageProperty, 0));
}

/** A page switcher ("<", the page label, ">") with its ids under a stem; both
    buttons run the same flip, and all three are added to the page. */
void setupPageSwitcher (juce::Component& page,
                        juce::TextButton& previous,
                        juce::TextButton& next,
                        juce::Label& label,
                        const juce::String& stem,
                        const juce::String& noun,
                        const std::function<void()>& flip)
{
    // The stem gives each switcher its own ids: "mod.lfo" leads to mod.lfo.previousPage,
    // mod.lfo.nextPage and mod.lfo.page.
    previous.setComponentID (stem + ".previousPage");
    previous.setTooltip ("Previous " + noun + " page");
    next.setComponentID (stem + ".nextPage");
    next.setTooltip ("Next " + noun + " page");
    label.setComponentID (stem + ".page");
    label.setJustificationType (juce::Justification::centred);
    for (auto* button : { &previous, &next })
    {
        // With two pages, going back and going forward reach the same page, so one handler serves
        // both buttons. Each button stores its own copy of the function.
        button->onClick = flip;
        page.addAndMakeVisible (*button);
    }
    page.addAndMakeVisible (label);
}

// Indexed by view number, together with viewIds. The button loop in setup passes the same index to
// showModulationView, so both lists must keep the order LFO, ENV, matrix.
const std::array<const char*, Controls::numViews> viewTexts{ "LFO", "ENV", "MOD MATRIX" };
const std::array<const char*, Controls::numViews> viewIds{ "mod.view.lfo", "mod.view.env", "mod.view.matrix" };
// Must stay in the order of Controls::Header, because setup fills the labels by position while
// layoutModulationPage places them by enumerator. The POLARITY text is replaced by the layout
// whenever DETAILS is off.
const std::array<const char*, Controls::numHeaders> headerTexts{ "ON",    "SOURCE", "POLARITY", "VIA", "DESTINATION",
                                                                 "DEPTH", "CURVE",  "SMOOTH",   "MENU" };

// Rows count from 0 in the code and from 1 in the ids: row 0 with role "source" gives
// "matrix.row.1.source". The number names the place on screen, not the route bound to it.
juce::String rowId (int row, const char* role)
{
    return "matrix.row." + juce::String (row + 1) + "." + role;
}

// Item ids are the source number plus one, because a JUCE combo box keeps id 0 for "nothing
// selected". Source 0 is therefore item 1 and source 8 is item 9, whatever order the menu shows
// them in.
void fillSourceItems (juce::ComboBox& combo)
{
    for (const int source : velmor::ui::matrixSourceMenuOrder())
        combo.addItem (velmor::ui::matrixSourceName (source), source + 1);
}

/** Shows a row's controls when it holds a route: the status line without DETAILS,
    the polarity, via and curve controls with it. */
void showRow (Controls::Row& row, bool hasRoute, bool details)
{
    // Hidden controls stay children of the matrix view, so a later bank with more routes has just
    // to show them again.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &row.number, &row.enabled, &row.source, &row.destination, &row.amount, &row.menu })
        c->setVisible (hasRoute);
    row.status.setVisible (hasRoute && !details);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{ &row.polarity, &row.via, &row.curveMode, &row.curve, &row.smoothing })
        c->setVisible (hasRoute && details);
}

/** The route with the macro range the processor keeps for it. */
velmor::ui::MatrixRouteSnapshot readRoute (VelmoraAudioProcessor& processor, int route)
{
    auto snapshot = velmor::ui::readMatrixRoute (processor.getParameterTree(), route);
    // An invalid snapshot is returned as it was read; the processor is asked for a range only for
    // a route the parameter tree could deliver.
    if (snapshot.valid)
    {
        const auto range = processor.modRouteSnapshot (route);
        snapshot.macroRange = range.rangeEnabled;
        snapshot.macroMinimum = range.rangeMin;
        snapshot.macroMaximum = range.rangeMax;
    }
    return snapshot;
}

/** A row slider in use: dragged, or its value being typed. */
bool isInUse (juce::Slider& slider)
{
    // Asked before rows are rebound, since swapping a slider's attachment in the middle of a drag
    // or of typing would carry the gesture over to another route.
    if (slider.isMouseButtonDown())
        return true;
    // A JUCE slider's value box is a child label, so typing is detected by looking for a label
    // among the children that is being edited. A mouse button need not be down at that time.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->isBeingEdited())
            return true;
    return false;
}

// The toggle button itself holds the state; layout, bank refresh and row visibility all ask it
// here, so there is no second flag to keep in step.
bool detailsShown (const Controls& c)
{
    return c.details.getToggleState();
}

// Maps a route to its item in the combined list, the reverse of changeMatrixRowDestination.
// Without an FX destination, synth destination 27 is item 28 and a route with no target is item 1;
// FX destination 3 is item firstFxDestinationItem + 2. When both fields are set, the FX one is
// shown.
void selectDestinationItem (juce::ComboBox& combo, const velmor::ui::MatrixRouteSnapshot& route)
{
    const int item = route.fxDestination > 0 ? velmor::ui::firstFxDestinationItem - 1 + route.fxDestination
                                             : 1 + route.synthDestination;
    // Selecting silently matters: a notification would run the combo's onChange, which writes the
    // destination back and begins an undo step for a mere refresh.
    if (combo.getSelectedId() != item)
        combo.setSelectedId (item, juce::dontSendNotification);
}
/** Vector X, Vector Y and Vector Morph, the destinations the scene bank names. */
constexpr int firstSceneTarget = 27;

/** Every route's snapshot and the scope settings they are judged with, read once for a refresh. */
struct Routes
{
    // Indexed by route number 0..63. Invalid entries keep their place, so readers test valid
    // before using one.
    std::array<velmor::ui::MatrixRouteSnapshot, velmor::ui::numMatrixRoutes> snapshots;
    velmor::ui::RouteScopeSettings scopes;
};

// Reads every route, so a caller that needs both the filtered list and the row texts should take
// one result and hand it to both, as refreshMatrixBankIfRoutesChanged does. That also makes list
// and texts agree with each other.
Routes readRoutes (VelmoraAudioProcessor& processor)
{
    Routes routes;
    for (int r = 0; r < velmor::ui::numMatrixRoutes; ++r)
        routes.snapshots[(size_t) r] = readRoute (processor, r);
    routes.scopes = velmor::ui::readRouteScopeSettings (processor.getParameterTree());
    return routes;
}

/** The routes the view and source filters let through, ascending. */
std::vector<int> visibleRoutesOf (const Controls& c, const Routes& routes)
{
    std::vector<int> list;
    // Item ids from the toolbar: 1 shows all routes, 2 the assigned ones, 3 those with warnings.
    // The source filter uses 1 for all sources and source + 1 for a single one.
    const int viewFilter = c.viewFilter.getSelectedId();
    const int sourceFilter = c.sourceFilter.getSelectedId();
    for (int route = 0; route < velmor::ui::numMatrixRoutes; ++route)
    {
        const auto& snapshot = routes.snapshots[(size_t) route];
        // Example: filter item 9 lets through routes whose source is 8, while item 1 skips the
        // comparison. The via is not looked at, so a route that uses the chosen source just as its
        // via stays hidden.
        if (!snapshot.valid || (sourceFilter >= 2 && snapshot.source != sourceFilter - 1))
            continue;
        const auto kind = velmor::ui::classifyMatrixRoute (snapshot, routes.scopes);
        if (viewFilter == 2 && !kind.assigned)
            continue;
        juce::String reason;
        // The warnings view keeps a route that fails validation or that carries a pitch bend
        // warning although it validates. The reason text is filled in by the call but not needed
        // here.
        if (viewFilter == 3 && velmor::ui::validateModulationRoute (routes.scopes, snapshot, reason) &&
            !kind.pitchBendWarning)
            continue;
        // Ascending order comes from the loop and must be kept: revealMatrixRoute turns a position
        // in this list into a bank number, and the change check compares whole lists.
        list.push_back (route);
    }
    return list;
}

/** Texts, tooltips, colours and the shown destination of the rows that show a
    route, and the summary line counted over every route. */
void writeRowTexts (Controls& c,
                    const Routes& routes,
                    juce::AudioProcessorValueTreeState& tree,
                    const velmor::ui::ThemePalette& theme,
                    double nowMs)
{
    const auto& palette = theme.colours;
    const auto textColour = palette[(size_t) velmor::ui::ThemePalette::text];
    const auto accentColour = palette[(size_t) velmor::ui::ThemePalette::accent];
    const auto warningColour = palette[(size_t) velmor::ui::ThemePalette::accent3];
    // These totals cover all valid routes, including those that the filters or the current bank
    // keep off the screen.
    int active = 0, global = 0, perVoice = 0, warnings = 0;
    for (int route = 0; route < velmor::ui::numMatrixRoutes; ++route)
    {
        const auto& snapshot = routes.snapshots[(size_t) route];
        if (!snapshot.valid)
            continue;
        const auto kind = velmor::ui::classifyMatrixRoute (snapshot, routes.scopes);
        // A route is active when it is switched on, complete, of non-zero depth and free of
        // conflict. It then counts as either per voice or global, so those two numbers add up to
        // the active total.
        if (kind.enabled && !kind.incomplete && !kind.zero && !kind.conflict)
        {
            ++active;
            ++(kind.perVoice ? perVoice : global);
        }
        // Counted separately from the active total: a working route with just a pitch bend warning
        // raises both numbers, and the enabled flag is not tested here.
        if (kind.conflict || kind.pitchBendWarning)
            ++warnings;
        // Searches the rows for the one bound to this route. Empty rows answer -1, which cannot
        // equal a route number, so they do not match.
        int shownRow = -1;
        for (int m = 0; m < Controls::numRows; ++m)
            if (c.routeOfRow (m) == route)
                shownRow = m;
        // This exit has to stay below the counting above, or the summary would cover the visible
        // bank instead of the whole matrix.
        if (shownRow < 0)
            continue;
        auto& row = c.rows[(size_t) shownRow];
        // The scene targets are named after the scene bank that is active now.
        for (int k = 0; k < 3; ++k)
        {
            // k = 0, 1, 2 gives destinations 27, 28 and 29, which are the items 28, 29 and 30 of
            // the combo.
            const int d = firstSceneTarget + k;
            // Each row has its own copy of the destination list, so the last label written is
            // remembered for each row and target. The menu is touched when the name differs, not
            // on every refresh.
            auto& shown = c.sceneTargetLabels[(size_t) shownRow][(size_t) k];
            const auto label = velmor::ui::modDestinationLabel (routes.scopes, d);
            if (label != shown)
            {
                row.destination.changeItemText (d + 1, label);
                shown = label;
                if (row.destination.getSelectedId() == d + 1) // the shown text is the item's
                    row.destination.setSelectedId (d + 1, juce::dontSendNotification);
            }
        }
        selectDestinationItem (row.destination, snapshot);
        const auto range = velmor::ui::modulationSourceOutputRange (tree, snapshot.source, &row.source);
        // In macro range mode the route's strength comes from its minimum and maximum, so the
        // depth slider is locked and the tooltip says where to edit them.
        row.amount.setEnabled (!kind.macroRangeMode);
        juce::String amountTip = kind.macroRangeMode
                                     ? "Macro Min/Max mode is active for this route. Edit the range on the Macros / "
                                       "MIDI page."
                                     : "Depth of this route, multiplied by the source output. One source can feed "
                                       "several routes at different depths.";
        if (!kind.macroRangeMode && range.valid)
            amountTip << "\n" << range.note; // one sentence a line, each translated whole
        row.amount.setTooltip (amountTip);
        // Number, status and explanation come from one call, so that the text, the tooltip and the
        // colours chosen below describe the same judgement of the route.
        const auto texts = velmor::ui::matrixRowTexts (route, snapshot, kind, range);
        row.number.setText (texts.number, juce::dontSendNotification);
        row.number.setTooltip (texts.explanation);
        row.status.setText (texts.status, juce::dontSendNotification);
        row.status.setTooltip (texts.explanation);
        // A warning outranks the accent colour, and the accent outranks the plain text colour. The
        // status label knows just warning and plain.
        row.number.setColour (juce::Label::textColourId,
                              texts.warning ? warningColour : (texts.accent ? accentColour : textColour));
        row.status.setColour (juce::Label::textColourId, texts.warning ? warningColour : textColour);
    }
    // Example in untranslated words: five active routes, two of them global and three per voice,
    // with no warnings, read "ACTIVE 5   G 2   P 3   VALID"; with two warnings the end becomes
    // "WARN 2".
    juce::String summary;
    summary << velmor::ui::translateText ("ACTIVE") << " " << active << "   G " << global << "   P " << perVoice
            << "   "
            << (warnings == 0 ? velmor::ui::translateText ("VALID")
                              : velmor::ui::translateText ("WARN") + " " + juce::String (warnings));
    // A message from an action takes the summary's place until its time is up. Nothing here runs a
    // timer, so the summary returns with the first refresh after the expiry time.
    if (c.transientStatus.isNotEmpty() && nowMs < c.transientExpiryMs)
    {
        c.status.setText (c.transientStatus, juce::dontSendNotification);
        c.status.setColour (juce::Label::textColourId, c.transientError ? warningColour : accentColour);
        return;
    }
    // Reached when the message is empty or has expired; clearing it keeps an old text from being
    // picked up again.
    c.transientStatus.clear();
    c.status.setText (summary, juce::dontSendNotification);
    c.status.setColour (juce::Label::textColourId, warnings > 0 ? warningColour : textColour);
}

// ---------------------------------------------------------------------------------------------
// The rows' route menu: copy, paste, duplicate, remove and invert the via.

constexpr int copyRoute = velmor::ui::copyRouteItem, pasteRoute = velmor::ui::pasteRouteItem,
              duplicateRoute = velmor::ui::duplicateRouteItem, removeRoute = velmor::ui::removeRouteItem,
              invertVia = velmor::ui::invertViaItem;
// How long a route message holds the status line before the summary may return, in milliseconds.
constexpr double routeStatusMs = 3000.0;
// Shape slots are numbered from 1 to this value, and 0 stands for no shape. Tables indexed by slot
// therefore need one entry more.
constexpr int numTransferShapes = 16;

/** The shape slot a stored transfer index names, 0 for none. */
int shapeSlot (float stored)
{
    // NaN and infinity become 0 before the cast, because converting them to int is undefined.
    // Otherwise the fraction is dropped and the range checked: 3.0 gives slot 3, 16 stays 16 and
    // 17 gives 0.
    const int k = std::isfinite (stored) ? (int) stored : 0;
    return k >= 1 && k <= numTransferShapes ? k : 0;
}

/** The slots for a pasted route's source and via shapes (0 for no shape), or
    nothing when all 16 are taken by other routes' different shapes. */
std::optional<std::array<int, 2>>
chooseShapeSlots (juce::AudioProcessorValueTreeState& tree, const velmor::ui::MatrixRouteSnapshot& s, int target)
{
    // Marks the slots that routes other than the target refer to. The target's own slots stay
    // unmarked, because its references are about to be replaced. Entry 0 collects the routes
    // without a shape and is not searched below.
    std::array<bool, numTransferShapes + 1> used{};
    for (int r = 0; r < velmor::ui::numMatrixRoutes; ++r)
        if (r != target)
            for (const auto* field : { "SourceTransferV89", "ViaTransferV89" })
                if (const auto* v = tree.getRawParameterValue ("mod" + juce::String (r + 1) + field))
                    used[(size_t) shapeSlot (v->load())] = true;
    const std::array<int, 2> indices{ s.sourceTransfer, s.viaTransfer };
    const std::array<const velmor::ui::TransferShape*, 2> shapes{ &s.sourceShape, &s.viaShape };
    // Identical source and via shapes may share one slot; different ones must end up in two.
    const bool bothSame = velmor::ui::isSameTransferShape (s.sourceShape, s.viaShape);
    std::array<int, 2> chosen{};
    for (size_t j = 0; j < 2; ++j)
    {
        if (indices[j] <= 0)
            continue;
        // While the source is handled this is still 0, so nothing is excluded; for the via it is
        // the slot the source has just taken, or 0 if the source has no shape.
        const int other = chosen[1 - j];
        int k = 0;
        // First pass: reuse a slot that already holds the same shape, even one other routes use,
        // since sharing changes nothing for them. The source's slot is skipped for a different via
        // shape, because the tree still shows that slot's old points and the paste may overwrite
        // them.
        for (int slot = 1; slot <= numTransferShapes && k == 0; ++slot)
            if (!(slot == other && !bothSame) &&
                velmor::ui::isSameTransferShape (velmor::ui::readTransferShape (tree, slot), *shapes[j]))
                k = slot;
        // When both shapes are equal the via joins the source's slot. Without this, a source shape
        // bound for a fresh slot would not be found there yet, and the via would use up a second
        // one.
        if (j == 1 && indices[0] > 0 && bothSame)
            k = chosen[0];
        // Second pass: take the lowest slot no other route refers to. If slots 1 and 2 are taken
        // and neither shape is stored anywhere, the source gets slot 3 and a different via shape
        // slot 4.
        for (int slot = 1; slot <= numTransferShapes && k == 0; ++slot)
            if (!used[(size_t) slot] && slot != other)
                k = slot;
        // Giving up here leaves the tree untouched, because this function reads without writing.
        // The caller relies on that to refuse a paste as a whole.
        if (k == 0)
            return std::nullopt;
        used[(size_t) k] = true;
        chosen[j] = k;
    }
    return chosen;
}

/** Starts one undo step for a route edit that is open: the tree's pending values
    go into their state first, so that earlier changes stay out of this step. */
void beginRouteStep (VelmoraAudioProcessor& processor, const char* name)
{
    // The call is made for its side effect, so the returned copy is dropped. It must come before
    // the new transaction begins; afterwards, values still waiting would be recorded as part of
    // this route's step.
    juce::ignoreUnused (processor.getParameterTree().copyState());
    processor.getUndoManager().beginNewTransaction (name);
}

/** The depth a route gets when a pick makes it whole while it has none: 85 %,
    and for a macro source the macro range 0..0.85 too. */
void giveFirstDepth (VelmoraAudioProcessor& processor,
                     velmor::ui::ModulationRouteEdit& edit,
                     const juce::String& prefix,
                     int route,
                     int source)
{
    // Both callers have already opened the edit and begun the undo step, so the depth is written
    // as part of the pick that caused it.
    edit.write (prefix + "Amount", defaultDepthPercent);
    // Range limits are fractions while Amount is a percentage: 85 % becomes 0.85. A source outside
    // 8..15 gets the depth alone and keeps whatever range is stored.
    if (source >= firstMacroSource && source <= lastMacroSource)
        processor.setModulationRoute (route, 0.0f, defaultDepthPercent / 100.0f, true);
}

/** The route row 0..7 shows, -1 for none (and for a row outside 0..7). */
int shownRoute (const std::unique_ptr<Controls>& controls, int row)
{
    // Takes the pointer itself so that a page not yet built also answers -1. Row handlers can then
    // cover both cases with one test.
    return controls != nullptr ? controls->routeOfRow (row) : -1;
}

// Stores the message without drawing it. The caller has to refresh the rows afterwards, because
// writeRowTexts is what puts the text into the status label.
void showRouteStatus (Controls& c, const juce::String& text, bool error, double nowMs)
{
    c.transientStatus = text;
    c.transientError = error;
    c.transientExpiryMs = nowMs + routeStatusMs;
}

/** Writes a copied route, with its shapes, onto route target as one undo step;
    false (with its message shown) when nothing was written. */
bool writePastedRoute (VelmoraAudioProcessor& processor,
                       Controls& c,
                       int target,
                       const velmor::ui::MatrixRouteSnapshot& s,
                       const char* blocked,
                       double nowMs)
{
    if (!juce::isPositiveAndBelow (target, velmor::ui::numMatrixRoutes))
        return false;
    auto& tree = processor.getParameterTree();
    juce::String reason;
    // Validation comes before any write, so a refused route leaves the target as it was. The
    // blocked text is a pattern whose %1 receives the reason.
    if (!velmor::ui::validateModulationRoute (velmor::ui::readRouteScopeSettings (tree), s, reason))
    {
        showRouteStatus (c, velmor::ui::translateWithArgs (blocked, { reason }), true, nowMs);
        return false;
    }
    // Slots are chosen while the tree still holds the old shapes, and before an undo step begins,
    // so a refusal leaves no empty step behind.
    const auto slots = chooseShapeSlots (tree, s, target);
    if (!slots.has_value())
    {
        showRouteStatus (
            c, velmor::ui::translateText ("PASTE BLOCKED: all 16 transfer shapes are in use."), true, nowMs);
        return false;
    }
    const auto prefix = "mod" + juce::String (target + 1);
    velmor::ui::ModulationRouteEdit edit (tree);
    beginRouteStep (processor, "Paste modulation route");
    edit.write (prefix + "Enabled", 0.0f); // off while it is rewritten
    const std::array<const velmor::ui::TransferShape*, 2> shapes{ &s.sourceShape, &s.viaShape };
    const std::array<const char*, 2> fields{ "SourceTransferV89", "ViaTransferV89" };
    for (size_t j = 0; j < 2; ++j)
    {
        const int k = (*slots)[j];
        // A slot that already holds the shape is left alone; it may be shared with other routes.
        // Just a freshly assigned slot is filled.
        if (k > 0 && !velmor::ui::isSameTransferShape (velmor::ui::readTransferShape (tree, k), *shapes[j]))
        {
            const auto shape = "modTransfer" + juce::String (k);
            // The count goes to 0 before the points change and gets its real value after the last
            // one. Anything that reads the slot between the writes finds no points instead of a
            // mixture of old and new ones.
            edit.write (shape + "CountV89", 0.0f);
            for (int i = 0; i < shapes[j]->count; ++i)
            {
                // Points count from 0 in the snapshot and from 1 in the ids. The second point of
                // slot 3 with x = 0.25 is written as 25 to modTransfer3X2V89: x and y are stored
                // in percent, the curve unchanged.
                const auto point = juce::String (i + 1) + "V89";
                edit.write (shape + "X" + point, shapes[j]->x[(size_t) i] * 100.0f);
                edit.write (shape + "Y" + point, shapes[j]->y[(size_t) i] * 100.0f);
                edit.write (shape + "Curve" + point, shapes[j]->curve[(size_t) i]);
            }
            edit.write (shape + "CountV89", (float) shapes[j]->count);
        }
        // Written for slot 0 as well, which removes a shape the target referred to before the
        // paste.
        edit.write (prefix + fields[j], (float) k);
    }
    // The last argument chooses the field group: false writes the route's source, true its via.
    edit.writeSource (prefix, s.source, false);
    edit.write (prefix + "Polarity", s.polarity);
    edit.writeSource (prefix, s.via, true);
    // At most one of the two destination fields ends up set, with FX taking precedence: a snapshot
    // with FX destination 5 writes Destination 0 and FxTarget 5 whatever its synth destination
    // says.
    edit.write (prefix + "Destination", s.fxDestination > 0 ? 0.0f : (float) s.synthDestination);
    edit.write (prefix + "FxTarget", (float) s.fxDestination);
    // Values that go back exactly as they were read. The text is the end of the parameter id, so
    // for the seventh route "SmoothingMs" becomes mod7SmoothingMs.
    const std::array<std::pair<const char*, float>, 9> values{ { { "Amount", s.amount },
                                                                 { "CurveMode", s.curveMode },
                                                                 { "Curve", s.curve },
                                                                 { "SmoothingMs", s.smoothingMs },
                                                                 { "SourceCurveV2", s.sourceCurve },
                                                                 { "ViaCurveV2", s.viaCurve },
                                                                 { "ViaInvertedV90", s.viaInverted },
                                                                 { "SquaredFxOutputV2", s.squaredFxOutput },
                                                                 { "RateTargetV6", s.rateTarget } } };
    for (const auto& [field, value] : values)
        edit.write (prefix + field, value);
    // The macro range is kept by the processor and not among the fields written above, so it needs
    // its own call.
    processor.setModulationRoute (target, s.macroMinimum, s.macroMaximum, s.macroRange);
    // Comes last, so the route is switched on again, if the copied one was on, when its source,
    // target, depth and range are all in place.
    edit.write (prefix + "Enabled", s.enabled);
    return true;
}

/** The whole route with its shapes and the macro range the processor keeps for it. */
velmor::ui::MatrixRouteSnapshot readRouteWithShapes (VelmoraAudioProcessor& processor, int route)
{
    auto snapshot = velmor::ui::readMatrixRoute (processor.getParameterTree(), route, true);
    // The read with shapes lacks the processor's macro range, so a second read supplies it.
    // Leaving this out would make copy and duplicate lose the range.
    const auto plain = readRoute (processor, route);
    snapshot.macroRange = plain.macroRange;
    snapshot.macroMinimum = plain.macroMinimum;
    snapshot.macroMaximum = plain.macroMaximum;
    return snapshot;
}
} // namespace

// Expects the page's module visuals to exist already as children of the page, since they are moved
// into the views here. The rows get their fixed items and handlers in this method, but their route
// attachments are made by refreshModulationMatrixBank, which runs at the end.
void VelmoraAudioProcessorEditor::setupModulationViews()
{
    modulationPageControls = std::make_unique<Controls>();
    auto& c = *modulationPageControls;
    auto& page = builtPages[(size_t) modulationBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();

    // LFO page switcher: both buttons flip the page.
    setupPageSwitcher (page,
                       c.lfoPrevious,
                       c.lfoNext,
                       c.lfoPageLabel,
                       "mod.lfo",
                       "LFO",
                       [this]
                       {
                           audioProcessor.getParameterTree().state.setProperty (
                               lfoPageProperty, 1 - shownLfoPage(), nullptr);
                           showModulationView (Controls::lfoView);
                       });

    for (auto& view : c.views)
    {
        // The views cover the whole page and lie above the LFO switcher, which is added first.
        // Letting clicks pass through the view itself, but not through its children, keeps the
        // buttons beneath usable.
        view.setInterceptsMouseClicks (false, true);
        page.addAndMakeVisible (view);
    }
    c.views[Controls::lfoView].setComponentID ("mod.lfoView");
    c.views[Controls::envelopeView].setComponentID ("mod.envView");
    c.views[Controls::matrixView].setComponentID ("mod.matrixView");
    // The LFO visuals belong to the LFO view, the envelope visuals to the ENV view.
    for (auto& visual : moduleVisuals)
        if (visual != nullptr && visual->getParentComponent() == &page)
        {
            // Visuals of other kinds stay directly on the page. Adding one to a view takes it away
            // from the page, which does not disturb this loop because it walks moduleVisuals and
            // not the page's children.
            const bool lfo = visual->getKind() == VelmoraModuleVisual::lfoWave;
            if (lfo || visual->getKind() == VelmoraModuleVisual::envelopeHost)
                c.views[lfo ? Controls::lfoView : Controls::envelopeView].addChildComponent (*visual);
        }

    // The LFO and envelope controls, the ENV page switcher and ENV 5 to 8.
    c.generators = std::make_unique<velmor::ui::ModulationGeneratorControls>();
    // The container is created empty and filled here, with its controls placed in the LFO and ENV
    // views, so both views must already exist.
    velmor::ui::buildModulationGenerators (
        *c.generators, audioProcessor, c.views[Controls::lfoView], c.views[Controls::envelopeView]);
    auto& generators = *c.generators;
    setupPageSwitcher (page,
                       generators.envelopePrevious,
                       generators.envelopeNext,
                       generators.envelopePageLabel,
                       "mod.env",
                       "envelope",
                       [this]
                       {
                           auto& state = audioProcessor.getParameterTree().state;
                           state.setProperty (envelopePageProperty, 1 - shownEnvelopePage (state), nullptr);
                           showModulationView (Controls::envelopeView);
                       });

    // Matrix toolbar
    auto& matrix = c.views[Controls::matrixView];
    const auto& palette = lookAndFeel.getPalette().colours;
    c.status.setText (velmor::ui::translateText ("MATRIX READY"), juce::dontSendNotification);
    c.status.setJustificationType (juce::Justification::centredLeft);
    c.status.setColour (juce::Label::textColourId, palette[(size_t) velmor::ui::ThemePalette::text]);
    c.status.setTooltip (
        "Live route validation: effective Global/Poly scope, incomplete routes, zero-depth routes and expression "
        "conflicts.");
    c.status.setComponentID ("matrix.status");
    // The status is composed from pieces that are translated one by one, so the finished text is
    // marked as literal.
    c.status.getProperties().set (velmor::ui::property::literalText, true);
    c.viewFilter.setComponentID ("matrix.view");
    // The ids 1, 2 and 3 follow from this order and are what visibleRoutesOf compares with;
    // reordering the texts would change what each filter does.
    c.viewFilter.addItemList ({ "ALL ROUTES", "ASSIGNED", "WARNINGS" }, 1);
    c.viewFilter.setSelectedId (1, juce::dontSendNotification);
    c.viewFilter.setTooltip ("Show all 64 slots, configured routes (including bypassed/incomplete), or routes with "
                             "warnings.");
    c.sourceFilter.setComponentID ("matrix.sourceFilter");
    // Source names are shown as the parameter model writes them.
    c.sourceFilter.getProperties().set (velmor::ui::property::literalText, true);
    c.sourceFilter.addItem (velmor::ui::translateText ("ALL SOURCES"), 1);
    // Source 0 is left out because its id would be 1, which already belongs to ALL SOURCES.
    for (const int source : velmor::ui::matrixSourceMenuOrder())
        if (source != 0)
            c.sourceFilter.addItem (velmor::ui::matrixSourceName (source), source + 1);
    velmor::ui::groupSourceMenu (c.sourceFilter);
    c.sourceFilter.setSelectedId (1, juce::dontSendNotification);
    c.sourceFilter.setTooltip ("Filter by the route's main Source. This does not change any routing or sound.");
    for (auto* filter : { &c.viewFilter, &c.sourceFilter })
        filter->onChange = [this]
        {
            // A changed filter gives a different list, in which the old bank number has no
            // meaning, so the view starts again at its first bank.
            modulationPageControls->currentBank = 0;
            refreshModulationMatrixBank();
        };
    c.details.setComponentID ("matrix.details");
    c.details.setClickingTogglesState (true);
    c.details.setTooltip ("Show polarity, Via, curve and smoothing for the visible routes. Hidden details remain "
                          "active.");
    // Laying the page out again is enough: layoutModulationPage reads the toggle, moves the cells
    // and headers and shows or hides the detail controls.
    c.details.onClick = [this] { resized(); };
    c.empty.setText ("No matching routes. Choose ALL ROUTES / ALL SOURCES to edit an empty slot.",
                     juce::dontSendNotification);
    c.empty.setJustificationType (juce::Justification::centred);
    c.empty.setComponentID ("matrix.empty");
    c.bankLabel.setText ("ROUTE BANK", juce::dontSendNotification);
    c.midiCcLabel.setText ("MIDI CC", juce::dontSendNotification);
    for (auto* label : { &c.bankLabel, &c.midiCcLabel })
    {
        label->setJustificationType (juce::Justification::centredRight);
        label->setColour (juce::Label::textColourId, palette[(size_t) velmor::ui::ThemePalette::textSecondary]);
    }
    // CC n is item n + 1, from CC 0 as item 1 to CC 127 as item 128. The list is filled before the
    // attachment is made, so there is an item for the parameter's value.
    for (int n = 0; n < 128; ++n)
        c.midiCc.addItem ("CC " + juce::String (n), n + 1);
    c.midiCc.setTooltip ("Select which MIDI CC is exposed as the generic MIDI CC modulation source.");
    c.midiCcAttachment = std::make_unique<velmor::ui::ParameterComboAttachment> (tree, "modMidiCcNumber", c.midiCc);
    c.bank.setComponentID ("matrix.bank");
    c.bank.onChange = [this]
    {
        auto& controls = *modulationPageControls;
        // With nothing selected the id is 0, and the lower limit turns the resulting -1 into bank
        // 0.
        controls.currentBank = std::max (0, controls.bank.getSelectedId() - 1);
        refreshModulationMatrixBank();
    };
    c.bankPrevious.setComponentID ("matrix.prev");
    c.bankPrevious.setTooltip ("Previous bank of eight modulation routes.");
    c.bankNext.setComponentID ("matrix.next");
    c.bankNext.setTooltip ("Next bank of eight modulation routes.");
    for (const int step : { -1, 1 })
        (step < 0 ? c.bankPrevious : c.bankNext).onClick = [this, step]
        {
            auto& controls = *modulationPageControls;
            // At least 1, so that the remainder below does not divide by zero when the list is
            // empty.
            const int n = std::max (1, controls.bank.getNumItems());
            // Wraps at both ends. In C++ the remainder of a negative number is negative, hence the
            // added n: with 8 banks, stepping back from bank 0 gives (-1 + 8) % 8 = 7, and
            // stepping on from 7 gives 0.
            controls.currentBank = ((controls.currentBank + step) % n + n) % n;
            // Silent, because the refresh follows directly; a notification would run the combo's
            // own handler and rebind the rows twice.
            controls.bank.setSelectedId (controls.currentBank + 1, juce::dontSendNotification);
            refreshModulationMatrixBank();
        };
    for (juce::Component* control : std::initializer_list<juce::Component*>{ &c.status,
                                                                             &c.bankLabel,
                                                                             &c.bank,
                                                                             &c.viewFilter,
                                                                             &c.sourceFilter,
                                                                             &c.details,
                                                                             &c.bankPrevious,
                                                                             &c.bankNext,
                                                                             &c.midiCcLabel,
                                                                             &c.midiCc })
        matrix.addAndMakeVisible (*control);
    // Added hidden; each bank refresh decides whether the message is shown.
    matrix.addChildComponent (c.empty);
    for (size_t h = 0; h < c.headers.size(); ++h)
    {
        c.headers[h].setText (headerTexts[h], juce::dontSendNotification);
        c.headers[h].setJustificationType (juce::Justification::centred);
        c.headers[h].setColour (juce::Label::textColourId, palette[(size_t) velmor::ui::ThemePalette::textSecondary]);
        matrix.addAndMakeVisible (c.headers[h]);
    }

    // Route rows
    const auto destinations = velmor::ui::matrixDestinationItemTexts (tree);
    for (int r = 0; r < Controls::numRows; ++r)
    {
        auto& row = c.rows[(size_t) r];
        row.number.setComponentID (rowId (r, "number"));
        row.number.setJustificationType (juce::Justification::centred);
        row.status.setComponentID (rowId (r, "status"));
        row.status.setJustificationType (juce::Justification::centredLeft);
        row.status.setFont (juce::Font (12.0f));
        row.enabled.setComponentID (rowId (r, "enabled"));
        row.enabled.setTooltip ("Enable / bypass this modulation route without deleting its settings.");
        // Names as the parameter model writes them, and texts this page composes from translated pieces.
        for (juce::Component* literal : std::initializer_list<juce::Component*>{
                 &row.source, &row.via, &row.destination, &row.number, &row.status })
            literal->getProperties().set (velmor::ui::property::literalText, true);
        row.source.setComponentID (rowId (r, "source"));
        row.via.setComponentID (rowId (r, "via"));
        // The items must be in place before groupSourceMenu arranges them, here as in the source
        // filter.
        fillSourceItems (row.source);
        fillSourceItems (row.via);
        velmor::ui::groupSourceMenu (row.source);
        velmor::ui::groupSourceMenu (row.via);
        row.polarity.setComponentID (rowId (r, "polarity"));
        row.polarity.addItemList ({ "Native", "Bipolar", "Unipolar", "Invert" }, 1);
        row.curveMode.setComponentID (rowId (r, "curveMode"));
        row.curveMode.addItemList ({ "Power", "S-Curve" }, 1);
        row.destination.setComponentID (rowId (r, "destination"));
        // The grouped list of 2,523 destinations is built once and copied into the other rows.
        if (r == 0)
        {
            row.destination.addItemList (destinations, 1);
            velmor::ui::groupDestinationMenu (row.destination);
        }
        else
            *row.destination.getRootMenu() = *c.rows[0].destination.getRootMenu();
        // The destination has a handler of its own instead of an attachment because one item
        // stands for two parameters, Destination and FxTarget.
        row.destination.onChange = [this, r] { changeMatrixRowDestination (r); };
        const std::array<std::pair<velmor::ui::ParameterSlider*, const char*>, 3> sliders{
            { { &row.amount, " %" }, { &row.curve, " %" }, { &row.smoothing, " ms" } }
        };
        const std::array<const char*, 3> sliderRoles{ "amount", "curve", "smoothing" };
        for (size_t k = 0; k < sliders.size(); ++k)
        {
            auto& slider = *sliders[k].first;
            slider.parameterTree = &tree;
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 24);
            slider.setTextBoxIsEditable (true);
            slider.setUnitSuffix (sliders[k].second);
            slider.setComponentID (rowId (r, sliderRoles[k]));
        }
        row.menu.setComponentID (rowId (r, "menu"));
        row.menu.setTooltip ("Route actions, Source/Via transfer shapes, Copy, Paste, Duplicate and Remove.");
        row.menu.onClick = [this, r]
        {
            auto& controls = *modulationPageControls;
            // Looked up at the click and then captured by value, so the chosen action applies to
            // the route the menu was opened for, even if the row shows another one by then.
            const int route = controls.routeOfRow (r);
            if (route < 0)
                return;
            auto menu =
                velmor::ui::buildMatrixRouteMenu (route, readRoute (audioProcessor, route), controls.clipboard.valid);
            // The menu answers asynchronously, and the editor may be closed while it is open. The
            // pointer then turns null and the choice is dropped.
            juce::Component::SafePointer<VelmoraAudioProcessorEditor> editor (this);
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&controls.rows[(size_t) r].menu),
                                [editor, route] (int item)
                                {
                                    if (editor != nullptr)
                                        velmor::ui::runMatrixRouteMenuItem (
                                            *editor, route, item, juce::Time::getMillisecondCounterHiRes());
                                });
        };
        // Added hidden, since a row has nothing to show until showRow finds it bound to a route.
        for (juce::Component* control : std::initializer_list<juce::Component*>{ &row.enabled,
                                                                                 &row.source,
                                                                                 &row.polarity,
                                                                                 &row.via,
                                                                                 &row.destination,
                                                                                 &row.amount,
                                                                                 &row.curveMode,
                                                                                 &row.curve,
                                                                                 &row.smoothing,
                                                                                 &row.number,
                                                                                 &row.status,
                                                                                 &row.menu })
            matrix.addChildComponent (*control);
    }

    for (int i = 0; i < Controls::numViews; ++i)
    {
        auto& button = c.viewButtons[(size_t) i];
        button.setButtonText (viewTexts[(size_t) i]);
        button.setComponentID (viewIds[(size_t) i]);
        button.onClick = [this, i] { showModulationView (i); };
        page.addAndMakeVisible (button);
    }
    c.openMseg.setComponentID ("mod.openMseg");
    c.openMseg.setTooltip (
        "Draw looping or one-shot modulation shapes with up to 32 points and segment curves in MSEG.");
    c.openMseg.onClick = [this]
    {
        // Guards against an editor that has too few pages to include the MSEG page; the click then
        // does nothing.
        if (getNumPages() > msegPage)
            showPage (msegPage);
    };
    page.addAndMakeVisible (c.openMseg);

    // The rows are bound before a view is shown. The call below opens the LFO view, which
    // refreshes nothing in the matrix by itself.
    refreshModulationMatrixBank();
    showModulationView (Controls::lfoView);
}

// Reports view 0 as long as the page has not been built.
int VelmoraAudioProcessorEditor::getModulationView() const noexcept
{
    return modulationPageControls != nullptr ? modulationPageControls->view : 0;
}

void VelmoraAudioProcessorEditor::showModulationView (int view)
{
    if (modulationPageControls == nullptr)
        return;
    auto& c = *modulationPageControls;
    // Out-of-range numbers go to the nearest view: -1 becomes 0 and 5 becomes 2. The arrays below
    // are indexed with the result.
    c.view = view < 0 ? 0 : std::min (view, 2);
    const int lfoPage = shownLfoPage();
    static constexpr std::array<const char*, 3> subtitles{
        "Shape LFOs. Draw custom shapes in MSEG.",
        "ENV 1 / AMP | ENV 2 | ENV 3 | ENV 4",
        "Assign modulation sources to sound parameters. 64 routes available.",
    };
    // Matters for the subtitle of the ENV view, which names ENV 5 to 8 on the second page, and for
    // the generator controls shown further down.
    const int envelopePage = shownEnvelopePage (audioProcessor.getParameterTree().state);
    auto& background = builtPageBackgrounds[(size_t) modulationBuiltIndex];
    background.setTitles ("MODULATION",
                          c.view == Controls::envelopeView && envelopePage == 1 ? "ENV 5 | ENV 6 | ENV 7 | ENV 8"
                                                                                : subtitles[(size_t) c.view]);
    background.repaint();
    // Exactly one view is visible and its button lit. The toggle states are set silently, as they
    // follow the view and do not choose it.
    for (int i = 0; i < Controls::numViews; ++i)
    {
        c.views[(size_t) i].setVisible (i == c.view);
        c.viewButtons[(size_t) i].setToggleState (i == c.view, juce::dontSendNotification);
    }
    // The switcher belongs to the page and not to the LFO view, so hiding that view would leave it
    // on screen; it has to be switched separately.
    for (auto* control : std::initializer_list<juce::Component*>{ &c.lfoPrevious, &c.lfoPageLabel, &c.lfoNext })
        control->setVisible (c.view == Controls::lfoView);
    c.lfoPageLabel.setText (lfoPage == 0 ? "1 / 2  |  LFO 1 - 4" : "2 / 2  |  LFO 5 - 8", juce::dontSendNotification);
    if (c.generators != nullptr)
        velmor::ui::showModulationGenerators (
            *c.generators, audioProcessor.getParameterTree(), c.view, lfoPage, envelopePage);
    // The periodic check skips a matrix that is not shown, so its list may be out of date when it
    // appears. A differing list needs the full rebind; with the same list, new texts are enough.
    if (c.view == Controls::matrixView && collectVisibleMatrixRows() != c.visibleRoutes)
        refreshModulationMatrixBank();
    else if (c.view == Controls::matrixView)
        refreshModulationMatrixRows();
    resized();
    refreshModulationTargetHighlights();
    refreshMidiLearnOverlays();
}

void VelmoraAudioProcessorEditor::layoutModulationPage()
{
    if (modulationPageControls == nullptr)
        return;
    auto& c = *modulationPageControls;
    auto& page = builtPages[(size_t) modulationBuiltIndex];
    builtPageBackgrounds[(size_t) modulationBuiltIndex].setSections (mp::sections (c.view, shownLfoPage()));
    // Every view fills the page, so coordinates inside a view equal page coordinates and all
    // numbers in this method share one origin.
    for (auto& view : c.views)
        view.setBounds (page.getLocalBounds());
    // A pitch of 138 leaves 8 pixels between buttons 130 wide: they start at 20, 158 and 296. The
    // MSEG button at 434 continues the series.
    for (int i = 0; i < Controls::numViews; ++i)
        c.viewButtons[(size_t) i].setBounds (20 + 138 * i, 70, 130, 28);
    c.openMseg.setButtonText ("MSEG");
    c.openMseg.setBounds (434, 70, 130, 28);
    c.lfoPrevious.setBounds (1288, 70, 34, 28);
    c.lfoPageLabel.setBounds (1328, 70, 204, 28);
    c.lfoNext.setBounds (1540, 70, 34, 28);
    if (c.generators != nullptr)
        velmor::ui::layoutModulationGenerators (*c.generators);

    // Labels are 24 high from y 146 and controls 28 high from y 144, so both are centred on y 158.
    c.status.setBounds (34, 146, 340, 24);
    c.viewFilter.setBounds (382, 144, 148, 28);
    c.sourceFilter.setBounds (538, 144, 174, 28);
    c.details.setBounds (720, 144, 88, 28);
    c.midiCcLabel.setBounds (820, 146, 66, 24);
    c.midiCc.setBounds (892, 144, 104, 28);
    c.bankLabel.setBounds (1224, 146, 92, 24);
    c.bankPrevious.setBounds (1322, 144, 30, 28);
    c.bank.setBounds (1356, 144, 174, 28);
    c.bankNext.setBounds (1534, 144, 30, 28);

    const bool details = detailsShown (c);
    using H = Controls::Header;
    c.headers[H::onHeader].setBounds (88, 176, 42, 22);
    c.headers[H::sourceHeader].setBounds (136, 176, 260, 22);
    c.headers[H::destinationHeader].setBounds (404, 176, 310, 22);
    c.headers[H::depthHeader].setBounds (722, 176, 350, 22);
    c.headers[H::menuHeader].setBounds (1522, 176, 44, 22);
    // One label serves two purposes. Without DETAILS it heads the status column on the upper
    // header line; with DETAILS it heads the polarity column on the second line, beside via, curve
    // and smoothing.
    c.headers[H::polarityHeader].setText (details ? "POLARITY" : "ROUTE STATUS / DETAILS", juce::dontSendNotification);
    c.headers[H::polarityHeader].setBounds (details ? juce::Rectangle<int> (136, 200, 150, 22)
                                                    : juce::Rectangle<int> (1080, 176, 434, 22));
    c.headers[H::viaHeader].setBounds (294, 200, 222, 22);
    c.headers[H::curveHeader].setBounds (524, 200, 532, 22);
    c.headers[H::smoothHeader].setBounds (1064, 200, 450, 22);
    // These three keep their bounds in both modes, but there is nothing beneath them to name
    // unless the detail controls are shown.
    for (const auto h : { H::viaHeader, H::curveHeader, H::smoothHeader })
        c.headers[h].setVisible (details);

    for (int r = 0; r < Controls::numRows; ++r)
    {
        auto& row = c.rows[(size_t) r];
        // The cell rectangles depend on the DETAILS state, so the same flag has to be used for the
        // cells, the headers and the visibility.
        const auto cells = mp::matrixRow (r, details);
        row.number.setBounds (cells.number);
        row.enabled.setBounds (cells.onToggle);
        row.source.setBounds (cells.source);
        row.destination.setBounds (cells.destination);
        row.amount.setBounds (cells.depth);
        row.status.setBounds (cells.status);
        row.menu.setBounds (cells.menu);
        row.polarity.setBounds (cells.polarity);
        row.via.setBounds (cells.via);
        row.curveMode.setBounds (cells.curveMode);
        row.curve.setBounds (cells.curve);
        row.smoothing.setBounds (cells.smoothing);
        // Repeated here because the DETAILS button triggers a layout and no bank refresh; without
        // it the detail controls would not appear when it is pressed.
        showRow (row, c.routeOfRow (r) >= 0, details);
    }
    c.empty.setBounds (50, details ? 296 : 284, 1500, 60);
}

// Works the list out from the current parameters and filters and leaves the stored visibleRoutes
// alone, so a caller can compare the two to find out whether the rows are out of date.
std::vector<int> VelmoraAudioProcessorEditor::collectVisibleMatrixRows() const
{
    if (modulationPageControls == nullptr)
        return {};
    return visibleRoutesOf (*modulationPageControls, readRoutes (audioProcessor));
}

// The expensive refresh: rebuilds the bank list and gives every row new attachments. Text being
// typed and open menus in the rows are dropped, so the periodic caller first checks that no row
// control is in use.
void VelmoraAudioProcessorEditor::refreshModulationMatrixBank()
{
    if (modulationPageControls == nullptr)
        return;
    auto& c = *modulationPageControls;
    auto& tree = audioProcessor.getParameterTree();
    // The list and the bank number must both be settled before the row loop, because routeOfRow
    // gives its answers from them.
    c.visibleRoutes = collectVisibleMatrixRows();
    const int count = (int) c.visibleRoutes.size();
    const auto items = velmor::ui::matrixBankItems (count);
    // Pulls back a bank left over from a longer list: with three banks left, a current bank of 5
    // becomes 2.
    c.currentBank = juce::jlimit (0, items.size() - 1, c.currentBank);
    // Emptied silently; otherwise the combo's handler would set the bank to 0 and call this method
    // again from within.
    c.bank.clear (juce::dontSendNotification);
    c.bank.addItemList (items, 1);
    velmor::ui::showObservedChoice (c.bank, c.currentBank + 1, {});
    c.bank.setTooltip ("Visible entries in this view; row numbers retain their original MOD slot identities.");
    c.bankPrevious.setEnabled (items.size() > 1);
    c.bankNext.setEnabled (items.size() > 1);
    c.empty.setVisible (count == 0);

    const bool details = detailsShown (c);
    for (int m = 0; m < Controls::numRows; ++m)
    {
        auto& row = c.rows[(size_t) m];
        auto& binding = c.bindings[(size_t) m];
        // The argument discards what is being typed, so a half-entered value for the old route is
        // not applied as the row changes over.
        for (auto* slider : { &row.amount, &row.curve, &row.smoothing })
            slider->hideTextBox (true);
        // An open menu still belongs to the old route; closing it prevents a late choice from
        // landing on the new one.
        for (auto* combo : { &row.source, &row.polarity, &row.via, &row.destination, &row.curveMode })
            combo->hidePopup();
        // Old attachments go before new ones are made, so that no control is tied to two routes at
        // a time. A row without a route stays unbound after this.
        binding = {};
        const int route = c.routeOfRow (m);
        showRow (row, route >= 0, details);
        if (route < 0)
            continue;
        // Routes count from 0 in the code and from 1 in the parameter ids: route 0 uses the ids
        // that begin with "mod1".
        const auto prefix = "mod" + juce::String (route + 1);
        binding.enabled = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            tree, prefix + "Enabled", row.enabled);
        // Shared by the source and via combos. A new source can change the row's texts as well as
        // the range indicators on the controls it modulates.
        const auto afterSourceChange = [this]
        {
            refreshModulationMatrixRows();
            refreshModulationRangeIndicators();
        };
        for (const bool via : { false, true })
        {
            const auto group = prefix + (via ? "Via" : "Source");
            auto& combo = via ? row.via : row.source;
            auto& attachment = via ? binding.via : binding.source;
            // A source or via is spread over a base parameter and newer encodings of it, so the
            // attachment receives all five ids: for the third route's source mod3Source, then the
            // same name with V6, V47, NoteEventV151 and LorenzZV167.
            attachment = std::make_unique<velmor::ui::IdMappedComboAttachment> (
                tree, group, combo, group + "V6", group + "V47", group + "NoteEventV151", group + "LorenzZV167");
            // A pick goes to the row handlers, which open the undo step and may add a first depth.
            // They are given the row number and look up its route themselves.
            attachment->onSelect = [this, m, via] (float source)
            { via ? changeMatrixRowVia (m, source) : changeMatrixRowSource (m, source); };
            combo.onChange = afterSourceChange;
        }
        binding.polarity =
            std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + "Polarity", row.polarity);
        binding.amount = std::make_unique<velmor::ui::TrackedSliderAttachment> (tree, prefix + "Amount", row.amount);
        binding.curveMode =
            std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + "CurveMode", row.curveMode);
        binding.curve = std::make_unique<velmor::ui::TrackedSliderAttachment> (tree, prefix + "Curve", row.curve);
        binding.smoothing =
            std::make_unique<velmor::ui::TrackedSliderAttachment> (tree, prefix + "SmoothingMs", row.smoothing);
        // The destination has no attachment to set its first value, so it is selected by hand from
        // the route's current fields.
        const auto snapshot = readRoute (audioProcessor, route);
        if (snapshot.valid)
            selectDestinationItem (row.destination, snapshot);
    }
    refreshModulationMatrixRows();
    // Setup can run while the editor still has no size; there is nothing to lay out then.
    if (getWidth() > 0 && getHeight() > 0)
        resized();
}

// The light refresh: bindings, filters and bank stay as they are, so it may run while the user is
// holding a row control.
void VelmoraAudioProcessorEditor::refreshModulationMatrixRows()
{
    if (modulationPageControls != nullptr)
        writeRowTexts (*modulationPageControls,
                       readRoutes (audioProcessor),
                       audioProcessor.getParameterTree(),
                       lookAndFeel.getPalette(),
                       nowMs());
}

void VelmoraAudioProcessorEditor::refreshMatrixBankIfRoutesChanged()
{
    if (modulationPageControls == nullptr)
        return;
    // While a control is in use the exits below still update the texts. The list check is merely
    // put off, and a later call makes up for it.
    auto& c = *modulationPageControls;
    // Only a matrix someone can see is kept current: reading the 64 routes costs
    // most of a slow block. Showing the view brings it up to date at once.
    if (getCurrentPage() != modulationPage || c.view != Controls::matrixView)
        return;
    // A bank refresh rebinds the rows: never while one of their controls is in use.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return refreshModulationMatrixRows();
    // The mouse test above covers drags. Typing a value or leaving a menu open needs no button
    // held down, so each row is asked for those as well.
    for (auto& row : c.rows)
    {
        for (auto* slider : { &row.amount, &row.curve, &row.smoothing })
            if (isInUse (*slider))
                return refreshModulationMatrixRows();
        for (auto* combo : { &row.source, &row.polarity, &row.via, &row.destination, &row.curveMode })
            if (combo->isPopupActive())
                return refreshModulationMatrixRows();
    }
    // One read serves both the comparison and the texts, so the 64 routes are not read twice when
    // nothing has to be rebound.
    const auto routes = readRoutes (audioProcessor);
    if (visibleRoutesOf (c, routes) != c.visibleRoutes)
        refreshModulationMatrixBank();
    else
        writeRowTexts (c, routes, audioProcessor.getParameterTree(), lookAndFeel.getPalette(), nowMs());
}

// Brings a route into view with as little change as possible: the filters stay when they already
// let the route through.
void VelmoraAudioProcessorEditor::revealMatrixRoute (int route, bool showMatrixView)
{
    if (modulationPageControls == nullptr)
        return;
    auto& c = *modulationPageControls;
    if (showMatrixView)
        showModulationView (Controls::matrixView);
    auto list = collectVisibleMatrixRows();
    auto found = std::find (list.begin(), list.end(), route);
    if (found == list.end())
    {
        // Both filters go back to showing everything, silently, because their handlers would reset
        // the bank and refresh before the right bank is known.
        c.viewFilter.setSelectedId (1, juce::dontSendNotification);
        c.sourceFilter.setSelectedId (1, juce::dontSendNotification);
        list = collectVisibleMatrixRows();
        found = std::find (list.begin(), list.end(), route);
    }
    // Position in the list, not route number, decides the bank: with eight rows, the route at
    // position 19 is in bank 19 / 8 = 2. A route missing even without filters leads to bank 0.
    c.currentBank = found == list.end() ? 0 : (int) (found - list.begin()) / Controls::numRows;
    refreshModulationMatrixBank();
}

// Runs when the user picks an item; refreshes select items silently and do not come here. An empty
// row or an empty selection ends it before an undo step begins.
void VelmoraAudioProcessorEditor::changeMatrixRowDestination (int row)
{
    const int route = shownRoute (modulationPageControls, row);
    const int item = route >= 0 ? modulationPageControls->rows[(size_t) row].destination.getSelectedId() : 0;
    if (route < 0 || item < 1)
        return;
    // Read before anything is written, because the test for a first target below needs the old
    // destination and depth.
    const auto before = readRoute (audioProcessor, route);
    const auto prefix = "mod" + juce::String (route + 1);
    auto& tree = audioProcessor.getParameterTree();
    {
        velmor::ui::ModulationRouteEdit edit (tree);
        beginRouteStep (audioProcessor, "Change modulation destination");
        // Both fields are written in either case, so a switch between synth and FX clears the
        // other kind. Item 28 means synth destination 27, item 1 none, and item
        // firstFxDestinationItem is FX target 1.
        if (item < velmor::ui::firstFxDestinationItem)
        {
            edit.write (prefix + "Destination", (float) (item - 1));
            edit.write (prefix + "FxTarget", 0.0f);
        }
        else
        {
            edit.write (prefix + "Destination", 0.0f);
            edit.write (prefix + "FxTarget", (float) (item - velmor::ui::firstFxDestinationItem + 1));
        }
        // True for a route that had a source but pointed nowhere, which means this pick may
        // complete it.
        const bool firstTarget = before.source > 0 && before.synthDestination == 0 && before.fxDestination == 0;
        // Item 1 means no destination and completes nothing, hence the lower limit of 2. Example:
        // source 8 with depth 0 and item 28 picked gets Destination 27, Amount 85 and a macro
        // range of 0 to 0.85. A depth already set is kept.
        if (firstTarget && item >= 2 && std::abs (before.amount) <= zeroAmount)
            giveFirstDepth (audioProcessor, edit, prefix, route, before.source);
        refreshModulationMatrixRows();
        // The macro page shows the routes of a macro with their targets, so it has to follow this
        // change too.
        refreshMacroPanel (true);
    }
}

// Called by the source attachment when the user picks an item. The row texts are refreshed by the
// combo's onChange and not here.
void VelmoraAudioProcessorEditor::changeMatrixRowSource (int row, float source)
{
    const int route = shownRoute (modulationPageControls, row);
    if (route < 0)
        return;
    // The attachment delivers a float, so it is rounded before use and kept within 0..48: 8.0
    // gives 8, and 60 would give 48.
    const int s = juce::jlimit (0, 48, juce::roundToInt (source));
    const auto before = readRoute (audioProcessor, route);
    const auto prefix = "mod" + juce::String (route + 1);
    auto& tree = audioProcessor.getParameterTree();
    velmor::ui::ModulationRouteEdit edit (tree);
    beginRouteStep (audioProcessor, "Change modulation source");
    edit.writeSource (prefix, s, false);
    const bool hasTarget = before.synthDestination > 0 || before.fxDestination > 0;
    // The counterpart of the first target rule: a route that had a target but no source gets the
    // default depth if it has none. Exchanging one source for another leaves the depth alone, even
    // at 0.
    if (before.source == 0 && s > 0 && hasTarget && std::abs (before.amount) < zeroAmount)
        giveFirstDepth (audioProcessor, edit, prefix, route, s);
}

// No first depth is given here, because a via does not complete a route; that takes a source and a
// destination.
void VelmoraAudioProcessorEditor::changeMatrixRowVia (int row, float via)
{
    const int route = shownRoute (modulationPageControls, row);
    if (route < 0)
        return;
    auto& tree = audioProcessor.getParameterTree();
    velmor::ui::ModulationRouteEdit edit (tree);
    beginRouteStep (audioProcessor, "Change modulation via");
    edit.writeSource ("mod" + juce::String (route + 1), juce::jlimit (0, 48, juce::roundToInt (via)), true);
}

// The message is stored before the rows are refreshed, so it appears on the matrix status line at
// once. The header shows it even if the page's controls do not exist.
void velmor::ui::showModulationStatus (VelmoraAudioProcessorEditor& editor,
                                       const juce::String& text,
                                       bool isError,
                                       double nowMs)
{
    if (auto* controls = editor.getModulationPageControls())
        showRouteStatus (*controls, text, isError, nowMs);
    editor.showHeaderStatus (text, isError);
    editor.refreshModulationMatrixRows();
}

// Carries out the item chosen in a row's menu. The route comes from the moment the menu opened, so
// its number and the page's existence are checked again here.
void velmor::ui::runMatrixRouteMenuItem (VelmoraAudioProcessorEditor& editor, int route, int item, double nowMs)
{
    auto* processor = dynamic_cast<VelmoraAudioProcessor*> (&editor.processor);
    auto* controls = editor.getModulationPageControls();
    if (processor == nullptr || controls == nullptr || !juce::isPositiveAndBelow (route, numMatrixRoutes))
        return;
    auto& c = *controls;
    const auto number = juce::String (route + 1);
    switch (item)
    {
        case copyRoute:
            // The clipboard is a complete snapshot with shapes and macro range, so later edits of
            // the copied route do not change what is pasted.
            c.clipboard = readRouteWithShapes (*processor, route);
            showRouteStatus (c, translateWithArgs ("COPIED MOD %1", { number }), false, nowMs);
            break;
        case pasteRoute:
            // On failure writePastedRoute has already stored its own message, which the code after
            // the switch then shows.
            if (writePastedRoute (*processor, c, route, c.clipboard, "PASTE BLOCKED: %1", nowMs))
            {
                // The pasted route may now pass or fail a filter it did not before, so the list
                // has to be collected again and not just the texts.
                editor.refreshModulationMatrixBank();
                showRouteStatus (c, translateWithArgs ("PASTED -> MOD %1", { number }), false, nowMs);
            }
            break;
        case duplicateRoute:
        {
            // Finds the lowest slot with neither source nor destination, leaving out the route
            // itself. Depth, via and other leftovers do not make a slot occupied; the paste
            // overwrites them.
            int free = -1;
            for (int r = 0; r < numMatrixRoutes && free < 0; ++r)
            {
                const auto other = readRoute (*processor, r);
                if (r != route && other.valid && other.source == 0 && other.synthDestination == 0 &&
                    other.fxDestination == 0)
                    free = r;
            }
            if (free < 0)
                showRouteStatus (c, translateText ("DUPLICATE BLOCKED: ALL 64 ROUTES ARE OCCUPIED"), true, nowMs);
            else if (writePastedRoute (
                         *processor, c, free, readRouteWithShapes (*processor, route), "DUPLICATE BLOCKED: %1", nowMs))
            {
                // Filters might hide the new route, so it is brought into view, with the matrix
                // shown and the matching bank selected.
                editor.revealMatrixRoute (free, true);
                showRouteStatus (
                    c, translateWithArgs ("DUPLICATED -> MOD %1", { juce::String (free + 1) }), false, nowMs);
            }
            break;
        }
        case removeRoute:
            removeModulationRoute (*processor, route);
            // A cleared route drops out of the ASSIGNED view, so the rows may have to move up and
            // be bound anew.
            editor.refreshModulationMatrixBank();
            showRouteStatus (c, translateWithArgs ("REMOVED MOD %1", { number }), false, nowMs);
            break;
        case sourceTransferItem:
        case viaTransferItem:
        {
            // The call-out owns the panel; it points at the matrix's DETAILS toggle.
            auto panel = std::make_unique<VelmoraModulationTransferPanel> (
                processor->getParameterTree(), route, item == viaTransferItem);
            showPanelCallout (c.details, std::move (panel));
            // Leaves before the status and refresh calls below, because opening the panel has
            // changed nothing yet.
            return;
        }
        case invertVia:
        {
            auto& tree = processor->getParameterTree();
            const auto id = "mod" + number + "ViaInvertedV90";
            const auto* current = tree.getRawParameterValue (id);
            ModulationRouteEdit edit (tree);
            beginRouteStep (*processor, "Invert Via");
            // Flips the stored switch around 0.5: a value below that, or a missing parameter, is
            // written as 1, anything else as 0.
            edit.write (id, current == nullptr || current->load() < 0.5f ? 1.0f : 0.0f);
            break;
        }
        default:
            // A menu closed without a choice reports 0 in JUCE and ends here, without touching the
            // status or the rows.
            return;
    }
    // Every action but the via switch reports in the header as well.
    if (item != invertVia)
        editor.showHeaderStatus (c.transientStatus, c.transientError);
    // Must follow the status changes above, since this refresh is what draws the stored message on
    // the matrix status line.
    editor.refreshModulationMatrixRows();
    editor.refreshModulationRangeIndicators();
}
