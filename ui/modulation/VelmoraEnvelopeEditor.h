#pragma once

#include "ui/shell/controls/PanelSupport.h"
#include "ui/shell/editor/DisplaySnapshotReadings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The graphical editor of one envelope (0 the amplifier envelope, 1..7
    envelopes 2 to 8; selectEnvelope switches among the first four): draws
    attack, hold, decay, sustain and release from the parameters and edits them
    by dragging the three stage handles (attack peak, decay end and sustain
    level, release end), each drag one change gesture. Fills whatever bounds it
    is given. While the engine runs, shows where the envelope is. Reads the
    parameters at paint time; message thread. */
class VelmoraEnvelopeEditor : public juce::Component
{
public:
    VelmoraEnvelopeEditor (juce::AudioProcessorValueTreeState& parameters, juce::UndoManager* undoManager, int envelopeIndex);
    ~VelmoraEnvelopeEditor() override;

    static constexpr int maximumEnvelopeIndex = 7;

    /** Ends a drag in progress and shows another envelope (index clamped to 0..3). */
    void selectEnvelope (int envelopeIndex);
    int getEnvelopeIndex() const noexcept { return envelope; }

    /** The engine's stage display of this envelope; shown only when `shown`. */
    void setLiveDisplay (const velmor::ui::ModulatorPosition& position, bool shown);
    const velmor::ui::ModulatorPosition& getLiveDisplay() const noexcept { return livePosition; }
    bool isLiveDisplayShown() const noexcept { return liveShown; }

    enum Field
    {
        attack,
        hold,
        decay,
        sustain,
        release,
        numFields,
    };
    /** The parameter id of a field for an envelope index. Pure. */
    static juce::String parameterIdFor (int envelopeIndex, Field field);

    /** The handle points (attack peak, decay end, release end) inside an area. Pure. */
    static std::array<juce::Point<float>, 3>
    handlePoints (juce::Rectangle<float> area, float attackMs, float holdMs, float decayMs, float sustainPercent, float releaseMs);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    float value (Field field) const;
    void setField (Field field, float plainValue);
    void endDrag();
    juce::Rectangle<float> plotArea() const;
    void watchEnvelope();

    juce::AudioProcessorValueTreeState& state;
    juce::UndoManager* undo;
    int envelope = 0;
    int draggedHandle = -1;
    velmor::ui::ModulatorPosition livePosition;
    bool liveShown = false;
    /** Host automation and other editors move the stages: one repaint per burst. */
    velmor::ui::CoalescedParameterRefresh parameterRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraEnvelopeEditor)
};
