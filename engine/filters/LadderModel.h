#pragma once

#include <array>

namespace velmor
{

/** A second-order section in transposed direct form. */
struct LadderSection
{
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/** The ladder circuit of model 1: four nonlinear stages in a feedback loop,
    integrated in sub-steps per sample (exponential Euler, Runge-Kutta,
    midpoint or an implicit Newton solve), with anti-alias sections on the
    fourth stage when its cutoff warp is on. Plain record of the filter
    channel; every operation runs on the owner's audio thread and allocates
    nothing. */
struct LadderModel
{
    static constexpr int sectionCount = 4;

    double sampleRate = 48000.0;
    double g = 0.05;
    double w = 0.1; // time step of one sub-step
    double feedback = 0.0;
    double saturationScale = 1.0;
    double outputGain = 1.0;
    double shapeMix = 0.5;
    int oversamplingFactor = 2; // sub-steps per sample
    int loopMode = 0;           // integration method
    int saturatorKind = 0;
    int warpTableChoice = 0;  // 2 also holds the input until the last sub-step and delays the output a sample
    bool warpEnabled = false; // also switches the anti-alias sections on
    std::array<LadderSection, sectionCount> sections{};
    std::array<double, 4> states{};
    double previousInput = 0.0;
    double solverEstimate = 0.0;
    double delayedOutput = 0.0;
    int redesignCountdown = 0;

    /** Cutoff warp, integrator gain, time step, feedback, drive and output gain. */
    void design (double cutoffHz, double resonance, double drive, double newOutputGain) noexcept;

    /** Stage saturation law at a stage index: value and slope. */
    void saturate (double x, int stage, double& value, double& slope) const noexcept;
    double saturated (double x, int stage) const noexcept;

    /** Derivative vector of the four stages for a loop input and stage outputs. */
    std::array<double, 4> stageDifferences (double input, const std::array<double, 4>& y) const noexcept;

    /** One sample of the solved circuit (the owner redesigns it every 16 samples). */
    double process (double input) noexcept;

    /** Clears the integrator, section and solver states and the redesign countdown. */
    void clearStates() noexcept;

private:
    void integrate (double start, double end, double subStepInput) noexcept;
    void solveImplicit (double input) noexcept;
    double lastStageOutput = 0.0;
};

/** Anti-alias sections of the ladder circuit, at fixed fractions of its rate. */
struct OversamplingLowpass
{
    static void design (LadderModel& ladder) noexcept;
};

/** Saturation scale of the ladder circuit for the channel's linear drive. */
double ladderDriveLevel (double drive) noexcept;

} // namespace velmor
