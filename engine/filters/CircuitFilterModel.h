#pragma once

#include "engine/sources/HalfbandOversampler2x.h"

#include <array>
#include <utility>

namespace velmor
{

/** Stage response of the saturating ladders: ((sat (a b + c) - sat (c)) / b,
    sat' (a b + c)) for a stage difference a, input scale b and bias c. */
std::pair<double, double> circuitStageResponse (double a, double b, double c) noexcept;

/** First-order antiderivative anti-aliased x / sqrt (1 + x^2), the soft
    clipper of the Prism circuit. An amount at or below 0 passes the input. */
struct AdaaSoftClip
{
    double previous = 0.0;
    bool started = false;

    double process (double input, double amount) noexcept;
};

/** The nonlinear circuit models: engine model 4 (State Variable) and the
    circuits 7 Palisade, 8 Contour, 9 Cinder, 10 Compass and 11 Prism. Each is
    a set of trapezoidal integrators through the rational saturator, solved
    per sample by a small bounded Newton iteration, run at twice the channel's
    rate below 88.2 kHz.

    Plain record owned by the filter channel. The channel writes the raw
    controls and its parameter step (updateCoefficients) fills the clamped
    fields and calls `design` between samples; `process` runs once per sample
    on the owner's audio thread. Nothing allocates, locks or throws; every
    solver clamps its steps and outputs and turns non-finite values into 0. */
struct CircuitFilterModel
{
    double baseRate = 48000.0;
    double internalRate = 96000.0;
    double g = 0.03;                      ///< tan (pi cutoff / internal rate)
    double scaledG = 0.08;                ///< 2.55 g
    double preStageCoefficient = 0.003;   ///< tan (115 pi / internal rate)
    double highPassCoefficient = 0.003;   ///< tan (pi corner / internal rate)
    double dcCoefficient = 0.0;           ///< a 2 Hz tracker at the base rate
    double attackCoefficient = 0.0;       ///< 6 ms envelope attack
    double releaseCoefficient = 0.0;      ///< 90 ms envelope release
    double envelope = 0.0;
    double lastInput = 0.0;
    std::array<double, 2> preStates{};    ///< one-pole pre-stage states
    float cutoffHz = 1000.0f;
    float resonance = 0.0f;
    float loopResonance = 0.0f;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;        ///< the resonance copy of the last design
    int circuitKind = 4;
    int oversamplingFactor = 2;
    int response = 0;
    bool steep24Db = false;
    float p1 = 0.0f;
    float p2 = 0.0f;
    int duoRevision = 0;
    int dcHighPass = 1;

    // The ladders' integrator states and their outputs' last two values.
    std::array<double, 4> states{};
    std::array<double, 4> outputs{};
    std::array<double, 4> previousOutputs{};

    /** The two-state sections: integrator states and the last two values of band and low. */
    struct Section
    {
        double bandState = 0.0;
        double lowState = 0.0;
        double band = 0.0;
        double previousBand = 0.0;
        double low = 0.0;
        double previousLow = 0.0;
    };
    std::array<Section, 2> sections{};

    int lastNewtonPasses = 0; ///< passes the last solve of a step took

    AdaaSoftClip inputClipper;
    AdaaSoftClip outputClipper;
    double dcTracker = 0.0;
    HalfbandOversampler2x oversampler;

    // Raw inputs written by the owner; the parameter step clamps them.
    std::array<float, 2> rawControls{};
    int rawDuoRevision = 0;
    int rawDcHighPass = 1;

    /** Base rate (at least 8 kHz), oversampling factor (1 from 88.2 kHz),
        caches unset, then reset and design. */
    void prepare (double rate) noexcept;

    /** Clears every state, follower, history, clipper, the tracker and the oversampler. */
    void reset() noexcept;

    /** Recomputes the coefficients from the record's clamped fields. */
    void design() noexcept;

    /** One sample at the channel's rate: input clamp, the optional 2x path, DC tracker, output clamp. */
    double process (float input) noexcept;

    /** process on each of `frames` inputs in turn, each output as a float
        (input and output may be the same array): the same bits, with the
        circuit's kind, slope and rate asked once for the run and the
        solvers' constants made once. */
    void processFrames (const float* input, float* output, int frames) noexcept;

    /** One sample of the circuit at the internal rate. */
    double step (double x) noexcept;

    /** Four saturating stages y_i = s_i + G w_i (sat (c (y_(i-1) - y_i) + bias)
        - sat (bias)) / c with y_0 = input - feedback y4, solved together;
        returns y4 (feedback 0.11 + 1). */
    double solveLadder (double input, double feedback, double inputScale, double bias, double stageGain, bool weighted) noexcept;

    /** A two-state section (band and low integrators) on section's states;
        returns its response, soft-limited to +-4. */
    double solveSection (double input, int section, double blend, double scale, double dampingFloor) noexcept;

    /** The second section of the 24 dB slope: solveSection on the second states with the 0.24 damping floor. */
    double solveSecondSection (double input, double blend, double scale) noexcept;

    /** Clamps the four stage outputs, updates the integrators and shifts the histories. */
    void commitLadder (const std::array<double, 4>& stageOutputs) noexcept;

private:
    /** Two records' samples in the two lanes of a register (CircuitModelLanes.cpp). */
    friend struct CircuitModelLanes;

    /** One stage's terms of a Newton pass over a closed chain. */
    struct ChainTerms
    {
        double residual;
        double ownSlope;
        double inputSlope;
    };

    template <typename Stage>
    void solveClosedChain (double input, double feedback, Stage stage) noexcept;

    /** solveLadder with its stages' constants (circuitTerms::LadderStageTerms) made. */
    template <typename StageTerms>
    double solveLadderWith (const StageTerms& terms, double input, double feedback) noexcept;

    /** stepCinder with its sample's terms (circuitTerms::CinderDrive) made. */
    template <typename Drive>
    double stepCinderWith (const Drive& drive) noexcept;

    /** stepCompassLadder with its constants (circuitTerms::CompassLadderTerms) made. */
    template <typename Terms>
    double stepCompassLadderWith (const Terms& terms, double u) noexcept;

    double stepCinder (double x) noexcept;
    double stepCompass (double x) noexcept;
    double stepCompassPair (double u) noexcept;
    double stepCompassLadder (double u) noexcept;
    std::array<double, 4> extrapolatedOutputs() const noexcept;
};

} // namespace velmor
