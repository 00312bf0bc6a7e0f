/*
 * Converts a response to the processing rate, shapes it and builds the convolution object from it.
 * Stretching is done through rate conversion: a response declared at a lower source rate comes out
 * longer. With a design all shaping happens here, in a fixed order, and the object gets equal
 * source and target rates; without one the stretch is left in the source rate handed to the
 * object.
 */
#include "fx/rack/ImpulsePreparation.h"

#include "fx/rack/VelmoraImportedImpulse.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace velmor
{

namespace
{

constexpr double smallestDesignScale = 0.05;
constexpr double largestDesignScale = 5.0;
constexpr float smallestNormalisedPeak = 1.0e-12f;
constexpr float smallestLogMagnitude = 1.0e-12f;       ///< keeps the log of an empty bin finite
constexpr double lnOneThousandth = -6.907755278982137; ///< ln 0.001: the decay reaches -60 dB at its time

/** The response with every sample j multiplied by exp (ln 0.001 j / (rate decay)). */
void applyDecay (juce::AudioBuffer<float>& impulse, double rate, double decaySeconds)
{
    // At 48 kHz with a decay of 2 s, sample 48000 gets a gain of about 0.032 and sample 96000 gets
    // 0.001.
    const double perSample = lnOneThousandth / (rate * decaySeconds);
    for (int j = 0; j < impulse.getNumSamples(); ++j)
    {
        const auto gain = (float) std::exp (perSample * j);
        for (int c = 0; c < impulse.getNumChannels(); ++c)
            impulse.getWritePointer (c)[j] *= gain;
    }
}

// Starts at order 1, so the result is at least 2 points; n = 2000 gives 11 (2048 points).
int powerOfTwoOrderAtLeast (int n)
{
    int order = 1;
    while ((1 << order) < n)
        ++order;
    return order;
}

void makeChannelMinimumPhase (float* samples, int n, juce::dsp::FFT& fft)
{
    using Complex = std::complex<float>;
    const auto size = (size_t) fft.getSize();
    std::vector<Complex> a (size), b (size);

    std::transform (samples, samples + n, a.begin(), [] (float s) { return Complex (s, 0.0f); });
    fft.perform (a.data(), b.data(), false);

    // Keeps only the log magnitude, so the original phase is dropped here. A silent channel
    // becomes a constant of about -27.6 instead of minus infinity.
    for (auto& bin : b)
        bin = Complex (std::log (std::max (smallestLogMagnitude, std::abs (bin))), 0.0f);
    fft.perform (b.data(), a.data(), true); // the real cepstrum

    // Fold the cepstrum onto its causal half: the log spectrum of the
    // minimum-phase response with the same magnitudes.
    const size_t half = size / 2;
    // Entries 0 and half are their own mirror images and stay single. With 8 points, 1 to 3 are
    // doubled, 5 to 7 cleared, and 0 and 4 kept.
    for (size_t i = 1; i < half; ++i)
        a[i] *= 2.0f;
    for (size_t i = half + 1; i < size; ++i)
        a[i] = Complex();

    fft.perform (a.data(), b.data(), false);
    // The real part of each bin is the log magnitude and the imaginary part the new phase, so the
    // complex exponential restores both.
    for (auto& bin : b)
        bin = std::exp (bin);
    fft.perform (b.data(), a.data(), true);

    for (int i = 0; i < n; ++i)
        samples[i] = a[(size_t) i].real();
}

} // namespace

bool sampleRatesMatch (double a, double b) noexcept
{
    // Two equal infinities match here; their difference below would be NaN.
    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

juce::AudioBuffer<float> resampleImpulseLinear (const juce::AudioBuffer<float>& impulse, double fromRate, double toRate)
{
    if (sampleRatesMatch (fromRate, toRate))
        return impulse;

    const int n = impulse.getNumSamples();
    // 44100 samples taken from 44.1 to 48 kHz give 48000. An empty response gives one zero sample.
    const auto m = (int) std::nearbyint (std::max ((double) n * toRate / fromRate, 1.0));
    const double step = fromRate / toRate;
    juce::AudioBuffer<float> out (impulse.getNumChannels(), m);

    for (int c = 0; c < impulse.getNumChannels(); ++c)
    {
        const float* in = impulse.getReadPointer (c);
        float* dest = out.getWritePointer (c);
        for (int j = 0; j < m; ++j)
        {
            const double x = j * step;
            const auto i = (int64_t) x;
            const float s0 = i < n ? in[i] : 0.0f;
            // Past the end the input counts as zero, so the last output samples may slope towards
            // silence.
            const float s1 = i + 1 < n ? in[i + 1] : 0.0f;
            dest[j] = s0 + (float) (x - (double) i) * (s1 - s0);
        }
    }

    return out;
}

void makeMinimumPhase (juce::AudioBuffer<float>& impulse)
{
    const int n = impulse.getNumSamples();
    if (n <= 0)
        return;

    // Padding to at least twice the length reduces wrap-around in the cepstrum. The transform
    // depends only on the length, so the channels share it.
    juce::dsp::FFT fft (powerOfTwoOrderAtLeast (std::max (2 * n, 2)));
    for (int c = 0; c < impulse.getNumChannels(); ++c)
        makeChannelMinimumPhase (impulse.getWritePointer (c), n, fft);
}

void normaliseImpulsePeak (juce::AudioBuffer<float>& impulse) noexcept
{
    // The peak is taken over all channels and one gain is applied, which keeps the stereo balance.
    const float peak = impulse.getMagnitude (0, impulse.getNumSamples());
    if (peak > smallestNormalisedPeak)
        impulse.applyGain (1.0f / peak);
}

std::shared_ptr<VelmoraImportedImpulse> prepareImportedImpulse (const juce::AudioBuffer<float>& impulse,
                                                                double sourceRate,
                                                                double targetRate,
                                                                double scale,
                                                                bool peakNormalise,
                                                                const ImpulseDesign* design)
{
    if (design != nullptr)
    {
        auto shaped = resampleImpulseLinear (impulse, sourceRate, targetRate);
        if (peakNormalise)
            normaliseImpulsePeak (shaped);
        if (design->minimumPhase)
            makeMinimumPhase (shaped);

        const double stretch =
            std::isfinite (scale) ? std::clamp (scale, smallestDesignScale, largestDesignScale) : 1.0;
        // With a stretch of 2 at 48 kHz the response is read as 24 kHz material and comes out
        // twice as long.
        shaped = resampleImpulseLinear (shaped, targetRate / stretch, targetRate);

        // Applied after the stretch, so the decay time is in seconds of the final response and
        // does not scale with it.
        if (std::isfinite (design->decaySeconds) && design->decaySeconds > 0.0)
            applyDecay (shaped, targetRate, design->decaySeconds);

        return VelmoraImportedImpulse::create (shaped, targetRate, targetRate, peakNormalise);
    }

    if (peakNormalise)
    {
        // The peak is measured after conversion because interpolation can miss the original peak
        // sample.
        auto converted = resampleImpulseLinear (impulse, sourceRate, targetRate);
        normaliseImpulsePeak (converted);
        // The object's own conversion from targetRate / scale stretches it.
        return VelmoraImportedImpulse::create (converted, targetRate / scale, targetRate, true);
    }

    return VelmoraImportedImpulse::create (impulse, sourceRate / scale, targetRate, false);
}

} // namespace velmor
