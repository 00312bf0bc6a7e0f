#include "parameters/ParameterLayout.h"

#include "parameters/catalogue/ParameterCatalogue.h"

namespace velmor
{

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    AdderContext context;
    context.append.parameters.reserve (24000);

    using namespace catalogue;
    addFirstGenerationParameters (context);
    addModulatorAndSlotExtensionParameters (context);
    addFxTargetAndBrandedEffectParameters (context);
    addFxTypeControlParameters (context);
    addSceneFinishAndFmParameters (context);
    addDetailCircuitAndArchitectureParameters (context);
    addWarpGraphAndProcessorParameters (context);
    addToneOvertoneAndCircuitParameters (context);
    addExtendedModulatorGeneration (context);
    addEngineSetEffectParameters (context);
    addTapEchoGlideAndMotionParameters (context);
    addTransferShapeAndSpectralParameters (context);
    addLateContourAndNoiseParameters (context);
    addFilterCloneAndFinalParameters (context);

    return context.takeLayout();
}

} // namespace velmor
