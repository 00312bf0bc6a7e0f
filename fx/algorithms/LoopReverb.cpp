/*
 * Turns a stereo input into a mono reverb tail by circulating its average through one modulated
 * delay loop. Each sample is read from the loop, smeared by two allpasses, scaled, low-passed and
 * written back with the input added; the allpass output also passes the damping filter and the
 * pre-delay to reach both channels. Storage comes from the caller: floatsNeeded gives its size,
 * and prepare must receive it before any processing. Read positions, filter states and the sample
 * count carry over between samples until a reset.
 */
#include "fx/algorithms/LoopReverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;
constexpr double kReferenceRateHz = 44100.0; ///< the design's rate: lengths scale with fs / 44100
constexpr double kStartRateHz = 48000.0;     ///< the rate of the start positions

constexpr double kLoopNominal = 8192.0; ///< loop and allpass nominal lengths at 44.1 kHz
constexpr double kLoopLineSamples = 8320.0;
constexpr double kAllpassLineSamples = 16384.0;
constexpr double kPredelaySeconds = 0.3;
constexpr double kLoopReadOffset = 48.0; ///< minimum loop-read offset at 44.1 kHz

constexpr float kAllpassCoefficient = 0.625f;
constexpr double kLoopGain = 0.3535533905932738;
constexpr double kLoopLowpassHz = 4000.0;
constexpr double kOutputGain = 0.9778905829623638;
constexpr double kMaxGlidePerSample = 0.03125;
constexpr float kSilence = 1.0e-20f;

/** The positions after a reset, in samples at 48 kHz: first allpass, second allpass, loop end. */
constexpr std::array<double, 3> kStartPositions{ 1601.3378717051735, 2581.0372529225583, 5618.748666815547 };

/** Loop-read base lengths per unit of "SIZE", samples at 44.1 kHz. */
constexpr double kFirstAllpassSize = 2352.0, kSecondAllpassSize = 3792.0, kLoopSize = 8192.0;

constexpr int kSincPhases = 128;
constexpr int kSincTaps = 32;
constexpr int kSincCentre = 15;
constexpr double kSincBandwidth = 0.9;
constexpr double kSincHalfWidth = 8.0;

int32_t lineSize (double samples) noexcept
{
    return static_cast<int32_t> (std::ceil (samples)) + 8;
}

double triangle (double u) noexcept
{
    // Starts at its peak: u = 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
    return 4.0 * std::fabs (u - std::floor (u) - 0.5) - 1.0;
}

float lineValue (double x) noexcept
{
    const auto v = static_cast<float> (x);
    // Everything stored in a line passes here, so a NaN or runaway value cannot keep circulating
    // in the feedback paths.
    return std::isfinite (v) ? std::clamp (v, -32.0f, 32.0f) : 0.0f;
}
} // namespace

LoopSincTable buildLoopSincTable() noexcept
{
    LoopSincTable table{};
    for (int i = 0; i < kSincPhases; ++i)
    {
        std::array<double, kSincTaps> row{};
        double sum = 0.0;
        for (int j = 0; j < kSincTaps; ++j)
        {
            const double a = j - kSincCentre - i / static_cast<double> (kSincPhases);
            // The window ends 8 samples from the centre. Phase 0 keeps taps 8 to 22, the later
            // phases 8 to 23; the rest stay exactly zero, which lets the reader skip them.
            if (std::fabs (a) >= kSincHalfWidth)
                continue;
            const double u = kSincBandwidth * a;
            const double sinc =
                std::fabs (u) < 1.0e-12 ? 1.0 : std::sin (std::numbers::pi * u) / (std::numbers::pi * u);
            const double window = 0.42 + 0.5 * std::cos (std::numbers::pi * a / kSincHalfWidth) +
                                  0.08 * std::cos (2.0 * std::numbers::pi * a / kSincHalfWidth);
            row[static_cast<std::size_t> (j)] = kSincBandwidth * sinc * window;
            sum += row[static_cast<std::size_t> (j)];
        }
        // Dividing by the row's sum gives each phase the same gain for a constant signal, so a
        // gliding delay does not modulate the level.
        for (int j = 0; j < kSincTaps; ++j)
            table[static_cast<std::size_t> (i)][static_cast<std::size_t> (j)] =
                static_cast<float> (row[static_cast<std::size_t> (j)] / sum);
    }
    return table;
}

const LoopSincTable& getLoopSincTable() noexcept
{
    static const LoopSincTable table = buildLoopSincTable();
    return table;
}

