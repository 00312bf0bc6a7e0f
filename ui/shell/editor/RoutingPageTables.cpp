/*
 * Holds the fixed tables of the routing page and the functions that turn a row, item or cell index
 * into menu texts, parameter writes or rectangles. Position is the key throughout: a row index
 * selects the entry here, the matching item texts and the editor's control, so an entry moved in
 * one place must be moved in the others. Menu ids start at 1 and most stored values at 0, and the
 * write functions convert between them. They only describe a write; the editor carries it out.
 */
#include "ui/shell/editor/RoutingPageTables.h"

namespace velmor::ui::routingpage
{
namespace
{
constexpr const char* routeTooltip =
    "Route the source to Filter 1, 2, 3, 4, both filters of a pair, or directly to the amplifier.";

// Each entry gives caption, value suffix, parameter id, component id and tooltip. The page
// addresses several knobs by position, so inserting one in the middle shifts the rest. More
// entries than numKnobs do not compile, but fewer do, with default entries at the end.
constexpr std::array<Knob, numKnobs> knobTable{ {
    { "CUTOFF", " Hz", "filter2CutoffHz", "", "" },
    { "RESONANCE", " %", "filter2Resonance", "", "" },
    { "DRIVE", " dB", "filter2DriveDb", "", "" },
    { "KEY TRACK", " %", "filter2KeyTracking", "", "" },
    { "FM / PM", " %", "fmAmount", "", "" },
    { "RING MOD", " %", "ringAmount", "", "" },
    { "VECTOR X", " %", "vectorX", "", "" },
    { "VECTOR Y", " %", "vectorY", "", "" },
    { "VECTOR MORPH", " %", "vectorAmount", "", "" },
    { "MOTION RATE", " Hz", "vectorMotionRateHz", "", "" },
    { "DEPTH X", " %", "vectorMotionDepthX", "", "" },
    { "DEPTH Y", " %", "vectorMotionDepthY", "", "" },
    { "MOTION PHASE", " deg", "vectorMotionPhaseDegrees", "", "" },
    { "MIX", " %", "filter2Mix", "", "" },
    { "BALANCE",
      " %",
      "filterBalance",
      "",
      "Filter branch balance. 50% preserves the full Parallel sum; move toward either edge to fade the opposite "
      "filtered branch. Dry/direct sources are unaffected." },
    { "F1 / F2 PAN",
      " %",
      "filterStereoSpread",
      "routing.stereo.0",
      "Opposing filter pan on the output branches in Parallel, Split and the audio graph. Positive sends F1 left and "
      "F2 right." },
    { "F1 L/R",
      " st",
      "filter1CutoffSpread",
      "routing.stereo.1",
      "Filter 1 cutoff separation in semitones. Positive: L lower, R higher, symmetrically around Cutoff. Works in "
      "every routing mode." },
    { "F2 L/R",
      " st",
      "filter2CutoffSpread",
      "routing.stereo.2",
      "Filter 2 cutoff separation in semitones. Positive: L lower, R higher. Drag a modulation source here to "
      "animate it." },
    { "RETURN",
      " %",
      "vectorMotionReturn",
      "routing.vector.return",
      "Smooth Return joins Stop to Play and closes Loop. Ping Pong reverses continuously; One Shot holds its final "
      "point." },
    { "SMOOTH",
      " %",
      "vectorMotionSmooth",
      "routing.vector.smooth",
      "Smooth the recorded route without overwriting its original samples or timing. 0% restores the exact captured "
      "route." },
    { "ROTATE",
      " deg",
      "vectorMotionRotate",
      "routing.vector.rotate",
      "Rotate the recorded route around its base X/Y before axis depth is applied. The original recording is "
      "preserved." },
    { "MOTION AMOUNT",
      " %",
      "vectorMotionAmount",
      "routing.vector.amount",
      "Scale both motion axes together while preserving Depth X/Y proportions. 0% holds the base position; 100% uses "
      "the full authored depths." },
} };

// Rows 2 to 5 are the oscillator routes and 16 and 17 are SUB and NOISE. The page's routeCellRows
// lists these positions as plain numbers, so moving a row here means changing that list as well.
constexpr std::array<ChoiceRow, numChoiceRows> rowTable{ {
    { "RESPONSE",
      "",
      RowBinding::handler,
      "routing.filter2.response",
      "routing.filter2.response.label",
      "Effective response of Filter 2. Unsupported choices are disabled for its active model. Choose the model on "
      "HOME or TONE." },
    { "FILTER ROUTING", "filterRouting", RowBinding::attachment, "", "", "" },
    { "OSC A ROUTE", "osc1", RowBinding::route, "filter.oscRoute.1", "", "" },
    { "OSC B ROUTE", "osc2", RowBinding::route, "filter.oscRoute.2", "", "" },
    { "OSC C ROUTE", "osc3", RowBinding::route, "filter.oscRoute.3", "", "" },
    { "OSC D ROUTE", "osc4", RowBinding::route, "filter.oscRoute.4", "", "" },
    { "HARD SYNC", "syncMode", RowBinding::attachment, "", "", "" },
    { "QUALITY", "", RowBinding::handler, "routing.engineQuality", "routing.engineQuality.label", "" },
    { "MOTION", "vectorMotionEnabled", RowBinding::attachment, "", "", "" },
    { "SHAPE", "", RowBinding::handler, "routing.vector.shape", "", "" },
    { "RATE MODE", "vectorMotionRateMode", RowBinding::attachment, "", "", "" },
    { "SYNC RATE", "vectorMotionSyncRate", RowBinding::attachment, "", "", "" },
    { "RETRIGGER", "vectorMotionRetrigger", RowBinding::attachment, "", "", "" },
    { "DIRECTION", "vectorMotionDirection", RowBinding::attachment, "", "", "" },
    { "SPLIT OVERRIDE",
      "filterSplitMode",
      RowBinding::attachment,
      "",
      "",
      "Split gives every source one path only. Existing BOTH routes are preserved in the preset but resolve safely to "
      "Filter 1 while Split is active." },
    { "SERIAL INPUTS",
      "filterStrictSerial",
      RowBinding::attachment,
      "routing.serial.inputs",
      "routing.serial.inputs.label",
      "Direct Inputs sends each oscillator bus to its assigned filter; the first filter output is added before the "
      "second. Full Chain combines both buses before passing them through both filters. Only active in Serial "
      "routing." },
    { "SUB ROUTE", "sub", RowBinding::route, "routing.subFilterRoute", "", routeTooltip },
    { "NOISE ROUTE", "noise", RowBinding::route, "routing.noiseFilterRoute", "", routeTooltip },
} };

// Item texts for the row of the same index, separated by bars. Their order carries meaning: the
// first QUALITY item becomes mode 0, and Recorded must remain the fifth SHAPE item to match
// recordedShape.
constexpr std::array<const char*, numChoiceRows> rowItemTable{
    "LP|HP|BP|Bypass|Notch|Peak|Vowel Morph|Comb +|Comb -",
    "Parallel|Serial 1->2|Serial 2->1",
    "",
    "",
    "",
    "",
    "Off|OSC1 -> OSC2",
    "ECO 1x|NORMAL 2x|HIGH 4x",
    "Off|On",
    "Orbit|Figure 8|Diamond|Random Smooth|Recorded|Square|Triangle|Horizontal|Vertical|Double Orbit|Butterfly|Rose|"
    "Zigzag|Atom",
    "Free|Sync",
    "4 Bars|2 Bars|1 Bar|1/2|1/4|1/8|1/16|1/8T|1/16T",
    "Free|Note",
    "Clockwise|Counter-clockwise",
    "Off|On",
    "Direct Inputs|Full Chain",
    "",
    "",
};

// These rows carry their item texts themselves. EDGES has to stay first, because the page's own
// grid places row 0 and hides the others.
constexpr std::array<VectorRow, numVectorRows> vectorRowTable{ {
    { "EDGES",
      "vectorMotionBoundary",
      "Clamp|Mirror",
      "routing.vector.edges",
      "Clamp limits motion to the pad. Mirror reflects any motion that passes an edge, preserving movement beyond the "
      "first boundary." },
    { "INTERPOLATION",
      "vectorMotionInterpolationV84",
      "Smooth|Step",
      "routing.vector.interpolation",
      "Smooth follows recorded gestures and retains authored point jumps. Step holds all positions. Choose Capture "
      "below the pad to record points and gestures." },
    { "STEPS PER CYCLE",
      "vectorMotionStepsV84",
      "4|8|12|16|24|32",
      "routing.vector.steps",
      "Number of equal holds for generated shapes and continuous recordings. Recorded jump points use their own "
      "timing." },
} };

// The page assigns click actions by index, not by id. Swapping LOOP and PING PONG here would swap
// the captions but leave the modes they set as they were.
constexpr std::array<PathTool, numPathTools> pathToolTable{ {
    { "FLIP X", "routing.vector.flipX" },
    { "FLIP Y", "routing.vector.flipY" },
    { "LOOP", "routing.vector.mode.0" },
    { "PING PONG", "routing.vector.mode.1" },
    { "ONE SHOT", "routing.vector.mode.2" },
    { "COPY", "routing.vector.file.0" },
    { "PASTE", "routing.vector.file.1" },
    { "SAVE", "routing.vector.file.2" },
    { "LOAD", "routing.vector.file.3" },
} };

// The response choice value of items LP, HP, BP, Bypass, Notch, Peak, Vowel Morph, Comb +, Comb -.
constexpr std::array<int, numResponseItems> responseChoiceOfItem{ 1, 2, 3, 9, 4, 5, 6, 7, 8 };

// Menu ids of the SHAPE row, counted from 1: 1 to 4 use the first shape parameter, 5 is the
// recorded path, 6 to 13 use the V84 parameter and 14 is Atom. They must follow the order of the
// SHAPE texts above.
constexpr int recordedShape = 5, atomShape = 14, firstV84Shape = 6, lastV84Shape = 13, lastFirstGenShape = 4;

juce::StringArray split (const char* items)
{
    return juce::StringArray::fromTokens (items, "|", "");
}
} // namespace

// This and the three accessors below return references to static tables, which stay valid for the
// whole run of the program.
const std::array<Knob, numKnobs>& knobs()
{
    return knobTable;
}
const std::array<ChoiceRow, numChoiceRows>& choiceRows()
{
    return rowTable;
}
const std::array<VectorRow, numVectorRows>& vectorRows()
{
    return vectorRowTable;
}
const std::array<PathTool, numPathTools>& pathTools()
{
    return pathToolTable;
}

// An index outside the table gives an empty list and does not read past the end.
juce::StringArray rowItems (int row)
{
    if (row < 0 || row >= numChoiceRows)
        return {};
    return split (rowItemTable[(size_t) row]);
}

juce::StringArray vectorRowItems (int row)
{
    if (row < 0 || row >= numVectorRows)
        return {};
    return split (vectorRowTable[(size_t) row].items);
}

// Picks the parameter and converts the menu id to the value it stores. Bypass, item 4, becomes 3
// in filter2Mode, but 9 in filter2ResponseV2, whose values do not follow the menu order. An id out
// of range returns a default write, so callers should check the id first, as the page's handler
// does.
ResponseWrite responseWriteFor (int itemId, bool legacyMode) noexcept
{
    if (itemId < 1 || itemId > numResponseItems)
        return {};
    if (legacyMode)
        return { "filter2Mode", itemId - 1 };
    return { "filter2ResponseV2", responseChoiceOfItem[(size_t) (itemId - 1)] };
}

// Codes follow the menu order, so 0 to 8 become items 1 to 9 and any other code gives 0. Do not
// pass a filter2ResponseV2 value: Bypass is code 3 here, not 9.
int responseItemForCode (int code) noexcept
{
    return code >= 0 && code < numResponseItems ? code + 1 : 0;
}

// Spreads one menu id over four fields, since the shapes are divided among several parameters. A
// field that a shape does not need keeps its default. Recorded, for example, sets only shapeV86 to
// 0 and recorded to 1, while Atom sets them to 1 and 0.
ShapeWrite shapeWriteFor (int shapeId) noexcept
{
    ShapeWrite write;
    if (shapeId < 1 || shapeId > numShapes)
        return write;
    write.shapeV86 = shapeId == atomShape ? 1 : 0;
    if (shapeId <= lastFirstGenShape)
        write.shape = shapeId - 1;
    // Shapes 1 to 4 need an explicit 0 here to clear a V84 shape chosen earlier. For the others
    // recordedShape is the offset, so Square, 6, gives 1 and Zigzag, 13, gives 8.
    if (shapeId != recordedShape && shapeId != atomShape)
        write.shapeV84 = shapeId >= firstV84Shape && shapeId <= lastV84Shape ? shapeId - recordedShape : 0;
    write.recorded = shapeId == recordedShape ? 1 : 0;
    return write;
}

juce::String qualityCaption (bool overridden)
{
    return overridden ? "VOICE QUALITY / OVERRIDE" : "VOICE QUALITY / PRESET";
}

juce::String qualityTooltip (bool overridden)
{
    if (overridden)
        return "Voice oversampling override for all presets in this instance. This selector changes that override. "
               "OPTIONS > Engine quality > Use preset quality restores preset ownership. Saved with the project. FX "
               "slot quality and visual quality are separate.";
    return "Voice oversampling saved in the current preset. OPTIONS > Engine quality can override ECO, NORMAL or HIGH "
           "for this instance. FX slot quality and visual quality are separate.";
}

// Fills two columns line by line, even cells on the left and odd ones on the right. Cell 5 has r =
// 2, so its caption is at 782, 246 and its menu at 782, 268, 4 units below the caption's end.
RouteCell routeCell (int v) noexcept
{
    const int x = v % 2 == 0 ? 556 : 782;
    const int r = v / 2;
    return { { x, 122 + 62 * r, 198, 18 }, { x, 144 + 62 * r, 198, 28 } };
}

// A pitch of 102 leaves 4 units between cells. Cell 4 ends at x = 1558, and a sixth cell would run
// past the engine section's right edge at 1580.
juce::Rectangle<int> engineCell (int i) noexcept
{
    return { 1052 + 102 * i, 112, 98, 88 };
}

// Three cells to a line, 10 units apart: cell 4 is the middle one of the second line, at 872, 443.
juce::Rectangle<int> motionCell (int v) noexcept
{
    return { 530 + 342 * (v % 3), 378 + 65 * (v / 3), 332, 58 };
}

// Five cells to a line. The line pitch equals the cell height, so the second line ends at y = 651,
// exactly where the path tools heading begins.
juce::Rectangle<int> vectorKnobCell (int v) noexcept
{
    return { 530 + 205 * (v % 5), 495 + 78 * (v / 5), 195, 78 };
}

// The three groups must match the index ranges used for the click actions. They start at x = 538,
// 714 and 1250; the mode buttons are wider, and LOAD, tool 8, sits at 1250 + 228 = 1478.
juce::Rectangle<int> pathToolBounds (int tool) noexcept
{
    if (tool < 2)
        return { 538 + 76 * tool, 717, 70, 22 };
    if (tool < 5)
        return { 714 + 124 * (tool - 2), 717, 118, 22 };
    return { 1250 + 76 * (tool - 5), 717, 70, 22 };
}
} // namespace velmor::ui::routingpage
