#pragma once

#include "ui/modulation/ModulationRouteScope.h"
#include "ui/modulation/ModulationSourceRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

/** The modulation matrix's routes as the editor reads, judges and writes them:
    a route's snapshot, its classification for the matrix rows and filters, the
    row texts, and the scoped edit through which every route write goes.
    Message thread only. */
namespace velmor::ui
{
static constexpr int numMatrixRoutes = 64;
/** Destination item ids: synth destination d is d + 1, FX destination f is f + 2027. */
static constexpr int firstFxDestinationItem = 2028;
static constexpr int numDestinationItems = 2523;

/** One of the 16 transfer shapes the routes share ("modTransfer" + k): points
    with X and Y on 0..1 and each segment's curve. */
struct TransferShape
{
    static constexpr int maxPoints = 32;
    int count = 0;
    std::array<float, maxPoints> x{}, y{}, curve{};
};

/** Shape k (1..16) as the tree holds it; any other k gives the empty shape. */
TransferShape readTransferShape (juce::AudioProcessorValueTreeState& tree, int k);
/** Equal counts, and every point within 0.000001 in X and Y and 0.0001 in curve. */
bool isSameTransferShape (const TransferShape& a, const TransferShape& b) noexcept;

/** The editor's copy of one route; every field zero when not filled. */
struct MatrixRouteSnapshot
{
    bool valid = false;
    float enabled = 0.0f;
    int source = 0, via = 0;
    float polarity = 0.0f;
    int synthDestination = 0, fxDestination = 0;
    float amount = 0.0f, curveMode = 0.0f, curve = 0.0f, smoothingMs = 0.0f;
    float viaInverted = 0.0f;
    float sourceCurve = 0.0f, viaCurve = 0.0f, squaredFxOutput = 0.0f, rateTarget = 0.0f;
    int sourceTransfer = 0, viaTransfer = 0;
    /** The shapes the two indices name, read only on request. */
    TransferShape sourceShape, viaShape;
    bool macroRange = false;
    float macroMinimum = 0.0f, macroMaximum = 0.0f;
};

/** Route 0..63 as the parameter tree holds it (the macro range, which the
    processor keeps, is left for the caller); an index outside 0..63, or a route
    missing one of its main parameters, gives the cleared, invalid snapshot. */
MatrixRouteSnapshot readMatrixRoute (juce::AudioProcessorValueTreeState& tree, int route, bool withShapes = false);

/** The display name of source id 0..56 ("None" for others). */
juce::String matrixSourceName (int source);

/** What a route does, for the badges, the status line, the counts and the filters. */
struct MatrixRouteClass
{
    bool assigned = false, enabled = false, incomplete = false, perVoice = false;
    bool conflict = false, macroRangeMode = false, zero = false, pitchBendWarning = false;
    /** The via runs per voice, and so makes the whole route per voice. */
    bool viaPerVoice = false;
};

/** The scope settings ("Poly" = 1) of the sources whose scope is their own setting,
    read from the tree: index = source id, 0 for every other source. */
std::array<int, 49> readSourceScopeSettings (juce::AudioProcessorValueTreeState& tree);

/** Classifies a route by the scope rules over the tree's settings. */
MatrixRouteClass classifyMatrixRoute (const MatrixRouteSnapshot& route, const RouteScopeSettings& settings);
/** The same with only the sources' own Scope settings known (index = source id;
    the scene settings at their defaults). */
MatrixRouteClass classifyMatrixRoute (const MatrixRouteSnapshot& route, const std::array<int, 49>& scopeSettings);

struct MatrixRowTexts
{
    juce::String number, status, explanation;
    bool warning = false, accent = false;
};

/** The row texts of route index 0..63 (the number label, status line and their
    tooltip); a valid source range adds its span and note. */
MatrixRowTexts matrixRowTexts (int route,
                               const MatrixRouteSnapshot& snapshot,
                               const MatrixRouteClass& c,
                               const ModulationSourceRange& sourceRange = {});

/** "1 - 8", "9 - 16" ... the bank menu's items for a list of count entries; one
    "NO MATCHES" item for an empty list. */
juce::StringArray matrixBankItems (int count);

/** The 49 sources of the matrix menus in their order (the custom XY lanes are not offered). */
const std::array<int, 49>& matrixSourceMenuOrder();
/** The destination item texts, ids 1..2523 in order: destinations 0..44 as the
    route's classic destination parameter names its choices, then the rest from
    the destination and FX destination tables. */
juce::StringArray matrixDestinationItemTexts (juce::AudioProcessorValueTreeState& tree);

/** A scoped route edit: every write begins the parameter's change gesture the
    first time it touches it; closing the edit flushes the tree into its state and
    ends the gestures in the order they began. A write of the current value does
    nothing. Ids the tree lacks are skipped. */
class ModulationRouteEdit
{
public:
    explicit ModulationRouteEdit (juce::AudioProcessorValueTreeState& tree)
        : tree (tree)
    {
    }
    ~ModulationRouteEdit();

    /** Writes any route parameter; a "Destination" or "FxTarget" value is spread
        over its versioned fields. */
    void write (const juce::String& parameterId, float plainValue);
    /** Writes a source id 0..48 into the route's Source (or Via) fields. */
    void writeSource (const juce::String& routePrefix, int source, bool via);

private:
    void writeOne (const juce::String& parameterId, float plainValue);

    juce::AudioProcessorValueTreeState& tree;
    std::vector<juce::RangedAudioParameter*> touched;

    JUCE_DECLARE_NON_COPYABLE (ModulationRouteEdit)
};
} // namespace velmor::ui
