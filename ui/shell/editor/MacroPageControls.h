#pragma once

#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"
#include "ui/shell/editor/PerformancePageLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VelmoraAudioProcessor;

namespace velmor::ui
{
/** The MACROS / MIDI page's controls: the eight macro cards (knob, name,
    LEARN, CLEAR CC, controller line), the mode button, the selected macro's
    name and colour, RESET VALUE, and the expression and MIDI input layer.
    Owned by the editor, built once by its setupPerformancePage; the
    attachments are declared after every control, so they go first. Message
    thread only. */
struct MacroPageControls
{
    static constexpr int numMacros = performancepage::numMacros;
    static constexpr int numColours = 8;

    juce::TextButton configureButton{ "EDIT ASSIGNMENTS" };
    std::array<ParameterSlider, numMacros> knobs;
    std::array<juce::Label, numMacros> knobLabels;
    std::array<juce::TextButton, numMacros> learnButtons, clearButtons;
    std::array<juce::Label, numMacros> ccLabels;

    juce::Label selectorCaption, colourCaption, nameCaption;
    juce::ComboBox selector, colour;
    juce::TextEditor name;
    juce::TextButton resetValueButton{ "RESET VALUE" };
    /** The selected macro's routes (item id = route number), and the play mode's summary of them. */
    juce::Label routesCaption;
    juce::ComboBox routes;
    juce::TextEditor summary;
    /** The selected route's range and curve, and the line that says what it edits. */
    juce::Label minimumCaption, maximumCaption, curveTypeCaption, curveCaption, routeInfo;
    juce::Slider minimum, maximum, curve;
    juce::ComboBox curveType;
    juce::TextButton assignTargetButton{ "ASSIGN TARGET" }, showMatrixButton{ "SHOW SELECTED IN MATRIX" },
        removeButton{ "REMOVE ASSIGNMENT" }, clearAssignmentsButton{ "CLEAR ASSIGNMENTS" };

    ParameterSlider pitchBend, memberBend, masterBend;
    juce::Label pitchBendLabel, memberBendLabel, masterBendLabel;
    juce::ComboBox midiMode, channel, mpeMembers;
    juce::Label midiModeLabel, channelLabel, mpeMembersLabel;
    juce::TextButton learnModCcButton{ "LEARN MOD CC" };
    juce::Label ccSourceLabel, mpeNote;

    /** What each row of the page's placement table places: the control and, for cells, its caption. */
    struct Placed
    {
        juce::Component* control = nullptr;
        juce::Component* caption = nullptr;
    };
    std::vector<Placed> placed;

    /** The saved macro block, found again only when the state changed, and its
        raw names and colours (and the skin) when the captions were last checked. */
    ModuleVisualRefreshInputs::MacroBlockCache macroBlock;
    std::array<juce::var, 2 * numMacros> checkedMacroValues;
    int checkedSkin = -1;

    std::array<std::unique_ptr<TrackedSliderAttachment>, numMacros> knobAttachments;
    std::unique_ptr<TrackedSliderAttachment> pitchBendAttachment, memberBendAttachment, masterBendAttachment;
    std::unique_ptr<ParameterComboAttachment> midiModeAttachment, channelAttachment, mpeMembersAttachment;
};

/** The controller line of a macro card: waiting, none, or "MIDI CC " + number. */
juce::String macroCcText (bool learning, int controller);

/** What the MIDI MODE item id (1 Omni, 2 Channel, 3 MPE Lower, 4 MPE Upper) enables. */
struct MidiModeEnablement
{
    bool channel, mpeMembers, mpeBends, pitchBend;
};
MidiModeEnablement midiModeEnablement (int midiModeItemId) noexcept;

/** One route a macro drives: its number 1..64 and the route list's text for it. */
struct MacroRouteItem
{
    int route;
    juce::String text;
};
/** The routes that macro 0..7 drives, directly (Source) or through their Via,
    in route order; a route without a synth, FX or rate target is left out. */
std::vector<MacroRouteItem> macroRouteItems (juce::AudioProcessorValueTreeState& tree, int macro);
/** The play mode's summary: the name, the count, up to eight routes, the hints (translated). */
juce::String macroSummaryText (const juce::String& name, const std::vector<MacroRouteItem>& items);

/** The curve type a route shows: 2 S-Curve for curve mode 1, else 1 Exponential
    for a curve of magnitude 0.001 or more, else 0 Linear. */
int macroCurveType (float curveMode, float curve) noexcept;
/** The route info line of a route the macro drives directly. */
juce::String macroRouteInfoText (
    int route, const juce::String& target, float minimum, float maximum, int curveType, int assignments);

/** Clears matrix route 0..63 as one undo step "Remove modulation route": its
    source, via, destination and shaping fields (the newer encodings of source
    and destination included) go to 0 and its macro range is switched off.
    Other indices do nothing. */
void removeModulationRoute (VelmoraAudioProcessor& processor, int routeIndex);

/** The colour item a colour choice writes: item id - 1 for ids of 2 and above, else 0. */
int macroColourForItem (int itemId) noexcept;
} // namespace velmor::ui
