#include "fx/algorithms/SpectrumPitchEchoFx.h"

#include "engine/modulation/LfoRandom.h"
#include "fx/algorithms/FxSharedRoutines.h"
#include "fx/algorithms/FxSlotEngine.h"
#include "fx/algorithms/ResamplingKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0, kMaxRateHz = 384000.0;
constexpr int kModeCount = 3;
constexpr int kUpperFeedbackMode = 1;
constexpr double kOctave = 12.0;
/** The filters' corners stay between 10 Hz and 0.45 of the rate. */
constexpr double kMinCornerHz = 10.0, kHighestCornerOfRate = 0.45;
/** Butterworth sections: alpha = sin(w) / (2 Q) with Q = 1 / sqrt 2. */
constexpr float kTwoQ = 1.41421354f;
/** Below this many semitones the heads sweep less than the full window. */
constexpr double kFullSweepSemitones = 0.03;
/** Head windows in seconds by the size of the shift: wider shifts take
    longer windows, so the heads jump less often. */
constexpr double windowSecondsFor (double semitones) noexcept
{
    return semitones < 4.0 ? 0.03 : (semitones < 8.0 ? 0.06 : (semitones < 16.0 ? 0.12 : 0.24));
}

double frac (double x) noexcept
{
    return x - std::floor (x);
}

/** A section whose states and output have all fallen below this is cleared. */
constexpr float kSectionFloor = 1.0e-30f;

PitchEchoBiquad design (bool highPass, double cornerHz, double fs) noexcept
{
    const double f = std::clamp (cornerHz, kMinCornerHz, kHighestCornerOfRate * fs);
    const double w = 2.0 * std::numbers::pi * f / fs;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / static_cast<double> (kTwoQ);
    const double a0 = 1.0 + alpha;
    const double edge = highPass ? (1.0 + cosW) * 0.5 : (1.0 - cosW) * 0.5;
    const double middle = highPass ? -(1.0 + cosW) : 1.0 - cosW;
    return { static_cast<float> (edge / a0),
             static_cast<float> (middle / a0),
             static_cast<float> (edge / a0),
             static_cast<float> (-2.0 * cosW / a0),
             static_cast<float> ((1.0 - alpha) / a0) };
}

/** One transposed-direct-form step. A non-finite value clears the section
    and gives 0. A section is cleared only as a whole, once its output and
    both states are below 1e-30: the low-cut section sits close to z = 1,
    where clearing one state alone (a subnormal one, say) would start a
    response a few hundred times larger that the feedback keeps going for
    ever, so the tail would never end in exact silence. */
float biquad (const PitchEchoBiquad& q, float& s1, float& s2, float x) noexcept
{
    const float out = q.b0 * x + s1;
    s1 = q.b1 * x - q.a1 * out + s2;
    s2 = q.b2 * x - q.a2 * out;
    if (!std::isfinite (out) || !std::isfinite (s1) || !std::isfinite (s2))
    {
        s1 = s2 = 0.0f;
        return 0.0f;
    }
    if (std::fabs (out) < kSectionFloor && std::fabs (s1) < kSectionFloor && std::fabs (s2) < kSectionFloor)
    {
        s1 = s2 = 0.0f;
        return 0.0f;
    }
    return out;
}
} // namespace

void SpectrumPitchEchoFx::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : 48000.0;
    stored.fill (-1.0f);
    mode = -1;
    reset();
}

void SpectrumPitchEchoFx::reset() noexcept
{
    for (auto& tap : taps)
    {
        tap.phase = 0.25;
        tap.offsets = {};
    }
    mainStates = {};
    octaveStates = {};
    generator = kGeneratorSeed;
    octaveReads = 0;
}

void SpectrumPitchEchoFx::designTap (PitchEchoTap& tap, double delay, double semitones) const noexcept
{
    tap.delay = delay;
    tap.semitones = semitones;
    tap.ratio = std::exp2 (semitones / 12.0);
    const double window = windowSecondsFor (std::fabs (semitones)) * sampleRate;
    tap.window = std::clamp (window, kMinDelaySamples, std::max (kMinDelaySamples, 2.0 * (delay - kMinDelaySamples)));
}

