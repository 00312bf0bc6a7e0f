/*
 * Pins the wording of the collection descriptions and the numbers of the effect recipes. The
 * description test searches for preset ids whose hash carries chosen low bits, because those bits
 * decide the adjective and the effects the sentence names. The recipe test checks both ends of the
 * amount range and the recipe numbers just outside the known ones.
 */
#include "presets/CollectionSoundDesign.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <gtest/gtest.h>

namespace
{

// Tries n = 0, 1, 2 and so on until the low three bits of the id's hash equal bits. The mask
// leaves 0 to 7, so a larger argument could never match, and the loop has no other exit.
juce::String idWithStyleBits (uint32_t bits)
{
    for (int n = 0;; ++n)
    {
        const auto id = "factory:collection:v1:preset:" + juce::String (n);

        if ((static_cast<uint32_t> (id.hashCode()) & 7u) == bits)
            return id;
    }
}

TEST (CollectionSoundDesign, DescriptionFollowsTheStyleHashBits)
{
    const auto id = idWithStyleBits (0);
    const auto expected =
        juce::String ("A hollow Spectrum Partials layer supports the main oscillator. The insert chain includes ") +
        velmor::getFxTypeInfo (51).displayName + " and " + velmor::getFxTypeInfo (53).displayName + ".";
    EXPECT_EQ (velmor::makeCollectionDescription (id, "Pad"), expected);

    const auto allBits = idWithStyleBits (7);
    EXPECT_TRUE (velmor::makeCollectionDescription (allBits, "Pad").startsWith ("A bright Spectrum Partials layer"));
    EXPECT_TRUE (velmor::makeCollectionDescription (allBits, "Pad").contains (velmor::getFxTypeInfo (35).displayName));
    // The category is compared with its case: the id that gave a sentence for "Pad" gives an empty
    // one for "pad".
    EXPECT_TRUE (velmor::makeCollectionDescription (id, "pad").isEmpty());
}

TEST (CollectionSoundDesign, RecipesScaleWithTheAmountAndUnknownNumbersAreEmpty)
{
    const auto low = velmor::getCollectionEffectRecipe (4, 0.0f);
    const auto high = velmor::getCollectionEffectRecipe (4, 1.0f);
    EXPECT_EQ (low.effectType, 50);
    EXPECT_FLOAT_EQ (low.controls[0], 18.0f);
    // Control 0 spans 65 units, from 18 at amount 0 to 83 at amount 1.
    EXPECT_FLOAT_EQ (high.controls[0], 83.0f);
    EXPECT_FLOAT_EQ (high.controls[3], 60.0f);

    for (int recipe = 0; recipe <= 12; ++recipe)
        EXPECT_GE (velmor::getCollectionEffectRecipe (recipe, 0.5f).effectType, 35) << recipe;

    // Both neighbours of the range 0 to 12 yield zeros. Effect type 0 is below the 35 that the
    // loop requires of real recipes, so it marks an unknown number.
    EXPECT_EQ (velmor::getCollectionEffectRecipe (13, 0.5f).effectType, 0);
    EXPECT_EQ (velmor::getCollectionEffectRecipe (-1, 0.5f).mixPercent, 0.0f);
}

} // namespace