float LoopDelayLine::at (int32_t k) const noexcept
{
    if (k <= 0)
    {
        // Interpolation near zero delay asks for samples not yet written. With a nominal length of
        // 8192, k = 0 becomes 8192 and k = -3 becomes 8189.
        k += static_cast<int32_t> (std::lround (nominal));
        if (k <= 0)
            return 0.0f;
    }
    return line.read (k);
}

float LoopDelayLine::read (double d, Kind kind, double offset) const noexcept
{
    if (line.isEmpty() || nominal <= 0.0 || !std::isfinite (d))
        return 0.0f;
    // fmod keeps the sign of its argument, so results at or below 0 move up one length. With
    // nominal 8192 and offset 48, d = 20 gives -28, then 8164, and finally a delay of 8212.
    double wrapped = std::fmod (d - offset, nominal);
    if (wrapped <= 0.0)
        wrapped += nominal;
    wrapped += offset;
    const double whole = std::floor (wrapped);
    const auto e = static_cast<int32_t> (whole);
    const double t = wrapped - whole;

    if (kind == Kind::catmullRom)
    {
        const float a = at (e - 1), b = at (e), c = at (e + 1), f = at (e + 2);
        const auto x = static_cast<float> (t);
        // The cubic passes through the stored samples: x = 0 gives b and x approaching 1 gives c,
        // with a and f shaping the slopes.
        return b + 0.5f * x * ((c - a) + x * ((2.0f * a - 5.0f * b + 4.0f * c - f) + x * (3.0f * (b - c) + f - a)));
    }

    // The nearest lower phase is taken without blending rows, so the delay resolves to 1/128
    // sample; t = 0.5 picks row 64.
    const int phase = std::clamp (static_cast<int> (kSincPhases * t), 0, kSincPhases - 1);
    const auto& row = getLoopSincTable()[static_cast<std::size_t> (phase)];
    float sum = 0.0f;
    for (int j = 0; j < kSincTaps; ++j)
    {
        const float w = row[static_cast<std::size_t> (j)];
        if (w != 0.0f)
            sum += w * at (e + j - kSincCentre);
    }
    return sum;
}

void LoopDelayLine::write (float x) noexcept
{
    line.write (x);
    line.writtenCount = std::min (line.writtenCount, line.size - 1);
}

std::size_t LoopReverb::floatsNeeded (double fs) noexcept
{
    fs = std::clamp (fs, kMinRateHz, kMaxRateHz);
    const double n = fs / kReferenceRateHz;
    // Must match the lines prepare attaches: one loop, four allpasses and one pre-delay. At 44100
    // Hz that is 8328 + 4 x 16392 + 13238 = 87134 floats.
    return static_cast<std::size_t> (lineSize (kLoopLineSamples * n)) +
           4 * static_cast<std::size_t> (lineSize (kAllpassLineSamples * n)) +
           static_cast<std::size_t> (lineSize (kPredelaySeconds * fs));
}

void LoopReverb::prepare (double fs, float* storage) noexcept
{
    sampleRate = std::isfinite (fs) ? std::clamp (fs, kMinRateHz, kMaxRateHz) : kStartRateHz;
    const double n = sampleRate / kReferenceRateHz;
    float* cursor = storage;
    const auto attach = [&cursor] (LoopDelayLine& l, int32_t size)
    {
        l.line.attach (cursor, size);
        cursor += size;
    };
    attach (loop, lineSize (kLoopLineSamples * n));
    for (auto* l : { &allpassA0, &allpassA1, &allpassB0, &allpassB1 })
        attach (*l, lineSize (kAllpassLineSamples * n));
    attach (predelay, lineSize (kPredelaySeconds * sampleRate));
    getLoopSincTable();

    // configure sets hasControls, so the earlier value is put back before reset; otherwise a
    // reverb that never received controls would start at the scaled positions instead of 0.
    // Clearing the cached damping forces both poles to be derived again for the new rate.
    const bool had = hasControls;
    cachedDampingHz = -1.0;
    configure (stored);
    hasControls = had;
    reset();
}

void LoopReverb::configure (const LoopReverbControls& controls) noexcept
{
    stored = controls;
    hasControls = true;
    const double fs = sampleRate;
    const double n = fs / kReferenceRateHz;
    for (auto* l : { &loop, &allpassA0, &allpassA1, &allpassB0, &allpassB1 })
        l->nominal = kLoopNominal * n;
    predelay.nominal = kPredelaySeconds * fs;

    // Both poles depend on settled values: recompute them only when one moves.
    if (controls.dampingHz != cachedDampingHz || lowpassPole == 0.0)
    {
        cachedDampingHz = controls.dampingHz;
        const double limit = 0.49 * fs;
        // A corner at or above 0.49 fs (23520 Hz at 48 kHz) gives a pole of 0, which makes the
        // damping filter pass its input unchanged.
        dampingPole = !(controls.dampingHz < limit)
                          ? 0.0
                          : std::exp (-2.0 * std::numbers::pi * std::clamp (controls.dampingHz, 200.0, limit) / fs);
        lowpassPole = std::exp (-2.0 * std::numbers::pi * std::clamp (kLoopLowpassHz, 20.0, limit) / fs);
    }
}

