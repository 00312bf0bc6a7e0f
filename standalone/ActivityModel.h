#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace velmor::standalone
{
/** The start-up window's design: every length below is in design units of a
    440 x 216 window, which the window scales by the display's DPI. */
namespace activity
{
constexpr int designWidth = 440, designHeight = 216;
constexpr int wordmarkWidth = 424, wordmarkHeight = 56;
constexpr int wordmarkStride = wordmarkWidth * 4; ///< 32-bit pixels, no row padding
constexpr size_t wordmarkBytes = (size_t) wordmarkStride * (size_t) wordmarkHeight;
/** Where the message sits in the window. */
const juce::Rectangle<int> messageArea{ 15, 131, 410, 47 };
/** The message is drawn this many times larger than its area and then averaged
    down to the window's pixels, which keeps small text smooth at any DPI. */
constexpr int messageOversampling = 4;
constexpr float messageFontHeight = 16.0f;

const juce::Colour background{ 0xff091119 };
const juce::Colour border{ 0xff344c63 }; ///< also the progress track
const juce::Colour text{ 0xffcde0ef };
const juce::Colour waves[3]{ juce::Colour (0xff46b3fb), juce::Colour (0xff3973c1), juce::Colour (0xff9d66cc) };
} // namespace activity

/** What the start-up window shows, built by the thread that starts the window
    and then handed to the window thread, which only reads it. Everything that
    needs fonts is done here, on the starting thread, so that the window thread
    touches no typeface the editor may be loading at the same time. */
struct ActivityModel
{
    juce::String message;
    juce::String languageCode;
    /** 424 x 56 premultiplied ARGB (0xAARRGGBB words in native order), top row first. */
    std::vector<std::uint8_t> wordmarkPixels;
    /** The message drawn over the background at messageOversampling times the
        size of its area (software image); invalid when it could not be drawn. */
    juce::Image messageImage;
};

/** The model for an interface language: its sentence (English for a code
    without one), the wordmark and the drawn message. Message thread. */
ActivityModel buildActivityModel (const juce::String& languageCode);

/** The wordmark pixels: drawProductWordmark at a scale of 2 into (3, 3, 210, 21). Message thread. */
std::vector<std::uint8_t> renderWordmarkPixels();

/** The message drawn centred in the oversampled message area with the editor's
    text drawing in the language's interface font, right to left for Arabic. Message thread. */
juce::Image renderMessageImage (const juce::String& message, const juce::String& languageCode);
} // namespace velmor::standalone
