// The MACROS / MIDI page: the eight macro cards with their controller learn,
// the selected macro's name and colour, the expression and MIDI input layer,
// the mode switch between playing and editing, and the quick modulation
// assign mode.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/ModulationRouteReaders.h"
#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/Translation.h"
#include "ui/shell/visuals/SmallPictureRules.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
// Learning takes precedence over the stored controller, so a macro that already has a CC still
// shows the waiting text while a new one is awaited. A negative number means no controller is
// assigned; 0 is a real controller and reads "MIDI CC 0".
juce::String macroCcText (bool learning, int controller)
{
    if (learning)
        return "Waiting for MIDI CC...";
    return controller < 0 ? juce::String ("No MIDI CC") : "MIDI CC " + juce::String (controller);
}

// Splits the combo's item ids at 3: from there up the MPE members and bends are on and the
// ordinary pitch bend is off. The channel choice is on for id 2 alone. Id 0, a combo with no
// selection, behaves like id 1, with only the pitch bend on.
MidiModeEnablement midiModeEnablement (int midiModeItemId) noexcept
{
    constexpr int channelMode = 2, firstMpeMode = 3;
    const bool mpe = midiModeItemId >= firstMpeMode;
    return { midiModeItemId == channelMode, mpe, mpe, midiModeItemId < firstMpeMode };
}

// Turns a 1-based combo id into a 0-based colour index: id 1 gives 0 and id 8 gives 7. Id 0, which
// JUCE returns when nothing is selected, also gives 0, so the result is never negative.
int macroColourForItem (int itemId) noexcept
{
    return itemId >= 2 ? itemId - 1 : 0;
}

// Lists the routes a macro drives, in route order, by scanning all 64 slots. Macros occupy source
// values 8 to 15, so macro 2 is looked up as source 10; an index outside the range is clamped
// first. The route number stored in each item is 1-based, while the editor's
// selectedMacroAssignment is 0-based, so callers convert by one.
std::vector<MacroRouteItem> macroRouteItems (juce::AudioProcessorValueTreeState& tree, int macro)
{
    constexpr int numRoutes = 64, firstMacroSource = 8;
    const int source = firstMacroSource + juce::jlimit (0, MacroPageControls::numMacros - 1, macro);
    std::vector<MacroRouteItem> items;
    for (int route = 1; route <= numRoutes; ++route)
    {
        const auto prefix = "mod" + juce::String (route);
        if (tree.getParameter (prefix + "Source") == nullptr || tree.getParameter (prefix + "Destination") == nullptr ||
            tree.getParameter (prefix + "FxTarget") == nullptr)
            continue;
        const bool direct = readRouteSource (tree, prefix, false) == source;
        // A route driven by the macro both as source and as via is listed once, as direct. The Via
        // parameter is checked for existence before it is read, since a route without one can
        // still be listed through its source.
        const bool throughVia =
            !direct && tree.getParameter (prefix + "Via") != nullptr && readRouteSource (tree, prefix, true) == source;
        if (!direct && !throughVia)
            continue;
        const int synth = juce::jlimit (0, kNumModDestinations - 1, readRouteSynthDestination (tree, prefix));
        const int fx = readRouteFxDestination (tree, prefix);
        const auto* rateValue = tree.getRawParameterValue (prefix + "RateTargetV6");
        const float rateRaw = rateValue != nullptr ? rateValue->load() : 0.0f;
        // The raw float is tested before the cast because converting NaN or infinity to int is
        // undefined in C++. Such a value counts as no rate target.
        const int rate = std::isfinite (rateRaw) ? (int) rateRaw : 0;
        // A route that has the macro as source but points at nothing is not an assignment, so it
        // is left out of the list and out of the counts taken from it.
        if (synth == 0 && fx == 0 && rate == 0)
            continue;
        // One name is shown even when several target fields are set: an effect target wins over a
        // rate target, and a rate target over the synth destination.
        juce::String target;
        if (fx > 0)
            target = juce::String (std::string (fxModDestinationName (fx)));
        else if (rate > 0)
            target = "LFO " + juce::String (rate) + " Rate Contour";
        else
            target = juce::String (std::string (modDestinationName (synth).name));
        auto text = "MOD " + juce::String (route) + "  /  " + target;
        if (!direct)
            text << "  [VIA]";
        // A bypassed route stays in the list and is only marked, so it can still be selected,
        // edited or removed from the panel. A route with no Enabled parameter gets no mark.
        if (const auto* enabled = tree.getRawParameterValue (prefix + "Enabled");
            enabled != nullptr && enabled->load() < 0.5f)
            text << "  [BYPASSED]";
        items.push_back ({ route, text });
    }
    return items;
}

// Maps the two stored curve fields to the CURVE TYPE item index: 0 Linear, 1 Exponential, 2
// S-Curve. Mode 1 is S-Curve whatever the curve amount is. In mode 0 the amount decides: 50 gives
// Exponential, while 0 or anything smaller than 0.001 in size gives Linear. Values that are not
// finite fall back to mode 0 and to Linear.
int macroCurveType (float curveMode, float curve) noexcept
{
    constexpr float linearBelow = 0.001f;
    const int mode = std::isfinite (curveMode) ? juce::jlimit (0, 1, (int) curveMode) : 0;
    if (mode == 1)
        return 2;
    return std::isfinite (curve) && std::abs (curve) >= linearBelow ? 1 : 0;
}

// Takes the route number 1-based and the range as fractions, so 0.25 is written as "25.00%". A
// range from 0.8 down to 0.2 reads MIN 80.00% and MAX 20.00% and gains the INVERTED mark; equal
// ends do not count as inverted. The curve type is clamped before it indexes the name table.
juce::String
macroRouteInfoText (int route, const juce::String& target, float minimum, float maximum, int curveType, int assignments)
{
    static constexpr std::array<const char*, 3> curveNames{ "Linear", "Exponential", "S-Curve" };
    auto text = "EDITING MOD " + juce::String (route) + " -> " + target + "  |  MIN " +
                juce::String (minimum * 100.0f, 2) + "%" + "  MAX " + juce::String (maximum * 100.0f, 2) + "%" + "  " +
                curveNames[(size_t) juce::jlimit (0, 2, curveType)];
    if (minimum > maximum)
        text << "  INVERTED";
    text << "  |  " << assignments << (assignments == 1 ? " ASSIGNMENT" : " ASSIGNMENTS");
    return text;
}

