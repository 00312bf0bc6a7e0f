#include "fx/algorithms/FuzzDrive.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr float kDcTrackerHz = 12.0f;
constexpr float kModeOutputGain = 0.75f;
constexpr float kBiasPerPercent = 0.003f;
constexpr float kSagPerPercent = 0.025f; ///< SAG 100 % at a full envelope of 1 divides the drive by 3.5

/** Where the four sub-samples of an oversampled step sit between the
    previous and the current sample. */
constexpr float kSubSamplePositions[] = { 0.25f, 0.5f, 0.75f, 1.0f };

enum class FuzzMode : int
{
    fuzz = 0,
    hardClip = 1,
    rectifier = 2,
    multiband = 3,
};

/** A tanh fuzz whose gain rises with the level: 0.65 for small signals, 1 when saturated. */
float fuzzCurve (float v) noexcept
{
    return (0.35f * std::tanh (2.0f * std::fabs (v)) + 0.65f) * std::tanh (4.0f * v);
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, db * 0.05f);
}

/** The sag: the level envelope divides the drive by 1 + SAG x env x 0.025. */
float sagDivisor (const FuzzDriveInputs& in) noexcept
{
    return 1.0f + in.sagPercent * in.levelEnvelope * kSagPerPercent;
}

/** The crossover's gains and coefficient, shared by both channels in a sample. */
struct BandSplit
{
    float coefficient, lowGain, highGain;

    explicit BandSplit (const FuzzDriveInputs& in, double sampleRate) noexcept
        : coefficient (fxOnePoleCoefficient (in.crossoverHz, sampleRate))
        , lowGain (dbToGain (in.lowGainDb))
        , highGain (dbToGain (in.highGainDb))
    {
    }
};

} // namespace

void FuzzDrive::prepare (double rate) noexcept
{
    sampleRate = rate;
    for (auto& ch : channels)
        ch.filter.prepare (rate, kOversamplingQuality);
    dcCoefficient = fxOnePoleCoefficient (kDcTrackerHz, rate);
}

void FuzzDrive::reset() noexcept
{
    for (auto& ch : channels)
    {
        ch.crossover = ch.dcTracker = ch.tone = 0.0f;
        ch.previousLow = ch.previousHigh = 0.0f;
        ch.filter.clear();
    }
}

void FuzzDrive::clearOversampling() noexcept
{
    for (auto& ch : channels)
    {
        ch.previousLow = ch.previousHigh = 0.0f;
        ch.filter.clear();
    }
}

float FuzzDrive::shapeMode (int mode, float low, float high, float gain, float bias) noexcept
{
    const float v = (low + high) * gain + bias;
    switch (static_cast<FuzzMode> (mode))
    {
        case FuzzMode::hardClip:
            return std::clamp (v, -1.0f, 1.0f);
        case FuzzMode::rectifier:
            return 2.0f * std::fabs (std::tanh (v));
        case FuzzMode::multiband:
            return 0.65f * std::tanh (gain * low) + 0.35f * std::sin (gain * high);
        default:
            return fuzzCurve (v);
    }
}

float FuzzDrive::modeReference (int mode, float gain, float bias) noexcept
{
    switch (static_cast<FuzzMode> (mode))
    {
        case FuzzMode::multiband:
            return 0.0f;
        default:
            return shapeMode (mode, 0.0f, 0.0f, gain, bias);
    }
}

void FuzzDrive::process (float& left, float& right, const FuzzDriveInputs& in) noexcept
{
    if (in.circuit >= kFirstDriveCircuit)
        processCircuit (left, right, in);
    else if (in.foldVariant == 1 || in.foldVariant == 2)
        processFold (left, right, in);
    else
        processMode (left, right, in);
}

void FuzzDrive::processCircuit (float& left, float& right, const FuzzDriveInputs& in) noexcept
{
    const auto curve = DriveCircuitCurve::make (in.circuitDriveDb, in.circuit);
    const float level = driveCircuitCompensationGain (in.circuitDriveDb, in.circuit, in.compensate);
    const bool tone = in.toneHz < kToneBypassHz;
    const float toneCoefficient = tone ? fxOnePoleCoefficient (in.toneHz, sampleRate) : 0.0f;

    float* samples[] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const float x = *samples[c];
        float y = 0.0f;
        if (in.oversample)
            for (const float u : kSubSamplePositions)
                y = ch.filter.process (curve.shape (fxLerp (ch.previousLow, x, u)));
        else
            y = curve.shape (x);
        ch.previousLow = x;
        if (tone)
            y = fxOnePoleStep (y, toneCoefficient, ch.tone);
        *samples[c] = y * level;
    }
}

void FuzzDrive::processFold (float& left, float& right, const FuzzDriveInputs& in) noexcept
{
    // The sag lowers the fold's drive in dB, never below 0 dB.
    const float sagDb = 20.0f * std::log10 (sagDivisor (in));
    const auto curve = SineFoldCurve::make (std::max (in.driveDb - sagDb, 0.0f), in.foldVariant == 2);
    const float bias = in.biasPercent * kBiasPerPercent;
    const float reference = curve.shape (bias);
    const BandSplit bands (in, sampleRate);
    const bool tone = in.toneHz < kToneBypassHz;
    const float toneCoefficient = tone ? fxOnePoleCoefficient (in.toneHz, sampleRate) : 0.0f;

    float* samples[] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const float x = *samples[c];
        const float lp = fxOnePoleStep (x, bands.coefficient, ch.crossover);
        const float low = bands.lowGain * lp;
        const float high = bands.highGain * (x - lp);
        float y = 0.0f;
        if (in.oversample)
            for (const float u : kSubSamplePositions)
                y = ch.filter.process (
                    curve.shape (bias + fxLerp (ch.previousLow, low, u) + fxLerp (ch.previousHigh, high, u)) -
                    reference);
        else
            y = curve.shape (bias + low + high) - reference;
        ch.previousLow = low;
        ch.previousHigh = high;
        if (tone)
            y = fxOnePoleStep (y, toneCoefficient, ch.tone);
        *samples[c] = y;
    }
}

void FuzzDrive::processMode (float& left, float& right, const FuzzDriveInputs& in) noexcept
{
    const int mode = in.mode;
    const float gain = dbToGain (in.driveDb) / sagDivisor (in);
    const float bias = in.biasPercent * kBiasPerPercent;
    const float reference = modeReference (mode, gain, bias);
    const BandSplit bands (in, sampleRate);
    // Unlike the other paths, the mode path filters at every TONE setting.
    const float toneCoefficient = fxOnePoleCoefficient (in.toneHz, sampleRate);

    float* samples[] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const float x = *samples[c];
        const float lp = fxOnePoleStep (x, bands.coefficient, ch.crossover);
        const float low = bands.lowGain * lp;
        const float high = bands.highGain * (x - lp);
        float y = 0.0f;
        if (in.oversample)
            for (const float u : kSubSamplePositions)
                y = ch.filter.process (
                    shapeMode (mode, fxLerp (ch.previousLow, low, u), fxLerp (ch.previousHigh, high, u), gain, bias) -
                    reference);
        else
            y = shapeMode (mode, low, high, gain, bias) - reference;
        ch.previousLow = low;
        ch.previousHigh = high;
        const float dc = fxOnePoleStep (y, dcCoefficient, ch.dcTracker);
        *samples[c] = kModeOutputGain * fxOnePoleStep (y - dc, toneCoefficient, ch.tone);
    }
}

} // namespace velmor
