#pragma once

#include "ui/shell/visuals/ResolvedParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class VelmoraAudioProcessor;
class VelmoraEnvelopeEditor;
class VelmoraLfoCurveEditor;

namespace velmor::ui
{
struct ThemePalette;
struct ModuleVisualRefreshInputs;
} // namespace velmor::ui

/** A small read-only picture of one module of the sound, drawn afresh in every
    paint from the current parameter values (frame values first): the vector
    position and its motion, the voice signal flow, an oscillator's phase
    shape, the unison spread, the macros, an LFO wave, the step sequence, the
    FX chain, or (kind 9) a host for an envelope editor.

    The visual listens to nothing: the editor's refresh pass calls
    velmor::ui::refreshLfoPreview at the timer rate, which compares a
    fingerprint of what the visual shows and repaints it only on a change.
    Message thread only; the processor outlives it. */
class VelmoraModuleVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Kind
    {
        vectorPosition = 0,
        motionTrajectory = 1,
        signalFlow = 2,
        phaseShape = 3,
        unisonSpread = 4,
        macroCards = 5,
        macroLevels = 6,
        lfoWave = 7,
        stepSequence = 8,
        envelopeHost = 9,
        fxChain = 10,
    };

    /** Heights above this draw the full LFO picture; up to it the compact curve. */
    static constexpr int compactLfoMaximumHeight = 60;
    static constexpr int curveEditorWidth = 480, curveEditorHeight = 220;

    VelmoraModuleVisual (VelmoraAudioProcessor& processor, int kind, int index);
    ~VelmoraModuleVisual() override;

    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A parameter's raw value (0 when the state lacks it) with an effective or
        static frame published on this component or an ancestor taking its place. */
    float parameterValue (const juce::String& parameterId) const;
    /** Whether the processor's parameter state holds this id. */
    bool hasParameter (const juce::String& parameterId) const;

    /** The frame values of the watched ids, in their order, as parameterValue
        gives them (ids and value pointers resolved once, the frames gathered
        once per call). */
    void collectWatchedValues (std::vector<float>& values) const;

    /** The id looked up once in the processor's parameter state; the refresh
        pass reads it through velmor::ui::EffectiveFrames. */
    velmor::ui::ResolvedParameter resolveParameter (const juce::String& parameterId) const;
    const std::vector<velmor::ui::ResolvedParameter>& getWatchedParameters() const noexcept
    {
        return watchedParameters;
    }
    /** What the refresh pass reads beyond the watched ids (null for kinds that read nothing more). */
    const velmor::ui::ModuleVisualRefreshInputs* getRefreshInputs() const noexcept { return refreshInputs.get(); }

    /** Switches an envelope host to another envelope: its editor, watched ids and fingerprint. */
    void showEnvelope (int envelopeIndex);

    int getKind() const noexcept { return visualKind; }
    int getUnitIndex() const noexcept { return unitIndex; }
    const juce::StringArray& getWatchedParameterIds() const noexcept { return watchedParameterIds; }
    VelmoraEnvelopeEditor* getEnvelopeEditor() const noexcept { return envelopeEditor.get(); }
    VelmoraLfoCurveEditor* getCurveEditor() const noexcept { return curveEditor.get(); }
    VelmoraAudioProcessor& getProcessor() const noexcept { return audioProcessor; }

    // The refresh pass's state (velmor::ui::refreshLfoPreview).
    bool previewAnimated = false;
    float previewPhase = 0.0f;
    float previewRate = 1.0f;
    uint64_t stateFingerprint = 0;
    juce::Point<float> shownVectorPosition{ 0.5f, 0.5f };

    /** "lfo" + (index + 1), the parameter prefix of an LFO visual. */
    juce::String lfoPrefix() const;

private:
    void paintPicture (juce::Graphics& g, const velmor::ui::ThemePalette& palette, juce::Rectangle<float> inner);
    void setWatchedParameterIds (juce::StringArray ids);

    VelmoraAudioProcessor& audioProcessor;
    const int visualKind;
    int unitIndex;
    std::unique_ptr<VelmoraEnvelopeEditor> envelopeEditor;
    juce::StringArray watchedParameterIds;
    std::vector<velmor::ui::ResolvedParameter> watchedParameters;
    std::unique_ptr<velmor::ui::ModuleVisualRefreshInputs> refreshInputs;
    std::unique_ptr<VelmoraLfoCurveEditor> curveEditor;
    std::unique_ptr<juce::CallOutBox> curveCallOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraModuleVisual)
};
