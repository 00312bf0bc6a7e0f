#pragma once

#include "ui/shell/visuals/ParameterReader.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** What the vector pictures show, as pure rules: the motion path around the
    base position (or the rectangle the depth can reach), the anchor bank and
    its anchors, the titles. Positions are in the pad's 0..1 units, y upwards. */
namespace velmor::ui::vectorpicture
{
static constexpr int randomSmoothShape = 3;
static constexpr int recordedShape = 4;
static constexpr int atomShape = 13;
/** Segments of a generated path: the Atom figure needs more to keep its loops round. */
static constexpr int pathSegments = 128;
static constexpr int atomPathSegments = 512;

struct MotionSettings
{
    int shape = 0;
    bool stepped = false;
    int steps = 4;
    juce::Point<float> base{ 0.5f, 0.5f };
    juce::Point<float> depth{ 0.0f, 0.0f }; ///< half the reach on each axis (depth % x 0.005)
};

struct MotionOutline
{
    /** A rectangle of reachable positions (random and recorded shapes) instead of a path. */
    bool isRectangle = false;
    /** The path's points, or the rectangle's two corners (clamped to 0..1). */
    std::vector<juce::Point<float>> points;
};

MotionOutline motionOutline (const MotionSettings& settings);

/** 3 when custom scenes are on, else "homeSceneBank" clamped to 0..2. */
int anchorBank (const ParameterReader& value);
/** The four anchors of a bank in 0..1 units, not clamped. */
std::array<juce::Point<float>, 4> anchors (const ParameterReader& value, int bank);

/** "VECTOR POSITION" for kind 0; kind 1 "RANDOM / REACHABLE DEPTH" for Random Smooth, else "MOTION TRAJECTORY". */
juce::String title (int kind, int shape);

/** A pad position mapped into a plot, clamped to the plot. */
juce::Point<float> mapClamped (juce::Rectangle<float> plot, juce::Point<float> position);
/** A pad position mapped into a plot without clamping. */
juce::Point<float> mapUnclamped (juce::Rectangle<float> plot, juce::Point<float> position);
} // namespace velmor::ui::vectorpicture