// Resets one route, given by its 0-based index, to plain zero in every listed field, then has the
// processor clear the route under the same index. An index outside 0 to 63 does nothing. Index 4
// addresses the parameters that start with "mod5". Callers that only want to detach a via must not
// use this, because the route's own source and target go too.
void removeModulationRoute (VelmoraAudioProcessor& processor, int routeIndex)
{
    constexpr int numRoutes = 64;
    if (!juce::isPositiveAndBelow (routeIndex, numRoutes))
        return;
    static constexpr std::array<const char*, 30> suffixes{ "Enabled",
                                                           "Source",
                                                           "SourceV6",
                                                           "ViaV6",
                                                           "RateTargetV6",
                                                           "SourceV47",
                                                           "ViaV47",
                                                           "SourceNoteEventV151",
                                                           "ViaNoteEventV151",
                                                           "SourceLorenzZV167",
                                                           "ViaLorenzZV167",
                                                           "Polarity",
                                                           "Via",
                                                           "Destination",
                                                           "SynthTargetV2",
                                                           "SynthTargetWide",
                                                           "SynthTargetCode",
                                                           "FxTarget",
                                                           "FxTargetWide",
                                                           "FxTargetCode",
                                                           "Amount",
                                                           "CurveMode",
                                                           "Curve",
                                                           "SmoothingMs",
                                                           "SourceCurveV2",
                                                           "ViaCurveV2",
                                                           "SquaredFxOutputV2",
                                                           "SourceTransferV89",
                                                           "ViaTransferV89",
                                                           "ViaInvertedV90" };
    auto& tree = processor.getParameterTree();
    const auto prefix = "mod" + juce::String (routeIndex + 1);
    // JUCE's copyState first writes pending parameter values into the state tree, and that is what
    // is wanted here; the returned copy is dropped. Changes made earlier thus reach the state
    // before the new undo transaction begins, instead of landing inside it.
    juce::ignoreUnused (tree.copyState());
    processor.getUndoManager().beginNewTransaction ("Remove modulation route");
    // A suffix with no matching parameter is skipped, so the list may name fields that a given
    // tree does not have.
    for (const auto* suffix : suffixes)
        if (auto* parameter = tree.getParameter (prefix + suffix))
        {
            parameter->beginChangeGesture();
            // The zero is a plain value and has to be converted. For a range of -100 to 100, plain
            // 0 is 0.5 normalised, whereas a normalised 0 would set the minimum. The gesture calls
            // on either side must stay paired, as hosts use them to group automation.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
            parameter->endChangeGesture();
        }
    processor.clearModRoute (routeIndex);
    // A second flush puts the zeroed values into the state tree before returning, rather than
    // leaving them for JUCE's later timed update.
    juce::ignoreUnused (tree.copyState());
}

// Builds the text shown while playing. It lists at most eight routes and sums up the others: with
// 11 routes, eight lines are followed by a line counting 3 more. The sentences are translated
// here, while the macro name and route lines go in as they are, so the finished text must not be
// translated again.
juce::String macroSummaryText (const juce::String& name, const std::vector<MacroRouteItem>& items)
{
    constexpr int shownRoutes = 8;
    const int n = (int) items.size();
    juce::String text = name + "\n\n";
    if (n > 0)
        text << translateWithArgs ("Assigned targets: %1", { juce::String (n) }) << "\n\n";
    else
        text << translateText ("No assigned targets.") << "\n";
    // A route line names a route and its target as the route list does: data, not a catalogue text.
    for (int i = 0; i < std::min (n, shownRoutes); ++i)
        text << items[(size_t) i].text << "\n";
    if (n > shownRoutes)
        text << translateWithArgs ("+ %1 more routes", { juce::String (n - shownRoutes) }) << "\n";
    text << "\n"
         << translateText ("Turn the macros to play.") << "\n"
         << translateText ("Choose EDIT ASSIGNMENTS to change targets, ranges, names, colours or MIDI Learn.");
    return text;
}
} // namespace velmor::ui

namespace
{
// Index of this page in both builtPages and builtPageBackgrounds; the two arrays have to agree on
// it.
constexpr int performanceBuiltIndex = 5;
constexpr int macroNameLength = 24;
constexpr float summaryFontHeight = 15.0f;
constexpr float routeInfoFontHeight = 9.0f;
/** Editor ticks in which CLEAR ASSIGNMENTS waits as CONFIRM CLEAR. */
constexpr int clearConfirmTicks = 30;
constexpr std::array<const char*, velmor::ui::MacroPageControls::numColours> colourNames{ "Cyan",   "Magenta", "Orange",
                                                                                          "Blue",   "Green",   "Yellow",
                                                                                          "Violet", "White" };

// Reads a parameter in its own units, not normalised, and returns the fallback when the id does
// not exist.
float plainOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : fallback;
}

// Sets up MIN, MAX and CURVE alike, in percent with two decimals. The slider is added without
// being made visible, as are the other controls that belong to editing a macro.
void setupRangeSlider (juce::Component& page, juce::Slider& slider, const juce::String& id, const juce::String& tooltip)
{
    slider.setComponentID (id);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 66, 22);
    slider.setRange (-100.0, 100.0, 0.01);
    slider.setTextValueSuffix (" %");
    slider.setTooltip (tooltip);
    page.addChildComponent (slider);
}

void leftCaption (juce::Component& page, juce::Label& label, const juce::String& text)
{
    velmor::ui::setupCaption (page, label, text);
    label.setJustificationType (juce::Justification::centredLeft);
}

