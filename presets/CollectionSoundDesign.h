#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace velmor
{

/** How the programs of one category of the factory collection are dressed: two
    layer kinds and two pairs of effect recipes, each picked by one bit of the
    program's style hash. */
struct CollectionCategoryStyle
{
    const char* category;
    std::array<int, 2> layerKinds;
    std::array<int, 2> recipesA;
    std::array<int, 2> recipesB;
};

inline constexpr CollectionCategoryStyle collectionCategoryStyles[] = {
    { "Bass", { 0, 1 }, { 0, 2 }, { 3, 7 } },       { "Lead", { 1, 5 }, { 1, 5 }, { 9, 7 } },
    { "Pad", { 2, 3 }, { 2, 3 }, { 8, 11 } },       { "Electric Piano", { 4, 3 }, { 0, 6 }, { 10, 8 } },
    { "Keys", { 0, 4 }, { 12, 6 }, { 11, 10 } },    { "Organ", { 2, 5 }, { 0, 4 }, { 8, 7 } },
    { "Brass", { 5, 1 }, { 5, 0 }, { 11, 7 } },     { "Choir", { 2, 5 }, { 4, 5 }, { 8, 11 } },
    { "Mallet", { 4, 3 }, { 6, 12 }, { 10, 11 } },  { "Strings", { 5, 0 }, { 3, 2 }, { 8, 11 } },
    { "Arpeggio", { 1, 3 }, { 12, 1 }, { 9, 10 } }, { "Chord", { 0, 2 }, { 0, 2 }, { 8, 9 } },
    { "Sequence", { 1, 4 }, { 5, 12 }, { 9, 7 } },  { "Texture", { 3, 5 }, { 4, 1 }, { 7, 11 } },
    { "Drone", { 2, 0 }, { 2, 4 }, { 7, 8 } },      { "Drums", { 1, 2 }, { 0, 12 }, { 10, 3 } },
    { "FX", { 3, 1 }, { 1, 4 }, { 9, 7 } },         { "Percussion", { 4, 1 }, { 6, 0 }, { 11, 10 } },
    { "Pluck", { 4, 0 }, { 6, 12 }, { 9, 11 } },    { "Bell", { 3, 4 }, { 5, 6 }, { 10, 11 } },
};

/** One effect slot setting of the collection: type, mode, mix in percent and
    the values of the type's first four controls. */
struct CollectionEffectRecipe
{
    int effectType = 0;
    int mode = 0;
    float mixPercent = 0.0f;
    std::array<float, 4> controls{};
};

/** Recipe 0..12 at an amount of 0..1; any other number gives an empty slot. */
CollectionEffectRecipe getCollectionEffectRecipe (int recipe, float amount);

/** The description of a collection program, generated from its id and
    category; empty when the category has no style. */
juce::String makeCollectionDescription (const juce::String& presetId, const juce::String& category);

} // namespace velmor
