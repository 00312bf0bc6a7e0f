// The MACROS / MIDI page's refresh entry points and the quick modulation
// assign mode. The page's own controls are not built yet; each refresh does
// nothing until they are.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

void VelmoraAudioProcessorEditor::setupPerformancePage() {}

void VelmoraAudioProcessorEditor::refreshMidiCcLearnControls() {}

void VelmoraAudioProcessorEditor::refreshMacroPanel (bool) {}

void VelmoraAudioProcessorEditor::selectMacroFromKnob (int macro)
{
    selectedMacro = juce::jlimit (0, 7, macro);
}

void VelmoraAudioProcessorEditor::setModulationAssignMode (bool shouldAssign)
{
    modulationAssignMode = shouldAssign;
    refreshMidiLearnOverlays();
    refreshModulationTargetHighlights();
}