/** The names and then the colours of the eight macros in the saved macro block. */
const std::array<juce::Identifier, 2 * velmor::ui::MacroPageControls::numMacros>& macroBlockKeys()
{
    // Built once and kept, because refreshMidiCcLearnControls goes through all sixteen keys on
    // each call. Slots 0 to 7 hold name1 to name8 and slots 8 to 15 hold colour1 to colour8;
    // checkedMacroValues is indexed in the same order.
    static const auto keys = []
    {
        std::array<juce::Identifier, 2 * velmor::ui::MacroPageControls::numMacros> k;
        for (int m = 0; m < velmor::ui::MacroPageControls::numMacros; ++m)
        {
            k[(size_t) m] = "name" + juce::String (m + 1);
            k[(size_t) (m + velmor::ui::MacroPageControls::numMacros)] = "colour" + juce::String (m + 1);
        }
        return k;
    }();
    return keys;
}

// The stored index is clamped to 0 to 7 before it is turned into a palette slot, so the colour
// shown follows the current palette and an out-of-range stored value still gives a colour.
juce::Colour macroDisplayColour (const VelmoraLookAndFeel& lookAndFeel, int colourIndex)
{
    return lookAndFeel.getPalette().colour (
        (velmor::ui::ThemePalette::Slot) velmor::ui::smallpictures::macroColourSlot (juce::jlimit (0, 7, colourIndex)));
}
} // namespace

