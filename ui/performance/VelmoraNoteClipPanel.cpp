/*
 * Turns a stored clip tree into a small piano roll. readNoteClipView walks the notes once for
 * their count and pitch span, and the resulting view maps beats and pitches to pixels. The panel's
 * paint reads a fresh view from its private copy of the clip, then walks the notes again to draw
 * them. The two combo boxes do not touch that copy: their attachments bind them to the processor's
 * parameters.
 */
#include "ui/performance/VelmoraNoteClipPanel.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/performance/CalloutCard.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <algorithm>

namespace velmor::ui
{
namespace
{
constexpr double kDefaultLengthBeats = 4.0;
constexpr double kShortestLengthBeats = 1.0 / 64.0;
constexpr int kLowestShownPitch = 48, kHighestShownPitch = 72; ///< the roll always spans these two octaves
constexpr float kShortestNotePixels = 2.0f;

// A missing property reads as a void var, which would convert to 0, so the fallback keeps "not
// stored" apart from a stored zero.
double readNumber (const juce::var& value, double fallback)
{
    return value.isVoid() ? fallback : static_cast<double> (value);
}
} // namespace

// Scales beats across the roll's width and counts rows down from the top pitch. With 4 beats and
// the span 48..72 a row is 208 / 25 = 8.32 pixels, so pitch 60 at beat 1 with length 1 gives x =
// 40 + 680 / 4 = 210, y = 100 + 12 * 8.32 = 199.84, width 170 and height 7.32.
juce::Rectangle<float> NoteClipView::noteBounds (double beat, double length, int pitch) const noexcept
{
    const auto r = rowHeight();
    const auto area = roll();
    const auto x = area.getX() + (float) (area.getWidth() * beat / lengthBeats);
    const auto y = area.getY() + (float) (top - pitch) * r;
    // The pixel taken off the row height separates neighbouring pitches. With all 128 pitches
    // shown a row is 1.625 pixels, so the minimum takes over and the notes overlap slightly.
    return { x,
             y,
             std::max (kShortestNotePixels, (float) (area.getWidth() * length / lengthBeats)),
             std::max (kShortestNotePixels, r - 1.0f) };
}

// The length is rounded to two decimals, as in "3 NOTES  /  4.00 BEATS  /  LOOP"; the shortest
// length, 1/64, reads 0.02.
juce::String NoteClipView::summary() const
{
    return juce::String (count) + " NOTES  /  " + juce::String (lengthBeats, 2) + " BEATS  /  " +
           (loop ? "LOOP" : "ONE SHOT");
}

juce::String NoteClipView::footer() const
{
    return count > 0 ? "Starts with the host transport; follows tempo and song position. Stop or disable releases "
                       "all clip notes."
                     : "No note clip is stored in this patch.";
}

NoteClipView readNoteClipView (const juce::ValueTree& clip)
{
    NoteClipView view;
    auto length = readNumber (clip["length"], kDefaultLengthBeats);
    // The finite test has to come first, because std::max would pass a NaN through. Zero and
    // negative lengths rise to 1/64, so noteBounds never divides by zero.
    view.lengthBeats = std::isfinite (length) ? std::max (length, kShortestLengthBeats) : kDefaultLengthBeats;
    view.loop = clip["loop"].isVoid() || static_cast<bool> (clip["loop"]);

    // Starting from the default span means notes can only widen it: pitches 36 and 60 give 36..72,
    // which is 37 rows.
    int lowest = kLowestShownPitch, highest = kHighestShownPitch;
    for (const auto& note : clip)
    {
        if (!note.hasType ("Note"))
            continue;
        ++view.count;
        // The clamp keeps the roll between 25 and 128 rows whatever the tree holds.
        const int pitch = juce::jlimit (0, 127, (int) readNumber (note["pitch"], 60));
        lowest = std::min (lowest, pitch);
        highest = std::max (highest, pitch);
    }
    view.top = highest;
    view.bottom = lowest;
    return view;
}
} // namespace velmor::ui

namespace
{
constexpr auto kAccentColour = velmor::ui::ThemePalette::accent;
constexpr float kRollDarken = 0.4f;
constexpr float kGridAlpha = 0.12f;
constexpr int kGridDivisions = 16;
constexpr float kQuietestNoteAlpha = 0.3f, kNoteAlphaPerVelocity = 0.65f;
constexpr float kTextHeight = 11.0f;
} // namespace

