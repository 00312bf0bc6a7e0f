#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor::ui::characterpage
{
static constexpr int numChoiceRows = 16;
static constexpr int numKnobs = 11;
static constexpr int numModelItems = 12;
/** The model rows of filter 1 and filter 2. */
static constexpr std::array<int, 2> modelRows{ 0, 6 };
/** The first warp mode row and warp amount knob (OSC A; B to D follow). */
static constexpr int firstWarpRow = 12;
static constexpr int firstWarpKnob = 4;
static constexpr int firstUnisonKnob = 8;
/** Rows of a filter counted from its model row. */
static constexpr size_t responseRow = 1, slopeRow = 2, driveRow = 3, vowelARow = 4, vowelBRow = 5;
/** The filter models whose rows change what they offer. */
static constexpr int formantModel = 5, voltageLpModel = 6;

/** One item of the model menus: its text, its item id and the filter model it selects. */
struct ModelItem
{
    const char* text;
    int itemId;
    int model;
};

struct ChoiceRow
{
    const char* caption;
    /** Empty for the model rows, which select a model rather than write one parameter. */
    const char* parameterId;
    /** 0 model, 1 response, 2 slope, 3 drive style, 4 vowel, 5 warp mode. */
    int list;
};

struct Knob
{
    const char* caption;
    const char* suffix;
    const char* parameterId;
};

/** The model menu in menu order. */
const std::array<ModelItem, numModelItems>& modelItems();
const std::array<ChoiceRow, numChoiceRows>& choiceRows();
const std::array<Knob, numKnobs>& knobs();
/** The item texts of a row's list (the model list included, in menu order). */
juce::StringArray listItems (int list);

/** A filter's character row inside its section: captions and menus of MODEL,
    RESPONSE, SLOPE, DRIVE, VOWEL A and VOWEL B, then the VOWEL MORPH and
    FORMANT SHIFT knob cells. A section too narrow for its four columns (a
    column of 20 units or less) gives zero-width menus, never negative ones. */
struct FilterRowPlacement
{
    std::array<juce::Rectangle<int>, 6> labels, menus;
    std::array<juce::Rectangle<int>, 2> knobCells;
};
FilterRowPlacement filterCharacterRow (juce::Rectangle<int> section) noexcept;

/** The filter model an item id of the model menus selects, or -1 for an id outside 1..12. */
int modelForItemId (int itemId) noexcept;
/** The item id that shows a filter model 0..11, or 0 (nothing shown) for any other. */
int itemIdForModel (int model) noexcept;
} // namespace velmor::ui::characterpage
