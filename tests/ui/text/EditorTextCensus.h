#pragma once

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include <set>

namespace velmor::test
{
/** Every English text an open editor shows: what its paint code passes to the
    translation while each page, drawer and hidden panel is drawn, the captions,
    items, placeholders and tooltips of its controls (literal texts and the value
    boxes of sliders left out), and the texts of the tools menu. */
std::set<juce::String> collectEditorTexts (VelmoraAudioProcessorEditor& editor);

/** The texts of a popup menu and its submenus, recursively. */
void collectMenuTexts (const juce::PopupMenu& menu, std::set<juce::String>& texts);
} // namespace velmor::test
