#include "parameters/ParameterLayout.h"

#include "parameters/catalogue/ParameterCatalogue.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>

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
constexpr std::array<Family, 14> families{ {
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

/** The families from SceneFinishAndFm to LateContourAndNoise only append:
    none reads what another family added. The two families that do read come
    before them (FxTypeControl copies the FX slot 1 parameters) and after them
    (FilterCloneAndFinal copies the filter-2 parameters of every family before
    it). So they may be built apart, in two runs of about the same work, and
    joined in order before FilterCloneAndFinal runs. */
constexpr size_t firstAppendingFamily = 4;
constexpr size_t secondAppendingRun = 9;
constexpr size_t lastFamily = families.size() - 1;
static_assert (families[firstAppendingFamily].add == catalogue::addSceneFinishAndFmParameters);
static_assert (families[secondAppendingRun].add == catalogue::addEngineSetEffectParameters);
static_assert (families[lastFamily].add == catalogue::addFilterCloneAndFinalParameters);

void addFamilies (AdderContext& context, size_t begin, size_t end)
{
    for (size_t family = begin; family < end; ++family)
        families[family].add (context);
}

/** Families [begin, end) into a context of their own, on a thread of its own
    when one can be started; joined (and any failure rethrown) by joinInto(). */
class FamilyRun
{
public:
    FamilyRun (size_t begin, size_t end)
    {
        const auto run = [this, begin, end]
        {
            try
            {
                addFamilies (context, begin, end);
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        };

        try
        {
            thread = std::thread (run);
        }
        catch (const std::system_error&)
        {
            run();
        }
    }

    ~FamilyRun()
    {
        if (thread.joinable())
            thread.join();
    }

    /** Waits for the run and moves what it added behind what `into` holds. */
    void joinInto (AdderContext& into)
    {
        if (thread.joinable())
            thread.join();
        if (failure != nullptr)
            std::rethrow_exception (failure);

        const auto append = [] (auto& to, auto& from)
        { to.insert (to.end(), std::make_move_iterator (from.begin()), std::make_move_iterator (from.end())); };
        append (into.append.parameters, context.append.parameters);
        append (into.append.filterTwoParameters, context.append.filterTwoParameters);
        append (into.slotOneParameters, context.slotOneParameters);
    }

private:
    AdderContext context;
    std::exception_ptr failure;
    std::thread thread;
};

/** Adds every family's parameters, then hands them over with take. The
    appending families are built on two helper threads meanwhile, which are
    joined before this returns; each parameter is made exactly as it would be
    on this thread, and the layout's order is the families' order. */
juce::AudioProcessorValueTreeState::ParameterLayout
collectLayout (juce::AudioProcessorValueTreeState::ParameterLayout (AdderContext::*take)())
{
    AdderContext context;
    context.append.parameters.reserve (expectedParameterCount);

    FamilyRun firstRun (firstAppendingFamily, secondAppendingRun);
    FamilyRun secondRun (secondAppendingRun, lastFamily);
    addFamilies (context, 0, firstAppendingFamily);
    firstRun.joinInto (context);
    secondRun.joinInto (context);
    addFamilies (context, lastFamily, families.size());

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
