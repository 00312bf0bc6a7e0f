// Flanger Extended (type 25): a swept read of the history lines against the
// dry signal ("Classic", "Negative") or against a 10 ms reference that the
// sweep crosses ("Through Zero"), with a toned feedback path, a drive, a
// second LFO and width. The flanger engine setting picks the standard
// engine or the "Lumen" engines, whose feedback path is a trapezoidal
// low-pass and high-pass pair and whose engine 2 follows the tempo.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kClassic = 0, kThroughZero = 1, kNegative = 2;
constexpr int kStandardEngine = 0, kTempoRelativeEngine = 2;

namespace control
{
constexpr int rate = 0, depth = 1, delay = 2, feedback = 3, stereo = 4, width = 5, shape = 6;
}
namespace detail
{
constexpr int feedbackTone = 0, lowCut = 1, drive = 2, secondDepth = 3, secondRate = 4, tzInvert = 5;
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr uint64_t kCoefficientInterval = 32;
/** "Through Zero": the reference sits 10 ms back, the sweep around it. */
constexpr double kThroughZeroMs = 10.0;
/** The standard engine's tap never comes closer than 0.1 ms. */
constexpr double kShortestTapMs = 0.1;
/** The Lumen engines read at least 2 samples back. */
constexpr double kShortestLumenSamples = 2.0;
/** The second LFO's phase step between the channels (radians). */
constexpr double kSecondChannelStep = 0.93;
/** The Lumen engines' triangle starts a quarter cycle on, at its centre. */
constexpr double kTriangleQuarter = 0.25;
/** The Lumen corners stay below 0.49 fs. */
constexpr double kHighestLumenFraction = 0.49;
/** Engine 2 runs its LFO at "RATE" x tempo / 120 BPM. */
constexpr double kReferenceTempoBpm = 120.0;

/** The trapezoidal one-pole's gain u / (u + 1) at f Hz. */
float trapezoidalCoefficient (float hz, double fs) noexcept
{
    const double u = std::tan (std::numbers::pi * std::min (kHighestLumenFraction, static_cast<double> (hz) / fs));
    return static_cast<float> (u / (u + 1.0));
}

bool usesLumenEngine (int engine, int mode) noexcept
{
    return engine != kStandardEngine && mode != kThroughZero;
}
} // namespace

void FxSlotEngine::processFlangerExtended (float& left, float& right) noexcept
{
    const int mode = settingsCopy.mode;
    const int engine = settingsCopy.flangerEngine;
    const double fs = sampleRate;
    const double ms = 0.001 * fs;

    if (usesLumenEngine (engine, mode))
        processLumenFlanger (left, right);
    else
    {
        if (sampleCounter % kCoefficientInterval == 0)
            flanger.colour = FxColourCoefficients::design (
                detailValues[detail::feedbackTone], detailValues[detail::lowCut], detailValues[detail::drive], fs);
        const int shape = static_cast<int> (mainValues[control::shape]);
        const float polarity =
            mode == kNegative ? -1.0f : (mode == kThroughZero ? 1.0f - 2.0f * detailValues[detail::tzInvert] : 1.0f);
        const float fb = mainValues[control::feedback] * 0.01f;
        std::array<float, 2> y{};
        const std::array<float, 2> dry{ left, right };
        float* present[2] = { &historyLeft[historyWrite], &historyRight[historyWrite] };
        for (int c = 0; c < 2; ++c)
        {
            auto& ch = flanger.channels[static_cast<std::size_t> (c)];
            const double d =
                mainValues[control::depth] *
                modulationLfo::shapeAt (
                    shape, modulationLfo::fraction (flanger.lfoPhase + c * mainValues[control::stereo] / 360.0));
            const double e =
                detailValues[detail::secondDepth] * std::sin (kTwoPi * flanger.secondPhase + kSecondChannelStep * c);
            float reference = dry[static_cast<std::size_t> (c)];
            double swept = std::max (d + mainValues[control::delay] + e, kShortestTapMs);
            if (mode == kThroughZero)
            {
                reference = readHistory (c, kThroughZeroMs * ms);
                swept = d + kThroughZeroMs + e;
            }
            const float h = fxModulationDrive (
                ch.previousDrive, readHistory (c, std::max (swept, kShortestTapMs) * ms), flanger.colour.driveGain);
            const float toned = fxOnePoleStep (h, flanger.colour.tone, ch.feedbackTone);
            const float fed = toned - fxOnePoleStep (toned, flanger.colour.lowCut, ch.lowCut);
            *present[c] = fxLineValue (*present[c] + fed * fb);
            y[static_cast<std::size_t> (c)] = (polarity * h + reference) * 0.5f;
        }
        finishFlanger (left, right, y[0], y[1]);
    }

    double lfoRate = mainValues[control::rate];
    if (engine == kTempoRelativeEngine && mode != kThroughZero && !settingsCopy.tempoSync)
        lfoRate *= settingsCopy.tempoBpm / kReferenceTempoBpm;
    flanger.lfoPhase = modulationLfo::advance (flanger.lfoPhase, lfoRate / fs);
    flanger.secondPhase = modulationLfo::advance (flanger.secondPhase, detailValues[detail::secondRate] / fs);
}

