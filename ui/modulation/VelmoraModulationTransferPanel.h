#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VelmoraLfoCurveEditor;

/** Chooses the transfer curve of one matrix route's source (or via) input: the
    route's standard curve or one of the 16 shapes all routes share. It creates a
    fresh shape, resets a shape to a straight line and embeds the curve editor for
    the chosen shape; an edit of a shared shape changes every route using it.
    The choice is bound to the route's transfer parameter both ways. The matrix's
    route menu opens it in a call-out, which owns it. Message thread only. */
class VelmoraModulationTransferPanel : public juce::Component
{
public:
    static constexpr int numShapes = 16;

    VelmoraModulationTransferPanel (juce::AudioProcessorValueTreeState& parameters, int routeIndex, bool via);
    ~VelmoraModulationTransferPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the curve editor for the chosen item (none for the standard curve). */
    void showSelectedShape();
    /** Gives this input the lowest shape no route uses, reset to a straight line;
        with every shape in use only the button's tooltip changes. */
    void createNewShape();
    /** Shape 1..16 back to the straight line (0, 0) to (100, 100), as one undo step. */
    void resetShapeToStraight (int shape);

    int getSelectedShape() const noexcept { return selectedShape; }
    juce::ComboBox& getShapeChoice() noexcept { return shapeChoice; }
    juce::TextButton& getNewShapeButton() noexcept { return newShapeButton; }
    juce::TextButton& getStraightButton() noexcept { return straightButton; }
    VelmoraLfoCurveEditor* getCurveEditor() const noexcept { return curveEditor.get(); }

private:
    juce::String transferParameterId (int route, bool viaInput) const;

    juce::AudioProcessorValueTreeState& state;
    const int routeIndex;
    const bool via;
    int selectedShape = 0;
    juce::ComboBox shapeChoice;
    juce::TextButton newShapeButton{ "NEW SHAPE" }, straightButton{ "STRAIGHT" };
    std::unique_ptr<juce::ComboBoxParameterAttachment> choiceAttachment;
    std::unique_ptr<VelmoraLfoCurveEditor> curveEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraModulationTransferPanel)
};
