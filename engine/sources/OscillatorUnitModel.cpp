/*
 * Forwards each render or finish call to a step from the row that modelEngineSteps gives for the
 * unit's engine id, looked up again on every call. A row without the requested render step yields
 * zeros. The partial engine must first obtain its arrays, and if that fails, the value of
 * silencePartialEngine is the output instead. The AVX2 answer is found once at start-up and kept.
 */
#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>

// The modelled engines' dispatch: one row a sample (or a block), chosen by
// the unit's engine id.

namespace velmor
{

namespace
{

/** The Overtone engine's bank needs the unit's partial arrays. */
constexpr int partialEngine = 13;

} // namespace

float OscillatorUnit::renderModelSample (
    float shape, double phaseOffset, int warpCode, float warpAmount, float fmIndexOffset) noexcept
{
    const ModelEngineSteps& steps = modelEngineSteps (engineId());
    if (steps.renderSample == nullptr)
        return 0.0f;
    // The id test comes first, so other engines never ask for the arrays. While they are refused,
    // each sample asks again.
    if (engineId() == partialEngine && !takePartialArrays())
        return silencePartialEngine();
    return steps.renderSample (*this, shape, phaseOffset, warpCode, warpAmount, fmIndexOffset);
}

namespace
{

void renderBlockOrSilence (ModelEngineSteps::BlockStep step,
                           OscillatorUnit& unit,
                           float* out,
                           int frames,
                           float shape,
                           double phaseOffset,
                           int warpCode,
                           float warpAmount) noexcept
{
    // The clamp covers only the two fills: frames of -3 writes nothing there, while a step gets
    // frames as passed. silencePartialEngine runs once and its value fills the whole block, unlike
    // the per-sample path.
    if (step == nullptr)
        std::fill_n (out, std::max (frames, 0), 0.0f);
    else if (unit.engineId() == partialEngine && !unit.takePartialArrays())
        std::fill_n (out, std::max (frames, 0), unit.silencePartialEngine());
    else
        step (unit, out, frames, shape, phaseOffset, warpCode, warpAmount);
}

} // namespace

void OscillatorUnit::renderModelBlock (
    float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    renderBlockOrSilence (
        modelEngineSteps (engineId()).renderBlock, *this, out, frames, shape, phaseOffset, warpCode, warpAmount);
}

void OscillatorUnit::renderModelBlockBaseline (
    float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    renderBlockOrSilence (modelEngineSteps (engineId()).renderBlockBaseline,
                          *this,
                          out,
                          frames,
                          shape,
                          phaseOffset,
                          warpCode,
                          warpAmount);
}

namespace modelframe
{

namespace
{
bool detectWideSamples() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // This runs during static initialisation, possibly before the runtime has filled in the CPU
    // data that the next call reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

// Until this file's dynamic initialisation has run, the flag reads as false.
const bool wideSamples = detectWideSamples();
} // namespace

bool wideSamplesAvailable() noexcept
{
    return wideSamples;
}

} // namespace modelframe

float OscillatorUnit::finishModelledSample (float x, double increment) noexcept
{
    // Finish is called without a null test, so the row must supply it even where its render steps
    // are null.
    return modelEngineSteps (engineId()).finish (*this, x, increment);
}

} // namespace velmor
