#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A one-row strip of the six envelope stages (DELAY .. RELEASE) that lights the
    stage an envelope is in and fills it with the stage's progress. The editor's
    status refresh writes the four members and repaints; the strip lets clicks
    through. Message thread only. */
class VelmoraEnvelopeActivity : public juce::Component
{
public:
    /** 0..1. */
    float level = 0.0f;
    /** 0..1 through the lit stage. */
    float progress = 0.0f;
    /** The engine's stage number: 1 attack, 2 hold, 3 decay, 4 sustain, 5 release, 6 delay. */
    int stage = 0;
    bool active = false;

    static constexpr int numCells = 6;
    /** The engine stage number that cell i (0..5) stands for, or 0. Pure. */
    static int stageOfCell (int cell) noexcept;
    /** Cell i's rectangle and the width its progress fills, within the given bounds. Pure. */
    static juce::Rectangle<float> cellArea (juce::Rectangle<float> bounds, int cell) noexcept;
    /** The lit cell (-1 for none) of an activity state. Pure. */
    static int litCell (bool active, int stage) noexcept;

    void paint (juce::Graphics& g) override;
};

namespace velmor::ui
{
/** A fresh strip with every member zero. */
std::unique_ptr<VelmoraEnvelopeActivity> makeEnvelopeActivity();
} // namespace velmor::ui
