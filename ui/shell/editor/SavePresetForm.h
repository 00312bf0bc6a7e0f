#pragma once

#include "presets/VelmoraPresetManager.h"
#include "ui/shell/editor/PlacementCells.h"

#include <array>
#include <vector>

/** The save-user-preset form as data: its fields (caption, kind, character
    limit), the drawer's placement table and the pure reader that turns what
    the fields hold into a preset catalogue record. */
namespace velmor::ui::savepresetform
{
/** The text fields in reading order after NAME: AUTHOR, BANK, CHARACTER, GENRE, TAGS, DESCRIPTION. */
static constexpr int numTextFields = 6;
static constexpr int numSliders = 3; // BRIGHTNESS, MOTION, CPU
static constexpr int numLabels = 13;

static constexpr int nameLimit = 64;
static constexpr std::array<int, numTextFields> textFieldLimits{ 64, 48, 48, 48, 192, 768 };
static constexpr std::array<const char*, numLabels> labelTexts{
    "NAME", "TYPE",       "AUTHOR", "BANK", "CHARACTER", "GENRE", "TAGS", "DESCRIPTION",
    "BRIGHTNESS", "MOTION", "CPU", "MPE", "WAVETABLE DEPENDENCIES"
};

/** What the form's controls hold at the moment of reading. */
struct FormValues
{
    juce::String name, typeText;
    std::array<juce::String, numTextFields> texts; ///< AUTHOR .. DESCRIPTION
    std::array<double, numSliders> sliders{ 50.0, 50.0, 50.0 };
    bool mpe = false;
    std::array<juce::String, 4> bankIds; ///< the sources' current bank ids
};

/** A fresh record filled from the form: texts without leading and trailing
    white space and cut to their field's limit, slider values rounded to the
    nearest integer (halves to the even neighbour) within 0..100, the MPE flag
    and the four bank ids. Every other field keeps a fresh record's default.
    Only reads; a name is never turned into a path here. */
VelmoraPresetManager::PresetEntry readForm (const FormValues& values);
/** A slider value as the record stores it: nearest integer, halves to even, within 0..100 (50 when not finite). */
int roundedSliderValue (double value) noexcept;

/** The drawer's rectangle in the content host and its children in drawer coordinates. */
juce::Rectangle<int> drawerBounds() noexcept;
/** Keys: the label texts, "name", "type", "author" .. "description", "brightness",
    "motion", "cpu", "mpeToggle", "dependencies", "title", "delete", "commit", "close". */
const std::vector<PagePlacement>& placements();
} // namespace velmor::ui::savepresetform
