#pragma once

#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/OversamplingFilter.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Spectrum Shaper: a stereo waveshaper with eight curves (the mode), an
    optional fourfold oversampling (the slot's quality switch), an output
    level with a curve-dependent compensation, a resonant state-variable
    cascade of one to three stages before or after the shaper whose level is
    compensated by the cascade's weight law, and an optional fixed 6 kHz
    "DARK" low-pass at the end.

    Curve 2 is a cubic soft clip that saturates at exactly +-10; curve 7 is
    a sine fold (or, with TRIANGLE, a triangle fold); the others are the
    drive circuits 1, 2, 4, 5, 6 and 7.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. Plain record. */
struct SpectrumShaperFx
{
    static constexpr int kCurves = 8;
    static constexpr int kCubicCurve = 2;
    static constexpr int kFoldCurve = 7;

    /** One trapezoidal state-variable stage (k = 1/Q). */
    struct SvfStage
    {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
        double ic1 = 0.0, ic2 = 0.0;

        void design (double frequencyHz, double q, double rate) noexcept;
        /** One step; returns {low, band} and updates the integrators. */
        std::array<double, 2> step (double x) noexcept;
    };

    void prepare (double rate) noexcept;
    void clear() noexcept;

    /** The mode (curve), the rows in their units and the quality switch. */
    void configure (int mode, const std::array<float, 32>& v, bool qualityOn) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** The resonant cascade on both channels, in place. */
    void filterCascade (float& left, float& right) noexcept;

    /** The curve at the configured drive for one bounded input. */
    float shape (float x) const noexcept;

    double sampleRate = 48000.0;
    double filterGain = 1.0;
    float driveDb = 18.0f;
    float outputGain = 1.0f;
    int32_t curve = 0;
    int32_t response = 0; ///< 0 low-pass, 1 all-pass, 2 high-pass, 3 band-pass, 4 notch
    int32_t stages = 1;
    bool filterEnabled = false, postFilter = false, dark = false, quality = false, autoGainOrTriangle = true;
    std::array<std::array<SvfStage, 3>, 2> filterStages{};
    std::array<SvfStage, 2> darkFilters{};
    std::array<OversamplingFilter, 2> oversampling{};
    std::array<float, 2> previousInput{};

    // The curve resolved for the configured drive (configure writes them).
    DriveCircuitCurve circuitCurve;
    float cubicInputScale = 0.1f; ///< 10^(drive / 20) x 0.1
    float foldRate = 0.0f;        ///< G^1.25 x pi / 20
    float foldLevel = 10.0f;      ///< G^-0.25 x 10

private:
    float filterChannel (int channel, float x) noexcept;
    float shapeChannel (int channel, float x) noexcept;
};

} // namespace velmor
