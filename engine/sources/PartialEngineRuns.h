#pragma once

#include <array>

namespace velmor
{

struct OscillatorUnit;
struct ModelSampleFrame;

/** The partial engines' block renderers (engine 13), and the steps of the
    modelled engines' frame before an engine's sample, which the Overtone
    engine's runs share with renderModelFrame. A friend of OscillatorUnit;
    called on the audio thread by the unit's block renderers. Nothing here
    allocates or locks. */
struct PartialEngineRuns
{
    /** renderModelFrame's steps before the engine's sample: the engine
        phase p (warped where the engine warps it), the smoothing, the
        increment with its drift, the Shape and the frame f of the sample
        (ModelEngineFrame.h). */
    template <typename Engine>
    static void beginFrame (OscillatorUnit& unit,
                            float shape,
                            double phaseOffset,
                            int warpCode,
                            float warpAmount,
                            ModelSampleFrame& f,
                            double& p,
                            double& increment) noexcept;

    /** frames samples of Lumen Modal into out and side, as renderLumenModal
        and the side sample give them one by one. */
    static void lumenModalBlock (
        OscillatorUnit& unit, float* out, float* side, int frames, float tablePosition, double phaseOffset) noexcept;

    /** frames samples of Lumen Harmonic into out and side, as
        renderLumenHarmonic and the side sample give them one by one. */
    static void lumenHarmonicBlock (
        OscillatorUnit& unit, float* out, float* side, int frames, float tablePosition, double phaseOffset) noexcept;

    /** Lumen Modal's design step of a sample: when its countdown has run
        out, a design for these inputs where they moved. */
    static void stepModalDesign (OscillatorUnit& unit, const std::array<float, 6>& inputs) noexcept;
    /** Lumen Harmonic's steps 1 and 2 of a sample: the level, the live
        controls, the options and the note. */
    static void takeHarmonicControls (OscillatorUnit& unit) noexcept;
    /** Lumen Harmonic's layout and design of count partials (step 8) where
        it is due at a sample with these modulation offsets; false (nothing
        done) where it is not. */
    static bool
    designHarmonicIfDue (OscillatorUnit& unit, int count, double f, double ratioOffset, double windowScale) noexcept;
};

} // namespace velmor
