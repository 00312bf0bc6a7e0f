#include "parameters/ParameterLayout.h"

#include "parameters/catalogue/ParameterCatalogue.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace velmor
{

namespace
{

struct Family
{
    const char* name;
    void (*add) (AdderContext&);
};

// Layout order. Each generation only appends behind the families before it.
constexpr std::array<Family, 14> families { {
    { "FirstGeneration", catalogue::addFirstGenerationParameters },
    { "ModulatorAndSlotExtension", catalogue::addModulatorAndSlotExtensionParameters },
    { "FxTargetAndBrandedEffect", catalogue::addFxTargetAndBrandedEffectParameters },
    { "FxTypeControl", catalogue::addFxTypeControlParameters },
    { "SceneFinishAndFm", catalogue::addSceneFinishAndFmParameters },
    { "DetailCircuitAndArchitecture", catalogue::addDetailCircuitAndArchitectureParameters },
    { "WarpGraphAndProcessor", catalogue::addWarpGraphAndProcessorParameters },
    { "ToneOvertoneAndCircuit", catalogue::addToneOvertoneAndCircuitParameters },
    { "ExtendedModulatorGeneration", catalogue::addExtendedModulatorGeneration },
    { "EngineSetEffect", catalogue::addEngineSetEffectParameters },
    { "TapEchoGlideAndMotion", catalogue::addTapEchoGlideAndMotionParameters },
    { "TransferShapeAndSpectral", catalogue::addTransferShapeAndSpectralParameters },
    { "LateContourAndNoise", catalogue::addLateContourAndNoiseParameters },
    { "FilterCloneAndFinal", catalogue::addFilterCloneAndFinalParameters },
} };

constexpr size_t expectedParameterCount = 23661;

/** Adds every family's parameters, then hands them over with take. */
juce::AudioProcessorValueTreeState::ParameterLayout
collectLayout (juce::AudioProcessorValueTreeState::ParameterLayout (AdderContext::*take)())
{
    AdderContext context;
    context.append.parameters.reserve (expectedParameterCount);

    for (const auto& family : families)
        family.add (context);

    return (context.*take)();
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    return collectLayout (&AdderContext::takeLayout);
}

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayoutInOneGroup()
{
    return collectLayout (&AdderContext::takeLayoutInOneGroup);
}

void adoptGroupAsParameterTree (juce::AudioProcessor& processor)
{
    const auto& root = processor.getParameterTree();
    if (root.begin() == root.end() || std::next (root.begin()) != root.end())
        return;

    auto* group = (*root.begin())->getGroup();
    if (group == nullptr || group->getID().isNotEmpty() || group->getName().isNotEmpty())
        return;

    // The group's nodes move into the new root as they are (the root, like
    // the unnamed group, has no id, name or separator); the emptied group is
    // the old root's only child and goes with it.
    juce::AudioProcessorParameterGroup flat (std::move (*group));
    processor.setParameterTree (std::move (flat));
}

namespace
{
// The processor owns its tree and is not const; only its accessor is. The
// tree is changed through JUCE's own move assignment, which keeps every
// node's parent right, and the flat list JUCE keeps beside it is not touched.
juce::AudioProcessorParameterGroup& treeOf (juce::AudioProcessor& processor)
{
    return const_cast<juce::AudioProcessorParameterGroup&> (processor.getParameterTree());
}

bool holdsParametersOnly (const juce::AudioProcessorParameterGroup& group)
{
    return std::all_of (group.begin(), group.end(), [] (const auto* node) { return node->getParameter() != nullptr; });
}
} // namespace

void holdParameterNodesApart (juce::AudioProcessor& processor, juce::AudioProcessorParameterGroup& holder)
{
    auto& tree = treeOf (processor);
    if (tree.begin() == tree.end() || !holdsParametersOnly (tree))
        return;

    holder = std::move (tree);
    tree = juce::AudioProcessorParameterGroup();
}

void returnParameterNodes (juce::AudioProcessor& processor, juce::AudioProcessorParameterGroup& holder)
{
    if (holder.begin() == holder.end())
        return;

    treeOf (processor) = std::move (holder);
    holder = juce::AudioProcessorParameterGroup();
}

std::vector<ParameterFamilyBounds> parameterFamilyBounds()
{
    AdderContext context;
    context.append.parameters.reserve (expectedParameterCount);
    std::vector<ParameterFamilyBounds> bounds;

    for (const auto& family : families)
    {
        const int begin = context.size();
        family.add (context);
        bounds.push_back ({ family.name, begin, context.size() });
    }

    return bounds;
}

} // namespace velmor
