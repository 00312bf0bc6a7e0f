// The designed second layer and effects of a factory collection program,
// derived from its category and a hash of its id. Runs inside the load step
// after the compiled program is applied; all writes go through
// setParameterRealValue, so "lockFx" keeps every effect write out. Message thread.

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "presets/CollectionSoundDesign.h"
#include "presets/VelmoraPresetManager.h"

#include <cstring>

namespace
{
constexpr int kMainControlCount = 16;
constexpr int kRecipeWithDefaultControls = 11;
constexpr int kRecipeControlCount = 4;
// A layer below this gain is treated like one that is switched off and gets a new gain and pitch.
constexpr float kQuietLayerDb = -42.0f;
// The layer is set this far below the main oscillator and then held within the two limits below: a
// main gain of -10 gives -18, -3 gives -15 and -25 gives -28.
constexpr float kLayerBelowMainDb = 8.0f;
constexpr float kLayerLowestDb = -28.0f;
constexpr float kLayerHighestDb = -15.0f;
constexpr float kThirdEffectMixShare = 0.6f;
constexpr float kOctaveLayerGainDb = -30.0f;
constexpr float kOctaveSemitones = 12.0f;

/** Programs that receive a third effect, and one of them an octave layer. */
struct SingleProgram
{
    // Compared with the end of the entry's id, so whatever prefix comes before it does not matter.
    const char* idSuffix;
    int thirdRecipe;
    bool octaveLayer;
};

constexpr SingleProgram kSinglePrograms[] = {
    { "2a447292-0397-5769-bedd-08fb1a6b9e07", 11, false },
    { "81864269-12cd-5d78-8ddb-7beb6da44569", 0, false },
    { "c23a0069-69be-50e4-8606-28a370589ee7", 8, false },
    { "48ab1964-24fd-560a-bb0b-64e0f784a558", 11, true },
};

// These kinds use the partial structure fields. The others use the wave circuit, though kind 5
// shares synthesis core 2 with the partials.
bool isPartialsKind (int kind)
{
    return kind == 2 || kind == 3 || kind == 4;
}
} // namespace

