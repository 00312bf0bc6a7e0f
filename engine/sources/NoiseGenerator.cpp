#include "engine/sources/NoiseGenerator.h"
#include "engine/sources/NoiseGeneratorSteps.h"

namespace velmor
{

float nextWhiteNoise (NoiseGeneratorState& state) noexcept
{
    return noiseSteps::nextUnit (state.generatorState) * 2.0f - 1.0f;
}

float renderNoiseSample (NoiseGeneratorState& state, int type, float leak, float inputScale) noexcept
{
    noiseSteps::LocalGenerator g{ state };
    const float x = g.sample (type, leak, inputScale);
    g.writeBack();
    return x;
}

} // namespace velmor
