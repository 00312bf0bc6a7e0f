#pragma once

#include "services/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace velmor::test
{

inline constexpr const char* libraryRootVariable = "VELMORA_REFERENCE_LIBRARY_ROOT";

/** Points VELMORA_REFERENCE_LIBRARY_ROOT at a fresh temporary folder for the
    life of the object and restores the previous value afterwards. */
class ScopedLibraryRoot
{
public:
    ScopedLibraryRoot()
        : previous (juce::SystemStats::getEnvironmentVariable (libraryRootVariable, {}))
    {
        ::setenv (libraryRootVariable, root.get().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedLibraryRoot()
    {
        if (previous.isEmpty())
            ::unsetenv (libraryRootVariable);
        else
            ::setenv (libraryRootVariable, previous.toRawUTF8(), 1);
    }

    const juce::File& get() const noexcept { return root.get(); }
    juce::File wavetables() const { return root.child ("Wavetables"); }

private:
    TemporaryFolder root;
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedLibraryRoot)
};

/** Writes the channels as a 32-bit float WAV. */
inline bool writeWav (const juce::File& file,
                      const std::vector<std::vector<float>>& channels,
                      double sampleRate = 44100.0,
                      int bits = 32)
{
    file.deleteFile();
    const auto length = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> audio ((int) channels.size(), length);
    for (size_t c = 0; c < channels.size(); ++c)
        audio.copyFrom ((int) c, 0, channels[c].data(), length);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), sampleRate, (unsigned int) channels.size(), bits, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** A mono test signal: a saw cycle of `period` samples repeated. */
inline std::vector<float> sawSignal (int length, int period)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = 2.0f * (float) (i % period) / (float) period - 1.0f;
    return samples;
}

inline bool writeMonoWav (const juce::File& file, const std::vector<float>& samples, double sampleRate = 44100.0)
{
    return writeWav (file, { samples }, sampleRate);
}

/** A canonical 44-byte WAV header for PCM data of the given shape; the data
    chunk size is what the header claims, not what follows it. */
inline juce::MemoryBlock wavHeader (juce::uint32 claimedFrames, int channels, int bits, juce::uint32 sampleRate = 44100)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = (juce::uint16) (channels * bits / 8);
    const auto dataBytes = claimedFrames * blockAlign;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** Text of the settings file beside a WAV. */
inline juce::String settingsTextOf (const juce::File& wav)
{
    return wav.withFileExtension ("velmorawt").loadFileAsString();
}

} // namespace velmor::test
