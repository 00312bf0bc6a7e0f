#pragma once

#include "engine/sources/ModelWavePrimitives.h"

#include <array>

// The family of modelled oscillator engines (engine ids 1..13). The unit's
// frame (ModelEngineFrame.h) does what every engine shares: phase, warp,
// smoothing, pitch drift, the band-limit references, the finishing stage's
// refresh and DC blocker, the declick and the phase advance. What differs
// per engine is a row of steps in one table (ModelEngineTable.cpp); each
// engine keeps its steps in a file pair of its own and makes its row from
// them with modelEngineRow. Adding an engine is adding its row.

namespace velmor
{

struct OscillatorUnit;

/** What an engine's render step reads of a sample besides its phases,
    set by the frame: the same for every sample of a settled block. */
struct ModelSampleFrame
{
    double sampleRate = 44100.0; ///< fs of the unit
    double increment = 0.0;      ///< inc: the drifted increment the phase advances by
    double step = 0.0;           ///< h: inc clamped to [1e-10, 0.49]
    double fade = 0.0;           ///< A: the classic engines' harmonic fade, 1 low, 0 from h = 0.45 / 7
    double bendReach = 0.0;      ///< L12 = (0.45 - 12 h) / 0.35, unclamped
    double character = 0.0;      ///< c, smoothed
    double shape = 0.0;          ///< s, smoothed
    double controlA = 0.0;       ///< P1, smoothed
    double controlB = 0.0;       ///< P2, smoothed
    double controlC = 0.0;       ///< P3, smoothed
    int wave = 0;                ///< the base-wave choice

    /** The harmonics of the engine phase p (one sample or four). */
    template <typename L>
    modelwave::HarmonicSource<L> harmonics (L p) const noexcept
    {
        return { p, step };
    }
};

/** One engine's row: its sample through the frame (renderSample), a run of
    samples with the same inputs (renderBlock: the same samples and state as
    renderSample one by one) and its finishing stage alone (finish, for
    applySourceFinish). A null renderSample marks an engine still to come:
    it renders silence and leaves the unit untouched. */
struct ModelEngineSteps
{
    using SampleStep = float (*) (OscillatorUnit& unit,
                                  float shape,
                                  double phaseOffset,
                                  int warpCode,
                                  float warpAmount,
                                  float fmIndexOffset) noexcept;
    using BlockStep = void (*) (OscillatorUnit& unit,
                                float* out,
                                int frames,
                                float shape,
                                double phaseOffset,
                                int warpCode,
                                float warpAmount) noexcept;
    using FinishStep = float (*) (OscillatorUnit& unit, float x, double increment) noexcept;

    SampleStep renderSample = nullptr;
    BlockStep renderBlock = nullptr;
    FinishStep finish = nullptr;
    /** renderBlock in the baseline instructions whatever the processor supports (the tests compare both forms). */
    BlockStep renderBlockBaseline = nullptr;
};

inline constexpr int firstModelEngine = 1;
inline constexpr int lastModelEngine = 13;

/** The rows of engines 1..13 in engine order (ModelEngineTable.cpp). */
extern const std::array<const ModelEngineSteps*, lastModelEngine> modelEngineRows;

/** The row of a modelled engine (clamped to 1..13). Constant; any thread. */
inline const ModelEngineSteps& modelEngineSteps (int engine) noexcept
{
    const int e = engine < firstModelEngine ? firstModelEngine : (engine > lastModelEngine ? lastModelEngine : engine);
    return *modelEngineRows[static_cast<size_t> (e - firstModelEngine)];
}

} // namespace velmor
