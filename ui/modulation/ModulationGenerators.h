#pragma once

#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class VelmoraAudioProcessor;
class VelmoraEnvelopeActivity;
class ExtraEnvelopePanel;

namespace velmor::ui
{
/** The MODULATION page's generator controls: the knobs, choice rows and mode
    switches of the eight LFOs (LFO view) and of ENV 1 / AMP and ENV 2 to 4 (ENV
    view), the ENV page switcher and the panel of ENV 5 to 8, with the
    attachments that bind them. The page's layout rules index the knob and
    choice arrays (ModulationPageLayout.h). Attachments are declared after every
    control, so they go first. Message thread only. */
struct ModulationGeneratorControls
{
    ModulationGeneratorControls();
    ~ModulationGeneratorControls();

    static constexpr int numKnobs = 104;
    static constexpr int numChoices = 52;
    static constexpr int numLfos = 8;
    static constexpr int numEnvelopes = 4;
    /** ENV 2 to 4 have a trigger menu and a cycle gate. */
    static constexpr int numTriggeredEnvelopes = 3;
    /** An LFO's six choice rows, in the order of its first choice slot onwards. */
    enum LfoChoice
    {
        waveChoice,
        triggerChoice,
        scopeChoice,
        rateModeChoice,
        divisionChoice,
        polarityChoice,
        numLfoChoices
    };

    std::array<ParameterSlider, numKnobs> knobs;
    std::array<juce::Label, numKnobs> knobCaptions;
    std::array<juce::ComboBox, numChoices> choices;
    std::array<juce::Label, numChoices> choiceCaptions;
    std::array<juce::ComboBox, numLfos> cycleModes;
    std::array<juce::TextButton, numLfos> shapeButtons;
    /** ENV 2, ENV 3, ENV 4, ENV 1 / AMP (the layout's mode menu index). */
    std::array<juce::ComboBox, numEnvelopes> envelopeModes;
    /** ENV 2 to 4. */
    std::array<juce::ComboBox, numTriggeredEnvelopes> envelopeTriggers;
    std::array<juce::Label, numTriggeredEnvelopes> triggerCaptions, gateCaptions;
    std::array<juce::Slider, numTriggeredEnvelopes> gateSliders;
    /** Envelope e's LOOP toggle and activity strip: 0 the ENV view's ENV 1 / AMP copy, 1..3 ENV 2 to 4. */
    std::array<juce::TextButton, numEnvelopes> loopButtons;
    std::array<std::unique_ptr<VelmoraEnvelopeActivity>, numEnvelopes> activities;

    juce::TextButton envelopePrevious{ "<" }, envelopeNext{ ">" };
    juce::Label envelopePageLabel;
    std::unique_ptr<ExtraEnvelopePanel> extraPanel;

    /** The parameter values the refreshes read on every tick, found once when built
        (null for an id the tree lacks, which reads as 0). */
    enum LfoField
    {
        lorenzField,
        shapeCircuitField,
        waveField,
        waveExtensionField,
        retriggerField,
        transportField,
        firstNoteField,
        rateBaseField,
        tempoSyncField,
        rateLawField,
        rateField,
        legacyRateField,
        useRateHz2Field,
        numLfoFields
    };
    enum EnvelopeField
    {
        modeField,
        loopField,
        grainField,
        sourceField,
        numEnvelopeFields
    };
    std::array<std::array<const std::atomic<float>*, numLfoFields>, numLfos> lfoValues{};
    std::array<std::array<const std::atomic<float>*, numEnvelopeFields>, numEnvelopes> envelopeValues{};
    /** The trigger menu's name: the grain trigger's or the trigger source's id. */
    std::array<juce::String, numEnvelopes> grainTriggerIds, triggerSourceIds;

    /** The ENV page shown: 0 ENV 1 - 4, 1 ENV 5 - 8. */
    int envelopePage = 0;
    /** Set while the controls are written from the parameters: the rate knobs ignore it. */
    bool synchronising = false;
    /** LFO n's rate knob is being dragged (its gestures are open). */
    std::array<bool, numLfos> rateDragOpen{};

