#include "fx/algorithms/SpectralFormant.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr int kFrameMask = kSpectralFrameSize - 1;
constexpr int kLastBin = kSpectralBins - 1;
constexpr int kFftStages = 10; ///< 2^10 = 1024

/** Below this a sample counts as silence for the activity counter. */
constexpr float kActivityThreshold = 1.0e-5f;
/** A frame whose energy (sum of squared bin magnitudes 0..512) is at or below this is silent. */
constexpr double kSilentFrameEnergy = 1.0e-5;
/** Active samples a channel needs before it may freeze: one whole frame of material. */
constexpr int32_t kSamplesBeforeFreeze = kSpectralFrameSize;
/** The activity counter saturates here (two frames). */
constexpr int32_t kActivityCeiling = 2 * kSpectralFrameSize;

/** The envelope of bin k is the mean magnitude of bins k - 8 .. k + 8. */
constexpr int kEnvelopeReach = 8;
/** The envelope divisor's floor and the ratio's ceiling in "Formant Shift". */
constexpr float kEnvelopeFloor = 1.0e-5f;
constexpr float kMaxEnvelopeRatio = 8.0f;

/** A periodic Hann window on analysis and synthesis with a hop of a quarter
    frame sums to 1.5 at every sample; 2/3 cancels it. */
constexpr float kOverlapGain = 2.0f / 3.0f;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;

constexpr int kFreezeMode = 0;  ///< "Spectral Freeze"
constexpr int kFormantMode = 1; ///< "Formant Shift"

/** The TILT gain bin by bin: -TILT/2 dB at bin 0 rising linearly in bin
    index to +TILT/2 dB at bin 512 (0 dB at bin 256), as a geometric series
    in double precision. */
struct TiltRamp
{
    double gain, step;

    explicit TiltRamp (float tiltDb) noexcept
        : gain (std::pow (10.0, -0.025 * tiltDb))
        , step (std::pow (10.0, 0.05 * tiltDb / kLastBin))
    {
    }

    /** The gain of the next bin, starting at bin 0. */
    float next() noexcept
    {
        const auto g = static_cast<float> (gain);
        gain *= step;
        return g;
    }
};

/** The transform's twiddles and bit reversal and the analysis-synthesis
    window, computed once in double precision. */
struct SpectralTables
{
    std::array<std::complex<float>, kSpectralFrameSize / 2> twiddle{}; ///< e^(-i 2 pi k / 1024)
    std::array<uint16_t, kSpectralFrameSize> reversed{};
    std::array<float, kSpectralFrameSize> window{};

    SpectralTables() noexcept
    {
        for (std::size_t k = 0; k < twiddle.size(); ++k)
        {
            const double angle = -2.0 * std::numbers::pi * static_cast<double> (k) / kSpectralFrameSize;
            twiddle[k] = { static_cast<float> (std::cos (angle)), static_cast<float> (std::sin (angle)) };
        }
        for (std::size_t i = 0; i < reversed.size(); ++i)
        {
            uint32_t r = 0;
            for (int bit = 0; bit < kFftStages; ++bit)
                r |= ((static_cast<uint32_t> (i) >> bit) & 1u) << (kFftStages - 1 - bit);
            reversed[i] = static_cast<uint16_t> (r);
        }
        for (std::size_t i = 0; i < window.size(); ++i)
            window[i] = static_cast<float> (
                0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / kSpectralFrameSize));
    }
};

const SpectralTables& tables() noexcept
{
    static const SpectralTables built;
    return built;
}

} // namespace

