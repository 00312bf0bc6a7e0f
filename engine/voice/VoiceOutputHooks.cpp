#include "engine/voice/Voice.h"

namespace velmor
{

// Stages of the frame output whose renderers are not built yet. Each keeps
// its place in the frame and returns silence until its renderer arrives.

bool Voice::renderNebulaCloud (int, std::array<float, 2>&) noexcept
{
    // Will render the source's grain cloud pair (wavetable or spectral layers),
    // shaped like the source; returns false while no cloud renders.
    return false;
}

float Voice::noiseSourceSample() noexcept
{
    // Will return the next sample of the generated noise of the voice's noise type.
    return 0.0f;
}

float Voice::noiseStereoSample() noexcept
{
    // Will return the stereo term of the noise: the same colour from its own state.
    return 0.0f;
}

float Voice::processNoiseChannel (float, int) noexcept
{
    // Will run one noise channel through its character stage and level.
    return 0.0f;
}

std::array<float, 2> Voice::renderExcitationStage (int) noexcept
{
    // Will render one excitation stage at the voice pitch.
    return {};
}

std::array<float, 2>
Voice::processSourceGraph (const std::array<float, 2>&, float, const std::array<std::array<float, 2>, 2>&) noexcept
{
    // Will run the source graph over the source pairs, noise, sub and
    // excitation, through filters 1 and 2, and write the six frame sends.
    return {};
}

} // namespace velmor
