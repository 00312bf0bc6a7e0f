/*
 * Holds the constant tables behind the character page's menus and knobs, and converts between
 * model menu item ids and filter model numbers in both directions. Page code finds controls by
 * their position in the row and knob tables, using the index constants of the header, so entries
 * cannot be moved without changing those constants. The accessors return references to static data
 * that stay valid for the whole run.
 */
#include "ui/shell/editor/CharacterPageTables.h"

namespace velmor::ui::characterpage
{
namespace
{
// The page numbers these from 1, so "Model default" is item 1, the id the response refresh selects
// for a stored value of 0.
constexpr std::array<const char*, 10> responseItems{ "Model default", "LP",          "HP",     "BP",     "Notch",
                                                     "Peak",          "Vowel Morph", "Comb +", "Comb -", "Bypass" };
// Order matters to the page's refresh, which shows item 2 for a steep slope and item 1 otherwise.
constexpr std::array<const char*, 2> slopeItems{ "12 dB/oct", "24 dB/oct" };
constexpr std::array<const char*, 4> driveItems{ "Clean", "Soft Clip", "Tanh", "Asymmetric" };
constexpr std::array<const char*, 5> vowelItems{ "A", "E", "I", "O", "U" };
constexpr std::array<const char*, 6> warpItems{ "Off", "Bend +", "Bend -", "Asym", "PWM", "Fold" };

// The menu lists the engine models first and the first-generation OTA model
// (item id 1) after Voltage LP; the last five are the filter circuits.
constexpr std::array<ModelItem, numModelItems> models{ {
    { "Clean / Multi", 2, 0 },
    { "Ladder", 3, 1 },
    { "State Variable", 4, 4 },
    { "Formant", 5, 5 },
    { "Comb", 6, 3 },
    { "Voltage LP", 7, 6 },
    { "OTA 12", 1, 2 },
    { "Palisade", 8, 7 },
    { "Contour", 9, 8 },
    { "Cinder", 10, 9 },
    { "Compass", 11, 10 },
    { "Prism", 12, 11 },
} };

// Two blocks of six filter rows come first, starting at 0 and 6 as in modelRows, with the same
// order inside each so that responseRow to vowelBRow fit both. The warp rows follow at 2 * 6 = 12,
// which is firstWarpRow.
constexpr std::array<ChoiceRow, numChoiceRows> rows{ {
    { "F1 MODEL", "", 0 },
    { "F1 RESPONSE", "filter1ResponseV2", 1 },
    { "F1 SLOPE", "filter1SlopeV2", 2 },
    { "F1 DRIVE", "filter1DriveStyle", 3 },
    { "F1 VOWEL A", "filter1VowelA", 4 },
    { "F1 VOWEL B", "filter1VowelB", 4 },
    { "F2 MODEL", "", 0 },
    { "F2 RESPONSE", "filter2ResponseV2", 1 },
    { "F2 SLOPE", "filter2SlopeV2", 2 },
    { "F2 DRIVE", "filter2DriveStyle", 3 },
    { "F2 VOWEL A", "filter2VowelA", 4 },
    { "F2 VOWEL B", "filter2VowelB", 4 },
    { "OSC A WARP", "osc1WarpMode", 5 },
    { "OSC B WARP", "osc2WarpMode", 5 },
    { "OSC C WARP", "osc3WarpMode", 5 },
    { "OSC D WARP", "osc4WarpMode", 5 },
} };

// Positions 0 to 3 are the filter knobs, two for each filter, 4 to 7 the warp amounts and 8 to 10
// the unison knobs, matching firstWarpKnob and firstUnisonKnob.
constexpr std::array<Knob, numKnobs> knobTable{ {
    { "F1 VOWEL MORPH", " %", "filter1VowelMorph" },
    { "F1 FORMANT SHIFT", " st", "filter1FormantShift" },
    { "F2 VOWEL MORPH", " %", "filter2VowelMorph" },
    { "F2 FORMANT SHIFT", " st", "filter2FormantShift" },
    { "OSC A WARP", " %", "osc1WarpAmount" },
    { "OSC B WARP", " %", "osc2WarpAmount" },
    { "OSC C WARP", " %", "osc3WarpAmount" },
    { "OSC D WARP", " %", "osc4WarpAmount" },
    { "UNISON CURVE", " %", "unisonCurve" },
    { "RANDOM DETUNE", " ct", "unisonRandomDetune" },
    { "RANDOM PAN", " %", "unisonRandomPan" },
} };

const std::array<const char*, numModelItems>& modelTexts()
{
    // Filled once from the models table, so the texts cannot drift from the menu order. The array
    // holds pointers to string literals, which outlive it.
    static const auto texts = []
    {
        std::array<const char*, numModelItems> t{};
        for (size_t i = 0; i < models.size(); ++i)
            t[i] = models[i].text;
        return t;
    }();
    return texts;
}
} // namespace

const std::array<ModelItem, numModelItems>& modelItems()
{
    return models;
}

const std::array<ChoiceRow, numChoiceRows>& choiceRows()
{
    return rows;
}

const std::array<Knob, numKnobs>& knobs()
{
    return knobTable;
}

juce::StringArray listItems (int list)
{
    const auto texts = [] (const auto& items) { return juce::StringArray (items.data(), (int) items.size()); };
    switch (list)
    {
        case 0:
            // Gives texts without their ids. Numbering this list from 1 would give "OTA 12" the id
            // 7, which selects "Voltage LP", so a menu that selects models needs modelItems()
            // instead.
            return texts (modelTexts());
        case 1:
            return texts (responseItems);
        case 2:
            return texts (slopeItems);
        case 3:
            return texts (driveItems);
        case 4:
            return texts (vowelItems);
        case 5:
            return texts (warpItems);
        default:
            // An unknown list number yields an empty list, which leaves a menu without items.
            return {};
    }
}

int modelForItemId (int itemId) noexcept
{
    // Searches by id because ids follow neither menu position nor model number: id 6, "Comb",
    // gives model 3.
    for (const auto& item : models)
        if (item.itemId == itemId)
            return item.model;
    return -1;
}

int itemIdForModel (int model) noexcept
{
    // Reverses modelForItemId, which works because each id and each model occurs once in the
    // table: model 3 gives id 6 again.
    for (const auto& item : models)
        if (item.model == model)
            return item.itemId;
    return 0;
}
} // namespace velmor::ui::characterpage