void fft1024 (std::complex<float>* buffer, bool inverse) noexcept
{
    const auto& t = tables();
    for (std::size_t i = 0; i < kSpectralFrameSize; ++i)
        if (const std::size_t r = t.reversed[i]; i < r)
            std::swap (buffer[i], buffer[r]);

    // Complex arithmetic by hand: std::complex's operator* checks for
    // infinities on every product, which costs more than the product.
    auto* x = reinterpret_cast<float*> (buffer);
    const float conjugate = inverse ? -1.0f : 1.0f;
    for (int half = 1; half < kSpectralFrameSize; half *= 2)
    {
        const int stride = kSpectralFrameSize / (2 * half);
        for (int start = 0; start < kSpectralFrameSize; start += 2 * half)
            for (int j = 0; j < half; ++j)
            {
                const auto& w = t.twiddle[static_cast<std::size_t> (j * stride)];
                const float wr = w.real();
                const float wi = conjugate * w.imag();
                float* a = x + 2 * (start + j);
                float* b = x + 2 * (start + j + half);
                const float tr = b[0] * wr - b[1] * wi;
                const float ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
    }
    if (inverse)
    {
        constexpr float scale = 1.0f / kSpectralFrameSize;
        for (int i = 0; i < 2 * kSpectralFrameSize; ++i)
            x[i] *= scale;
    }
}

void SpectralChannelState::attach (float* storage) noexcept
{
    input = storage;
    output = storage != nullptr ? input + kSpectralFrameSize : nullptr;
    held = storage != nullptr ? output + kSpectralFrameSize : nullptr;
    previousPhase = storage != nullptr ? held + kSpectralBins : nullptr;
    synthPhase = storage != nullptr ? previousPhase + kSpectralBins : nullptr;
    advance = storage != nullptr ? synthPhase + kSpectralBins : nullptr;
}

void SpectralChannelState::clear() noexcept
{
    if (input != nullptr)
        std::fill (input, input + floatsNeeded, 0.0f);
    frozen = false;
    activity = -1;
}

void SpectralFormant::prepare() noexcept
{
    tables();
}

void SpectralFormant::attach (float* storage) noexcept
{
    channels[0].attach (storage);
    channels[1].attach (storage != nullptr ? storage + SpectralChannelState::floatsNeeded : nullptr);
}

void SpectralFormant::reset() noexcept
{
    for (auto& s : channels)
        s.clear();
    ringPosition = 0;
}

float SpectralFormant::blurredMagnitude (const float* held, int k, float blurPercent) noexcept
{
    const float above = held[std::min (k + 1, kLastBin)];
    const float below = held[std::max (k - 1, 0)];
    return held[k] + (blurPercent * 0.01f) * ((above + below) * 0.5f - held[k]);
}

void SpectralFormant::process (float& left, float& right, const SpectralControls& controls, uint64_t n) noexcept
{
    if (!isAttached())
        return;
    const int32_t p = ringPosition;
    // Frames run after every 256th sample from the start: the frames that
    // end before the first whole frame of input hold the silence that reset
    // left in the rings, so every sample after a reset is reconstructed in
    // full, and their outputs for the time before the reset are skipped, so
    // the first 1024 output samples stay exactly silent.
    const bool frameDue = n % kSpectralHop == kSpectralHop - 1;
    const int firstOutput = n < kSpectralFrameSize - 1 ? static_cast<int> (kSpectralFrameSize - 1 - n) : 0;
    float* samples[2] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& s = channels[c];
        const float x = *samples[c];
        if (s.activity < 0 && std::fabs (x) > kActivityThreshold)
            s.activity = 0;
        if (s.activity >= 0)
            s.activity = std::min (s.activity + 1, kActivityCeiling);
        s.input[p] = x;
        const float y = s.output[p];
        s.output[p] = 0.0f;
        if (frameDue)
            processFrame (s, controls, firstOutput);
        *samples[c] = y;
    }
    ringPosition = (p + 1) & kFrameMask;
}

void SpectralFormant::processFrame (SpectralChannelState& s, const SpectralControls& controls, int firstOutput) noexcept
{
    analyse (s);

    double energy = 0.0;
    for (int k = 0; k < kSpectralBins; ++k)
    {
        const float re = frame[static_cast<std::size_t> (k)].real();
        const float im = frame[static_cast<std::size_t> (k)].imag();
        const float power = re * re + im * im;
        energy += power;
        magnitude[static_cast<std::size_t> (k)] = std::sqrt (power);
    }

    const bool hold = controls.mode == kFreezeMode && controls.hold >= 0.5f;
    const bool capture = !hold || !s.frozen;
    if (controls.mode == kFormantMode)
        synthesiseFormant (controls);
    else
        synthesiseFreeze (s, controls, capture);

    if (!hold)
        s.frozen = false;
    else if (capture && energy > kSilentFrameEnergy && s.activity >= kSamplesBeforeFreeze)
        s.frozen = true;
    if (!s.frozen && energy <= kSilentFrameEnergy)
        s.activity = -1;

    frame[0].imag (0.0f);
    frame[kLastBin].imag (0.0f);
    for (int k = 1; k < kLastBin; ++k)
        frame[static_cast<std::size_t> (kSpectralFrameSize - k)] = std::conj (frame[static_cast<std::size_t> (k)]);
    fft1024 (frame.data(), true);
    overlapAdd (s, kOverlapGain * std::pow (10.0f, controls.outputDb * 0.05f), firstOutput);
}

