#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmoraAudioProcessor;
class VelmoraAudioProcessorEditor;

namespace velmor::ui
{
class VelmoraMidiLearnOverlay;

/** The lowest controller 0..127 the processor's mapping table binds to
    parameter index i; -1 for none and for i below 0. */
int lowestMappedController (const VelmoraAudioProcessor& processor, int parameterIndex);

/** Brings a learn overlay up to the modes and its parameter: the controller it
    shows, whether it is the parameter waiting for a controller, its tooltip,
    its "midiAssigned" / "midiWaiting" properties and whether it shows. */
void updateMidiLearnOverlay (VelmoraMidiLearnOverlay& overlay,
                             const VelmoraAudioProcessor& processor,
                             bool learn,
                             bool clear,
                             const juce::String& parameterId);

/** Lays a learn overlay over every showing slider below `tree` whose parameter
    id (its "velmorParameterId", else its name) is a parameter and that has none
    yet. Hidden subtrees are skipped. */
void createMidiLearnOverlays (VelmoraAudioProcessorEditor& editor,
                              juce::Component& tree,
                              std::vector<std::unique_ptr<VelmoraMidiLearnOverlay>>& overlays,
                              juce::int64& counter);
} // namespace velmor::ui
