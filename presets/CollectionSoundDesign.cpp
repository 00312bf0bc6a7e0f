/*
 * Builds a short text about a preset from its id and category, and maps recipe numbers to effect
 * settings. The text is chosen by bits of the id's hash, so the same id and category give the same
 * sentence as long as the tables stay unchanged. No state is kept between calls.
 */
#include "presets/CollectionSoundDesign.h"

#include "fx/rack/FxTypeCatalogue.h"

namespace velmor
{

namespace
{
// Indexed directly by a style's layerKinds value, so those values must stay within 0..5 and the
// order here must not change.
constexpr const char* kLayerSentences[] = {
    "A soft Vector Table layer",        "A folded Vector Table layer",         "A hollow Spectrum Partials layer",
    "A bright Spectrum Partials layer", "A bell-like Spectrum Partials layer", "A reedy Spectrum Table layer",
};

constexpr int kFirstCatalogueType = 14;
constexpr int kLastCatalogueType = 56;

// Numbers above 56 read as "Empty", and numbers below 14 are raised to 14 before the lookup.
juce::String effectTypeName (int type)
{
    if (type > kLastCatalogueType)
        return "Empty";

    return getFxTypeInfo (juce::jmax (kFirstCatalogueType, type)).displayName;
}
} // namespace

// Where x is used it scales settings linearly: recipe 0 at x = 0.5 gives 7 * 0.5 + 10 = 13.5.
// Unlisted recipe numbers return a default-constructed recipe.
CollectionEffectRecipe getCollectionEffectRecipe (int recipe, float x)
{
    switch (recipe)
    {
        case 0:
            return { 38, 3, 33.0f, { 7.0f * x + 10.0f, 1.0f, -6.0f, 0.0f } };
        case 1:
            return { 35, 7, 23.0f, { 8.0f * x + 7.0f, 0.0f, -4.0f, 0.0f } };
        case 2:
            return { 51, 0, 29.0f, { 2100.0f * x + 1200.0f, 24.0f, 7.0f, 27.0f } };
        case 3:
            return { 52, 0, 33.0f, { 1740.0f * x + 760.0f, 12.0f, 9.0f, 68.0f } };
        case 4:
            return { 50, 0, 27.0f, { 65.0f * x + 18.0f, 24.0f, 6.0f, 22.0f * x + 38.0f } };
        case 5:
            return { 47, 8, 26.0f, { 2300.0f * x + 580.0f, 24.0f, 9.0f, 0.0f } };
        case 6:
            return { 54, 0, 26.0f, { 2500.0f * x + 820.0f, 21.0f, 6.0f, 26.0f } };
        case 7:
            return { 39, 0, 21.0f, { 820.0f * x + 320.0f, 67.0f, 15.0f, 0.0f } };
        case 8:
            return { 53, 0, 24.0f, { 3.0f, 19.0f * x + 28.0f, 20.0f, 48.0f } };
        case 9:
            return { 45, 3, 18.0f, { 0.375f, 0.75f, 9.0f * x + 19.0f, 3400.0f } };
        case 10:
            return { 45, 0, 17.0f, { 28.0f * x + 45.0f, 41.0f * x + 78.0f, 12.0f, 4300.0f } };
        case 11:
            return { 35, 2, 15.0f, { 0.0f, 0.0f, 0.0f, 0.0f } };
        case 12:
            return { 55, 0, 34.0f, { 2400.0f * x + 1050.0f, 20.0f, 8.0f, 31.0f } };
        default:
            return {};
    }
}

juce::String makeCollectionDescription (const juce::String& presetId, const juce::String& category)
{
    const auto hash = static_cast<uint32_t> (presetId.hashCode());
    // Bits 8 to 15 become 0..1 with both ends reachable. They don't overlap bits 0 to 2, which
    // make the choices below.
    const auto amount = static_cast<float> ((hash >> 8) & 0xff) / 255.0f;

    for (const auto& style : collectionCategoryStyles)
    {
        if (category != style.category)
            continue;

        // Bit 0 picks the layer, bit 1 the first recipe and bit 2 the second: low bits 101 select
        // entries 1, 0 and 1.
        const auto layer = style.layerKinds[hash & 1];
        const auto first = getCollectionEffectRecipe (style.recipesA[(hash >> 1) & 1], amount).effectType;
        const auto second = getCollectionEffectRecipe (style.recipesB[(hash >> 2) & 1], amount).effectType;
        return juce::String (kLayerSentences[layer]) + " supports the main oscillator. " +
               "The insert chain includes " + effectTypeName (first) + " and " + effectTypeName (second) + ".";
    }

    // An unknown category yields an empty string.
    return {};
}

} // namespace velmor
