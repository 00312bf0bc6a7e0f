#pragma once

#include "ProcessorTestRig.h"
#include "library/LibraryTestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

namespace impulsetest
{

constexpr int convolutionTypeCode = 33; // slot type codes are the effect type plus one
constexpr const char* concertHall = "factory:ir:v1:concert-hall";
constexpr const char* closeBooth = "factory:ir:v1:close-booth";
constexpr const char* liveRoom = "factory:ir:v1:live-room";

/** A user-form impulse name: 64 copies of one hex digit, "-" and the rest. */
inline juce::String userName (const juce::String& titleAndExtension, juce::juce_wchar digit = 'a')
{
    return juce::String::repeatedString (juce::String::charToString (digit), 64) + "-" + titleAndExtension;
}

inline juce::String sha256Of (const juce::File& file)
{
    return juce::SHA256 (file).toHexString();
}

/** A processor whose user library lives in a fresh folder, with slot 1
    holding a Convolution Reverb. */
struct ConvolutionRig
{
    velmor::test::ScopedLibraryRoot libraryRoot;
    velmor::test::TemporaryFolder incoming;
    ProcessorTestRig rig;

    ConvolutionRig() { rig.setPlain ("fxSlot1TypeCode", (float) convolutionTypeCode); }

    VelmoraAudioProcessor& processor() { return rig.processor; }
    juce::ValueTree rack() { return rig.processor.ensureFxRackState(); }
    juce::File library() const { return libraryRoot.get().getChildFile ("Impulses"); }

    /** A WAV file in the incoming folder: `channels` x `samples` at `rate` of a decaying click. */
    juce::File wav (const juce::String& name, int channels = 2, int samples = 4800, double rate = 48000.0)
    {
        std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> ((size_t) samples));
        for (auto& channel : data)
            for (int i = 0; i < samples; ++i)
                channel[(size_t) i] = std::exp (-(float) i / 400.0f) * (i % 2 == 0 ? 0.5f : -0.3f);
        const auto file = incoming.child (name);
        velmor::test::writeWav (file, data, rate);
        return file;
    }
};

} // namespace impulsetest
