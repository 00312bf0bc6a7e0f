/*
 * Thickens each channel with delayed copies of its high-passed input whose delays are slowly
 * swept, then crossfades the result with a spreader stage. The calls build on each other in the
 * order prepare, attach, clear, configure, processSample: attach sizes the lines from the prepared
 * rate, and clear zeroes them and loads the starting phases. Both channels share one write index,
 * which processSample advances after both have used it. A lineLength of 0 marks missing storage
 * and turns processing into a pass-through.
 */
#include "fx/algorithms/VectorEnsembleFx.h"

#include "fx/algorithms/FxCrossoverSection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kLowestRateHz = 8000.0;
constexpr double kHighestRateHz = 384000.0;
constexpr double kDefaultRateHz = 48000.0;
constexpr int kLineRoom = 8;

/** The input high-pass: about 242.6 Hz with Q = 1.461314 / 2. */
constexpr double kHighPassHz = 242.595001220703;
constexpr double kHighPassTwoQ = 1.461314082145691;
/** The level of the high-passed input written to the lines, and of the direct part. */
constexpr float kLineGain = 1.0010586f;
constexpr float kDirectGain = 0.44512677f;
/** pi / 200: a 0..100 % mix control to the angle of a sin^2 law. */
constexpr float kMixAngle = 0.015707964f;
constexpr float kReferenceMotionHz = 0.45300654f;

// The 14 factors all differ, so the voices slide against each other and the left and right sweeps
// do not stay in step.
constexpr std::array<std::array<double, VectorEnsembleFx::kVoices>, 2> kRateMultipliers{ {
    { 0.98047633813782,
      1.06216530692896,
      0.88997673807671,
      1.29683985019968,
      0.70710678207728,
      1.54221142683967,
      0.59460354016584 },
    { 1.01991239073748,
      0.93711546224249,
      1.10745232905972,
      1.41421259002237,
      0.77378253192343,
      1.6817923990502,
      0.64841980260262 },
} };

constexpr VectorEnsembleFx::Phases kDefaultPhases{ {
    { 0.5509638062033,
      0.19708676787755,
      0.61400645851305,
      0.56344350317379,
      0.8561158918845,
      0.03100715253582,
      0.69858673693883 },
    { 0.79318766137301,
      0.02777097989664,
      0.73441510402388,
      0.08088024965546,
      0.98990415190978,
      0.81409405628808,
      0.6883444460137 },
} };

// std::clamp returns a NaN unchanged, so controls are made finite here before they are clamped.
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// 0, 50 and 100 % give 0, 0.5 and 1, with flat ends: 25 % gives only about 0.146.
float sineSquaredMix (float percent) noexcept
{
    const float s = std::sin (std::clamp (percent, 0.0f, 100.0f) * kMixAngle);
    return s * s;
}
} // namespace

const VectorEnsembleFx::Phases& VectorEnsembleFx::defaultInitialPhases() noexcept
{
    return kDefaultPhases;
}

int VectorEnsembleFx::voiceCount (float v) noexcept
{
    const int n = std::clamp (static_cast<int> (std::round (finiteOr (v, 4.0f))), 1, 8);
    // The count includes the direct part, so 8 uses all seven delayed voices.
    return n == 5 || n == 7 ? n + 1 : n;
}

std::size_t VectorEnsembleFx::samplesPerLine (double fs) noexcept
{
    return static_cast<std::size_t> (std::ceil (fs * kLineSeconds)) + kLineRoom;
}

std::size_t VectorEnsembleFx::floatsNeeded (double fs) noexcept
{
    // attach carves the block up in this order, both lines and then the spreader, so the two must
    // change together.
    return 2 * samplesPerLine (fs) + QuadratureSpreader::floatsNeeded (fs);
}

VectorEnsembleFx::VectorEnsembleFx() noexcept
    : voicePhases (kDefaultPhases)
    , initialPhases (kDefaultPhases)
{
}

void VectorEnsembleFx::prepare (double fs) noexcept
{
    sampleRate = std::isfinite (fs) ? std::clamp (fs, kLowestRateHz, kHighestRateHz) : kDefaultRateHz;
    const double f = std::min (0.45 * sampleRate, kHighPassHz);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    const double alpha = std::sin (w) / kHighPassTwoQ;
    const double a0 = 1.0 + alpha;
    const double c = std::cos (w);
    b0 = static_cast<float> ((1.0 + c) / 2.0 / a0);
    // b1 is -2 times b0, so the three feedforward terms sum to zero and a constant input is
    // removed.
    b1 = static_cast<float> (-(1.0 + c) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * c / a0);
    a2 = static_cast<float> ((1.0 - alpha) / a0);
    dimension.prepare (sampleRate);
}

void VectorEnsembleFx::attach (float* storage) noexcept
{
    lineLength = storage != nullptr ? samplesPerLine (sampleRate) : 0;
    lines = { storage, storage != nullptr ? storage + lineLength : nullptr };
    dimension.attach (storage != nullptr ? storage + 2 * lineLength : nullptr);
    writeIndex = 0;
}

void VectorEnsembleFx::clear() noexcept
{
    for (auto* line : lines)
        if (line != nullptr)
            std::fill_n (line, lineLength, 0.0f);
    highPassStates = {};
    dimension.clear();
    writeIndex = 0;
    signalSeen = false;
    // New initial phases reach the voices only here; setInitialPhases leaves the running ones
    // alone.
    voicePhases = initialPhases;
}

