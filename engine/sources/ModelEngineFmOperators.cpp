/*
 * Plugs the unit's operator bank into the shared engine frame, which smooths the controls and
 * declicks while the bank makes samples singly or, once the frame holds, in blocks.
 */
#include "engine/sources/ModelEngineFmOperators.h"

#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

struct FmOperatorsEngine
{
    /** The bank at the clamped increment's frequency, with the Shape and the Character as its colour. */
    static float
    renderUnit (OscillatorUnit& unit, const ModelSampleFrame& f, double phaseOffset, float fmIndexOffset) noexcept
    {
        // Step times rate gives hertz: 0.01 at 48000 is 480.
        return unit.fmBank.render (f.step * f.sampleRate,
                                   phaseOffset,
                                   fmIndexOffset,
                                   static_cast<float> (f.shape),
                                   static_cast<float> (f.character));
    }

    // The frame advances the engine phase itself after this call, so it must not be stepped here.
    static void renderUnitBlock (
        OscillatorUnit& unit, const ModelSampleFrame& f, double phaseOffset, float* out, int n, bool wide) noexcept
    {
        unit.fmBank.renderBlock (out,
                                 n,
                                 f.step * f.sampleRate,
                                 phaseOffset,
                                 static_cast<float> (f.shape),
                                 static_cast<float> (f.character),
                                 wide);
    }

    // The block path skips the finishing stage, so single samples must skip it too, or the output
    // would change character where the frame settles.
    static bool passesUnfinished (const ModelSampleFrame&) noexcept { return true; }
};

} // namespace

constinit const ModelEngineSteps fmOperatorsEngineSteps = modelEngineRow<FmOperatorsEngine>();

} // namespace velmor
