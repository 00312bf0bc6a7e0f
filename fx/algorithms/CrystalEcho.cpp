#include "fx/algorithms/CrystalEcho.h"

#include "engine/sources/TableRead.h"
#include "fx/algorithms/PitchHarmonyControls.h"
#include "fx/algorithms/ResamplingKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kLineSeconds = 6.1;
/** Room past the longest read: the sinc kernel reaches 8 samples beyond it. */
constexpr int32_t kLineRoom = 32;
constexpr std::array<double, CrystalEcho::diffusersPerEcho> kDiffuserSeconds{ 0.0053, 0.0117, 0.0191 };
/** Echo B's diffusers are longer by an irrational-looking factor, so the two
    echoes do not smear in step. */
constexpr std::array<double, CrystalEcho::echoCount> kDiffuserEchoScale{ 1.0, 1.137 };
constexpr std::array<double, CrystalEcho::echoCount> kStartPhases{ 0.07, 0.43 };
constexpr int32_t kRefreshInterval = 32;
constexpr double kToneHz = 10000.0;
constexpr double kToneLimit = 0.4; ///< of the sample rate
constexpr double kDcHz = 10.0;
/** Grains start 10 samples behind the write position, so the newest sample
    a grain reads is always written and the kernel never reaches past it. */
constexpr double kGrainReadOffset = 10.0;
constexpr double kShortestGrainSamples = 16.0;
constexpr float kDiffuserGain = 0.57f;
constexpr float kFeedbackLimit = 8.0f;
constexpr float kSmallestWindowSum = 0.001f;
/** Each line takes mostly its own channel and a little of the other. */
constexpr float kOwnChannel = 0.85f, kOtherChannel = 0.15f;
/** "WINDOW" 15..120 ms sets the grain window from sine over sine^2 to sine^4. */
constexpr float kWindowMinMs = 15.0f, kWindowSpanMs = 105.0f;

int32_t echoLineSize (double fs) noexcept
{
    return static_cast<int32_t> (kLineSeconds * fs) + kLineRoom;
}

int32_t diffuserSize (int echo, int stage, double fs) noexcept
{
    return static_cast<int32_t> (kDiffuserEchoScale[static_cast<std::size_t> (echo)] *
                                 kDiffuserSeconds[static_cast<std::size_t> (stage)] * fs) +
           kLineRoom;
}

float onePoleCoefficient (double hz, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * hz / fs));
}

/** The grain window for sin (pi p) of a grain's position p (0..1) and a
    shape w: sine at 0, sine^2 at 0.5, sine^4 at 1, blended linearly between. */
float grainWindow (float s, float w) noexcept
{
    const float s2 = s * s;
    return w < 0.5f ? s + 2.0f * w * (s2 - s) : s2 + (2.0f * w - 1.0f) * (s2 * s2 - s2);
}

/** cos and sin of k pi / N for the grains k = 0..N - 1 of two and of four
    grains: grain k's sin (pi p) is |sin (pi p0) cos + cos (pi p0) sin| of
    the first grain's position p0, one sine and cosine for all of them. */
constexpr std::array<std::array<float, 2>, 4> kTwoGrainOffsets{ { { 1.0f, 0.0f }, { 0.0f, 1.0f }, {}, {} } };
constexpr std::array<std::array<float, 2>, 4> kFourGrainOffsets{
    { { 1.0f, 0.0f }, { 0.70710678f, 0.70710678f }, { 0.0f, 1.0f }, { -0.70710678f, 0.70710678f } }
};
} // namespace

std::size_t CrystalEcho::floatsNeeded (double fs) noexcept
{
    std::size_t total = echoCount * static_cast<std::size_t> (echoLineSize (fs));
    for (int e = 0; e < echoCount; ++e)
        for (int s = 0; s < diffusersPerEcho; ++s)
            total += static_cast<std::size_t> (diffuserSize (e, s, fs));
    return total;
}

void CrystalEcho::prepare (double fs, float* storage) noexcept
{
    kernels = getResamplingKernelTable();
    sampleRate = static_cast<float> (fs);
    toneCoefficient = onePoleCoefficient (std::min (kToneLimit * fs, kToneHz), fs);
    dcCoefficient = onePoleCoefficient (kDcHz, fs);
    float* cursor = storage;
    for (int e = 0; e < echoCount; ++e)
    {
        auto& line = lines[static_cast<std::size_t> (e)];
        line.attach (cursor, echoLineSize (fs));
        if (cursor != nullptr)
            cursor += line.size;
        for (int s = 0; s < diffusersPerEcho; ++s)
        {
            auto& diffuser = diffusers[static_cast<std::size_t> (e)][static_cast<std::size_t> (s)];
            diffuser.attach (cursor, diffuserSize (e, s, fs));
            if (cursor != nullptr)
                cursor += diffuser.size;
        }
    }
    reset();
}

void CrystalEcho::reset() noexcept
{
    for (int e = 0; e < echoCount; ++e)
    {
        lines[static_cast<std::size_t> (e)].clear();
        for (auto& diffuser : diffusers[static_cast<std::size_t> (e)])
            diffuser.clear();
        echoes[static_cast<std::size_t> (e)] = Echo{};
        echoes[static_cast<std::size_t> (e)].grainPhase = kStartPhases[static_cast<std::size_t> (e)];
    }
    countdown = 0;
}