void VectorEnsembleFx::setInitialPhases (const std::array<float, 24>& d) noexcept
{
    // Starting from the defaults keeps the default wherever a stored value is not finite.
    initialPhases = kDefaultPhases;
    if (!(d[0] >= 0.5f))
        return;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < kVoices; ++j)
        {
            const float v = d[static_cast<std::size_t> (1 + kVoices * k + j)];
            if (std::isfinite (v))
            {
                // The half-cycle shift maps 0 to 0.5; 0.75 becomes 0.25 and -0.75 becomes 0.75.
                const double shifted = static_cast<double> (v) + 0.5;
                initialPhases[static_cast<std::size_t> (k)][static_cast<std::size_t> (j)] =
                    shifted - std::floor (shifted);
            }
        }
}

void VectorEnsembleFx::configure (const std::array<float, 32>& v) noexcept
{
    voiceCountValue = voiceCount (v[voices]);
    const double g = std::clamp (static_cast<double> (finiteOr (v[rate], 50.0f)) * 0.01, 0.0, 1.0);
    // The squared control is a sweep rate in hertz, 0.25 at 50 % and 1 at 100 %, before each
    // voice's multiplier.
    rateCoefficient = g * g / sampleRate;
    // Full detune gives 0.0101 s. The sweep reaches twice that, 20.2 ms, which fits the 24 ms
    // line.
    sweepDepthSeconds = static_cast<double> (std::clamp (finiteOr (v[detune], 50.0f), 0.0f, 100.0f)) * 0.0001 + 0.0001;
    ensembleMixFactor = sineSquaredMix (finiteOr (v[ensembleMix], 0.0f));
    const float dimensionPercent = finiteOr (v[dimensionMix], 0.0f);
    dimensionMixFactor =
        referenceDimension ? std::clamp (dimensionPercent * 0.01f, 0.0f, 1.0f) : sineSquaredMix (dimensionPercent);
    dimension.holdUntilSignal = referenceDimension;
    dimension.configure (std::clamp (finiteOr (v[dimensionSize], 50.0f), 0.0f, 100.0f),
                         100.0f,
                         referenceDimension ? kReferenceMotionHz : QuadratureSpreader::kDefaultMotionHz,
                         0.0f);
}

float VectorEnsembleFx::ensembleChannel (int c, float e) noexcept
{
    auto& s = highPassStates[static_cast<std::size_t> (c)];
    const float h = zeroUnlessNormal (b0 * e + s[0]);
    s[0] = zeroUnlessNormal (b1 * e - a1 * h + s[1]);
    s[1] = zeroUnlessNormal (b2 * e - a2 * h);
    float* line = lines[static_cast<std::size_t> (c)];
    // Written before the early return, so the line holds current input when the voice count is
    // raised from 1.
    line[writeIndex] = h * kLineGain;
    if (voiceCountValue <= 1)
        return e;

    float u = kDirectGain * e;
    const double depthSamples = sweepDepthSeconds * sampleRate;
    const double longest = static_cast<double> (lineLength) - 2.0;
    auto& phases = voicePhases[static_cast<std::size_t> (c)];
    const auto& multipliers = kRateMultipliers[static_cast<std::size_t> (c)];
    for (int j = 0; j < voiceCountValue - 1; ++j)
    {
        double& p = phases[static_cast<std::size_t> (j)];
        // The triangle runs from 0 at p = 0 to 2 at p = 0.5, so at 48 kHz and a depth of 0.0051 s
        // the delay sweeps between 1 and about 490.6 samples. The limits keep the interpolated
        // pair from straddling the newest and oldest samples.
        const double d = std::clamp ((2.0 - 4.0 * std::fabs (p - 0.5)) * depthSamples + 1.0, 1.0, longest);
        double r = static_cast<double> (writeIndex) - d;
        if (r < 0.0)
            r += static_cast<double> (lineLength);
        const double whole = std::floor (r);
        auto i = static_cast<std::size_t> (whole);
        // Adding lineLength to a tiny negative r can round to lineLength itself, one past the end;
        // that position is sample 0.
        if (i >= lineLength)
            i = 0;
        const std::size_t next = i + 1 >= lineLength ? 0 : i + 1;
        const auto weight = static_cast<float> (r - whole);
        u += line[i] + weight * (line[next] - line[i]);
        if (signalSeen)
        {
            const double moved = p + multipliers[static_cast<std::size_t> (j)] * rateCoefficient;
            p = moved - std::floor (moved);
        }
    }
    return (u - e) * ensembleMixFactor + e;
}

void VectorEnsembleFx::processSample (float& left, float& right) noexcept
{
    if (lineLength == 0)
        return;
    // Stops such a sample before it reaches the output and the spreader. clear also returns the
    // voices to their initial phases, where they hold until the next non-zero input.
    if (!std::isfinite (left) || !std::isfinite (right))
    {
        left = right = 0.0f;
        clear();
        return;
    }
    if (left != 0.0f || right != 0.0f)
        signalSeen = true;
    const float wetLeft = ensembleChannel (0, left);
    const float wetRight = ensembleChannel (1, right);
    if (++writeIndex >= lineLength)
        writeIndex = 0;
    // The spreader works on copies, because the crossfade below still needs the ensemble output.
    float dl = wetLeft, dr = wetRight;
    dimension.processSample (dl, dr);
    left = (dl - wetLeft) * dimensionMixFactor + wetLeft;
    right = (dr - wetRight) * dimensionMixFactor + wetRight;
}

} // namespace velmor
