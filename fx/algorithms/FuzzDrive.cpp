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

/** tanh from one exponential (the library's takes the slower expm1), within
    1.4e-7 of the exact value where the library's is within 1e-7: the curves
    call it up to nine times per channel and sample when oversampling. Below
    1e-3, tanh v differs from v by less than 4e-10; above 9 it is 1 in float. */
float fastTanh (float v) noexcept
{
    const float a = std::fabs (v);
    if (a < 1.0e-3f)
        return v;
    if (a > 9.0f)
        return std::copysign (1.0f, v);
    const float e = std::exp (2.0f * a);
    return std::copysign ((e - 1.0f) / (e + 1.0f), v);
}

/** A tanh fuzz whose gain rises with the level, 0.65 for small signals and 1
    when saturated: (0.35 tanh (2|v|) + 0.65) tanh (4v), with tanh (4v) taken
    from t = tanh (2v) as 2t / (1 + t^2), so one tanh serves both. */
float fuzzCurve (float v) noexcept
{
    const float t = fastTanh (2.0f * v);
    return (0.35f * std::fabs (t) + 0.65f) * (2.0f * t / (1.0f + t * t));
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

} // namespace

void FuzzDrive::prepare (double rate) noexcept
{
    sampleRate = rate;
    for (auto& ch : channels)
        ch.filter.prepare (rate, kOversamplingQuality);
    dcCoefficient = fxOnePoleCoefficient (kDcTrackerHz, rate);
    crossoverMemo = toneMemo = ControlMemo{}; // their coefficients depend on the rate
}

FuzzDrive::BandSplit FuzzDrive::bandSplit (const FuzzDriveInputs& in) noexcept
{
    return { crossoverMemo.get (in.crossoverHz, [this] (float hz) { return fxOnePoleCoefficient (hz, sampleRate); }),
             lowGainMemo.get (in.lowGainDb, dbToGain),
             highGainMemo.get (in.highGainDb, dbToGain) };
}

float FuzzDrive::toneCoefficient (float toneHz) noexcept
{
    return toneMemo.get (toneHz, [this] (float hz) { return fxOnePoleCoefficient (hz, sampleRate); });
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
            return 2.0f * std::fabs (fastTanh (v));
        case FuzzMode::multiband:
            return 0.65f * fastTanh (gain * low) + 0.35f * std::sin (gain * high);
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
    // The drive rests at its target most of the time: resolve the curve and
    // its level only when the drive or the choices move.
    auto& memo = circuitMemo;
    if (!(memo.driveDb == in.circuitDriveDb) || memo.circuit != in.circuit || memo.compensate != in.compensate)
        memo = { in.circuitDriveDb,
                 in.circuit,
                 in.compensate,
                 DriveCircuitCurve::make (in.circuitDriveDb, in.circuit),
                 driveCircuitCompensationGain (in.circuitDriveDb, in.circuit, in.compensate) };
    const auto& curve = memo.curve;
    const float level = memo.level;
    const bool tone = in.toneHz < kToneBypassHz;
    const float toneA = tone ? toneCoefficient (in.toneHz) : 0.0f;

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
            y = fxOnePoleStep (y, toneA, ch.tone);
        *samples[c] = y * level;
    }
}

template <typename Shape>
float FuzzDrive::shapeBands (Channel& ch, float x, const BandSplit& bands, bool oversample, Shape shape) noexcept
{
    const float lp = fxOnePoleStep (x, bands.coefficient, ch.crossover);
    const float low = bands.lowGain * lp;
    const float high = bands.highGain * (x - lp);
    float y = 0.0f;
    if (oversample)
        for (const float u : kSubSamplePositions)
            y = ch.filter.process (shape (fxLerp (ch.previousLow, low, u), fxLerp (ch.previousHigh, high, u)));
    else
        y = shape (low, high);
    ch.previousLow = low;
    ch.previousHigh = high;
    return y;
}

void FuzzDrive::processFold (float& left, float& right, const FuzzDriveInputs& in) noexcept
{
    // The sag lowers the fold's drive in dB, never below 0 dB.
    const float sagDb = 20.0f * std::log10 (sagDivisor (in));
    const auto curve = SineFoldCurve::make (std::max (in.driveDb - sagDb, 0.0f), in.foldVariant == 2);
    const float bias = in.biasPercent * kBiasPerPercent;
    const float reference = curve.shape (bias);
    const auto bands = bandSplit (in);
    const bool tone = in.toneHz < kToneBypassHz;
    const float toneA = tone ? toneCoefficient (in.toneHz) : 0.0f;

    const auto fold = [&] (float low, float high) { return curve.shape (bias + low + high) - reference; };
    float* samples[] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        float y = shapeBands (ch, *samples[c], bands, in.oversample, fold);
        if (tone)
            y = fxOnePoleStep (y, toneA, ch.tone);
        *samples[c] = y;
    }
}

void FuzzDrive::processMode (float& left, float& right, const FuzzDriveInputs& in) noexcept
{
    const int mode = in.mode;
    const float gain = driveGainMemo.get (in.driveDb, dbToGain) / sagDivisor (in);
    const float bias = in.biasPercent * kBiasPerPercent;
    const float reference = modeReference (mode, gain, bias);
    const auto bands = bandSplit (in);
    // Unlike the other paths, the mode path filters at every TONE setting.
    const float toneA = toneCoefficient (in.toneHz);

    const auto shape = [&] (float low, float high) { return shapeMode (mode, low, high, gain, bias) - reference; };
    float* samples[] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const float y = shapeBands (ch, *samples[c], bands, in.oversample, shape);
        const float dc = fxOnePoleStep (y, dcCoefficient, ch.dcTracker);
        *samples[c] = kModeOutputGain * fxOnePoleStep (y - dc, toneA, ch.tone);
    }
}

} // namespace velmor
