#include "parameters/ParameterLayout.h"

#include "parameters/catalogue/ParameterCatalogue.h"

#include <array>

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

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    AdderContext context;
    context.append.parameters.reserve (expectedParameterCount);

    for (const auto& family : families)
        family.add (context);

    return context.takeLayout();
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
