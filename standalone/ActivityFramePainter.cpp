/*
 * Paints one frame of the start-up window from a time in seconds and the pictures the constructor
 * takes from the model. paint first brings the message picture to the target's pixel size, then
 * draws background, border, wordmark and waves in design units, the message in plain pixels, and
 * the progress bar in design units again. Wave and highlight positions depend on the time alone,
 * and the averaged message is the only state that changes between frames.
 */
#include "standalone/ActivityFramePainter.h"

#include <cmath>
#include <cstring>

namespace velmor::standalone
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pi = juce::MathConstants<double>::pi;

// The waves: a breathing height, a slow drift and three layers spread in phase.
constexpr double breathBase = 0.92, breathDepth = 0.08, breathRate = 0.31;
constexpr double driftRate = 0.66 * 0.52;
// Close to a third of a turn (2.094 radians), so the three layers are spread almost evenly.
constexpr double layerPhaseStep = 2.08;
constexpr float waveLeft = 32.0f, waveWidth = 376.0f, waveCentreY = 99.0f;
constexpr double waveHeight = 21.0, envelopePower = 0.77;
constexpr double mainCycles = 1.16, overtoneCycles = 2.15, overtoneShare = 0.25;
constexpr double overtoneDrift = 0.72, overtoneLayerOffset = 0.6;

/** Each wave is stroked four times, wide and faint to narrow and strong: a glow around a sharp line. */
struct WavePass
{
    float width;
    // On a scale of 0 to 255. The type matters: Colour::withAlpha takes a byte on this scale but a
    // float as 0 to 1.
    std::uint8_t alpha;
};
constexpr WavePass wavePasses[]{ { 8.0f, 7 }, { 4.0f, 14 }, { 2.0f, 34 }, { 1.0f, 172 } };

// The progress bar: a track and a highlight sliding along it.
constexpr float trackLeft = 145.0f, trackRight = 295.0f, trackY = 186.0f, trackWidth = 2.0f;
// The travel is tied to the track: twice 52 plus the length 46 is 150, the distance from trackLeft
// to trackRight. Change one alone and the highlight stops short of the end or runs past it.
constexpr float highlightWidth = 2.6f, highlightLength = 46.0f, highlightTravel = 52.0f;
constexpr double highlightRate = 1.65;

// Half the stored 424 x 56 pixels, so at 200 % the picture is drawn one to one.
const juce::Rectangle<float> wordmarkArea{ 114.0f, 24.0f, 212.0f, 28.0f };
const juce::Rectangle<float> borderArea{ 0.5f, 0.5f, 439.0f, 215.0f };
constexpr float borderWidth = 1.0f;

juce::AffineTransform designToPixels (const juce::Image& target)
{
    return juce::AffineTransform::scale ((float) target.getWidth() / (float) activity::designWidth,
                                         (float) target.getHeight() / (float) activity::designHeight);
}

// A wrong byte count gives a fully transparent picture: the frame then lacks its wordmark, and
// memcpy never reads past the vector.
juce::Image wordmarkImage (const std::vector<std::uint8_t>& pixels)
{
    juce::Image image (
        juce::Image::ARGB, activity::wordmarkWidth, activity::wordmarkHeight, true, juce::SoftwareImageType());
    if (pixels.size() != activity::wordmarkBytes)
        return image;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    // Copied row by row, because the image's lines may be padded while the model's are not.
    for (int y = 0; y < activity::wordmarkHeight; ++y)
        std::memcpy (data.getLinePointer (y),
                     pixels.data() + (size_t) y * activity::wordmarkStride,
                     (size_t) activity::wordmarkStride);
    return image;
}
} // namespace

std::array<juce::Point<float>, activityWavePoints> activityWave (int layer, double seconds)
{
    // Breath stays between 0.84 and 1, and the shape within 1.25, so a wave moves at most 21 x
    // 1.25 = 26.25 units from y 99. Its lowest point is 125.25, and even the 8-unit stroke ends
    // above the message at 131.
    const double breath = breathBase + breathDepth * std::sin (breathRate * seconds);
    const double h = driftRate * seconds + layerPhaseStep * layer;
    std::array<juce::Point<float>, activityWavePoints> points;
    constexpr int last = activityWavePoints - 1;
    for (int j = 0; j <= last; ++j)
    {
        const double u = twoPi * j / last;
        // Tapers every layer to y 99 at both ends. The max keeps a rounding error below zero away
        // from pow, which gives NaN for a negative base with a fractional exponent.
        const double envelope = std::pow (std::max (0.0, std::sin (pi * j / last)), envelopePower);
        // The main wave subtracts h and travels right, the overtone adds it and travels left, so
        // the outline changes shape instead of just sliding.
        const double shape =
            std::sin (mainCycles * u - h) +
            overtoneShare * std::sin (overtoneDrift * h + overtoneCycles * u + overtoneLayerOffset * layer);
        points[(size_t) j] = { waveLeft + waveWidth * (float) j / (float) last,
                               (float) (waveCentreY + breath * waveHeight * envelope * shape) };
    }
    return points;
}

// 1 - cos runs from 0 to 2, so the start glides from 145 to 249 and back in about 3.8 s, slowing
// at both ends. At 249 the highlight's right end is at 295, the end of the track.
float activityProgressStart (double seconds)
{
    return trackLeft + highlightTravel * (float) (1.0 - std::cos (highlightRate * seconds));
}

