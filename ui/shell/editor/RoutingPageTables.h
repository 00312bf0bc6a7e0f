#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The ROUTING page's controls as data (knobs, choice rows, the vector motion
    rows, the path tools) and the pure rules of its handlers and layout. */
namespace velmor::ui::routingpage
{
static constexpr int numKnobs = 22;
static constexpr int numChoiceRows = 18;
static constexpr int numVectorRows = 3;
static constexpr int numPathTools = 9;
static constexpr int numResponseItems = 9;
static constexpr int numShapes = 14;

/** Rows with their own handler, the route rows and the knobs that the page restyles. */
static constexpr int responseRow = 0, filterRoutingRow = 1, firstOscRouteRow = 2, syncRow = 6, qualityRow = 7,
                     motionRow = 8, shapeRow = 9, splitRow = 14, serialInputsRow = 15, subRouteRow = 16,
                     noiseRouteRow = 17;
static constexpr int balanceKnob = 14, panKnob = 15, smoothKnob = 19, rotateKnob = 20;

struct Knob
{
    const char* caption;
    const char* suffix;
    const char* parameterId;
    const char* componentId; // empty: none
    const char* tooltip;     // empty: none
};

/** How a row is bound: a plain attachment, the source route menu, or its own handler. */
enum class RowBinding
{
    attachment,
    route,
    handler
};

struct ChoiceRow
{
    const char* caption;
    /** The parameter of an attached row, or the source prefix of a route row. */
    const char* key;
    RowBinding binding;
    const char* componentId;
    const char* captionId;
    const char* tooltip;
};

struct VectorRow
{
    const char* caption;
    const char* parameterId;
    const char* items; // separated by '|'
    const char* componentId;
    const char* tooltip;
};

struct PathTool
{
    const char* text;
    const char* componentId;
};

const std::array<Knob, numKnobs>& knobs();
const std::array<ChoiceRow, numChoiceRows>& choiceRows();
const std::array<VectorRow, numVectorRows>& vectorRows();
const std::array<PathTool, numPathTools>& pathTools();
/** The items of an attached row or of a handler row (empty for the route rows). */
juce::StringArray rowItems (int row);
juce::StringArray vectorRowItems (int row);

/** What a RESPONSE pick writes: the parameter and its plain value, or no parameter. */
struct ResponseWrite
{
    const char* parameterId = nullptr;
    int value = 0;
};
/** The response item id 1..9 (LP, HP, BP, Bypass, Notch, Peak, Vowel Morph,
    Comb +, Comb -): a filter still on its first-generation mode takes the mode
    index, any other the response choice. Ids outside 1..9 write nothing. */
ResponseWrite responseWriteFor (int itemId, bool legacyMode) noexcept;
/** The item that shows a response code 0..8, or 0 for any other code. */
int responseItemForCode (int code) noexcept;

/** The values a SHAPE pick writes; -1 leaves a parameter alone. */
struct ShapeWrite
{
    int shapeV86 = -1, shape = -1, shapeV84 = -1, recorded = -1;
};
/** Shape ids 1..14 (Orbit .. Atom); any other id writes nothing. */
ShapeWrite shapeWriteFor (int shapeId) noexcept;

/** The QUALITY caption and tooltip: who owns the voice quality. */
juce::String qualityCaption (bool overridden);
juce::String qualityTooltip (bool overridden);

/** Rectangles of the page's layout, in page coordinates. */
struct RouteCell
{
    juce::Rectangle<int> label, menu;
};
/** Route v = 0..5 (OSC A .. D, SUB, NOISE): two columns, three rows. */
RouteCell routeCell (int v) noexcept;
/** FILTER ROUTING, SPLIT OVERRIDE, SERIAL INPUTS, HARD SYNC, QUALITY (i = 0..4). */
juce::Rectangle<int> engineCell (int i) noexcept;
/** MOTION, SHAPE, RATE MODE, SYNC RATE, RETRIGGER, DIRECTION (v = 0..5). */
juce::Rectangle<int> motionCell (int v) noexcept;
/** VECTOR X .. RETURN (v = 0..8) in the page's order. */
juce::Rectangle<int> vectorKnobCell (int v) noexcept;
/** The path tool buttons 0..8: FLIP X, FLIP Y; LOOP, PING PONG, ONE SHOT; COPY .. LOAD. */
juce::Rectangle<int> pathToolBounds (int tool) noexcept;

/** The rows laid out by motionCell and the knobs laid out by vectorKnobCell, in order. */
static constexpr std::array<int, 6> motionCellRows{ 8, 9, 10, 11, 12, 13 };
static constexpr std::array<int, 9> vectorCellKnobs{ 6, 7, 8, 9, 21, 12, 10, 11, 18 };
static constexpr std::array<int, 5> engineCellRows{ 1, 14, 15, 6, 7 };
} // namespace velmor::ui::routingpage
