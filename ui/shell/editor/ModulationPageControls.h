#pragma once

#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRangeIndicators.h"
#include "ui/modulation/ModulationGenerators.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class VelmoraAudioProcessorEditor;

namespace velmor::ui
{
/** The MODULATION page's own controls: the three view containers (LFO, ENV,
    MOD MATRIX) with their view buttons, the MSEG opener and the LFO page
    switcher, and the matrix view's toolbar, column headers and eight route rows
    with the attachments that bind each row to the route it shows. Owned by the
    editor, built once by its setupModulationViews; the attachments are declared
    after every control, so they go first. Message thread only. */
struct ModulationPageControls
{
    static constexpr int numViews = 3;
    static constexpr int numRows = 8;
    static constexpr int numHeaders = 9;

    enum View
    {
        lfoView,
        envelopeView,
        matrixView
    };
    enum Header
    {
        onHeader,
        sourceHeader,
        polarityHeader,
        viaHeader,
        destinationHeader,
        depthHeader,
        curveHeader,
        smoothHeader,
        menuHeader
    };

    struct Row
    {
        juce::Label number, status;
        juce::ToggleButton enabled;
        juce::ComboBox source, polarity, via, destination, curveMode;
        ParameterSlider amount, curve, smoothing;
        juce::TextButton menu{ "..." };
    };

    std::array<juce::Component, numViews> views;
    std::array<juce::TextButton, numViews> viewButtons;
    juce::TextButton openMseg{ "DRAW SHAPE / MSEG" };
    juce::TextButton lfoPrevious{ "<" }, lfoNext{ ">" };
    juce::Label lfoPageLabel;

    juce::Label status;
    juce::ComboBox viewFilter, sourceFilter;
    juce::TextButton details{ "DETAILS" };
    juce::Label midiCcLabel, bankLabel;
    juce::ComboBox midiCc, bank;
    juce::TextButton bankPrevious{ "<" }, bankNext{ ">" };
    juce::Label empty;
    std::array<juce::Label, numHeaders> headers;
    std::array<Row, numRows> rows;
    /** The LFO and envelope controls of the LFO and ENV views, the ENV switcher and ENV 5 to 8. */
    std::unique_ptr<ModulationGeneratorControls> generators;

    int view = lfoView;
    int currentBank = 0;
    std::vector<int> visibleRoutes;
    /** The route the row menus copied, with its shapes; invalid until the first copy. */
    MatrixRouteSnapshot clipboard;
    /** A route action's message, shown in place of the summary until it expires. */
    juce::String transientStatus;
    double transientExpiryMs = 0.0;
    bool transientError = false;

    /** The route parameters the range indicators read, looked up on their first pass. */
    std::unique_ptr<RouteReachReader> reachReader;
    /** What the last range-indicator pass marked the knobs from, and the scratch
        the next one reads into (kept, so that a slow tick allocates nothing). */
    RangeIndicatorInputs lastReachInputs, nextReachInputs;
    /** Range-indicator passes that found something changed and marked the knobs. */
    int reachPasses = 0;
    /** The scene-aware names each row's destination menu shows for Vector X, Y and Morph. */
    std::array<std::array<juce::String, 3>, numRows> sceneTargetLabels;

    std::unique_ptr<ParameterComboAttachment> midiCcAttachment;
    struct RowBinding
    {
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enabled;
        std::unique_ptr<IdMappedComboAttachment> source, via;
        std::unique_ptr<ParameterComboAttachment> polarity, curveMode;
        std::unique_ptr<TrackedSliderAttachment> amount, curve, smoothing;
    };
    std::array<RowBinding, numRows> bindings;

    /** The route row m shows, or -1. */
    int routeOfRow (int row) const
    {
        if (row < 0 || row >= numRows || currentBank < 0)
            return -1;
        const auto index = (size_t) currentBank * numRows + (size_t) row;
        return index < visibleRoutes.size() ? visibleRoutes[index] : -1;
    }
};

/** What item 1..7 of a matrix row's route menu does to route 0..63 ("Copy route",
    "Paste route", "Duplicate to first empty slot", "Remove route", the source and
    via transfer shapes, which open the transfer panel in a call-out, and "Invert
    Via"); other items do nothing. The result shows in the matrix status line for
    3000 ms from nowMs, and in the editor's header. Message thread. */
void runMatrixRouteMenuItem (VelmoraAudioProcessorEditor& editor, int route, int item, double nowMs);

/** A modulation action's result: in the matrix status line for 3000 ms from
    nowMs (in the warning colour when isError), in the editor's header, and the
    matrix rows refreshed. Message thread. */
void showModulationStatus (VelmoraAudioProcessorEditor& editor, const juce::String& text, bool isError, double nowMs);
} // namespace velmor::ui