VelmoraNoteClipPanel::VelmoraNoteClipPanel (VelmoraAudioProcessor& processor)
{
    setComponentID ("performance.noteClip");
    auto& tree = processor.getParameterTree();
    // Without a stored clip the member stays an invalid tree, which has no properties or children
    // and so reads as an empty clip.
    if (auto stored = tree.state.getChildWithName ("NoteClipV92"); stored.isValid())
        clip = stored.createCopy();

    // The items go in before the attachments are made, so that these are handed a filled list. Ids
    // start at 1 because a ComboBox uses 0 for "nothing selected".
    enableBox.addItem ("Off", 1);
    enableBox.addItem ("On", 2);
    inputBox.addItem ("Layer input", 1);
    inputBox.addItem ("Clip only", 2);
    addAndMakeVisible (enableBox);
    addAndMakeVisible (inputBox);
    enableAttachment =
        std::make_unique<velmor::ui::IdMappedComboAttachment> (tree, "noteClipEnabledV92", enableBox, "", "", "", "");
    inputAttachment =
        std::make_unique<velmor::ui::IdMappedComboAttachment> (tree, "noteClipInputV92", inputBox, "", "", "", "");

    velmor::ui::inspector::configureCloseButton (closeButton, *this);
    setSize (panelWidth, panelHeight);
}

VelmoraNoteClipPanel::~VelmoraNoteClipPanel()
{
    // The attachments go while the combo boxes they were given still exist, whatever order the
    // members are declared in.
    enableAttachment.reset();
    inputAttachment.reset();
}

void VelmoraNoteClipPanel::resized()
{
    enableBox.setBounds (300, 24, 145, 28);
    inputBox.setBounds (455, 24, 235, 28);
    closeButton.setBounds (710, 24, 28, 28);
}

void VelmoraNoteClipPanel::paint (juce::Graphics& g)
{
    using Palette = velmor::ui::ThemePalette;
    const auto palette = velmor::ui::drawCalloutCard (
        g, *this, kAccentColour, { 18, 10, 275, 49 }, "NOTE CLIP", "Polyphonic score / host transport");
    const auto accent = palette.colour (kAccentColour);

    const auto view = velmor::ui::readNoteClipView (clip);
    const auto roll = velmor::ui::NoteClipView::roll();
    g.setColour (palette.colour (Palette::well).darker (kRollDarken));
    g.fillRoundedRectangle (roll, 5.0f);

    g.setColour (palette.colour (Palette::text).withAlpha (kGridAlpha));
    // The inclusive end draws 17 lines, both edges among them. The spacing follows the clip
    // length, not a fixed beat: a quarter beat in a 4-beat clip, half a beat in an 8-beat one.
    for (int j = 0; j <= kGridDivisions; ++j)
    {
        const auto x = roll.getX() + roll.getWidth() * (float) j / (float) kGridDivisions;
        g.drawLine (x, roll.getY(), x, roll.getBottom());
    }

    for (const auto& note : clip)
    {
        if (!note.hasType ("Note"))
            continue;
        // The pitch fallback and clamp must match those in readNoteClipView, or a note could fall
        // outside the span measured there.
        const auto beat = note["beat"].isVoid() ? 0.0 : (double) note["beat"];
        const auto length = note["length"].isVoid() ? 0.25 : (double) note["length"];
        const auto pitch = juce::jlimit (0, 127, note["pitch"].isVoid() ? 60 : (int) note["pitch"]);
        const auto velocity = juce::jlimit (0.0f, 1.0f, note["velocity"].isVoid() ? 1.0f : (float) note["velocity"]);
        // Even a silent note stays visible: velocity 0 gives alpha 0.3, 0.5 gives 0.625 and 1
        // gives 0.95.
        g.setColour (accent.withAlpha (kQuietestNoteAlpha + kNoteAlphaPerVelocity * velocity));
        g.fillRoundedRectangle (view.noteBounds (beat, length, pitch), 1.0f);
    }

    g.setColour (palette.colour (Palette::textSecondary));
    g.setFont (velmor::ui::localisedFont (kTextHeight, juce::Font::bold));
    velmor::ui::drawTranslatedLabel (g, view.summary(), { 40, 70, 680, 24 }, juce::Justification::centredLeft);
    velmor::ui::drawTranslatedLabel (g, view.footer(), { 40, 320, 680, 34 }, juce::Justification::centredLeft);
}