// Chooses one oscillator as the layer, rebuilds its synthesis and fills effect slots 7 and 8, plus
// slot 9 for a few programs. The choices come from separate bits of the id's hash, so a program
// gets the same design on each load. A category without a style row leaves the sound unchanged.
void VelmoraPresetManager::applyCollectionLayerDesign (const PresetEntry& entry)
{
    const velmor::CollectionCategoryStyle* style = nullptr;

    for (const auto& row : velmor::collectionCategoryStyles)
        if (entry.category == row.category)
            style = &row;

    if (style == nullptr)
        return;

    // Made unsigned so that the shifts bring in zeros. With the low 16 bits at 0x8035, the layer
    // kind and second recipe take index 1, the first recipe index 0, c is 3 and t is 128 / 255,
    // about 0.5.
    const auto h = static_cast<uint32_t> (entry.id.hashCode());
    const auto kind = style->layerKinds[h & 1u];
    const auto firstRecipe = style->recipesA[(h >> 1) & 1u];
    const auto secondRecipe = style->recipesB[(h >> 2) & 1u];
    const auto t = static_cast<float> ((h >> 8) & 0xffu) / 255.0f;
    const auto c = static_cast<float> ((h >> 4) & 3u);

    int layer = 2;

    // Counting down lets the lowest enabled oscillator win: with 3 and 4 on, the layer is 3. With
    // none on it stays 2.
    for (int n = 4; n >= 2; --n)
        if (readRaw ("osc" + juce::String (n) + "Enabled") >= 0.5f)
            layer = n;

    const auto p = "osc" + juce::String (layer);

    // A layer that can already be heard keeps its gain and tuning; what follows replaces just its
    // synthesis settings.
    if (readRaw (p + "Enabled") < 0.5f || readRaw (p + "Gain") < kQuietLayerDb)
    {
        setParameterRealValue (
            p + "Gain", juce::jlimit (kLayerLowestDb, kLayerHighestDb, readRaw ("oscillatorGain") - kLayerBelowMainDb));
        setParameterRealValue (p + "CoarseSemitones", 0.0f);
        setParameterRealValue (p + "FineCents", 0.0f);
    }

    const auto partials = isPartialsKind (kind);
    setParameterRealValue (p + "Enabled", 1.0f);

    for (const auto* field : { "Engine", "EngineV2", "EngineV3", "ArchitectureV4" })
        setParameterRealValue (p + field, 0.0f);

    setParameterRealValue (p + "OvertoneV17", partials ? 1.0f : 0.0f);
    setParameterRealValue (p + "SynthesisCoreV54", partials || kind == 5 ? 2.0f : 1.0f);
    setParameterRealValue (p + "WaveCircuitV19", partials ? 0.0f : 1.0f);
    setParameterRealValue (p + "PartialStructureV19", partials ? 1.0f : 0.0f);
    setParameterRealValue (p + "UnisonV2", 1.0f);
    setParameterRealValue (p + "ReferenceUnisonV6", 1.0f);

    if (partials)
    {
        // Partial count base and the two spectral tilt controls of each partials kind.
        const auto base = c + (kind == 3 ? 14.0f : kind == 4 ? 9.0f : 6.0f);
        // Both fields get the same count, c plus the kind's base: 14 to 17 for kind 3, 9 to 12 for
        // kind 4 and 6 to 9 for kind 2.
        setParameterRealValue (p + "PartialStructureP1V19", base);
        setParameterRealValue (p + "PartialStructureP2V19", base);
        setParameterRealValue (p + "PartialStructureP5V19", kind == 3 ? -0.12f : kind == 4 ? -0.35f : -0.48f);
        setParameterRealValue (p + "PartialStructureP6V19", kind == 2 ? -0.78f : kind == 4 ? 0.55f : 0.24f);
    }
    else
    {
        // t moves the value inside a range set by the kind: 0.12 to 0.26 for kind 0 and 0.36 to
        // 0.50 for the others.
        setParameterRealValue (p + "WaveCircuitP1V19", 0.14f * t + (kind == 0 ? 0.12f : 0.36f));
        setParameterRealValue (p + "WaveCircuitP2V19", 0.32f * t + (kind == 1 ? 0.80f : 0.24f));
        setParameterRealValue (p + "WaveCircuitP3V19", kind == 5 ? 0.18f : 0.06f);
        setParameterRealValue (p + "WaveCircuitP5V19", kind == 1 ? 3.0f : 2.0f);
    }

    const SingleProgram* single = nullptr;

    for (const auto& program : kSinglePrograms)
        if (entry.id.endsWith (program.idSuffix))
            single = &program;

    // Checked after the layer is built, so an oscillator 4 that was just used as the layer is not
    // overwritten.
    if (single != nullptr && single->octaveLayer && readRaw ("osc4Enabled") < 0.5f)
    {
        setParameterRealValue ("osc4Enabled", 1.0f);
        setParameterRealValue ("osc4OvertoneV17", 1.0f);
        setParameterRealValue ("osc4SynthesisCoreV54", 2.0f);
        setParameterRealValue ("osc4PartialStructureV19", 1.0f);
        setParameterRealValue ("osc4PartialStructureP1V19", 6.0f);
        setParameterRealValue ("osc4PartialStructureP2V19", 6.0f);
        setParameterRealValue ("osc4CoarseSemitones", kOctaveSemitones);
        setParameterRealValue ("osc4Gain", kOctaveLayerGainDb);
    }

    // Fills one slot from a recipe. Type and mode are settled before the controls, because the
    // mode helps decide which controls the descriptor lists.
    const auto writeEffect = [this, t] (int slot, int recipeNumber, float mixShare)
    {
        const auto recipe = velmor::getCollectionEffectRecipe (recipeNumber, t);
        const auto prefix = "fxSlot" + juce::String (slot);
        setParameterRealValue (prefix + "TypeV2", 1.0f);
        // The stored code is one higher than the effect type.
        setParameterRealValue (prefix + "TypeCode", static_cast<float> (recipe.effectType + 1));
        setParameterRealValue (prefix + "Enabled", 1.0f);
        setParameterRealValue (prefix + "Mix", recipe.mixPercent * mixShare);

        const auto controls = prefix + velmor::getFxTypeInfo (recipe.effectType).key;
        setParameterRealValue (controls + "Mode", static_cast<float> (recipe.mode));
        const auto descriptor = velmor::describeEngineSetFx (recipe.effectType, recipe.mode);

        for (int k = 1; k <= descriptor.count; ++k)
        {
            const auto& row = descriptor.rows[(size_t) (k - 1)];
            // A recipe supplies at most the first four controls and the rest take their defaults.
            // Recipe 11 leaves all of them at their defaults.
            const auto fromRecipe = k <= kRecipeControlCount && recipeNumber != kRecipeWithDefaultControls;
            const auto value = fromRecipe ? recipe.controls[(size_t) (k - 1)] : row.defaultValue;
            // Control 16 ends in "P16" and control 17 in "D1".
            const auto id = k <= kMainControlCount ? controls + "P" + juce::String (k)
                                                   : controls + "D" + juce::String (k - kMainControlCount);
            // The value is in the control's own units, while the parameter holds its place in the
            // range from 0 to 1.
            setParameterRealValue (id, row.convertTo0to1 (value));
        }
    };

    // Slots 7 and 8 are written whatever they held; slot 9 below is filled only when it is off. A
    // recipe mix of 50 becomes 30 there.
    writeEffect (7, firstRecipe, 1.0f);
    writeEffect (8, secondRecipe, 1.0f);

    if (single != nullptr && readRaw ("fxSlot9Enabled") <= 0.5f)
        writeEffect (9, single->thirdRecipe, kThirdEffectMixShare);
}
