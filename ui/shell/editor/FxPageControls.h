#pragma once

#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/VelmoraFxSlotRow.h"
#include "ui/fx/VelmoraFxTelemetryPanel.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace velmor::ui
{
/** The FX page's controls and page state: the chain column (routing, bus
    knobs, summary, the viewport with one row per slot and each row's power,
    branch and replace controls), the action buttons, the notice line and the
    effect editor of the selected slot (its WET IN / WET OUT / MIX knobs, mode,
    option and value controls, bank buttons, mix law and impulse controls).
    Owned by the editor, built once by its setupFxPage; the attachments are
    declared after every control, so they go first. Message thread only. */
struct FxPageControls
{
    static constexpr int numSlots = 16;
    static constexpr int numBusKnobs = 3;  ///< SEND, RETURN, DRY
    static constexpr int numSlotKnobs = 3; ///< WET IN, WET OUT, MIX of each slot
    static constexpr int numOptions = 3;
    static constexpr int numDials = 16;
    static constexpr int numSlotActions = 6; ///< MOVE EARLIER .. REMOVE
    static constexpr int numBankButtons = 3; ///< MAIN, DETAIL, TONE
    static constexpr int numImpulseControls = 4;

    enum SlotAction
    {
        moveEarlier,
        moveLater,
        copy,
        paste,
        resetSlot,
        remove
    };
    enum ImpulseControl
    {
        importImpulse,
        chooseImpulse,
        peakScaling,
        design
    };

    juce::ComboBox routing;
    juce::Label routingCaption;
    std::array<ParameterSlider, numBusKnobs> busKnobs;
    std::array<juce::Label, numBusKnobs> busLabels;
    ParameterSlider parallelMix;
    juce::Label parallelMixLabel;
    juce::Label summary;
    juce::Viewport chainViewport;
    juce::Component chainContent;
    std::array<std::unique_ptr<VelmoraFxSlotRow>, numSlots> rows;
    std::array<juce::TextButton, numSlots> powerButtons;
    std::array<juce::ComboBox, numSlots> branchBoxes;
    std::array<juce::Label, numSlots> branchCaptions;
    std::array<juce::TextButton, numSlots> replaceButtons;
    /** Slot s, knob k (WET IN, WET OUT, MIX) at index s x 3 + k. */
    std::array<ParameterSlider, numSlots * numSlotKnobs> slotKnobs;
    std::array<juce::Label, numSlots * numSlotKnobs> slotKnobLabels;
    std::array<juce::TextButton, numSlotActions> slotActions;
    juce::TextButton addEffect{ "+ ADD EFFECT" }, addPreset{ "+ ADD PRESET" }, clearRack{ "CLEAR RACK" };
    juce::Label notice;
    juce::ComboBox mixLaw;
    juce::ComboBox mode;
    juce::Label modeCaption;
    std::array<juce::TextButton, numImpulseControls> impulseControls;
    std::array<juce::TextButton, numBankButtons> bankButtons;
    std::array<juce::ComboBox, numOptions> options;
    std::array<juce::Label, numOptions> optionCaptions;
    std::array<ParameterSlider, numDials> dials;
    std::array<juce::Label, numDials> dialLabels;
    /** The SIGNAL / LEVEL box, filled on every editor tick. */
    VelmoraFxTelemetryPanel telemetry;
    /** The performance strip and live picture of the selected slot, made with the processor by setupFxPage. */
    std::unique_ptr<FxPerformancePanel> performance;

    ParameterSlider& slotKnob (int slot, int knob) { return slotKnobs[(size_t) (slot * numSlotKnobs + knob)]; }
    juce::Label& slotKnobLabel (int slot, int knob) { return slotKnobLabels[(size_t) (slot * numSlotKnobs + knob)]; }

    // Page state.
    bool detailView = false;
    bool toneView = false;
    juce::String noticeText;
    double noticeExpiryMs = 0.0;
    bool noticeAlert = false;
    juce::String layoutSignature;
    /** The binding signature: what the effect editor was last built for. */
    int boundSlot = -1, boundType = -1, boundLayoutKey = -1;
    bool boundDetail = false, boundTone = false;
    /** The layout key of the last binding pass. */
    int layoutKey = 0;
    /** The dials and option combos the last binding pass shows. */
    int dialCount = 0, optionCount = 0;
    /** The length of the bank list on view (DETAIL or TONE). */
    int bankListCount = 0;
    std::unique_ptr<juce::FileChooser> impulseChooser;

    // Attachments, after every control.
    std::array<std::unique_ptr<TrackedSliderAttachment>, numBusKnobs> busAttachments;
    std::unique_ptr<TrackedSliderAttachment> parallelMixAttachment;
    std::array<std::unique_ptr<TrackedSliderAttachment>, numSlots * numSlotKnobs> slotKnobAttachments;
    std::unique_ptr<ParameterComboAttachment> modeAttachment, mixLawAttachment;
    /** The mode combo of types 34..56: a pick goes to the processor's mode selection. */
    std::unique_ptr<IdMappedComboAttachment> engineModeAttachment;
    std::array<std::unique_ptr<ParameterComboAttachment>, numOptions> optionAttachments;
    std::array<std::unique_ptr<TrackedSliderAttachment>, numDials> dialAttachments;
};

/** A DETAIL or TONE bank: which parameter each value dial shows, P (primary) or D (detail). */
struct FxEditorBankList
{
    std::array<int, 16> indices{};
    int count = 0;
    std::array<bool, 16> primary{};
};
/** The DETAIL (tone false) or TONE bank of a catalogue type in a mode. */
FxEditorBankList fxEditorBankParameters (int type, int mode, bool tone);

/** The chain summary: "IN > ..." over "POST: ... > OUT" in LINEAR, the A, B and
    POST lists in the other modes; positions in rack order with their branches. */
juce::String fxChainSummary (int routingMode, const std::vector<int>& branchesInRackOrder);
/** The FX page's status line for the selected slot's rack position z (-1: not in the chain). */
juce::String fxRackStatusLine (int position, const juce::String& effectName, int routingMode, int branch);
/** The layout key of a slot's mode and circuit switches. */
int fxSlotLayoutKey (
    int mode, bool contour, bool drive, bool tank, bool bands, bool peak, bool mixer, bool stack) noexcept;
} // namespace velmor::ui
