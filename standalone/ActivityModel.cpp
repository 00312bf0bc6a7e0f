/*
 * Prepares everything the start-up window shows, before the window paints. buildActivityModel
 * looks up the sentence, then draws the wordmark and the message into software images; the
 * wordmark leaves as raw bytes, the message as an oversampled image that is averaged down later.
 */
#include "standalone/ActivityModel.h"

#include "standalone/ActivityMessages.h"
#include "ui/shell/drawing/ProductWordmark.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <cstring>

namespace velmor::standalone
{
namespace
{
/** The wordmark is drawn at twice its design size, so that the window's
    DPI-scaled copy keeps sharp strokes up to 200 %. */
constexpr float wordmarkScale = 2.0f;
const juce::Rectangle<float> wordmarkArea{ 3.0f, 3.0f, 210.0f, 21.0f };
const juce::Colour wordmarkGlyphColour{ 0xffe0ebf4 };
const juce::Colour wordmarkLastGlyphColour{ 0xff58b7fc };
/** A sentence too wide for the area wraps once; two lines of 16 fit its 47 units. */
constexpr int maximumMessageLines = 2;

juce::Font messageFont (const juce::String& languageCode, float height)
{
    // An empty face name means the language has no face of its own here, and JUCE's default font
    // is used.
    const auto face = ui::typefaceNameForLanguage (languageCode);
    return face.isEmpty() ? juce::Font (height) : juce::Font (face, height, juce::Font::plain);
}
} // namespace

std::vector<std::uint8_t> renderWordmarkPixels()
{
    juce::Image image (
        juce::Image::ARGB, activity::wordmarkWidth, activity::wordmarkHeight, true, juce::SoftwareImageType());
    {
        // The inner scope ends the drawing before the pixels are read below.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (wordmarkScale));
        drawProductWordmark (g, wordmarkArea, wordmarkGlyphColour, wordmarkLastGlyphColour);
    }
    std::vector<std::uint8_t> pixels (activity::wordmarkBytes);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Drops any line padding of the image, so the result has exactly wordmarkBytes bytes, the only
    // size the painter accepts.
    for (int y = 0; y < activity::wordmarkHeight; ++y)
        std::memcpy (pixels.data() + (size_t) y * activity::wordmarkStride,
                     data.getLinePointer (y),
                     (size_t) activity::wordmarkStride);
    return pixels;
}

juce::Image renderMessageImage (const juce::String& message, const juce::String& languageCode)
{
    constexpr int k = activity::messageOversampling;
    const auto area = activity::messageArea;
    // 1640 x 188 pixels, created uncleared, so the fill below is required. It uses the window's
    // own background colour, which keeps the opaque picture's edges from showing when it is laid
    // over the frame.
    juce::Image image (juce::Image::RGB, area.getWidth() * k, area.getHeight() * k, false, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (activity::background);
    g.setColour (activity::text);
    g.setFont (messageFont (languageCode, activity::messageFontHeight * (float) k));
    // Centred both ways; the shaping puts Arabic in visual order, right to left.
    ui::drawDisplayText (g, message, image.getBounds(), juce::Justification::centred, maximumMessageLines, 1.0f);
    return image;
}

ActivityModel buildActivityModel (const juce::String& languageCode)
{
    ActivityModel model;
    model.languageCode = languageCode;
    model.message = activityMessageFor (languageCode);
    model.wordmarkPixels = renderWordmarkPixels();
    ui::installTypefaceResolution();
    // The font follows the requested code even when the sentence fell back to English. The
    // typeface resolution is installed just before, ahead of the step that picks a face by name.
    model.messageImage = renderMessageImage (model.message, languageCode);
    return model;
}
} // namespace velmor::standalone