void LoopReverb::reset() noexcept
{
    for (auto* l : { &loop, &allpassA0, &allpassA1, &allpassB0, &allpassB1, &predelay })
        l->line.clear();
    sampleCount = 0;
    active = false;
    dampingState = 0.0f;
    lowpassState = 0.0f;
    // The start positions scale with the rate, so they keep the same time: 1601.3 samples at 48
    // kHz become 3202.7 at 96 kHz.
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = hasControls ? kStartPositions[i] * sampleRate / kStartRateHz : 0.0;
}

float LoopReverb::allpass (LoopDelayLine& line, double position, float x) noexcept
{
    // The delayed value is read before the new one is written; the other order would shorten the
    // delay by one sample.
    const float a = line.read (position, LoopDelayLine::Kind::catmullRom, 0.0);
    const float w = x - kAllpassCoefficient * a;
    line.write (lineValue (w));
    return kAllpassCoefficient * w + a;
}

void LoopReverb::processSample (float& left, float& right) noexcept
{
    const float x = (left + right) * 0.5f;
    if (!active)
    {
        // Until the first audible input the output is zero and the count stands still, so the LFO
        // starts at phase 0 with the sound. The negated test keeps a NaN input from waking the
        // reverb.
        if (!(std::fabs (x) >= kSilence))
        {
            left = right = 0.0f;
            return;
        }
        active = true;
    }

    const double fs = sampleRate;
    const double n = fs / kReferenceRateHz;
    const double phase = static_cast<double> (sampleCount) * stored.rateHz / kReferenceRateHz;
    ++sampleCount;
    const double depth = stored.depthMs * 0.001 * fs;
    // The allpass shift runs from 0 to depth, half a cycle away from the loop's swing of -depth to
    // +depth.
    const double shifted = (triangle (phase + 0.5) + 1.0) * depth * 0.5;
    const std::array<double, 3> targets{ shifted + kFirstAllpassSize * stored.size * n,
                                         shifted + kSecondAllpassSize * stored.size * n,
                                         triangle (phase) * depth + kLoopSize * stored.size * n };
    // The limit covers both LFO motion and size changes: a jump of 320 samples takes 10240 samples
    // to complete, which prevents clicks.
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] += std::clamp (targets[i] - positions[i], -kMaxGlidePerSample, kMaxGlidePerSample);
    const double p1 = positions[0], p2 = positions[1], p3 = positions[2];

    // Keeps the sinc taps, which reach 7 samples towards the newest, on written samples: at 8000
    // Hz the offset is about 8.7, so the nearest tap is still 1.
    const double readOffset = kLoopReadOffset * n;
    const float m = loop.read (p3, LoopDelayLine::Kind::sinc, readOffset);
    const float y1 = allpass (allpassA1, p2, m);
    const float y2 = allpass (allpassA0, p1, y1);

    float t = y2;
    // The second tap replaces the first in the feedback only; the output below still uses y2.
    if (stored.offsetSamples > 0.0)
    {
        const float second = loop.read (p3 - stored.offsetSamples * n, LoopDelayLine::Kind::sinc, readOffset);
        t = allpass (allpassB0, p1, allpass (allpassB1, p2, second));
    }

    const double v = kLoopGain * t;
    lowpassState = static_cast<float> (lowpassState * lowpassPole + (1.0 - lowpassPole) * v);
    // A NaN would otherwise persist in the recursion, and tiny values would decay into slow
    // denormals.
    if (!std::isfinite (lowpassState) || std::fabs (lowpassState) < 1.0e-30f)
        lowpassState = 0.0f;
    loop.write (lineValue (static_cast<double> (lowpassState) + x));

    dampingState = static_cast<float> (dampingState * dampingPole + (1.0 - dampingPole) * y2);
    if (!std::isfinite (dampingState) || std::fabs (dampingState) < 1.0e-30f)
        dampingState = 0.0f;

    // Read before this sample is written, so a pre-delay of 0 ms centres on the value stored by
    // the previous call.
    const float r = predelay.read (std::max (stored.predelayMs * 0.001 * fs, 1.0), LoopDelayLine::Kind::sinc, 0.0);
    predelay.write (lineValue (dampingState));
    left = right = static_cast<float> (kOutputGain * r);
}

} // namespace velmor
