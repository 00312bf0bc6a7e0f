/*
 * Checks a file's reported channels, length and rate before the sample buffer is allocated, reads
 * the whole response as floats and passes it on to become a convolution object. A rejected file or
 * failed read sets the error text and returns null. Non-finite samples are cleared before
 * preparation, where a single one could spread through the whole response in a transform.
 */
#include "fx/rack/ImpulseFileReader.h"

#include "fx/rack/ImpulsePreparation.h"
#include "fx/rack/VelmoraImportedImpulse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace velmor
{

namespace
{

// The rate is checked before it divides, and a NaN rate fails the comparisons. Both length limits
// count: 2,304,000 samples pass at 192 kHz (12 s) but not at 96 kHz (24 s).
bool withinLimits (const juce::AudioFormatReader& reader)
{
    using Limits = ImpulseFileLimits;
    const auto length = reader.lengthInSamples;
    const double rate = reader.sampleRate;
    return reader.numChannels >= 1 && reader.numChannels <= (unsigned int) Limits::maximumChannels && length >= 1 &&
           length <= Limits::maximumSamples && rate >= Limits::minimumRate && rate <= Limits::maximumRate &&
           (double) length / rate <= Limits::maximumSeconds;
}

/** Infinite and NaN samples (all exponent bits set) become 0. */
void silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr uint32_t exponentBits = 0x7f800000u;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Testing the bits keeps the check working even where compiler options assume that NaN
            // never occurs.
            uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            if ((bits & exponentBits) == exponentBits)
                samples[i] = 0.0f;
        }
    }
}

} // namespace

std::shared_ptr<VelmoraImportedImpulse> loadImpulseFile (const juce::File& file,
                                                         double targetRate,
                                                         double scale,
                                                         juce::String& error,
                                                         bool peakNormalise,
                                                         const ImpulseDesign* design)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);

    if (reader == nullptr || !withinLimits (*reader))
    {
        error = impulsetext::unsupportedFile;
        return {};
    }

    // withinLimits has bounded the 64-bit length, so narrowing it to int cannot overflow.
    juce::AudioBuffer<float> response ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (!reader->read (&response, 0, response.getNumSamples(), 0, true, true))
    {
        error = impulsetext::unreadable;
        return {};
    }

    silenceNonFinite (response);
    return prepareImportedImpulse (response, reader->sampleRate, targetRate, scale, peakNormalise, design);
}

} // namespace velmor
