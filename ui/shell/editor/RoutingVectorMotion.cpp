/*
 * Brings the motion controls of the ROUTING page into line with the current parameters and the
 * recorded path. One refresh reads the raw parameter values and the path's point count, then
 * derives from them which controls are enabled, which texts the direction menu shows and which
 * tool buttons are lit. Button states are set without notification, so the refresh does not run
 * the buttons' own handlers. Its last part moves the X, Y and morph knobs to other parameters, but
 * only when the set of target ids has changed.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/VectorPadGeometry.h"
#include "ui/modulation/VelmoraVectorPad.h"
#include "ui/shell/controls/BindingRegistry.h"

#include <cmath>

namespace
{
namespace rp = velmor::ui::routingpage;

// ROUTING knobs and rows the motion refresh steers.
constexpr int vectorXKnob = 6, vectorYKnob = 7, vectorMorphKnob = 8, motionRateKnob = 9, returnKnob = 18;
constexpr int rateModeRow = 10, syncRateRow = 11, directionRow = 13;
constexpr int stepsVectorRow = 2;
// The three playback tools must stay adjacent and in the order of the parameter's values, because
// they are addressed as firstPlaybackTool + mode.
constexpr int flipXTool = 0, flipYTool = 1, firstPlaybackTool = 2, copyTool = 5, pasteTool = 6, saveTool = 7,
              loadTool = 8;
// An item id, which counts from 1, not an index.
constexpr int recordedShapeItem = 5;
constexpr float switchOn = 0.5f;

// Gives 0 for an id the tree does not hold, so a missing switch reads as off and a missing choice
// as its first value.
float rawValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

void enableWithCaption (juce::Component& control, juce::Component& caption, bool enabled)
{
    control.setEnabled (enabled);
    caption.setEnabled (enabled);
}
} // namespace

void VelmoraAudioProcessorEditor::refreshVectorMotionControls()
{
    // The pad's path is dereferenced further down, so without a pad none of the controls are
    // updated.
    if (vectorPad == nullptr)
        return;
    auto& tree = audioProcessor.getParameterTree();
    const auto pathPoints = audioProcessor.getVectorMotionPathState().readPath().count;

    auto& shapeBox = routingChoiceRows[(size_t) rp::shapeRow];
    shapeBox.setItemEnabled (recordedShapeItem, pathPoints > 1);
    velmor::ui::showObservedChoice (shapeBox, audioProcessor.effectiveVectorMotionShape() + 1, {});

    const bool sync = rawValue (tree, "vectorMotionRateMode") >= switchOn;
    const bool recordedOn = rawValue (tree, "vectorMotionRecorded") >= switchOn;
    // A single point is not a path: with the switch on and one point stored, this is false and the
    // controls behave as for a generated shape.
    const bool recorded = recordedOn && pathPoints > 1;
    const bool step = rawValue (tree, "vectorMotionInterpolationV84") >= switchOn;

    // A timed step edit keeps its own timing, so the step count does not apply to it.
    const auto& padPath = vectorPad->getDisplayedPath();
    const bool timedSteps = recorded && padPath.isUsable() && padPath.hasTimes;
    enableWithCaption (
        vectorMotionRows[(size_t) stepsVectorRow], vectorMotionRowLabels[(size_t) stepsVectorRow], step && !timedSteps);
    enableWithCaption (routingKnobs[(size_t) returnKnob], routingKnobLabels[(size_t) returnKnob], !step);

    auto& direction = routingChoiceRows[(size_t) directionRow];
    const juce::String first = recorded ? "Forward" : "Clockwise";
    // getItemText takes an index and changeItemText an id, so index 0 and id 1 are the same item.
    // Only the first text is compared, so both texts must change together; when it already
    // matches, the menu is left alone.
    if (direction.getNumItems() >= 2 && direction.getItemText (0) != first)
    {
        direction.changeItemText (1, first);
        direction.changeItemText (2, recorded ? "Reverse" : "Counter-clockwise");
    }

    // Smoothing needs a recorded path that is not stepped, while rotation needs only the recorded
    // path.
    enableWithCaption (
        routingKnobs[(size_t) rp::smoothKnob], routingKnobLabels[(size_t) rp::smoothKnob], recorded && !step);
    enableWithCaption (routingKnobs[(size_t) rp::rotateKnob], routingKnobLabels[(size_t) rp::rotateKnob], recorded);

    for (const auto tool : { flipXTool, flipYTool })
    {
        auto& button = pathToolButtons[(size_t) tool];
        button.setEnabled (recorded);
        button.setToggleState (rawValue (tree, tool == flipXTool ? "vectorMotionFlipX" : "vectorMotionFlipY") >=
                                   switchOn,
                               juce::dontSendNotification);
    }
    // Value 1 lights tool 3, PING PONG; a value outside 0..2 lights none of the three.
    const auto playback = (int) std::trunc (rawValue (tree, "vectorMotionPlayback"));
    for (int mode = 0; mode < 3; ++mode)
    {
        auto& button = pathToolButtons[(size_t) (firstPlaybackTool + mode)];
        button.setEnabled (recorded);
        button.setToggleState (mode == playback, juce::dontSendNotification);
    }
    // Tests the switch itself, not recorded: with the switch off, copy and save stay available
    // even with no points stored, and only a recording of fewer than two points blocks them.
    const bool emptyRecording = recordedOn && pathPoints <= 1;
    pathToolButtons[(size_t) copyTool].setEnabled (!emptyRecording);
    pathToolButtons[(size_t) saveTool].setEnabled (!emptyRecording);
    pathToolButtons[(size_t) pasteTool].setEnabled (true);
    pathToolButtons[(size_t) loadTool].setEnabled (true);

    enableWithCaption (routingChoiceRows[(size_t) syncRateRow], routingChoiceLabels[(size_t) syncRateRow], sync);
    enableWithCaption (routingKnobs[(size_t) motionRateKnob], routingKnobLabels[(size_t) motionRateKnob], !sync);

    // The pad and the position knobs follow the parameters the scene setup places the position in.
    const auto position = velmor::ui::vectorPositionParameterIds (tree);
    const auto factoryMap = (int) std::trunc (rawValue (tree, "sceneFactoryMap"));
    // Map 0 uses the plain amount; map 2, for example, gives sceneFactory2Depth.
    const auto morphId =
        factoryMap != 0 ? "sceneFactory" + juce::String (factoryMap) + "Depth" : juce::String ("vectorAmount");
    const auto signature = position.first + "/" + position.second + "/" + morphId;
    // Without this comparison each refresh would replace the three attachments, even in the middle
    // of a drag.
    if (signature != vectorBindingSignature)
    {
        vectorBindingSignature = signature;
        const std::array<std::pair<int, juce::String>, 3> bindings{
            { { vectorXKnob, position.first }, { vectorYKnob, position.second }, { vectorMorphKnob, morphId } }
        };
        for (const auto& [k, id] : bindings)
        {
            auto& knob = routingKnobs[(size_t) k];
            velmor::ui::resetTrackedSliderAttachment (routingKnobAttachments[(size_t) k], tree, id, knob);
            // The name and the property repeat the bound id, so they have to change together with
            // the attachment.
            knob.setName (id);
            knob.getProperties().set ("parameterId", id);
        }
    }
    if (vectorPad->isShowing())
        vectorPad->refreshFromProcessor();
}
