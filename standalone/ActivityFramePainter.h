#pragma once

#include "standalone/ActivityModel.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor::standalone
{
/** The time every still frame is painted at, in seconds. */
constexpr double activityStillFrameSeconds = 5.2;

/** The number of points of one wave polyline. */
constexpr int activityWavePoints = 97;

/** The points of wave layer i (0..2) at time T, in design units. Pure. */
std::array<juce::Point<float>, activityWavePoints> activityWave (int layer, double seconds);

/** The left end of the progress highlight at time T, in design units. Pure. */
float activityProgressStart (double seconds);

/** Paints frames of the start-up window into software images of any pixel
    size. Holds the model's pictures as images, and the message averaged down to
    the last pixel size (rebuilt only when the size changes). Used by one thread
    at a time: the window thread, or a test. No allocation per frame once the
    message for the size is made. */
class ActivityFramePainter
{
public:
    explicit ActivityFramePainter (const ActivityModel& model);

    /** Paints the frame at time T (seconds) over the whole image, scaled from
        the 440 x 216 design to the image's size. */
    void paint (juce::Image& target, double seconds);

    /** The message area in pixels of a target size (corners rounded). */
    static juce::Rectangle<int> messagePixelArea (int width, int height);

private:
    void paintDesign (juce::Graphics& g, double seconds) const;
    void paintProgress (juce::Graphics& g, double seconds) const;
    void prepareMessage (juce::Rectangle<int> pixels);

    juce::Image wordmark;
    juce::Image largeMessage;
    juce::Image message;
};

/** The big message image averaged down to a size: each target pixel is the
    mean of the source pixels whose centres fall inside its footprint. Pure. */
juce::Image averageDown (const juce::Image& source, int width, int height);
} // namespace velmor::standalone
