#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class VelmoraImportedImpulse;

/* Turning a loaded or synthesised response into a convolution object: rate
   conversion, the optional design (peak level, minimum phase, length and
   decay) and the length scale. Message thread; every function here allocates. */

namespace velmor
{

/** How a slot reshapes its response when its design is on. */
struct ImpulseDesign
{
    bool minimumPhase = false;
    double decaySeconds = 0.0; ///< -60 dB point of an added decay; 0 or less (or not finite) adds none
};

/** Whether two sample rates count as the same: both finite and equal within
    double rounding (or the smallest normal double); compared exactly when
    either is not finite. */
bool sampleRatesMatch (double a, double b) noexcept;

/** The response linearly interpolated from `fromRate` to `toRate` (a copy when
    the rates match); at least one sample long. */
juce::AudioBuffer<float>
resampleImpulseLinear (const juce::AudioBuffer<float>& impulse, double fromRate, double toRate);

/** Replaces every channel by the minimum-phase response of the same
    magnitude spectrum (real cepstrum folded onto its causal half). */
void makeMinimumPhase (juce::AudioBuffer<float>& impulse);

/** Scales the response so that its largest absolute sample is 1; a response
    whose peak is 1e-12 or less stays as it is. */
void normaliseImpulsePeak (juce::AudioBuffer<float>& impulse) noexcept;

/** The ready object for a response at `sourceRate`, processed at
    `targetRate` and stretched to about `scale` times its length. With a
    design the response is converted, peak-normalised when asked, made
    minimum-phase when asked, stretched (scale limited to 0.05..5) and given
    its decay; without one the stretch happens in the object's own rate
    conversion and the caller limits the scale. */
std::shared_ptr<VelmoraImportedImpulse> prepareImportedImpulse (const juce::AudioBuffer<float>& impulse,
                                                                double sourceRate,
                                                                double targetRate,
                                                                double scale,
                                                                bool peakNormalise,
                                                                const ImpulseDesign* design);

} // namespace velmor