// Builds the page's controls once, wires them to the processor and ends with a full refresh. The
// order matters: controls get their ids and captions first, then the placement table is resolved
// against them, and only then do the refreshes replace captions with live text. The callbacks
// capture the editor and reach the controls through macroControls when they run, so they do not
// depend on the local references used here.
void VelmoraAudioProcessorEditor::setupPerformancePage()
{
    namespace perf = velmor::ui::performancepage;
    using Controls = velmor::ui::MacroPageControls;
    macroControls = std::make_unique<Controls>();
    auto& c = *macroControls;
    auto& page = builtPages[(size_t) performanceBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();

    c.configureButton.setComponentID ("macro.configure");
    c.configureButton.setClickingTogglesState (true);
    c.configureButton.setTooltip (
        "Switch between playing macros and editing names, colours, assignments and MIDI Learn.");
    c.configureButton.onClick = [this]
    {
        auto& controls = *macroControls;
        // The button has already toggled itself when this runs, so an off state means editing has
        // just ended. The name box is then set back to the stored name, and resized lays the page
        // out for the new mode.
        if (!controls.configureButton.getToggleState())
            controls.name.setText (audioProcessor.macroName (selectedMacro), juce::dontSendNotification);
        resized();
    };
    page.addAndMakeVisible (c.configureButton);

    c.summary.setComponentID ("macro.summary");
    c.summary.setMultiLine (true, true);
    c.summary.setReadOnly (true);
    c.summary.setCaretVisible (false);
    c.summary.setScrollbarsShown (true);
    c.summary.setFont (velmor::ui::localisedFont (summaryFontHeight, juce::Font::plain));
    c.summary.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    c.summary.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // The summary arrives with its sentences already translated and with user-given names in it,
    // so it is marked as literal text.
    c.summary.getProperties().set (velmor::ui::property::literalText, true);
    page.addAndMakeVisible (c.summary);

    c.selector.setComponentID ("macro.selector");
    c.name.setComponentID ("macro.name");
    c.colour.setComponentID ("macro.colour");
    c.routes.setComponentID ("macro.routes");
    builtPageBackgrounds[(size_t) performanceBuiltIndex].setTitles (
        "MACROS / MIDI", "Eight performance macros with MIDI Learn plus expressive controller settings.");

    for (int m = 0; m < Controls::numMacros; ++m)
    {
        const juce::String number (m + 1);
        auto& knob = c.knobs[(size_t) m];
        knob.setComponentID (perf::macroControlId (m, "value"));
        c.learnButtons[(size_t) m].setComponentID (perf::macroControlId (m, "learn"));
        c.clearButtons[(size_t) m].setComponentID (perf::macroControlId (m, "clear"));
        // Grabbing a knob also selects its macro, so the editing controls below follow the knob
        // that is being turned.
        knob.onDragStart = [this, m] { selectMacroFromKnob (m); };
        setupKnob (page, knob, c.knobLabels[(size_t) m], "MACRO " + number, " %");
        // Parameter ids count macros from 1, while the arrays and the processor's macro calls
        // count from 0: knob 0 is attached to "macro1".
        velmor::ui::resetTrackedSliderAttachment (c.knobAttachments[(size_t) m], tree, "macro" + number, knob);
        c.learnButtons[(size_t) m].setButtonText ("LEARN");
        c.clearButtons[(size_t) m].setButtonText ("CLEAR CC");
        velmor::ui::setupCaption (page, c.ccLabels[(size_t) m], {});
        page.addAndMakeVisible (c.learnButtons[(size_t) m]);
        page.addAndMakeVisible (c.clearButtons[(size_t) m]);
        c.learnButtons[(size_t) m].onClick = [this, m]
        {
            // One learn at a time: the editor's parameter learn mode ends here.
            midiLearnActive = false;
            midiClearMode = false;
            midiLearnButton.setToggleState (false, juce::dontSendNotification);
            midiClearButton.setToggleState (false, juce::dontSendNotification);
            audioProcessor.setParameterLearnTarget (-1);
            refreshMidiLearnOverlays();
            audioProcessor.beginMacroCcLearn (m);
            refreshMidiCcLearnControls();
        };
        c.clearButtons[(size_t) m].onClick = [this, m]
        {
            audioProcessor.resetMacroCc (m);
            refreshMidiCcLearnControls();
        };
    }

    leftCaption (page, c.selectorCaption, "MACRO");
    leftCaption (page, c.nameCaption, "NAME");
    leftCaption (page, c.colourCaption, "COLOUR");

    for (int m = 0; m < Controls::numMacros; ++m)
        c.selector.addItem ("Macro " + juce::String (m + 1), m + 1);
    c.selector.setSelectedId (1, juce::dontSendNotification);
    c.selector.setTooltip ("Select which performance macro is edited below.");
    c.selector.getProperties().set (velmor::ui::property::literalText, true);
    // Changing the macro drops the selected route and disarms a pending CONFIRM CLEAR. Without the
    // disarming, the second click of a confirmation begun for one macro would clear the routes of
    // another. The refresh with a rebuilt list then selects the first route of the new macro, if
    // it has one.
    c.selector.onChange = [this]
    {
        selectedMacro = juce::jlimit (0, 7, macroControls->selector.getSelectedId() - 1);
        selectedMacroAssignment = -1;
        macroClearConfirm = 0;
        clearAssignmentsCountdown = 0;
        macroControls->clearAssignmentsButton.setButtonText ("CLEAR ASSIGNMENTS");
        refreshMacroPanel (true);
    };
    page.addAndMakeVisible (c.selector);

    for (int k = 0; k < Controls::numColours; ++k)
        c.colour.addItem (colourNames[(size_t) k], k + 1);
    c.colour.setTooltip ("Visual colour stored with the preset. It does not change the Macro parameter ID.");
    c.colour.onChange = [this]
    {
        audioProcessor.setMacroColour (selectedMacro,
                                       velmor::ui::macroColourForItem (macroControls->colour.getSelectedId()));
        // The route list does not depend on the colour, so it is not rebuilt.
        refreshMacroPanel (false);
    };
    page.addChildComponent (c.colour);

    c.name.setInputRestrictions (macroNameLength);
    c.name.setTooltip ("Preset-scoped display name. Host automation remains Macro 1-8.");
    c.name.getProperties().set (velmor::ui::property::literalText, true);
    // The name is stored first and the focus given away afterwards. While the box has focus,
    // refreshMacroPanel leaves its text alone; losing focus runs onFocusLost, whose refresh can
    // then put the stored name back into the box.
    c.name.onReturnKey = [this]
    {
        audioProcessor.setMacroName (selectedMacro, macroControls->name.getText());
        refreshMacroPanel (false);
        macroControls->name.giveAwayKeyboardFocus();
    };
    c.name.onFocusLost = [this]
    {
        audioProcessor.setMacroName (selectedMacro, macroControls->name.getText());
        refreshMacroPanel (false);
    };
    page.addChildComponent (c.name);

    leftCaption (page, c.routesCaption, "EDIT ROUTE");
    c.routes.setTooltip ("Select which Macro assignment is edited by MIN / MAX / CURVE below. All assignments remain "
                         "active at the same time; changing this list does not solo or enable a route.");
    // Its items name parameters and effects as the matrix names them.
    c.routes.getProperties().set (velmor::ui::property::literalText, true);
    c.routes.onChange = [this]
    {
        // Item ids are the 1-based route numbers, so MOD 5 becomes index 4 and an empty selection,
        // id 0, becomes -1. The refresh below does not rebuild the list, which would otherwise be
        // changed from inside its own callback.
        selectedMacroAssignment = macroControls->routes.getSelectedId() - 1;
        refreshMacroPanel (false);
    };
    page.addChildComponent (c.routes);

    leftCaption (page, c.minimumCaption, "MIN");
    leftCaption (page, c.maximumCaption, "MAX");
    leftCaption (page, c.curveTypeCaption, "CURVE TYPE");
    leftCaption (page, c.curveCaption, "CURVE");
    setupRangeSlider (
        page,
        c.minimum,
        "macro.minimum",
        "Route contribution when the Macro is at 0%. Min may be greater than Max for an inverted assignment.");
    setupRangeSlider (page,
                      c.maximum,
                      "macro.maximum",
                      "Route contribution when the Macro is at 100%. Min > Max creates an inverted assignment.");
    setupRangeSlider (page,
                      c.curve,
                      "macro.curve",
                      "Curve intensity. 0% is linear; positive/negative values change the response shape.");
    // MIN or MAX: the range of a route the macro drives directly, and its Amount.
    const auto applyRange = [this]
    {
        auto& c = *macroControls;
        auto& tree = audioProcessor.getParameterTree();
        if (!juce::isPositiveAndBelow (selectedMacroAssignment, 64))
            return;
        const auto prefix = "mod" + juce::String (selectedMacroAssignment + 1);
        // The range is written only when the macro is the route's own source. For a route reached
        // through Via, MIN and MAX do not describe anything the macro owns, so nothing is changed.
        if (tree.getParameter (prefix + "Source") == nullptr ||
            velmor::ui::readRouteSource (tree, prefix, false) != 8 + selectedMacro)
            return;
        const auto minimum = (float) c.minimum.getValue() / 100.0f, maximum = (float) c.maximum.getValue() / 100.0f;
        audioProcessor.setModulationRoute (selectedMacroAssignment, minimum, maximum, true);
        // Amount keeps the signed span of the range in percent: 20 to 80 gives 60, and 80 to 20
        // gives -60. The full span from -100 to 100 would be 200 and is clamped to 100. The exact
        // ends are passed separately to setModulationRoute just before, because Amount alone
        // cannot hold them.
        setParameterWithGesture (prefix + "Amount", juce::jlimit (-100.0, 100.0, (double) (maximum - minimum) * 100.0));
    };
    c.minimum.onValueChange = applyRange;
    c.maximum.onValueChange = applyRange;
    c.curve.onValueChange = [this]
    {
        if (juce::isPositiveAndBelow (selectedMacroAssignment, 64))
            setParameterWithGesture ("mod" + juce::String (selectedMacroAssignment + 1) + "Curve",
                                     macroControls->curve.getValue());
    };
    c.curveType.setComponentID ("macro.curveType");
    c.curveType.addItemList ({ "Linear", "Exponential", "S-Curve" }, 1);
    c.curveType.setTooltip ("Uses the same Curve fields as the selected Matrix route.");
    // CURVE TYPE: Linear, Exponential or S-Curve through the route's curve fields.
    c.curveType.onChange = [this]
    {
        const int curveType = macroControls->curveType.getSelectedItemIndex();
        auto& c = *macroControls;
        if (!juce::isPositiveAndBelow (selectedMacroAssignment, 64))
            return;
        const auto prefix = "mod" + juce::String (selectedMacroAssignment + 1);
        // Index 0 is Linear, and -1 is what JUCE reports with no selection; both clear the two
        // curve fields. The slider is set without notification, so its own callback does not write
        // Curve a second time, and it is disabled because a linear route has no intensity to
        // adjust.
        if (curveType <= 0)
        {
            setParameterWithGesture (prefix + "CurveMode", 0.0);
            setParameterWithGesture (prefix + "Curve", 0.0);
            c.curve.setValue (0.0, juce::dontSendNotification);
            c.curve.setEnabled (false);
            return;
        }
        constexpr float linearBelow = 0.001f, startingCurve = 50.0f;
        auto curve = plainOf (audioProcessor.getParameterTree(), prefix + "Curve", 0.0f);
        // Exponential is recognised in macroCurveType only by a curve of at least 0.001 in size,
        // so choosing it with a zero curve would read back as Linear. Such a curve therefore
        // starts at 50. A usable one is kept, so going from Exponential at -30 to S-Curve leaves
        // -30 in place.
        if (!std::isfinite (curve) || std::abs (curve) < linearBelow)
            curve = startingCurve;
        setParameterWithGesture (prefix + "CurveMode", curveType == 2 ? 1.0 : 0.0);
        setParameterWithGesture (prefix + "Curve", curve);
        c.curve.setValue (curve, juce::dontSendNotification);
        c.curve.setEnabled (true);
    };
    page.addChildComponent (c.curveType);
    {
        namespace style = velmor::ui::styleProperty;
        for (auto* button : { &c.assignTargetButton, &c.showMatrixButton, &c.removeButton, &c.clearAssignmentsButton })
        {
            auto& properties = button->getProperties();
            properties.set (style::quiet, true);
            properties.set (style::primaryAction, false);
            properties.set (style::destructiveAction, false);
            properties.set (style::chromeControl, false);
            page.addChildComponent (*button);
        }
    }
    c.showMatrixButton.setComponentID ("macro.showMatrix");
    c.removeButton.setComponentID ("macro.remove");
    // The editor keeps a plain pointer to a button that macroControls owns. It is valid only as
    // long as this set of controls exists, so it is taken again whenever the controls are built.
    clearAssignmentsButton = &c.clearAssignmentsButton;
    c.assignTargetButton.setTooltip (
        "Arm the selected Macro as the global DRAG MOD source and return to HOME to choose a target.");
    c.assignTargetButton.onClick = [this]
    {
        // Assign mode is switched on before the page changes. The synchronous notification means
        // the selector's change handler has finished by the time this callback returns.
        setModulationAssignMode (true);
        pageSelector.setSelectedId (1, juce::sendNotificationSync);
    };
    // The route is revealed only when one is selected, but the page opens either way. The page
    // change is synchronous, so the view is chosen after the selector's own handler has run and is
    // not overridden by it.
    c.showMatrixButton.onClick = [this]
    {
        if (selectedMacroAssignment >= 0)
            revealMatrixRoute (selectedMacroAssignment, true);
        pageSelector.setSelectedId (4, juce::sendNotificationSync);
        showModulationView (2);
    };
    c.removeButton.onClick = [this]
    {
        if (!juce::isPositiveAndBelow (selectedMacroAssignment, 64))
            return;
        auto& tree = audioProcessor.getParameterTree();
        const auto prefix = "mod" + juce::String (selectedMacroAssignment + 1);
        // A route the macro drives directly is removed as a whole. Where the macro acts only as
        // via, just Via is set to 0, so the route keeps its main source and target.
        if (velmor::ui::readRouteSource (tree, prefix, false) == 8 + selectedMacro)
            velmor::ui::removeModulationRoute (audioProcessor, selectedMacroAssignment);
        else
            setParameterWithGesture (prefix + "Via", 0.0);
        // With the selection dropped, the refresh picks the first route that remains.
        selectedMacroAssignment = -1;
        refreshMacroPanel (true);
    };
    c.clearAssignmentsButton.onClick = [this]
    {
        auto& controls = *macroControls;
        // The first click only arms the button and asks for a second one. Both counters are loaded
        // with the same tick count, and a click while the countdown is above 0 goes on to the
        // clearing below.
        if (clearAssignmentsCountdown <= 0)
        {
            clearAssignmentsCountdown = clearConfirmTicks;
            macroClearConfirm = clearConfirmTicks;
            controls.clearAssignmentsButton.setButtonText ("CONFIRM CLEAR");
            // The prompt is a fixed sentence, not route data, so the literal mark that a previous
            // route description may have left on the label is taken off first.
            controls.routeInfo.getProperties().set (velmor::ui::property::literalText, false);
            controls.routeInfo.setText ("Click CONFIRM CLEAR to remove all assignments for this Macro.",
                                        juce::dontSendNotification);
            return;
        }
        auto& tree = audioProcessor.getParameterTree();
        int cleared = 0;
        for (int route = 0; route < 64; ++route)
        {
            const auto prefix = "mod" + juce::String (route + 1);
            if (tree.getParameter (prefix + "Source") == nullptr)
                continue;
            // Each route is handled once, with the direct case first: it is removed entirely,
            // while a route that only uses the macro as via loses just that via. Testing via first
            // would leave routes that use the macro in both roles still driven by it.
            if (velmor::ui::readRouteSource (tree, prefix, false) == 8 + selectedMacro)
            {
                velmor::ui::removeModulationRoute (audioProcessor, route);
                ++cleared;
            }
            else if (tree.getParameter (prefix + "Via") != nullptr &&
                     velmor::ui::readRouteSource (tree, prefix, true) == 8 + selectedMacro)
            {
                setParameterWithGesture (prefix + "Via", 0.0);
                ++cleared;
            }
        }
        selectedMacroAssignment = -1;
        clearAssignmentsCountdown = 0;
        macroClearConfirm = 0;
        controls.clearAssignmentsButton.setButtonText ("CLEAR ASSIGNMENTS");
        refreshMacroPanel (true);
        showHeaderStatus ("CLEARED " + juce::String (cleared) + " MACRO ROUTES", false);
    };

    c.routeInfo.setComponentID ("macro.routeStrip");
    c.routeInfo.setFont (velmor::ui::localisedFont (routeInfoFontHeight, juce::Font::plain));
    c.routeInfo.setJustificationType (juce::Justification::centred);
    c.routeInfo.setColour (juce::Label::textColourId, page.findColour (juce::Label::textColourId, true));
    page.addChildComponent (c.routeInfo);

    {
        namespace style = velmor::ui::styleProperty;
        auto& properties = c.resetValueButton.getProperties();
        properties.set (style::quiet, true);
        properties.set (style::primaryAction, false);
        properties.set (style::destructiveAction, false);
        properties.set (style::chromeControl, false);
    }
    // The selected macro is read at the moment of the click, so the one button serves all eight
    // macros.
    c.resetValueButton.onClick = [this] { setParameterWithGesture ("macro" + juce::String (selectedMacro + 1), 0.0); };
    page.addChildComponent (c.resetValueButton);

    setupKnob (page, c.pitchBend, c.pitchBendLabel, "PITCH BEND", " st");
    velmor::ui::resetTrackedSliderAttachment (c.pitchBendAttachment, tree, "pitchBendRange", c.pitchBend);

    velmor::ui::setupChoiceRow (
        page, c.midiMode, c.midiModeLabel, "MIDI MODE", { "Omni", "Channel", "MPE Lower", "MPE Upper" });
    c.midiModeAttachment = std::make_unique<velmor::ui::ParameterComboAttachment> (tree, "midiInputMode", c.midiMode);
    juce::StringArray channels, members;
    for (int n = 1; n <= 16; ++n)
        channels.add (juce::String (n));
    // An MPE zone uses one of the 16 channels as its master, which leaves at most 15 for members.
    for (int n = 1; n <= 15; ++n)
        members.add (juce::String (n));
    velmor::ui::setupChoiceRow (page, c.channel, c.channelLabel, "CHANNEL", channels);
    c.channelAttachment = std::make_unique<velmor::ui::ParameterComboAttachment> (tree, "midiInputChannel", c.channel);
    velmor::ui::setupChoiceRow (page, c.mpeMembers, c.mpeMembersLabel, "MPE MEMBERS", members);
    c.mpeMembersAttachment =
        std::make_unique<velmor::ui::ParameterComboAttachment> (tree, "mpeMemberChannels", c.mpeMembers);
    // Changing the mode has to update which of the channel, member and bend controls are enabled,
    // and refreshMidiCcLearnControls does that along with the CC captions.
    c.midiMode.onChange = [this] { refreshMidiCcLearnControls(); };
    setupKnob (page, c.memberBend, c.memberBendLabel, "MEMBER BEND", " st");
    velmor::ui::resetTrackedSliderAttachment (c.memberBendAttachment, tree, "mpeMemberBendRange", c.memberBend);
    setupKnob (page, c.masterBend, c.masterBendLabel, "MASTER BEND", " st");
    velmor::ui::resetTrackedSliderAttachment (c.masterBendAttachment, tree, "mpeMasterBendRange", c.masterBend);

    c.learnModCcButton.setTooltip (
        "Learn the MIDI CC used by the generic MIDI CC modulation source. CC64/120/123 are reserved and ignored.");
    // One button serves both states, so the call it makes depends on whether learn is active at
    // the click. The refresh straight afterwards brings its caption in line.
    c.learnModCcButton.onClick = [this]
    {
        if (audioProcessor.isModulationCcLearnActive())
            audioProcessor.takeModulationCcLearn();
        else
            audioProcessor.beginModulationCcLearn();
        refreshMidiCcLearnControls();
    };
    page.addAndMakeVisible (c.learnModCcButton);
    velmor::ui::setupCaption (page, c.ccSourceLabel, {});
    c.mpeNote.setText ("MPE Lower uses master CH1, MPE Upper master CH16. Member Pressure + CC74 Timbre are per-note; "
                       "master and member pitch bend ranges are independent.",
                       juce::dontSendNotification);
    c.mpeNote.setJustificationType (juce::Justification::centred);
    c.mpeNote.setColour (juce::Label::textColourId, page.findColour (juce::Label::textColourId, true));
    page.addChildComponent (c.mpeNote);

    // What each row of the placement table places: a control found by its
    // component id, or by its caption where it has none.
    const auto find = [&c, &page] (const juce::String& key) -> Controls::Placed
    {
        // These two labels are matched by a fixed key because their text cannot serve: the CC
        // status starts empty and changes with the learned controller, and the MPE note is a long
        // sentence.
        if (key == "MIDI CC status")
            return { &c.ccSourceLabel, nullptr };
        if (key == "MPE note")
            return { &c.mpeNote, nullptr };
        // Captioned controls are tried before the general search and returned together with their
        // caption, so both are placed as one cell. The general search would match the caption
        // label by its text and return it without its control.
        const std::array<std::pair<juce::Component*, juce::Label*>, 6> cells{ {
            { &c.pitchBend, &c.pitchBendLabel },
            { &c.memberBend, &c.memberBendLabel },
            { &c.masterBend, &c.masterBendLabel },
            { &c.midiMode, &c.midiModeLabel },
            { &c.channel, &c.channelLabel },
            { &c.mpeMembers, &c.mpeMembersLabel },
        } };
        for (const auto& [control, caption] : cells)
            if (caption->getText() == key)
                return { control, caption };
        // The first child that matches by component id, label text or button text wins. The texts
        // given during setup therefore act as lookup keys, and changing one means changing the
        // matching key in the placement table as well.
        for (auto* child : page.getChildren())
        {
            const auto* label = dynamic_cast<juce::Label*> (child);
            const auto* button = dynamic_cast<juce::Button*> (child);
            if (child->getComponentID() == key || (label != nullptr && label->getText() == key) ||
                (button != nullptr && button->getButtonText() == key))
                return { child, nullptr };
        }
        return {};
    };
    // One entry is added for every row of the table, in its order, even when nothing was found, so
    // an index into placed matches the same index in placements(). This has to run before the
    // refreshes below, which overwrite the macro knob captions with the macros' names.
    for (const auto& placement : perf::placements())
        c.placed.push_back (find (placement.key));

    refreshMacroPanel (true);
    refreshMidiCcLearnControls();
}

// The notification is synchronous, so the panel already shows the new macro when the drag goes on.
// Choosing the macro that is already selected sends no change in JUCE, so the selected route is
// kept in that case.
void VelmoraAudioProcessorEditor::selectMacroFromKnob (int macro)
{
    if (macroControls != nullptr)
        macroControls->selector.setSelectedId (juce::jlimit (0, 7, macro) + 1, juce::sendNotificationSync);
}

// Brings the macro panel in line with the processor's state. Values are shown without change
// notifications, so a refresh never writes back to the route it displays. With rebuildRouteList
// false the route list and its selection stay as they are, while the names, colours, summary and
// range controls are still updated. It returns early until setupPerformancePage has made the
// controls.
void VelmoraAudioProcessorEditor::refreshMacroPanel (bool rebuildRouteList)
{
    if (macroControls == nullptr)
        return;
    auto& c = *macroControls;
    for (int m = 0; m < velmor::ui::MacroPageControls::numMacros; ++m)
    {
        const auto name = audioProcessor.macroName (m);
        const auto colour = macroDisplayColour (lookAndFeel, audioProcessor.macroColour (m));
        c.selector.changeItemText (m + 1, name);
        auto& label = c.knobLabels[(size_t) m];
        label.getProperties().set (velmor::ui::property::literalText, true);
        label.setText (name, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
        c.knobs[(size_t) m].setColour (juce::Slider::rotarySliderFillColourId, colour);
    }
    selectedMacro = juce::jlimit (0, 7, selectedMacro);
    // Besides selecting the item, this updates the closed combo's text: changeItemText alters only
    // the list entry, and setting the id again shows the new name.
    c.selector.setSelectedId (selectedMacro + 1, juce::dontSendNotification);
    // While the user is typing, the box is left alone, so a refresh set off by something else does
    // not wipe an unfinished name.
    if (!c.name.hasKeyboardFocus (true))
        c.name.setText (audioProcessor.macroName (selectedMacro), juce::dontSendNotification);
    c.colour.setSelectedId (juce::jlimit (0, 7, audioProcessor.macroColour (selectedMacro)) + 1,
                            juce::dontSendNotification);

    const auto items = velmor::ui::macroRouteItems (audioProcessor.getParameterTree(), selectedMacro);
    // An open popup is not touched, since replacing the items would pull them away from under the
    // user. The list is also compared entry by entry and refilled only when an id or a text
    // differs.
    if (rebuildRouteList && !c.routes.isPopupActive())
    {
        bool same = c.routes.getNumItems() == (int) items.size();
        for (int i = 0; same && i < (int) items.size(); ++i)
            same =
                c.routes.getItemId (i) == items[(size_t) i].route && c.routes.getItemText (i) == items[(size_t) i].text;
        if (!same)
        {
            c.routes.clear (juce::dontSendNotification);
            for (const auto& item : items)
                c.routes.addItem (item.text, item.route);
        }
        // The selected route is kept while it is still in the list; otherwise the first listed
        // route takes over, or -1 when there is none. With routes 3 and 7 listed and index 4
        // selected, route 5 is missing and the selection becomes index 2. An index of -1 becomes
        // id 0, which clears the combo.
        const bool listed = std::any_of (items.begin(),
                                         items.end(),
                                         [this] (const velmor::ui::MacroRouteItem& item)
                                         { return item.route == selectedMacroAssignment + 1; });
        if (!listed)
            selectedMacroAssignment = items.empty() ? -1 : items.front().route - 1;
        c.routes.setSelectedId (selectedMacroAssignment + 1, juce::dontSendNotification);
    }
    const auto summary = velmor::ui::macroSummaryText (audioProcessor.macroName (selectedMacro), items);
    if (c.summary.getText() != summary)
        c.summary.setText (summary, false);
    // The selected route's range and curve, and the line that says what it edits.
    const int assignments = (int) items.size();
    auto& tree = audioProcessor.getParameterTree();
    const int source = 8 + selectedMacro;
    enum class State
    {
        none,
        direct,
        viaOnly
    } state = State::none;
    // With nothing selected this is "mod0", which is never looked up, because the range check
    // below leaves the state at none.
    const auto prefix = "mod" + juce::String (selectedMacroAssignment + 1);
    if (juce::isPositiveAndBelow (selectedMacroAssignment, 64))
    {
        // Direct is tested first, so a route that uses the macro as both source and via is edited
        // as a direct one, as it is listed in macroRouteItems.
        if (velmor::ui::readRouteSource (tree, prefix, false) == source)
            state = State::direct;
        else if (velmor::ui::readRouteSource (tree, prefix, true) == source)
            state = State::viaOnly;
    }
    const bool editable = state != State::none;
    // All six controls follow the selection here. The via-only branch then switches off the four
    // value controls again, which leaves REMOVE and SHOW IN MATRIX usable for such a route.
    for (auto* control : std::initializer_list<juce::Component*>{
             &c.minimum, &c.maximum, &c.curveType, &c.curve, &c.removeButton, &c.showMatrixButton })
        control->setEnabled (editable);
    const auto show = [&c] (float minimum, float maximum, float curve, int curveType)
    {
        c.minimum.setValue (minimum, juce::dontSendNotification);
        c.maximum.setValue (maximum, juce::dontSendNotification);
        c.curve.setValue (curve, juce::dontSendNotification);
        c.curveType.setSelectedItemIndex (curveType, juce::dontSendNotification);
    };
    const auto info = [&c] (const juce::String& text, bool literal)
    {
        c.routeInfo.getProperties().set (velmor::ui::property::literalText, literal);
        c.routeInfo.setText (text, juce::dontSendNotification);
    };
    if (state == State::viaOnly)
    {
        show (0.0f, 100.0f, 0.0f, 0);
        for (auto* control : std::initializer_list<juce::Component*>{ &c.minimum, &c.maximum, &c.curveType, &c.curve })
            control->setEnabled (false);
        info ("This Macro controls modulation depth through VIA. Use SHOW SELECTED IN MATRIX to edit the source and "
              "depth.",
              false);
    }
    else if (state == State::direct)
    {
        // Without a stored range, the route runs from 0 to its Amount, so an Amount of 60 shows as
        // MIN 0 and MAX 60. When the processor reports an enabled range, its two ends replace both
        // values. They are fractions at this point and become percent only for the sliders.
        float minimum = 0.0f, maximum = plainOf (tree, prefix + "Amount", 0.0f) / 100.0f;
        if (const auto range = audioProcessor.modRouteSnapshot (selectedMacroAssignment); range.rangeEnabled)
        {
            minimum = range.rangeMin;
            maximum = range.rangeMax;
        }
        const float curveValue = plainOf (tree, prefix + "Curve", 0.0f);
        const int curveType = velmor::ui::macroCurveType (plainOf (tree, prefix + "CurveMode", 0.0f), curveValue);
        show (minimum * 100.0f, maximum * 100.0f, curveValue, curveType);
        // The curve slider works only when the type is not Linear, the same rule that the CURVE
        // TYPE callback applies.
        c.curve.setEnabled (curveType != 0);
        const int synth =
            juce::jlimit (0, velmor::kNumModDestinations - 1, velmor::ui::readRouteSynthDestination (tree, prefix));
        const int fx =
            tree.getParameter (prefix + "FxTarget") != nullptr ? velmor::ui::readRouteFxDestination (tree, prefix) : 0;
        const auto target = fx >= 1 ? juce::String (std::string (velmor::fxModDestinationName (fx)))
                                    : juce::String (std::string (velmor::modDestinationName (synth).name));
        // Marked as literal, because the line is made of route numbers, target names and values
        // rather than a fixed sentence. The other two states pass false for their fixed messages.
        info (velmor::ui::macroRouteInfoText (
                  selectedMacroAssignment + 1, target, minimum, maximum, curveType, assignments),
              true);
    }
    else
    {
        show (0.0f, 0.0f, 0.0f, 0);
        info ("No assignments. Use ASSIGN TARGET or choose this Macro in DRAG MOD.", false);
    }
}

// Updates the learn captions, the CC texts and the MIDI mode enablement, and notices when macro
// names or colours were changed from outside the panel. Everything here is read from the processor
// or the controls, so repeated calls with nothing changed give the same display. It does nothing
// until the controls exist.
void VelmoraAudioProcessorEditor::refreshMidiCcLearnControls()
{
    if (macroControls == nullptr)
        return;
    auto& c = *macroControls;
    const int learning = audioProcessor.currentLearnTarget();
    for (int m = 0; m < velmor::ui::MacroPageControls::numMacros; ++m)
    {
        c.ccLabels[(size_t) m].setText (velmor::ui::macroCcText (m == learning, audioProcessor.macroCcNumber (m)),
                                        juce::dontSendNotification);
        c.learnButtons[(size_t) m].setButtonText (m == learning ? "MOVE CC..." : "LEARN");
    }

    // A caption that no longer shows its macro's name or colour (a preset load,
    // an undo) brings the panel up to date. The names are read only when a raw
    // name or colour in the saved macro block, or the skin, changed since the
    // last check (reading a name walks the whole state tree).
    const auto& block = velmor::ui::findMacroBlock (audioProcessor, c.macroBlock);
    // The skin counts as a change because the caption colours come from its palette, even when the
    // stored colour index is the same.
    bool changed = c.checkedSkin != currentSkin;
    // The loop runs through all sixteen values even after it has found a change. Stopping early
    // would leave later entries outdated in the cache and report them as new on the next call.
    for (size_t k = 0; k < c.checkedMacroValues.size(); ++k)
    {
        const auto& value = block.getProperty (macroBlockKeys()[k]);
        // The comparison includes the type, so a value that went from the number 1 to the text "1"
        // counts as changed.
        if (!value.equalsWithSameType (c.checkedMacroValues[k]))
        {
            c.checkedMacroValues[k] = value;
            changed = true;
        }
    }
    c.checkedSkin = currentSkin;
    // A changed raw value only leads to a comparison of the captions. After a rename made in the
    // panel itself the captions already match, so no second refresh follows. The search stops at
    // the first difference, since one is enough to refresh the whole panel.
    if (changed)
    {
        bool mismatch = false;
        for (int m = 0; m < velmor::ui::MacroPageControls::numMacros && !mismatch; ++m)
            mismatch = c.knobLabels[(size_t) m].getText() != audioProcessor.macroName (m) ||
                       c.knobLabels[(size_t) m].findColour (juce::Label::textColourId) !=
                           macroDisplayColour (lookAndFeel, audioProcessor.macroColour (m));
        if (mismatch)
            refreshMacroPanel (false);
    }

    const bool modulationLearn = audioProcessor.isModulationCcLearnActive();
    c.learnModCcButton.setButtonText (modulationLearn ? "MOVE CC..." : "LEARN MOD CC");
    c.ccSourceLabel.setText (modulationLearn ? juce::String ("Waiting for CC")
                                             : "Source: CC " + juce::String (audioProcessor.modulationCcNumber()),
                             juce::dontSendNotification);

    // Taken from the combo's current selection on every call, so the enabled controls also follow
    // a mode that was changed by the host or a preset.
    const auto enablement = velmor::ui::midiModeEnablement (c.midiMode.getSelectedId());
    c.channel.setEnabled (enablement.channel);
    c.mpeMembers.setEnabled (enablement.mpeMembers);
    c.memberBend.setEnabled (enablement.mpeBends);
    c.masterBend.setEnabled (enablement.mpeBends);
    c.pitchBend.setEnabled (enablement.pitchBend);

    // While the page shows, the route list and the summary would follow the
    // matrix here; until they exist, the caption check above is all the panel needs.
}