void CrystalEcho::refreshCoefficients (const float* controls, const float* detail) noexcept
{
    echoes[0].ratio = std::exp2 (controls[pitchControl::shift] / 12.0);
    echoes[1].ratio = std::exp2 (detail[pitchDetail::shiftB] / 12.0);
    for (auto& echo : echoes)
        echo.kernelClass = echo.ratio > kPlainReadMaxRatio ? resamplingKernelClass (echo.ratio) : -1;
}

float CrystalEcho::readGrains (int e, double baseDelay, double grainLength, float windowShape, int grains) noexcept
{
    const auto& line = lines[static_cast<std::size_t> (e)];
    const auto& echo = echoes[static_cast<std::size_t> (e)];
    // The read delay grows by ratio + 1 samples per sample while time moves
    // on by one: the grain plays the line backwards at the pitch ratio.
    const double sweep = (echo.ratio + 1.0) * grainLength;
    const auto& offsets = grains == 4 ? kFourGrainOffsets : kTwoGrainOffsets;
    const float firstSine = std::sin (std::numbers::pi_v<float> * static_cast<float> (echo.grainPhase));
    const float firstCosine = std::cos (std::numbers::pi_v<float> * static_cast<float> (echo.grainPhase));
    float sum = 0.0f, weight = 0.0f;
    for (int k = 0; k < grains; ++k)
    {
        double p = static_cast<double> (k) * (1.0 / grains) + echo.grainPhase;
        p = wrapPhaseUnitQuick (p);
        const auto& offset = offsets[static_cast<std::size_t> (k)];
        const float window = grainWindow (std::fabs (firstSine * offset[0] + firstCosine * offset[1]), windowShape);
        const double delay = baseDelay + kGrainReadOffset + sweep * p;
        const float read =
            echo.kernelClass < 0 ? line.readLinear (delay) : readWindowedSinc (delay, echo.kernelClass, line, *kernels);
        sum += window * read;
        weight += window;
    }
    return sum / std::max (weight, kSmallestWindowSum);
}

float CrystalEcho::diffuse (int e, float x) noexcept
{
    for (auto& line : diffusers[static_cast<std::size_t> (e)])
    {
        const float z = line.read (line.size - 3);
        const float out = z - kDiffuserGain * x;
        line.write (fxLineValue (kDiffuserGain * out + x));
        x = out;
    }
    return x;
}

void CrystalEcho::processSample (
    float& left, float& right, const float* controls, const float* detail, bool highQuality) noexcept
{
    if (!isAttached())
    {
        left = right = 0.0f;
        return;
    }
    if (countdown-- <= 0)
    {
        countdown = kRefreshInterval - 1;
        refreshCoefficients (controls, detail);
    }

    const float cross = detail[pitchDetail::crossFeed] * 0.01f;
    const float feedbackA = controls[pitchControl::feedback] * 0.01f * echoes[0].feedback;
    const float feedbackB = detail[pitchDetail::feedbackB] * 0.01f * echoes[1].feedback;
    lines[0].write (
        fxLineValue (kOwnChannel * left + kOtherChannel * right + (1.0f - cross) * feedbackA + cross * feedbackB));
    lines[1].write (
        fxLineValue (kOtherChannel * left + kOwnChannel * right + (1.0f - cross) * feedbackB + cross * feedbackA));

    const double ms = sampleRate * 0.001;
    const int grains = highQuality ? 4 : 2;
    const float windowShape = (controls[pitchControl::window] - kWindowMinMs) / kWindowSpanMs;
    const float smear = detail[pitchDetail::smear] * 0.01f;
    const int reverseControl[echoCount] = { pitchDetail::reverseA, pitchDetail::reverseB };
    const int delayControl[echoCount] = { pitchDetail::delayA, pitchDetail::delayB };
    std::array<float, echoCount> out{};
    for (int e = 0; e < echoCount; ++e)
    {
        auto& echo = echoes[static_cast<std::size_t> (e)];
        const double grainLength = std::max (detail[reverseControl[e]] * ms, kShortestGrainSamples);
        const float y = readGrains (e, detail[delayControl[e]] * ms, grainLength, windowShape, grains);
        const float v = y + (diffuse (e, y) - y) * smear;
        fxOnePoleStep (v, toneCoefficient, echo.tone);
        fxOnePoleStep (echo.tone, dcCoefficient, echo.dc);
        echo.feedback = std::clamp (echo.tone - echo.dc, -kFeedbackLimit, kFeedbackLimit);
        echo.grainPhase += 1.0 / grainLength;
        echo.grainPhase = wrapPhaseUnitQuick (echo.grainPhase);
        out[static_cast<std::size_t> (e)] = v;
    }

    // One voice sends echo A alone to the left at sqrt 2; more balance the two.
    const bool balanced = std::lround (controls[pitchControl::voices]) > 1;
    const auto& weights =
        balance.of (balanced ? detail[pitchDetail::balance] * 0.01f * std::numbers::pi_v<float> * 0.5f : 0.0f);
    left = std::numbers::sqrt2_v<float> * weights.cosine * out[0];
    right = std::numbers::sqrt2_v<float> * weights.sine * out[1];
}

} // namespace velmor
