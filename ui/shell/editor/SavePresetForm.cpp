/*
 * Turns the values held by the save form into a preset record and supplies the geometry of the
 * drawer that shows it. The functions work on plain values and touch no control, so the caller
 * gathers the form's contents first and places the children afterwards.
 */
#include "ui/shell/editor/SavePresetForm.h"

#include <cmath>

namespace velmor::ui::savepresetform
{
namespace
{
constexpr double sliderMinimum = 0.0, sliderMaximum = 100.0, freshSliderValue = 50.0;

// Trims before cutting so that leading blanks do not use up the limit, and again afterwards
// because the cut can fall just behind a space: "Deep Pad" cut to 5 is "Deep ", stored as "Deep".
juce::String formText (const juce::String& text, int limit)
{
    return text.trim().substring (0, limit).trimEnd();
}
} // namespace

int roundedSliderValue (double value) noexcept
{
    // Must precede the clamp: a NaN would pass through it and has no defined conversion to int.
    // Infinity also gives 50, not 100.
    if (!std::isfinite (value))
        return (int) freshSliderValue;
    // nearbyint rounds in the default mode: to nearest, halves to even.
    return (int) std::nearbyint (juce::jlimit (sliderMinimum, sliderMaximum, value));
}

VelmoraPresetManager::PresetEntry readForm (const FormValues& values)
{
    VelmoraPresetManager::PresetEntry entry;
    entry.name = formText (values.name, nameLimit);
    // The type is trimmed but, unlike the other texts, not cut to a limit.
    entry.category = values.typeText.trim();
    // The order has to match FormValues::texts and textFieldLimits, since one index serves all
    // three: index 4 is the tags with their limit of 192.
    std::array<juce::String*, numTextFields> fields{ &entry.author, &entry.bank, &entry.character,
                                                     &entry.genre,  &entry.tags, &entry.description };
    for (size_t i = 0; i < fields.size(); ++i)
        *fields[i] = formText (values.texts[i], textFieldLimits[i]);
    entry.brightness = roundedSliderValue (values.sliders[0]);
    entry.motion = roundedSliderValue (values.sliders[1]);
    entry.cpu = roundedSliderValue (values.sliders[2]);
    entry.mpe = values.mpe;
    // An empty bank id leaves the fresh record's own value in that slot.
    for (size_t i = 0; i < entry.wavetableIds.size(); ++i)
        if (values.bankIds[i].isNotEmpty())
            entry.wavetableIds[i] = values.bankIds[i];
    return entry;
}

juce::Rectangle<int> drawerBounds() noexcept { return { 820, 78, 760, 720 }; }

// Built once, on the first call. Keys are case-sensitive: "NAME" is the caption and "name" its
// field. The columns start at 20 and 390 and are 350 wide, which leaves a margin of 20 on the
// right of the 760 wide drawer.
const std::vector<PagePlacement>& placements()
{
    static const std::vector<PagePlacement> table{
        { "title", { 20, 12, 520, 25 } },
        { "NAME", { 20, 47, 330, 17 } },
        { "TYPE", { 390, 47, 330, 17 } },
        { "name", { 20, 66, 350, 32 } },
        { "type", { 390, 66, 350, 32 } },
        { "AUTHOR", { 20, 111, 330, 17 } },
        { "BANK", { 390, 111, 330, 17 } },
        { "author", { 20, 130, 350, 32 } },
        { "bank", { 390, 130, 350, 32 } },
        { "CHARACTER", { 20, 175, 330, 17 } },
        { "GENRE", { 390, 175, 330, 17 } },
        { "character", { 20, 194, 350, 32 } },
        { "genre", { 390, 194, 350, 32 } },
        { "TAGS", { 20, 239, 700, 17 } },
        { "tags", { 20, 258, 720, 32 } },
        { "DESCRIPTION", { 20, 303, 700, 17 } },
        { "description", { 20, 322, 720, 82 } },
        { "BRIGHTNESS", { 20, 417, 205, 17 } },
        { "MOTION", { 260, 417, 205, 17 } },
        { "CPU", { 500, 417, 150, 17 } },
        { "MPE", { 665, 417, 75, 17 } },
        { "brightness", { 20, 438, 205, 34 } },
        { "motion", { 260, 438, 205, 34 } },
        { "cpu", { 500, 438, 150, 34 } },
        { "mpeToggle", { 665, 438, 75, 34 } },
        { "WAVETABLE DEPENDENCIES", { 20, 486, 700, 17 } },
        { "dependencies", { 20, 507, 720, 65 } },
        { "locate", { 20, 582, 170, 30 } },
        { "relink", { 202, 582, 170, 30 } },
        { "delete", { 20, 660, 170, 34 } },
        { "duplicate", { 202, 660, 135, 34 } },
        { "commit", { 423, 660, 145, 34 } },
        { "close", { 580, 660, 160, 34 } },
    };
    return table;
}
} // namespace velmor::ui::savepresetform