void SpectrumPitchEchoFx::configure (const std::array<float, kControlCount>& v,
                                     int requestedMode,
                                     double maxDelay) noexcept
{
    const int m = std::clamp (requestedMode, 0, kModeCount - 1);
    bool same = m == mode;
    for (int i = 0; i < pitchEchoControl::count && same; ++i)
        same = v[static_cast<std::size_t> (i)] == stored[static_cast<std::size_t> (i)]; // NaN never equals
    if (same)
        return;
    mode = m;
    std::copy_n (v.begin(), pitchEchoControl::count, stored.begin());

    const double fs = sampleRate;
    feedback = std::clamp (v[pitchEchoControl::feedback] * 0.01f, 0.0f, 1.0f);
    if (!std::isfinite (feedback))
        feedback = 0.0f;
    const double jitter = static_cast<double> (v[pitchEchoControl::jitter]) * fs / 1000.0;
    jitterDepth = std::isfinite (jitter) && jitter > 0.0 ? jitter : 0.0;

    highPass = design (true, v[pitchEchoControl::lowCut], fs);
    lowPass = design (false, v[pitchEchoControl::highCut], fs);

    const double longest = std::max (kMinDelaySamples, maxDelay);
    const double time = v[pitchEchoControl::time], offset = v[pitchEchoControl::timeOffset];
    const auto delayOf = [&] (double ms)
    {
        const double d = ms * fs / 1000.0 + 1.0;
        return std::isfinite (d) ? std::clamp (d, kMinDelaySamples, longest) : kMinDelaySamples;
    };
    const double leftDelay = delayOf (time - 0.5 * offset), rightDelay = delayOf (time + 0.5 * offset);

    const double halfDetune = static_cast<double> (v[pitchEchoControl::detune]) / 200.0;
    const double pitch = v[pitchEchoControl::pitch];
    const double octave = mode == kUpperFeedbackMode ? kOctave : -kOctave;
    designTap (taps[mainLeft], leftDelay, pitch - halfDetune);
    designTap (taps[mainRight], rightDelay, pitch + halfDetune);
    designTap (taps[octaveLeft], leftDelay, octave - halfDetune);
    designTap (taps[octaveRight], rightDelay, octave + halfDetune);
}

double SpectrumPitchEchoFx::nextOffset() noexcept
{
    generator = lfoRandom::xorshiftStep (generator);
    return static_cast<double> (generator & 0xFFFFFFu) * (1.0 / 8388608.0) - 1.0;
}

float SpectrumPitchEchoFx::readTap (PitchEchoTap& tap, int channel, const FxSlotEngine& history, bool quality) noexcept
{
    double increment = (1.0 - tap.ratio) / tap.window;
    if (increment == 0.0 && jitterDepth == 0.0)
        return history.readHistory (channel, tap.delay);
    if (increment == 0.0)
        increment = 1.0 / tap.window; // jitter alone: the heads crossfade once per window

    const double depth = std::min (1.0, std::fabs (tap.semitones) / kFullSweepSemitones);
    const double a = std::sin (std::numbers::pi * tap.phase);
    const std::array<double, 2> weights{ a * a, 1.0 - a * a };
    const bool sinc = quality && tap.ratio > kPlainReadMaxRatio;
    const double newPhase = frac (tap.phase + increment);
    double sum = 0.0;
    for (std::size_t h = 0; h < 2; ++h)
    {
        const double p = frac (tap.phase + 0.5 * static_cast<double> (h));
        const double d =
            std::max (kMinDelaySamples, tap.delay + (p - 0.5) * tap.window * depth + tap.offsets[h] * jitterDepth);
        const float x =
            sinc ? history.readHistoryWindowedSinc (channel, d, tap.ratio) : history.readHistory (channel, d);
        sum += weights[h] * static_cast<double> (x);
        // A head that wraps jumps to the other end of the window, where its
        // weight is 0: that is when it takes a new random offset.
        if (jitterDepth > 0.0 && std::fabs (frac (newPhase + 0.5 * static_cast<double> (h)) - p) > 0.5)
            tap.offsets[h] = nextOffset();
    }
    tap.phase = newPhase;
    return static_cast<float> (sum);
}

float SpectrumPitchEchoFx::filter (FilterPairStates& states, int channel, float x) const noexcept
{
    auto& hp = states.highPass[static_cast<std::size_t> (channel)];
    auto& lp = states.lowPass[static_cast<std::size_t> (channel)];
    return biquad (lowPass, lp.s1, lp.s2, biquad (highPass, hp.s1, hp.s2, x));
}

std::array<float, 2>
SpectrumPitchEchoFx::processSample (float& left, float& right, const FxSlotEngine& history, bool quality) noexcept
{
    std::array<float, 2> writes{};
    float* io[2] = { &left, &right };
    const bool octaveFeedback = mode != 0 && feedback > 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c];
        const float y =
            filter (mainStates, c, readTap (taps[static_cast<std::size_t> (mainLeft + c)], c, history, quality));
        float f = y;
        if (octaveFeedback)
        {
            f = filter (
                octaveStates, c, readTap (taps[static_cast<std::size_t> (octaveLeft + c)], c, history, quality));
            ++octaveReads;
        }
        writes[static_cast<std::size_t> (c)] = fxLineValue (x + feedback * f);
        *io[c] = y;
    }
    return writes;
}

} // namespace velmor
