/*
 * Lays click targets over the editor's sliders while MIDI learn is on and turns a click into a
 * learn or clear request to the processor. A refresh drops overlays whose slider has been deleted,
 * makes the missing ones, then moves each onto its slider and updates its state. A click calls
 * back into the editor, which changes the processor's mapping or learn target and refreshes again.
 * The overlay list is the shared state: it outlives learn mode, and an overlay's target reads as
 * null once its slider is gone.
 */
#include "ui/modulation/MidiLearnOverlays.h"

#include "processor/MidiMappingState.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/PanelSupport.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
#include "ui/shell/text/Translation.h"

#include <algorithm>

namespace velmor::ui
{
namespace
{
constexpr int numControllers = 128;

// The stored property wins and the component name is the fallback, which suits page knobs named
// after their parameter id.
juce::String sliderParameterId (const juce::Slider& slider)
{
    const auto id = slider.getProperties()[property::parameterId].toString();
    return id.isNotEmpty() ? id : slider.getName();
}
} // namespace

int lowestMappedController (const VelmoraAudioProcessor& processor, int parameterIndex)
{
    // Keeps -1, the index of an unknown id, from being compared with whatever an unbound
    // controller word decodes to.
    if (parameterIndex < 0)
        return -1;
    // Counting upwards makes the first hit the lowest: with CC 7 and CC 74 both bound to the
    // parameter, 7 is returned.
    for (int c = 0; c < numControllers; ++c)
        if (midimapping::boundParameter (processor.getMidiMappingWord (c)) == parameterIndex)
            return c;
    return -1;
}

void updateMidiLearnOverlay (VelmoraMidiLearnOverlay& overlay,
                             const VelmoraAudioProcessor& processor,
                             bool learn,
                             bool clear,
                             const juce::String& parameterId)
{
    overlay.parameterId = parameterId;
    const int index = parameterId.isNotEmpty() ? processor.findParameterIndex (parameterId) : -1;
    const int controller = lowestMappedController (processor, index);
    // The index test matters because a click on an unknown id hands -1 to the processor as its
    // learn target, and that must not match here.
    const bool waiting = index >= 0 && processor.getParameterLearnTarget() == index;
    // Compared before the fields are overwritten below; afterwards the change could no longer be
    // seen.
    if (controller != overlay.assignedController || waiting != overlay.learning)
        overlay.repaint();
    overlay.assignedController = controller;
    overlay.learning = waiting;

    auto* slider = dynamic_cast<juce::Slider*> (overlay.target.getComponent());
    // isShowing looks at the whole parent chain, so a slider on a hidden page hides its overlay
    // too.
    overlay.setVisible (learn && slider != nullptr && slider->isShowing() && slider->isEnabled() &&
                        parameterId.isNotEmpty());
    // Clear mode outranks the waiting state, since a click then removes the mapping even on a
    // waiting parameter.
    if (clear)
        overlay.setTooltip (translateText ("Click to clear this control's MIDI CC mapping."));
    else if (waiting)
        overlay.setTooltip (translateText ("Move a MIDI controller to assign this knob."));
    else if (controller < 0)
        overlay.setTooltip (translateText ("Click, then move a MIDI controller."));
    else
        overlay.setTooltip (translateWithArgs ("MIDI CC %1 assigned. Click to learn a different controller.",
                                               { juce::String (controller) }));
    overlay.getProperties().set ("midiAssigned", controller >= 0);
    overlay.getProperties().set ("midiWaiting", waiting);
}

void createMidiLearnOverlays (VelmoraAudioProcessorEditor& editor,
                              juce::Component& tree,
                              std::vector<std::unique_ptr<VelmoraMidiLearnOverlay>>& overlays,
                              juce::int64& counter)
{
    auto& processor = editor.getProcessor();
    // A copy: overlays join the parents as they are made.
    const auto children = tree.getChildren();
    for (auto* child : children)
    {
        if (!child->isShowing() || dynamic_cast<VelmoraMidiLearnOverlay*> (child) != nullptr)
            continue;
        auto* slider = dynamic_cast<juce::Slider*> (child);
        if (slider == nullptr)
        {
            // Sliders are not searched further, so their internal child components are not
            // visited.
            createMidiLearnOverlays (editor, *child, overlays, counter);
            continue;
        }
        const auto id = sliderParameterId (*slider);
        if (id.isEmpty() || processor.getParameterTree().getParameter (id) == nullptr)
            continue;
        // Lets refreshes run repeatedly without stacking a second overlay on a slider.
        const bool covered = std::any_of (overlays.begin(),
                                          overlays.end(),
                                          [slider] (const auto& o) { return o->target.getComponent() == slider; });
        if (covered)
            continue;
        // The callback is stored in the overlay, so it must cope with an editor that no longer
        // exists.
        juce::Component::SafePointer<VelmoraAudioProcessorEditor> owner (&editor);
        auto overlay = makeMidiLearnOverlay (*slider,
                                             nullptr,
                                             [owner] (VelmoraMidiLearnOverlay& o)
                                             {
                                                 if (auto* e = owner.getComponent())
                                                     e->applyMidiLearnClick (o.parameterId);
                                             });
        // The counter grows and is not reset here, so a component id is not reused after its
        // overlay is erased.
        overlay->setComponentID ("midi.target." + juce::String (++counter));
        if (auto* parent = slider->getParentComponent())
            parent->addAndMakeVisible (*overlay);
        overlays.push_back (std::move (overlay));
    }
}
} // namespace velmor::ui

void VelmoraAudioProcessorEditor::refreshMidiLearnOverlays()
{
    auto& list = midiLearnOverlays;
    list.erase (std::remove_if (list.begin(),
                                list.end(),
                                [] (const auto& o) { return o->target.getComponent() == nullptr; }),
                list.end());
    if (!midiLearnActive)
    {
        // Leaving learn mode hides the overlays; they are kept for the next time.
        for (auto& overlay : list)
            overlay->setVisible (false);
        return;
    }
    velmor::ui::createMidiLearnOverlays (*this, contentHost, list, midiLearnOverlayCount);
    for (auto& overlay : list)
    {
        auto* slider = dynamic_cast<juce::Slider*> (overlay->target.getComponent());
        if (slider == nullptr)
        {
            overlay->setVisible (false);
            continue;
        }
        // Bounds are relative to the parent, so copying the slider's bounds is right only while
        // both share one; a slider that moved takes its overlay along.
        if (auto* parent = slider->getParentComponent(); parent != nullptr && overlay->getParentComponent() != parent)
            parent->addChildComponent (*overlay);
        const auto id = slider->getProperties()[velmor::ui::property::parameterId].toString();
        overlay->setBounds (slider->getBounds());
        velmor::ui::updateMidiLearnOverlay (
            *overlay, audioProcessor, midiLearnActive, midiClearMode, id.isNotEmpty() ? id : slider->getName());
        // Raised above siblings so that it gets the click; false leaves keyboard focus where it
        // is.
        if (overlay->isVisible())
            overlay->toFront (false);
    }
}

void VelmoraAudioProcessorEditor::applyMidiLearnClick (const juce::String& parameterId)
{
    const int index = audioProcessor.findParameterIndex (parameterId);
    if (midiClearMode)
    {
        if (index >= 0)
            audioProcessor.clearParameterMidiMappings (index);
    }
    else
        audioProcessor.setParameterLearnTarget (index);
    refreshMidiLearnOverlays();
}