void SpectralFormant::analyse (const SpectralChannelState& s) noexcept
{
    // Oldest sample first: the ring's next write position holds it.
    const auto& window = tables().window;
    const int start = (ringPosition + 1) & kFrameMask;
    for (int i = 0; i < kSpectralFrameSize; ++i)
        frame[static_cast<std::size_t> (i)] = {
            window[static_cast<std::size_t> (i)] * s.input[(start + i) & kFrameMask], 0.0f
        };
    fft1024 (frame.data(), false);
}

void SpectralFormant::synthesiseFreeze (SpectralChannelState& s,
                                        const SpectralControls& controls,
                                        bool capture) noexcept
{
    // Each bin's phase advance per hop, measured against the advance a
    // bin-centred partial makes in 256 samples (k pi / 2, taken modulo 2 pi
    // as (k mod 4) pi / 2 so that no precision is lost on the high bins).
    for (int k = 0; k < kSpectralBins; ++k)
    {
        const auto& bin = frame[static_cast<std::size_t> (k)];
        const float phase = std::atan2 (bin.imag(), bin.real());
        const float expected = static_cast<float> (k & 3) * kHalfPi;
        const float advance = std::remainder (phase - s.previousPhase[k] - expected, kTwoPi);
        s.previousPhase[k] = phase;
        if (capture)
        {
            s.held[k] = magnitude[static_cast<std::size_t> (k)];
            s.advance[k] = advance + expected;
            s.synthPhase[k] = phase;
        }
        else
            s.synthPhase[k] = std::remainder (s.advance[k] + s.synthPhase[k], kTwoPi);
    }

    TiltRamp tilt (controls.tiltDb);
    for (int k = 0; k < kSpectralBins; ++k)
    {
        auto& bin = frame[static_cast<std::size_t> (k)];
        const float m = blurredMagnitude (s.held, k, controls.blurPercent) * tilt.next();
        // While capturing, the phase is the live one, whose cosine and sine
        // the bin itself holds.
        const float live = magnitude[static_cast<std::size_t> (k)];
        if (capture && live > 0.0f)
            bin = { m * bin.real() / live, m * bin.imag() / live };
        else
            bin = { m * std::cos (s.synthPhase[k]), m * std::sin (s.synthPhase[k]) };
    }
}

void SpectralFormant::synthesiseFormant (const SpectralControls& controls) noexcept
{
    // The spectral envelope: a running mean over bins k - 8 .. k + 8.
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j <= kEnvelopeReach; ++j, ++count)
        sum += magnitude[static_cast<std::size_t> (j)];
    for (int k = 0; k < kSpectralBins; ++k)
    {
        envelope[static_cast<std::size_t> (k)] = static_cast<float> (sum / count);
        if (const int next = k + kEnvelopeReach + 1; next <= kLastBin)
        {
            sum += magnitude[static_cast<std::size_t> (next)];
            ++count;
        }
        if (const int gone = k - kEnvelopeReach; gone >= 0)
        {
            sum -= magnitude[static_cast<std::size_t> (gone)];
            --count;
        }
    }

    // Each bin keeps its magnitude and phase and takes the envelope ratio
    // between where its envelope moves from (k / r) and where it is; the
    // bin's own value scaled by that ratio is its magnitude at its phase.
    const float ratio = std::exp2 (controls.formantSemitones / 12.0f);
    TiltRamp tilt (controls.tiltDb);
    for (int k = 0; k < kSpectralBins; ++k)
    {
        const float q = static_cast<float> (k) / ratio;
        const int j = std::clamp (static_cast<int> (q), 0, kLastBin);
        const float from = envelope[static_cast<std::size_t> (j)];
        const float e =
            from + (q - std::floor (q)) * (envelope[static_cast<std::size_t> (std::min (j + 1, kLastBin))] - from);
        const float gain =
            std::clamp (e / std::max (envelope[static_cast<std::size_t> (k)], kEnvelopeFloor), 0.0f, kMaxEnvelopeRatio);
        frame[static_cast<std::size_t> (k)] *= gain * tilt.next();
    }
}

void SpectralFormant::overlapAdd (SpectralChannelState& s, float gain, int firstOutput) noexcept
{
    const auto& window = tables().window;
    const int start = (ringPosition + 1) & kFrameMask;
    for (int i = firstOutput; i < kSpectralFrameSize; ++i)
        s.output[(start + i) & kFrameMask] +=
            window[static_cast<std::size_t> (i)] * frame[static_cast<std::size_t> (i)].real() * gain;
}

} // namespace velmor