void FxSlotEngine::processLumenFlanger (float& left, float& right) noexcept
{
    const double fs = sampleRate;
    if (sampleCounter % kCoefficientInterval == 0)
    {
        flanger.colour.tone = trapezoidalCoefficient (detailValues[detail::feedbackTone], fs);
        flanger.colour.lowCut = trapezoidalCoefficient (detailValues[detail::lowCut], fs);
        flanger.colour.driveGain = std::pow (10.0f, detailValues[detail::drive] / 20.0f);
    }
    const int shape = static_cast<int> (mainValues[control::shape]);
    const double quarter = shape == modulationLfo::triangle ? kTriangleQuarter : 0.0;
    const bool drive = detailValues[detail::drive] > 0.0f;
    const float fb = (settingsCopy.mode == kNegative ? -0.01f : 0.01f) * mainValues[control::feedback];
    std::array<float, 2> y{};
    float* present[2] = { &historyLeft[historyWrite], &historyRight[historyWrite] };
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = flanger.channels[static_cast<std::size_t> (c)];
        const double d = modulationLfo::shapeAt (
            shape, modulationLfo::fraction (flanger.lfoPhase + c * mainValues[control::stereo] / 360.0 + quarter));
        const double delayMs =
            (d + 1.0) * mainValues[control::depth] + mainValues[control::delay] +
            detailValues[detail::secondDepth] * std::sin (kTwoPi * flanger.secondPhase + kSecondChannelStep * c);
        float h = readHistory (c, std::max (delayMs * 0.001 * fs, kShortestLumenSamples));
        if (drive)
            h = fxModulationDrive (ch.previousDrive, h, flanger.colour.driveGain);
        // The trapezoidal low-pass at the feedback tone, then the high-pass at the low cut.
        const float w = (h - ch.feedbackTone) * flanger.colour.tone;
        const float low = ch.feedbackTone + w;
        ch.feedbackTone = fxLineValue (low + w);
        const float w2 = (low - ch.lowCut) * flanger.colour.lowCut;
        const float out = low - (ch.lowCut + w2);
        ch.lowCut = fxLineValue (ch.lowCut + 2.0f * w2);
        *present[c] = fxLineValue (*present[c] + out * fb);
        y[static_cast<std::size_t> (c)] = out;
    }
    finishFlanger (left, right, y[0], y[1]);
}

void FxSlotEngine::finishFlanger (float& left, float& right, float yLeft, float yRight) noexcept
{
    const float mid = (yLeft + yRight) * 0.5f;
    const float side = (yLeft - yRight) * 0.5f * mainValues[control::width] * 0.01f;
    left = mid + side;
    right = mid - side;
}

} // namespace velmor