// Neighbouring target pixels share their range bounds, so when shrinking each source pixel is
// counted exactly once. The source needs at least one pixel for the clamps to work; prepareMessage
// checks that it is valid.
juce::Image averageDown (const juce::Image& source, int width, int height)
{
    juce::Image result (
        juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);
    const double sx = (double) source.getWidth() / result.getWidth();
    const double sy = (double) source.getHeight() / result.getHeight();
    for (int y = 0; y < result.getHeight(); ++y)
    {
        // Source pixels whose centres lie in [y, y + 1) of the target; at least one.
        const int y0 = juce::jlimit (0, source.getHeight() - 1, (int) std::ceil (y * sy - 0.5));
        const int y1 = juce::jlimit (y0 + 1, source.getHeight(), (int) std::ceil ((y + 1) * sy - 0.5));
        for (int x = 0; x < result.getWidth(); ++x)
        {
            // Three source pixels onto two give sx = 1.5 and the ranges 0 to 1 and 1 to 3. When
            // enlarging, a range can come out empty; the lower limit x0 + 1 then keeps one pixel,
            // so n is never 0.
            const int x0 = juce::jlimit (0, source.getWidth() - 1, (int) std::ceil (x * sx - 0.5));
            const int x1 = juce::jlimit (x0 + 1, source.getWidth(), (int) std::ceil ((x + 1) * sx - 0.5));
            std::uint32_t r = 0, g = 0, b = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                {
                    const auto c = from.getPixelColour (xx, yy);
                    r += c.getRed();
                    g += c.getGreen();
                    b += c.getBlue();
                }
            // Adding n / 2 rounds to the nearest value: a sum of 1000 over 16 pixels gives 63, not
            // 62.
            const auto n = (std::uint32_t) ((y1 - y0) * (x1 - x0));
            to.setPixelColour (x,
                               y,
                               juce::Colour ((std::uint8_t) ((r + n / 2) / n),
                                             (std::uint8_t) ((g + n / 2) / n),
                                             (std::uint8_t) ((b + n / 2) / n)));
        }
    }
    return result;
}

// Copying a juce::Image shares its pixels, so the large message is not duplicated; the wordmark
// bytes are copied into an image of their own.
ActivityFramePainter::ActivityFramePainter (const ActivityModel& model)
    : wordmark (wordmarkImage (model.wordmarkPixels))
    , largeMessage (model.messageImage)
{
}

// Rounds the edges and takes the size from them, so the size can differ from the scaled one: at a
// width of 550 the edges 18.75 and 531.25 become 19 and 531, 512 pixels wide.
juce::Rectangle<int> ActivityFramePainter::messagePixelArea (int width, int height)
{
    const auto area = activity::messageArea.toFloat().transformedBy (juce::AffineTransform::scale (
        (float) width / (float) activity::designWidth, (float) height / (float) activity::designHeight));
    const int left = juce::roundToInt (area.getX()), top = juce::roundToInt (area.getY());
    return { left, top, juce::roundToInt (area.getRight()) - left, juce::roundToInt (area.getBottom()) - top };
}

void ActivityFramePainter::prepareMessage (juce::Rectangle<int> pixels)
{
    if (!largeMessage.isValid() || pixels.isEmpty())
    {
        message = {};
        return;
    }
    // Only the size is compared, since the position does not affect the averaging. This holds as
    // long as largeMessage never changes after construction.
    if (message.isValid() && message.getBounds() == pixels.withZeroOrigin())
        return;
    message = averageDown (largeMessage, pixels.getWidth(), pixels.getHeight());
}

void ActivityFramePainter::paintDesign (juce::Graphics& g, double seconds) const
{
    g.fillAll (activity::background);
    // A pen of 1 centred on the outline at half a unit: exactly the outermost unit.
    juce::Path outline;
    outline.addRectangle (borderArea);
    g.setColour (activity::border);
    g.strokePath (outline, juce::PathStrokeType (borderWidth));

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (wordmark, wordmarkArea);

    // Back to front, so layer 0 ends up on top.
    for (int layer = 2; layer >= 0; --layer)
    {
        const auto points = activityWave (layer, seconds);
        juce::Path path;
        path.startNewSubPath (points[0]);
        for (size_t j = 1; j < points.size(); ++j)
            path.lineTo (points[j]);
        for (const auto& pass : wavePasses)
        {
            g.setColour (activity::waves[layer].withAlpha (pass.alpha));
            g.strokePath (path, juce::PathStrokeType (pass.width, juce::PathStrokeType::curved));
        }
    }
}

void ActivityFramePainter::paintProgress (juce::Graphics& g, double seconds) const
{
    const juce::PathStrokeType track (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType highlight (highlightWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path line;
    line.startNewSubPath (trackLeft, trackY);
    line.lineTo (trackRight, trackY);
    g.setColour (activity::border);
    g.strokePath (line, track);

    const float x0 = activityProgressStart (seconds);
    juce::Path moving;
    moving.startNewSubPath (x0, trackY);
    moving.lineTo (x0 + highlightLength, trackY);
    g.setColour (activity::waves[0]);
    g.strokePath (moving, highlight);
}

void ActivityFramePainter::paint (juce::Image& target, double seconds)
{
    if (!target.isValid())
        return;
    const auto toPixels = designToPixels (target);
    const auto messagePixels = messagePixelArea (target.getWidth(), target.getHeight());
    prepareMessage (messagePixels);

    juce::Graphics g (target);
    {
        // The saved state drops the scaling at the end of this block, so that the message is
        // placed in real pixels. The design has to come first, because its fillAll covers the
        // whole target.
        const juce::Graphics::ScopedSaveState scaled (g);
        g.addTransform (toPixels);
        paintDesign (g, seconds);
    }
    if (message.isValid())
    {
        // Drawn pixel for pixel: the averaging already made it the right size.
        g.drawImageAt (message, messagePixels.getX(), messagePixels.getY());
    }
    g.addTransform (toPixels);
    paintProgress (g, seconds);
}
} // namespace velmor::standalone