    std::array<std::unique_ptr<TrackedSliderAttachment>, numKnobs> knobAttachments;
    std::array<std::unique_ptr<GeneratorLevelAttachment>, numKnobs> levelAttachments;
    std::array<std::unique_ptr<ParameterComboAttachment>, numChoices> choiceAttachments;
    std::array<std::unique_ptr<ParameterComboAttachment>, numLfos> cycleModeAttachments;
    std::array<std::unique_ptr<ParameterComboAttachment>, numEnvelopes> modeAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numTriggeredEnvelopes>
        gateAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, numEnvelopes> loopAttachments;
    /** Each LFO's DIV menu: a user pick resets the vector sync beats. */
    std::array<std::unique_ptr<juce::ComboBox::Listener>, numLfos> divisionListeners;

    /** The knob slot of LFO n's (0..7) rate, and of its k-th panel knob in the layout's order. */
    static int rateKnobOf (int lfo) noexcept;
    /** The first of LFO n's six choice slots. */
    static int firstChoiceOf (int lfo) noexcept;

    JUCE_DECLARE_NON_COPYABLE (ModulationGeneratorControls)
};

/** The parameter id prefix of LFO n (0..7): "lfo1" .. "lfo8". */
juce::String lfoPrefix (int lfo);
/** The parameter id prefix of envelope e of the page: 0 "ampEnv", 1..3 "env2" .. "env4". */
juce::String pageEnvelopePrefix (int envelope);
/** A rate in Hz (0.01..200) as a reference rate position under the extended law. Pure. */
double lfoRateHzToNormalised (double hz);

/** Makes, configures and binds every generator control, adding the LFO ones to
    the LFO view and the envelope ones and the panel of ENV 5 to 8 to the ENV
    view; the caller sets up, parents and wires the ENV page switcher. */
void buildModulationGenerators (ModulationGeneratorControls& c,
                                VelmoraAudioProcessor& processor,
                                juce::Component& lfoView,
                                juce::Component& envelopeView);

/** Places the controls by the page's layout rules (page coordinates, the views fill the page). */
void layoutModulationGenerators (ModulationGeneratorControls& c);

/** Shows the controls of the LFO page (0 LFO 1 - 4, 1 LFO 5 - 8) and of the ENV
    page: on ENV page 1 the ENV view shows only the panel of ENV 5 to 8 (and any
    overlays), on page 0 everything else, the cycle gates as their triggers allow.
    The ENV switcher shows only in the ENV view. */
void showModulationGenerators (
    ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree, int view, int lfoPage, int envelopePage);

/** Writes the LFO controls that no attachment drives from the parameters: the
    WAVE and TRIGGER selections, the rate knobs' range, value and caption, and the
    SHAPE button's text; a rate knob being dragged is left alone. No notifications. */
void syncLfoControls (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree);

/** The envelope controls' state from the mode, loop and trigger parameters: AD
    mode disables SUSTAIN, RELEASE and R CURVE (never VEL AMOUNT), LOOP SPEED needs
    LOOP, the trigger menus show the stored trigger, the cycle gate shows only for
    a cycle trigger. An id the tree lacks reads as 0. */
void refreshEnvelopeControls (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree);

/** A WAVE pick of LFO n (0..7): Lorenz, Continuous Morph or a plain wave, each
    written with its own gesture; no selection does nothing. */
void applyLfoWaveChoice (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree, int lfo);
/** A TRIGGER pick of LFO n: Off, Note, Transport or First Note. */
void applyLfoTriggerChoice (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree, int lfo);
/** LFO n's rate knob moved: writes the rate (Hz) or, when a reference rate position
    is set, that position; outside a drag as one "Set LFO frequency" step. */
void applyLfoRateDial (ModulationGeneratorControls& c, VelmoraAudioProcessor& processor, int lfo);
/** An ENVELOPE TRIGGER pick of ENV 2 to 4 (t 0..2): one "Change envelope trigger"
    step that writes only the fields that change. */
void applyEnvelopeTriggerChoice (ModulationGeneratorControls& c, VelmoraAudioProcessor& processor, int envelope);
} // namespace velmor::ui
